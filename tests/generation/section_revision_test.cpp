/*
 * Tests the section revision helpers on small payloads built here. filler(), section() and
 * payload_of() build a proposal payload, and spec() builds the SectionSpec each section is
 * measured against. The measures report missing, thin, severely thin and prioritized specs. The
 * other helpers merge answered sections into a payload, batch specs, build the expansion prompt
 * and pair answers back to the titles that were sent. Word counts in the cases include the section
 * title, so each expected figure is the filler words plus the title's words.
 */
#include "offer/generation/section_revision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// n words of filler, no token shared with the required points below.
std::string filler(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::string("sana");
  return out;
}

Json section(const std::string& title, const std::vector<std::string>& paragraphs) {
  return Json{{"title", title}, {"paragraphs", paragraphs}};
}

Json payload_of(const std::vector<Json>& sections) {
  Json p = Json::object();
  p["title"] = "Tarjous";
  p["sections"] = sections;
  return p;
}

// Minimums are stored as given; the boundary cases expect a 0 to be measured as the default of 80
// words and 2 paragraphs.
SectionSpec spec(const std::string& title, int words, int paragraphs, std::vector<std::string> points = {}) {
  SectionSpec s;
  s.title = title;
  s.minimum_words = words;
  s.minimum_paragraphs = paragraphs;
  s.required_points = std::move(points);
  return s;
}

std::vector<std::string> titles(const SectionSpecs& specs) {
  std::vector<std::string> out;
  for (const SectionSpec& s : specs) out.push_back(s.title);
  return out;
}

// Four required points of two words each; the coverage test writes two of them into its
// paragraphs, a coverage of 0.5.
const std::vector<std::string> kMethodPoints = {"haastattelut asiakkaat", "kyselytutkimus vastaajat",
                                                "rekisteriaineisto analyysi", "työpaja sidosryhmät"};

TEST(SectionMeasures, ThinAndSevereBoundaries) {
  struct Case {
    const char* name;
    Json section;  // null: the section is absent
    SectionSpec spec;
    bool thin;
    bool severe;
  };
  // Title "Osio" counts as one word.
  std::vector<Case> cases = {
      {"absent", nullptr, spec("Osio", 80, 2), true, true},
      {"60 of 80 words: thin, not severe", section("Osio", {filler(30), filler(29)}), spec("Osio", 80, 2), true,
       false},
      {"68 words reach 0.85", section("Osio", {filler(40), filler(27)}), spec("Osio", 80, 2), false, false},
      {"55 words below 0.7", section("Osio", {filler(30), filler(24)}), spec("Osio", 80, 2), true, true},
      {"one paragraph of two: thin only", section("Osio", {filler(100)}), spec("Osio", 80, 2), true, false},
      {"two of four paragraphs: severe", section("Osio", {filler(50), filler(50)}), spec("Osio", 80, 4), true, true},
      {"blank paragraphs do not count", section("Osio", {filler(100), "  "}), spec("Osio", 80, 2), true, false},
      {"defaults 80 words and 2 paragraphs", section("Osio", {filler(30), filler(29)}), spec("Osio", 0, 0), true,
       false},
  };
  // Traced with the title word: 30 + 29 + 1 = 60 of 80 is 0.75, below 0.85 so thin but not below
  // 0.7 so not severe. 40 + 27 + 1 = 68 is exactly 0.85, so not thin. 30 + 24 + 1 = 55 is about
  // 0.69, so severe.
  for (const Case& c : cases) {
    // A null case section gives a payload with no sections, so the spec is measured as absent,
    // which is both thin and severe.
    Json payload = payload_of(c.section.is_null() ? std::vector<Json>{} : std::vector<Json>{c.section});
    SectionSpecs specs = {c.spec};
    EXPECT_EQ(thin_section_specs(payload, specs).size(), c.thin ? 1u : 0u) << c.name;
    EXPECT_EQ(severe_thin_section_specs(payload, specs).size(), c.severe ? 1u : 0u) << c.name;
  }
}

TEST(SectionMeasures, CoverageCountsOnlyForFinnishCriticalTitles) {
  // Long enough, but covers two of four required points (0.5).
  std::vector<std::string> paragraphs = {"Haastattelut tehdään asiakkaat mukaan lukien. " + filler(60),
                                         "Kyselytutkimus kerää vastaajat laajasti. " + filler(60)};
  // Each paragraph is its lead sentence plus 60 filler words and there are two, so only the 0.5
  // coverage can make this section thin.
  SectionSpecs finnish = {spec("2.3 Menetelmät", 100, 2, kMethodPoints)};
  Json fi = payload_of({section("2.3 Menetelmät", paragraphs)});
  // Under the Finnish title low coverage makes the section thin, but coverage alone does not make
  // it severe.
  EXPECT_EQ(thin_section_specs(fi, finnish).size(), 1u);
  EXPECT_TRUE(severe_thin_section_specs(fi, finnish).empty());

  // The same text under an English title is not measured for coverage, so nothing is reported.
  SectionSpecs english = {spec("2.3 Methods", 100, 2, kMethodPoints)};
  Json en = payload_of({section("2.3 Methods", paragraphs)});
  EXPECT_TRUE(thin_section_specs(en, english).empty());
  EXPECT_TRUE(severe_thin_section_specs(en, english).empty());
}

