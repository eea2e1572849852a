/*
 * Builds the numbered methods chapter of an offer from a procurement brief and an offer plan. The
 * public entry point hands three kinds of assessment brief to dedicated builders. Otherwise it
 * composes the chapter here in one of three modes: materials delivery, survey research, or a
 * general flow that may run in assessment mode. The general and materials modes take their step
 * details from keyword searches over the brief and the work packages, collected in DetailLists.
 * The survey mode uses fixed texts switched on by brief phrases and package subcontracting notes.
 * A StepWriter writes the intro and then each step in order, and its ChapterSentences set keeps
 * any sentence from appearing twice, so the order of the step calls decides which step keeps a
 * shared detail.
 */
#include "offer/composition/methods_section.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "offer/composition/assessment_methods_sections.h"
#include "offer/composition/methods_details.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/planning/case_profiles.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Keyword lists of the detail searches.
constexpr std::array<std::string_view, 14> PLANNING_KEYWORDS = {
    "tausta",      "tausta-aineisto", "sisältö",    "sisällöt", "rakenne",   "määrittely", "määritellä",
    "suunnittelu", "suunnitellaan",   "background", "content",  "structure", "planning",   "definition"};
// Evidence searches use this list joined after PLANNING_KEYWORDS (see EVIDENCE_AND_PLANNING). The
// same joined list also decides which packages count as evidence packages for the secondary
// evidence search.
constexpr std::array<std::string_view, 21> EVIDENCE_KEYWORDS = {
    "aineisto", "dokumentti", "selvitysten", "selvitys", "päätösaineiston", "päätös",           "nykytila",
    "process",  "prosessi",   "päätökset",   "hakemus",  "hakemukset",      "avustuspäätökset", "raportointiaineisto",
    "data",     "document",   "material",    "analysis", "analyysi",        "nulages",          "underlag"};
// Used unjoined for both hearing searches and for picking hearing packages. "kohderyhmä" and
// "kohderyhmät" also appear in COMPARISON_KEYWORDS, so one item can qualify for both lists.
constexpr std::array<std::string_view, 18> HEARING_KEYWORDS = {
    "haastattelu", "haastattelut", "kuulemisilla",      "kuuleminen", "kuullaan",   "sidosryhmä",
    "sidosryhmät", "käyttäjä",     "käyttäjänäkökulma", "intervju",   "horanden",   "hearing",
    "hearings",    "workshop",     "työpaja",           "kysely",     "kohderyhmä", "kohderyhmät"};
constexpr std::array<std::string_view, 21> COMPARISON_KEYWORDS = {
    "vertailu",   "vertailukehikolla", "vaihtoehto", "vaihtoehdot",      "vaikutus",    "vaikutukset",
    "riskit",     "tehostamis",        "säästö",     "mallivaihtoehdot", "asukasryhmä", "asukasryhmien",
    "kohderyhmä", "kohderyhmät",       "comparison", "option",           "impact",      "benchmark",
    "alternativ", "konsekvens",        "risk"};
// Besides driving its own search, this list is joined ahead of REPORTING_KEYWORDS as the competing
// list for the evidence, hearing and comparison searches. "luovutus" is in both lists, so the
// joined list holds it twice.
constexpr std::array<std::string_view, 20> ITERATION_KEYWORDS = {
    "testaus",       "testaaminen", "pilot",        "skenaario",      "skenaariopohjaisissa",
    "koulutuspäivä", "harjoitus",   "harjoitukset", "iterointi",      "iterativ",
    "test",          "training",    "materiaalit",  "luovutus",       "käyttöönotto",
    "palaute",       "palautetta",  "päivitetään",  "viimeistellään", "fasilitoitu"};
// Also passed as the competing list to the iteration search and to all three materials searches,
// while the two reporting searches themselves pass none.
constexpr std::array<std::string_view, 16> REPORTING_KEYWORDS = {
    "raportti",         "raportointi",  "johtopäätös",    "johtopäätökset", "suositus",  "suositukset",
    "esitysmateriaali", "toimenpide",   "luovutus",       "report",         "reporting", "recommendation",
    "recommendations",  "presentation", "rekommendation", "rapport"};
// The three materials lists mix whole words with stems such as "sisältöraken". Each feeds one
// materials search with its own limit: 3, 4 and 4.
constexpr std::array<std::string_view, 7> PLANNING_MATERIAL_KEYWORDS = {
    "sisältöraken", "kohderyh", "toimenpidekort", "opas", "ohje", "materiaalikokonaisuus", "varautumisohje"};
constexpr std::array<std::string_view, 7> PRODUCTION_MATERIAL_KEYWORDS = {
    "koulutusmateriaal",    "varautumisohje", "harjoitusmateriaal", "kirjallinen",
    "sähköisessä muodossa", "oppaat",         "tuotetaan"};
constexpr std::array<std::string_view, 6> MATERIALS_INPUT_KEYWORDS = {"tausta-aineisto", "verkkokysely", "haastattel",
                                                                      "kohderyh",        "tarve",        "kysely"};

// Brief categories of the searches.
constexpr std::array<std::string_view, 2> EVIDENCE_PRIMARY_CATEGORIES = {"background", "procurement_object"};
// Only the secondary evidence search uses these categories, and it is also the only search that
// sets the service items flag.
constexpr std::array<std::string_view, 2> EVIDENCE_SECONDARY_CATEGORIES = {"service_scope_items", "client_goals"};
constexpr std::array<std::string_view, 5> HEARING_CATEGORIES = {"background", "client_goals", "scored_criteria",
                                                                "service_scope_items", "mandatory_requirements"};
constexpr std::array<std::string_view, 6> COMPARISON_CATEGORIES = {"client_goals",        "deliverables",
                                                                   "scored_criteria",     "procurement_object",
                                                                   "service_scope_items", "mandatory_requirements"};
constexpr std::array<std::string_view, 3> ITERATION_CATEGORIES = {"client_goals", "deliverables",
                                                                  "service_scope_items"};
constexpr std::array<std::string_view, 4> REPORTING_CATEGORIES = {"background", "client_goals", "deliverables",
                                                                  "offer_submission_requirements"};
constexpr std::array<std::string_view, 2> MATERIAL_CATEGORIES = {"service_scope_items", "deliverables"};

// Phrases that keep a candidate out of a search.
constexpr std::array<std::string_view, 6> EVIDENCE_EXCLUDES = {"toimitetaan",     "luovutetaan",   "lähdeviittaukset",
                                                               "hankemerkinnöin", "koulutuspäivä", "fasilitoitu"};
// Secondary exclude lists extend the primary list of the same search. The first six entries here
// equal EVIDENCE_EXCLUDES, and the hearing and reporting secondary lists likewise begin with their
// primary lists.
constexpr std::array<std::string_view, 11> EVIDENCE_SECONDARY_EXCLUDES = {
    "toimitetaan",     "luovutetaan",   "lähdeviittaukset", "hankemerkinnöin",      "koulutuspäivä",   "fasilitoitu",
    "aloituspalaveri", "päätöspisteet", "yhteyshenkilöt",   "toteutussuunnitelman", "raportointirytmi"};
constexpr std::array<std::string_view, 4> HEARING_EXCLUDES = {"aloitusvaiheessa", "hyväksymispisteet", "toimitusmuodot",
                                                              "kommentointirytmi"};
constexpr std::array<std::string_view, 7> HEARING_SECONDARY_EXCLUDES = {
    "aloitusvaiheessa", "hyväksymispisteet", "toimitusmuodot", "kommentointirytmi",
    "aloituspalaveri",  "päätöspisteet",     "yhteyshenkilöt"};
constexpr std::array<std::string_view, 2> ITERATION_EXCLUDES = {"toimitetaan editointikelpoisena",
                                                                "lähdeviittaukset säilyttäen"};
constexpr std::array<std::string_view, 6> REPORTING_EXCLUDES = {"lähdeviittaukset säilyttäen",
                                                                "työ etenee vaiheittain",
                                                                "jokaisessa vaiheessa tuotokset tarkistetaan",
                                                                "koostettaessa loppuraporttia",
                                                                "työpakettikohtainen toteutussuunnitelma",
                                                                "raportointirytmi hyväksytetään"};
