/*
 * Pins how build_offer_section_specs turns a brief and an offer plan into per-chapter writing
 * specs, and how the chunk helpers choose evidence, source excerpts and brief or plan slices for a
 * group of specs. Most tests go through default_specs, which builds the plan from the same brief
 * first and then passes both by pointer, so the specs see one consistent brief. The page-limit
 * cases fix the word budgets a work-plan page limit imposes on chapter two. The chunk tests fix
 * the ordering, the deduplication and the code-point caps of the context each chunk receives.
 */
#include "offer/composition/section_specs.h"

#include <gtest/gtest.h>

#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// A fixed Finnish brief with five goals and two deliverables, in which only work_plan_page_limit
// varies. Any spec difference between calls therefore comes from the page limit, since the
// structure list and signals passed in are empty.
SectionSpecs default_specs(std::optional<int> page_limit = std::nullopt) {
  ProcurementBrief brief;
  brief.procurement_title = "Seurakuntayhtymän selvitys";
  brief.procurement_object = "Selvitys seurakuntien yhteistyön vaihtoehdoista";
  brief.client_goals = {"Tavoite yksi", "Tavoite kaksi", "Tavoite kolme", "Tavoite neljä", "Tavoite viisi"};
  brief.deliverables = {"Loppuraportti", "Väliraportti"};
  brief.work_plan_page_limit = page_limit;
  // The plan must exist before the specs are built, because build_offer_section_specs reads both
  // the brief and the plan.
  OfferPlan plan = build_offer_plan(brief, {}, "fi");
  return build_offer_section_specs({}, ProcurementSignals{}, &brief, &plan, "fi");
}

TEST(SectionSpecs, ElevenChaptersInGenerationOrder) {
  SectionSpecs specs = default_specs();
  // Generation order is not chapter numbering: the price chapter sits at index 9 and governance
  // comes last at index 10.
  ASSERT_EQ(specs.size(), 11u);
  EXPECT_EQ(specs[0].title, section_title("fi", "1.summary"));
  EXPECT_EQ(specs[9].title, section_title("fi", "7.price"));
  EXPECT_EQ(specs[10].title, section_title("fi", "6.governance"));
  int total = 0;
  for (const SectionSpec& s : specs) {
    total += s.minimum_words;
    // Without a page limit no chapter gets a word ceiling, and no chapter asks for more than eight
    // required points.
    EXPECT_FALSE(s.maximum_words.has_value());
    EXPECT_LE(s.required_points.size(), 8u);
  }
  // The sum of every chapter minimum is pinned, so changing any single default minimum fails here.
  EXPECT_EQ(total, 2710);
  // Context points: the first four goals as they stand.
  EXPECT_EQ(specs[2].required_points.size(), 4u);
  EXPECT_EQ(specs[2].required_points[3], "Tavoite neljä");
  // Default structure fills the decomposition focus.
  EXPECT_EQ(specs[3].focus.rfind("Vastaa tarjouspyynnön toteutusrakenteeseen: Toteutussuunnitelma. ", 0), 0u);
}

