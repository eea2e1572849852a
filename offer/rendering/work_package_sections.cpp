/*
 * Answers questions about an offer payload's work-package sections: which they are, what number
 * each title carries, what their paragraphs and fields say, and which offer-plan entry describes
 * each one. The position of a section among the work-package sections, from 0, is what the other
 * functions take as package_index. section_at turns that index back into a section by using the
 * same title test that collect_work_package_sections uses. Plan lookups then read the section's
 * title number and match plan entries against it.
 */
#include "offer/rendering/work_package_sections.h"

#include "offer/rendering/offer_docx_editing.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

std::vector<WorkPackageSectionEntry> collect_work_package_sections(const Json& payload) {
  std::vector<WorkPackageSectionEntry> out;
  for (const Json& section : json_array(payload, "sections")) {
    // The index is taken before the push and counts work-package sections only, so it runs 0, 1,
    // 2… even when other sections lie between them; each entry points at payload, which must
    // outlive the vector.
    if (is_work_package_offer_title(normalized_section_title(section)))
      out.push_back(WorkPackageSectionEntry{section, &payload, static_cast<int>(out.size())});
  }
  return out;
}

std::optional<int> work_package_title_number(std::string_view title) {
  // The title may start with a chapter number such as "2. ". The number after the keyword has at
  // most six digits and must not be followed by a letter, digit or underscore, so "Työpaketti 3:
  // Kysely" gives 3 and "Työpaketti 3a" gives null.
  static const Regex NUMBERED(
      R"(^(?:\d+\.\s+)?(?:työpaketti|tyopaketti|work package|arbetspaket)\s+(\d{1,6})(?![\p{L}\p{N}_]))",
      Regex::CASELESS);
  std::optional<RegexMatch> match = NUMBERED.find(normalize_whitespace(title));
  if (!match) return std::nullopt;
  int number = ascii_to_int(match->str(1));
  // "Työpaketti 0" counts as unnumbered, so every number that is returned is at least 1 and number
  // - 1 is a valid position.
  if (number <= 0) return std::nullopt;
  return number;
}

std::string normalized_section_title(const Json& section) { return normalize_whitespace(json_text(section, "title")); }

std::vector<std::string> section_paragraph_texts(const Json& section) {
  std::vector<std::string> out;
  for (const Json& p : json_array(section, "paragraphs")) {
    std::string text = normalize_whitespace(json_as_text(p));
    // Paragraphs that are blank after whitespace normalization are dropped, so they never reach
    // field extraction.
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

WorkPackageFields work_package_section_fields(const Json& section, const Json& payload) {
  return extract_work_package_fields(section_paragraph_texts(section), document_language(payload));
}

std::vector<std::string> non_blank_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test is <= rather than <, so empty text and the text after a final newline are still
  // checked once; the break on npos ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!trim(line).empty()) out.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

namespace {

// The work-package section at package_index, or null.
const Json* section_at(const Json& payload, int package_index) {
  if (package_index < 0) return nullptr;
  int index = 0;
  for (const Json& section : json_array(payload, "sections")) {
    if (!is_work_package_offer_title(normalized_section_title(section))) continue;
    // Only work-package titles advance the index, so package_index selects the same section here
    // as in collect_work_package_sections.
    if (index++ == package_index) return &section;
  }
  return nullptr;
}

}  // namespace

const Json* planned_work_package(const Json& payload, int package_index) {
  const Json* section = section_at(payload, package_index);
  if (!section) return nullptr;
  std::optional<int> number = work_package_title_number(normalized_section_title(*section));
  if (!number) return nullptr;
  std::vector<const Json*> entries;
  for (const Json& entry : json_array(json_object(payload, "offer_plan"), "operational_work_packages"))
    if (entry.is_object()) entries.push_back(&entry);
  bool any_numbered = false;
  for (const Json* entry : entries) {
    std::optional<int> entry_number = work_package_title_number(json_text(*entry, "title"));
    if (entry_number == number) return entry;
    any_numbered = any_numbered || entry_number.has_value();
  }
  // This fallback applies only when no entry title carries a number. Section "Työpaketti 3" then
  // gets the third entry, or null when the plan has only two entries.
  if (!any_numbered && *number <= static_cast<int>(entries.size())) return entries[*number - 1];
  return nullptr;
}

std::string planned_work_package_value(const Json& payload, int package_index, std::string_view key) {
  const Json* entry = planned_work_package(payload, package_index);
  return entry ? normalize_whitespace(json_text(*entry, key)) : std::string();
}

int work_package_timeline_index(const Json& payload, int package_index) {
  if (const Json* section = section_at(payload, package_index)) {
    // Section "Työpaketti 4" at index 2, left after an earlier section was deleted, still gives 3.
    // An unnumbered section gives its index.
    if (std::optional<int> number = work_package_title_number(normalized_section_title(*section))) return *number - 1;
  }
  return package_index;
}

}  // namespace quor
