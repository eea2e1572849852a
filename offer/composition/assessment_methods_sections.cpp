/*
 * Builds the methods section (2.3) of an offer for assessment-type tenders in three variants: a
 * generic assessment, a service-production assessment and a church-governance assessment. Each
 * public builder normalizes the language code, picks a list of paragraphs and passes it through
 * methods_section, which sets the localized title and normalizes whitespace. English and Swedish
 * always get fixed, function-local static texts. Any other code gets Finnish text, which for the
 * generic and service variants is assembled from keyword flags found in one lower-cased text built
 * from the brief. The church-governance variant returns no section unless the plan has at least
 * five operational work packages.
 */
#include "offer/composition/assessment_methods_sections.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "offer/composition/methods_details.h"
#include "offer/planning/case_profiles.h"
#include "offer/planning/service_decomposition.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

using Words = std::initializer_list<std::string_view>;

// The brief's title, object, background, scope items, goals, deliverables,
// offer contents and scored criteria, lower-cased in one text (each list
// joined into one part).
std::string assessment_brief_text(const ProcurementBrief& brief) {
  // Keyword flags are matched against this one combined text, so a stem found in any part sets the
  // same flag. For example, "työpaja" in a scored criterion counts just as it would in the title.
  std::vector<std::string> parts = {brief.procurement_title, brief.procurement_object, brief.background};
  // Loops over pointers to the five lists, so no list is copied here. One part is pushed for every
  // list, empty or not, keeping the part order fixed.
  for (const auto* list : {&brief.service_scope_items, &brief.client_goals, &brief.deliverables,
                           &brief.offer_submission_requirements, &brief.scored_criteria}) {
    parts.push_back(lower_joined_text(*list));
  }
  return lower_joined_text(parts);
}

// Thin wrapper over contains_any. The tokens are lower-case Finnish word stems such as
// "haastattel", written to match the lower-cased brief text.
bool flag(std::string_view text, Words tokens) { return contains_any(text, tokens); }

// Every builder ends here, so the title always comes from section_title with the key "2.3.methods"
// in the given language. The paragraphs arrive by value, so a static list passed in is copied and
// the static itself stays untouched.
OfferSection methods_section(std::string_view language, std::vector<std::string> paragraphs) {
  OfferSection section;
  section.title = section_title(language, "2.3.methods");
  // Input order is kept: paragraph i of the list becomes paragraph i of the section. Normalizing
  // whitespace also tidies the spacing left where the Finnish builders concatenate sentence
  // fragments.
  for (std::string& paragraph : paragraphs) section.paragraphs.push_back(normalize_whitespace(paragraph));
  return section;
}

// Generic assessment --------------------------------------------------------

struct GenericFlags {
  // One flag per theme found in the brief text. Each flag is set on its own, so any combination
  // may be true at once.
  bool legal_frame, interviews, queries, role_clarity, interfaces, change_needs, case_material, authorities, workshops,
      regional_economy, resilience, accessibility, vitality, scenarios;
};

// Each flag is true when any of its stems appears in the text. Some stems feed two flags:
// "oikeuskäytäntö" sets both legal_frame and case_material. Because every workshops stem is also a
// queries stem, workshops being true implies queries is true.
GenericFlags generic_flags(std::string_view text) {
  // The empty braces value-initialize every bool to false before the assignments below.
  GenericFlags f{};
  f.legal_frame = flag(text, {"laki", "lainsäädäntö", "säännös", "sääntely", "oikeuskäytäntö"});
  f.interviews = flag(text, {"haastattel", "kuulemi", "sidosryh", "verkosto"});
  f.queries = flag(text, {"kysely", "työpaja", "workshop"});
  f.role_clarity = flag(text, {"velvollisuuks", "vastuiden", "tehtävien", "toimijoiden"});
  f.interfaces =
      flag(text, {"rajapinta", "alueidenkäyttölaki", "rakentamislaki", "kirkkolaki", "soveltaminen asemakaava"});
  f.change_needs = flag(text, {"muutoksia", "täydennyksiä", "kehittämistar", "muutostar"});
  f.case_material = flag(text, {"oikeuskäytäntö", "muutoksenhaku", "valvonta", "seuraamukset", "päätös", "menettely"});
  f.authorities = flag(text, {"museovirasto", "elinvoimakeskus", "lupa- ja valvontavirasto", "kunnat", "kaupungit"});
  f.workshops = flag(text, {"työpaja", "workshop"});
  f.regional_economy = flag(text, {"aluetalous", "työllisy", "kerrannaisvaikut", "kokonaistalous"});
  f.resilience = flag(text, {"huoltovarmu", "poikkeusolo", "häiriötilan", "suuronnettomu"});
  f.accessibility = flag(text, {"saavutettavu", "toimintakyky", "terveyteen", "hyvinvointialue"});
  f.vitality = flag(text, {"elinvoima", "vetovoima", "muuttoliike", "investoint", "yritystoiminta"});
  f.scenarios = flag(text, {"skenaariopohj", "riskit", "mahdollisuudet", "lyhyen että pitkän aikavälin"});
  return f;
}