TEST(SectionSpecs, PageLimitTightensChapterTwo) {
  struct Case {
    int pages;
    int expected[5][3];  // "2.", 2.1, 2.2, 2.3, 2.4: min words, max words, min paragraphs
  } cases[] = {
      {2, {{80, 100, 2}, {70, 90, 2}, {114, 134, 3}, {160, 180, 3}, {80, 100, 2}}},
      {4, {{146, 166, 2}, {125, 145, 2}, {229, 249, 3}, {312, 332, 3}, {125, 145, 2}}},
      {9, {{196, 216, 2}, {168, 188, 2}, {260, 328, 3}, {360, 440, 3}, {168, 188, 2}}},
  };
  // Each case rebuilds the specs with another page count. Indices 1 to 5 hold chapter 2 and its
  // subsections 2.1 to 2.4, in the same order as the expected rows.
  for (const Case& c : cases) {
    SectionSpecs specs = default_specs(c.pages);
    for (int i = 0; i < 5; ++i) {
      const SectionSpec& s = specs[static_cast<size_t>(i + 1)];
      EXPECT_EQ(s.minimum_words, c.expected[i][0]) << c.pages << " " << s.title;
      // value_or(-1) makes a missing ceiling fail against the expected maximum instead of
      // throwing. Most ceilings are the minimum plus 20 (80 to 100 at two pages); at nine pages
      // 2.2 and 2.3 widen to 260–328 and 360–440.
      EXPECT_EQ(s.maximum_words.value_or(-1), c.expected[i][1]) << c.pages << " " << s.title;
      EXPECT_EQ(s.minimum_paragraphs, c.expected[i][2]) << c.pages << " " << s.title;
      EXPECT_TRUE(s.compact_preferred);
    }
    // The summary chapter stays unbounded, and index 6 keeps a minimum of 220 at every page count.
    EXPECT_FALSE(specs[0].maximum_words.has_value());
    EXPECT_EQ(specs[6].minimum_words, 220);
  }
  // One page gives a 420-word budget. Zero pages gives no budget at all rather than a budget of
  // zero words.
  EXPECT_EQ(work_plan_page_budget_words(1), 420);
  EXPECT_FALSE(work_plan_page_budget_words(0).has_value());
  // The key is read from the leading number prefix, so a title numbered 2.10 maps to the 2.1 key.
  // A work-package title maps to work_package.
  EXPECT_EQ(work_plan_related_section_key("2.10 Liitteet"), "2.1");
  EXPECT_EQ(work_plan_related_section_key("Työpaketti 2: Analyysi"), "work_package");
}

TEST(SectionSpecs, OfferStructureFiltersAndDefaults) {
  ProcurementSignals signals;
  signals.offer_structure = {"Aikataulu", "Hinta", "Tarjoajan kuvaus lopputuloksista", "aikataulu."};
  // Duplicates are found ignoring case and a trailing period, so "aikataulu." drops after
  // "Aikataulu". "Hinta" is filtered out, and first-seen order is kept.
  EXPECT_EQ(normalized_offer_structure(signals),
            (std::vector<std::string>{"Aikataulu", "Tarjoajan kuvaus lopputuloksista"}));
  // With no structure in the signals, a default of four entries is returned.
  EXPECT_EQ(normalized_offer_structure(ProcurementSignals{}).size(), 4u);
}

TEST(ChunkContext, EvidenceSelectionAndExcerpt) {
  // The spec's focus text supplies the words that evidence selection and excerpting score against.
  SectionSpecs specs = {{"2.3 Menetelmät", "haastattelut kyselyt", 360, 5, {}, std::nullopt, false}};
  EvidenceIndex index;
  for (int i = 1; i <= 6; ++i) {
    EvidenceItem item;
    item.id = "E" + std::to_string(i);
    // Only E4 and E6 hold the focus words.
    item.excerpt = i == 4 || i == 6 ? "Toteutetaan haastattelut ja kyselyt" : "Muuta tekstiä tässä";
    index.push_back(item);
  }
  // Matching items come first in index order (E4, E6). The rest fill in index order until the
  // limit of five is reached, so picked[4] is E3 and E5 is left out.
  EvidenceIndex picked = select_relevant_evidence_items(index, specs, 5);
  ASSERT_EQ(picked.size(), 5u);
  EXPECT_EQ(picked[0].id, "E4");
  EXPECT_EQ(picked[1].id, "E6");
  EXPECT_EQ(picked[2].id, "E1");
  EXPECT_EQ(picked[4].id, "E3");

  std::string text;
  for (int i = 0; i < 200; ++i) text += "Lause numero " + std::to_string(i) + " kertoo haastattelut. ";
  // The cap is counted in code points, and every cap tested is well below the length of the
  // roughly 200-sentence text.
  for (size_t max : {50u, 400u, 2400u}) {
    EXPECT_LE(cp_length(focused_source_excerpt(text, specs, max)), max);
  }
  // Text that is only whitespace yields an empty excerpt, not a blank one.
  EXPECT_EQ(focused_source_excerpt("   ", specs, 100), "");
}

