/*
 * Builds the hand-written five-package work plans of the named tender cases, and the fixed lists
 * that three of the cases bring. Each builder fills five PackageText records in Finnish, most of
 * them constant, and passes them to assemble. assemble numbers the packages, localizes their
 * titles, adds schedule and resource text and chains each package to its predecessor.
 * case_work_packages picks the builder by select_plan_case and returns nullopt for the generic
 * case. case_fixed_lists separately returns a CaseFixedLists of three fixed text lists for three
 * of the cases.
 */
#include "offer/planning/case_work_packages.h"

#include <algorithm>

#include "offer/planning/case_profiles.h"
#include "offer/planning/work_package_fields.h"
#include "offer/sources/text_utils.h"

namespace quor {
namespace {

// The total handed to the title localizer and to the schedule for every package. Every builder
// here supplies exactly five texts; a builder with another count would still get titles and
// schedules computed against five.
constexpr int CASE_PACKAGE_COUNT = 5;

// One package's Finnish content. The builders fill it by aggregate initialization in member order.
// Reordering or inserting members would shift every builder's texts into the wrong fields, and
// this would often still compile because most members share a type.
struct PackageText {
  std::string name;  // the Finnish name after "Työpaketti N: "
  std::string purpose;
  // assemble deduplicates these and keeps at most six.
  std::vector<std::string> scope_bullets;
  // Short method names, paired with the longer sentences in method_details on how they are
  // applied; assemble copies both unchanged.
  std::vector<std::string> methods;
  std::vector<std::string> method_details;
  std::string deliverable;
  // The scope items or dimension names the package covers; assemble deduplicates them but does not
  // cap them.
  std::vector<std::string> service_components;
};

// Chooses how a package names its predecessor in dependencies. LOCALIZED uses the predecessor's
// localized title; FINNISH uses its Finnish title, whatever the language. The survey and impact
// builders use FINNISH, the others LOCALIZED.
enum class Dependencies { LOCALIZED, FINNISH };

// finnish_title(2, "Analyysi") gives "Työpaketti 2: Analyysi", so a name passed in must not carry
// its own prefix.
std::string finnish_title(int number, const std::string& name) {
  return "Työpaketti " + std::to_string(number) + ": " + name;
}

// Turns the texts into packages numbered from 1 in list order. Package 1 passes 2 to
// join_resource_roles and every later package passes 3. The first package has no dependencies, and
// each later one depends only on the package right before it.
std::vector<WorkPackage> assemble(const ProcurementBrief& brief, const std::vector<PackageText>& texts,
                                  const std::vector<std::string>& roles, std::string_view language,
                                  Dependencies dependencies) {
  std::vector<WorkPackage> packages;
  // The Finnish title of the previous package. It is kept here because the package itself stores
  // only the localized title.
  std::string previous_finnish;
  for (size_t i = 0; i < texts.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const PackageText& text = texts[i];
    WorkPackage package;
    // The Finnish title is built first and then localized with the package number and
    // CASE_PACKAGE_COUNT.
    const std::string title = finnish_title(number, text.name);
    package.title = localized_work_package_title(title, number, language, CASE_PACKAGE_COUNT);
    package.purpose = text.purpose;
    package.scope_bullets = dedupe_strings(text.scope_bullets);
    // Cuts only after deduplication, so duplicates never use up the six places. Seven distinct
    // bullets keep the first six; the texts in this file hold at most four each.
    if (package.scope_bullets.size() > 6) package.scope_bullets.resize(6);
    package.methods = text.methods;
    package.method_details = text.method_details;
    package.deliverable = text.deliverable;
    package.schedule = schedule_text_for_package(number, CASE_PACKAGE_COUNT, brief);
    package.resources = join_resource_roles(roles, number == 1 ? 2 : 3);
    // Must run before this package is pushed and before previous_finnish is overwritten, because
    // here packages.back() and previous_finnish still hold the predecessor. For package 3 in
    // FINNISH mode the dependency is "Työpaketti 2: " followed by the second text's name.
    if (!packages.empty()) {
      package.dependencies = {dependencies == Dependencies::FINNISH ? previous_finnish : packages.back().title};
    }
    package.service_components = dedupe_strings(text.service_components);
    // Updated only after the dependency above has read the predecessor's title.
    previous_finnish = title;
    // Moved in only after every field is set, because the next iteration reads its title through
    // packages.back().
    packages.push_back(std::move(package));
  }
  return packages;
}

// Copies up to count items starting at index from. A start at or past the end gives an empty list,
// and the end is clipped: on three items, slice(items, 1, 5) gives items 1 and 2.
std::vector<std::string> slice(const std::vector<std::string>& items, size_t from, size_t count) {
  if (from >= items.size()) return {};
  return {items.begin() + static_cast<long>(from),
          items.begin() + static_cast<long>(std::min(items.size(), from + count))};
}

// Whitespace-normalized items with blanks dropped. The survey builder picks scope items by
// position in this list, so blank items never take a position.
std::vector<std::string> non_empty(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    std::string normalized = normalize_whitespace(item);
    if (!normalized.empty()) out.push_back(std::move(normalized));
  }
  return out;
}

// Puts "; " only between items: {"a", "b"} gives "a; b", and an empty list gives an empty string.
std::string join_semicolon(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : "; ") + item;
  return out;
}

}  // namespace

