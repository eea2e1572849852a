/*
 * Checks how an offer payload becomes a Gantt chart. build_gantt_spec reads the sections, the
 * document meta and any plan entries, and yields a GanttSpec: the month keys plus one row per work
 * package with its active months. gantt_columns groups those months into labelled columns, and
 * render_gantt_table writes the finished table into a document. The helpers build payloads of
 * numbered packages and flatten a spec into per-row month sets and column labels, so each
 * expectation fits in one comparison.
 */
#include "offer/rendering/gantt_table.h"

#include <gtest/gtest.h>

#include "offer/rendering/offer_docx_editing.h"
#include "offer/sources/month_keys.h"
#include "tests/rendering/work_package_payloads.h"

namespace quor {
namespace {

using test::payload_section;
using test::payload_with;
using test::plan_entry;
using test::work_package_section;

// Builds `count` work-package sections numbered from 1 and titled "Vaihe n", all with the same
// schedule text; the empty default gives packages with no months of their own.
Json packages(int count, const std::string& schedule = "") {
  Json sections = Json::array();
  for (int n = 1; n <= count; ++n) sections.push_back(work_package_section(n, "Vaihe " + std::to_string(n), "", {}, "", schedule, ""));
  return sections;
}

// Returns one month set per row, in row order, so a whole activity pattern is compared at once.
std::vector<std::set<std::string>> activity(const GanttSpec& spec) {
  std::vector<std::set<std::string>> out;
  for (const GanttRow& row : spec.rows) out.push_back(row.months);
  return out;
}

// Labels come from gantt_columns rather than spec.months, so they show any grouping applied to
// long windows.
std::vector<std::string> labels(const GanttSpec& spec) {
  std::vector<std::string> out;
  for (const GanttColumn& c : gantt_columns(spec)) out.push_back(c.label);
  return out;
}

// With four unscheduled packages, the window is six months from the document date's month
// (10.6.2026 gives 2026-06 to 2026-11), the rows get staggered, overlapping spans, and labels read
// month/two-digit year.
TEST(GanttTable, WithoutMonthsTheColumnsStartAtTheOfferDate) {
  Json payload = payload_with(packages(4));
  payload["document_meta"]["document_date"] = "10.6.2026";
  GanttSpec spec = build_gantt_spec(payload);
  EXPECT_FALSE(spec.relative);
  EXPECT_EQ(spec.months,
            (std::vector<std::string>{"2026-06", "2026-07", "2026-08", "2026-09", "2026-10", "2026-11"}));
  EXPECT_EQ(activity(spec), (std::vector<std::set<std::string>>{{"2026-06", "2026-07"},
                                                               {"2026-07", "2026-08", "2026-09"},
                                                               {"2026-09", "2026-10"},
                                                               {"2026-10", "2026-11"}}));
  EXPECT_EQ(labels(spec), (std::vector<std::string>{"6/26", "7/26", "8/26", "9/26", "10/26", "11/26"}));

  // Without a date the months are counted, never taken from today.
  payload["document_meta"].erase("document_date");
  // Without a date the spec turns relative and is labelled 1 to 6, yet the first row still spans
  // two months, the same shape as the dated case.
  GanttSpec counted = build_gantt_spec(payload);
  EXPECT_TRUE(counted.relative);
  EXPECT_EQ(labels(counted), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(activity(counted).front().size(), 2u);
}

// Only January, February and December 2026 are named, and the window is six months from the first
// of them rather than a span running to December.
TEST(GanttTable, FewKnownMonthsOpenASixMonthWindow) {
  Json payload = payload_with(Json::array({payload_section(
      "4. Aikataulu", {"Aloitus tammikuussa 2026.", "Välitulos helmikuussa 2026.", "Loppuraportti joulukuussa 2026."})}));
  for (const Json& s : packages(2)) payload["sections"].push_back(s);
  GanttSpec spec = build_gantt_spec(payload);
  EXPECT_EQ(spec.months,
            (std::vector<std::string>{"2026-01", "2026-02", "2026-03", "2026-04", "2026-05", "2026-06"}));
}

// Every package covers the whole eight-month span, so no package stands out; the rows get a
// staggered pattern (first two, second to fourth, last two months) instead of all eight months
// each.
TEST(GanttTable, PackagesActiveEverywhereGetTheDefaultPattern) {
  Json payload = payload_with(Json::array({payload_section("4. Aikataulu", {"Työ kestää tammi-elokuun 2026."})}));
  for (const Json& s : packages(3, "tammi-elokuu 2026")) payload["sections"].push_back(s);
  GanttSpec spec = build_gantt_spec(payload);
  ASSERT_EQ(spec.months.size(), 8u);
  EXPECT_EQ(activity(spec), (std::vector<std::set<std::string>>{{"2026-01", "2026-02"},
                                                               {"2026-02", "2026-03", "2026-04"},
                                                               {"2026-07", "2026-08"}}));
}

// Rows come only from work package sections (1 and 3), so plan-only package 2 gets no row. Row 3
// takes June from plan entry 3 over its own April schedule, and its title gains the "Työpaketti 3:
// " prefix.
TEST(GanttTable, RowsTakeThePlanMonthsOfTheirOwnNumber) {
  Json payload = payload_with(
      Json::array({payload_section("4. Aikataulu", {"Työ toteutetaan maalis-kesäkuussa 2026."}),
                   work_package_section(1, "Aloitus", "", {}, "", "", ""),
                   work_package_section(3, "Raportointi", "", {}, "", "huhtikuu 2026", "")}),
      Json::array({plan_entry(1, "Aloitus", "maaliskuu 2026"), plan_entry(2, "Aineisto", "huhti-toukokuu 2026"),
                   plan_entry(3, "Raportointi", "kesäkuu 2026")}));
  GanttSpec spec = build_gantt_spec(payload);
  ASSERT_EQ(spec.rows.size(), 2u);
  EXPECT_EQ(spec.rows[1].title, "Työpaketti 3: Raportointi");
  EXPECT_EQ(spec.rows[1].months, (std::set<std::string>{"2026-06"}));
}

// Twenty-four months are grouped into quarters labelled first-last month/year, and each column's
// month set lists the keys it covers.
TEST(GanttTable, LongSchedulesAreGroupedToFitThePage) {
  Json payload = payload_with(Json::array({payload_section("4. Aikataulu", {"Työ kestää tammikuusta 2026 joulukuuhun 2027."})}));
  for (const Json& s : packages(2)) payload["sections"].push_back(s);
  GanttSpec spec = build_gantt_spec(payload);
  ASSERT_EQ(spec.months.size(), 24u);
  std::vector<GanttColumn> columns = gantt_columns(spec);
  EXPECT_EQ(labels(spec), (std::vector<std::string>{"1-3/26", "4-6/26", "7-9/26", "10-12/26", "1-3/27", "4-6/27",
                                                    "7-9/27", "10-12/27"}));
  EXPECT_EQ(columns[0].months, (std::set<std::string>{"2026-01", "2026-02", "2026-03"}));

  // A bare spec of 120 months, with no rows, is grouped by year into ten columns labelled with the
  // four-digit year.
  GanttSpec decade;
  decade.months = expand_month_window("2020-01", 120);
  std::vector<std::string> years = labels(decade);
  EXPECT_EQ(years.front(), "2020");
  EXPECT_EQ(years.size(), 10u);
}

// Eleven months stay ungrouped, giving a header row plus one row per package and twelve columns
// (phase plus eleven months).
TEST(GanttTable, TableShapeFontsAndShading) {
  Json payload = payload_with(Json::array({payload_section("4. Aikataulu", {"Työ kestää tammi-marraskuun 2026."})}));
  for (const Json& s : packages(2)) payload["sections"].push_back(s);
  auto doc = DocxDocument::create_empty();
  render_gantt_table(*doc, {}, payload, "Normal");
  ASSERT_EQ(body_tables(*doc).size(), 1u);
  Table t = body_tables(*doc)[0];
  ASSERT_EQ(table_rows(t).size(), 3u);
  ASSERT_EQ(row_cells(table_rows(t)[0]).size(), 12u);
  EXPECT_EQ(paragraph_text(cell_paragraphs(table_cell(t, 0, 0))[0]), "Työvaihe");
  EXPECT_EQ(paragraph_text(cell_paragraphs(table_cell(t, 0, 1))[0]), "1/26");
  EXPECT_EQ(paragraph_text(cell_paragraphs(table_cell(t, 1, 0))[0]), "TP1: Vaihe 1");
  // Eleven months: a 1.45 in first column, 7 pt headers, months at most 0.38 in.
  std::vector<int> grid;
  // Grid widths are in twentieths of a point: 2088 is 1.45 × 1440, and 548 bounds 0.38 × 1440 =
  // 547.2.
  for (pugi::xml_node c : t.node.child("w:tblGrid").children("w:gridCol")) grid.push_back(c.attribute("w:w").as_int());
  ASSERT_EQ(grid.size(), 12u);
  EXPECT_EQ(grid[0], 2088);
  for (size_t i = 1; i < grid.size(); ++i) EXPECT_LE(grid[i], 548);
  // w:sz counts half-points, so "14" is the 7 pt header.
  std::string header_size = table_cell(t, 0, 1).node.select_node(".//w:rPr/w:sz").node().attribute("w:val").as_string();
  EXPECT_EQ(header_size, "14");
  // The first package is shaded in the first two months only.
  auto fill = [&](int row, int col) {
    return std::string(table_cell(t, row, col).node.child("w:tcPr").child("w:shd").attribute("w:fill").as_string());
  };
  EXPECT_EQ(fill(1, 1), "FFCCBC");
  EXPECT_EQ(fill(1, 2), "FFCCBC");
  EXPECT_EQ(fill(1, 3), "");
  // Header month cells carry a grey fill that differs from the active-month colour.
  EXPECT_EQ(fill(0, 5), "F5F5F5");
}

// With language "en" the header reads "Work phase" and the package title is kept in full, not
// shortened to the "TP1:" form used for Finnish titles.
TEST(GanttTable, EnglishTitlesStayWhole) {
  Json payload = payload_with(Json::array({payload_section("4. Schedule", {"The work runs in March 2026."}),
                                           payload_section("Work package 1: Start", {"Objective: Start the work."})}));
  payload["document_meta"]["language"] = "en";
  payload["document_meta"]["document_date"] = "1.3.2026";
  auto doc = DocxDocument::create_empty();
  render_gantt_table(*doc, {}, payload, "Normal");
  ASSERT_EQ(body_tables(*doc).size(), 1u);
  Table t = body_tables(*doc)[0];
  EXPECT_EQ(paragraph_text(cell_paragraphs(table_cell(t, 0, 0))[0]), "Work phase");
  EXPECT_EQ(paragraph_text(cell_paragraphs(table_cell(t, 1, 0))[0]), "Work package 1: Start");
}

// A schedule section without any work package yields no table.
TEST(GanttTable, NothingWithoutPackages) {
  auto doc = DocxDocument::create_empty();
  render_gantt_table(*doc, {}, payload_with(Json::array({payload_section("4. Aikataulu", {"Kesäkuu 2026."})})), "Normal");
  EXPECT_TRUE(body_tables(*doc).empty());
}

}  // namespace
}  // namespace quor
