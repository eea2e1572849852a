/*
 * Tests for offer payload normalization, in four groups: how section titles map to canonical keys
 * and are sorted and pruned, how raw model JSON or a typed payload is cleaned into an
 * OfferPayload, how the work plan schedules are rebuilt under a fixed clock, and which generation
 * notes and warnings reach the user. The small helpers at the top build sections from bare titles
 * and read the titles back, so most checks compare only title order. The schedule tests share a
 * fixture that pins the clock in SetUp and releases it in TearDown, so their month names do not
 * depend on when the suite runs. Several tests normalize a result a second time to show the output
 * is a fixed point.
 */
#include "offer/composition/offer_payload.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <tuple>

#include <gtest/gtest.h>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/clock.h"
#include "offer/sources/extract.h"
#include "offer/sources/languages.h"

namespace quor {
namespace {

// Paragraphs are taken as Json rather than strings so tests can mix numbers, null and blanks into
// a section and check what normalization keeps.
Json section(std::string_view title, std::vector<Json> paragraphs) {
  return Json{{"title", title}, {"paragraphs", Json(paragraphs)}};
}

// Reads back only the titles, so a whole sort or prune result can be checked against one expected
// vector.
std::vector<std::string> titles_of(const OfferPayload& payload) {
  std::vector<std::string> titles;
  for (const OfferSection& s : payload.sections) titles.push_back(s.title);
  return titles;
}

// Each section gets one paragraph made from its title and no evidence refs, so every section
// carries text and its paragraph shows which input it came from.
std::vector<OfferSection> sections_titled(const std::vector<std::string>& titles) {
  std::vector<OfferSection> out;
  for (const std::string& t : titles) out.push_back(OfferSection{t, {"Teksti: " + t}, {}});
  return out;
}

// Same as the payload overload, for the bare section vectors that sort_offer_sections and the
// pruner return.
std::vector<std::string> titles_of(const std::vector<OfferSection>& sections) {
  std::vector<std::string> titles;
  for (const OfferSection& s : sections) titles.push_back(s.title);
  return titles;
}

// ------------------------------------------------------------ section canon

TEST(SectionCanon, LocalizedTitlesKeyToThemselvesInEachLanguage) {
  // Every localized title of every canonical key must map back to that key in its own language,
  // and its priority's first element is pinned to 3.
  for (std::string_view language : {"fi", "en", "sv"}) {
    for (std::string_view key : CANONICAL_SECTION_KEYS) {
      std::string title = section_title(language, key);
      ASSERT_FALSE(title.empty()) << language << " " << key;
      EXPECT_EQ(canonical_section_key(title, language), key) << language << ": " << title;
      EXPECT_EQ(canonical_section_priority(title, key, language).first, 3) << title;
    }
  }
}

// Free titles as a model might write them; the table shows which cues yield a key and which yield
// none.
TEST(SectionCanon, KeysOfFreeTitles) {
  struct Case {
    const char* title;
    const char* language;
    const char* key;
  };
  // Work package numbers are read in all three languages and without diacritics ("tyopaketti 12").
  // The same Finnish title has a key under "fi" but none under "en", and unmatched or empty titles
  // give "".
  const Case cases[] = {
      {"Työpaketti 2: Tiedonkeruu", "fi", "work_package:2"},
      {"tyopaketti 12", "fi", "work_package:12"},
      {"Work package 3: Analysis", "en", "work_package:3"},
      {"Arbetspaket 1: Start", "sv", "work_package:1"},
      {"2. Tavoitteet ja aikataulu", "fi", "4.schedule"},  // token test beats the missing prefix
      {"1.2 Tausta", "fi", "1.summary"},
      {"2.2 Odotetut lopputulokset", "fi", "3.outputs"},
      {"2.2 Palvelukokonaisuus", "fi", "2.2.decomposition"},
      {"3.1 Loppuraportti", "fi", "3.outputs"},
      {"Tietosuoja ja henkilötietojen käsittely", "fi", "5.staff"},
      {"Laatu ja riskienhallinta", "fi", "6.governance"},
      {"Kokonaishinta", "fi", "7.price"},
      {"2. Hankinnan kohde ja tavoitteet", "fi", "2.scope"},
      {"2. Hankinnan kohde ja tavoitteet", "en", ""},  // exact-title test is per language
      {"2. Scope and objectives", "en", "2.scope"},
      {"Lähteet", "fi", ""},
      {"Osio 4", "fi", ""},
      {"", "fi", ""},
  };
  // The title and language are printed on failure, since several cases share a title.
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_section_key(c.title, c.language), c.key) << c.title << " / " << c.language;
  }
}

// The expected order is the canonical key order, with work packages 1, 2, 9 and 10 placed right
// after the methods title and the keyless titles at the end; 10 after 9 shows the packages sort by
// number, not by text.
TEST(SectionCanon, CanonicalOrderInEveryLanguage) {
  for (std::string_view language : {"fi", "en", "sv"}) {
    std::vector<std::string> expected;
    for (std::string_view key : CANONICAL_SECTION_KEYS) {
      expected.push_back(section_title(language, key));
      if (key == "2.3.methods") {
        for (int n : {1, 2, 9, 10}) expected.push_back(work_package_section_title(n, "Vaihe", language));
      }
    }
    expected.push_back("Lähteet");
    expected.push_back("Osio 4");
    // Reversing and then swapping two entries makes the input far from the expected order.
    std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
    std::swap(shuffled[2], shuffled[7]);
    EXPECT_EQ(titles_of(sort_offer_sections(sections_titled(shuffled))), expected) << language;
  }
}

