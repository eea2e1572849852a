// The generic work package: how scope texts are grouped into packages and
// how a group's title, purpose, scope bullets, method names, method sentences
// and deliverable are written. A group that mentions a known theme gets the
// hand-written Finnish formulation of that theme; otherwise templates fill in
// the group's subjects. Also the display expansions of a package's terse
// fields and small text helpers shared by the planning code.
//
// Keyword tests are substring tests on the lower-cased, whitespace-normalized
// text of the whole group (its items joined with blanks). Texts are Finnish.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/planning/offer_plan.h"

namespace quor {

using ScopeGroup = std::vector<std::string>;

// Non-empty texts cut in order into `desired` consecutive groups (clamped to
// 1..number of texts), the first groups one longer when uneven.
std::vector<ScopeGroup> balanced_scope_groups(const std::vector<std::string>& texts, int desired);
// "a", "a ja b", "a, b ja c".
std::string format_finnish_list(const std::vector<std::string>& texts);
// A short heading for one scope text; "Toteutuskokonaisuus" when nothing is left.
std::string summarize_scope_item_for_title(std::string_view text);
// Up to 4 subject headings of the group's items.
std::vector<std::string> generic_group_subjects(const ScopeGroup& group);
// The package name (without "Työpaketti N: ").
std::string operational_work_package_title(const ScopeGroup& group);
std::string generic_work_package_purpose(const ScopeGroup& group, std::string_view title_hint);
std::string generic_work_package_deliverable(const ScopeGroup& group, std::string_view title_hint);
// Up to 4 method names; three fallback names when no rule matches.
std::vector<std::string> infer_method_hints(const std::vector<std::string>& texts);
// Up to 5 method sentences; two fallback sentences when no rule matches.
std::vector<std::string> infer_operational_method_details(const std::vector<std::string>& texts);
// Up to 5 bullets, one per non-empty item.
std::vector<std::string> infer_operational_scope_bullets(const ScopeGroup& group);

// Display forms for the work-package sections.
std::string expand_work_package_purpose(const WorkPackage& package);
std::vector<std::string> expand_work_package_scope_bullets(const WorkPackage& package);
std::string expand_work_package_deliverable(const WorkPackage& package);

// Removes the first listed prefix the normalized text starts with
// (case-insensitive) with the blanks, colons, commas and hyphens after it.
std::string strip_known_prefix(std::string_view text, const std::vector<std::string>& prefixes);
// Repeats strip_known_prefix until nothing changes.
std::string strip_known_prefixes(std::string_view text, const std::vector<std::string>& prefixes);

}  // namespace quor
