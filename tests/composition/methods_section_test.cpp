/*
 * Checks how build_methods_section_from_plan composes the numbered methods chapter from a brief
 * and an offer plan: an introduction, then one paragraph per step, each a fixed base text followed
 * by the details drawn from the plan and the brief. The fixtures model a generic tender, an
 * assessment tender, a materials delivery and a survey study, each selecting its own chain of
 * steps. Numbers go only to steps that receive content, so removing hearing or testing details
 * renumbers the later steps. expect_no_repeated_sentence checks that a sentence used by one step
 * never appears again elsewhere in the chapter.
 */
#include "offer/composition/methods_section.h"

#include <gtest/gtest.h>

#include <set>

#include "offer/composition/assessment_methods_sections.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/planning/case_profiles.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "tests/support/brief_fixture.h"

namespace quor {
namespace {

// Builds a work package with only a title, details and methods, which is all the chapter builder
// is given here.
WorkPackage package(std::string title, std::vector<std::string> method_details, std::vector<std::string> methods = {}) {
  WorkPackage p;
  p.title = std::move(title);
  p.method_details = std::move(method_details);
  p.methods = std::move(methods);
  return p;
}

// Every sentence of the chapter, lower-cased without its final mark.
std::vector<std::string> chapter_sentences(const OfferSection& section) {
  std::vector<std::string> out;
  for (const std::string& paragraph : section.paragraphs) {
    for (const std::string& sentence : split_sentences(paragraph)) {
      // Trimming end marks and lower-casing makes sentences that differ only in case or final
      // punctuation count as repeats.
      out.push_back(to_lower(trim_chars(sentence, ".!?;:, ")));
    }
  }
  return out;
}

void expect_no_repeated_sentence(const OfferSection& section) {
  std::set<std::string> seen;
  for (const std::string& sentence : chapter_sentences(section)) {
    // insert reports false for a sentence already seen, which marks the repeat and names it in the
    // message.
    EXPECT_TRUE(seen.insert(sentence).second) << "repeated: " << sentence;
  }
}

// The plan of a generic tender: a start, hearings, options and reporting,
// with the two method sentences the generic chain repeats in every package.
OfferPlan generic_plan() {
  OfferPlan plan;
  // Four packages whose titles follow the generic steps. The kickoff line and the shared check-up
  // line in each package are expected to stay out of the chapter.
  plan.operational_work_packages = {
      package("Työpaketti 1: Käynnistys ja aineisto",
              {"Aloituspalaveri pidetään kesäkuussa.", "Tilaajan dokumenttiaineisto kootaan yhteiseen kansioon.",
               "Jokaisessa vaiheessa tuotokset tarkistetaan tilaajan kanssa ennen seuraavaan vaiheeseen siirtymistä."},
              {"Dokumenttiaineiston läpikäynti"}),
      package("Työpaketti 2: Kuulemiset",
              {"Sidosryhmien haastattelut toteutetaan etäyhteydellä.", "Käyttäjäkysely kohdennetaan asiakkaille.",
               "Jokaisessa vaiheessa tuotokset tarkistetaan tilaajan kanssa ennen seuraavaan vaiheeseen siirtymistä."}),
      package("Työpaketti 3: Vaihtoehdot",
              {"Mallivaihtoehdot kuvataan rinnakkain kustannuksineen.", "Riskit kirjataan jokaiselle mallille.",
               "Jokaisessa vaiheessa tuotokset tarkistetaan tilaajan kanssa ennen seuraavaan vaiheeseen siirtymistä."}),
      package("Työpaketti 4: Raportointi",
              {"Loppuraportti kootaan johtopäätöksineen.", "Suositukset esitellään ohjausryhmälle.",
               "Jokaisessa vaiheessa tuotokset tarkistetaan tilaajan kanssa ennen seuraavaan vaiheeseen siirtymistä."}),
  };
  return plan;
}

ProcurementBrief assessment_brief() {
  // Its goals are questions that polish into fixed method sentences, and its deliverable is
  // expected to reach the reporting step.
  ProcurementBrief brief;
  brief.procurement_title = "Asumisneuvonnan toimivuuden arviointi";
  brief.background =
      "Asumisneuvontaa on tuettu valtionavustuksin vuodesta 2020. Kunnat raportoivat toiminnasta vuosittain.";
  brief.procurement_object = "Arvioidaan asumisneuvonnan vaikutukset kunnissa ja asukasryhmien näkökulmasta.";
  brief.client_goals = {"Millaista asukasryhmien haastattelu edellyttää", "Olisiko asukasryhmien välillä eroja"};
  brief.deliverables = {"Loppuraportti ja esitysmateriaali"};
  return brief;
}

ProcurementBrief materials_brief() {
  // is_materials_delivery_case accepts this brief, which switches the chapter to the materials
  // chain of steps.
  ProcurementBrief brief;
  brief.procurement_title = "Varautumisen koulutusmateriaalit";
  brief.procurement_object = "Koulutusmateriaalien tuotanto ja testaus.";
  return brief;
}

OfferPlan materials_plan() {
  OfferPlan plan;
  // Five packages, one per materials step. Package 2 mixes planning details that step 1 absorbs
  // with one that is left for the design step.
  plan.operational_work_packages = {
      package("Työpaketti 1: Tarpeet",
              {"Tarvekartoitus tehdään haastattelemalla yrittäjiä.", "Toimialakohtainen tarve kirjataan ylös."}),
      package("Työpaketti 2: Sisältö", {"Materiaalikokonaisuus jäsennetään kohderyhmittäin.",
                                        "Ohjeiden järjestys sovitetaan toimialoihin.", "Opas jaetaan kolmeen osaan."}),
      package("Työpaketti 3: Tuotanto", {"Oppaat kirjoitetaan selkokielellä.", "Kirjallinen tuotos taitetaan."}),
      package("Työpaketti 4: Testaus", {"Materiaalit testataan pilottiharjoituksessa ja palaute kootaan."}),
      package("Työpaketti 5: Viimeistely", {"Loppuraportti luovutetaan tilaajalle."}),
  };
  return plan;
}

ProcurementBrief survey_brief() {
  // is_survey_research_case accepts this brief. Its object and scope carry the population,
  // language and decision-maker words that add sentences to steps 1 and 3.
  ProcurementBrief brief;
  brief.procurement_title = "Vapaan sivistystyön tunnettuus";
  brief.procurement_object =
      "Selvitetään vapaan sivistystyön tunnettuus eri väestöryhmissä otantatutkimuksella, joka on "
      "väestörakennetta simuloiva.";
  brief.service_scope_items = {"Tunnettuuden kartoitus kieliryhmittäin, myös ruotsinkielisten keskuudessa",
                               "Päätöksentekijöiden näkemysten kartoitus haastattelemalla"};
  return brief;
}

OfferPlan survey_plan() {
  OfferPlan plan;
  plan.operational_work_packages = {package("Työpaketti 1: Tutkimusasetelma", {"Otanta suunnitellaan."}),
                                    package("Työpaketti 2: Paneelikysely", {"Kysely toteutetaan paneelissa."})};
  // The subcontracting note is expected to close step 2.
  plan.operational_work_packages[1].subcontracting_note =
      "Paneelikyselyn kenttätyön toteuttaa alihankkijana kyselytutkimuksiin erikoistunut tutkimuslaitos.";
  plan.operational_work_packages[1].subcontracted_component = "Paneelikysely";
  return plan;
}

ProcurementBrief generic_brief() {
  // The scope items enter step 1 through polishing. The background text does not appear in the
  // generic chapter.
  ProcurementBrief brief;
  brief.procurement_title = "Liikuntapalvelujen kehittämissuunnitelma";
  brief.background = "Kaupungin liikuntapalvelut uudistetaan. Nykyinen palveluverkko on laaja ja hajanainen.";
  brief.service_scope_items = {"Palveluverkon nykytilan kuvaus", "Kehittämissuunnitelman laatiminen"};
  return brief;
}

// The expected paragraphs reproduce these Finnish bases verbatim. The comparison and reporting
// bases carry no step number because that number depends on which earlier steps exist.
constexpr std::string_view GENERAL_INTRO_FI =
    "Tässä luvussa kuvaamme, miten toimeksianto käytännössä toteutetaan. Kuvaamme aineistopohjan, täydentävän "
    "tiedonkeruun, analyysin, vertailulogiikan ja raportoinnin, kun taas työpakettitaulukot esittävät toteutuksen "
    "operatiivisen vaiheistuksen.";
constexpr std::string_view EVIDENCE_OPENING_FI =
    "1) Aineistopohjan muodostaminen. Työ käynnistyy kokoamalla toimeksiannon kannalta keskeinen dokumentti- ja "
    "tausta-aineisto yhteiseen analyysikehikkoon. Aineisto luokitellaan sen mukaan, mihin toimeksiannon kysymyksiin "
    "se vastaa ja millaista näyttöä se tarjoaa.";
constexpr std::string_view HEARING_OPENING_FI =
    "2) Täydentävä tiedonkeruu ja käyttäjänäkökulma. Dokumenttiaineiston havaintoja täydennetään kohdennetulla "
    "tiedonkeruulla. Kuulemiset avaavat käyttäjien, toimijoiden ja sidosryhmien kokemukset sekä sen, miten "
    "toimintamallit toimivat käytännössä.";
constexpr std::string_view COMPARISON_BASE_FI =
    "Arviointi, vertailu ja vaihtoehtojen muodostaminen. Analyysivaiheessa aineistot, havainnot ja täydentävä "
    "tiedonkeruu kootaan samaan vertailukehikkoon. Vertailu tehdään ryhmien, alueiden, toimintamallien tai "
    "vaihtoehtojen välillä sen mukaan, mitä toimeksianto edellyttää.";
constexpr std::string_view REPORTING_BASE_FI =
    "Synteesi, suositukset ja raportointi. Lopuksi havainnot, vertailut ja johtopäätökset kootaan yhdeksi "
    "perustelluksi kokonaisuudeksi. Raportti kertoo, mitä aineisto osoittaa, mitä siitä seuraa ja mihin "
    "toimenpiteisiin tilaajan kannattaa ryhtyä.";

// Joins the parts with single spaces, the same way the chapter joins a step's base and details.
std::string text(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

TEST(MethodsSection, NothingToComposeWithoutServiceItemsOrPackages) {
  // With no service areas and no packages there is nothing to compose, and the result is empty.
  EXPECT_FALSE(build_methods_section_from_plan(generic_brief(), OfferPlan{}, "fi"));
  OfferPlan blank_areas;
  blank_areas.service_decomposition = {{1, " ", "", "", ""}};
  // An area whose title is only a space and whose description is empty counts as no content.
  EXPECT_FALSE(build_methods_section_from_plan(generic_brief(), blank_areas, "fi"));

  // Service areas alone are enough: their description, then their title.
  OfferPlan areas_only;
  areas_only.service_decomposition = {{1, "Nykytila", "Palveluverkon nykytilan dokumenttianalyysi", "", ""}};
  // An empty brief shows that service areas alone produce a section. Both area fields are polished
  // with the Finnish opening.
  const auto section = build_methods_section_from_plan(ProcurementBrief{}, areas_only, "fi");
  ASSERT_TRUE(section);
  EXPECT_EQ(section->paragraphs.at(1),
            text({EVIDENCE_OPENING_FI, "Tässä vaiheessa tehdään palveluverkon nykytilan dokumenttianalyysi.",
                  "Tässä vaiheessa tehdään nykytila."}));
}

// A generic tender: every step takes its own details, the administrative
// and the repeated check-up sentence of the packages stay out.
TEST(MethodsSection, GenericTenderSteps) {
  const auto section = build_methods_section_from_plan(generic_brief(), generic_plan(), "fi");
  ASSERT_TRUE(section);
  EXPECT_EQ(section->title, "2.3 Menetelmät");
  // Step 1 drops the kickoff and the check-up line. The package method and the first scope item
  // gain the opening. Each later step takes only its own package's two details.
  const std::vector<std::string> expected = {
      std::string(GENERAL_INTRO_FI),
      text({EVIDENCE_OPENING_FI, "Tilaajan dokumenttiaineisto kootaan yhteiseen kansioon.",
            "Tässä vaiheessa tehdään dokumenttiaineiston läpikäynti.",
            "Tässä vaiheessa tehdään palveluverkon nykytilan kuvaus."}),
      text({HEARING_OPENING_FI, "Sidosryhmien haastattelut toteutetaan etäyhteydellä.",
            "Käyttäjäkysely kohdennetaan asiakkaille."}),
      text({"3)", COMPARISON_BASE_FI, "Mallivaihtoehdot kuvataan rinnakkain kustannuksineen.",
            "Riskit kirjataan jokaiselle mallille."}),
      text({"4)", REPORTING_BASE_FI, "Loppuraportti kootaan johtopäätöksineen.",
            "Suositukset esitellään ohjausryhmälle."}),
  };
  EXPECT_EQ(section->paragraphs, expected);
  // A second build compares equal, so the output does not depend on hidden state between calls.
  EXPECT_EQ(build_methods_section_from_plan(generic_brief(), generic_plan(), "fi"), section) << "deterministic";

  const auto english = build_methods_section_from_plan(generic_brief(), generic_plan(), "en");
  ASSERT_TRUE(english);
  EXPECT_EQ(english->title, "2.3 Methods");
  // Polishing does not translate, so the Finnish details only gain the English opening with their
  // first letter lowered.
  EXPECT_EQ(english->paragraphs.at(1),
            "1) Building the evidence base. The work starts by gathering the documentary and background material "
            "that is central to the assignment into a shared analytical frame. The material is classified by the "
            "questions of the assignment it answers and by the kind of evidence it offers. This phase includes "
            "tilaajan dokumenttiaineisto kootaan yhteiseen kansioon. This phase includes dokumenttiaineiston "
            "läpikäynti. This phase includes palveluverkon nykytilan kuvaus.");
  EXPECT_TRUE(starts_with(english->paragraphs.at(4), "4) Synthesis, recommendations and reporting. "));

  // Without hearing details the comparison step is 2) and reporting 3).
  OfferPlan no_hearing = generic_plan();
  // Removing the hearing package removes step 2 entirely. Intro plus three steps gives four
  // paragraphs, and comparison and reporting move up one number.
  no_hearing.operational_work_packages.erase(no_hearing.operational_work_packages.begin() + 1);
  const auto shorter = build_methods_section_from_plan(generic_brief(), no_hearing, "fi");
  ASSERT_TRUE(shorter);
  ASSERT_EQ(shorter->paragraphs.size(), 4u);
  EXPECT_EQ(shorter->paragraphs[2],
            text({"2)", COMPARISON_BASE_FI, "Mallivaihtoehdot kuvataan rinnakkain kustannuksineen.",
                  "Riskit kirjataan jokaiselle mallille."}));
  EXPECT_TRUE(starts_with(shorter->paragraphs[3], "3) Synteesi, suositukset ja raportointi. "));
}

// An assessment brief adds the assessment sentence to every base and puts
// the signal sentences its words call for in front of the details, pruned
// by their keyword groups.
TEST(MethodsSection, AssessmentTenderSteps) {
  const auto section = build_methods_section_from_plan(assessment_brief(), generic_plan(), "fi");
  ASSERT_TRUE(section);
  // In every step the assessment sentences come before the plan details. The resident-group
  // question polishes to its fixed sentence, which appears once in the hearing step. The
  // deliverable is polished into the reporting step ahead of package 4's details.
  const std::vector<std::string> expected = {
      std::string(GENERAL_INTRO_FI),
      text({EVIDENCE_OPENING_FI,
            "Aineistot jäsennetään arviointikysymyksittäin, jotta jokaisen johtopäätöksen taustalla oleva näyttö on "
            "jäljitettävissä.",
            "Evidenssipohjaan sisällytetään aiempi raportointi, hakemus- ja päätösaineisto sekä niistä koottavat "
            "seurantatiedot, jotta arvio rakentuu dokumentoidun toiminnan varaan.",
            "Tilaajan dokumenttiaineisto kootaan yhteiseen kansioon.",
            "Tässä vaiheessa tehdään dokumenttiaineiston läpikäynti."}),
      text({HEARING_OPENING_FI,
            "Kuulemiset suunnitellaan niin, että mukana on erilaisia kuntia, sidosryhmiä ja verkostotoimijoita, "
            "jolloin havainnot kattavat toimintaympäristöjen vaihtelun.",
            "Vaikutuksia tarkastellaan eri asukasryhmien näkökulmasta.",
            "Sidosryhmien haastattelut toteutetaan etäyhteydellä.", "Käyttäjäkysely kohdennetaan asiakkaille."}),
      text({"3)", COMPARISON_BASE_FI,
            "Vertailussa erotellaan, mikä selittyy toimintamallilla, mikä resursseilla ja mikä paikallisella "
            "toimintaympäristöllä.",
            "Vertailussa erotellaan vaikutukset kuntatyypeittäin, asukasryhmittäin ja väestökehitykseltään "
            "erilaisten alueiden välillä.",
            "Mallivaihtoehdot kuvataan rinnakkain kustannuksineen.", "Riskit kirjataan jokaiselle mallille."}),
      text({"4)", REPORTING_BASE_FI,
            "Johtopäätökset johdetaan suoraan analyysista, ja niistä muodostetaan päätöksentekoa tukevia "
            "vaihtoehtoja.",
            "Tulokset kootaan loppuraportin lisäksi päätöksentekoa tukevaan esitysaineistoon, jota voidaan "
            "hyödyntää tulosten esittelytilaisuudessa ja tarvittaessa käännöksinä.",
            "Tässä vaiheessa tehdään loppuraportti ja esitysmateriaali.", "Loppuraportti kootaan johtopäätöksineen.",
            "Suositukset esitellään ohjausryhmälle."}),
  };
  EXPECT_EQ(section->paragraphs, expected);
  // Both goals name resident groups, yet no step repeats a sentence.
  expect_no_repeated_sentence(*section);
}

// Two brief questions polish to the same method sentence; the hearing step
// takes it and neither the comparison nor the testing step repeats it. The
// testing step appears only for an iteration detail of its own.
TEST(MethodsSection, NoSentenceRepeatsAcrossSteps) {
  ProcurementBrief brief = generic_brief();
  // All three goals polish to the same comparison sentence. Only the third mentions a pilot, which
  // is the testing word checked later.
  brief.client_goals = {"Millaista väestökehityksen haastattelu edellyttää",
                        "Olisiko väestökehityksellä vaikutus palveluihin",
                        "Olisiko väestökehityksen palaute huomioitava pilotissa"};
  const std::string shared = "Havaintoja verrataan väestömäärältään ja kehitykseltään erilaisiin kuntiin.";

  const auto section = build_methods_section_from_plan(brief, generic_plan(), "fi");
  ASSERT_TRUE(section);
  ASSERT_EQ(section->paragraphs.size(), 5u) << "no testing step";
  // The shared sentence lands in the hearing step, step 2 (paragraph 2).
  EXPECT_NE(section->paragraphs[2].find(shared), std::string::npos);
  // The comparison step keeps only its own package details and does not repeat the shared
  // sentence.
  EXPECT_EQ(section->paragraphs[3],
            text({"3)", COMPARISON_BASE_FI, "Mallivaihtoehdot kuvataan rinnakkain kustannuksineen.",
                  "Riskit kirjataan jokaiselle mallille."}));
  expect_no_repeated_sentence(*section);

  OfferPlan plan = generic_plan();
  // An iteration detail in package 3 creates a testing step, placed between comparison and
  // reporting.
  plan.operational_work_packages[2].method_details.push_back("Toimintamallia testataan kahdessa kunnassa.");
  const auto with_testing = build_methods_section_from_plan(brief, plan, "fi");
  ASSERT_TRUE(with_testing);
  ASSERT_EQ(with_testing->paragraphs.size(), 6u);
  // The testing step holds its base and the new detail only, so reporting becomes step 5.
  EXPECT_EQ(with_testing->paragraphs[4],
            "4) Iterointi, testaus ja viimeistely. Niissä toimeksiannoissa, joissa ratkaisuja tai materiaaleja pitää "
            "testata, työ sisältää myös iteratiivisen vaiheen, jossa luonnoksia kokeillaan käytännössä ja "
            "viimeistellään saadun palautteen perusteella. Toimintamallia testataan kahdessa kunnassa.");
  EXPECT_TRUE(starts_with(with_testing->paragraphs[5], "5) Synteesi, suositukset ja raportointi. "));
  expect_no_repeated_sentence(*with_testing);

  // Without a testing word in the brief the iteration details are dropped.
  brief.client_goals.pop_back();
  const auto untested = build_methods_section_from_plan(brief, plan, "fi");
  ASSERT_TRUE(untested);
  EXPECT_EQ(untested->paragraphs.size(), 5u);
}

TEST(MethodsSection, MaterialsTenderSteps) {
  // The precondition: without it the generic chain would run and the expectations below would not
  // apply.
  ASSERT_TRUE(is_materials_delivery_case(materials_brief()));
  const auto section = build_methods_section_from_plan(materials_brief(), materials_plan(), "fi");
  ASSERT_TRUE(section);
  // Step 1 takes the needs details and the first two planning details of package 2. Production,
  // testing and finishing each take their own package's details.
  const std::vector<std::string> expected = {
      "Tässä luvussa kuvaamme, miten materiaalikokonaisuus suunnitellaan, tuotetaan, testataan ja viimeistellään "
      "käytännössä. Luku kattaa lähtöaineiston, sisällön suunnittelun, testauksen ja viimeistelyn, kun taas "
      "työpakettitaulukot esittävät toteutuksen operatiivisen vaiheistuksen.",
      "1) Lähtöaineiston ja käyttäjätarpeiden kokoaminen. Työ käynnistyy kokoamalla tilaajan tausta-aineisto, "
      "kysely- ja haastatteluhavainnot sekä kohderyhmien tarpeet yhteiseen suunnittelukehikkoon, jotta "
      "materiaalikokonaisuus rakentuu todellisten käyttötilanteiden varaan. Tarvekartoitus tehdään haastattelemalla "
      "yrittäjiä. Toimialakohtainen tarve kirjataan ylös. Materiaalikokonaisuus jäsennetään kohderyhmittäin. Ohjeiden "
      "järjestys sovitetaan toimialoihin.",
      // The design step takes only the planning details step 1 left over.
      "2) Sisältörakenteen ja materiaalilogiikan suunnittelu. Seuraavaksi aineistosta rakennetaan sisällöllisesti "
      "johdonmukainen materiaalikokonaisuus, jossa opas-, koulutus- ja harjoitusmateriaalit tukevat toisiaan. Opas "
      "jaetaan kolmeen osaan.",
      "3) Materiaalien tuotanto. Materiaalit tuotetaan sovitun sisältörakenteen mukaisesti, ja kukin osa laaditaan "
      "kohderyhmänsä käyttötilanteeseen sopivaksi. Oppaat kirjoitetaan selkokielellä. Kirjallinen tuotos taitetaan.",
      "4) Skenaariopohjainen testaus ja iterointi. Materiaalien toimivuutta testataan käytännönläheisesti "
      "skenaarioiden ja harjoitusten avulla, ja havaittujen puutteiden perusteella sisältöjä korjataan ennen "
      "viimeistelyä. Materiaalit testataan pilottiharjoituksessa ja palaute kootaan.",
      "5) Viimeistely, luovutus ja käyttöönoton tuki. Lopuksi materiaalit viimeistellään palautteen perusteella ja "
      "toimitetaan tilaajalle käyttövalmiina kokonaisuutena, jonka käyttöönottoa tuetaan tarvittaessa. "
      "Loppuraportti luovutetaan tilaajalle.",
  };
  EXPECT_EQ(section->paragraphs, expected);

  OfferPlan untested = materials_plan();
  // Removing the testing package drops step 4. The finishing paragraph becomes step 4, with the
  // same text after its number.
  untested.operational_work_packages.erase(untested.operational_work_packages.begin() + 3);
  const auto shorter = build_methods_section_from_plan(materials_brief(), untested, "fi");
  ASSERT_TRUE(shorter);
  ASSERT_EQ(shorter->paragraphs.size(), 5u);
  // substr(3) strips the "5) " prefix of the six-paragraph version, and text puts "4)" and a space
  // in front.
  EXPECT_EQ(shorter->paragraphs[4], text({"4)", std::string_view(expected[5]).substr(3)}));

  const auto swedish = build_methods_section_from_plan(materials_brief(), materials_plan(), "sv");
  ASSERT_TRUE(swedish);
  // Swedish selects its own title and step bases for the same brief and plan.
  EXPECT_EQ(swedish->title, "2.3 Metoder");
  EXPECT_TRUE(starts_with(swedish->paragraphs.at(2),
                          "2) Planering av innehallsstruktur och materiallogik. Darefter byggs materialet upp"));
}

TEST(MethodsSection, SurveyTenderSteps) {
  ASSERT_TRUE(is_survey_research_case(survey_brief()));
  // Intro plus five survey steps gives six paragraphs.
  const auto section = build_methods_section_from_plan(survey_brief(), survey_plan(), "fi");
  ASSERT_TRUE(section);
  ASSERT_EQ(section->paragraphs.size(), 6u);
  // This sentence follows the step 1 base only when the brief mentions population structure and
  // language groups, as survey_brief does.
  const std::string population =
      "Otantamalli rakennetaan niin, että se simuloi Suomen väestörakennetta ikä-, koulutus-, kieli- ja "
      "alueryhmittäin, jolloin tuloksia voidaan vertailla luotettavasti eri kohderyhmissä.";
  const std::string step1_base =
      "1) Otantakehikon, mittariston ja kysymysrakenteen suunnittelu. Työ käynnistyy tutkimusasetelman "
      "täsmentämisellä. Otantakehikko, mittaristo ja kysymysrakenne suunnitellaan yhdessä, jotta kysely tuottaa "
      "vertailukelpoista tietoa kaikista kohderyhmistä. Suunnittelussa ratkaistaan myös, miten kieliversiot, "
      "taustamuuttujat ja raportoinnin luokitukset sovitetaan yhteen.";
  // The population sentence sits between the base and the question-frame sentence.
  EXPECT_TRUE(starts_with(section->paragraphs[1], step1_base + " " + population + " Kysymysrunko laaditaan niin"));
  // The fieldwork subcontractor's note closes step 2; the decision-maker
  // sentence closes step 3; no structural sentence without all three words.
  EXPECT_TRUE(starts_with(section->paragraphs[2], "2) Kyselyn toteutus ja vastausjakauman hallinta. "));
  EXPECT_TRUE(ends_with(section->paragraphs[2],
                        " Paneelikyselyn kenttätyön toteuttaa alihankkijana "
                        "kyselytutkimuksiin erikoistunut tutkimuslaitos."));
  EXPECT_TRUE(starts_with(section->paragraphs[3], "3) Täydentävät haastattelut ja päätöksentekijänäkökulma. "));
  EXPECT_TRUE(ends_with(section->paragraphs[3],
                        " Päätöksentekijöiden haastatteluissa tarkastellaan erikseen, miten "
                        "tunnettuus ja kehittämistarpeet näkyvät päätöksenteon näkökulmasta ja "
                        "millaisia toimia päättäjät pitävät mahdollisina."));
  EXPECT_TRUE(starts_with(section->paragraphs[4], "4) Aineiston analyysi, vertailu ja tulkinta. "));
  EXPECT_TRUE(ends_with(section->paragraphs[4],
                        " Havainnot trianguloidaan vertaamalla kyselyn, haastattelujen ja "
                        "taustalähteiden tuloksia keskenään."));
  EXPECT_TRUE(starts_with(section->paragraphs[5], "5) Johtopäätökset, kehittämistoimet ja raportointi. "));
  expect_no_repeated_sentence(*section);

  // Without the population and language words step 1 opens with the
  // measurement sentence; mixed collection takes the last place of step 2.
  ProcurementBrief plain;
  // The title and scope still make this a survey case but lack the population and language words.
  plain.procurement_title = "Vapaan sivistystyön tunnettuus väestöryhmissä";
  plain.service_scope_items = {"Tunnettuuskysely ja täydentävät haastattelut"};
  ASSERT_TRUE(is_survey_research_case(plain));
  const auto other = build_methods_section_from_plan(plain, survey_plan(), "fi");
  ASSERT_TRUE(other);
  // Step 1 now goes straight from the base to the measurement sentence.
  EXPECT_TRUE(starts_with(other->paragraphs[1], step1_base + " Mittaristo operationalisoidaan"));
  // With interviews in the scope and no subcontracting note, step 2 ends with the mixed-collection
  // sentence.
  EXPECT_TRUE(ends_with(other->paragraphs[2],
                        " Tiedonkeruu toteutetaan kyselyn ja haastattelujen yhdistelmänä, "
                        "jolloin määrällistä aineistoa täydennetään laadullisilla havainnoilla "
                        "jo kenttätyön aikana."));

  const auto english = build_methods_section_from_plan(survey_brief(), survey_plan(), "en");
  ASSERT_TRUE(english);
  // English takes its own analysis base for step 4, with the same step number.
  EXPECT_TRUE(starts_with(english->paragraphs[4],
                          "4) Analysis, comparison and interpretation. In the analytical phase, quantitative and "
                          "qualitative evidence is combined into one interpretation frame"));
}

}  // namespace
}  // namespace quor