// Joins the labels of the set impact flags with "; ". For example, regional_economy and resilience
// give "aluetalous ja työllisyys; huoltovarmuus ja kriisinkestävyys". With none set, a general
// phrase is returned instead, so the result is never empty.
std::string impact_dimensions(const GenericFlags& f) {
  std::vector<std::string_view> labels;
  // Label order is fixed by these four statements, not by where the themes occur in the brief.
  if (f.regional_economy) labels.push_back("aluetalous ja työllisyys");
  if (f.accessibility) labels.push_back("palvelujen saavutettavuus ja väestön toimintakyky");
  if (f.resilience) labels.push_back("huoltovarmuus ja kriisinkestävyys");
  if (f.vitality) labels.push_back("elinvoima, muuttoliike ja investointikyky");
  if (labels.empty()) return "toimeksiannon keskeiset vaikutusulottuvuudet";
  std::string out;
  for (std::string_view label : labels) {
    // The separator goes only between labels, so a single label is returned without "; ".
    if (!out.empty()) out += "; ";
    out += label;
  }
  return out;
}

// Returns six paragraphs: a fixed intro and steps 1 to 5. Step 1 varies with scenarios, steps 2
// and 4 splice in the dimensions string, step 2 also varies with the economy, accessibility and
// vitality flags, and step 3 splices in the stakeholder phrase. Step 5 is fixed.
std::vector<std::string> finnish_impact_paragraphs(const GenericFlags& f) {
  // Computed once because it is spliced into both step 2 and step 4.
  const std::string dimensions = impact_dimensions(f);
  std::string stakeholders = "toimeksiannon kannalta keskeisten sidosryhmien";
  // The combined check comes first, so with resilience and accessibility set the widest
  // stakeholder list wins even if economy or vitality is also set. Accessibility with vitality
  // gives the middle list; accessibility alone falls to the default phrase.
  if (f.resilience && f.accessibility) {
    stakeholders = "aluekehityksen, hyvinvointialueen, kuntien, elinkeinoelämän ja varautumisen avaintoimijoiden";
  } else if (f.regional_economy || f.vitality) {
    stakeholders = "aluekehityksen, kuntien ja elinkeinoelämän avaintoimijoiden";
  }
  // The std::string wrapper that opens step 1 makes the following + operators concatenate strings
  // rather than combine raw character pointers. The later steps start their chains with a
  // std::string operand inside the sum for the same reason.
  return {
      "Tässä luvussa kuvaamme, miten toimeksianto toteutetaan vaikutusarviointina, jossa alueelliset, toiminnalliset "
      "ja pitkän aikavälin kehitysvaikutukset arvioidaan samassa analyysikehikossa. Vaikutusulottuvuuksia verrataan "
      "yhteismitallisesti, jotta niiden painoarvo päätöksenteossa on perusteltavissa. Menetelmät kuvataan sekä "
      "päättelyketjuna että käytännön työnkulkuna.",

      std::string("1) Lähtöaineiston, skenaarioiden ja arviointikehikon muodostaminen. Työ käynnistyy kokoamalla "
                  "tilastot, selvitykset, suunnitelmat ja muu lähtöaineisto yhteiseen vaikutusarvioinnin kehikkoon. ") +
          (f.scenarios ? "Aineiston pohjalta muodostetaan nykytila-, muutos- ja herkkyysskenaariot, joiden avulla "
                         "vaikutuksia tarkastellaan useamman kehityspolun kautta. "
                       : "Aineiston pohjalta muodostetaan selkeä nykytila- ja muutoskehikko, jonka avulla vaikutukset "
                         "kuvataan johdonmukaisesti. ") +
          "Kullekin vaikutusalueelle laaditaan yhteinen arviointimatriisi, jossa kuvataan vaikutusmekanismi, "
          "kohderyhmä, maantieteellinen painopiste, aikajänne, riskit, mahdollisuudet ja johtopäätökset. "
          "Lähderekisteriä ylläpidetään alusta lähtien, jotta jokaisen havainnon alkuperä on jäljitettävissä. "
          "Oletusloki kirjaa jokaisen oletuksen, sen lähteen, epävarmuuden ja kohdan, jossa oletuksen muuttuminen "
          "muuttaisi johtopäätöstä.",

      "2) Alueellisen nykytilan ja vaikutusketjujen mallintaminen. Tässä vaiheessa muodostetaan vertailukelpoinen "
      "lähtökuva siitä, miten " +
          dimensions + " rakentuvat nykytilanteessa ja mitkä tekijät niitä ohjaavat. " +
          (f.regional_economy || f.accessibility || f.vitality
               ? "Analyysi yhdistää aluetalouden, palvelujen saavutettavuuden, hyvinvointialueen ja elinvoiman "
                 "tiedot samaan vaikutusketjuun. "
               : "Analyysi yhdistää toimeksiannon kannalta olennaiset nykytilatiedot samaan vaikutusketjuun. ") +
          "Vaikutukset jaetaan suoriin, välillisiin ja pitkän aikavälin vaikutuksiin. Kullekin vaikutusketjulle "
          "määritellään lähtötaso, muutosajuri, mekanismi, indikaattori, tulkintasääntö ja päätöksenteon "
          "kynnysarvo.",

      "3) Täydentävä tiedonkeruu ja vaikutusmekanismien validointi. Aineistoanalyysin havaintoja testataan "
      "kohdennetuilla kuulemisilla. Kuulemisten kohteena ovat erityisesti " +
          stakeholders +
          " edustajat, joiden näkemykset kertovat, miten vaikutukset välittyvät käytännössä. Kuulemisten teemarunko "
          "sidotaan samaan arviointimatriisiin kuin dokumenttianalyysi. Oletuslokin keskeiset oletukset muutetaan "
          "validointikysymyksiksi, joihin kuulemisissa haetaan vahvistusta tai vastanäyttöä. Ristiriitaiset "
          "havainnot kirjataan epävarmuuden osoittimiksi, jolloin vahvasti perustellut, ehdolliset ja lisäselvitystä "
          "vaativat johtopäätökset erotetaan toisistaan.",

      "4) Skenaariopohjainen vaikutusarvio ja vaihtoehtojen vertailu. Vaikutuksia verrataan skenaarioittain "
      "suorina ja välillisinä, lyhyen ja pitkän aikavälin sekä paikallisina ja alueellisina vaikutuksina. "
      "Yhteisessä vertailumatriisissa tarkastellaan vähintään vaikutuksia osa-alueisiin " +
          dimensions +
          ". Arvio rakennetaan perustarkasteluna, jonka kestävyyttä testataan herkkyystarkasteluilla. "
          "Päätösvaihtoehdoille kuvataan vaikutusprofiili, hyödyt, riskit, epävarmuudet ja toteuttamisen "
          "edellytykset.",

      "5) Riski- ja mahdollisuusanalyysi, johtopäätökset ja raportointi. Havainnot jäsennetään nykytilaan, "
      "keskeisiin havaintoihin, vaihtoehtoisiin kehityspolkuihin, riskeihin, mahdollisuuksiin ja suositukseen. "
      "Jokaisen johtopäätöksen perusta on jäljitettävissä lähderekisteriin ja oletuslokiin. Johtopäätökset "
      "kirjoitetaan toimenpidekorteiksi, joissa esitetään perustelu, näyttö, arvioitu vaikutus, edellytys, "
      "vastuutaho ja toimimattomuuden riski.",
  };
}

