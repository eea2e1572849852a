/*
 * Checks how work-plan page limits are read. parse_work_plan_page_limit is run on single texts in
 * three languages. extract_work_plan_page_limit_signal picks one limit from a brief, by where the
 * limit stands before by its size. In the cases shown, the signal's applies_to is "chapter_2", and
 * its JSON keeps the key order pages, source, category, applies_to.
 */
#include "offer/analysis/page_limit.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

// A limit written in words or digits is read in either word order. It is read only when a work
// plan is named in the same sentence, and only up to 20 pages. The unaccented "Tyosuunnitelman"
// still counts, and so does "Kapitel 2".
TEST(PageLimitParserTests, ReadsLimitsInWordsAndDigits) {
  struct Case {
    const char* text;
    std::optional<int> pages;
  } cases[] = {
      {"Toteutussuunnitelma saa olla enintään viisi (5) sivua.", 5},
      {"Toteutussuunnitelman pituus on enintään kahdeksan (8) A4-sivua.", 8},
      {"Työsuunnitelma: enintään 6 sivua", 6},
      {"Tyosuunnitelman maksimipituus on 12 sivua", 12},
      {"10 sivua on työsuunnitelman enimmäispituus", 10},
      {"Kolme sivua riittää toteutussuunnitelmalle", 3},
      {"The work plan may be at most six pages long.", 6},
      {"Kapitel 2 får omfatta högst 4 slides", 4},
      {"Työsuunnitelma saa olla enintään 25 sivua.", std::nullopt},  // above 20
      {"Työsuunnitelma on laadittava huolella. Tarjous on enintään 5 sivua.", std::nullopt},  // another sentence
      {"Tarjous saa olla enintään 5 sivua.", std::nullopt},  // no work plan named
      {"Toteutussuunnitelma 125 sivua", std::nullopt},  // three digits are no limit
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_work_plan_page_limit(c.text), c.pages) << c.text;
}

// Offer submission requirements give 10 pages even though the attachments list holds a smaller 8,
// so the list's priority decides first.
TEST(PageLimitSignalTests, PriorityDecidesBeforePageCount) {
  ProcurementBrief brief;
  brief.offer_submission_requirements = {"Toteutussuunnitelma enintään 10 sivua."};
  brief.attachments_and_references = {"Toteutussuunnitelma enintään 8 sivua."};
  auto signal = extract_work_plan_page_limit_signal(brief);
  ASSERT_TRUE(signal);
  EXPECT_EQ(signal->pages, 10);
  EXPECT_EQ(signal->category, "offer_submission_requirements");
  EXPECT_EQ(signal->applies_to, "chapter_2");

  // Source-map entries outrank the lists; among equals the smaller limit wins.
  brief.source_map = {
      {"mandatory_requirements", "Toteutussuunnitelma enintään 9 sivua.", "a.txt", "general", "", ""},
      {"mandatory_requirements", "Toteutussuunnitelma enintään 7 sivua.", "a.txt", "general", "", ""},
  };
  signal = extract_work_plan_page_limit_signal(brief);
  ASSERT_TRUE(signal);
  EXPECT_EQ(signal->pages, 7);
  EXPECT_EQ(signal->category, "mandatory_requirements");

  // A limit already stored in the brief is taken as it stands.
  brief.work_plan_page_limit = 5;
  // The stored source comes back trimmed, with its inner runs of spaces collapsed.
  brief.work_plan_page_limit_source = "  Ohjeen  mukaan ";
  signal = extract_work_plan_page_limit_signal(brief);
  ASSERT_TRUE(signal);
  EXPECT_EQ(signal->pages, 5);
  EXPECT_EQ(signal->source, "Ohjeen mukaan");
  EXPECT_EQ(signal->category, "work_plan_page_limit");
  EXPECT_EQ(dump_json(to_json(*signal), -1),
            R"({"pages":5,"source":"Ohjeen mukaan","category":"work_plan_page_limit","applies_to":"chapter_2"})");

  // An empty brief gives no signal.
  EXPECT_FALSE(extract_work_plan_page_limit_signal(ProcurementBrief{}));
}

}  // namespace
}  // namespace quor