// Both copies of "4. Aikataulu" survive, so sorting never prunes; the two 2.3 titles come out A
// before B although B came first. The Json overload drops entries that are not records, so a
// string and a number vanish and two sections remain.
TEST(SectionCanon, SortIsStableForEqualKeysAndDropsNonRecordsInJson) {
  auto sorted = sort_offer_sections(sections_titled({"4. Aikataulu", "2.3 B", "4. Aikataulu", "2.3 A"}));
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].title, "2.3 A");
  EXPECT_EQ(sorted[1].title, "2.3 B");
  Json json_sorted = sort_offer_sections(Json::array({section("3. X", {"a"}), "roska", 7, section("1. Y", {"b"})}));
  ASSERT_EQ(json_sorted.size(), 2u);
  EXPECT_EQ(json_sorted[0]["title"], "1. Y");
}

// Section and package numbers far beyond any integer type must neither break sorting (all three
// titles remain) nor produce a key; the huge package number gives "".
TEST(SectionCanon, HugeSectionNumbersDoNotOverflow) {
  auto sorted = sort_offer_sections(
      sections_titled({"99999999999999999999999. Liite", "2.99999999999999999999 Osa", "Työpaketti 99999999999999999999"}));
  EXPECT_EQ(sorted.size(), 3u);
  EXPECT_EQ(canonical_section_key("Työpaketti 99999999999999999999"), "");
}

// One pruning case: the input titles, the language they are judged in, and the titles expected to
// remain in order.
struct PruneCase {
  std::vector<std::string> titles;
  std::string language;
  std::vector<std::string> kept;
};

// Among titles of one key the shorter one wins in the first cases, a title in the requested
// language beats one in another, and equally long titles keep the earlier. The outputs case keeps
// the longer title, so length alone does not decide. Titles without a key are never pruned, even
// when repeated.
TEST(SectionCanon, DuplicatePruningKeepsTheBestTitlePerKey) {
  const PruneCase cases[] = {
      {{"2.3 Menetelmät ja aineistot", "2.3 Menetelmät"}, "fi", {"2.3 Menetelmät"}},
      {{"2.3 Menetelmät ja aineistot", "2.3 Toteutustapa"}, "fi", {"2.3 Toteutustapa"}},
      {{"2.3 Menetelmät", "2.3 Methods"}, "en", {"2.3 Methods"}},
      {{"2.3 Menetelmät", "2.3 Methods"}, "fi", {"2.3 Menetelmät"}},
      {{"2.2 Odotetut lopputulokset", "3. Lopputulokset ja tuotokset"}, "fi", {"3. Lopputulokset ja tuotokset"}},
      {{"Työpaketti 2: Tiedonkeruu ja analyysi", "Työpaketti 2: Tiedonkeruu"}, "fi", {"Työpaketti 2: Tiedonkeruu"}},
      {{"2.3 Abc", "2.3 Xyz"}, "fi", {"2.3 Abc"}},  // equally long: the earlier one
      {{"Lähteet", "Osio 4", "Lähteet"}, "fi", {"Lähteet", "Osio 4", "Lähteet"}},  // no key, no pruning
  };
  for (const PruneCase& c : cases) {
    EXPECT_EQ(titles_of(prune_duplicate_canonical_sections(sections_titled(c.titles), c.language)), c.kept)
        << c.titles.front() << " / " << c.language;
  }
}

// The outputs test is Finnish-only and collapses spaces, and "2.2 Odotetut lopputulokset" fails it
// even though it maps to the outputs key. Work package titles may have a number prefix and any
// case, but need a digit after the word.
TEST(SectionCanon, OutputsTitlesAndWorkPackageTitles) {
  EXPECT_TRUE(is_outputs_section_title("3. Lopputulokset ja tuotokset"));
  EXPECT_TRUE(is_outputs_section_title("  Tavoiteltavat   lopputulokset "));
  EXPECT_FALSE(is_outputs_section_title("3. Outputs and deliverables"));
  EXPECT_FALSE(is_outputs_section_title("2.2 Odotetut lopputulokset"));
  EXPECT_FALSE(is_outputs_section_title(""));
  EXPECT_TRUE(is_work_package_section_title("3. Työpaketti 2: Tiedonkeruu"));
  EXPECT_TRUE(is_work_package_section_title("WORK PACKAGE 4"));
  EXPECT_FALSE(is_work_package_section_title("Työpaketti kaksi"));
  EXPECT_EQ(work_package_section_title(2, "Tiedonkeruu", "sv"), "Arbetspaket 2: Tiedonkeruu");
}

