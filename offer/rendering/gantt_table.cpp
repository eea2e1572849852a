/*
 * Turns the payload's work packages into a Gantt table in the document. build_gantt_spec gathers
 * each package's active months and timeline index. It widens the month range through
 * ensure_minimum_gantt_months and refills empty or all-covering rows through
 * normalize_gantt_row_activity. gantt_columns then groups the months into labelled columns by
 * month, quarter or year (or by number when no date is known), within MAX_GANTT_COLUMNS.
 * render_gantt_table sizes the table to the page's text width, writes the headers and shades each
 * cell whose column shares a month with its row.
 */
#include "offer/rendering/gantt_table.h"

#include <algorithm>
#include <map>

#include "offer/rendering/offer_docx_editing.h"
#include "offer/rendering/work_package_sections.h"
#include "offer/sources/languages.h"
#include "offer/sources/month_keys.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// The first key of relative columns; never shown.
constexpr std::string_view RELATIVE_START_KEY = "0001-01";

// Keys are compared as strings, so zero-padded keys such as "0001-01" sort chronologically.
std::vector<std::string> sorted_unique(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Keeps the last two digits, zero-padded: 2026 gives "26", and 2005 gives "5" and then "05".
std::string two_digit_year(int year) {
  std::string digits = std::to_string(year % 100);
  return digits.size() == 1 ? "0" + digits : digits;
}

// "Työpaketti 2: Nimi" -> "TP2: Nimi"; other titles as they are.
std::string finnish_short_title(const std::string& title) {
  // Matches case-insensitively, with or without the umlaut. The match ends after the colon and any
  // spaces after it, so m->end is where the name begins.
  static const Regex FI(R"(^(?:työpaketti|tyopaketti)\s+(\d+)\s*:\s*)", Regex::CASELESS);
  std::optional<RegexMatch> m = FI.find(title);
  if (!m) return title;
  return "TP" + m->str(1) + ": " + title.substr(m->end);
}

// Columns made of groups of consecutive keys sharing a group key.
template <typename GroupOf, typename LabelOf>
std::vector<GanttColumn> grouped(const std::vector<std::string>& months, GroupOf group_of, LabelOf label_of) {
  // A new column starts whenever a month's group differs from the previous month's, and each
  // column holds the keys it covers. Example with quarter grouping: 2025-11, 2025-12 and 2026-01
  // give the groups (2025,3), (2025,3) and (2026,0), so two columns.
  std::vector<GanttColumn> out;
  std::vector<std::pair<int, int>> group_keys;
  for (size_t i = 0; i < months.size(); ++i) {
    std::pair<int, int> group = group_of(i, months[i]);
    if (group_keys.empty() || group_keys.back() != group) {
      group_keys.push_back(group);
      out.push_back(GanttColumn{label_of(group), {}});
    }
    out.back().months.insert(months[i]);
  }
  return out;
}

}  // namespace

std::vector<std::string> ensure_minimum_gantt_months(const std::vector<std::string>& months_in,
                                                     const std::vector<GanttRow>& rows, const std::string& start_key) {
  // Four or more distinct given months are kept as they are. Otherwise the rows' months are added;
  // if there are still fewer than four, everything is replaced by a window from the earliest
  // month, or from start_key when there is none.
  std::vector<std::string> months = sorted_unique(months_in);
  if (months.size() >= 4) return months;
  for (const GanttRow& row : rows) months.insert(months.end(), row.months.begin(), row.months.end());
  months = sorted_unique(months);
  if (months.size() >= 4) return months;
  std::string start = months.empty() ? start_key : months.front();
  if (start.empty()) return {};
  // The window is max(6, rows + 2) months long: 3 rows give 6 months and 7 rows give 9. With no
  // months and an empty start_key there are no columns.
  return expand_month_window(start, std::max<int>(6, static_cast<int>(rows.size()) + 2));
}

