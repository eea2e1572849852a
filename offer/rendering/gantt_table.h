// The Gantt table of the schedule chapter ("4. Aikataulu"): one row per
// work package, one column per month, the months in which a package is
// active shaded. The months come from the payload alone: the schedule
// chapter and each package's plan schedule (matched by number) or its
// schedule field; a payload that names no month at all starts its columns
// at the offer's document date, and without one numbers them 1, 2, 3 ...
// never the day of the export.
//
// A long schedule keeps the table inside the page: beyond 18 months the
// columns are quarters ("1-3/26"), beyond 18 quarters whole years.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "offer/rendering/docx_document.h"
#include "offer/sources/json_io.h"

namespace quor {

inline constexpr int MAX_GANTT_COLUMNS = 18;

struct GanttRow {
  std::string title;
  std::set<std::string> months;  // active month keys
  friend bool operator==(const GanttRow&, const GanttRow&) = default;
};

struct GanttSpec {
  std::vector<std::string> months;  // month keys, ascending
  std::vector<GanttRow> rows;
  // The months are counted from the start ("1", "2", ...) rather than
  // dated: the payload names no month and no document date.
  bool relative = false;
};

// One column of the drawn table: its header and the month keys it covers.
struct GanttColumn {
  std::string label;
  std::set<std::string> months;
  friend bool operator==(const GanttColumn&, const GanttColumn&) = default;
};

// The distinct keys when there are four or more; else with every row's
// months added; else a window of max(6, rows + 2) months from the first key
// (or from start_key when there is none; empty without either).
std::vector<std::string> ensure_minimum_gantt_months(const std::vector<std::string>& months,
                                                     const std::vector<GanttRow>& rows,
                                                     const std::string& start_key = "");
// Rows without months, or (with four or more columns and several rows)
// active in every column, get default months: the first row the first two
// columns, the last row the last two, the others those that
// infer_work_package_months gives their package number.
std::vector<GanttRow> normalize_gantt_row_activity(const std::vector<std::string>& months,
                                                   const std::vector<GanttRow>& rows,
                                                   const std::vector<int>& timeline_indexes = {});
GanttSpec build_gantt_spec(const Json& payload);

// The columns to draw: one per month ("3/26"), quarters ("1-3/26") beyond
// MAX_GANTT_COLUMNS months, years ("2026") beyond MAX_GANTT_COLUMNS
// quarters; at most MAX_GANTT_COLUMNS. Relative months are "1", "2", ...
std::vector<GanttColumn> gantt_columns(const GanttSpec& spec);

// Page width between the margins of the last section, at least 5.5 in;
// 6.25 in when unknown.
double document_text_width_inches(DocxDocument& doc);

// Inserts the table before anchor; nothing without columns or rows.
void render_gantt_table(DocxDocument& doc, pugi::xml_node anchor, const Json& payload, const std::string& style_name);

}  // namespace quor