// The first paragraph with a repeated "Kirjallinen analyysi:" opening stays as it is. Later ones
// get new labels, and their text after the colon is trimmed and lowercased; "Muu kappale" and a
// lone paragraph are untouched.
TEST(SectionCanon, OutputParagraphOpeningsAreVaried) {
  std::vector<std::string> paragraphs = {"Kirjallinen analyysi: Raportti", "Muu kappale",
                                         "Kirjallinen analyysi:   Tiivistelmä päättäjille",
                                         "Kirjallinen analyysi: Suositukset"};
  EXPECT_EQ(diversify_output_paragraph_openings(paragraphs),
            (std::vector<std::string>{"Kirjallinen analyysi: Raportti", "Muu kappale",
                                      "Päätöksenteon kooste: tiivistelmä päättäjille",
                                      "Kehittämissuositusten pohja: suositukset"}));
  std::vector<std::string> single = {"Kirjallinen analyysi: Raportti"};
  EXPECT_EQ(diversify_output_paragraph_openings(single), single);
}

// ------------------------------------------------------------ normalization

TEST(NormalizeOfferPayload, FieldsInCanonicalOrder) {
  // Even an empty object yields every field, in this fixed key order, with Finnish metadata, null
  // amounts and the placeholder tokens as defaults.
  Json out = to_json(normalize_offer_payload(Json::object(), "Tarjous"));
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "title", "summary", "sections", "pricing_placeholders", "assumptions",
                      "missing_information", "document_meta", "procurement_brief", "offer_plan",
                      "compliance_matrix", "scoring_matrix", "quality_report_v2", "pricing_cap_amount",
                      "pricing_cap_kind", "pricing_cap_source", "pricing_target_amount",
                      "instruction_overrides", "review_approved"}));
  EXPECT_EQ(out["title"], "Tarjous");
  EXPECT_EQ(out["document_meta"],
            Json::parse(R"({"client_name":"","document_date":"","valid_until":"","procurement_title":"",
              "language":"fi","offer_structure":[],"pricing_cap_amount":null,"pricing_cap_kind":"",
              "pricing_cap_source":"","pricing_target_amount":null})"));
  EXPECT_EQ(out["pricing_placeholders"],
            Json::parse(R"({"total":"[[HINTA_YHTEENSA]]","breakdown":"[[HINNOITTELURAKENNE]]",
              "terms":"[[KAUPALLISET_EHDOT]]"})"));
}