// Returns six paragraphs: a fixed intro, steps 1 to 3 assembled from the flags, a fixed step 4,
// and step 5, where only the change phrase varies.
std::vector<std::string> finnish_regulatory_paragraphs(const GenericFlags& f) {
  // The four-way choice puts interviews plus queries first, then either one alone; with neither
  // set, the default phrase stays. Because workshops implies queries, a brief mentioning "työpaja"
  // never gets the default here.
  std::string hearing = "täydentävillä kuulemisilla ja muulla kohdennetulla tiedonkeruulla";
  if (f.interviews && f.queries) {
    hearing = "täydentävillä haastatteluilla, kyselyillä ja työpajamaisella työskentelyllä";
  } else if (f.interviews) {
    hearing = "täydentävillä haastatteluilla ja muilla kohdennetuilla kuulemisilla";
  } else if (f.queries) {
    hearing = "mahdollisilla kyselyillä, työpajoilla ja muilla täydentävillä aineistoilla";
  }
  // Each of these three phrases is a two-way choice. Their texts are spliced into steps 3 and 5
  // below.
  const std::string implementation =
      f.role_clarity ? "vastuiden, tehtävien ja toimivaltuuksien selkeyttä" : "toimeenpanon käytännön toimivuutta";
  // Left empty when unset, so step 3 reads straight on. The leading space lets it follow
  // implementation directly without a separator.
  const std::string interfaces = f.interfaces ? " sekä eri säädösten rajapintoja ja yhteensovitustarpeita" : "";
  // Fills the slot after "olennaisimmat" in step 5.
  const std::string change = f.change_needs ? "kehittämis- ja muutostarpeet" : "keskeiset jatkotoimet";

  // After the heading, step 1 alternates between text chosen by legal_frame and fixed text. The
  // first and third appended sentences vary; the second and fourth are always the same.
  std::string step1 = "1) Aineisto-, sääntely- ja taustakehikon muodostaminen. ";
  step1 += f.legal_frame ? "Työ käynnistyy kokoamalla toimeksiannon kannalta keskeinen lainsäädäntö, "
                           "valmisteluaineisto, aiemmat selvitykset, oikeuskäytäntö ja muu dokumentaatio yhteiseen "
                           "analyysikehikkoon. "
                         : "Työ käynnistyy kokoamalla toimeksiannon kannalta keskeinen dokumentti- ja tausta-aineisto "
                           "yhteiseen analyysikehikkoon. ";
  step1 +=
      "Aineisto jäsennetään arviointikysymyksittäin, jotta kuhunkin kysymykseen vastaava näyttö on koottu yhteen. "
      "Näin muodostuu yksi läpinäkyvä näyttökehikko, johon myöhemmät havainnot kytketään. ";
  step1 += f.legal_frame ? "Havaintomatriisiin kirjataan kunkin teeman sääntelyperusta, soveltamiskäytäntö, havaittu "
                           "ongelma, vaikutus toimijoihin ja kehittämisvaihtoehdot. "
                         : "Havaintomatriisiin kirjataan kunkin teeman taustatekijät, havaitut ongelmat, vaikutukset "
                           "ja vaihtoehdot. ";
  step1 +=
      "Analyysissa erotetaan toisistaan normitason tavoite, esitöiden tarkoitus, viranomaiskäytäntö ja "
      "oikeuskäytännön linjat.";

  // Step 2 opens with the chosen hearing phrase and then picks its documentation wording. The
  // stakeholder sentence is added only for authorities or role_clarity, and the sentence about
  // testing differences always closes the step.
  std::string step2 = "2) Täydentävä tiedonkeruu ja kuulemiset. Dokumenttiaineiston havaintoja syvennetään " + hearing +
                      ", jotta käytännön toimeenpanon kokemukset ja tulkintaerot tulevat näkyviin. Kuulemiset "
                      "rakennetaan samojen arviointikysymysten varaan kuin dokumenttianalyysi. ";
  // Because || binds tighter than ?:, the whole three-way disjunction is the condition of the
  // choice.
  step2 += f.workshops || f.interviews || f.queries
               ? "Haastattelut, mahdolliset kyselyt ja työpajakeskustelut dokumentoidaan samalla teemarungolla, "
                 "jolloin eri lähteiden havainnot ovat vertailukelpoisia. "
               : "Täydentävä tiedonkeruu dokumentoidaan samalla teemarungolla, jolloin eri lähteiden havainnot ovat "
                 "vertailukelpoisia. ";
  // Either flag alone is enough to add the sentence about regulators and affected actors.
  if (f.authorities || f.role_clarity) {
    step2 +=
        "Kuultavien joukkoon sisällytetään sekä sääntelyä soveltavat viranomaiset että ne toimijat, joihin "
        "sääntelyn vaikutukset kohdistuvat. ";
  }
  step2 +=
      "Kuulemisissa testataan erityisesti, missä kirjoitettu sääntely, hallinnollinen ohjeistus ja käytäntö "
      "poikkeavat toisistaan.";

  // Step 3 combines implementation with the optional interfaces clause, adds the case-material or
  // procedure sentence, and always ends with the classification sentence.
  std::string step3 = "3) Toimeenpanon, tapausaineiston ja vaikutusten arviointi. Analyysivaiheessa tarkastellaan " +
                      implementation + interfaces +
                      ", jotta tilaaja näkee, missä nykyinen malli toimii ja missä se vaatii korjaamista. Arviossa "
                      "tunnistetaan nykytilan vahvuudet, heikkoudet ja kehittämiskohteet. ";
  step3 += f.case_material ? "Päätös- ja tapausaineistosta tarkastellaan menettelyketjuja, valvontaa ja "
                             "muutoksenhakua, jotta soveltamiskäytännön vaihtelu tulee näkyviin. "
                           : "Toimeenpanoketjuja ja käytännön menettelyjä tarkastellaan, jotta soveltamisen vaihtelu "
                             "tulee näkyviin. ";
  step3 +=
      "Havainnot luokitellaan sen mukaan, johtuuko ongelma sääntelyn sisällöstä, tulkintojen vaihtelusta, "
      "menettelystä, epäselvistä toimivaltuuksista, resursseista vai useamman säädöksen yhteisvaikutuksesta.";

  // The intro and steps 4 and 5 are written inline here; only step 5 carries a variable part.
  return {
      "Tässä luvussa kuvaamme, miten toimeksianto toteutetaan jäsennettynä arviointina. Oikeudellinen, "
      "hallinnollinen ja empiirinen näyttö rakennetaan yhdeksi päättelyketjuksi, jossa jokainen johtopäätös nojaa "
      "tunnistettavaan aineistoon.",
      step1,
      step2,
      step3,
      "4) Vaihtoehtojen muodostaminen ja kehittämislinjojen vertailu. Havaintojen pohjalta muodostetaan "
      "vaihtoehtoiset kehittämislinjat, joita verrataan keskenään yhtenäisin perustein. Vaihtoehtoja punnitaan "
      "vähintään oikeusvarmuuden, ennakoitavuuden, hallinnollisen toimivuuden, suojelutavoitteiden, viranomaisten "
      "voimavarojen ja jatkovalmistelun laajuuden kannalta.",
      "5) Synteesi, suositukset ja raportointi. Lopuksi arvioinnin tulokset kootaan yhtenäiseksi synteesiksi. "
      "Johtopäätökset sidotaan suoraan analyysiin, jotta tilaaja saa perustellun kuvan siitä, mitkä ovat "
      "olennaisimmat " +
          change +
          ", mitä voidaan viedä eteenpäin nopeasti ja missä tarvitaan laajempaa jatkovalmistelua. Jokaisen "
          "suosituksen perusta on jäljitettävissä aineistoon. Suositukset jaetaan niihin, jotka edellyttävät "
          "ohjausta tai hallinnollisia toimia, ja niihin, jotka edellyttävät sääntelyn muuttamista.",
  };
}