TEST(SectionMeasures, MatchingByNormalizedTitleTheLaterSectionCounts) {
  SectionSpecs specs = {spec("2.1 Tausta", 20, 1), spec("3. Tulokset", 20, 1), spec("  ", 20, 1)};
  // The first section matches "2.1 Tausta" once its spaces are collapsed and trimmed. "3.
  // tulokset" differs in case and does not match, so that spec counts as missing. The plain string
  // entry is not a record and changes nothing. The blank spec title appears in neither result.
  Json payload = payload_of({section(" 2.1   Tausta ", {filler(40)}), section("2.1 Tausta", {"lyhyt"}),
                             section("3. tulokset", {filler(40)}), Json("not a record")});
  EXPECT_EQ(titles(missing_section_specs(payload, specs)), std::vector<std::string>{"3. Tulokset"});
  // The later, short "2.1 Tausta" is the one measured.
  EXPECT_EQ(titles(thin_section_specs(payload, specs)), (std::vector<std::string>{"2.1 Tausta", "3. Tulokset"}));
}

TEST(SectionMeasures, PrioritizedOrderAndLimit) {
  // Liite A and B each have 24 + 24 + 2 title words = 50 of 100, a deficit of 50. 4. Aikataulu
  // adds 120 for its top-level number, giving 170. Liite D is absent with required points: 100 +
  // 80 = 180. Highest comes first, and ties keep spec order.
  SectionSpecs specs = {
      spec("Liite A", 100, 2),                   // 50 words short: 50
      spec("Liite B", 100, 2),                   // same deficit, later in the list
      spec("4. Aikataulu", 100, 2),              // 50 + top level 120
      spec("Liite C", 100, 2),                   // no deficit: dropped
      spec("Liite D", 100, 2, {"yksi kaksi"}),   // missing: 100 + 80
  };
  Json payload = payload_of({section("Liite A", {filler(24), filler(24)}), section("Liite B", {filler(24), filler(24)}),
                             section("4. Aikataulu", {filler(24), filler(24)}),
                             section("Liite C", {filler(60), filler(60)})});
  EXPECT_EQ(titles(prioritized_thin_section_specs(payload, specs)),
            (std::vector<std::string>{"Liite D", "4. Aikataulu", "Liite A", "Liite B"}));
  EXPECT_EQ(titles(prioritized_thin_section_specs(payload, specs, 2)),
            (std::vector<std::string>{"Liite D", "4. Aikataulu"}));
  // A limit of 0 still yields one spec rather than an empty list.
  EXPECT_EQ(prioritized_thin_section_specs(payload, specs, 0).size(), 1u);
}

TEST(SectionMerge, ReplacesInPlaceAppendsNewAndLaterUpdateWins) {
  Json base = payload_of({section("A", {"a"}), section("B", {"b"}), section("C", {"c"})});
  base["summary"] = "tiivistelmä";
  // Updates match by trimmed title. " B " replaces B where it stands, and the record without a
  // title is dropped. The second B and D overwrite the first ones. D and E, unknown to the base,
  // are appended in the order they are first seen.
  Json updates = Json::array({section(" B ", {"b1"}), section("D", {"d1"}), Json{{"paragraphs", {"x"}}},
                              section("B", {"b2"}), section("D", {"d2"}), section("E", {"e"})});
  Json merged = merge_payload_sections(base, updates);
  std::vector<std::string> got;
  for (const Json& s : merged["sections"]) got.push_back(json_text(s, "title") + "=" + s["paragraphs"][0].get<std::string>());
  EXPECT_EQ(got, (std::vector<std::string>{"A=a", "B=b2", "C=c", "D=d2", "E=e"}));
  EXPECT_EQ(merged["summary"], "tiivistelmä");
  EXPECT_EQ(base["sections"][1]["paragraphs"][0], "b");  // the base is not changed
}

TEST(SectionBatches, FixedSizeGroupsSkipUntitled) {
  // The untitled spec is left out before batching, so five titled specs in twos give [A, B], [C,
  // D], [E].
  SectionSpecs specs = {spec("A", 1, 1), spec("", 1, 1), spec("B", 1, 1), spec("C", 1, 1), spec("D", 1, 1),
                        spec("E", 1, 1)};
  std::vector<SectionSpecs> batches = chunk_section_specs(specs, 2);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(titles(batches[2]), std::vector<std::string>{"E"});
  // A batch size of 0 gives one batch per titled spec.
  EXPECT_EQ(chunk_section_specs(specs, 0).size(), 5u);
}