// Evidence markers are stripped in brackets, in parentheses or bare ("E4"), but not inside words
// such as "E18-moottoritien". A title left empty falls back to the given default, and a number
// becomes its text.
TEST(NormalizeOfferPayload, TitlesAndEvidenceMarkers) {
  struct Case {
    Json title;
    const char* expected;
  };
  const Case cases[] = {
      {Json(), "Tarjousluonnos"},
      {"   ", "Tarjousluonnos"},
      {"[E1, E2] (E3)", "Tarjousluonnos"},  // only markers: the default title
      {"E4", "Tarjousluonnos"},
      {"Selvitys [E2] E18-moottoritien liikenteestä E5", "Selvitys E18-moottoritien liikenteestä"},
      {42, "42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_offer_payload(Json{{"title", c.title}}, DRAFT_FALLBACK_TITLE).title, c.expected)
        << c.title.dump();
  }
  // Removing "(E1)" and "E12" from the summary leaves "Tiivistelmä ja." with no space before the
  // period. The paragraph holding only "[E9]" is dropped, while "BE12" survives as part of a word.
  OfferPayload out = normalize_offer_payload(
      Json{{"summary", "Tiivistelmä (E1) ja E12."},
           {"sections", {section("2.1 Tausta [E3]", {"E18-moottoritie ja BE12 ovat tekstiä (E7).", "[E9]"})}}},
      "Tarjous");
  EXPECT_EQ(out.summary, "Tiivistelmä ja.");
  ASSERT_EQ(out.sections.size(), 1u);
  EXPECT_EQ(out.sections[0].title, "2.1 Tausta");
  EXPECT_EQ(out.sections[0].paragraphs, std::vector<std::string>{"E18-moottoritie ja BE12 ovat tekstiä."});
}

// Each input section tests one rule: a bare string is dropped, and an untitled or marker-only
// title becomes "Osio N", with N its 1-based input position (3 and 9). "4. Aikataulu" has only
// blank paragraphs and the summary section's paragraphs are not a list, so both vanish. The longer
// 2.3 title is pruned.
TEST(NormalizeOfferPayload, SectionsAreCleanedSortedAndPruned) {
  Json input = {
      {"sections",
       {section("Lähteet", {"Lähde 1"}), "ei osio", Json{{"paragraphs", {"Nimetön osio"}}},
        section("2.3 Menetelmät ja aineistot", {"Vanha"}), section("2.3 Menetelmät", {"Uusi", 5, nullptr, "  "}),
        section("4. Aikataulu", {"   ", ""}), section("Työpaketti 10: Raportointi", {"x"}),
        section("Työpaketti 9: Analyysi", {"y"}), Json{{"title", "[E1]"}, {"paragraphs", {"z"}}},
        Json{{"title", "1. Tarjouksen yhteenveto"}, {"paragraphs", "ei lista"}},
        Json{{"title", "2.1 Tausta"}, {"paragraphs", {"t"}}, {"evidence_refs", {" E1 ", "", 3, true}}}}}};
  OfferPayload out = normalize_offer_payload(input, "Tarjous");
  EXPECT_EQ(titles_of(out), (std::vector<std::string>{"2.1 Tausta", "2.3 Menetelmät", "Työpaketti 9: Analyysi",
                                                       "Työpaketti 10: Raportointi", "Lähteet", "Osio 3",
                                                       "Osio 9"}));
  // Evidence refs are trimmed, empty ones and booleans are dropped, and the number 3 becomes "3".
  EXPECT_EQ(out.sections[0].evidence_refs, (std::vector<std::string>{"E1", "3"}));
  // Numbers in paragraphs become text, while null and blank paragraphs are removed.
  EXPECT_EQ(out.sections[1].paragraphs, (std::vector<std::string>{"Uusi", "5"}));
  EXPECT_TRUE(payload_has_content_sections(out));
}

// In an approved payload the losing section of a key is merged into the winner: the privacy
// section joins "5. Henkilöstö" without repeating "Tiimi.", and the final report joins the outputs
// section with its repeated opening relabelled.
TEST(NormalizeOfferPayload, ApprovedPayloadMergesCollidingSectionsInsteadOfDroppingThem) {
  Json input = {
      {"review_approved", true},
      {"sections",
       {section("5. Henkilöstö ja resurssit", {"Tiimi.", "Vastuut."}),
        section("Tietosuoja ja henkilötietojen käsittely", {"Henkilötiedot käsitellään luottamuksellisesti.", "Tiimi."}),
        section("3. Lopputulokset ja tuotokset", {"Kirjallinen analyysi: Raportti."}),
        section("3.1 Loppuraportti", {"Kirjallinen analyysi: Loppuraportti luovutetaan kesäkuussa."})}}};
  OfferPayload approved = normalize_offer_payload(input, EXPORT_FALLBACK_TITLE);
  ASSERT_EQ(titles_of(approved), (std::vector<std::string>{"3. Lopputulokset ja tuotokset", "5. Henkilöstö ja resurssit"}));
  EXPECT_EQ(approved.sections[0].paragraphs,
            (std::vector<std::string>{"Kirjallinen analyysi: Raportti.",
                                      "Päätöksenteon kooste: loppuraportti luovutetaan kesäkuussa."}));
  EXPECT_EQ(approved.sections[1].paragraphs,
            (std::vector<std::string>{"Tiimi.", "Vastuut.", "Henkilötiedot käsitellään luottamuksellisesti."}));
  // A second pass over the merged result must change nothing, so merging is done once and stays
  // stable.
  EXPECT_EQ(normalize_offer_payload(approved, EXPORT_FALLBACK_TITLE).sections, approved.sections);

  // A draft that nobody approved yet keeps only the best section of a key.
  input["review_approved"] = false;
  OfferPayload draft = normalize_offer_payload(input, DRAFT_FALLBACK_TITLE);
  EXPECT_EQ(draft.sections[1].paragraphs, (std::vector<std::string>{"Tiimi.", "Vastuut."}));
}

// Placeholders and metadata given as text are replaced by defaults, and the metadata language then
// comes from the payload's "sv".
TEST(NormalizeOfferPayload, PricingPlaceholdersAndMetadataDefaults) {
  OfferPayload text_placeholders = normalize_offer_payload(
      Json{{"pricing_placeholders", "45 000 €"}, {"document_meta", "roska"}, {"language", "sv"}}, "Tarjous");
  EXPECT_EQ(text_placeholders.pricing_placeholders, PricingPlaceholders{});
  EXPECT_EQ(text_placeholders.document_meta.language, "sv");

  // Blank placeholders fall back to their token and unknown keys are ignored. Client names have
  // inner runs of spaces collapsed, and structure items are trimmed, emptied ones dropped and
  // numbers turned to text. A page limit inside document_meta is not carried over.
  OfferPayload partial = normalize_offer_payload(
      Json{{"pricing_placeholders", {{"total", " 45 000 € "}, {"breakdown", "  "}, {"extra", "x"}}},
           {"language", "EN"},
           {"document_meta",
            {{"client_name", " Kaupunki  Oy "}, {"language", "de"}, {"offer_structure", {" a ", "", 3}},
             {"work_plan_page_limit", 10}, {"due", "x"}}}},
      "Tarjous");
  EXPECT_EQ(partial.pricing_placeholders.total, "45 000 €");
  EXPECT_EQ(partial.pricing_placeholders.breakdown, "[[HINNOITTELURAKENNE]]");
  EXPECT_EQ(partial.document_meta.client_name, "Kaupunki Oy");
  EXPECT_EQ(partial.document_meta.language, "fi");  // unsupported metadata language wins over the payload's
  EXPECT_EQ(partial.document_meta.offer_structure, (std::vector<std::string>{"a", "3"}));
  EXPECT_FALSE(partial.document_meta.work_plan_page_limit.has_value());
}

// Each case sets the same value for cap and target, top-level and in the metadata. A top-level
// value that parses wins (" 42000.5 " over 85000), and "n/a" falls through to the metadata's
// "85000". NaN, infinities, overflow such as "1e400", blanks, booleans, "45 000", "+-5" and
// "12abc" all end as null.
TEST(NormalizeOfferPayload, AmountsAreFiniteNumbersOrNull) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Json top;
    Json meta;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"n/a", "85000", 85000.0},
      {" 42000.5 ", 85000, 42000.5},
      {"+1e3", nullptr, 1000.0},
      {"nan", "inf", std::nullopt},
      {"1e400", "-1e999", std::nullopt},
      {Json(std::nan("")), Json(inf), std::nullopt},
      {"", "  ", std::nullopt},
      {true, "45 000", std::nullopt},
      {"+-5", "12abc", std::nullopt},
  };
  for (const Case& c : cases) {
    Json input = {{"pricing_cap_amount", c.top},
                  {"pricing_target_amount", c.top},
                  {"document_meta", {{"pricing_cap_amount", c.meta}, {"pricing_target_amount", c.meta}}}};
    OfferPayload out = normalize_offer_payload(input, "Tarjous");
    EXPECT_EQ(out.pricing_cap_amount, c.expected) << c.top.dump() << " " << c.meta.dump();
    EXPECT_EQ(out.pricing_target_amount, c.expected) << c.top.dump();
    Json json = to_json(out);
    // Whatever the input, the JSON form holds only null or finite numbers, so writing it out never
    // yields an invalid number.
    for (const Json& amount : {json["pricing_cap_amount"], json["document_meta"]["pricing_target_amount"]}) {
      EXPECT_TRUE(amount.is_null() || std::isfinite(amount.get<double>())) << amount.dump();
    }
  }
  // A value taken from the metadata appears both there and at the top level, and is written as a
  // float ("85000.0").
  OfferPayload fallthrough = normalize_offer_payload(
      Json{{"pricing_cap_amount", "n/a"}, {"document_meta", {{"pricing_cap_amount", "85000"}}}}, "Tarjous");
  EXPECT_EQ(fallthrough.document_meta.pricing_cap_amount, 85000.0);
  EXPECT_EQ(to_json(fallthrough)["pricing_cap_amount"].dump(), "85000.0");
}