// The English generic text ignores the brief: five fixed paragraphs, one fewer than the Finnish
// variants. The list is built once, on the first call, as a function-local static and returned by
// reference.
const std::vector<std::string>& english_generic_paragraphs() {
  static const std::vector<std::string> paragraphs = {
      "In this chapter, we describe how the assignment is carried out as a structured assessment. The focus is on "
      "one traceable chain from the documentary and regulatory evidence through hearings to reasoned change "
      "options.",
      "1) Building the documentary and regulatory frame. The work starts by gathering the relevant legislation, "
      "preparatory documents, earlier studies and other documentation into one analytical frame. The material is "
      "structured by evaluation question so that the evidence behind each question is brought together.",
      "2) Complementary hearings and data collection. The documentary findings are deepened with targeted "
      "interviews, hearings and, where useful, surveys or workshops. The hearings follow the same evaluation "
      "questions, so that practical experience and documentary evidence can be compared directly.",
      "3) Assessment of implementation, responsibilities and interfaces. The analysis examines how the "
      "implementation works in practice, how clearly responsibilities are divided and where different rules or "
      "actors meet. Findings are classified by whether they stem from the content of the rules, their "
      "interpretation, procedures or resources.",
      "4) Synthesis, change options and reporting. The findings are brought together into a synthesis with "
      "reasoned change options and their expected effects. The report separates what can be taken forward quickly "
      "from what needs wider preparation.",
  };
  // The caller passes this reference into methods_section's by-value parameter, so the returned
  // static is copied there and never modified.
  return paragraphs;
}

