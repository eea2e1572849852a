// The repetitive fields of every work package: who works on it (resource
// roles), when it runs (a month range or a dated sentence of the tender) and
// how its title reads in English and Swedish.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/text_utils.h"

namespace quor {

// Up to 4 role names from the brief's supplier requirements, mandatory
// requirements and scored criteria; three default roles when none is cued.
std::vector<std::string> infer_resource_roles(const ProcurementBrief& brief);
// The first `count` roles joined with ", ".
std::string join_resource_roles(const std::vector<std::string>& roles, size_t count);
// One sentence on what the role does.
std::string resource_role_detail(std::string_view role);
// The resources text followed by the details of its first two roles; "-"
// for empty resources.
std::string expand_work_package_resources(const WorkPackage& package, std::string_view resources);

// Schedule text of package `number` (from 1) of `count`: the month-range
// label of its share of the dated schedule constraints, else a dated
// sentence of the brief, else a default label counted from the month of
// `start` (the current month when null). A stored draft passes its own date,
// so that normalizing it again later keeps the schedule it was approved with.
std::string schedule_text_for_package(int number, int count, const ProcurementBrief& brief,
                                      const std::optional<Date>& start = std::nullopt);
// The constraint to quote for a package: the first containing a keyword,
// else the one at fallback_position (the last when there are fewer).
std::string select_schedule_constraint(const ProcurementBrief& brief, const std::vector<std::string>& keywords,
                                       int fallback_position);
// The share (a month window) of package `number` of `count` among the keys.
std::vector<std::string> package_month_window(int number, int count, const std::vector<std::string>& month_keys);
// `months` consecutive keys ending with end_key.
std::vector<std::string> expand_month_window_backwards(std::string_view end_key, int months);
// max(6, count + 1) consecutive keys from the month of `start` (the current
// month, local clock, when null).
std::vector<std::string> default_schedule_month_keys(int count, const std::optional<Date>& start = std::nullopt);
std::string default_schedule_label_for_package(int number, int count,
                                               const std::optional<Date>& start = std::nullopt);

// "Työpaketti N: name" as it reads in the language ("en", "sv"); Finnish and
// titles of another form come back unchanged (normalized).
std::string localized_work_package_title(std::string_view finnish_title, int number, std::string_view language,
                                         std::optional<int> total = std::nullopt);

}  // namespace quor

namespace quor {

// "Työpaketti 2" / "Work package 2" / "Arbetspaket 2" for a numbered title;
// other titles as they are.
std::string work_package_dependency_reference(std::string_view title, std::string_view language);
// "Se rakentuu Työpaketti 2:n tuottaman perustan varaan." and the English
// and Swedish forms; empty for an empty reference.
std::string localized_dependency_foundation_phrase(std::string_view reference, std::string_view language);
// The first sentence of a purpose without its known opening ("Työpaketin
// tavoitteena on", "The work package aims to", ...) and trailing periods.
std::string overview_purpose_fragment(std::string_view text, std::string_view language);
// One line of the work-package overview: the title, a linking phrase and the
// package's most telling fragment, then the foundation phrase when a
// dependency reference is given.
std::string concise_overview_package_sentence(const WorkPackage& package, std::string_view language,
                                              std::string_view dependency_reference = {});

}  // namespace quor
