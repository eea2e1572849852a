/*
 * Checks the offer quality-report helpers and the two full reports (completeness and quality v2)
 * against fixed numbers, strings and whole JSON documents. Small builders make sections, payloads,
 * source assets, briefs and plans, and each test passes them straight to one public function. Case
 * tables carry a name through SCOPED_TRACE or the streamed message, so a failure names its case.
 * The expected message texts, thresholds and word lists are pinned exactly, so any change to them
 * has to be made here as well.
 */
#include "offer/composition/quality_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor {
namespace {

// The third member of the section is left empty; every test describes a section only by its title
// and its paragraph strings.
OfferSection section(std::string title, std::vector<std::string> paragraphs) {
  return OfferSection{std::move(title), std::move(paragraphs), {}};
}

// The language defaults to "fi". Tests pass "en" or "sv" to reach the other label sets, and the
// language also decides how some coverages are counted later on.
OfferPayload payload_of(std::vector<OfferSection> sections, std::string language = "fi") {
  OfferPayload p;
  p.title = "Tarjous";
  p.sections = std::move(sections);
  p.document_meta.language = std::move(language);
  return p;
}

// Returns a single asset whose word_count becomes the report's source_word_count and drives the
// completeness targets. The file name plays no part in any assertion.
SourceAssets assets_of(long long words) {
  SourceAsset a;
  a.name = "tarjouspyynto.txt";
  a.word_count = words;
  return {a};
}

// Returns one labelled paragraph for each of the five work-package fields, which is enough to make
// a package complete. Any language other than "en" gets the Finnish labels.
std::vector<std::string> five_fields(std::string_view language) {
  if (language == "en") return {"Objective: Map.", "Content: Talks.", "Deliverable: Memo.", "Schedule: May.", "Resources: Lead."};
  return {"Tavoite: Kartoittaa.", "Sisältö: Haastattelut.", "Tuotos: Muistio.", "Aikataulu: Toukokuu.",
          "Resurssit: Tutkija."};
}

// A small Finnish draft with something to find in every measure: a methods
// section with five markers and two numbers, one complete and one broken
// work package (no content, a dashed deliverable, no resources, a
// procurement-procedure sentence) and a schedule chapter.
OfferPayload small_draft() {
  // Five sections holding 1 + 2 + 5 + 4 + 1 = 13 paragraphs, which is the paragraph_count expected
  // in SmallDraftScoredOnEveryMeasure.
  OfferPayload p = payload_of({
      section("1. Yhteenveto", {"Kunta uudistaa kotihoidon palveluja."}),
      section("2.3 Menetelmät", {"Aineistonkeruu tehdään kyselyllä ja haastatteluilla 40 asiakkaalle.",
                                 "Analyysi etenee kolmessa vaiheessa 2026."}),
      section("Työpaketti 1: Aloitus", {"Tavoite: Sovitaan työn raamit.", "Sisältö: Aloituskokous.",
                                        "Tuotos: Muistio.", "Aikataulu: Tammikuu 2026.",
                                        "Resurssit: Projektipäällikkö."}),
      section("Työpaketti 2: Raportointi", {"Tarjousten jättämisen jälkeen aloitetaan.",
                                            "Tavoite: Raportoidaan tulokset.", "Tuotos: -", "Aikataulu: Kesäkuu."}),
      section("4. Aikataulu", {"Työ valmistuu kesäkuussa."}),
  });
  // Replaces the plain title from payload_of and adds a summary. With these, the quality report
  // sees an opening, whereas the empty payload in EmptyDraft does not.
  p.title = "Tarjous kotihoidon arvioinnista";
  p.summary = "Arvioimme kotihoidon palvelujen vaikuttavuutta kunnassa.";
  return p;
}

// Three mandatory requirements, of which the small draft answers two, giving 2/3 = 0.667. The last
// one shares no words with any draft text.
ProcurementBrief small_brief() {
  ProcurementBrief b;
  b.procurement_object = "Kotihoidon palvelujen arviointi kunnassa";
  b.background = "Kunta uudistaa kotihoidon palveluja vuonna 2026";
  b.client_goals = {"Tuottaa tietoa päätöksenteon tueksi"};
  b.mandatory_requirements = {"Tarjoajan tarjoama aikataulu", "Aloituskokous ja muistio", "Vesihuollon riskikartoitus"};
  return b;
}

// Two service areas, and the draft answers one of them (service_decomposition_coverage 0.5). The
// first matrix row's location "Luvut 2-2.4" matches the section "2.3 Menetelmät", as the location
// table shows, but no section is chapter 6, so scored coverage is 1/2.
OfferPlan small_plan() {
  OfferPlan plan;
  ServiceArea asked;
  asked.title = "Asiakaskysely";
  asked.description = "Kysely kotihoidon asiakkaille";
  ServiceArea untouched;
  untouched.title = "Kustannusvertailu";
  plan.service_decomposition = {asked, untouched};
  plan.scoring_matrix = {{"Menetelmien laatu ja toteutettavuus", "", "Luvut 2-2.4"},
                         {"Kokemus vastaavista arvioinneista", "", "Luku 6"}};
  return plan;
}

// Pins table sizes and chosen entries by index, so any reordering or insertion fails here first.
// The matrix markers and field keys are stored without diacritics ("svar pa kraven", "sisalto"),
// and the same keys appear in the work-package JSON.
TEST(QualityReport, WordTables) {
  EXPECT_EQ(METHOD_SPECIFICITY_MARKERS.size(), 13u);
  EXPECT_EQ(METHOD_SPECIFICITY_MARKERS[8], "päätöspiste");
  EXPECT_EQ(METHOD_SPECIFICITY_MARKERS[12], "kohderyhmä");
  EXPECT_EQ(METHOD_SECTION_KEYWORDS.back(), "toteutustapa");
  EXPECT_EQ(EXPLICIT_MATRIX_SECTION_MARKERS.size(), 8u);
  EXPECT_EQ(EXPLICIT_MATRIX_SECTION_MARKERS[6], "svar pa kraven");
  EXPECT_EQ(WORK_PACKAGE_FINDING_FIELDS[1], "sisalto");
}

TEST(QualityReport, RoundingIsHalfAwayFromZeroAndNeverNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  // 0.075 scales to 7.4999… in binary yet must round to 0.08, so the helper has to absorb
  // representation error. 0.0625 → 0.063 and -0.125 → -0.13 show halves moving away from zero, and
  // NaN and infinity collapse to 0.
  for (const Case& c : std::vector<Case>{{2.0 / 3.0, 3, 0.667},
                                         {0.0625, 3, 0.063},
                                         {0.075, 2, 0.08},  // 7.4999... after scaling
                                         {0.125, 2, 0.13},
                                         {-0.125, 2, -0.13},
                                         {0.1234, 3, 0.123},
                                         {1.2, 3, 1.2},
                                         {nan, 3, 0.0},
                                         {inf, 2, 0.0}}) {
    EXPECT_DOUBLE_EQ(round_half_away_from_zero(c.value, c.decimals), c.expected) << c.value;
  }
  // clamp_score limits the value to [0, 1], maps NaN to 0 and rounds to three decimals, so 0.92549
  // becomes 0.925.
  EXPECT_DOUBLE_EQ(clamp_score(1.7), 1.0);
  EXPECT_DOUBLE_EQ(clamp_score(-0.2), 0.0);
  EXPECT_DOUBLE_EQ(clamp_score(nan), 0.0);
  EXPECT_DOUBLE_EQ(clamp_score(0.92549), 0.925);
  // Always two fixed decimals using the same half-away rounding (0.075 → "0.08", 0.5 → "0.50");
  // this is the number that appears inside "(kattavuus …)" messages.
  EXPECT_EQ(format_coverage(2.0 / 3.0), "0.67");
  EXPECT_EQ(format_coverage(0.5), "0.50");
  EXPECT_EQ(format_coverage(0.075), "0.08");
  EXPECT_EQ(format_coverage(0.0), "0.00");
}

TEST(QualityReport, RequirementCategories) {
  // Matching ignores case ("AIKATAULU") and accepts an English price phrase. "Toteutussuunnitelman
  // aikataulu" falls under toteutussuunnitelma, not aikataulu, so that category wins when both
  // words occur. A bare "Hinta" and a blank text both get no category.
  for (const auto& [text, category] : std::vector<std::pair<std::string, std::string>>{
           {"Hankinnan enimmäishinta on 50 000 euroa", "pricing"},
           {"Total price of the assignment", "pricing"},
           {"Toteutussuunnitelman aikataulu", "toteutussuunnitelma"},
           {"Kuvaus lopputuloksista", "lopputulokset"},
           {"Tarjoajan tarjoama AIKATAULU", "aikataulu"},
           {"Nimetty henkilöstö", "henkilosto"},
           {"Resursointi", "henkilosto"},
           {"Hinta", ""},
           {"   ", ""}}) {
    EXPECT_EQ(canonical_requirement_category(text), category) << text;
  }
}

TEST(QualityReport, RequirementCoverage) {
  // Every case starts from this one-section payload; the words kotihoidon, asiakkaiden and
  // kokemuksia are the ones requirements can hit.
  const OfferPayload plain = payload_of({section("1. Johdanto", {"Kartoitamme kotihoidon asiakkaiden kokemuksia."})});
  struct Case {
    std::string name;
    std::vector<std::string> requirements;
    std::vector<OfferSection> extra_sections;
    double expected;
  };
  // A requirement with n tokens needs about half of them in the text: 1 needs 1, 4 need 2, 6 need
  // 3. A schedule requirement is met only by a chapter-4 or "Schedule" section title, never by
  // body words alone. An empty list counts as full coverage, while a blank entry still counts in
  // the denominator, giving 1/2.
  for (const Case& c : std::vector<Case>{
           {"no requirements cover fully", {}, {}, 1.0},
           {"a schedule requirement is answered by a chapter 4 title", {"Tarjoajan tarjoama aikataulu"},
            {section("4. Jotain muuta", {"x"})}, 1.0},
           {"... or by an English schedule title", {"Tarjoajan tarjoama aikataulu"}, {section("Schedule", {"x"})}, 1.0},
           {"... and not by the text alone", {"Tarjoajan tarjoama aikataulu"}, {}, 0.0},
           {"one token needs that token", {"Kotihoidon"}, {}, 1.0},
           {"four tokens need two", {"Kotihoidon asiakkaiden vesihuollon riskit"}, {}, 1.0},
           {"four tokens with one known fall short", {"Kotihoidon vesihuollon riskien kartta"}, {}, 0.0},
           {"six tokens need three", {"Kartoitamme kotihoidon asiakkaiden vesihuollon riskit kunnissa"}, {}, 1.0},
           {"six tokens with two known fall short",
            {"Kartoitamme kotihoidon vesihuollon riskit kunnissa nopeasti"}, {}, 0.0},
           {"a blank entry counts as unanswered", {"", "Kotihoidon"}, {}, 0.5},
           {"one of three unanswered", {"Kotihoidon", "Asiakkaiden kokemuksia", "Vesihuolto"}, {}, 2.0 / 3.0},
       }) {
    SCOPED_TRACE(c.name);
    // The payload is copied so that sections appended by one case never leak into the next.
    OfferPayload p = plain;
    for (const OfferSection& s : c.extra_sections) p.sections.push_back(s);
    EXPECT_DOUBLE_EQ(requirement_coverage(c.requirements, p), c.expected);
  }
}

TEST(QualityReport, WorkPackageFieldsAreWholeWordsAndDashesAreMissing) {
  using Fields = std::array<bool, 5>;
  struct Case {
    std::string name;
    std::string language;
    std::vector<std::string> paragraphs;
    Fields expected;
  };
  // Field detection works on whole words across languages. It accepts bold markers and labels
  // followed by text in brackets, and a label left empty takes its content from the bullet line
  // below. A dash, an en dash or nothing after the label counts as missing. Inflected forms such
  // as "Tavoitteena" do not match. In the Swedish case, the diacritic-free "mal" inside "normaali"
  // or "malli" must not count as the objective, while "Mål:" does.
  for (const Case& c : std::vector<Case>{
           {"all five labelled", "fi", five_fields("fi"), {true, true, true, true, true}},
           {"labels in another language and with bold, content as bullets", "fi",
            {"**Objective** Kartoittaa.", "Sisältö:", "- Haastattelut", "Deliverable (Tuotos): Raportti",
             "Schedule: Kevät", "Resources: Tutkija"},
            {true, true, true, true, true}},
           {"a dash, an en dash or nothing after the label is missing", "fi",
            {"Tavoite: Kartoittaa.", "Sisältö: -", "Tuotos: –", "Aikataulu:", "Resurssit: Tutkija."},
            {true, false, false, false, true}},
           {"aliases in running text count", "fi",
            {"Työpaketin tavoite ja sisältö sovitaan; tuotos on raportti, aikataulu kevät ja resurssit kaksi."},
            {true, true, true, true, true}},
           {"inflected forms are other words", "fi",
            {"Tavoitteena on kartoittaa, aikataulutus sovitaan ja resurssien käyttö kuvataan."},
            {false, false, false, false, false}},
           {"mal is not found in malli or normaali", "sv",
            {"En normaali malli.", "Innehåll: Intervjuer", "Leverans: Rapport", "Tidsplan: Vår", "Resurser: Team"},
            {false, true, true, true, true}},
           {"mål is", "sv", {"Mål: Kartlägga"}, {true, false, false, false, false}},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<WorkPackageSectionFinding> found =
        detect_work_package_sections(payload_of({section("Työpaketti 1: Kartoitus", c.paragraphs)}, c.language));
    // Asserting exactly one finding guards the found[0] accesses below.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fields, c.expected);
    // In every case here, complete and operational_complete agree, and both are true only when all
    // five fields are found.
    const bool all = c.expected == Fields{true, true, true, true, true};
    EXPECT_EQ(found[0].complete, all);
    EXPECT_EQ(found[0].operational_complete, all);
  }
}

TEST(QualityReport, WorkPackageSectionTitles) {
  // Accepted titles carry a number after "Työpaketti"/"Tyopaketti", "TP" (with or without a
  // space), "Work package" or "Arbetspaket", optionally after a chapter number. The collective,
  // plural, "TPX" and unnumbered forms are rejected. Findings keep the order of the sections.
  std::vector<std::string> titles = {"Työpaketti 3: Analyysi", "2. Tyopaketti 4", "TP5 Raportointi", "tp 6",
                                     "Work package 7", "Arbetspaket 8: Rapport", "Työpakettien kokonaisuus",
                                     "TPX Muu", "2.4 Työpaketit", "Työpaketti"};
  std::vector<OfferSection> sections;
  for (const std::string& t : titles) sections.push_back(section(t, five_fields("fi")));
  std::vector<std::string> detected;
  for (const WorkPackageSectionFinding& f : detect_work_package_sections(payload_of(sections))) {
    detected.push_back(f.title);
  }
  EXPECT_EQ(detected, (std::vector<std::string>{"Työpaketti 3: Analyysi", "2. Tyopaketti 4", "TP5 Raportointi", "tp 6",
                                                "Work package 7", "Arbetspaket 8: Rapport"}));
  // The title comes back trimmed with inner spaces collapsed (" Työpaketti  1 " → "Työpaketti 1"),
  // and the fields serialise as an object keyed by the diacritic-free names.
  WorkPackageSectionFinding one = detect_work_package_sections(payload_of({section(" Työpaketti  1 ", {"Tavoite: x"})}))[0];
  EXPECT_EQ(to_json(one), Json::parse(R"({"title": "Työpaketti 1", "fields": {"tavoite": true, "sisalto": false,
      "tuotos": false, "aikataulu": false, "resurssit": false}, "complete": false, "operational_complete": false})"));
}

TEST(QualityReport, LocationsMatricesAndSimilarity) {
  struct Location {
    std::string title;
    std::string location;
    bool expected;
  };
  // "Luvut 2-2.4" covers 2.3 as a range, and "Luku 5 / Liitteet" still matches chapter 5. "Luvut 3
  // ja 7" does not match chapter 7, while "Luku 7" does. An empty title or a blank location never
  // matches.
  for (const Location& c : std::vector<Location>{{"4. Aikataulu", "Luku 4", true},
                                                 {"5. Henkilöstö ja resurssit", "Luku 5 / Liitteet", true},
                                                 {"2.3 Menetelmät", "Luvut 2-2.4", true},
                                                 {"7. Hinta ja muut ehdot", "Luvut 3 ja 7", false},
                                                 {"7. Hinta ja muut ehdot", "Luku 7", true},
                                                 {"6. Ohjaus, raportointi ja laatu", "Luku 6", false},
                                                 {"Luku 6", "luku 6", true},
                                                 {"", "Luku 4", false},
                                                 {"4. Aikataulu", " ", false}}) {
    EXPECT_EQ(section_title_matches_location(c.title, c.location), c.expected) << c.title << " / " << c.location;
  }

  // One row points at chapter 6 and one has no location at all, so it can only be answered by its
  // words.
  const std::vector<ScoringRow> rows = {{"Vesihuollon riskikartoitus", "", "Luku 6"},
                                        {"Referenssien laajuus", "", ""}};
  // An empty matrix counts as fully covered, mirroring requirement_coverage.
  EXPECT_DOUBLE_EQ(matrix_coverage({}, payload_of({})), 1.0);
  EXPECT_DOUBLE_EQ(matrix_coverage(rows, payload_of({section("7. Hinta ja muut ehdot", {"Kiinteä hinta."})})), 0.0);
  EXPECT_DOUBLE_EQ(
      matrix_coverage(rows, payload_of({section("7. Price and other terms", {"Fixed price."})}, "en")), 1.0);
  // The body text "Referenssien kuvaus" answers the second row by its words alone: 1 of 2.
  EXPECT_DOUBLE_EQ(matrix_coverage(rows, payload_of({section("6. Ohjaus", {"Referenssien kuvaus."})})), 0.5);
  // A title that is literally "Luku 6" answers the first row through its location: again 1 of 2.
  EXPECT_DOUBLE_EQ(matrix_coverage(rows, payload_of({section("Luku 6", {"x"})})), 0.5);

  // Fewer than two texts give 0, and two identical texts give 1.
  EXPECT_DOUBLE_EQ(average_jaccard_similarity({}), 0.0);
  EXPECT_DOUBLE_EQ(average_jaccard_similarity({"Sama teksti tässä"}), 0.0);
  EXPECT_DOUBLE_EQ(average_jaccard_similarity({"Sama teksti tässä", "Sama teksti tässä"}), 1.0);
  // The average equals the first pair's 1/3 (one shared word among three distinct ones), so the
  // all-digit text adds no pair to the average.
  EXPECT_DOUBLE_EQ(average_jaccard_similarity({"aaaa bbbb", "bbbb cccc", "1 2 3"}), 1.0 / 3.0);
}

TEST(QualityReport, CompletenessTargetsGrowWithTheSources) {
  struct Case {
    long long source_words;
    std::vector<std::string> offer_structure;
    CompletenessTargets expected;
  };
  const std::vector<std::string> eight = {"Toteutussuunnitelma", "Aikataulu", "Henkilöstö", "Tavoiteltavat lopputulokset",
                                          "Menetelmät ja aineistot", "Laadunvarmistus ja raportointi",
                                          "Riskien hallinta", "Viestintä ja vuorovaikutus"};
  // Targets are listed as {sections, paragraphs, words, work packages}. 1400 and 1500 source words
  // give the same capped values, and 500 gives the floor. With no structure items the section
  // minimum is 9; one item gives 6 and eight items give 10.
  for (const Case& c : std::vector<Case>{{1500, {}, {11, 28, 2400, 4}},
                                         {1400, {}, {11, 28, 2400, 4}},
                                         {1000, {}, {10, 24, 2100, 4}},
                                         {700, {}, {9, 18, 1650, 3}},
                                         {500, {}, {9, 12, 1000, 3}},
                                         {500, {"Aikataulu"}, {6, 12, 1000, 3}},
                                         {500, eight, {10, 12, 1000, 3}}}) {
    ProcurementSignals signals;
    signals.offer_structure = c.offer_structure;
    // Targets are compared through to_json, so the test also pins their JSON field names.
    CompletenessReport r = evaluate_payload_completeness(payload_of({}), assets_of(c.source_words), signals);
    EXPECT_EQ(to_json(r.targets), to_json(c.expected)) << c.source_words << " words, "
                                                      << c.offer_structure.size() << " items";
  }
}

TEST(QualityReport, EmptyDraftGivesFiniteReportsWithEveryFinding) {
  // With no sections, no assets and no signals, all counts are zero and the five issues come in a
  // fixed order. Structure coverage is 0.00 while scope coverage stays 1.0.
  CompletenessReport completeness = evaluate_payload_completeness(payload_of({}), {}, ProcurementSignals{});
  EXPECT_EQ(to_json(completeness), Json::parse(R"({
    "ok": false,
    "issues": ["Liian vähän osioita (0 < 9).", "Liian vähän kappaleita (0 < 12).", "Sisältö liian lyhyt (0 sanaa < 1000).",
               "Tarjouspyynnön rakennekohteita puuttuu (kattavuus 0.00).", "Työpaketteja liian vähän (0 < 3)."],
    "section_count": 0, "paragraph_count": 0, "word_count": 0, "source_word_count": 0,
    "work_package_count": 0, "complete_work_package_count": 0,
    "targets": {"min_sections": 9, "min_paragraphs": 12, "min_words": 1000, "min_work_packages": 3},
    "offer_structure_coverage": 0.0, "scope_coverage": 1.0, "procurement_process_contamination_count": 0})"));

  // With everything empty, each coverage defaults to 1.0 and deduplication to 1.0, but the
  // opening, method and work-package findings are still raised as fatal.
  QualityReportV2 quality = build_quality_report_v2(OfferPayload{}, ProcurementBrief{}, OfferPlan{});
  const Json json = to_json(quality);
  EXPECT_EQ(json, Json::parse(R"({
    "opening_present": false, "service_decomposition_coverage": 1.0, "mandatory_requirement_coverage": 1.0,
    "scored_criteria_coverage": 1.0, "method_specificity_score": 0.0, "work_package_operationality_score": 0.0,
    "contextual_understanding_score": 0.0, "deduplication_score": 1.0, "procurement_process_contamination_count": 0,
    "fatal_issues": ["Tarjouksen alku ei vielä kuvaa riittävän selvästi hankinnan kohdetta, palvelun sisältöä, tavoitteita ja taustaa.",
                     "Menetelmäkuvaus on liian yleistasoinen suhteessa tarjouspyynnön tarpeeseen.",
                     "Kaikissa työpaketeissa ei ole vielä operatiivista rakennetta (Tavoite, Sisältö, Tuotos, Aikataulu, Resurssit)."],
    "nonfatal_warnings": ["Tausta- ja toimintaympäristöymmärrys jää osin ohueksi."],
    "ok": false})"));
  // The serialised text contains no null, so every field holds a value even when every count is
  // zero.
  EXPECT_EQ(json.dump().find("null"), std::string::npos);
}

TEST(QualityReport, SmallDraftScoredOnEveryMeasure) {
  // Methods: aineistonkeruu, kysely, haastattel, analy, vaihe and two
  // numbers: 5/8 + 2/10. Neighbour similarities 0, 1/25, 4/23, 1/14.
  // Context: 7 of the brief's 13 tokens.
  const Json quality = to_json(build_quality_report_v2(small_draft(), small_brief(), small_plan(), {}));
  // Deduplication is 1 minus the mean neighbour similarity: (0 + 1/25 + 4/23 + 1/14) / 4 ≈ 0.071,
  // which gives 0.929. Context is 7/13 = 0.538, and the single procedure sentence in package 2
  // gives a contamination count of 1.
  EXPECT_EQ(quality, Json::parse(R"({
    "opening_present": true, "service_decomposition_coverage": 0.5, "mandatory_requirement_coverage": 0.667,
    "scored_criteria_coverage": 0.5, "method_specificity_score": 0.825, "work_package_operationality_score": 0.5,
    "contextual_understanding_score": 0.538, "deduplication_score": 0.929, "procurement_process_contamination_count": 1,
    "fatal_issues": ["Kaikkiin vaatimuksiin ei vastata eksplisiittisesti (kattavuus 0.67).",
                     "Kaikissa työpaketeissa ei ole vielä operatiivista rakennetta (Tavoite, Sisältö, Tuotos, Aikataulu, Resurssit).",
                     "Menetelmä- tai työpakettiosioissa on hankintamenettelyn vaiheita toimeksiannon substanssin sijaan (Työpaketti 2: Raportointi)."],
    "nonfatal_warnings": ["Kaikki arvioitavat asiat eivät vielä näy eksplisiittisesti (kattavuus 0.50)."],
    "ok": false})"));

  ProcurementSignals signals;
  // Four structure items lower min_sections to 8, and the draft covers two of them (0.50). At 300
  // source words the other targets match the 500-word floor, and the 13 paragraphs clear the
  // minimum of 12, so no paragraph issue appears.
  signals.offer_structure = {"Toteutussuunnitelma ja menetelmät", "Aikataulu", "Henkilöstö", "Hinta"};
  signals.scope_requirements = {"Asiakaskysely kotihoidon asiakkaille", "Kustannusvertailu kuntien välillä"};
  const Json completeness =
      to_json(evaluate_payload_completeness(small_draft(), assets_of(300), signals, small_brief(), small_plan()));
  EXPECT_EQ(completeness, Json::parse(R"({
    "ok": false,
    "issues": ["Liian vähän osioita (5 < 8).", "Sisältö liian lyhyt (60 sanaa < 1000).",
               "Tarjouspyynnön rakennekohteita puuttuu (kattavuus 0.50).",
               "Hankinnan osa-alueiden käsittely on puutteellinen (kattavuus 0.50).",
               "Työpaketteja liian vähän (2 < 3).",
               "Työpaketeista puuttuu vaadittuja osia (tavoite/sisältö/tuotos/aikataulu/resurssit): Työpaketti 2: Raportointi.",
               "Menetelmä- tai työpakettiosisältö sisältää hankintamenettelyn vaiheita toimeksiannon substanssin sijaan: Työpaketti 2: Raportointi."],
    "section_count": 5, "paragraph_count": 13, "word_count": 60, "source_word_count": 300,
    "work_package_count": 2, "complete_work_package_count": 1,
    "targets": {"min_sections": 8, "min_paragraphs": 12, "min_words": 1000, "min_work_packages": 3},
    "offer_structure_coverage": 0.5, "scope_coverage": 0.5, "procurement_process_contamination_count": 1})"));
}

TEST(QualityReport, FindingsAppearAndVanishAtTheirThresholds) {
  // fatal_of reuses small_brief, so its three mandatory requirements are the ones being scored.
  auto fatal_of = [](const OfferPayload& p) { return build_quality_report_v2(p, small_brief(), OfferPlan{}).fatal_issues; };
  auto has = [](const std::vector<std::string>& list, std::string_view prefix) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.starts_with(prefix); });
  };
  constexpr std::string_view kMethods = "Menetelmäkuvaus on liian yleistasoinen";

  // Five markers and three numbers: 5/8 + 3/10.
  OfferPayload methods = payload_of({section("2.3 Menetelmät", {"Haastattelu, kysely ja analyysi kohderyhmä kerrallaan "
                                                               "kolmessa vaiheessa: 12 haastattelua, 300 vastaajaa, 4 kuntaa."})});
  QualityReportV2 r = build_quality_report_v2(methods, small_brief(), OfferPlan{});
  EXPECT_DOUBLE_EQ(r.method_specificity_score, 0.925);
  EXPECT_FALSE(has(r.fatal_issues, kMethods));
  // Two markers and no numbers: 0.25.
  methods.sections[0].paragraphs = {"Haastattelut ja kysely."};
  r = build_quality_report_v2(methods, small_brief(), OfferPlan{});
  EXPECT_DOUBLE_EQ(r.method_specificity_score, 0.25);
  EXPECT_TRUE(has(r.fatal_issues, kMethods));
  // Numbers glued to letters are not free-standing: E12 and 3a.
  methods.sections[0].paragraphs = {"Haastattelut ja kysely (E12, 3a, 7)."};
  // Only the free-standing 7 counts as a number, so the score is 2/8 + 1/10 = 0.35.
  EXPECT_DOUBLE_EQ(build_quality_report_v2(methods, small_brief(), OfferPlan{}).method_specificity_score, 0.35);

  // Two sections with the same text repeat each other wholly.
  OfferPayload twins = payload_of({section("Osio", {"Sama teksti molemmissa osioissa."}),
                                   section("Osio", {"Sama teksti molemmissa osioissa."})});
  r = build_quality_report_v2(twins, small_brief(), OfferPlan{});
  // Two identical neighbours make the single similarity 1, so the deduplication score drops to 0
  // and the repetition warning is added last.
  EXPECT_DOUBLE_EQ(r.deduplication_score, 0.0);
  EXPECT_EQ(r.nonfatal_warnings.back(), "Osioiden välillä on liikaa toistoa.");

  // Without mandatory requirements nothing is asked; every package complete
  // clears the operationality finding.
  ProcurementBrief no_requirements = small_brief();
  no_requirements.mandatory_requirements.clear();
  OfferPayload packages = payload_of({section("Työpaketti 1: A", five_fields("fi")),
                                      section("Työpaketti 2: B", five_fields("fi"))});
  r = build_quality_report_v2(packages, no_requirements, OfferPlan{});
  EXPECT_DOUBLE_EQ(r.mandatory_requirement_coverage, 1.0);
  EXPECT_DOUBLE_EQ(r.work_package_operationality_score, 1.0);
  EXPECT_FALSE(has(r.fatal_issues, "Kaikkiin vaatimuksiin"));
  EXPECT_FALSE(has(r.fatal_issues, "Kaikissa työpaketeissa"));
  // With them, the schedule and the memo are found among the package texts.
  EXPECT_TRUE(has(fatal_of(packages), "Kaikkiin vaatimuksiin ei vastata eksplisiittisesti (kattavuus 0.67)."));
}