// Survey plan of five packages: design and sampling, panel fieldwork, interviews, analysis and
// recommendations. The signal map switches the wording of packages 3 and 5. The scope items are
// spread by position over the packages' service components.
std::vector<WorkPackage> build_survey_research_work_packages(const ProcurementBrief& brief,
                                                             const std::vector<std::string>& roles,
                                                             std::string_view language) {
  // Computed once. decision_makers changes the name, one bullet, one method and the deliverable of
  // package 3; communications and structural each change one bullet of package 5.
  const SurveySignalMap signals = survey_research_signal_map(brief);
  const std::vector<std::string> s = non_empty(brief.service_scope_items);
  // Five default records filled by index, so every index from 0 to 4 must be assigned below.
  std::vector<PackageText> texts(5);
  // Package 1 carries the first three scope items as service components, and package 2 (below) the
  // first four.
  texts[0] = {
      "Tutkimusasetelman täsmennys ja otannan määrittely",
      "Täsmennetään tutkimusasetelma, kohderyhmät, otantaperiaatteet, mittaristo ja kysymysrunko niin, että "
      "aineistosta saadaan vertailukelpoista tietoa.",
      {"Tarkennetaan tutkimuskysymykset ja taustamuuttujat tilaajan kanssa.",
       "Rakennetaan väestörakennetta simuloiva otantakehikko ja ryhmäkohtaiset tavoitemäärät.",
       "Operationalisoidaan tunnettuuden, tietolähteiden, esteiden ja tarpeiden mittarit.",
       "Viimeistellään kysymysrunko, kieliversiot ja pilottitarkistus."},
      {"Tutkimusasetelman ja otantakehikon suunnittelu", "Mittariston operationalisointi",
       "Kysymysrakenteen ja kieliversioiden pilotointi"},
      {"Asetelma rakennetaan niin, että neljä teemaa voidaan erottaa toisistaan analyysissa.",
       "Kriittisiä ryhmiä voidaan yliotantaa, ja kysymysrunko testataan ennen kenttätyötä.",
       "Otannan ja mittariston ratkaisut hyväksytetään tilaajalla ennen tiedonkeruun käynnistämistä."},
      "Hyväksytty tutkimusasetelma, otantakehikko, mittaristo ja kenttätyöhön valmis kysymysrunko.",
      slice(s, 0, 3)};
  texts[1] = {
      "Paneelikyselyn toteutus ja vastauskattavuuden seuranta",
      "Kerätään määrällinen aineisto luotettavasti eri väestö-, alue- ja kieliryhmistä.",
      {"Toteutetaan paneelikysely otanta-asetelman mukaisesti.",
       "Seurataan vastauskertymää aktiivisesti ja kohdennetaan lisäkeruu aliedustettuihin ryhmiin.",
       "Varmistetaan, että aineisto mahdollistaa alueelliset, kieliryhmittäiset ja väestöryhmittäiset vertailut.",
       "Dokumentoidaan kattavuus, painotustarpeet ja tehdyt korjaukset."},
      {"Paneelikyselyn kenttätyö ja vastausjakauman hallinta", "Ryhmäkohtainen muistutus- ja lisäkeruulogikka",
       "Aineiston laadunvarmistus ennen analyysia"},
      {"Vastausjakaumaa verrataan otantakehikkoon koko kenttätyön ajan.",
       "Aliedustetuille ryhmille lähetetään kohdennetut muistutukset ja tarvittaessa tehdään lisäkeruu.",
       "Aineisto puhdistetaan ja tarkistetaan ennen analyysivaihetta."},
      "Puhdistettu ja dokumentoitu kyselyaineisto sekä kooste kenttätyön kattavuudesta ja vastausrakenteesta.",
      slice(s, 0, 4)};
  // With fewer than three scope items, package 3 takes all of them; otherwise it takes indexes 2
  // to 4, clipped. Four items give the third and fourth, and seven give the third to the fifth.
  texts[2] = {
      signals.decision_makers ? "Toimijahaastattelut ja päätöksentekijäkysely"
                              : "Toimijahaastattelut ja täydentävä tiedonkeruu",
      "Syvennetään kyselyn tuloksia haastatteluilla ja päätöksenteon näkökulmalla.",
      {"Toteutetaan puolistrukturoidut haastattelut keskeisille toimijoille.",
       signals.decision_makers ? "Toteutetaan erillinen kysely poliittisille päätöksentekijöille."
                               : "Kootaan kohdennettua täydentävää aineistoa tulkinnan tueksi.",
       "Koodataan laadullinen aineisto kyselyn teemojen mukaisesti.",
       "Täydennetään tietoa esteistä, tiedontarpeista ja ryhmien välisistä eroista."},
      {"Puolistrukturoidut haastattelut ja teemakohtainen analyysi",
       signals.decision_makers ? "Päätöksentekijänäkökulman kokoaminen" : "Täydentävän lisäaineiston kokoaminen",
       "Laadullisen ja määrällisen aineiston yhteinen tulkintakehikko"},
      {"Haastattelut kohdennetaan toimijoihin, joiden näkökulma täydentää kyselyaineistoa.",
       "Haastatteluaineisto analysoidaan samoilla teemoilla kuin kysely.",
       "Havainnot kootaan tulkintakehikkoon, joka yhdistää laadullisen ja määrällisen aineiston."},
      signals.decision_makers
          ? "Yhteenveto toimijahaastatteluista, päätöksentekijäkyselystä ja niiden tulkintaa syventävästä "
            "lisäaineistosta."
          : "Yhteenveto toimijahaastatteluista ja muusta tulkintaa syventävästä lisäaineistosta.",
      s.size() < 3 ? slice(s, 0, 3) : slice(s, 2, 3)};
  // The analysis package carries every scope item.
  texts[3] = {
      "Aineiston analyysi ja tulosten raportointi",
      "Yhdistetään määrällinen ja laadullinen aineisto yhteiseen analyysikehikkoon.",
      {"Tehdään ristiintaulukoinnit, ryhmäkohtaiset vertailut ja painotettu tulkinta.",
       "Tulkitaan haastatteluaineisto samassa kehikossa kyselyn kanssa.",
       "Analysoidaan tunnettuuden taso, alueelliset ja kieliryhmittäiset erot, esteet ja päätöksentekijöiden "
       "näkemykset omina kokonaisuuksinaan.",
       "Laaditaan väliraportti ennen lopullisia suosituksia."},
      {"Ristiintaulukointi, ryhmäkohtaiset vertailut ja painotettu tulkinta",
       "Laadullisen ja määrällisen aineiston triangulaatio", "Väliraportointi ja tuloskokonaisuuden jäsentäminen"},
      {"Tulokset raportoidaan niin, että erot ja niiden taustatekijät näkyvät selvästi.",
       "Välitulokset käsitellään tilaajan kanssa ennen suositusvaihetta.",
       "Analyysin luotettavuutta arvioidaan painotusten ja kattavuuden valossa."},
      "Analyysiraportti tunnettuudesta, havaittujen erojen taustatekijöistä ja päätöksenteon kannalta keskeisistä "
      "löydöksistä.",
      s};
  // With at least five scope items this takes the fifth onward. With fewer it takes the last two,
  // or the only one. Seven items give the fifth to the seventh, four give the third and fourth,
  // one gives itself, and none gives none.
  texts[4] = {
      "Kehittämissuositukset ja jatkotoimet",
      "Johdetaan tuloksista priorisoidut kehittämistoimet ja erotetaan nopeat ratkaisut pidempää valmistelua "
      "vaativista.",
      {signals.communications
           ? "Muotoillaan kohderyhmäkohtaiset viestintä- ja saavutettavuustoimet."
           : "Muotoillaan priorisoidut kehittämistoimet kohderyhmittäin.",
       signals.structural ? "Kuvataan lainsäädännölliset, rakenteelliset ja taloudelliset jatkotoimet."
                          : "Kuvataan päätöksiä, rakenteita tai resursseja edellyttävät jatkotoimet.",
       "Priorisoidaan toimet vaikuttavuuden, toteuttamiskelpoisuuden ja kustannustehokkuuden mukaan.",
       "Viimeistellään loppuraportti, suositukset ja esitysmateriaali."},
      {"Suositusten priorisointi vaikuttavuuden ja toteuttamiskelpoisuuden mukaan",
       "Nopeiden toimenpiteiden ja pidemmän aikavälin valmistelun erottelu",
       "Loppuraportin ja esitysmateriaalin viimeistely"},
      {"Suositukset perustellaan analyysin havainnoilla ja niiden vaikutuslogiikka kuvataan.",
       "Loppuraportti ja esitysmateriaali viimeistellään tilaajan kommenttien pohjalta.",
       "Jatkotoimille kuvataan vastuutaho ja eteneminen."},
      "Loppuraportti, priorisoidut kehittämissuositukset ja jatkovalmistelua tukeva esitysmateriaali.",
      s.size() < 5 ? slice(s, s.size() >= 2 ? s.size() - 2 : 0, 2) : slice(s, 4, s.size())};
  // FINNISH dependencies: each package names its predecessor by its Finnish title even when the
  // titles are localized.
  return assemble(brief, texts, roles, language, Dependencies::FINNISH);
}

