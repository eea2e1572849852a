/*
 * Tests the month helpers, which work on keys of the form "YYYY-MM" with a two-digit month.
 * parse_month_ranges finds Finnish month words and numeric dates in free text, pairs them with a
 * year, and returns one run of keys from the earliest month to the latest. schedule_section_months
 * applies that parsing to one chapter of a sections payload. infer_work_package_months hands each
 * work package a slice of such a run. expand_month_window and format_month_range_label build runs
 * from a start key and render them back as Finnish text.
 */
#include "offer/sources/month_keys.h"

#include <string>

#include <gtest/gtest.h>

namespace quor {
namespace {

using Keys = std::vector<std::string>;

// Months outside 1..12 give an empty key, and parsing refuses a one-digit month or an empty
// string. The stem table's size and its entry at index 5 are pinned, so any edit to the table
// shows up here.
TEST(MonthKey, FormatsAndRejects) {
  EXPECT_EQ(month_key(2026, 3), "2026-03");
  EXPECT_EQ(month_key(2026, 12), "2026-12");
  EXPECT_EQ(month_key(2026, 0), "");
  EXPECT_EQ(month_key(2026, 13), "");
  EXPECT_EQ(parse_month_key("2026-03"), std::make_pair(2026, 3));
  EXPECT_FALSE(parse_month_key("2026-13"));
  EXPECT_FALSE(parse_month_key("2026-3"));
  EXPECT_FALSE(parse_month_key(""));
  EXPECT_EQ(MONTH_STEMS.size(), 14u);
  EXPECT_EQ(MONTH_STEMS[5], (std::pair<std::string_view, int>{"kesä", 6}));
}

TEST(ParseMonthRanges, FinnishSchedules) {
  struct Case {
    const char* text;
    Keys months;
  } cases[] = {
      {"Työ toteutetaan maaliskuusta 2026 kesäkuuhun 2026.",
       {"2026-03", "2026-04", "2026-05", "2026-06"}},
      {"Haastattelut huhti-toukokuussa 2026.", {"2026-04", "2026-05"}},
      {"Joulukuu 2025 – helmikuu 2026", {"2025-12", "2026-01", "2026-02"}},
      {"Vuonna 2026 syyskuussa alkaa työ.", {"2026-09"}},             // year before the word
      {"tammikuussa ja maaliskuussa 2027", {"2027-01", "2027-02", "2027-03"}},  // gaps filled
      {"Raportti valmistuu 15.3.2026.", {"2026-03"}},
      {"Aloitus 15.3.2026 ja loppuraportti 30.4.2026", {"2026-03", "2026-04"}},
      {"selostus 2026", {"2026-08"}},  // "elo" inside a word counts
      {"kesäkuussa ja heinäkuussa", {}},  // no year anywhere
      {"", {}},
      {"ei kuukausia 2026", {}},
      // Not a date, so not a month.
      {"Määräaika 31.2.2026", {}},
      {"Koodi 1.13.2026", {}},
      {"Aloitus 31.2.2026, lopetus toukokuussa 2026", {"2026-05"}},
  };
  // The input text is streamed after the check, so a failure names the sentence that broke.
  for (const Case& c : cases) EXPECT_EQ(parse_month_ranges(c.text), c.months) << c.text;
}

// A span from 2000-01 to 2099-12 is cut to MAX_MONTH_RANGE keys counted from the earliest month,
// the same end that expand_month_window reaches from that start.
TEST(ParseMonthRanges, BoundedAndTotal) {
  Keys wide = parse_month_ranges("tammikuu 2000 ja joulukuu 2099");
  ASSERT_EQ(wide.size(), static_cast<size_t>(MAX_MONTH_RANGE));
  EXPECT_EQ(wide.front(), "2000-01");
  EXPECT_EQ(wide.back(), expand_month_window("2000-01", MAX_MONTH_RANGE).back());

  // A megabyte of text must finish and yield nothing; that input holds no month word.
  EXPECT_TRUE(parse_month_ranges(std::string(1 << 20, 'x')).empty());
  std::string words;
  while (words.size() < (1u << 20)) words += "haastattelut tehdään kesäkuussa ja raportoidaan heti ";
  // Here the year sits a megabyte after the nearest month word and is not paired with it.
  EXPECT_TRUE(parse_month_ranges(words + "2026").empty());  // too far from any month
  // With "elokuussa 2026" added, the last June mention lies close to that year, so the result runs
  // from June to August.
  EXPECT_EQ(parse_month_ranges(words + "elokuussa 2026"), (Keys{"2026-06", "2026-07", "2026-08"}));
  // Bytes that form no month word give an empty result instead of failing.
  EXPECT_TRUE(parse_month_ranges("\xFF\xFE\xF0\x9F\x98\x80 \xE2\x80\x93").empty());
}

TEST(ScheduleSectionMonths, FirstChapterFour) {
  // The payload mixes a non-object section and a non-string paragraph; both must be skipped
  // without error.
  Json payload = Json::parse(R"({"sections": [
    "not a record",
    {"title": "3. Menetelmät", "paragraphs": ["maaliskuussa 2025"]},
    {"title": " 4. Aikataulu", "paragraphs": ["Aloitus toukokuussa 2026.", 7,
                                              "Loppuraportti 15.3.2026", "huhtikuu 2026"]},
    {"title": "4.1 Toinen", "paragraphs": ["joulukuu 2030"]}
  ]})");
  // Only the first section titled as chapter 4 counts, with its leading space trimmed. May, 15.3
  // and April give March to May. March 2025 from chapter 3 and December 2030 from "4.1" are
  // ignored.
  EXPECT_EQ(schedule_section_months(payload), (Keys{"2026-03", "2026-04", "2026-05"}));
  // A payload with no sections, or with no chapter 4, yields an empty list.
  EXPECT_TRUE(schedule_section_months(Json::object()).empty());
  EXPECT_TRUE(schedule_section_months(Json::parse(R"({"sections": [{"title": "5. Muu"}]})")).empty());
}