// List items are trimmed, inner spaces collapsed, and blanks dropped; the number 7 becomes "7". An
// empty missing_information lets the "missing_info" alias fill it. Matrix rows with a blank
// requirement or criterion, and rows that are not records, are dropped.
TEST(NormalizeOfferPayload, ListsMatricesAndCarriedRecords) {
  Json input = {
      {"assumptions", {" Oletus  1 ", "", 7}},
      {"missing_information", Json::array()},
      {"missing_info", {"Budjetti puuttuu"}},
      {"compliance_matrix", {{{"requirement", " CV "}, {"response_location", "Luku 5"}}, {{"requirement", " "}}, "x"}},
      {"scoring_matrix", {{{"criterion", "Laatu"}, {"response_strategy", 3}}, {{"criterion", ""}}}},
      {"procurement_brief", {{"background", "Tausta"}}},
      {"quality_report_v2", "ei tietue"},
      {"instruction_overrides", {{"pricing_target_amount", 40000}}},
      {"review_approved", "true"}};
  OfferPayload out = normalize_offer_payload(input, "Tarjous");
  EXPECT_EQ(out.assumptions, (std::vector<std::string>{"Oletus 1", "7"}));
  EXPECT_EQ(out.missing_information, std::vector<std::string>{"Budjetti puuttuu"});
  ASSERT_EQ(out.compliance_matrix.size(), 1u);
  EXPECT_EQ(out.compliance_matrix[0].requirement, "CV");
  ASSERT_EQ(out.scoring_matrix.size(), 1u);
  EXPECT_EQ(out.scoring_matrix[0].response_strategy, "3");
  // The brief and the overrides pass through as given, while a quality report that is not a record
  // becomes an empty object.
  EXPECT_EQ(out.procurement_brief, input["procurement_brief"]);
  EXPECT_EQ(out.quality_report_v2, Json::object());
  EXPECT_EQ(out.instruction_overrides, input["instruction_overrides"]);
  EXPECT_FALSE(out.review_approved);  // only a real boolean approves
}