// Housing-advice plan with constant texts. The brief reaches only the schedule through assemble,
// and the language only the titles.
std::vector<WorkPackage> build_housing_advice_assessment_work_packages(const ProcurementBrief& brief,
                                                                       const std::vector<std::string>& roles,
                                                                       std::string_view language) {
  // Each of these three names is reused by several packages, so the same component string appears
  // under each of them; the third package's name equals municipalities.
  const std::string law = "Lain toimivuuden ja vaikuttavuuden arviointi";
  const std::string municipalities = "Kuntien, kohderyhmien ja toimintaympäristön vertailu";
  const std::string model = "Toimintamallin, asumisneuvonnan roolin ja jatkovaihtoehtojen arviointi";
  // Service components: package 1 gets law, package 2 law and municipalities, package 3
  // municipalities and model, package 4 model, and package 5 municipalities and model.
  std::vector<PackageText> texts = {
      {"Käynnistys, rajaus ja toteutuksen täsmennys",
       "Varmistetaan yhteinen käsitys arvioinnin tavoitteista, aineistoista ja aikataulusta.",
       {"Aloituspalaveri ja arviointikysymysten tarkennus", "Aineistojen ja tietolähteiden kartoitus",
        "Toteutussuunnitelman ja raportointirytmin hyväksyminen"},
       {"Aloituspalaveri", "Aineistokartoitus", "Toteutussuunnitelma"},
       {"Aloituspalaverissa vahvistetaan arviointikysymykset, rajaus ja päätöspisteet.",
        "Käytettävissä olevat raportointi- ja hakemusaineistot kartoitetaan ennen analyysia."},
       "Hyväksytty toteutussuunnitelma, aineistokartoitus ja tarkennettu aikataulu.",
       {law}},
      {"Lain toimivuuden, vaikuttavuuden ja tukimallin arviointi",
       "Arvioidaan asumisneuvontaa koskevan lain toimivuus, vaikuttavuus ja tukimallin merkitys tavoitteiden "
       "saavuttamisessa.",
       {"Analysoidaan vuosien 2023-2026 raportointiaineistot.",
        "Analysoidaan vuoden 2027 hakemukset ja avustuspäätökset.",
        "Arvioidaan valtionavustusten merkitys asumisneuvonnan järjestämisessä.",
        "Arvioidaan Varken tuen merkitys kunnille."},
       {"Dokumenttianalyysi", "Raportointiaineiston analyysi", "Vaikuttavuusarviointi"},
       {"Raportointi- ja hakemusaineistot analysoidaan yhtenäisellä kehikolla.",
        "Tukimallin vaikutuksia verrataan lain tavoitteisiin."},
       "Kirjallinen arvio lain toimivuudesta, vaikuttavuudesta ja tukimallin merkityksestä.",
       {law, municipalities}},
      {"Kuntien, kohderyhmien ja toimintaympäristön vertailu",
       "Vertaillaan kuntia, asukasryhmiä ja rahoituksen muutoksia sen mukaan, miten asumisneuvonnan tavoitteet "
       "toteutuvat.",
       {"Vertaillaan väestömäärältään ja väestökehitykseltään erilaisia kuntia.",
        "Tarkastellaan vuokra-asujien, omistusasujien ja muiden asukasryhmien tarpeita.",
        "Arvioidaan rahoituksen muutosten vaikutuksia palveluun.", "Kootaan kuntavertailun keskeiset havainnot."},
       {"Kuntavertailu", "Kohderyhmäanalyysi", "Toimintaympäristön analyysi"},
       {"Kunnat ryhmitellään koon ja väestökehityksen mukaan vertailun pohjaksi.",
        "Asukasryhmien tarpeita tarkastellaan suhteessa palvelun kohdentumiseen."},
       "Kirjallinen vertailu kunnista, kohderyhmistä ja toimintaympäristön muutoksista.",
       {municipalities, model}},
      {"Toimintamalli, asumisneuvonnan rooli ja jatkovaihtoehdot",
       "Arvioidaan toimintamallin toimivuus, asumisneuvonnan rooli palveluverkossa ja jatkomallin vaihtoehdot.",
       {"Arvioidaan asumisneuvonnan rooli asunnottomuuden torjunnassa.",
        "Tarkastellaan pysyvien rakenteiden tarvetta.", "Kootaan verrokkimaiden ratkaisuja jatkomallin tueksi.",
        "Muodostetaan jatkovaihtoehdot ja niiden vaikutukset."},
       {"Toimintamallianalyysi", "Verrokkimaatarkastelu", "Vaihtoehtojen vertailu"},
       {"Toimintamallia arvioidaan palveluverkon ja asiakkaiden näkökulmasta.",
        "Jatkovaihtoehtoja verrataan vaikutusten ja toteuttamiskelpoisuuden perusteella."},
       "Kirjallinen arvio toimintamallista, asumisneuvonnan roolista ja jatkovaihtoehdoista.",
       {model}},
      {"Analyysi, johtopäätökset ja raportointi",
       "Kootaan havainnot, johtopäätökset ja suositukset tilaajan päätöksenteon tueksi.",
       {"Kootaan loppuraportti ja johtopäätökset.", "Muotoillaan suositukset lain ja tukimallin kehittämiseksi.",
        "Esitellään tulokset tilaajalle."},
       {"Synteesi", "Suositusten muotoilu", "Raportointi"},
       {"Tulokset jäsennetään raporttiin, jossa nykytila, vaihtoehdot ja suositukset erotetaan toisistaan.",
        "Välitulokset käsitellään tilaajan kanssa ennen loppuraportin viimeistelyä."},
       "Loppuraportti, johtopäätökset, suositukset ja esitysmateriaali.",
       {municipalities, model}},
  };
  // LOCALIZED dependencies: each package names its predecessor by the predecessor's localized
  // title.
  return assemble(brief, texts, roles, language, Dependencies::LOCALIZED);
}

