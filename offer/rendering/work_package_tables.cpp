/*
 * Fills the work-plan tables of an offer document from its work-package sections. There is a
 * six-row table for each package, and a compact table with one row per package for short page
 * limits. Each cell value is first normalized from the section's fields. The schedule comes from
 * the plan entry's months, else the months the field states, else inferred timeline months. The
 * resources give the scaled budget person-days followed by any remaining text. The content field
 * is split into list lines, and the summary is built from the plan's or the field's purpose and
 * deliverable. work_plan_layout_mode decides between the three-column and four-column compact
 * forms.
 */
#include "offer/rendering/work_package_tables.h"

#include <array>

#include "offer/composition/work_plan_sections.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/rendering/work_package_budget.h"
#include "offer/rendering/work_plan_page_validation.h"
#include "offer/sources/month_keys.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// The comparison is against lowercased text, so the phrase is kept in lower case; it introduces a
// content list and is not itself an item.
constexpr std::string_view CONTENT_LEAD_IN = "työpaketti sisältää seuraavat konkreettiset toimenpiteet";
constexpr const char* TABLE_BORDER_COLOR = "D9E0EC";
constexpr const char* HEADER_FILL = "FF6633";

const Json& payload_of(const WorkPackageSectionEntry& entry) {
  // An entry without a payload reads as an empty object, so lookups on it find nothing and fall
  // back to the section's own fields.
  static const Json EMPTY = Json::object();
  return entry.payload ? *entry.payload : EMPTY;
}

bool is_empty_value(std::string_view value) {
  std::string text = trim(value);
  // A value that is blank or that equals the field's empty placeholder counts as empty in every
  // case.
  return text.empty() || text == WORK_PACKAGE_FIELD_EMPTY;
}

// The text without its leading run of "-", "*", "•" and blanks.
std::string without_bullet_marks(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    if (rest.front() == '-' || rest.front() == '*' || rest.front() == ' ' || rest.front() == '\t') {
      rest.remove_prefix(1);
    } else if (starts_with(rest, "•")) {
      rest.remove_prefix(std::string_view("•").size());
    } else {
      break;
    }
  }
  return normalize_whitespace(rest);
}

