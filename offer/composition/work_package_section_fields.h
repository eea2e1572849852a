// Reading a work-package section back into its five labelled fields
// (objective, content, deliverable, schedule, resources). A work-package
// section is written as paragraphs "Label: value", the content field often
// as "Sisältö:" followed by bullet paragraphs; the model may write the labels
// in another of the three languages, in bold markdown or with a remark in
// parentheses. The section guarantees use the reader to decide whether a
// model-written package is complete; the work-package tables of the export
// fill their cells from it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

// The no-value marker of a field the section does not fill.
inline constexpr std::string_view WORK_PACKAGE_FIELD_EMPTY = "-";

// (label, value) per position 0..4 = objective, content, deliverable,
// schedule, resources; the labels are those of the language.
using WorkPackageFields = std::array<std::pair<std::string, std::string>, 5>;

// Whether a whitespace-normalized paragraph is a bullet item ("- ", "• ",
// "* ").
bool is_bullet_item(std::string_view paragraph);

// Paragraphs before the first label are dropped; a paragraph that is not a
// label belongs to the field opened last. A value made of bullet items
// ("- ", "• ", "* ") keeps one item per line; other items are joined with
// blanks; a field without items reads "-".
WorkPackageFields extract_work_package_fields(const std::vector<std::string>& paragraphs,
                                              std::string_view language = "fi");

// Which of the five positions some paragraph opens with a label, whatever
// value follows it; tells a field labelled "-" from one never labelled.
std::array<bool, 5> labelled_work_package_positions(const std::vector<std::string>& paragraphs,
                                                    std::string_view language = "fi");

}  // namespace quor