// Preparedness training-materials plan with constant texts. Its service components are short
// phrases of each package's own work, not scope items from the brief.
std::vector<WorkPackage> build_resilience_training_materials_work_packages(const ProcurementBrief& brief,
                                                                           const std::vector<std::string>& roles,
                                                                           std::string_view language) {
  // Each record lists, in member order, the name, purpose, scope bullets, methods, method details,
  // deliverable and service components.
  std::vector<PackageText> texts = {
      {"Käynnistys, rajaus ja toteutuksen täsmennys",
       "Varmistetaan yhteinen käsitys materiaalikokonaisuudesta, kohderyhmistä, testauksesta ja aikataulusta.",
       {"Aloituspalaveri ja tavoitteiden tarkennus", "Materiaalikartan laatiminen", "Testauspolun sopiminen"},
       {"Aloituspalaveri", "Materiaalikartta", "Testauspolku"},
       {"Aloituspalaverissa vahvistetaan tavoitteet, rajaus, päätöspisteet ja yhteyshenkilöt.",
        "Materiaalikartta ja testauspolku hyväksytetään tilaajalla."},
       "Hyväksytty toteutussuunnitelma, materiaalikartta, testauspolku ja tarkennettu aikataulu.",
       {"Käynnistys, rajaus ja toteutusmallin vahvistaminen"}},
      {"Materiaalien suunnittelu ja sisällön määrittely",
       "Määritellään materiaalien sisältörakenne kohderyhmien tarpeiden ja tilaajan tavoitteiden pohjalta.",
       {"Hyödynnetään tausta-aineisto, verkkokyselyn tulokset ja haastattelut.",
        "Määritellään ohjeistuksen ja koulutusmateriaalien rakenne.", "Tunnistetaan kohderyhmien tarpeet."},
       {"Sisältörakenteen suunnittelu", "Kohderyhmäanalyysi", "Lähtöaineiston analyysi"},
       {"Materiaalikokonaisuuden rakenne määritellään kohderyhmien tarpeiden ja tilaajan tavoitteiden pohjalta.",
        "Ohjeistus, koulutusmateriaalit ja mahdolliset oppaat suunnitellaan tilaajan kommenttien pohjalta."},
       "Hyväksytty materiaalirunko ja sisällöllinen määrittely.",
       {"Materiaalien suunnittelu", "Sisällön määrittely", "Kohderyhmien tarpeiden tunnistaminen"}},
      {"Varautumisohjeistuksen ja koulutusmateriaalien tuotanto",
       "Kirjoitetaan ja tuotetaan varautumisohje sekä koulutus- ja harjoitusmateriaalit.",
       {"Kirjoitetaan varautumisohjeistus.", "Tuotetaan koulutus- ja harjoitusmateriaalit.",
        "Taitetaan ja viimeistellään luonnosversiot."},
       {"Sisällöntuotanto", "Kommenttikierrokset", "Taitto"},
       {"Sisällöt kirjoitetaan tuotantoversioiksi ja tarkistetaan käyttötilanteittain ja kohderyhmittäin.",
        "Luonnosversiot viimeistellään kommenttikierrosten jälkeen ennen testausta."},
       "Varautumisohjeen ja koulutusmateriaalien testattavat versiot.",
       {"Ohjeistuksen kirjoittaminen", "Koulutusmateriaalien tuotanto", "Taitto ja viimeistely"}},
      {"Skenaariopohjainen testaus ja kehittäminen",
       "Testataan materiaalit skenaariopohjaisissa harjoituksissa ja kehitetään niitä palautteen perusteella.",
       {"Rakennetaan testausskenaariot.", "Järjestetään harjoitustilaisuudet.",
        "Dokumentoidaan palaute ja päivitetään materiaalit."},
       {"Skenaariopohjainen testaus", "Harjoitustilaisuudet", "Palautteen analyysi"},
       {"Skenaariot ja testausasetelma rakennetaan vastaamaan todellisia käyttötilanteita ennen pilotointia.",
        "Testauksesta kerätään strukturoitu palaute, jonka perusteella materiaalia tarkennetaan."},
       "Dokumentoitu testauspalaute ja päivitetty materiaali.",
       {"Skenaariopohjainen testaus", "Harjoitustilaisuudet", "Palautepohjainen kehittäminen"}},
      {"Koulutuspäivä, luovutus ja käyttöönoton tuki",
       "Esitellään valmis materiaali koulutuspäivässä ja luovutetaan se tilaajan käyttöön.",
       {"Suunnitellaan ja toteutetaan koulutuspäivä.", "Luovutetaan materiaalit muokattavassa muodossa.",
        "Tuetaan materiaalien käyttöönottoa."},
       {"Koulutuspäivä", "Luovutus", "Käyttöönoton tuki"},
       {"Koulutuspäivän sisältö suunnitellaan niin, että materiaalin käyttö näytetään esimerkkien avulla.",
        "Luovutusvaiheessa varmistetaan, että tilaaja saa käyttökelpoisen materiaalin ja selkeän "
        "käyttöönottologiikan."},
       "Valmis materiaalikokonaisuus esiteltynä koulutuspäivässä ja luovutettuna muokattavassa muodossa.",
       {"Koulutuspäivä", "Luovutus", "Käyttöönoton tuki"}},
  };
  return assemble(brief, texts, roles, language, Dependencies::LOCALIZED);
}