std::string without_trailing_points(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string shortened(std::string_view text, std::optional<int> page_limit) {
  if (is_empty_value(text)) return {};
  return without_trailing_points(compact_paragraph_for_work_plan(text, page_limit, false));
}

std::vector<std::string> sorted_unique(std::vector<std::string> keys) {
  // Sorting and removing duplicates before formatting means that overlapping ranges from the plan
  // or the field give a single label.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace

std::string work_plan_layout_mode(const Json& payload) {
  std::optional<int> limit = work_plan_page_limit_from_payload(payload);
  // Limit 1 or 2 gives ultra_compact, 3 gives compact, and 4 or more, or no limit, gives full.
  if (limit && *limit <= 2) return "ultra_compact";
  if (limit && *limit <= 3) return "compact";
  return "full";
}

std::string normalized_work_package_schedule(std::string_view value_in, const Json& payload, int package_index) {
  std::vector<std::string> planned = parse_month_ranges(planned_work_package_value(payload, package_index, "schedule"));
  // When the plan entry names months, they win and the field's own text is ignored completely.
  if (!planned.empty()) return format_month_range_label(sorted_unique(planned));

  const std::string value = normalize_whitespace(value_in);
  std::vector<std::string> months = parse_month_ranges(value);
  if (months.empty()) {
    // When the field names no months, months are inferred from the timeline index. The index comes
    // from the title number rather than the position, so a package keeps its default months after
    // another package is deleted. max(0, …) keeps a negative index out of the size_t conversion.
    std::set<std::string> inferred = infer_work_package_months(
        static_cast<size_t>(std::max(0, work_package_timeline_index(payload, package_index))),
        schedule_section_months(payload));
    months.assign(inferred.begin(), inferred.end());
  }
  const std::string label = format_month_range_label(sorted_unique(months));
  const bool has_value = !is_empty_value(value);
  if (!label.empty() && has_value) {
    // If the value already starts with the label (ignoring case) it is returned unchanged;
    // otherwise the label is put in front, so for a label L the value "Aloituspalaveri" becomes
    // "L. Aloituspalaveri".
    if (starts_with(to_lower(value), to_lower(label))) return value;
    return label + ". " + value;
  }
  if (!label.empty()) return label;
  return has_value ? value : std::string(WORK_PACKAGE_FIELD_EMPTY);
}

std::string normalized_work_package_resources(std::string_view value_in, const Json& payload, int package_index) {
  static const Regex STATED_HTP(R"(^\d+(?:[.,]\d+)?\s*htp\.?\s*)", Regex::CASELESS);
  const std::string value = normalize_whitespace(value_in);
  std::string title;
  std::vector<WorkPackageSectionEntry> entries = collect_work_package_sections(payload);
  if (package_index >= 0 && package_index < static_cast<int>(entries.size()))
    title = normalized_section_title(entries[package_index].section);
  // The budget row's scaled person-days win over what the field states. If there is no row, the
  // estimate is used, and the estimate takes a leading "N htp" from the value or else works one
  // out from the texts.
  std::optional<double> htp = scaled_work_package_htp(payload, package_index, title);
  if (!htp) htp = estimate_work_package_htp(value, payload, package_index);
  std::string cell = format_htp_amount(*htp) + " htp.";
  // The stated count is stripped so that only the budget figure is shown: "12 htp. Kaksi
  // konsulttia" with a scaled 8.7 gives "8,7 htp. Kaksi konsulttia".
  std::string rest = trim(STATED_HTP.replace(value, ""));
  if (!is_empty_value(rest)) cell += " " + rest;
  return cell;
}

std::vector<std::string> work_package_body_lines(std::string_view content) {
  const std::vector<std::string> raw_lines = non_blank_lines(content);
  std::vector<std::string> lines;
  if (raw_lines.size() > 1) {
    for (const std::string& line : raw_lines) {
      std::string text = without_bullet_marks(line);
      if (!text.empty()) lines.push_back(std::move(text));
    }
    // A first line that starts with the lead-in phrase is a heading, not an item, so it is dropped
    // whether or not it ends in a colon.
    if (!lines.empty() && starts_with(to_lower(lines.front()), CONTENT_LEAD_IN)) lines.erase(lines.begin());
    if (lines.empty()) lines.push_back(std::string(WORK_PACKAGE_FIELD_EMPTY));
    return lines;
  }
  std::string line = raw_lines.empty() ? std::string() : normalize_whitespace(raw_lines.front());
  if (line.empty()) return {std::string(WORK_PACKAGE_FIELD_EMPTY)};
  // The lead-in phrase contains no colon, so the first ':' is the one that follows it, and only
  // the text after it is kept.
  if (starts_with(to_lower(line), std::string(CONTENT_LEAD_IN) + ":")) line = line.substr(line.find(':') + 1);
  static const Regex BEFORE_BULLET(R"(\s(?=[-*•]\s))");
  // The split happens at the blank before a "-", "*" or "•" that is itself followed by a blank.
  // The lookahead keeps the mark on the next piece: "Haastattelut - Kysely - Raportti" gives
  // "Haastattelut", "- Kysely" and "- Raportti", and the marks are stripped below.
  std::vector<std::string> pieces = BEFORE_BULLET.split(line);
  if (pieces.size() > 1) {
    for (const std::string& piece : pieces) {
      std::string text = without_bullet_marks(piece);
      if (!text.empty()) lines.push_back(std::move(text));
    }
    if (!lines.empty()) return lines;
  }
  // A single bullet item loses its mark like the items of a list (the cell
  // adds its own bullet).
  std::string single = normalize_whitespace(line);
  if (is_bullet_item(single)) single = without_bullet_marks(single);
  return {single.empty() ? std::string(WORK_PACKAGE_FIELD_EMPTY) : single};
}

std::string work_package_compact_summary(const WorkPackageSectionEntry& entry, std::optional<int> page_limit) {
  const Json& payload = payload_of(entry);
  WorkPackageFields fields = work_package_section_fields(entry.section, payload);
  std::string purpose = planned_work_package_value(payload, entry.package_index, "purpose");
  // The plan's purpose and deliverable are preferred; fields 0 and 2 of the section stand in when
  // the plan has no value.
  if (is_empty_value(purpose)) purpose = fields[0].second;
  std::string deliverable = planned_work_package_value(payload, entry.package_index, "deliverable");
  if (is_empty_value(deliverable)) deliverable = fields[2].second;
  purpose = shortened(purpose, page_limit);
  deliverable = shortened(deliverable, page_limit);
  // Shortened texts have lost their trailing points, so this gives "P. Tuotos: D." with one point
  // after each part.
  if (!purpose.empty() && !deliverable.empty()) return purpose + ". Tuotos: " + deliverable + ".";
  if (!purpose.empty()) return purpose + ".";
  if (!deliverable.empty()) return deliverable + ".";
  return std::string(WORK_PACKAGE_FIELD_EMPTY);
}

std::string compact_work_package_title(std::string_view title) {
  static const Regex FI(R"(^(?:työpaketti|tyopaketti)\s+(\d+)\s*:\s*)", Regex::CASELESS);
  static const Regex EN(R"(^work\s+package\s+(\d+)\s*:\s*)", Regex::CASELESS);
  static const Regex SV(R"(^arbetspaket\s+(\d+)\s*:\s*)", Regex::CASELESS);
  std::string text = normalize_whitespace(title);
  // The three patterns each require a keyword, a number and a colon. "Työpaketti 2: Kysely"
  // becomes "TP2: Kysely" and "Work package 1: Aloitus" becomes "WP1: Aloitus"; a title without a
  // colon is returned normalized but unchanged.
  for (auto [pattern, prefix] : {std::pair{&FI, "TP"}, std::pair{&EN, "WP"}, std::pair{&SV, "AP"}}) {
    if (std::optional<RegexMatch> m = pattern->find(text))
      return std::string(prefix) + m->str(1) + ": " + text.substr(m->end);
  }
  return text;
}

void render_work_package_table(DocxDocument& doc, pugi::xml_node anchor, const WorkPackageSectionEntry& entry,
                               const std::string& style_name) {
  const Json& payload = payload_of(entry);
  WorkPackageFields fields = work_package_section_fields(entry.section, payload);
  std::string title = normalized_section_title(entry.section);
  if (title.empty()) title = "Työpaketti";

  // Six rows: a header that spans both columns, then one row for each of the five fields in field
  // order.
  Table table = insert_table_before(doc, anchor, 6, 2);
  set_table_fixed_layout(table);
  set_table_borders(table, TABLE_BORDER_COLOR, "8");
  set_table_column_widths_inches(table, {1.35, 5.05});

  Cell head = merge_row_cells(table_rows(table)[0], 0, 1);
  set_cell_margins(head, 70, 20, 70, 20);
  set_cell_shading(head, HEADER_FILL);
  set_cell_text(doc, head, title, {OFFER_FONT_MEDIUM, 11, false, "FFFFFF", style_name});

  const CellTextFormat label_format{OFFER_FONT_MEDIUM, 10, true, "", style_name};
  const CellTextFormat value_format{OFFER_FONT_REGULAR, 10, false, "", style_name};
  for (int i = 0; i < 5; ++i) {
    Cell label = table_cell(table, i + 1, 0);
    Cell value = table_cell(table, i + 1, 1);
    for (Cell c : {label, value}) set_cell_margins(c, 90, 110, 90, 110);
    set_cell_width(label, 1.35);
    // Each cell gets the same widths as its column (1.35 + 5.05 = 6.4 inches), so both settings
    // agree.
    set_cell_width(value, 5.05);
    set_cell_text(doc, label, fields[i].first, label_format);
    const std::string& field = fields[i].second;
    switch (i) {
      case 1:
        // Field 1 is the content and is written as one line per item from work_package_body_lines.
        // Fields 3 and 4 are normalized, and fields 0 and 2 are written as they stand.
        set_cell_multiline_text(doc, value, work_package_body_lines(field), value_format, true);
        break;
      case 3:
        set_cell_text(doc, value, normalized_work_package_schedule(field, payload, entry.package_index), value_format);
        break;
      case 4:
        set_cell_text(doc, value, normalized_work_package_resources(field, payload, entry.package_index), value_format);
        break;
      default:
        set_cell_text(doc, value, field, value_format);
    }
  }
}

void render_compact_work_package_table(DocxDocument& doc, pugi::xml_node anchor,
                                       const std::vector<WorkPackageSectionEntry>& entries, const Json& payload,
                                       const std::string& style_name) {
  if (entries.empty()) return;
  const bool ultra = work_plan_layout_mode(payload) == "ultra_compact";
  const std::optional<int> page_limit = work_plan_page_limit_from_payload(payload);
  const std::vector<std::string> headers =
      ultra ? std::vector<std::string>{"Työpaketti", "Ydin", "Aikataulu"}
            : std::vector<std::string>{"Työpaketti", "Ydin", "Aikataulu", "Resurssit"};
  // The widths match the header count: 1.35 + 4.0 + 1.2 inches for three columns, 1.25 + 3.55 +
  // 1.05 + 0.85 for four.
  const std::vector<double> widths = ultra ? std::vector<double>{1.35, 4.0, 1.2} : std::vector<double>{1.25, 3.55, 1.05, 0.85};
  const int columns = static_cast<int>(headers.size());

  Table table = insert_table_before(doc, anchor, static_cast<int>(entries.size()) + 1, columns);
  set_table_fixed_layout(table);
  set_table_borders(table, TABLE_BORDER_COLOR, "8");
  set_table_column_widths_inches(table, widths);
  for (int c = 0; c < columns; ++c) {
    Cell cell = table_cell(table, 0, c);
    set_cell_text(doc, cell, headers[c], {OFFER_FONT_MEDIUM, 9, true, "FFFFFF", style_name});
    set_cell_shading(cell, HEADER_FILL);
  }
  const CellTextFormat cell_format{OFFER_FONT_REGULAR, 9, false, "", style_name};
  const CellTextFormat summary_format{OFFER_FONT_REGULAR, 8.5, false, "", style_name};
  for (size_t r = 0; r < entries.size(); ++r) {
    const WorkPackageSectionEntry& entry = entries[r];
    // An entry without its own payload uses the table's payload. The copy below carries that
    // payload into the summary, so all cells of a row read the same payload.
    const Json& entry_payload = entry.payload ? *entry.payload : payload;
    WorkPackageFields fields = work_package_section_fields(entry.section, entry_payload);
    std::string schedule = normalized_work_package_schedule(fields[3].second, entry_payload, entry.package_index);
    std::string resources = normalized_work_package_resources(fields[4].second, entry_payload, entry.package_index);
    WorkPackageSectionEntry with_payload = entry;
    with_payload.payload = &entry_payload;
    const int row = static_cast<int>(r) + 1;
    set_cell_text(doc, table_cell(table, row, 0), compact_work_package_title(normalized_section_title(entry.section)),
                  cell_format);
    set_cell_text(doc, table_cell(table, row, 1), work_package_compact_summary(with_payload, page_limit),
                  summary_format);
    if (ultra) {
      // Ultra-compact has no resources column, so the resources go after the schedule in the same
      // cell, separated by " | ", unless they are empty.
      if (!is_empty_value(resources)) schedule += " | " + resources;
      set_cell_text(doc, table_cell(table, row, 2), schedule, cell_format);
    } else {
      set_cell_text(doc, table_cell(table, row, 2), schedule, cell_format);
      set_cell_text(doc, table_cell(table, row, 3), resources, cell_format);
    }
  }
}

}  // namespace quor