std::vector<GanttRow> normalize_gantt_row_activity(const std::vector<std::string>& months,
                                                   const std::vector<GanttRow>& rows,
                                                   const std::vector<int>& timeline_indexes) {
  if (months.empty()) return rows;
  const std::set<std::string> all(months.begin(), months.end());
  const size_t n = months.size();
  std::vector<GanttRow> out = rows;
  for (size_t i = 0; i < out.size(); ++i) {
    GanttRow& row = out[i];
    // A row is refilled when it has no months. It is also refilled when it covers every column
    // while there are at least four columns and more than one row.
    const bool everywhere = n >= 4 && rows.size() > 1 && row.months == all;
    if (!row.months.empty() && !everywhere) continue;
    // The first row takes the first two months and the last row the last two, or one each with a
    // single column; a lone row takes the first branch. A middle row gets
    // infer_work_package_months at its timeline index, with a negative index treated as 0. When
    // the timeline is shorter than the rows, it uses the row's own position instead.
    if (i == 0) {
      row.months = {months.begin(), months.begin() + std::min<size_t>(2, n)};
    } else if (i + 1 == out.size()) {
      row.months = {months.end() - std::min<size_t>(2, n), months.end()};
    } else {
      int position = i < timeline_indexes.size() ? std::max(0, timeline_indexes[i]) : static_cast<int>(i);
      row.months = infer_work_package_months(static_cast<size_t>(position), months);
    }
  }
  return out;
}

GanttSpec build_gantt_spec(const Json& payload) {
  GanttSpec spec;
  std::vector<std::string> months = schedule_section_months(payload);
  std::vector<int> timeline;
  for (const WorkPackageSectionEntry& entry : collect_work_package_sections(payload)) {
    // The planned schedule comes first. The section's fourth field is the fallback unless it holds
    // only the empty-field marker.
    std::string schedule = planned_work_package_value(payload, entry.package_index, "schedule");
    if (schedule.empty()) {
      std::string field = work_package_section_fields(entry.section, payload)[3].second;
      if (trim(field) != WORK_PACKAGE_FIELD_EMPTY) schedule = field;
    }
    // Each row's active months also feed the column months, so each scheduled month gets a column
    // before any grouping or cut.
    std::vector<std::string> active = parse_month_ranges(schedule);
    months.insert(months.end(), active.begin(), active.end());
    spec.rows.push_back(GanttRow{normalized_section_title(entry.section), {active.begin(), active.end()}});
    // timeline stays parallel to spec.rows, one index per work package, for
    // normalize_gantt_row_activity.
    timeline.push_back(work_package_timeline_index(payload, entry.package_index));
  }
  months = sorted_unique(months);
  // Without any month, the columns start at the offer's date.
  std::string start_key;
  // Only when there is no month at all: the start is the month of document_date parsed as a
  // Finnish date. If that fails, the relative start is used with numbered columns.
  if (months.empty()) {
    if (std::optional<Date> date = parse_finnish_date(json_text(json_object(payload, "document_meta"), "document_date")))
      start_key = month_key(date->year, date->month);
    if (start_key.empty()) {
      start_key = RELATIVE_START_KEY;
      spec.relative = true;
    }
  }
  // Widening comes before normalizing, so refilled rows use the final month list.
  spec.months = ensure_minimum_gantt_months(months, spec.rows, start_key);
  spec.rows = normalize_gantt_row_activity(spec.months, spec.rows, timeline);
  return spec;
}

std::vector<GanttColumn> gantt_columns(const GanttSpec& spec) {
  const std::vector<std::string>& months = spec.months;
  std::vector<GanttColumn> columns;
  if (spec.relative) {
    // Relative columns are numbered from 1. Beyond MAX_GANTT_COLUMNS months they go in threes:
    // month index 4 falls in group 1, labelled "4-6".
    const int per = months.size() > static_cast<size_t>(MAX_GANTT_COLUMNS) ? 3 : 1;
    columns = grouped(
        months, [per](size_t i, const std::string&) { return std::pair<int, int>{static_cast<int>(i) / per, 0}; },
        [per](std::pair<int, int> g) {
          int first = g.first * per + 1;
          return per == 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + per - 1);
        });
  } else {
    // A key that does not parse counts as year 0, month 0.
    auto year_month = [](const std::string& key) { return parse_month_key(key).value_or(std::pair<int, int>{0, 0}); };
    // Month columns read "m/yy": (2026, 10) gives "10/26".
    columns = grouped(
        months, [&](size_t, const std::string& key) { return year_month(key); },
        [](std::pair<int, int> g) { return std::to_string(g.second) + "/" + two_digit_year(g.first); });
    // With too many month columns, quarters are used instead: month 11 of 2026 gives quarter 3,
    // labelled "10-12/26".
    if (columns.size() > static_cast<size_t>(MAX_GANTT_COLUMNS)) {
      columns = grouped(
          months,
          [&](size_t, const std::string& key) {
            auto [year, month] = year_month(key);
            return std::pair<int, int>{year, (month - 1) / 3};
          },
          [](std::pair<int, int> g) {
            return std::to_string(g.second * 3 + 1) + "-" + std::to_string(g.second * 3 + 3) + "/" +
                   two_digit_year(g.first);
          });
    }
    // If there are still too many, there is one column per year, labelled with the full year.
    if (columns.size() > static_cast<size_t>(MAX_GANTT_COLUMNS)) {
      columns = grouped(
          months, [&](size_t, const std::string& key) { return std::pair<int, int>{year_month(key).first, 0}; },
          [](std::pair<int, int> g) { return std::to_string(g.first); });
    }
  }
  // Columns beyond the limit are dropped from the end.
  if (columns.size() > static_cast<size_t>(MAX_GANTT_COLUMNS)) columns.resize(MAX_GANTT_COLUMNS);
  return columns;
}