// Industrial-parks mapping plan with constant texts; the brief shapes only the schedule.
std::vector<WorkPackage> build_industrial_parks_mapping_work_packages(const ProcurementBrief& brief,
                                                                      const std::vector<std::string>& roles,
                                                                      std::string_view language) {
  std::vector<PackageText> texts = {
      {"Käynnistys, rajaus ja toteutuksen täsmennys",
       "Varmistetaan yhteinen käsitys teollisuuspuiston määritelmästä, kartoituksen rajauksesta ja analyysikehikosta.",
       {"Aloituspalaveri ja tavoitteiden tarkennus", "Teollisuuspuiston määritelmän vahvistaminen",
        "Analyysikehikon hyväksyminen"},
       {"Aloituspalaveri", "Määrittelytyö", "Analyysikehikko"},
       {"Aloituspalaverissa vahvistetaan tavoitteet, rajaus, päätöspisteet ja yhteyshenkilöt.",
        "Teollisuuspuiston määritelmä ja rajauskriteerit hyväksytetään tilaajalla."},
       "Hyväksytty toteutussuunnitelma, rajauskehikko ja tarkennettu analyysimalli.",
       {"Rajaus, määrittely ja analyysikehikon vahvistaminen"}},
      {"Teollisuuspuistojen rajaus ja yritysprofiili",
       "Tunnistetaan Suomen teollisuuspuistot ja kuvataan niiden yritysprofiilit.",
       {"Tunnistetaan teollisuuspuistot ja teolliset keskittymät.", "Kuvataan yritysprofiilit ja toimialarakenne.",
        "Tunnistetaan keskeiset toimijat."},
       {"Rekisteri- ja dokumenttianalyysi", "Yritysprofiilien kokoaminen", "Toimialaluokittelu"},
       {"Kohdejoukko rajataan yhtenäisillä kriteereillä.", "Yritystiedot kootaan vertailukelpoiseen muotoon."},
       "Kartoitus teollisuuspuistoista ja niiden yritysprofiileista.",
       {"Teollisuuspuistojen tunnistaminen", "Yritysprofiilit", "Toimialarakenne"}},
      {"Taloudellinen profiili ja kasvuedellytykset",
       "Arvioidaan teollisuuspuistojen taloudellinen profiili, kasvuedellytykset ja kehittämistavoitteet.",
       {"Kootaan liikevaihto- ja työpaikkatiedot.", "Arvioidaan kasvuedellytykset ja laajentumiskapasiteetti.",
        "Kuvataan kehittämistavoitteet."},
       {"Taloustietojen analyysi", "Kasvuedellytysten arviointi", "Haastattelut"},
       {"Taloudellinen profiili muodostetaan vertailukelpoisista tunnusluvuista.",
        "Kasvuedellytyksiä arvioidaan toimijoiden näkemysten ja tunnuslukujen avulla."},
       "Vertailu teollisuuspuistojen taloudellisesta profiilista ja kasvuedellytyksistä.",
       {"Taloudellinen profiili", "Kasvuedellytykset", "Kehittämistavoitteet"}},
      {"Infrastruktuuri, työvoima ja yhteistyöverkostot",
       "Tarkastellaan teollisuuspuistojen infrastruktuuri, energia, logistiikka, työvoima ja verkostot.",
       {"Tarkastellaan energia- ja logistiikkainfrastruktuuria.", "Arvioidaan osaavan työvoiman saatavuus.",
        "Kuvataan yhteistyöverkostot ja teollinen symbioosi."},
       {"Infrastruktuurianalyysi", "Työvoima-analyysi", "Verkostoanalyysi"},
       {"Infrastruktuuria tarkastellaan kasvun ja laajentumisen edellytyksenä.",
        "Verkostot kuvataan toimijoiden välisen yhteistyön näkökulmasta."},
       "Analyysi infrastruktuurista, työvoimasta ja yhteistyöverkostoista.",
       {"Infrastruktuuri", "Työvoima", "Yhteistyöverkostot"}},
      {"Analyysi, johtopäätökset ja raportointi",
       "Kootaan kartoituksen johtopäätökset ja raportti ministeriön teollisuuspoliittisen valmistelun tueksi.",
       {"Kootaan vertailukelpoinen kokonaiskuva.", "Muotoillaan johtopäätökset.",
        "Laaditaan loppuraportti ja esitysmateriaali."},
       {"Synteesi", "Johtopäätösten muotoilu", "Raportointi"},
       {"Tulokset jäsennetään raporttiin, jossa havainnot ja johtopäätökset erotetaan toisistaan.",
        "Välitulokset käsitellään tilaajan kanssa ennen loppuraportin viimeistelyä."},
       "Loppuraportti, johtopäätökset ja tiivis esitysmateriaali.",
       {"Analyysi", "Johtopäätökset", "Raportointi"}},
  };
  return assemble(brief, texts, roles, language, Dependencies::LOCALIZED);
}