constexpr std::array<std::string_view, 8> REPORTING_SECONDARY_EXCLUDES = {
    "lähdeviittaukset säilyttäen",
    "työ etenee vaiheittain",
    "jokaisessa vaiheessa tuotokset tarkistetaan",
    "koostettaessa loppuraporttia",
    "työpakettikohtainen toteutussuunnitelma",
    "raportointirytmi hyväksytetään",
    "ohjaus- ja raportointikäytäntöjen",
    "toteutussuunnitelman, aikataulun ja raportointirytmin sopiminen"};
// Shared by the planning, production and input materials searches, together with
// MATERIAL_CATEGORIES.
constexpr std::array<std::string_view, 4> MATERIAL_EXCLUDES = {"hankinnan kohteena on", "tässä pienhankinnassa",
                                                               "välisellä ajalla", "sopimusneuvottelujen yhteydessä"};

// If the brief text contains any of these, the general flow runs in assessment mode: signal
// sentences are added and four step bases gain their assessment sentence. Materials and survey
// briefs never enter this mode.
constexpr std::array<std::string_view, 8> ASSESSMENT_MODE_STEMS = {"arviointi",  "arvioida", "vaikuttavu", "toimivu",
                                                                   "evaluation", "impact",   "benchmark",  "vertailu"};
// Outside the materials case, the iteration list is emptied unless the brief text contains one of
// these stems, and an empty list drops the testing step.
constexpr std::array<std::string_view, 7> ITERATION_STEMS = {"testaus",   "testataan", "pilot",        "skenaario",
                                                             "harjoitus", "iterointi", "koulutuspäivä"};