TEST(ExpansionPrompt, AsksForTheGivenSectionsWithTheirContext) {
  ProcurementBrief brief;
  brief.work_plan_page_limit = 4;
  SectionSpecs specs = {spec("2.3 Menetelmät", 360, 5, kMethodPoints)};
  // The blank paragraph is expected to be dropped from target_sections; the second section appears
  // only among existing_section_titles.
  Json current = payload_of({section("2.3 Menetelmät", {"Ensimmäinen kappale.", " ", "Toinen."}),
                             section("1. Yhteenveto", {"x"})});
  current["summary"] = std::string(500, 'a');
  SourceAssets sources = {SourceAsset{"tarjouspyynto.txt", "", "text/plain", "Menetelmät: haastattelut.", 3}};
  auto [system, user_text] =
      build_targeted_section_expansion_messages(current, specs, sources, "Painota laatua", "en", brief, OfferPlan{});
  EXPECT_EQ(system.rfind("You are a senior proposal writer. Expand only the requested sections in English.", 0), 0u);
  EXPECT_NE(system.find("limits the work plan to 4 pages"), std::string::npos);
  EXPECT_NE(system.find("roughly 1040 words"), std::string::npos);
  EXPECT_TRUE(system.ends_with("Return strictly valid JSON object with key sections only."));

  Json user = Json::parse(user_text);
  std::vector<std::string> keys;
  // The key order is checked, so the Json type must keep insertion order rather than sort keys.
  for (auto it = user.begin(); it != user.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"task", "instruction", "procurement_brief", "offer_plan",
                                            "chapter_constraints", "current_payload_context", "section_specs_to_expand",
                                            "chunk_context_hints", "sources", "output_contract"}));
  EXPECT_EQ(user["task"], "Expand thin or missing sections only");
  EXPECT_EQ(user["chapter_constraints"]["work_plan_page_limit"], 4);
  const Json& context = user["current_payload_context"];
  EXPECT_EQ(cp_length(json_text(context, "summary")), 400u);
  EXPECT_EQ(context["existing_section_titles"], (Json{"2.3 Menetelmät", "1. Yhteenveto"}));
  EXPECT_EQ(context["target_sections"],
            (Json::array({Json{{"title", "2.3 Menetelmät"}, {"paragraphs", {"Ensimmäinen kappale.", "Toinen."}}}})));
  EXPECT_EQ(user["sources"][0]["name"], "tarjouspyynto.txt");
  EXPECT_EQ(user["sources"][0]["word_count"], 3);

  // Without a page limit there are no constraints and no budget sentence.
  auto [plain, plain_user] =
      build_targeted_section_expansion_messages(current, specs, sources, "", "fi", ProcurementBrief{}, OfferPlan{});
  EXPECT_EQ(plain.find("limits the work plan"), std::string::npos);
  EXPECT_EQ(Json::parse(plain_user)["chapter_constraints"], Json::object());
}

TEST(SectionAnswers, PairedByTitleThenByPositionOnlyWhenCountsAgree) {
  // texts() maps each paired slot to its first paragraph, or "-" where no answer was paired.
  auto answer = [](const std::string& title, const std::string& text) {
    return Json{{"title", title}, {"paragraphs", {text}}};
  };
  auto texts = [](const std::vector<Json>& paired) {
    std::vector<std::string> out;
    for (const Json& p : paired) out.push_back(p.is_null() ? "-" : p["paragraphs"][0].get<std::string>());
    return out;
  };
  const std::vector<std::string> sent = {"A", " B ", "C"};
  struct Case {
    const char* name;
    Json answers;
    std::vector<std::string> expected;
  };
  // Three answers for three titles let X and Y fill the unmatched B and C slots in order. Two
  // answers for three allow no positional pairing. "Other" is named in the third argument as
  // another section's title, so it never fills a slot. Non-record entries and a non-array pair
  // nothing.
  std::vector<Case> cases = {
      {"titles in another order", Json::array({answer("C", "c"), answer("A", "a"), answer("B", "b")}), {"a", "b", "c"}},
      {"renamed ones fill the gaps in order",
       Json::array({answer("X", "b?"), answer("A", "a"), answer("Y", "c?")}), {"a", "b?", "c?"}},
      {"a dropped and a renamed one: no guessing", Json::array({answer("X", "?"), answer("C", "c")}), {"-", "-", "c"}},
      {"a title of another section is never a renamed one",
       Json::array({answer("A", "a"), answer("Other", "o"), answer("Z", "z")}), {"a", "-", "-"}},
      {"of two for one title the later wins", Json::array({answer("A", "a1"), answer("A", "a2")}), {"a2", "-", "-"}},
      {"records only", Json::array({"A", 3, answer("B", "b")}), {"-", "b", "-"}},
      {"not a list", Json::object(), {"-", "-", "-"}},
  };
  for (const Case& c : cases) {
    // The result has one slot per sent title, in the order sent.
    EXPECT_EQ(texts(pair_section_answers(sent, c.answers, {"Other"})), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quor
