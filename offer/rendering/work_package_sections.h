// The work-package sections of an offer payload as the export sees them:
// each section with its position among the work-package sections, its
// number ("Työpaketti 3: ..." is package 3), its five fields, and the entry
// of the offer plan that describes the same package.
//
// A section finds its plan entry by its number, never by its position: a
// reviewer who deletes or reorders a work-package section never gives it
// another package's schedule, purpose or deliverable. Positions matter only
// for what is positional by nature (the first and the last package).
//
// Everything here is a pure function of the payload and never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/composition/work_package_section_fields.h"
#include "offer/sources/json_io.h"

namespace quor {

// A work-package section of the payload with its index among the
// work-package sections (0 for the first).
struct WorkPackageSectionEntry {
  Json section;
  const Json* payload = nullptr;
  int package_index = 0;
};

// The work-package sections of the payload, in payload order.
std::vector<WorkPackageSectionEntry> collect_work_package_sections(const Json& payload);

// N of a work-package title ("Työpaketti N: ...", "Work package N",
// "Arbetspaket N", also after a chapter number "2. "); null without one.
std::optional<int> work_package_title_number(std::string_view title);

// The whitespace-normalized title of a section ("" when absent).
std::string normalized_section_title(const Json& section);
// The normalized non-empty paragraphs of a section.
std::vector<std::string> section_paragraph_texts(const Json& section);
// The five fields of a section in the payload's document language.
WorkPackageFields work_package_section_fields(const Json& section, const Json& payload);
// The lines of a field value that hold more than white space, as written.
std::vector<std::string> non_blank_lines(std::string_view text);

// The plan entry (offer_plan.operational_work_packages) of the work-package
// section at package_index: the entry whose title carries the section's
// number; when no entry title carries a number at all (a plan written
// without numbers), the entry at the position the number names. Null when
// there is no such section or entry.
const Json* planned_work_package(const Json& payload, int package_index);
// The normalized text under key of that entry, or "".
std::string planned_work_package_value(const Json& payload, int package_index, std::string_view key);

// Where the package at package_index stands on the schedule timeline when
// its texts name no months: its number minus one, else its index. Used with
// infer_work_package_months, so a package keeps its default months when
// another package is deleted.
int work_package_timeline_index(const Json& payload, int package_index);

}  // namespace quor