// Returns the final section's page width minus its left and right margins, in inches, never below
// 5.5. It falls back to 6.25 when there is no final section or its width is not positive.
double document_text_width_inches(DocxDocument& doc) {
  Section section = final_section(doc);
  if (!section) return 6.25;
  PageSetup setup = section_page_setup(section);
  if (setup.width <= 0) return 6.25;
  return std::max(5.5, static_cast<double>(setup.width - setup.left - setup.right) / TWIPS_PER_INCH);
}

void render_gantt_table(DocxDocument& doc, pugi::xml_node anchor, const Json& payload, const std::string& style_name) {
  GanttSpec spec = build_gantt_spec(payload);
  std::vector<GanttColumn> columns = gantt_columns(spec);
  if (columns.empty() || spec.rows.empty()) return;
  const int n = static_cast<int>(columns.size());
  // Example: a 6.25-inch text width and 12 columns give (6.25 - 1.45) / 12 = 0.40, clamped to
  // 0.38; 20 columns give 0.24.
  const double first_width = n <= 8 ? 1.65 : 1.45;
  const double month_width = std::clamp((document_text_width_inches(doc) - first_width) / n, 0.22, 0.38);
  const double header_size = n <= 9 ? 8 : 7;
  const std::string language = document_language(payload);

  // The table has one header row plus one row per work package; column 0 holds the phase titles.
  Table table = insert_table_before(doc, anchor, static_cast<int>(spec.rows.size()) + 1, n + 1);
  set_table_fixed_layout(table);
  set_table_borders(table, "D9D9D9", "6");
  // Narrow month columns keep "10/26" on one line.
  set_table_cell_margins(table, std::nullopt, 30, std::nullopt, 30);
  std::vector<double> widths(n + 1, month_width);
  widths[0] = first_width;
  set_table_column_widths_inches(table, widths);

  Cell corner = table_cell(table, 0, 0);
  set_cell_text(doc, corner, localized_fixed_texts(language).gantt_phase, {OFFER_FONT_MEDIUM, 9, true, "", style_name});
  set_cell_shading(corner, "F5F5F5");
  for (int c = 0; c < n; ++c) {
    Cell cell = table_cell(table, 0, c + 1);
    set_cell_text(doc, cell, columns[c].label, {OFFER_FONT_MEDIUM, header_size, true, "", style_name});
    set_cell_shading(cell, "F5F5F5");
  }
  for (size_t r = 0; r < spec.rows.size(); ++r) {
    const GanttRow& row = spec.rows[r];
    const int index = static_cast<int>(r) + 1;
    set_cell_text(doc, table_cell(table, index, 0), finnish_short_title(row.title),
                  {OFFER_FONT_REGULAR, 9, false, "", style_name});
    for (int c = 0; c < n; ++c) {
      Cell cell = table_cell(table, index, c + 1);
      set_cell_text(doc, cell, "", {OFFER_FONT_REGULAR, 8, false, "", style_name});
      // A cell is shaded when the row is active in any month of the column. A quarter column
      // lights up for a row active only in its middle month.
      bool active = std::any_of(columns[c].months.begin(), columns[c].months.end(),
                                [&](const std::string& key) { return row.months.count(key) > 0; });
      if (active) set_cell_shading(cell, "FFCCBC");
    }
  }
}

}  // namespace quor