// Concatenates two keyword arrays into one vector, a's entries first, keeping duplicates and
// order. The views point at the same string literals as the arrays.
template <size_t A, size_t B>
std::vector<std::string_view> joined(const std::array<std::string_view, A>& a,
                                     const std::array<std::string_view, B>& b) {
  std::vector<std::string_view> out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

using Groups = std::vector<std::vector<std::string_view>>;

// Pairs of stems handed to prune_redundant_details for the evidence list in composed_section. The
// static local is built on first call and shared afterwards; the three functions below work the
// same way for their lists.
const Groups& evidence_groups() {
  static const Groups g = {{"raportointi", "hakemus"}, {"hakemus", "päätös"}, {"evidenssi", "dokumentaatio"}};
  return g;
}
const Groups& hearing_groups() {
  static const Groups g = {{"kuulemis", "sidosryh"}, {"kuulemis", "verkosto"}, {"kunt", "sidosryh"}};
  return g;
}
const Groups& comparison_groups() {
  static const Groups g = {{"asukasryhm", "vaikut"}, {"verrokk", "vertail"}, {"kunt", "toimintaympäristö"}};
  return g;
}
const Groups& reporting_groups() {
  static const Groups g = {{"loppuraport", "päätöksenteko"}, {"esitys", "kieliversio"}, {"johtopäät", "suosit"}};
  return g;
}

using Localized = std::array<std::string_view, 3>;

// Each Localized array holds the Finnish, English and Swedish text in that order, and this passes
// them in that order to localized_choice with the language. The returned view points into the
// constexpr array.
std::string_view pick(const Localized& texts, std::string_view language) {
  return localized_choice(language, texts[0], texts[1], texts[2]);
}

// General composition --------------------------------------------------------

constexpr Localized GENERAL_INTRO = {
    "Tässä luvussa kuvaamme, miten toimeksianto käytännössä toteutetaan. Kuvaamme aineistopohjan, täydentävän "
    "tiedonkeruun, analyysin, vertailulogiikan ja raportoinnin, kun taas työpakettitaulukot esittävät toteutuksen "
    "operatiivisen vaiheistuksen.",
    "We describe in this section how the assignment is carried out in practice. The section covers the evidence "
    "base, complementary data collection, analysis, comparison logic and reporting, while the work package tables "
    "show the operational phasing.",
    "I detta avsnitt beskriver vi hur uppdraget genomfors i praktiken. Avsnittet omfattar evidensbasen, "
    "kompletterande datainsamling, analys, jamforelselogik och rapportering, medan arbetspaketstabellerna visar den "
    "operativa fasindelningen."};

// Headers of the five possible general steps. The hearing and iteration steps are written only
// when they have a fresh detail, so the number each header gets varies.
constexpr Localized EVIDENCE_HEADER = {"Aineistopohjan muodostaminen", "Building the evidence base",
                                       "Uppbyggnad av evidensbasen"};
constexpr Localized HEARING_HEADER = {"Täydentävä tiedonkeruu ja käyttäjänäkökulma",
                                      "Complementary data collection and user perspective",
                                      "Kompletterande datainsamling och anvandarperspektiv"};
constexpr Localized COMPARISON_HEADER = {"Arviointi, vertailu ja vaihtoehtojen muodostaminen",
                                         "Assessment, comparison and option building",
                                         "Bedomning, jamforelse och framtagning av alternativ"};
constexpr Localized ITERATION_HEADER = {"Iterointi, testaus ja viimeistely", "Iteration, testing and refinement",
                                        "Iteration, testning och forfining"};
constexpr Localized REPORTING_HEADER = {"Synteesi, suositukset ja raportointi",
                                        "Synthesis, recommendations and reporting",
                                        "Syntes, rekommendationer och rapportering"};

constexpr Localized EVIDENCE_BASE = {
    "Työ käynnistyy kokoamalla toimeksiannon kannalta keskeinen dokumentti- ja tausta-aineisto yhteiseen "
    "analyysikehikkoon. Aineisto luokitellaan sen mukaan, mihin toimeksiannon kysymyksiin se vastaa ja millaista "
    "näyttöä se tarjoaa.",
    "The work starts by gathering the documentary and background material that is central to the assignment into a "
    "shared analytical frame. The material is classified by the questions of the assignment it answers and by the "
    "kind of evidence it offers.",
    "Arbetet inleds med att det dokument- och bakgrundsmaterial som ar centralt for uppdraget samlas i en gemensam "
    "analysram. Materialet klassificeras efter vilka av uppdragets fragor det besvarar och vilken typ av evidens det "
    "ger."};
constexpr Localized HEARING_BASE = {
    "Dokumenttiaineiston havaintoja täydennetään kohdennetulla tiedonkeruulla. Kuulemiset avaavat käyttäjien, "
    "toimijoiden ja sidosryhmien kokemukset sekä sen, miten toimintamallit toimivat käytännössä.",
    "The findings of the documentary material are complemented with targeted data collection. The hearings open up "
    "the experiences of users, actors and stakeholders and show how the operating models work in practice.",
    "Iakttagelserna fran dokumentmaterialet kompletteras med riktad datainsamling. Horandena lyfter fram "
    "anvandarnas, aktorernas och intressenternas erfarenheter och visar hur verksamhetsmodellerna fungerar i "
    "praktiken."};
constexpr Localized COMPARISON_BASE = {
    "Analyysivaiheessa aineistot, havainnot ja täydentävä tiedonkeruu kootaan samaan vertailukehikkoon. Vertailu "
    "tehdään ryhmien, alueiden, toimintamallien tai vaihtoehtojen välillä sen mukaan, mitä toimeksianto edellyttää.",
    "In the analysis phase, the materials, findings and complementary data are brought into one comparison frame. "
    "Groups, regions, operating models or options are compared as the assignment requires.",
    "I analysfasen samlas materialet, iakttagelserna och den kompletterande datainsamlingen i en gemensam "
    "jamforelseram. Grupper, regioner, verksamhetsmodeller eller alternativ jamfors enligt vad uppdraget kraver."};
// The iteration base has no assessment sentence. general_paragraphs passes it unchanged, while the
// other four bases go through with_addition.
constexpr Localized ITERATION_BASE = {
    "Niissä toimeksiannoissa, joissa ratkaisuja tai materiaaleja pitää testata, työ sisältää myös iteratiivisen "
    "vaiheen, jossa luonnoksia kokeillaan käytännössä ja viimeistellään saadun palautteen perusteella.",
    "In assignments where solutions or materials must be tested, the work also includes an iterative phase in which "
    "drafts are tried out in practice and refined on the basis of feedback.",
    "I uppdrag dar losningar eller material maste testas omfattar arbetet aven en iterativ fas dar utkast provas i "
    "praktiken och forfinas utifran aterkopplingen."};
constexpr Localized REPORTING_BASE = {
    "Lopuksi havainnot, vertailut ja johtopäätökset kootaan yhdeksi perustelluksi kokonaisuudeksi. Raportti kertoo, "
    "mitä aineisto osoittaa, mitä siitä seuraa ja mihin toimenpiteisiin tilaajan kannattaa ryhtyä.",
    "Finally, the findings, comparisons and conclusions are brought together into one reasoned whole. The report "
    "states what the material shows, what follows from it and which actions the client should take.",
    "Slutligen sammanfors iakttagelserna, jamforelserna och slutsatserna till en valgrundad helhet. Rapporten visar "
    "vad materialet visar, vad som foljer av det och vilka atgarder bestallaren bor vidta."};

// One more sentence for each base in assessment mode.
constexpr Localized EVIDENCE_ASSESSMENT = {
    "Aineistot jäsennetään arviointikysymyksittäin, jotta jokaisen johtopäätöksen taustalla oleva näyttö on "
    "jäljitettävissä.",
    "The material is organised by evaluation question so that the evidence behind every conclusion can be traced.",
    "Materialet struktureras per utvarderingsfraga sa att evidensen bakom varje slutsats kan sparas."};
constexpr Localized HEARING_ASSESSMENT = {
    "Kuulemiset suunnitellaan niin, että mukana on erilaisia kuntia, sidosryhmiä ja verkostotoimijoita, jolloin "
    "havainnot kattavat toimintaympäristöjen vaihtelun.",
    "The hearings are planned to include different municipalities, stakeholders and network actors so that the "
    "findings cover the variation between operating environments.",
    "Horandena planeras sa att olika kommuner, intressenter och natverksaktorer ar med, sa att iakttagelserna tacker "
    "variationen mellan verksamhetsmiljoerna."};
constexpr Localized COMPARISON_ASSESSMENT = {
    "Vertailussa erotellaan, mikä selittyy toimintamallilla, mikä resursseilla ja mikä paikallisella "
    "toimintaympäristöllä.",
    "The comparison separates what is explained by the operating model, what by resources and what by the local "
    "operating environment.",
    "Jamforelsen skiljer mellan vad som forklaras av verksamhetsmodellen, av resurserna och av den lokala "
    "verksamhetsmiljon."};
// Each assessment sentence follows its base after one space, and only when composed_section has
// set assessment mode.
constexpr Localized REPORTING_ASSESSMENT = {
    "Johtopäätökset johdetaan suoraan analyysista, ja niistä muodostetaan päätöksentekoa tukevia vaihtoehtoja.",
    "The conclusions are derived directly from the analysis and turned into options that support decision-making.",
    "Slutsatserna harleds direkt ur analysen och omsatts i alternativ som stoder beslutsfattandet."};

// Sentences put in front of a detail list in assessment mode when the brief
// names one of the keywords (and, where required, the details do not).
enum class DetailList { evidence, hearing, comparison, reporting };

// One conditional sentence for a detail list. It is put at the front of the list when the brief
// text contains any keyword; with must_be_missing set, only when the list's details contain none
// of those keywords.
struct SignalSentence {
  // Which of the four general lists receives the sentence. Iteration and materials lists never
  // receive signals.
  DetailList list;
  std::string_view sentence;
  // Matched against the lowercase brief text and, for the must_be_missing test, against lowercased
  // details, so entries are written in lowercase.
  std::vector<std::string_view> keywords;
  bool must_be_missing;
};

// Order matters because add_signal_sentences walks this list front to back and inserts each match
// at the head of its list. When two entries for one list match, the later one ends up first. For
// example, a brief with "hakemus" matches both evidence entries, and the evidence list then starts
// with the fifth entry's sentence, followed by the first's. A must_be_missing test also sees
// sentences that earlier entries have already inserted.
const std::vector<SignalSentence>& signal_sentences() {
  static const std::vector<SignalSentence> signals = {
      {DetailList::evidence,
       "Evidenssipohjaan sisällytetään aiempi raportointi, hakemus- ja päätösaineisto sekä niistä koottavat "
       "seurantatiedot, jotta arvio rakentuu dokumentoidun toiminnan varaan.",
       {"raportointiaineisto", "raportteja", "raportti", "hakemukset", "hakemus", "avustuspäät", "päätökset",
        "tutkiavustuksia"},
       false},
      {DetailList::hearing,
       "Kuulemiset kohdennetaan keskeisiin kuntiin, sidosryhmiin ja verkostotoimijoihin, jotta käytännön kokemukset "
       "täydentävät dokumenttiaineistoa.",
       {"kuulemi", "sidosryh", "seurantaryh", "verkosto"},
       true},
      {DetailList::comparison,
       "Vaikutuksia vertaillaan kunnittain, eri asukasryhmien näkökulmasta sekä suhteessa verrokkikohteisiin ja "
       "väestökehitykseen.",
       {"asukasryhm", "kunt", "verrokkima", "verrokkikohte", "väestökehity"},
       true},
      {DetailList::reporting,
       "Johtopäätökset kootaan päätöksentekoa tukevaan loppuraporttiin, tiiviisiin esitysyhteenvetoihin ja "
       "tarvittaviin kieliversioihin.",
       {"raportti", "esitysmateriaali", "ruotsinkiel", "käännös", "yhteenveto"},
       false},
      {DetailList::evidence,
       "Arviointi nojaa ajallisesti vertailukelpoiseen raportointi-, hakemus- ja päätösaineistoon, jotta muutokset "
       "eri vuosien välillä voidaan todentaa.",
       {"2023", "2024", "2025", "2026", "2027", "hakemukset", "hakemus", "päätökset", "päätösaineisto"},
       false},
      {DetailList::hearing,
       "Kuulemisissa hyödynnetään kuntien lisäksi seurantaryhmän, verkostotoimijoiden ja keskeisten sidosryhmien "
       "näkemyksiä.",
       {"seurantaryh", "verkosto", "kunt", "sidosryh"},
       false},
      {DetailList::comparison,
       "Vertailussa erotellaan vaikutukset kuntatyypeittäin, asukasryhmittäin ja väestökehitykseltään erilaisten "
       "alueiden välillä.",
       {"asukasryhm", "väestö", "verrokk", "kunn"},
       false},
      {DetailList::reporting,
       "Tulokset kootaan loppuraportin lisäksi päätöksentekoa tukevaan esitysaineistoon, jota voidaan hyödyntää "
       "tulosten esittelytilaisuudessa ja tarvittaessa käännöksinä.",
       {"ruotsinkiel", "käännös", "esitys", "esitysmateriaali", "tilaisuudessa"},
       false},
  };
  return signals;
}

// Materials delivery -----------------------------------------------------------

constexpr Localized MATERIALS_INTRO = {
    "Tässä luvussa kuvaamme, miten materiaalikokonaisuus suunnitellaan, tuotetaan, testataan ja viimeistellään "
    "käytännössä. Luku kattaa lähtöaineiston, sisällön suunnittelun, testauksen ja viimeistelyn, kun taas "
    "työpakettitaulukot esittävät toteutuksen operatiivisen vaiheistuksen.",
    "In this chapter, we describe how the material package is designed, produced, tested and finalised in practice. "
    "The chapter covers the source material, content design, testing and refinement, while the work package tables "
    "show the operational phasing.",
    "I detta avsnitt beskriver vi hur materialhelheten planeras, produceras, testas och fardigstalls i praktiken. "
    "Avsnittet omfattar underlaget, innehallsplaneringen, testningen och forfiningen, medan arbetspaketstabellerna "
    "visar den operativa fasindelningen."};

// Headers of the materials steps. Testing is optional, so the final header is numbered 4 or 5.
constexpr Localized MATERIALS_SOURCE_HEADER = {"Lähtöaineiston ja käyttäjätarpeiden kokoaminen",
                                               "Building the source material and user needs picture",
                                               "Sammanstallning av underlag och anvandarbehov"};
constexpr Localized MATERIALS_DESIGN_HEADER = {"Sisältörakenteen ja materiaalilogiikan suunnittelu",
                                               "Designing the content structure and material logic",
                                               "Planering av innehallsstruktur och materiallogik"};
constexpr Localized MATERIALS_PRODUCTION_HEADER = {"Materiaalien tuotanto", "Producing the materials",
                                                   "Produktion av material"};
constexpr Localized MATERIALS_TESTING_HEADER = {"Skenaariopohjainen testaus ja iterointi",
                                                "Scenario-based testing and iteration",
                                                "Scenariobaserad testning och iteration"};
constexpr Localized MATERIALS_FINAL_HEADER = {"Viimeistely, luovutus ja käyttöönoton tuki",
                                              "Final refinement, handover and implementation support",
                                              "Slutlig forfining, overlamning och stod for ibruktagning"};

constexpr Localized MATERIALS_PLANNING_BASE = {
    "Työ käynnistyy kokoamalla tilaajan tausta-aineisto, kysely- ja haastatteluhavainnot sekä kohderyhmien tarpeet "
    "yhteiseen suunnittelukehikkoon, jotta materiaalikokonaisuus rakentuu todellisten käyttötilanteiden varaan.",
    "The work starts by bringing the client's background material, survey and interview findings and the needs of "
    "the target groups into one planning frame, so that the material package rests on real use situations.",
    "Arbetet inleds med att bestallarens bakgrundsmaterial, iakttagelser fran enkater och intervjuer samt "
    "malgruppernas behov samlas i en gemensam planeringsram, sa att materialhelheten bygger pa verkliga "
    "anvandningssituationer."};
constexpr Localized MATERIALS_DESIGN_BASE = {
    "Seuraavaksi aineistosta rakennetaan sisällöllisesti johdonmukainen materiaalikokonaisuus, jossa opas-, "
    "koulutus- ja harjoitusmateriaalit tukevat toisiaan.",
    "Next, the material is shaped into a coherent material package in which the guide, training and exercise "
    "materials support each other.",
    "Darefter byggs materialet upp till en innehallsligt sammanhangande materialhelhet dar guide-, utbildnings- och "
    "ovningsmaterial stoder varandra."};
// The production step has a base of its own so that no sentence of the
// chapter repeats.
constexpr Localized MATERIALS_PRODUCTION_BASE = {
    "Materiaalit tuotetaan sovitun sisältörakenteen mukaisesti, ja kukin osa laaditaan kohderyhmänsä "
    "käyttötilanteeseen sopivaksi.",
    "The materials are produced according to the agreed content structure, and each part is written for the use "
    "situation of its target group.",
    "Materialen produceras enligt den overenskomna innehallsstrukturen, och varje del utformas for sin malgrupps "
    "anvandningssituation."};
constexpr Localized MATERIALS_ITERATION_BASE = {
    "Materiaalien toimivuutta testataan käytännönläheisesti skenaarioiden ja harjoitusten avulla, ja havaittujen "
    "puutteiden perusteella sisältöjä korjataan ennen viimeistelyä.",
    "The usability of the materials is tested in practice through scenarios and exercises, and the contents are "
    "corrected on the basis of the gaps found before finalisation.",
    "Materialens funktion testas praktiskt med hjalp av scenarier och ovningar, och innehallet korrigeras utifran de "
    "brister som upptacks innan det fardigstalls."};
// The final step's details come from the reporting list, not from a materials search.
constexpr Localized MATERIALS_FINAL_BASE = {
    "Lopuksi materiaalit viimeistellään palautteen perusteella ja toimitetaan tilaajalle käyttövalmiina "
    "kokonaisuutena, jonka käyttöönottoa tuetaan tarvittaessa.",
    "Finally, the materials are refined on the basis of feedback and delivered to the client as a ready-to-use "
    "package whose implementation is supported where needed.",
    "Slutligen fardigstalls materialen utifran aterkopplingen och overlamnas till bestallaren som en "
    "anvandningsklar helhet vars ibruktagning stods vid behov."};

// Survey research ---------------------------------------------------------------

constexpr Localized SURVEY_INTRO = {
    "Tässä luvussa kuvaamme, miten toimeksianto toteutetaan tutkimuksellisesti jäsennettynä, monimenetelmällisenä "
    "tunnettuusselvityksenä. Työssä yhdistyvät väestörakenteen mukaan jäsennetty kysely, täydentävät haastattelut "
    "ja vaiheittain etenevä analyysi.",
    "In this chapter, we describe how the assignment is carried out as a multi-method awareness study. It combines a "
    "survey structured by population groups, complementary interviews and a phased analysis.",
    "I detta kapitel beskriver vi hur uppdraget genomfors som en fler-metodisk kannedomsutredning. Den kombinerar "
    "en enkat strukturerad efter befolkningsgrupper, kompletterande intervjuer och en stegvis analys."};

// Header and base of one survey step, each in the three languages. The Finnish base runs to three
// sentences, while the English and Swedish ones are a single sentence.
struct SurveyStep {
  Localized header;
  Localized base;
};

// Index i of this array lines up with index i of the details and MAXIMUM arrays in
// survey_paragraphs. Reordering one without the others puts details under the wrong header.
constexpr std::array<SurveyStep, 5> SURVEY_STEPS = {{
    {{"Otantakehikon, mittariston ja kysymysrakenteen suunnittelu",
      "Designing the sampling frame, measurement model and question structure",
      "Planering av urvalsram, matmodell och fragearkitektur"},
     {"Työ käynnistyy tutkimusasetelman täsmentämisellä. Otantakehikko, mittaristo ja kysymysrakenne suunnitellaan "
      "yhdessä, jotta kysely tuottaa vertailukelpoista tietoa kaikista kohderyhmistä. Suunnittelussa ratkaistaan "
      "myös, miten kieliversiot, taustamuuttujat ja raportoinnin luokitukset sovitetaan yhteen.",
      "The work starts by fixing the study design, so that the sampling frame, the measurement model and the "
      "question structure together produce comparable evidence on every target group.",
      "Arbetet inleds med att undersokningsdesignen preciseras, sa att urvalsramen, matmodellen och "
      "fragearkitekturen tillsammans ger jamforbart underlag om alla malgrupper."}},
    {{"Kyselyn toteutus ja vastausjakauman hallinta", "Conducting the survey and managing the response structure",
      "Genomforande av enkat och styrning av svarsstrukturen"},
     {"Seuraavaksi toteutetaan varsinainen kenttätyö hallittuna tiedonkeruuprosessina eikä yksittäisenä "
      "kyselylähetyksenä. Vastauskertymää seurataan koko keruun ajan kohderyhmittäin. Näin vastauskadon riskiä "
      "hallitaan jo keruun aikana eikä vasta analyysivaiheessa.",
      "The fieldwork is then carried out as a managed data collection process in which the response structure is "
      "monitored by target group throughout the collection.",
      "Darefter genomfors faltarbetet som en styrd datainsamlingsprocess dar svarsstrukturen foljs upp per "
      "malgrupp under hela insamlingen."}},
    {{"Täydentävät haastattelut ja päätöksentekijänäkökulma",
      "Complementary interviews and the decision-maker perspective",
      "Kompletterande intervjuer och beslutsfattarperspektivet"},
     {"Kyselyn tuloksia syvennetään täydentävillä haastatteluilla. Haastattelut tuovat esiin syitä ja merkityksiä, "
      "joita kyselyaineisto ei yksin tavoita. Erityistä huomiota kiinnitetään päätöksentekijöiden näkökulmaan.",
      "The survey results are deepened with complementary interviews that bring out the reasons and meanings the "
      "survey data alone cannot reach, including the decision-maker perspective.",
      "Enkatresultaten fordjupas med kompletterande intervjuer som lyfter fram orsaker och betydelser som "
      "enkatmaterialet ensamt inte nar, aven beslutsfattarnas perspektiv."}},
    {{"Aineiston analyysi, vertailu ja tulkinta", "Analysis, comparison and interpretation",
      "Analys, jamforelse och tolkning"},
     {"Analyysivaiheessa määrällinen ja laadullinen aineisto yhdistetään yhdeksi tulkintakehikoksi. Tavoitteena on, "
      "että tilaaja saa kuvauksen erojen lisäksi selityksen sille, miksi ne syntyvät. Tulkinnassa erotetaan "
      "toisistaan tilastollisesti vahvat havainnot ja suuntaa antavat tulokset.",
      "In the analytical phase, quantitative and qualitative evidence is combined into one interpretation frame so "
      "that the client receives not only a description of differences but also an explanation of why they arise.",
      "I analysfasen kombineras kvantitativt och kvalitativt underlag i en gemensam tolkningsram, sa att "
      "bestallaren far inte bara en beskrivning av skillnaderna utan ocksa en forklaring till varfor de uppstar."}},
    {{"Johtopäätökset, kehittämistoimet ja raportointi", "Conclusions, development actions and reporting",
      "Slutsatser, utvecklingsatgarder och rapportering"},
     {"Lopuksi tulokset kootaan johtopäätöksiksi ja kehittämistoimiksi. Raportti rakennetaan niin, että keskeiset "
      "havainnot, niiden perustelut ja suositellut toimet ovat helposti luettavissa. Kehittämistoimet kohdennetaan "
      "kohderyhmittäin.",
      "Finally, the results are turned into conclusions and development actions and reported so that the key "
      "findings, their grounds and the recommended actions are easy to read.",
      "Slutligen omsatts resultaten i slutsatser och utvecklingsatgarder och rapporteras sa att de centrala "
      "iakttagelserna, deras grunder och de rekommenderade atgarderna ar latta att lasa."}},
}};

// The survey steps' fixed Finnish details.
constexpr std::string_view SURVEY_POPULATION =
    "Otantamalli rakennetaan niin, että se simuloi Suomen väestörakennetta ikä-, koulutus-, kieli- ja "
    "alueryhmittäin, jolloin tuloksia voidaan vertailla luotettavasti eri kohderyhmissä.";
// Added to the design candidates only when the brief contains one of the language_groups stems.
// The population sentence before it depends on one phrase alone.
constexpr std::string_view SURVEY_LANGUAGE_GROUPS =
    "Kysymysrunko laaditaan niin, että suomen- ja ruotsinkielisten sekä muiden kieliryhmien vastaukset ovat "
    "vertailukelpoisia, ja kieliversiot tarkistetaan sisällöllisesti yhdenmukaisiksi.";
// These fixed details are Finnish only and are used whatever language the chapter is written in.
// Only the headers and bases follow the language.
constexpr std::array<std::string_view, 2> SURVEY_DESIGN_DETAILS = {
    "Mittaristo operationalisoidaan tunnettuuden, mielikuvien, osallistumisen ja sen esteiden muuttujiksi, jotta "
    "jokaiselle arviointikysymykselle on oma mittarinsa.",
    "Ennen varsinaista kenttätyötä kysymysrunko käydään läpi pilottitarkistuksena, jossa varmistetaan kysymysten "
    "ymmärrettävyys, vastausajan kohtuullisuus ja vastausvaihtoehtojen kattavuus."};
// The fieldwork step's four fixed details. With the mixed-collection sentence and a fieldwork
// subcontracting note, the step can have six candidates against a maximum of five.
constexpr std::array<std::string_view, 4> SURVEY_FIELDWORK_DETAILS = {
    "Kyselylomake rakennetaan teemoittain eteneväksi kokonaisuudeksi, jossa taustakysymykset, tunnettuutta "
    "mittaavat kysymykset ja avoimet vastaukset ovat selkeästi erillään.",
    "Vastausaktiivisuutta ja vastausjakaumaa seurataan keruun aikana ikä-, kieli- ja alueryhmittäin, ja "
    "aliedustettuja ryhmiä täydennetään kohdennetusti.",
    "Muistutuskierrokset ajoitetaan etukäteen sovitun rytmin mukaan, ja tavoittavuutta parannetaan "
    "kanavakohtaisesti esimerkiksi verkossa, puhelimitse ja yhteistyöverkostojen kautta.",
    "Taustamuuttujien jakaumat tarkistetaan jo keruun aikana, jotta painotustarve ja mahdolliset vinoumat "
    "tunnistetaan ajoissa."};
constexpr std::string_view SURVEY_MIXED_COLLECTION =
    "Tiedonkeruu toteutetaan kyselyn ja haastattelujen yhdistelmänä, jolloin määrällistä aineistoa täydennetään "
    "laadullisilla havainnoilla jo kenttätyön aikana.";
// Five fixed interview details. With the decision-maker sentence and an interview note there can
// be seven candidates, and the interview step keeps at most six.
constexpr std::array<std::string_view, 5> SURVEY_INTERVIEW_DETAILS = {
    "Haastattelut kohdennetaan niihin kohderyhmiin ja teemoihin, joissa kyselyn tulokset jäävät "
    "tulkinnanvaraisiksi tai ryhmien väliset erot ovat suurimmat.",
    "Haastatteluille laaditaan teemarungot, jotka johdetaan suoraan kyselyn mittaristosta ja arviointikysymyksistä.",
    "Haastatteluaineisto koodataan samoihin teemoihin kuin kyselyaineisto, jotta laadulliset ja määrälliset "
    "havainnot voidaan yhdistää.",
    "Haastateltavat valitaan niin, että eri näkemykset, kieliryhmät ja toimijatasot tulevat edustetuiksi.",
    "Haastattelut dokumentoidaan yhdenmukaisesti, jolloin havainnot ovat jäljitettävissä ja vertailtavissa."};
// Added only when the brief text contains "päätöksentekij".
constexpr std::string_view SURVEY_DECISION_MAKERS =
    "Päätöksentekijöiden haastatteluissa tarkastellaan erikseen, miten tunnettuus ja kehittämistarpeet näkyvät "
    "päätöksenteon näkökulmasta ja millaisia toimia päättäjät pitävät mahdollisina.";
constexpr std::array<std::string_view, 4> SURVEY_ANALYSIS_DETAILS = {
    "Kyselyaineisto mallinnetaan iän, koulutuksen, kielen ja alueen mukaan, jotta tunnettuuden erot voidaan "
    "kohdistaa täsmällisesti.",
    "Laadullinen aineisto teemoitellaan samoihin luokkiin kuin kyselyn tulokset, jolloin selitykset ja määrälliset "
    "erot kohtaavat.",
    "Analyysissa käytetään ristiintaulukointia, ryhmävertailuja ja tarvittaessa painotusta, jotta tulokset "
    "vastaavat väestörakennetta.",
    "Havainnot trianguloidaan vertaamalla kyselyn, haastattelujen ja taustalähteiden tuloksia keskenään."};
// This sentence and SURVEY_STRUCTURAL_ACTIONS both depend on the structural flag, which needs all
// three of its stems in the brief. One goes to the analysis step and the other to the reporting
// step.
constexpr std::string_view SURVEY_STRUCTURAL_INTERPRETATION =
    "Tulkinnassa erotetaan lyhyellä aikavälillä toteutettavat viestinnälliset toimet pidemmän aikavälin "
    "rakenteellisista, lainsäädännöllisistä ja taloudellisista muutoksista.";
constexpr std::array<std::string_view, 3> SURVEY_REPORTING_DETAILS = {
    "Loppuraportti rakennetaan niin, että tiivistelmä, keskeiset havainnot, kohderyhmäkohtaiset tulokset ja "
    "suositukset muodostavat selkeän lukujärjestyksen.",
    "Johtopäätökset sidotaan suoraan analyysiin, jotta jokaisen suosituksen perusteena oleva näyttö on nähtävissä.",
    "Kehittämistoimet priorisoidaan vaikuttavuuden, toteuttamiskelpoisuuden ja kustannustehokkuuden perusteella."};
constexpr std::string_view SURVEY_STRUCTURAL_ACTIONS =
    "Toimenpide-ehdotukset jäsennetään viestinnällisiin, saavutettavuutta parantaviin sekä rakenteellisiin, "
    "lainsäädännöllisiin ja taloudellisiin toimenpiteisiin.";

// The chapter's sentences so far: a detail is placed only when none of its
// sentences is already in the chapter.
class ChapterSentences {
 public:
  // Records the key of every sentence of text and not the text itself. Only repeats of whole
  // sentences, after key normalisation, are caught.
  void note(std::string_view text) {
    for (const std::string& sentence : split_sentences(text)) seen_.insert(sentence_key(sentence));
  }

  // Up to maximum details of the list that repeat nothing, each noted.
  std::vector<std::string> fresh(const std::vector<std::string>& details, size_t maximum) {
    // Details are taken in list order, so earlier details win both the maximum and any shared
    // sentence.
    std::vector<std::string> out;
    for (const std::string& detail : details) {
      // With maximum zero nothing is taken. In general_paragraphs the maximum is the list size, so
      // there the cap never cuts.
      if (out.size() >= maximum) break;
      const std::vector<std::string> sentences = split_sentences(detail);
      // A detail that splits into no sentences is skipped and does not count towards the maximum.
      if (sentences.empty()) continue;
      bool repeats = false;
      // One repeated sentence rejects the whole detail, even if its other sentences are new.
      for (const std::string& sentence : sentences) repeats = repeats || seen_.count(sentence_key(sentence)) > 0;
      if (repeats) continue;
      // Noting each accepted detail at once also rejects a later copy in the same list, or a later
      // detail that shares a sentence with it. Example: details "A. B.", "B. C.", "D." with
      // nothing seen and maximum 2 yield "A. B." and "D.".
      note(detail);
      // The output keeps the detail's casing and punctuation, with whitespace normalised. The
      // lowered key is used only for comparison.
      out.push_back(normalize_whitespace(detail));
    }
    return out;
  }

 private:
  // Sentences compare equal regardless of case, whitespace runs, and the characters .!?;:, and
  // space at their ends. So "Aineisto kootaan." and "aineisto  kootaan" give the same key.
  static std::string sentence_key(std::string_view sentence) {
    return to_lower(trim_chars(normalize_whitespace(sentence), ".!?;:, "));
  }
  // Copying a ChapterSentences copies this set. The probes in the paragraph builders rely on this
  // to test details without marking them in the writer.
  std::set<std::string> seen_;
};

// Returns the first count items, or all of them when count exceeds the size.
std::vector<std::string> first(const std::vector<std::string>& items, size_t count) {
  return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size()))};
}