// Sentences by keyword count, text order within a count; a sentence once
// (in any letter case); a sentence past the room left passed over; short
// picks filled from the text's coverage excerpt.
TEST(ChunkContext, FocusedExcerptPicksBestSentencesOnce) {
  SectionSpecs specs = {{"2.3 Menetelmät", "haastattelut kyselyt", 360, 5, {}, std::nullopt, false}};
  const std::string both = "Haastattelut ja kyselyt tehdään syksyllä.";
  const std::string one = "Haastattelut tehdään keväällä.";
  const std::string other = "Kyselyt lähetetään kaikille.";
  // "both" appears twice verbatim and once in upper case, so the single pick proves that
  // deduplication ignores case.
  const std::string text = "Aluksi kerrotaan taustasta. " + one + " " + both +
                           " HAASTATTELUT JA KYSELYT TEHDÄÄN SYKSYLLÄ. " + both + " " + other;
  // At 120 the picks are both (41 code points), one (30) and other (28), joined by newlines to
  // 101. Both outrank one and other on keyword count, while one precedes other in the text.
  EXPECT_EQ(focused_source_excerpt(text, specs, 120), both + "\n" + one + "\n" + other);
  // At 60, adding one after both would need 72 and adding other would need 70. Both are passed
  // over, so both stands alone.
  EXPECT_EQ(focused_source_excerpt(text, specs, 60), both);
  // At 300 the 101 code points of picks leave room, so the whole text is appended. The result is
  // run through normalize_whitespace and then cut at 300 code points.
  EXPECT_EQ(focused_source_excerpt(text, specs, 300),
            cp_substr(normalize_whitespace(both + "\n" + one + "\n" + other + " " + text), 0, 300));
}

TEST(ChunkContext, SlicesFollowTheChunkTitles) {
  ProcurementBrief brief;
  brief.service_scope_items = {"A", "B"};
  brief.deliverables = {"D"};
  brief.schedule_constraints = {"S"};
  SectionSpecs methods = {{"2.3 Menetelmät", "", 0, 0, {}, std::nullopt, false}};
  // A methods chunk gets scope items and deliverables but no schedule constraints, and the unset
  // page limit comes through as null.
  Json slice = slice_procurement_brief_for_chunk(brief, methods);
  EXPECT_EQ(slice["service_scope_items"].size(), 2u);
  EXPECT_EQ(slice["deliverables"].size(), 1u);
  EXPECT_TRUE(slice["schedule_constraints"].empty());
  EXPECT_TRUE(slice["work_plan_page_limit"].is_null());

  OfferPlan plan;
  plan.service_decomposition = {{1, "Nykytila", "Nykytilan kuvaus", "", ""}, {2, "", "", "", ""}};
  plan.operational_work_packages = {WorkPackage{}, WorkPackage{}};
  plan.operational_work_packages[0].title = "Työpaketti 1: Aloitus";
  plan.operational_work_packages[1].title = "Työpaketti 2: Analyysi";
  Json plan_slice = slice_offer_plan_for_chunk(plan, methods);
  // A service area with an empty title is dropped, and each kept area is reduced to its number and
  // title.
  ASSERT_EQ(plan_slice["service_decomposition"].size(), 1u);
  EXPECT_EQ(dump_json(plan_slice["service_decomposition"][0], -1), R"({"number":1,"title":"Nykytila"})");
  // The methods slice leaves out work packages, while the slice for the work-package overview
  // chunk keeps both.
  EXPECT_TRUE(plan_slice["operational_work_packages"].empty());
  SectionSpecs overview = {{"2.4 Työpakettien kokonaisuus", "", 0, 0, {}, std::nullopt, false}};
  EXPECT_EQ(slice_offer_plan_for_chunk(plan, overview)["operational_work_packages"].size(), 2u);

  Json hints = build_chunk_context_hints({methods[0], overview[0], {"4. Aikataulu", "", 0, 0, {}, std::nullopt, false}});
  // Three titles give only two role boundaries, so the schedule chunk adds none. The first
  // boundary is the methods chapter's.
  EXPECT_EQ(hints["section_titles"].size(), 3u);
  EXPECT_EQ(hints["role_boundaries"].size(), 2u);
  EXPECT_EQ(hints["role_boundaries"][0],
            "Menetelmäluvussa kuvataan toteutustapa vaihe vaiheelta, ei toisteta yleistä hankintakuvausta.");
}

}  // namespace
}  // namespace quor