// Model payloads as they come: every normalization of a normalized payload
// must give the same payload back.
const char* const MESSY_PAYLOADS[] = {
      R"({})",
      R"([1, 2, 3])",
      R"({"title": "  [E1] ", "summary": "Yhteenveto (E1, E2)  ja  muuta", "sections": "ei lista"})",
      R"({"title": "Tarjous E18-moottoritien selvityksestä", "review_approved": true,
          "sections": [
            {"title": "2.2 Odotetut lopputulokset", "paragraphs": ["Kirjallinen analyysi: A", "Kirjallinen analyysi: B"]},
            {"title": "3. Lopputulokset ja tuotokset", "paragraphs": ["Kirjallinen analyysi: C", "Kirjallinen analyysi: D"]},
            {"title": "3.1 Loppuraportti", "paragraphs": ["Kirjallinen analyysi: E"]},
            {"title": "Tietosuoja", "paragraphs": ["x"]},
            {"title": "Henkilöstö", "paragraphs": ["y", "x"]},
            {"paragraphs": ["nimetön"]}, null, 5]})",
      R"({"sections": [
            {"title": "2.3 Menetelmät ja aineistot", "paragraphs": ["a [E1]", "E2"], "evidence_refs": ["E1", " E2 "]},
            {"title": "2.3 Menetelmät", "paragraphs": ["b"]},
            {"title": "Työpaketti 2: Tiedonkeruu", "paragraphs": ["Tavoite: x"]},
            {"title": "Työpaketti 2", "paragraphs": ["Tavoite: y"]},
            {"title": "1. Työpaketti 3: Outo", "paragraphs": ["z"]},
            {"title": "  Lopputulokset   ja tuotokset ", "paragraphs": ["Kirjallinen analyysi: 1", "Kirjallinen analyysi:2"]}],
          "pricing_placeholders": {"total": 45000, "breakdown": "  ", "terms": null},
          "document_meta": {"language": "EN", "pricing_cap_amount": "1e400", "document_date": "5.3.2026",
                            "offer_structure": ["A", " ", "B"], "work_plan_page_limit": 8},
          "pricing_cap_amount": "n/a", "pricing_target_amount": "40000",
          "missing_info": ["puuttuu"], "assumptions": "ei lista",
          "offer_plan": {"operational_work_packages": [{"title": "Työpaketti 1: A", "schedule": "käsin"}, "x",
                                                       {"title": "Työpaketti 2: B"}]},
          "procurement_brief": {"schedule_constraints": ["Työ alkaa huhtikuussa 2026.", "Loppuraportti 30.9.2026."]}})",
      R"({"language": "sv", "document_meta": "roska", "pricing_placeholders": "roska",
          "sections": [{"title": "2.3 Metoder", "paragraphs": ["a"]}, {"title": "2.3 Methods", "paragraphs": ["b"]},
                       {"title": "Källor", "paragraphs": ["c"]}],
          "offer_plan": {"operational_work_packages": [{"title": "Arbetspaket 1"}]}, "procurement_brief": []})",
      R"({"title": "Tarjous:  Selvitys [E3]", "summary": null, "language": "fi",
          "document_meta": {"language": " sv ", "client_name": " Kunta\u00a0X ", "valid_until": 31122026,
                            "procurement_title": "  Hankinta  (E1)  "}})",
};

// Each messy payload is normalized, then normalized again both as JSON and through
// payload_from_json, under both fallback titles; all three JSON forms must be equal.
TEST(NormalizeOfferPayload, IsIdempotentOverMessyPayloads) {
  for (const char* text : MESSY_PAYLOADS) {
    Json input = Json::parse(text);
    for (std::string_view fallback : {DRAFT_FALLBACK_TITLE, EXPORT_FALLBACK_TITLE}) {
      Json once = to_json(normalize_offer_payload(input, fallback));
      Json twice = to_json(normalize_offer_payload(once, fallback));
      EXPECT_EQ(twice, once) << text;
      EXPECT_EQ(to_json(normalize_offer_payload(payload_from_json(once), fallback)), once) << text;
    }
  }
}

// normalize_offer_head must give the same title, summary and metadata text as the full
// normalization. std::tie compares the five fields in one check.
TEST(NormalizeOfferPayload, HeadIsTheWholeNormalizationsHead) {
  for (const char* text : MESSY_PAYLOADS) {
    Json input = Json::parse(text);
    for (std::string_view fallback : {DRAFT_FALLBACK_TITLE, EXPORT_FALLBACK_TITLE}) {
      OfferPayload whole = normalize_offer_payload(input, fallback);
      OfferPayload head = normalize_offer_head(input, fallback);
      EXPECT_EQ(head.title, whole.title) << text;
      EXPECT_EQ(head.summary, whole.summary) << text;
      const DocumentMeta& h = head.document_meta;
      const DocumentMeta& w = whole.document_meta;
      EXPECT_EQ(std::tie(h.language, h.client_name, h.document_date, h.valid_until, h.procurement_title),
                std::tie(w.language, w.client_name, w.document_date, w.valid_until, w.procurement_title))
          << text;
    }
  }
}

// The typed overload sorts sections as the JSON path does and fills the empty metadata language
// from the payload's "en". It also clears the top-level page limit and writes no top-level
// "language" key.
TEST(NormalizeOfferPayload, TypedAndJsonPathsAgree) {
  OfferPayload payload;
  payload.title = "Tarjous";
  payload.sections = {OfferSection{"4. Aikataulu", {"Kesäkuu"}, {}}, OfferSection{"1. Yhteenveto", {"x"}, {}}};
  payload.language = "en";
  payload.document_meta.language = "";
  payload.work_plan_page_limit = 12;
  OfferPayload out = normalize_offer_payload(payload, "Tarjous");
  EXPECT_EQ(titles_of(out), (std::vector<std::string>{"1. Yhteenveto", "4. Aikataulu"}));
  EXPECT_EQ(out.document_meta.language, "en");
  EXPECT_FALSE(out.work_plan_page_limit.has_value());
  EXPECT_FALSE(to_json(out).contains("language"));
}

// ------------------------------------------------------------ plan schedules

class PlanScheduleRefresh : public ::testing::Test {
 protected:
  // Pinning the clock makes the default schedule months repeatable; the comment below gives the
  // month this value falls in.
  void SetUp() override {
    // The export happens in December 2026.
    set_clock_for_tests([] { return 1797400000.0; });
  }
  // Passing null undoes the override, so the fixed time does not leak into later tests.
  void TearDown() override { set_clock_for_tests(nullptr); }