// The text every brief-level test of the composition reads.
std::string composition_brief_text(const ProcurementBrief& brief) {
  // The brief text covers the object, the background, four item lists and every source map text,
  // in that order. lower_joined_text makes one string of them, and every brief-level keyword test
  // of the chapter reads it.
  std::vector<std::string> parts = {brief.procurement_object, brief.background};
  for (const auto* list :
       {&brief.service_scope_items, &brief.client_goals, &brief.deliverables, &brief.attachments_and_references}) {
    parts.insert(parts.end(), list->begin(), list->end());
  }
  for (const SourceMapEntry& entry : brief.source_map) parts.push_back(entry.text);
  return lower_joined_text(parts);
}

// Harvested candidate details, one list per step kind. The general flow uses evidence through
// reporting. The materials flow uses the last three lists together with iteration and reporting.
struct DetailLists {
  std::vector<std::string> evidence, hearing, comparison, iteration, reporting;
  std::vector<std::string> planning_material, production_material, materials_input;
};

// Runs every keyword search against the composition, whatever the chapter mode, then merges
// primary and secondary results into capped lists. composed_section dedupes and prunes the result
// afterwards.
DetailLists harvest_details(MethodsComposition& composition) {
  // Built once. The evidence searches match evidence and planning words, and the other general
  // searches pass the joined iteration and reporting words as their competing list.
  static const std::vector<std::string_view> EVIDENCE_AND_PLANNING = joined(EVIDENCE_KEYWORDS, PLANNING_KEYWORDS);
  static const std::vector<std::string_view> ITERATION_AND_REPORTING = joined(ITERATION_KEYWORDS, REPORTING_KEYWORDS);
  const std::vector<WorkPackage>& packages = composition.packages;
  // The first two packages (fewer if there are fewer) and the last package go to matching_packages
  // alongside the evidence and reporting keywords respectively. With no packages, both are empty.
  std::vector<WorkPackage> first_two(
      packages.begin(), packages.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, packages.size())));
  std::vector<WorkPackage> last_one;
  if (!packages.empty()) last_one.push_back(packages.back());
  // Each *_packages list is the package subset of a secondary search, while primary searches pass
  // an empty subset.
  const auto evidence_packages = matching_packages(packages, EVIDENCE_AND_PLANNING, first_two);
  const auto hearing_packages = matching_packages(packages, HEARING_KEYWORDS);
  const auto comparison_packages = matching_packages(packages, COMPARISON_KEYWORDS);
  const auto iteration_packages = matching_packages(packages, ITERATION_KEYWORDS);
  const auto reporting_packages = matching_packages(packages, REPORTING_KEYWORDS, last_one);

  // Arguments go positionally into the braces of find_details' query in this order. Swapping two
  // Keywords arguments still compiles but changes the search. The seventh argument carries the
  // phrase excludes declared above.
  auto search = [&](Keywords keywords, size_t limit, Keywords exclude, std::vector<WorkPackage> subset,
                    bool service_items, Keywords categories, Keywords phrases) {
    return find_details(composition, {keywords, limit, exclude, std::move(subset), service_items, categories, phrases});
  };
  // An empty Keywords, used where a search has no categories, no phrase excludes or no competing
  // list.
  const Keywords none;
  // Evidence primary uses limit 2 and the primary categories. The secondary search differs in
  // using the evidence package subset, the service items flag, other categories and the longer
  // exclude list.
  auto evidence_primary = search(EVIDENCE_AND_PLANNING, 2, ITERATION_AND_REPORTING, {}, false,
                                 EVIDENCE_PRIMARY_CATEGORIES, EVIDENCE_EXCLUDES);
  auto evidence_secondary = search(EVIDENCE_AND_PLANNING, 2, ITERATION_AND_REPORTING, evidence_packages, true,
                                   EVIDENCE_SECONDARY_CATEGORIES, EVIDENCE_SECONDARY_EXCLUDES);
  auto hearing_primary =
      search(HEARING_KEYWORDS, 3, ITERATION_AND_REPORTING, {}, false, HEARING_CATEGORIES, HEARING_EXCLUDES);
  // The hearing and comparison secondary searches pass no categories, only their package subsets;
  // comparison passes no phrase excludes in either search.
  auto hearing_secondary =
      search(HEARING_KEYWORDS, 2, ITERATION_AND_REPORTING, hearing_packages, false, none, HEARING_SECONDARY_EXCLUDES);
  auto comparison_primary =
      search(COMPARISON_KEYWORDS, 3, ITERATION_AND_REPORTING, {}, false, COMPARISON_CATEGORIES, none);
  auto comparison_secondary =
      search(COMPARISON_KEYWORDS, 2, ITERATION_AND_REPORTING, comparison_packages, false, none, none);

  DetailLists lists;
  // Iteration has a single search, and its result goes straight into the lists without merging.
  lists.iteration = search(ITERATION_KEYWORDS, 3, REPORTING_KEYWORDS, iteration_packages, false, ITERATION_CATEGORIES,
                           ITERATION_EXCLUDES);
  // The reporting searches pass no competing list, unlike every other search.
  auto reporting_primary = search(REPORTING_KEYWORDS, 2, none, {}, false, REPORTING_CATEGORIES, REPORTING_EXCLUDES);
  auto reporting_secondary =
      search(REPORTING_KEYWORDS, 2, none, reporting_packages, false, none, REPORTING_SECONDARY_EXCLUDES);
  // The three materials searches share categories, excludes and the competing reporting list, and
  // differ only in keywords and limit.
  lists.planning_material =
      search(PLANNING_MATERIAL_KEYWORDS, 3, REPORTING_KEYWORDS, {}, false, MATERIAL_CATEGORIES, MATERIAL_EXCLUDES);
  lists.production_material =
      search(PRODUCTION_MATERIAL_KEYWORDS, 4, REPORTING_KEYWORDS, {}, false, MATERIAL_CATEGORIES, MATERIAL_EXCLUDES);
  lists.materials_input =
      search(MATERIALS_INPUT_KEYWORDS, 4, REPORTING_KEYWORDS, {}, false, MATERIAL_CATEGORIES, MATERIAL_EXCLUDES);

  // Evidence is joined primary first and cut to four by first. Repeats are removed later in
  // composed_section, so a duplicate here can still take one of the four places.
  lists.evidence = evidence_primary;
  lists.evidence.insert(lists.evidence.end(), evidence_secondary.begin(), evidence_secondary.end());
  lists.evidence = first(lists.evidence, 4);
  // The other three general lists go through merge_detail_lists with the same cap of four.
  lists.hearing = merge_detail_lists(hearing_primary, hearing_secondary, 4);
  lists.comparison = merge_detail_lists(comparison_primary, comparison_secondary, 4);
  lists.reporting = merge_detail_lists(reporting_primary, reporting_secondary, 4);
  return lists;
}