// Matches the English list paragraph for paragraph: an intro and four steps, fixed and independent
// of the brief.
const std::vector<std::string>& swedish_generic_paragraphs() {
  static const std::vector<std::string> paragraphs = {
      "I detta kapitel beskriver vi hur uppdraget genomfors som en strukturerad utvardering. Fokus ligger pa en "
      "sparbar kedja fran dokument- och regelverksunderlaget via horanden till motiverade forandringsalternativ.",
      "1) Uppbyggnad av dokument- och regelverksramen. Arbetet inleds med att relevant lagstiftning, forarbeten, "
      "tidigare utredningar och annan dokumentation samlas i en gemensam analysram. Materialet struktureras per "
      "utvarderingsfraga sa att underlaget for varje fraga samlas.",
      "2) Kompletterande horanden och datainsamling. Iakttagelserna fran dokumenten fordjupas med riktade "
      "intervjuer, horanden och vid behov enkater eller workshoppar. Horandena foljer samma utvarderingsfragor, sa "
      "att praktiska erfarenheter och dokumentunderlag kan jamforas direkt.",
      "3) Bedomning av genomforande, ansvar och regelverksgransytor. Analysen granskar hur genomforandet fungerar i "
      "praktiken, hur tydligt ansvaret ar fordelat och var olika regler eller aktorer moter varandra. "
      "Iakttagelserna klassificeras efter om de beror pa reglernas innehall, tolkningen, forfarandena eller "
      "resurserna.",
      "4) Syntes, forandringsalternativ och rapportering. Iakttagelserna sammanfors i en syntes med motiverade "
      "forandringsalternativ och deras vantade effekter. Rapporten skiljer mellan det som kan foras vidare snabbt "
      "och det som kraver bredare beredning.",
  };
  return paragraphs;
}

// Service-production assessment ---------------------------------------------