  // Four packages carry a hand-edited schedule and an extra field, and the brief has no schedule
  // constraints, so any schedule in the output must come from the refresh.
  static Json payload_with_plan(Json meta) {
    Json packages = Json::array();
    for (int i = 1; i <= 4; ++i) {
      packages.push_back({{"title", "Työpaketti " + std::to_string(i)}, {"schedule", "muokattu käsin"}, {"extra", i}});
    }
    return {{"document_meta", std::move(meta)},
            {"procurement_brief", {{"schedule_constraints", Json::array()}}},
            {"offer_plan", {{"operational_work_packages", packages}, {"narrative_sections", Json::array()}}}};
  }
};

// With document date 5.3.2026 the first package spans "Maaliskuu 2026 - Huhtikuu 2026" and the
// fourth is the single month "Elokuu 2026". The hand-edited text is replaced, while "extra" and
// "narrative_sections" are kept.
TEST_F(PlanScheduleRefresh, DefaultMonthsStartFromTheDraftsOwnDate) {
  OfferPayload out = normalize_offer_payload(payload_with_plan({{"document_date", "5.3.2026"}}), "Tarjous");
  const Json& packages = out.offer_plan["operational_work_packages"];
  ASSERT_EQ(packages.size(), 4u);
  EXPECT_EQ(packages[0]["schedule"], "Maaliskuu 2026 - Huhtikuu 2026");
  EXPECT_EQ(packages[3]["schedule"], "Elokuu 2026");
  EXPECT_EQ(packages[0]["extra"], 1);
  EXPECT_TRUE(out.offer_plan.contains("narrative_sections"));

  // Without a document date the caller's draft date (the run's creation) counts.
  NormalizeOptions options;
  // With no document date, 20.11.2025 from the options starts the first package at "Marraskuu 2025
  // - Joulukuu 2025".
  options.draft_date = Date{2025, 11, 20};
  OfferPayload undated = normalize_offer_payload(payload_with_plan(Json::object()), "Tarjous", options);
  EXPECT_EQ(undated.offer_plan["operational_work_packages"][0]["schedule"], "Marraskuu 2025 - Joulukuu 2025");
}

// If no package is a record, or the brief is not a record, the plan comes back unchanged; a plan
// that is not a record becomes an empty object.
TEST_F(PlanScheduleRefresh, PlansWithoutPackagesOrBriefStayUnchanged) {
  Json plan = {{"operational_work_packages", {"x", 3}}, {"other", true}};
  EXPECT_EQ(refresh_offer_plan_schedule_fields(plan, Json{{"schedule_constraints", Json::array()}}), plan);
  Json with_package = {{"operational_work_packages", {{{"title", "Työpaketti 1"}, {"schedule", "s"}}}}};
  EXPECT_EQ(refresh_offer_plan_schedule_fields(with_package, "ei tietue"), with_package);
  EXPECT_EQ(refresh_offer_plan_schedule_fields("ei tietue", Json::object()), Json::object());
}

// The tender fixture read into a brief and a plan, drafted in June 2026 and
// exported in December: a reviewer's payload keeps its sections, schedules
// and canonical form through every later normalization.
TEST_F(PlanScheduleRefresh, TenderFixtureDraftSurvivesExportNormalization) {
  // The fixture directory is a relative path, so it resolves against the working directory, and
  // each file's text is extracted before the brief is read.
  SourceAssets assets;
  for (const auto& entry : std::filesystem::directory_iterator("tests/fixtures/tender")) {
    SourceAsset asset;
    asset.name = entry.path().filename().string();
    asset.path = entry.path().string();
    asset.extracted_text = extract_text(asset.path);
    assets.push_back(asset);
  }
  ASSERT_FALSE(assets.empty());
  const ProcurementBrief brief = extract_procurement_brief(assets);
  const OfferPlan plan = build_offer_plan(brief, assets, "fi");
  // At least three packages are needed for the schedule and section checks below to mean anything.
  ASSERT_GE(plan.operational_work_packages.size(), 3u);

  // One Finnish section per canonical key, each with a marker to strip, plus one per work package;
  // none of them collide, so none should be pruned.
  Json sections = Json::array();
  for (std::string_view key : CANONICAL_SECTION_KEYS) {
    sections.push_back(section(section_title("fi", key), {"Teksti [E1] luvulle " + std::string(key) + "."}));
  }
  for (const WorkPackage& package : plan.operational_work_packages) {
    sections.push_back(section(package.title, {"Tavoite: " + package.purpose, "Aikataulu: " + package.schedule}));
  }
  Json draft = {{"title", "Kotona asumista tukevien palvelujen arviointi"},
                {"sections", sections},
                {"document_meta", {{"document_date", "10.6.2026"}, {"language", "fi"}}},
                {"procurement_brief", to_json(brief)},
                {"offer_plan", to_json(plan)}};
  const Json drafted = to_json(normalize_offer_payload(draft, DRAFT_FALLBACK_TITLE));
  // The section count equals keys plus packages, which shows no section was dropped or merged.
  // Every package then carries a non-empty schedule.
  EXPECT_EQ(drafted["sections"].size(), CANONICAL_SECTION_KEYS.size() + plan.operational_work_packages.size());
  const Json& packages = drafted["offer_plan"]["operational_work_packages"];
  ASSERT_EQ(packages.size(), plan.operational_work_packages.size());
  for (const Json& package : packages) EXPECT_FALSE(json_text(package, "schedule").empty());

  // Approving and exporting must keep sections and plan exactly as drafted, and a further export
  // pass must be a fixed point.
  Json approved = drafted;
  approved["review_approved"] = true;
  const Json exported = to_json(normalize_offer_payload(approved, EXPORT_FALLBACK_TITLE));
  EXPECT_EQ(exported["sections"], drafted["sections"]);
  EXPECT_EQ(exported["offer_plan"], drafted["offer_plan"]);
  EXPECT_EQ(to_json(normalize_offer_payload(exported, EXPORT_FALLBACK_TITLE)), exported);
}

