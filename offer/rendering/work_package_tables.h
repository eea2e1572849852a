// The work-package tables of chapter 2.4 of the exported offer: one full
// table per package (title row and the five fields), or, when the tender
// allows the work plan only a few pages, one compact table of all packages.
// The cell texts come from the package's section, completed from its plan
// entry (matched by number) and from the budget: the schedule cell names
// the package's months, the resources cell its person-days.
//
// The cell functions are pure; the writers insert before an anchor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/rendering/docx_document.h"
#include "offer/rendering/work_package_sections.h"
#include "offer/sources/json_io.h"

namespace quor {

// "full", "compact" (page limit 3) or "ultra_compact" (page limit 1 or 2).
std::string work_plan_layout_mode(const Json& payload);

// Schedule cell of the package at package_index: the month range of its
// plan schedule alone when that names months; else the month range of the
// value (or of its default months on the schedule chapter's timeline)
// before the value; "-" with neither.
std::string normalized_work_package_schedule(std::string_view value, const Json& payload, int package_index);
// Resources cell: the package's budget person-days ("8,7 htp.") and the
// value without any person-days it states.
std::string normalized_work_package_resources(std::string_view value, const Json& payload, int package_index);

// The content field as bullet lines (lead-in sentence and bullet marks
// dropped); {"-"} when empty.
std::vector<std::string> work_package_body_lines(std::string_view content);

// "Purpose. Tuotos: deliverable." from the plan entry, else the fields,
// each shortened for the page limit; "-" with neither.
std::string work_package_compact_summary(const WorkPackageSectionEntry& entry, std::optional<int> page_limit);
// "Työpaketti 2: Nimi" -> "TP2: Nimi" ("WP", "AP" likewise).
std::string compact_work_package_title(std::string_view title);

void render_work_package_table(DocxDocument& doc, pugi::xml_node anchor, const WorkPackageSectionEntry& entry,
                               const std::string& style_name);
void render_compact_work_package_table(DocxDocument& doc, pugi::xml_node anchor,
                                       const std::vector<WorkPackageSectionEntry>& entries, const Json& payload,
                                       const std::string& style_name);

}  // namespace quor