// Church-governance assessment plan with constant texts; the brief shapes only the schedule.
std::vector<WorkPackage> build_orthodox_governance_assessment_work_packages(const ProcurementBrief& brief,
                                                                            const std::vector<std::string>& roles,
                                                                            std::string_view language) {
  std::vector<PackageText> texts = {
      {"Käynnistys, rajaus ja toteutuksen täsmennys",
       "Varmistetaan yhteinen käsitys arvioinnin tavoitteista, rajauksesta ja analyysikehikosta.",
       {"Aloituspalaveri ja arviointikysymysten tarkennus", "Analyysikehikon laatiminen",
        "Päätöspisteiden ja aikataulun vahvistaminen"},
       {"Aloituspalaveri", "Analyysikehikko", "Toteutussuunnitelma"},
       {"Aloituspalaverissa vahvistetaan tavoitteet, rajaus, päätöspisteet ja yhteyshenkilöt.",
        "Työpakettikohtainen toteutussuunnitelma, aikataulu ja raportointirytmi hyväksytetään tilaajalla."},
       "Hyväksytty toteutussuunnitelma, analyysikehikko ja tarkennettu aikataulu.",
       {"Arvioinnin käynnistäminen, rajaus ja päätöspisteiden vahvistaminen"}},
      {"Nykytila- ja taloushallintoanalyysi",
       "Arvioidaan keskushallinnon tehtävät, rakenteet ja toimintatavat sekä taloushallinnon tehokkuus.",
       {"Arvioidaan keskushallinnon tehtävät ja rakenteet.",
        "Analysoidaan taloushallinnon tehokkuus ja kustannusrakenne.", "Tunnistetaan keskeiset kehittämistarpeet."},
       {"Dokumenttianalyysi", "Kustannusanalyysi", "Prosessianalyysi"},
       {"Nykytilaa arvioidaan prosessi-, kustannus- ja henkilöstötietojen avulla.",
        "Vaihtoehtoja verrataan vaikutusten, toteuttamiskelpoisuuden ja kirkon reunaehtojen perusteella."},
       "Analyysi nykytilasta ja keskeisistä kehittämistarpeista.",
       {"Keskushallinnon tehtävien, rakenteiden ja toimintatapojen arviointi",
        "Taloushallinnon tehokkuuden, kustannusrakenteen ja tarkoituksenmukaisuuden arviointi"}},
      {"Palvelukeskuksen toimivuus ja seurakuntatarpeet",
       "Arvioidaan palvelukeskuksen toimintamalli suhteessa kirkon ja seurakuntien tarpeisiin.",
       {"Arvioidaan palvelukeskuksen nykyinen toimintamalli.", "Selvitetään seurakuntien tarpeet.",
        "Kootaan käyttäjäkokemukset."},
       {"Kysely seurakunnille", "Haastattelut", "Palveluprosessien arviointi"},
       {"Nykyinen toimintamalli kuvataan suhteessa käyttäjien tarpeisiin ja päätöksentekorakenteisiin.",
        "Seurakuntien näkemykset kootaan kyselyllä ja haastatteluilla."},
       "Seurakuntien tarpeiden selvitys ja kooste käyttäjänäkökulmasta.",
       {"Palvelukeskustoiminnan nykyisen toimintamallin arviointi suhteessa kirkon ja seurakuntien tarpeisiin",
        "Seurakuntien tarpeiden selvittäminen"}},
      {"Toimintamallivaihtoehdot ja vaikutusarvio",
       "Muodostetaan vaihtoehtoiset toimintamallit ja arvioidaan niiden taloudelliset ja toiminnalliset vaikutukset.",
       {"Muodostetaan vaihtoehtoiset toimintamallit.", "Hyödynnetään aiemmat selvitykset.",
        "Arvioidaan vaihtoehtojen taloudelliset ja toiminnalliset vaikutukset."},
       {"Vaihtoehtojen vertailu", "Vaikutusarviointi", "Työpaja"},
       {"Vaihtoehtoisia toimintamalleja tarkastellaan rinnakkain, mukaan lukien ulkoistamisen polut.",
        "Vaikutukset arvioidaan yhtenäisin kriteerein."},
       "Arvio ehdotusten taloudellisista ja toiminnallisista vaikutuksista.",
       {"Vaihtoehtoisten toimintamallien tarkastelu", "Aiempien selvitysten hyödyntäminen",
        "Taloudellisten ja toiminnallisten vaikutusten arviointi"}},
      {"Johtopäätökset, suositukset ja raportointi",
       "Kootaan johtopäätökset ja konkreettiset muutosesitykset kirkolliskokouksen päätöksenteon tueksi.",
       {"Laaditaan konkreettiset muutos- ja kehittämisesitykset.", "Kootaan loppuraportti.",
        "Esitellään tulokset kirkolliskokoukselle."},
       {"Synteesi", "Suositusten muotoilu", "Raportointi"},
       {"Tulokset jäsennetään raporttiin, jossa nykytila, vaihtoehdot, vaikutukset ja suositukset erotetaan "
        "toisistaan.",
        "Välitulokset käsitellään tilaajan kanssa ennen loppuraportin viimeistelyä."},
       "Loppuraportti ja esitysmateriaali kirkolliskokouksen päätöksenteon tueksi.",
       {"Konkreettisten muutos- ja kehittämisesitysten laatiminen", "Raportointi ja päätöksenteon tuki"}},
  };
  return assemble(brief, texts, roles, language, Dependencies::LOCALIZED);
}