// Maps a DetailList value to its field. Reporting, like any value outside the listed cases, falls
// through to the reporting list.
std::vector<std::string>& list_of(DetailLists& lists, DetailList which) {
  switch (which) {
    case DetailList::evidence:
      return lists.evidence;
    case DetailList::hearing:
      return lists.hearing;
    case DetailList::comparison:
      return lists.comparison;
    case DetailList::reporting:
      break;
  }
  return lists.reporting;
}

// Adds the matching signal sentences to the lists. composed_section calls it only in assessment
// mode and before deduping and pruning, so the sentences pass through prune_redundant_details like
// harvested details.
void add_signal_sentences(DetailLists& lists, std::string_view brief_text) {
  for (const SignalSentence& signal : signal_sentences()) {
    // The brief test comes first, so a signal with no keyword in the brief leaves its list
    // untouched.
    if (!contains_any(brief_text, signal.keywords)) continue;
    std::vector<std::string>& list = list_of(lists, signal.list);
    if (signal.must_be_missing) {
      std::string details;
      // Details are joined with spaces and lowercased before the keyword test. This list includes
      // any sentences inserted by earlier signals.
      for (const std::string& detail : list) details += detail + " ";
      if (contains_any(to_lower(details), signal.keywords)) continue;
    }
    // Inserting at the front gives the sentence a step's first detail place. In general_paragraphs
    // each step's maximum is its list size, so a signal crowds out nothing there.
    list.insert(list.begin(), std::string(signal.sentence));
  }
}