// ------------------------------------------------------------ content, notes, warnings

TEST(PayloadContent, NeedsAParagraphWithText) {
  // A root that is not an object, blank or null paragraphs, and non-record sections give no
  // content. One non-empty paragraph is enough, and a normalized empty payload has none.
  EXPECT_FALSE(payload_has_content_sections(Json::parse(R"([])")));
  EXPECT_FALSE(payload_has_content_sections(Json::parse(R"({"sections": [{"paragraphs": ["  ", null]}, "x"]})")));
  EXPECT_TRUE(payload_has_content_sections(Json::parse(R"({"sections": [{"paragraphs": ["", "a"]}]})")));
  EXPECT_FALSE(payload_has_content_sections(normalize_offer_payload(Json::object(), "Tarjous")));
}

// Repair, fallback, success and outline notes are hidden, and blanks are dropped. The surviving
// note has its double space collapsed.
TEST(GenerationNotes, BenignNotesAreHidden) {
  std::vector<std::string> notes = {"JSON korjattiin automaattisesti.", "  ",
                                    "Outline fallback käytössä osioerälle 2.",
                                    "Outline valmis: 5 osiota jäsentyi.", "Pyyntö onnistui aiempien virheiden jälkeen.",
                                    "Osioerä  2: 1 pyydettyä osiota puuttui edelleen."};
  EXPECT_EQ(user_visible_generation_notes(notes),
            std::vector<std::string>{"Osioerä 2: 1 pyydettyä osiota puuttui edelleen."});
}

// Outline fallback warnings and "Muu varoitus." are not reasons. The two draft warnings differ
// only in spacing and count once, after collapsing.
TEST(GenerationNotes, FallbackReasons) {
  std::vector<std::string> warnings = {
      "Outline fallback käytössä: luonnos tehtiin fallback-tilassa.",
      "Draft-vaihe tuotti tyhjän sisältörungon. Käytettiin fallback-sisältöä.",
      "Draft-vaihe tuotti tyhjän  sisältörungon. Käytettiin fallback-sisältöä.", "Muu varoitus."};
  EXPECT_EQ(detect_fallback_reasons(warnings, Json{{"summary", "Tavallinen"}}),
            std::vector<std::string>{"Draft-vaihe tuotti tyhjän sisältörungon. Käytettiin fallback-sisältöä."});
  OfferPayload payload;
  // A summary mentioning fallback in any case yields a fixed reason, even with no warnings at all.
  payload.summary = "Tämä on FALLBACK-yhteenveto.";
  EXPECT_EQ(detect_fallback_reasons({}, payload),
            std::vector<std::string>{"Luonnoksen yhteenveto kertoo fallback-tilasta."});
  EXPECT_TRUE(detect_fallback_reasons({"Outline fallback käytössä."}, Json::object()).empty());
}

// The four messages in always_dropped vanish in every case, and blanks are dropped. Warnings are
// trimmed and collapsed, and duplicates are kept, so "Hintakatto puuttuu." appears twice. The
// draft note goes when the section restore is done (0 left), but both it and the restore note stay
// while sections are still missing (2 left).
TEST(GenerationNotes, NonActionableWarningsArePruned) {
  const std::string done = "Puuttuvien osioiden palautus: Puuttuvien osioiden erä 1 palautettu, jäljellä 0.";
  const std::string open = "Puuttuvien osioiden palautus: Puuttuvien osioiden erä 1 palautettu, jäljellä 2.";
  const std::string draft_note = "Draft-vaiheen huomioita: Osioerä 2: 1 pyydettyä osiota puuttui edelleen.";
  const std::vector<std::string> always_dropped = {
      "Täydennysvaihe ei tuottanut käytettävää sisältöä, säilytettiin päädraft.",
      "Kohdennettu täydennys onnistui 2 osiolle.", "Kielipolish ohitettiin.", "Kuratoitu lähdekerros lisättiin."};

  std::vector<std::string> warnings = always_dropped;
  warnings.insert(warnings.end(), {done, draft_note, "  Hintakatto   puuttuu. ", "", "Hintakatto puuttuu."});
  EXPECT_EQ(prune_non_actionable_generation_warnings(warnings),
            (std::vector<std::string>{"Hintakatto puuttuu.", "Hintakatto puuttuu."}));
  EXPECT_EQ(prune_non_actionable_generation_warnings({open, draft_note}), (std::vector<std::string>{open, draft_note}));
}

}  // namespace
}  // namespace quor