TEST(QualityReport, CompletenessOfOffersInOtherLanguagesAndLongLists) {
  // An English offer with six package sections against a plan of five: the
  // scope coverage becomes 6/5.
  std::vector<OfferSection> sections;
  for (int i = 1; i <= 6; ++i) sections.push_back(section("Work package " + std::to_string(i), five_fields("en")));
  OfferPlan plan;
  // Only the number of planned packages matters here; the five entries stay default.
  plan.operational_work_packages.resize(5);
  ProcurementSignals signals;
  signals.scope_requirements = {"Kustannusvertailu kuntien välillä"};
  CompletenessReport english =
      evaluate_payload_completeness(payload_of(sections, "en"), assets_of(1000), signals, ProcurementBrief{}, plan);
  // Six English packages against five planned ones give 6/5 = 1.2, which is not capped at 1, so no
  // scope issue is raised.
  EXPECT_DOUBLE_EQ(english.scope_coverage, 1.2);
  EXPECT_EQ(english.complete_work_package_count, 6);
  EXPECT_FALSE(std::any_of(english.issues.begin(), english.issues.end(),
                           [](const std::string& s) { return s.starts_with("Hankinnan osa-alueiden"); }));
  // The same in Finnish keeps the plain coverage.
  CompletenessReport finnish =
      evaluate_payload_completeness(payload_of(sections, "fi"), assets_of(1000), signals, ProcurementBrief{}, plan);
  // With Finnish, the scope requirement text is looked for in the offer and is not found, so
  // coverage is 0.
  EXPECT_DOUBLE_EQ(finnish.scope_coverage, 0.0);

  // The incomplete-package and contamination findings name the first four
  // sections only; scope falls back to the brief when the plan has no areas.
  std::vector<OfferSection> broken;
  for (int i = 1; i <= 5; ++i) {
    // Each package has only its objective plus a procedure sentence, so all five are incomplete
    // and all five are contaminated.
    broken.push_back(section("Työpaketti " + std::to_string(i), {"Tavoite: x", "Kysymysten vastaanotto päättyy."}));
  }
  ProcurementBrief brief;
  // The blank scope item counts in the denominator and the other item appears nowhere, so coverage
  // is 0/2, printed as 0.00.
  brief.service_scope_items = {"", "Vesihuollon riskikartoitus"};
  CompletenessReport r = evaluate_payload_completeness(payload_of(broken), assets_of(1000), ProcurementSignals{}, brief);
  // The checks read from the end, so at least three issues must exist before indexing back by
  // three.
  ASSERT_GE(r.issues.size(), 3u);
  EXPECT_EQ(r.issues[r.issues.size() - 3], "Hankinnan osa-alueiden käsittely on puutteellinen (kattavuus 0.00).");
  EXPECT_EQ(r.issues[r.issues.size() - 2],
            "Työpaketeista puuttuu vaadittuja osia (tavoite/sisältö/tuotos/aikataulu/resurssit): Työpaketti 1, "
            "Työpaketti 2, Työpaketti 3, Työpaketti 4.");
  EXPECT_EQ(r.issues.back(),
            "Menetelmä- tai työpakettiosisältö sisältää hankintamenettelyn vaiheita toimeksiannon substanssin sijaan: "
            "Työpaketti 1, Työpaketti 2, Työpaketti 3, Työpaketti 4.");
  // The count covers all five sections even though the messages above list only four names.
  EXPECT_EQ(r.procurement_process_contamination_count, 5);
  EXPECT_EQ(r.work_package_count, 5);
  // 1000 source words give a minimum of four packages, matching the 1000-word row of the targets
  // table.
  EXPECT_EQ(r.targets.min_work_packages, 4);
}

}  // namespace
}  // namespace quor