// Example: number 3 and header "Synthesis" give "3) Synthesis".
std::string numbered(size_t number, std::string_view header) {
  return std::to_string(number) + ") " + std::string(header);
}

// Appends the addition after one space only in assessment mode; otherwise returns the base alone.
std::string with_addition(std::string_view base, std::string_view addition, bool assessment) {
  return assessment ? std::string(base) + " " + std::string(addition) : std::string(base);
}

// Composes one step: its header and base noted first, then the details that
// repeat nothing.
struct StepWriter {
  // Language code given to pick for every intro, header and base.
  std::string language;
  // Shared across all steps of one chapter, so a detail placed in an early step cannot reappear in
  // a later one.
  ChapterSentences sentences;
  // Paragraphs in output order: the intro, then one per written step.
  std::vector<std::string> paragraphs;

  // The intro's sentences are noted, so no step detail may repeat them.
  void intro(const Localized& text) {
    const std::string paragraph(pick(text, language));
    sentences.note(paragraph);
    paragraphs.push_back(paragraph);
  }
  void step(size_t number, std::string_view header, std::string_view base, const std::vector<std::string>& details,
            size_t maximum) {
    // The paragraph without details is built first so that its sentences, header and base
    // included, are noted before the details are filtered. A detail that repeats the base is then
    // dropped.
    const std::string opening = methods_step_paragraph(numbered(number, header), base, {});
    sentences.note(opening);
    // The paragraph is rebuilt with the fresh details, which fresh has noted in turn for later
    // steps.
    paragraphs.push_back(methods_step_paragraph(numbered(number, header), base, sentences.fresh(details, maximum)));
  }
};