// Impact plan, and the only builder that uses service areas. Area titles and details are gathered
// into two separate lists. An area with a blank title can still give a detail, so the two lists
// need not line up by index.
std::vector<WorkPackage> build_impact_assessment_work_packages(const ProcurementBrief& brief,
                                                               const std::vector<ServiceArea>& areas,
                                                               const std::vector<std::string>& roles,
                                                               std::string_view language) {
  std::vector<std::string> dimensions;
  std::vector<std::string> details;
  for (const auto& area : areas) {
    const std::string title = normalize_whitespace(area.title);
    if (!title.empty()) dimensions.push_back(title);
    std::string detail = normalize_whitespace(area.detail);
    // Falls back to the description when the detail is blank; an area with neither adds no detail.
    if (detail.empty()) detail = normalize_whitespace(area.description);
    if (!detail.empty()) details.push_back(detail);
  }
  // At most four dimensions and four details go into the generated bullets.
  const auto first_dimensions = slice(dimensions, 0, 4);
  auto first_details = slice(details, 0, 4);
  // When no area has a detail or description, the dimensions stand in for the details.
  if (first_details.empty()) first_details = first_dimensions;
  // With area titles A and B, this bullet ends "vaikutusalueille: A; B". With no titles it is the
  // fixed sentence about the assignment's key areas.
  const std::string chains =
      first_dimensions.empty()
          ? "Mallinnetaan nykytila ja vaikutusketjut toimeksiannon keskeisille vaikutusalueille"
          : "Mallinnetaan nykytila ja vaikutusketjut vaikutusalueille: " + join_semicolon(first_dimensions);
  // This is empty only when both details and dimensions are empty, because of the fallback above;
  // only then is the fixed sentence used.
  const std::string scenarios =
      first_details.empty()
          ? "Rakennetaan vaihtoehtoisten skenaarioiden vertailu toimeksiannon keskeisille vaikutusulottuvuuksille"
          : "Rakennetaan vaihtoehtoisten skenaarioiden vertailu eri vaikutusulottuvuuksille: " +
                join_semicolon(first_details);
  // Service components: package 1 takes the first three dimensions, packages 2 and 4 the first
  // details, and packages 3 and 5 the first four dimensions.
  std::vector<PackageText> texts = {
      {"Käynnistys, aineistokehikko ja skenaariot",
       "Vahvistetaan arviointikehikko, aineistokartta ja tarkasteltavat skenaariot.",
       {"Aloituspalaveri ja arviointikysymysten tarkennus", "Aineistokartan laatiminen",
        "Skenaarioiden määrittely"},
       {"Arviointikehikko", "Aineistokartoitus", "Skenaariotyö"},
       {"Aloituspalaverissa vahvistetaan tavoitteet, rajaus, päätöspisteet ja yhteyshenkilöt.",
        "Skenaariot ja arviointikriteerit hyväksytetään tilaajalla."},
       "Hyväksytty arviointikehikko, aineistokartta ja skenaariomäärittely.",
       slice(dimensions, 0, 3)},
      {"Nykytila- ja vaikutusketjuanalyysi",
       "Mallinnetaan nykytila ja vaikutusketjut keskeisille vaikutusalueille.",
       {chains, "Kootaan tilasto- ja rekisteriaineistot.", "Tunnistetaan keskeiset vaikutusmekanismit."},
       {"Vaikutusketjuanalyysi", "Tilastoanalyysi", "Dokumenttianalyysi"},
       {"Vaikutusketjut kuvataan syy-seuraussuhteina aineistoon perustuen.",
        "Nykytilan kuvaus toimii skenaariovertailun lähtötasona."},
       "Nykytila-analyysi ja vaikutusketjujen kuvaus.",
       first_details},
      {"Sidosryhmäkuulemiset ja vaikutusmekanismien validointi",
       "Validoidaan vaikutusmekanismit sidosryhmien kanssa.",
       {"Toteutetaan sidosryhmäkuulemiset.", "Validoidaan vaikutusmekanismit.", "Täydennetään aineistoa."},
       {"Haastattelut", "Työpajat", "Validointi"},
       {"Kuulemiset kohdennetaan toimijoihin, joihin vaikutukset kohdistuvat.",
        "Havaintojen perusteella vaikutusmekanismeja tarkennetaan."},
       "Yhteenveto kuulemisista ja validoiduista vaikutusmekanismeista.",
       slice(dimensions, 0, 4)},
      {"Vaihtoehtoisten skenaarioiden vaikutusvertailu",
       "Verrataan vaihtoehtoisten skenaarioiden vaikutuksia yhtenäisin kriteerein.",
       {scenarios, "Arvioidaan suorat, välilliset ja pitkän aikavälin vaikutukset.",
        "Tunnistetaan riskit ja lieventämiskeinot."},
       {"Skenaariovertailu", "Vaikutusarviointi", "Herkkyystarkastelu"},
       {"Skenaarioita verrataan samoilla kriteereillä kaikilla vaikutusulottuvuuksilla.",
        "Epävarmuudet ja herkkyys tuodaan näkyviin."},
       "Vaikutusvertailu vaihtoehtoisista skenaarioista.",
       first_details},
      {"Johtopäätökset, suositukset ja raportointi",
       "Kootaan johtopäätökset ja suositukset, jotka ovat jäljitettävissä aineistoon.",
       {"Kootaan johtopäätökset.", "Muotoillaan suositukset.", "Laaditaan loppuraportti ja esitysmateriaali."},
       {"Synteesi", "Suositusten muotoilu", "Raportointi"},
       {"Johtopäätökset perustellaan aineistoon jäljitettävillä havainnoilla.",
        "Välitulokset käsitellään tilaajan kanssa ennen loppuraportin viimeistelyä."},
       "Loppuraportti, johtopäätökset, suositukset ja esitysmateriaali.",
       slice(dimensions, 0, 4)},
  };
  // FINNISH dependencies, as in the survey plan.
  return assemble(brief, texts, roles, language, Dependencies::FINNISH);
}