std::vector<std::string> finnish_service_paragraphs(const ProcurementBrief& brief, const OfferPlan& plan) {
  // Uses the same combined brief text as the generic builder but with its own stem lists. The plan
  // contributes only the service_titles decision below.
  const std::string text = assessment_brief_text(brief);
  const bool statistics = flag(text, {"tilasto", "tilastoaineisto", "määrälliset", "määrälliset tavoitteet"});
  const bool management = flag(text, {"johdon", "esihenkilöiden", "henkilöstön", "henkilöstö"});
  const bool benchmarking =
      flag(text, {"vertailu", "vertailuanaly", "muiden kuntien", "muut kunnat", "työllisyysalue"});
  const bool service_paths = flag(text, {"palvelupol", "asiointi", "matalan kynnyksen", "ohjaus", "neuvonta"});
  const bool reforms =
      flag(text, {"te- ja koto24", "te- ja koto24-uudist", "koto24", "työllisyysstrategia", "tiekartta"});
  const bool finance = flag(text, {"taloudelliset reunaehdot", "kuntatalouden", "kustannus", "resursointi"});
  // True when at least one service area yields a non-empty cleaned heading.
  bool service_titles = false;
  // Areas whose title and description are both blank after whitespace normalization are skipped
  // before cleaning. Once service_titles is true, || short-circuits and later areas are not
  // cleaned.
  for (const ServiceArea& area : plan.service_decomposition) {
    if (normalize_whitespace(area.description).empty() && normalize_whitespace(area.title).empty()) continue;
    service_titles = service_titles || !clean_service_area_heading(area.title, area.description).empty();
  }

  std::string step1 =
      "1) Palveluarkkitehtuurin, lainsäädännön ja lähtöaineiston analyysi. Työ käynnistyy "
      "analysoimalla palvelukuvaukset, palveluja ohjaava lainsäädäntö, tilaajan taustamateriaali ja "
      "aiemmat selvitykset. ";
  // service_titles picks the sentence naming concrete services over the neutral wording about the
  // assignment's service packages.
  step1 += service_titles
               ? "Monikielistä neuvontaa, nuorten ohjauspistettä ja kotoutumisajan jälkeisiä maahanmuuttajien "
                 "työllisyyspalveluja tarkastellaan samojen kysymysten kautta: kenelle palvelu on tarkoitettu, mitä "
                 "se lupaa ja miten se on organisoitu. "
               : "Toimeksiannon palvelukokonaisuuksia tarkastellaan samojen kysymysten kautta: kenelle palvelu on "
                 "tarkoitettu, mitä se lupaa ja miten se on organisoitu. ";
  // The statistics and reforms sentences are optional inserts between the opening choice and the
  // evaluation-matrix sentence that always closes step 1.
  if (statistics) {
    step1 +=
        "Tilastoaineistosta ja määrällisistä tavoitteista muodostetaan palvelukohtainen lähtötaso, johon "
        "myöhempiä havaintoja verrataan. ";
  }
  if (reforms) {
    step1 +=
        "Arviointikehikko kytketään kaupungin työllisyysstrategiaan, kansainvälisen osaamisen tiekarttaan sekä "
        "TE- ja kotoutumispalvelujen uudistuksiin. ";
  }
  step1 +=
      "Jokaiselle palvelulle laaditaan arviointimatriisi, jossa kuvataan sisäänpääsy, palvelulupaus, prosessin "
      "vaiheet, rajapinnat, henkilöstö ja osaaminen sekä kustannus- ja ohjausmalli.";

  std::string step2 = "2) Palvelupolkujen ja käytännön toteutuksen tarkentava tiedonkeruu. ";
  // Both wordings name management, supervisors and staff. The management flag only switches the
  // sentence from the interview wording to the hearing wording.
  step2 += management ? "Haastattelut kohdennetaan johdolle, esihenkilöille, henkilöstölle ja muille keskeisille "
                        "toimijoille, jotta palvelujen toiminta näkyy sekä ohjauksen että arjen työn näkökulmasta. "
                      : "Kuulemiset kohdennetaan palvelujen johdolle, esihenkilöille, henkilöstölle ja muille "
                        "keskeisille toimijoille, jotta käytännön toteutus tulee näkyviin. ";
  step2 +=
      "Haastattelujen teemarunko johdetaan arviointimatriisista, jolloin jokaisesta palvelusta kertyy "
      "vertailukelpoinen kuva. ";
  // Adds the customer-path sentence only when a service-path stem such as "neuvonta" occurs in the
  // brief.
  if (service_paths) {
    step2 +=
        "Asiakkaan palvelupolkua tarkastellaan ensimmäisestä yhteydenotosta ohjaukseen, neuvontaan ja "
        "jatkopalveluihin, jotta katkoskohdat ja päällekkäisyydet tunnistetaan. ";
  }
  step2 +=
      "Vaiheen tuloksena kuvataan palvelukohtaisesti konkreettiset siirtymäkohdat, joissa asiakas siirtyy "
      "palvelusta toiseen.";

  std::string step3 = "3) Tuotantomallien, talouden ja palveluvaikutusten vertailu. ";
  // With finance set, models are compared on both operations and economics. Otherwise they are
  // compared only on availability, quality and continuity.
  step3 += finance ? "Tuotantomalleja verrataan toiminnallisesti ja taloudellisesti ottaen huomioon kuntatalouden "
                     "reunaehdot, kustannukset ja resursointi. "
                   : "Tuotantomalleja verrataan toiminnallisesti sen perusteella, miten ne tukevat palvelujen "
                     "saatavuutta, laatua ja jatkuvuutta. ";
  // Benchmarking adds the comparison with other municipalities before the fixed assessment-table
  // sentence that ends step 3.
  if (benchmarking) {
    step3 +=
        "Vertailua peilataan muiden kuntien ja työllisyysalueiden ratkaisuihin, jotta vaihtoehdoille saadaan "
        "ulkoinen vertailukohta. ";
  }
  step3 +=
      "Vaihtoehdot arvioidaan yhteisessä arviointitaulukossa, jossa tarkastellaan tavoittavuutta, jatkuvuutta, "
      "henkilöstöriippuvuutta, monikielisyyden toteutettavuutta, kustannusvaikutusta, johtamisen vaativuutta ja "
      "riippuvuutta muista toimijoista.";

  // Six paragraphs: a fixed intro, steps 1 to 3 built above, and fixed steps 4 and 5.
  return {
      "Tässä luvussa kuvaamme, miten toimeksianto toteutetaan palvelutuotannon arviointina. Kutakin palvelua "
      "tarkastellaan samojen kysymysten kautta, jotta palvelujen nykytila, tuotantomallit ja kehittämisvaihtoehdot "
      "ovat vertailukelpoisia.",
      step1,
      step2,
      step3,
      "4) Suositusvaihtoehtojen rakentaminen ja vaikutusarvio. Vertailun pohjalta muodostetaan perustellut "
      "suositusvaihtoehdot palvelujen tuotantomalliksi. Kunkin vaihtoehdon vaikutukset arvioidaan asiakkaiden, "
      "henkilöstön, talouden ja yhteistyökumppaneiden näkökulmasta.",
      "5) Synteesi, johtopäätökset ja raportointi. Lopuksi havainnot kootaan synteesiksi, jossa johtopäätökset ja "
      "suositukset on sidottu analyysiin. Raportti antaa tilaajalle selkeän pohjan päättää palvelujen tulevasta "
      "järjestämistavasta ja toimeenpanon vaiheista.",
  };
}