// Writes the materials chapter: intro, then source, design and production steps, an optional
// testing step and a final step, numbered 1 to 4 or 1 to 5.
std::vector<std::string> materials_paragraphs(StepWriter& writer, const DetailLists& lists) {
  const std::string& lang = writer.language;
  writer.intro(MATERIALS_INTRO);
  // Source candidates are the input details merged with the planning ones, capped at four.
  const std::vector<std::string> source = merge_detail_lists(lists.materials_input, lists.planning_material, 4);
  writer.step(1, pick(MATERIALS_SOURCE_HEADER, lang), pick(MATERIALS_PLANNING_BASE, lang), source, 4);
  // The design step reuses the planning list. Details already placed in the source step are
  // rejected as repeats, so it keeps only planning details that step 1 did not take.
  writer.step(2, pick(MATERIALS_DESIGN_HEADER, lang), pick(MATERIALS_DESIGN_BASE, lang), lists.planning_material, 3);
  writer.step(3, pick(MATERIALS_PRODUCTION_HEADER, lang), pick(MATERIALS_PRODUCTION_BASE, lang),
              lists.production_material, 4);
  // The testing step is optional, so the final step's number is set at run time.
  size_t next = 4;
  // Iteration details that the earlier steps already hold do not make a
  // testing step of their own.
  ChapterSentences probe = writer.sentences;
  // The probe is a copy of the writer's sentences, so this trial with the same maximum marks
  // nothing. The real step call repeats the filtering.
  if (!probe.fresh(lists.iteration, 3).empty()) {
    writer.step(next++, pick(MATERIALS_TESTING_HEADER, lang), pick(MATERIALS_ITERATION_BASE, lang), lists.iteration, 3);
  }
  // The final step draws on the reporting list, capped at four, and is written even when none of
  // its details is fresh.
  writer.step(next, pick(MATERIALS_FINAL_HEADER, lang), pick(MATERIALS_FINAL_BASE, lang), lists.reporting, 4);
  return writer.paragraphs;
}

// Writes the survey chapter from fixed texts. It has five steps, always present, whose detail
// candidates depend on brief phrases and package subcontracting notes rather than on the harvested
// lists.
std::vector<std::string> survey_paragraphs(StepWriter& writer, const std::vector<WorkPackage>& packages,
                                           std::string_view brief_text) {
  // Each flag adds one optional fixed detail. structural needs all three stems and adds one detail
  // each to the analysis and reporting steps.
  const bool population = contains(brief_text, "väestörakennetta simuloiv");
  const bool language_groups =
      contains_any(brief_text, std::array<std::string_view, 3>{"ruotsinkiel", "kieliryh", "maahanmuuttaj"});
  const bool mixed_collection = contains_any(
      brief_text, std::array<std::string_view, 4>{"kysely- ja haastattelututkimusten yhdistel", "kyselyaineistoon",
                                                  "haastatteluaineist", "haastattelut"});
  const bool decision_makers = contains(brief_text, "päätöksentekij");
  const bool structural =
      contains(brief_text, "lainsäädännöll") && contains(brief_text, "rakenteell") && contains(brief_text, "taloudell");
  // Empty when no package has a matching non-empty note; texts then drops the entry.
  std::string fieldwork_note;
  std::string interview_note;
  // When several packages match, the last matching package's note wins. A package that passes both
  // tests sets only the fieldwork note, since the interview test sits in the else branch.
  for (const WorkPackage& package : packages) {
    const std::string note = normalize_whitespace(package.subcontracting_note);
    // Packages without a subcontracting note are skipped whatever their title.
    if (note.empty()) continue;
    const std::string component = to_lower(package.subcontracted_component);
    const std::string title = to_lower(package.title);
    // Tested on the lowercased component and title, so the stems match regardless of the source's
    // casing.
    if (contains_any(component, std::array<std::string_view, 3>{"otanta", "kysely", "paneeli"}) ||
        contains_any(title, std::array<std::string_view, 3>{"paneelikysely", "kysely", "otanta"})) {
      fieldwork_note = note;
    } else if (contains(component, "haastattel") || contains(title, "haastattel")) {
      interview_note = note;
    }
  }

  // Copies only the non-empty entries, so an unset flag's empty entry vanishes. Example:
  // population off and language_groups on give the design candidates SURVEY_LANGUAGE_GROUPS and
  // both SURVEY_DESIGN_DETAILS.
  auto texts = [](std::initializer_list<std::string_view> items) {
    std::vector<std::string> out;
    for (std::string_view item : items) {
      if (!item.empty()) out.emplace_back(item);
    }
    return out;
  };
  // Stem pairs given to prune_redundant_details for the design and fieldwork candidates. The other
  // three steps pass an empty group list.
  static const std::vector<std::vector<std::string_view>> DESIGN_GROUPS = {{"otanta", "kieliversio"},
                                                                           {"kysymysrunko", "ruotsinkiel"},
                                                                           {"väestörakennetta", "kohderyhmissä"},
                                                                           {"mittaristo", "muuttuj"},
                                                                           {"pilotti", "kysymysrunko"}};
  static const std::vector<std::vector<std::string_view>> FIELDWORK_GROUPS = {
      {"kysely", "tiedonkeruu"}, {"vastausaktiiv", "täydennet"}, {"kyselyrunko", "kenttätyö"}};
  const std::vector<std::vector<std::string_view>> no_groups;

  // details[i] holds the candidates of SURVEY_STEPS[i], each pruned before the writer's repeat
  // filter sees it.
  const std::array<std::vector<std::string>, 5> details = {
      prune_redundant_details(texts({population ? SURVEY_POPULATION : "", language_groups ? SURVEY_LANGUAGE_GROUPS : "",
                                     SURVEY_DESIGN_DETAILS[0], SURVEY_DESIGN_DETAILS[1]}),
                              DESIGN_GROUPS),
      prune_redundant_details(
          texts({SURVEY_FIELDWORK_DETAILS[0], SURVEY_FIELDWORK_DETAILS[1], SURVEY_FIELDWORK_DETAILS[2],
                 SURVEY_FIELDWORK_DETAILS[3], mixed_collection ? SURVEY_MIXED_COLLECTION : "", fieldwork_note}),
          FIELDWORK_GROUPS),
      prune_redundant_details(
          texts({SURVEY_INTERVIEW_DETAILS[0], SURVEY_INTERVIEW_DETAILS[1], SURVEY_INTERVIEW_DETAILS[2],
                 SURVEY_INTERVIEW_DETAILS[3], SURVEY_INTERVIEW_DETAILS[4],
                 decision_makers ? SURVEY_DECISION_MAKERS : "", interview_note}),
          no_groups),
      prune_redundant_details(texts({SURVEY_ANALYSIS_DETAILS[0], SURVEY_ANALYSIS_DETAILS[1], SURVEY_ANALYSIS_DETAILS[2],
                                     SURVEY_ANALYSIS_DETAILS[3], structural ? SURVEY_STRUCTURAL_INTERPRETATION : ""}),
                              no_groups),
      prune_redundant_details(texts({SURVEY_REPORTING_DETAILS[0], SURVEY_REPORTING_DETAILS[1],
                                     SURVEY_REPORTING_DETAILS[2], structural ? SURVEY_STRUCTURAL_ACTIONS : ""}),
                              no_groups),
  };
  // Per-step maximums, indexed like SURVEY_STEPS. Candidate counts before pruning can reach 4, 6,
  // 7, 5 and 4, so the fieldwork and interview steps can lose their last candidates to the cap.
  constexpr std::array<size_t, 5> MAXIMUM = {4, 5, 6, 5, 5};

  writer.intro(SURVEY_INTRO);
  // Steps are numbered 1 to 5 and written in order, so an earlier step keeps any shared sentence.
  for (size_t i = 0; i < SURVEY_STEPS.size(); ++i) {
    writer.step(i + 1, pick(SURVEY_STEPS[i].header, writer.language), pick(SURVEY_STEPS[i].base, writer.language),
                details[i], MAXIMUM[i]);
  }
  return writer.paragraphs;
}