// Tests the three detectors directly, in the order resilience materials, industrial parks, church
// governance, and the first that matches decides. The result therefore does not go through
// select_plan_case. Each CaseFixedLists is built from three brace lists of fixed sentences.
std::optional<CaseFixedLists> case_fixed_lists(const ProcurementBrief& brief) {
  if (is_resilience_training_materials_case(brief)) {
    return CaseFixedLists{
        {"Määritellään varautumisohjeen, koulutusmateriaalien ja oppaiden sisältörakenne kohderyhmien tarpeiden "
         "pohjalta.",
         "Hyödynnetään tausta-aineistoa, verkkokyselyn tuloksia ja syventäviä haastatteluja.",
         "Tuotetaan varautumisohjeistus sekä koulutus- ja harjoitusmateriaalit.",
         "Testataan materiaalit skenaariopohjaisissa harjoituksissa ja dokumentoidaan palaute.",
         "Päivitetään ja viimeistellään materiaalit sekä esitellään ne koulutuspäivässä."},
        {"Laadukas, käytännönläheinen ja testattu elinkeinoelämän varautumisohje.",
         "Materiaalit soveltuvat eri toimialoille ja eri kokoisille organisaatioille."},
        {"Valmis elinkeinoelämän varautumisohje.",
         "Koulutusmateriaalikokonaisuus ja soveltuvat harjoitusmateriaalit.",
         "Dokumentoitu testauspalaute ja sen perusteella päivitetty lopullinen materiaali.",
         "Koulutuspäivässä esitelty valmis materiaali muokattavassa muodossa."}};
  }
  if (is_industrial_parks_mapping_case(brief)) {
    return CaseFixedLists{
        {"Tunnistetaan Suomen teollisuuspuistot ja teolliset keskittymät sekä rajataan kohdejoukko.",
         "Kuvataan yritysprofiilit, toimialarakenne ja keskeiset toimijat.",
         "Arvioidaan taloudellinen profiili, kasvuedellytykset ja kehittämistavoitteet.",
         "Tarkastellaan infrastruktuuria, energiaa, logistiikkaa, työvoimaa ja yhteistyöverkostoja.",
         "Kootaan johtopäätökset ja raportti ministeriölle."},
        {"Vertailukelpoinen kokonaiskuva Suomen teollisuuspuistoista.",
         "Tuki ministeriön teollisuuspoliittiselle valmistelulle."},
        {"Kartoitus Suomen teollisuuspuistoista ja teollisista keskittymistä.",
         "Vertailu yritysprofiileista, kasvuedellytyksistä, infrastruktuurista ja verkostoista.",
         "Loppuraportti, johtopäätökset ja tiivis esitysmateriaali."}};
  }
  if (is_orthodox_governance_assessment_case(brief)) {
    return CaseFixedLists{
        {"Arvioidaan keskushallinnon tehtävät, rakenteet ja toimintatavat.",
         "Arvioidaan erityisesti taloushallinnon tehokkuus ja kustannusrakenne.",
         "Arvioidaan palvelukeskuksen toimintamalli suhteessa kirkon ja seurakuntien tarpeisiin.",
         "Selvitetään seurakuntien tarpeet ja käyttäjänäkökulma.",
         "Muodostetaan vaihtoehtoiset toimintamallit, arvioidaan niiden vaikutukset ja laaditaan toteuttamiskelpoiset "
         "ehdotukset."},
        {"Riippumaton, kattava ja käytännönläheinen arvio keskushallinnon ja palvelukeskuksen toiminnasta.",
         "Tuki kirkolliskokouksen päätöksille konkreettisin ehdotuksin."},
        {"Seurakuntien tarpeiden selvitys ja kooste käyttäjänäkökulmasta.",
         "Analyysi nykytilasta ja keskeisistä kehittämistarpeista.",
         "Selkeät ja perustellut vaihtoehdot toiminnan tehostamiseksi ja uudistamiseksi.",
         "Konkreettiset toimenpide-ehdotukset aikataulu- ja vaikutusarvioineen.",
         "Arvio ehdotusten taloudellisista ja toiminnallisista vaikutuksista.",
         "Loppuraportti ja esitysmateriaali kirkolliskokoukselle."}};
  }
  // Every brief that none of the three detectors matches, survey and housing-advice briefs
  // included, gets nullopt.
  return std::nullopt;
}

// Dispatches on select_plan_case, so each brief gets the builder of its own case, and only the
// impact builder receives the areas.
std::optional<std::vector<WorkPackage>> case_work_packages(const ProcurementBrief& brief,
                                                           const std::vector<ServiceArea>& areas,
                                                           const std::vector<std::string>& roles,
                                                           std::string_view language) {
  switch (select_plan_case(brief)) {
    case PlanCase::housing_advice_assessment:
      return build_housing_advice_assessment_work_packages(brief, roles, language);
    case PlanCase::survey_research:
      return build_survey_research_work_packages(brief, roles, language);
    case PlanCase::resilience_training_materials:
      return build_resilience_training_materials_work_packages(brief, roles, language);
    case PlanCase::industrial_parks_mapping:
      return build_industrial_parks_mapping_work_packages(brief, roles, language);
    case PlanCase::orthodox_governance_assessment:
      return build_orthodox_governance_assessment_work_packages(brief, roles, language);
    case PlanCase::impact_assessment:
      return build_impact_assessment_work_packages(brief, areas, roles, language);
    // The generic case has no hand-written plan and ends with nullopt below.
    case PlanCase::generic:
      break;
  }
  // Reached for the generic case and for any PlanCase value outside the enumerators.
  return std::nullopt;
}

}  // namespace quor