// Five fixed paragraphs that use neither the brief nor the plan.
const std::vector<std::string>& english_service_paragraphs() {
  static const std::vector<std::string> paragraphs = {
      "In this chapter, we describe how the assignment is carried out as a service production assessment. The "
      "services are examined one by one through the same questions, so that the options can be compared on a "
      "common basis.",
      "1) Analysis of service descriptions, legislation and background evidence. The work starts by analysing the "
      "service descriptions, the applicable legislation, statistics and earlier reports. Each service is described "
      "through its entry point, service promise, process phases, interfaces, staffing and cost.",
      "2) Complementary data collection and expert hearings. The documentary picture is complemented with "
      "interviews of management, staff and other key actors. The hearings show how the service paths work in "
      "practice and where the transition points lie.",
      "3) Comparison of operating models, economics and impacts. The operating models are compared by their reach, "
      "continuity, cost effects and management demands. Where possible, the comparison is mirrored against other "
      "municipalities or employment areas.",
      "4) Synthesis, recommendations and reporting. The findings are brought together into reasoned "
      "recommendations with their impacts and implementation conditions. The report gives the client a clear basis "
      "for decisions on the future production model.",
  };
  return paragraphs;
}

// Matches the English service list paragraph for paragraph, fixed and independent of the brief and
// plan.
const std::vector<std::string>& swedish_service_paragraphs() {
  static const std::vector<std::string> paragraphs = {
      "I detta kapitel beskriver vi hur uppdraget genomfors som en utredning av serviceproduktionen. Tjansterna "
      "granskas en och en utifran samma fragor, sa att alternativen kan jamforas pa en gemensam grund.",
      "1) Analys av tjanstebeskrivningar, lagstiftning och bakgrundsunderlag. Arbetet inleds med en analys av "
      "tjanstebeskrivningarna, den tillampliga lagstiftningen, statistiken och tidigare rapporter. Varje tjanst "
      "beskrivs utifran ingang, tjanstelofte, processfaser, granssnitt, bemanning och kostnader.",
      "2) Kompletterande datainsamling och expertintervjuer. Dokumentbilden kompletteras med intervjuer med "
      "ledningen, personalen och andra centrala aktorer. Intervjuerna visar hur servicestigarna fungerar i "
      "praktiken och var overgangspunkterna finns.",
      "3) Jamforelse av produktionsmodeller, ekonomi och effekter. Produktionsmodellerna jamfors utifran rackvidd, "
      "kontinuitet, kostnadseffekter och krav pa ledning. Dar det ar mojligt speglas jamforelsen mot andra "
      "kommuner eller sysselsattningsomraden.",
      "4) Syntes, rekommendationer och rapportering. Iakttagelserna sammanfors till motiverade rekommendationer "
      "med effekter och forutsattningar for genomforandet. Rapporten ger bestallaren ett tydligt underlag for "
      "beslut om den framtida produktionsmodellen.",
  };
  return paragraphs;
}

// Church-governance assessment ----------------------------------------------