// Writes the general chapter. Evidence, comparison and reporting are always written; hearing and
// iteration only when a probe finds a fresh detail. Numbers are consecutive. Example: no fresh
// hearing but a fresh iteration detail gives evidence 1, comparison 2, iteration 3, reporting 4.
std::vector<std::string> general_paragraphs(StepWriter& writer, const DetailLists& lists, bool assessment) {
  const std::string& lang = writer.language;
  writer.intro(GENERAL_INTRO);
  // Incremented after each written step, so a skipped step leaves no gap.
  size_t number = 1;
  // Each step's maximum is its list's size, so only repeats limit the details.
  writer.step(number++, pick(EVIDENCE_HEADER, lang),
              with_addition(pick(EVIDENCE_BASE, lang), pick(EVIDENCE_ASSESSMENT, lang), assessment), lists.evidence,
              lists.evidence.size());
  // The probe copies the sentences after the evidence step and tests hearing details against them.
  // The hearing step's own header and base are not yet in it; step notes them just before
  // filtering.
  ChapterSentences probe = writer.sentences;
  if (!probe.fresh(lists.hearing, lists.hearing.size()).empty()) {
    writer.step(number++, pick(HEARING_HEADER, lang),
                with_addition(pick(HEARING_BASE, lang), pick(HEARING_ASSESSMENT, lang), assessment), lists.hearing,
                lists.hearing.size());
  }
  // Comparison is written even when all its details repeat, and then carries only its header and
  // base.
  writer.step(number++, pick(COMPARISON_HEADER, lang),
              with_addition(pick(COMPARISON_BASE, lang), pick(COMPARISON_ASSESSMENT, lang), assessment),
              lists.comparison, lists.comparison.size());
  // The testing step needs an iteration detail that no earlier step (the
  // hearing step in particular) already holds.
  probe = writer.sentences;
  // Reassigning probe refreshes it with the sentences of every step written so far.
  if (!probe.fresh(lists.iteration, lists.iteration.size()).empty()) {
    writer.step(number++, pick(ITERATION_HEADER, lang), pick(ITERATION_BASE, lang), lists.iteration,
                lists.iteration.size());
  }
  // Reporting takes the last number, 3 to 5 depending on the optional steps.
  writer.step(number, pick(REPORTING_HEADER, lang),
              with_addition(pick(REPORTING_BASE, lang), pick(REPORTING_ASSESSMENT, lang), assessment), lists.reporting,
              lists.reporting.size());
  return writer.paragraphs;
}

// Chooses the mode, harvests and cleans the detail lists, and writes the chapter with a new
// StepWriter. The section title comes from section_title for the composition's language.
OfferSection composed_section(const ProcurementBrief& brief, MethodsComposition& composition) {
  const std::string brief_text = composition_brief_text(brief);
  const bool materials = is_materials_delivery_case(brief);
  const bool survey = is_survey_research_case(brief);
  // Materials wins over survey when both tests hold, as the branch below shows, and assessment
  // mode is possible only when neither holds.
  const bool assessment = !materials && !survey && contains_any(brief_text, ASSESSMENT_MODE_STEMS);

  // Harvesting runs in every mode, survey included.
  DetailLists lists = harvest_details(composition);
  // Signal sentences are added before dedupe and pruning, so they go through both like any
  // harvested entry.
  if (assessment) add_signal_sentences(lists, brief_text);
  // Each general list is deduped and then pruned with its own stem groups.
  lists.evidence = prune_redundant_details(dedupe_strings(lists.evidence), evidence_groups());
  lists.hearing = prune_redundant_details(dedupe_strings(lists.hearing), hearing_groups());
  lists.comparison = prune_redundant_details(dedupe_strings(lists.comparison), comparison_groups());
  lists.reporting = prune_redundant_details(dedupe_strings(lists.reporting), reporting_groups());
  // Iteration is only deduped, never pruned.
  lists.iteration = dedupe_strings(lists.iteration);
  // In the general flow an emptied iteration list makes the testing step's probe find nothing, so
  // the step is skipped. Materials briefs keep their iteration details either way.
  if (!materials && !contains_any(brief_text, ITERATION_STEMS)) lists.iteration.clear();
  // materials_input is left as harvested; repeats there are still caught by fresh when the source
  // step is written.
  lists.planning_material = dedupe_strings(lists.planning_material);
  lists.production_material = dedupe_strings(lists.production_material);

  // A new writer for each call starts with no noted sentences and no paragraphs.
  StepWriter writer{composition.language, {}, {}};
  OfferSection section;
  section.title = section_title(composition.language, "2.3.methods");
  if (materials) {
    section.paragraphs = materials_paragraphs(writer, lists);
  } else if (survey) {
    section.paragraphs = survey_paragraphs(writer, composition.packages, brief_text);
  } else {
    section.paragraphs = general_paragraphs(writer, lists, assessment);
  }
  return section;
}

}  // namespace

// Public entry point. Returns nothing when the composition has neither service items nor packages;
// otherwise returns the first builder that applies, checked in a fixed order.
std::optional<OfferSection> build_methods_section_from_plan(const ProcurementBrief& brief, const OfferPlan& plan,
                                                            std::string_view language) {
  // The composition is built before any case test, so it is prepared even when a dedicated builder
  // produces the section.
  MethodsComposition composition = start_methods_composition(brief, plan, language);
  // Only both empty gives nullopt; one non-empty input is enough to go on.
  if (composition.service_items.empty() && composition.packages.empty()) return std::nullopt;
  // If the orthodox builder gives no section, control falls through to the service-production,
  // generic and composed checks.
  if (is_orthodox_governance_assessment_case(brief)) {
    if (std::optional<OfferSection> section = build_orthodox_methods_section_from_plan(brief, plan, language)) {
      // Sections from dedicated builders pass through compact_section_for_work_plan with the
      // brief. The composed section at the end is returned without it.
      return compact_section_for_work_plan(*section, &brief);
    }
  }
  // Service production is tested before the generic assessment case, so a brief that passes both
  // gets the service builder.
  if (is_service_production_assessment_case(brief)) {
    return compact_section_for_work_plan(build_service_assessment_methods_section(brief, plan, language), &brief);
  }
  if (is_generic_assessment_case(brief)) {
    return compact_section_for_work_plan(build_generic_assessment_methods_section(brief, plan, language), &brief);
  }
  return composed_section(brief, composition);
}

}  // namespace quor