// With six months, packages 0 to 3 get overlapping slices, and any index past 3 gets the same
// slice as 3. With one month, index 1 gets nothing and every other index gets that month. With
// three months, index 2 gets only the last one.
TEST(InferWorkPackageMonths, ByPosition) {
  Keys six = {"2026-01", "2026-02", "2026-03", "2026-04", "2026-05", "2026-06"};
  using Set = std::set<std::string>;
  EXPECT_EQ(infer_work_package_months(0, six), (Set{"2026-01", "2026-02"}));
  EXPECT_EQ(infer_work_package_months(1, six), (Set{"2026-02", "2026-03", "2026-04"}));
  EXPECT_EQ(infer_work_package_months(2, six), (Set{"2026-04", "2026-05"}));
  EXPECT_EQ(infer_work_package_months(3, six), (Set{"2026-05", "2026-06"}));
  EXPECT_EQ(infer_work_package_months(7, six), (Set{"2026-05", "2026-06"}));

  Keys one = {"2026-01"};
  EXPECT_EQ(infer_work_package_months(0, one), Set{"2026-01"});
  EXPECT_TRUE(infer_work_package_months(1, one).empty());
  EXPECT_EQ(infer_work_package_months(2, one), Set{"2026-01"});
  EXPECT_EQ(infer_work_package_months(3, one), Set{"2026-01"});
  EXPECT_EQ(infer_work_package_months(4, one), Set{"2026-01"});
  Keys three = {"2026-01", "2026-02", "2026-03"};
  EXPECT_EQ(infer_work_package_months(2, three), Set{"2026-03"});
  EXPECT_TRUE(infer_work_package_months(0, {}).empty());
}

// The window rolls from December into January of the next year. A count of zero or less still
// returns the start key, a huge count stops at MAX_MONTH_RANGE, and a start that is not a valid
// key gives nothing.
TEST(ExpandMonthWindow, CrossesYears) {
  EXPECT_EQ(expand_month_window("2026-11", 3), (Keys{"2026-11", "2026-12", "2027-01"}));
  EXPECT_EQ(expand_month_window("2026-11", 0), Keys{"2026-11"});
  EXPECT_EQ(expand_month_window("2026-11", -5), Keys{"2026-11"});
  EXPECT_EQ(expand_month_window("2026-11", 1 << 30).size(), static_cast<size_t>(MAX_MONTH_RANGE));
  EXPECT_TRUE(expand_month_window("2026-13", 3).empty());
  EXPECT_TRUE(expand_month_window("marraskuu", 3).empty());
}

// The label uses the first and last non-empty keys, so March, April, June reads "Maaliskuu 2026 -
// Kesäkuu 2026". A single month, or the same month twice, prints once. An out-of-range month
// prints its digits.
TEST(MonthRangeLabel, FinnishNames) {
  EXPECT_EQ(format_month_range_label({"2026-03", "2026-04", "2026-06"}), "Maaliskuu 2026 - Kesäkuu 2026");
  EXPECT_EQ(format_month_range_label({"2025-12", "2026-02"}), "Joulukuu 2025 - Helmikuu 2026");
  EXPECT_EQ(format_month_range_label({"", "2026-07", ""}), "Heinäkuu 2026");
  EXPECT_EQ(format_month_range_label({"2026-05", "2026-05"}), "Toukokuu 2026");
  EXPECT_EQ(format_month_range_label({}), "");
  EXPECT_EQ(finnish_month_name("2026-13"), "13");
  EXPECT_EQ(finnish_month_name("2026-01"), "Tammikuu");
}

}  // namespace
}  // namespace quor