const std::array<std::vector<std::string>, 3>& orthodox_paragraphs() {
  // One fixed list per language at index 0 for Finnish, 1 for English and 2 for Swedish, matching
  // the index chosen in build_orthodox_methods_section_from_plan. Each list holds an intro and
  // five steps. The double braces initialize std::array's inner aggregate.
  static const std::array<std::vector<std::string>, 3> paragraphs = {{
      {
          "Toteutamme toimeksiannon menetelmäohjattuna arviointina, jossa dokumenttiaineisto, kuulemiset ja "
          "taloudellinen analyysi kootaan yhdeksi näyttöpohjaksi. Arviointi tuottaa perustellut vaihtoehdot kirkon "
          "keskushallinnon palvelukeskustoiminnan kehittämiseksi.",
          "1) Dokumentti- ja päätösaineiston analyysi. Työ käynnistyy palvelukeskustoimintaa koskevien päätösten, "
          "sopimusten, toimintakertomusten ja talousaineiston analyysilla. Aineistosta muodostetaan kuva nykyisestä "
          "toimintamallista, sen tavoitteista ja siitä, miten taloushallinnon palvelut on järjestetty.",
          "2) Kuulemiset ja käyttäjänäkökulman kokoaminen. Palvelukeskuksen vastuuhenkilöitä ja seurakuntien "
          "edustajia kuullaan haastatteluin ja tarvittaessa kyselyllä. Kuulemiset tuovat esiin seurakuntien "
          "tarpeet, palvelujen toimivuuden käytännössä ja yhteistyön kehittämiskohteet.",
          "3) Taloudellinen ja toiminnallinen arviointi. Palvelukeskustoiminnan kustannuksia, prosesseja ja "
          "resursointia arvioidaan suhteessa tuotettuihin palveluihin. Arviossa tunnistetaan säästö- ja "
          "tehostamispotentiaali sekä toiminnan vahvuudet ja heikkoudet.",
          "4) Vaihtoehtojen muodostaminen ja vertailu. Havaintojen perusteella muodostetaan vaihtoehtoiset "
          "toimintamallit, joita verrataan talouden, palvelun laadun, toteutettavuuden ja riskien näkökulmasta. "
          "Vertailussa huomioidaan kirkon hallinnon erityiset reunaehdot.",
          "5) Johtopäätösten ja suositusten kokoaminen. Lopuksi tulokset kootaan johtopäätöksiksi ja "
          "konkreettisiksi toimenpide-ehdotuksiksi. Suositukset laaditaan niin, että ne tukevat kirkolliskokouksen "
          "päätöksentekoa ja toimeenpanon suunnittelua.",
      },
      {
          "We carry out the assignment as a method-driven assessment in which documentary evidence, hearings and "
          "financial analysis are combined into one evidence base. The assessment produces reasoned options for "
          "developing the service centre operations of the church's central administration.",
          "1) Document-based current-state analysis. The work starts with an analysis of the decisions, agreements, "
          "annual reports and financial data on the service centre operations. The material gives a picture of the "
          "current operating model, its goals and the way financial administration services are organised.",
          "2) Hearings and user-perspective evidence. The service centre's responsible persons and the parishes' "
          "representatives are heard through interviews and, where needed, a survey. The hearings bring out the "
          "parishes' needs, how the services work in practice and what in the cooperation needs development.",
          "3) Financial and operational assessment. The costs, processes and resourcing of the service centre are "
          "assessed in relation to the services produced. The assessment identifies the potential for savings and "
          "efficiency as well as the strengths and weaknesses of the operations.",
          "4) Formulation and comparison of alternative operating models. Alternative operating models are formed "
          "on the basis of the findings and compared in terms of economy, service quality, feasibility and risks. "
          "The comparison takes the specific conditions of church administration into account.",
          "5) Synthesis, recommendations and reporting. Finally, the results are brought together into conclusions "
          "and concrete proposals for action. The recommendations are written to support the decision-making of "
          "the church's assembly and the planning of implementation.",
      },
      {
          "Vi genomfor uppdraget som en metodstyrd utvardering dar dokumentunderlag, horanden och ekonomisk analys "
          "sammanfors till en gemensam evidensbas. Utvarderingen tar fram motiverade alternativ for att utveckla "
          "servicecentralens verksamhet inom kyrkans centralforvaltning.",
          "1) Dokumentbaserad nulagesanalys. Arbetet inleds med en analys av beslut, avtal, verksamhetsberattelser "
          "och ekonomiskt material om servicecentralens verksamhet. Materialet ger en bild av den nuvarande "
          "verksamhetsmodellen, dess mal och hur ekonomiforvaltningens tjanster ar organiserade.",
          "2) Horanden och anvandarperspektiv. Servicecentralens ansvarspersoner och forsamlingarnas foretradare hors "
          "genom intervjuer och vid behov en enkat. Horandena lyfter fram forsamlingarnas behov, hur tjansterna "
          "fungerar i praktiken och vad i samarbetet som behover utvecklas.",
          "3) Ekonomisk och verksamhetsmassig bedomning. Servicecentralens kostnader, processer och resurser bedoms "
          "i forhallande till de tjanster som produceras. Bedomningen identifierar potentialen for besparingar och "
          "effektivisering samt verksamhetens styrkor och svagheter.",
          "4) Utformning och jamforelse av alternativa verksamhetsmodeller. Utifran iakttagelserna utformas "
          "alternativa verksamhetsmodeller som jamfors med avseende pa ekonomi, tjanstekvalitet, genomforbarhet och "
          "risker. Jamforelsen beaktar kyrkoforvaltningens sarskilda forutsattningar.",
          "5) Syntes, rekommendationer och rapportering. Slutligen sammanfors resultaten till slutsatser och "
          "konkreta atgardsforslag. Rekommendationerna utformas sa att de stoder kyrkomotets beslutsfattande och "
          "planeringen av genomforandet.",
      },
  }};
  return paragraphs;
}

}  // namespace

// English and Swedish return fixed texts before the brief is read. Any other code gets Finnish
// text, with the flags computed once and shared by both Finnish variants.
OfferSection build_generic_assessment_methods_section(const ProcurementBrief& brief, const OfferPlan&,
                                                      std::string_view language) {
  // The normalized code is used both for the comparisons below and as the language passed on to
  // section_title.
  const std::string code = normalize_language_code(language);
  if (code == "en") return methods_section(code, english_generic_paragraphs());
  if (code == "sv") return methods_section(code, swedish_generic_paragraphs());
  const GenericFlags flags = generic_flags(assessment_brief_text(brief));
  // Only the exact profile string "impact" selects the impact paragraphs; every other profile
  // value falls through to the regulatory ones.
  if (generic_assessment_profile(brief) == "impact") return methods_section(code, finnish_impact_paragraphs(flags));
  return methods_section(code, finnish_regulatory_paragraphs(flags));
}

// Same language routing as the generic builder. Only the Finnish path reads the brief and the
// plan.
OfferSection build_service_assessment_methods_section(const ProcurementBrief& brief, const OfferPlan& plan,
                                                      std::string_view language) {
  const std::string code = normalize_language_code(language);
  if (code == "en") return methods_section(code, english_service_paragraphs());
  if (code == "sv") return methods_section(code, swedish_service_paragraphs());
  return methods_section(code, finnish_service_paragraphs(brief, plan));
}

std::optional<OfferSection> build_orthodox_methods_section_from_plan(const ProcurementBrief&, const OfferPlan& plan,
                                                                     std::string_view language) {
  // A plan with fewer than five operational work packages gives nullopt and no section. Five or
  // more, for example 5 or 7, yield the same fixed text; the packages' content is not read.
  if (plan.operational_work_packages.size() < 5) return std::nullopt;
  const std::string code = normalize_language_code(language);
  // The nested conditional maps "en" to 1, "sv" to 2 and any other code to 0, the Finnish list.
  const size_t index = code == "en" ? 1 : code == "sv" ? 2 : 0;
  return methods_section(code, orthodox_paragraphs()[index]);
}

}  // namespace quor
