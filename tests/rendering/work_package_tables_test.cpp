/*
 * Checks how work-package sections become table cells and Word tables. A section finds its plan
 * entry by the number in its title, not by its position among the sections. Schedule cells take
 * months from the plan or from chapter 4's span, and resource cells swap stated days for the
 * budget's scaled days. Layout mode comes from the work-plan page limit: full tables have a merged
 * title row and five labelled rows, and compact tables put one package per row.
 */
#include "offer/rendering/work_package_tables.h"

#include <gtest/gtest.h>

#include "offer/rendering/offer_docx_editing.h"
#include "tests/rendering/work_package_payloads.h"

namespace quor {
namespace {

using test::payload_section;
using test::payload_with;
using test::plan_entry;
using test::work_package_section;

// Chapter 4's span from March to June 2026, which is split among the packages when a package has
// no months of its own.
const char* const kSchedule = "Työ toteutetaan maaliskuusta 2026 kesäkuuhun 2026.";

// Packages 1 and 3 (the reviewer deleted package 2); the plan still has all
// three, each with its own months.
Json payload_without_package_2() {
  // Sections 1 and 3 exist but plan entries 1, 2 and 3 all exist, so lookup by position would pick
  // the wrong plan entry.
  return payload_with(
      Json::array({
          payload_section("4. Aikataulu", {kSchedule}),
          work_package_section(1, "Aloitus", "Käynnistää työ.", {"Aloituskokous"}, "Työsuunnitelma", "", "10 htp. Tutkija"),
          work_package_section(3, "Raportointi", "Raportoida.", {"Loppuraportti"}, "Loppuraportti", "Viikot 20-24", ""),
      }),
      Json::array({plan_entry(1, "Aloitus", "maaliskuu 2026", "Käynnistää arviointi", "Tarkennettu työsuunnitelma"),
                   plan_entry(2, "Aineisto", "huhti-toukokuu 2026"),
                   plan_entry(3, "Raportointi", "kesäkuu 2026")}));
}

// Joins all paragraphs of one cell with newlines, so a multi-paragraph cell compares as one
// string.
std::string cell_text(Table t, int row, int column) {
  std::string out;
  for (Paragraph p : cell_paragraphs(table_cell(t, row, column))) out += (out.empty() ? "" : "\n") + paragraph_text(p);
  return out;
}

TEST(WorkPackageTables, PackagesFindTheirPlanEntryByNumber) {
  Json payload = payload_without_package_2();
  // Package 3 stands second but keeps its own plan months, not package 2's.
  EXPECT_EQ(planned_work_package_value(payload, 1, "schedule"), "kesäkuu 2026");
  // Week numbers in the value give way to the plan's month, with its first letter capitalized.
  EXPECT_EQ(normalized_work_package_schedule("Viikot 20-24", payload, 1), "Kesäkuu 2026");
  EXPECT_EQ(normalized_work_package_schedule("-", payload, 0), "Maaliskuu 2026");
  // Index 2 has no section at all, so the result is empty.
  EXPECT_EQ(planned_work_package_value(payload, 2, "schedule"), "");
  // A plan written without numbers is read by the position the number names.
  payload["offer_plan"]["operational_work_packages"] =
      Json::array({Json{{"title", "Aloitus"}, {"schedule", "maaliskuu 2026"}},
                   Json{{"title", "Aineisto"}, {"schedule", "huhtikuu 2026"}},
                   Json{{"title", "Raportointi"}, {"schedule", "kesäkuu 2026"}}});
  // With no numbers in the plan titles, package 3 reads the third entry.
  EXPECT_EQ(planned_work_package_value(payload, 1, "schedule"), "kesäkuu 2026");
}

// A value that begins with a month stays as it is. Otherwise it is prefixed with months and a
// period. Without months in chapter 4, the value is left alone.
TEST(WorkPackageTables, ScheduleCell) {
  Json with_chapter_4 = payload_with(Json::array({
      payload_section("4. Aikataulu", {kSchedule}),
      work_package_section(1, "A", "", {}, "", "", ""),
      work_package_section(2, "B", "", {}, "", "", ""),
  }));
  Json without_months = payload_with(Json::array({
      payload_section("4. Aikataulu", {"Työ alkaa sopimuksen jälkeen."}),
      work_package_section(1, "A", "", {}, "", "", ""),
  }));
  struct Case {
    const Json* payload;
    const char* value;
    int index;
    const char* expected;
  } cases[] = {
      {&with_chapter_4, "Kesäkuu 2026, loppuraportti", 1, "Kesäkuu 2026, loppuraportti"},
      {&with_chapter_4, "loppuraportti kesäkuussa 2026", 1, "Kesäkuu 2026. loppuraportti kesäkuussa 2026"},
      {&with_chapter_4, "-", 0, "Maaliskuu 2026 - Huhtikuu 2026"},
      {&with_chapter_4, "Heti sopimuksen jälkeen", 1, "Huhtikuu 2026 - Kesäkuu 2026. Heti sopimuksen jälkeen"},
      {&without_months, "-", 0, "-"},
      {&without_months, "Heti sopimuksen jälkeen", 0, "Heti sopimuksen jälkeen"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized_work_package_schedule(c.value, *c.payload, c.index), c.expected) << c.value;
}

// With the 30000 cap the days become 8.7, 10.5 and 12.3, as in the budget test. Each replaces the
// stated number, and the unit becomes "htp.".
TEST(WorkPackageTables, ResourcesCellShowsTheBudgetDays) {
  Json payload = payload_with(Json::array({
      work_package_section(1, "Aloitus", "", {}, "", "", "10 htp. Tutkija"),
      work_package_section(2, "Aineisto", "", {}, "", "", "12 htp"),
      work_package_section(3, "Raportti", "", {}, "", "", "14 HTP. Projektipäällikkö"),
  }));
  payload["pricing_cap_amount"] = 30000;
  EXPECT_EQ(normalized_work_package_resources("10 htp. Tutkija", payload, 0), "8,7 htp. Tutkija");
  EXPECT_EQ(normalized_work_package_resources("12 htp", payload, 1), "10,5 htp.");
  // The 14,5 in the value is replaced by the scaled 12,3, which comes from the section's stated 14
  // days.
  EXPECT_EQ(normalized_work_package_resources("14,5 HTP Projektipäällikkö", payload, 2), "12,3 htp. Projektipäällikkö");
  payload.erase("pricing_cap_amount");
  // Without a cap the section's own 12 days stand, even when the value is "-".
  EXPECT_EQ(normalized_work_package_resources("-", payload, 1), "12 htp.");
}

// Leading "-", "•" and "*" markers are stripped, an intro ending in a colon is dropped, and inline
// " - " items are split. Empty content or only dashes becomes a single "-".
TEST(WorkPackageTables, ContentLines) {
  struct Case {
    const char* content;
    std::vector<std::string> lines;
  } cases[] = {
      {"- Haastattelut\n- Kysely", {"Haastattelut", "Kysely"}},
      {"Työpaketti sisältää seuraavat konkreettiset toimenpiteet:\n• Haastattelut\n* Kysely", {"Haastattelut", "Kysely"}},
      {"Työpaketti sisältää seuraavat konkreettiset toimenpiteet: - Haastattelut - Kysely", {"Haastattelut", "Kysely"}},
      {"Yksi kappale ilman luetteloa.", {"Yksi kappale ilman luetteloa."}},
      {"- Ainoa kohta", {"Ainoa kohta"}},
      {"", {"-"}},
      {"-", {"-"}},
      {"\n - \n", {"-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(work_package_body_lines(c.content), c.lines) << c.content;
}

// Package words in Finnish, English and Swedish shorten to TP, WP and AP. Case and ä-folding are
// ignored, spacing around the colon is normalized, and other titles are unchanged.
TEST(WorkPackageTables, CompactTitlesAndLayoutModes) {
  EXPECT_EQ(compact_work_package_title("Työpaketti 2: Tiedonkeruu"), "TP2: Tiedonkeruu");
  EXPECT_EQ(compact_work_package_title("tyopaketti 12 :  Analyysi"), "TP12: Analyysi");
  EXPECT_EQ(compact_work_package_title("Work package 3: Analysis"), "WP3: Analysis");
  EXPECT_EQ(compact_work_package_title("Arbetspaket 1: Start"), "AP1: Start");
  EXPECT_EQ(compact_work_package_title("Johdanto"), "Johdanto");

  Json payload = payload_with(Json::array());
  EXPECT_EQ(work_plan_layout_mode(payload), "full");
  // Page limits of 1 or 2 give ultra_compact, 3 gives compact, and 4 or no limit gives full.
  for (auto [limit, mode] : {std::pair{1, "ultra_compact"}, {2, "ultra_compact"}, {3, "compact"}, {4, "full"}}) {
    payload["work_plan_page_limit"] = limit;
    EXPECT_EQ(work_plan_layout_mode(payload), mode) << limit;
  }
}

// The second entry is package 3. Its schedule comes from plan entry 3, and as the last package
// without stated days its resources get the estimate's floor of 12.
TEST(WorkPackageTables, FullTableHasTheTitleAndFiveFields) {
  Json payload = payload_without_package_2();
  std::vector<WorkPackageSectionEntry> entries = collect_work_package_sections(payload);
  ASSERT_EQ(entries.size(), 2u);
  auto doc = DocxDocument::create_empty();
  render_work_package_table(*doc, {}, entries[1], "Normal");
  ASSERT_EQ(body_tables(*doc).size(), 1u);
  Table t = body_tables(*doc)[0];
  ASSERT_EQ(table_rows(t).size(), 6u);
  EXPECT_EQ(row_cells(table_rows(t)[0]).size(), 1u);
  EXPECT_EQ(cell_text(t, 0, 0), "Työpaketti 3: Raportointi");
  // The title cell must have a shading fill, whatever the colour.
  EXPECT_NE(table_cell(t, 0, 0).node.child("w:tcPr").child("w:shd").attribute("w:fill").as_string(), std::string());
  std::vector<std::pair<std::string, std::string>> rows;
  for (int r = 1; r < 6; ++r) rows.push_back({cell_text(t, r, 0), cell_text(t, r, 1)});
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"Tavoite", "Raportoida."},
                                                                    {"Sisältö", "• Loppuraportti"},
                                                                    {"Tuotos", "Loppuraportti"},
                                                                    {"Aikataulu", "Kesäkuu 2026"},
                                                                    {"Resurssit", "12 htp."}}));
}

// Header row plus one row per section gives 3 rows. A limit of 2 merges schedule and resources
// into one column joined by " | ".
TEST(WorkPackageTables, CompactTablesForTightPageLimits) {
  for (int limit : {3, 2}) {
    Json payload = payload_without_package_2();
    payload["work_plan_page_limit"] = limit;
    auto doc = DocxDocument::create_empty();
    render_compact_work_package_table(*doc, {}, collect_work_package_sections(payload), payload, "Normal");
    ASSERT_EQ(body_tables(*doc).size(), 1u);
    Table t = body_tables(*doc)[0];
    ASSERT_EQ(table_rows(t).size(), 3u);
    std::vector<std::string> header, first;
    for (size_t c = 0; c < row_cells(table_rows(t)[0]).size(); ++c) {
      header.push_back(cell_text(t, 0, int(c)));
      first.push_back(cell_text(t, 1, int(c)));
    }
    if (limit == 3) {
      EXPECT_EQ(header, (std::vector<std::string>{"Työpaketti", "Ydin", "Aikataulu", "Resurssit"}));
      // The core cell is built from the plan entry's purpose and deliverable, as "purpose. Tuotos:
      // deliverable.".
      EXPECT_EQ(first, (std::vector<std::string>{"TP1: Aloitus", "Käynnistää arviointi. Tuotos: Tarkennettu työsuunnitelma.",
                                                 "Maaliskuu 2026", "10 htp. Tutkija"}));
    } else {
      EXPECT_EQ(header, (std::vector<std::string>{"Työpaketti", "Ydin", "Aikataulu"}));
      EXPECT_EQ(first, (std::vector<std::string>{"TP1: Aloitus", "Käynnistää arviointi. Tuotos: Tarkennettu työsuunnitelma.",
                                                 "Maaliskuu 2026 | 10 htp. Tutkija"}));
    }
    // Without a plan entry the summary comes from the section's fields.
    EXPECT_EQ(cell_text(t, 2, 1), "Raportoida. Tuotos: Loppuraportti.");
  }
}

}  // namespace
}  // namespace quor
