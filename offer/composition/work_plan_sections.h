// The work plan of an offer is its chapter 2 with the work-package
// sections. Two of its parts are composed from the offer plan rather than
// left to the model: each work-package section, in the fixed five-field
// layout that the export turns into a table, and the work-package overview
// (2.4), which explains the chain of packages, with variants for the case
// profiles. Tenders often cap the work plan at a few pages; under a cap
// below five pages the plan-derived chapter-2 texts are shortened here when
// sections are composed, and again (more strictly) when the document is
// exported. A stored payload is never shortened itself.
//
// All functions are pure and never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// The title without its leading "Työpaketti" / "Tyopaketti" / "Work package"
// / "Arbetspaket" (any case), number and colon; the trailing point stays.
std::string work_package_title_without_number(std::string_view title);
// The same without trailing points ("Työpaketti 2: Kuulemiset." ->
// "Kuulemiset").
std::string stripped_work_package_title(std::string_view title);

// The text cut to whole sentences under the limits of a work-plan page limit
// of 1 to 4 (first paragraph / other paragraphs / sentences): 1-2 pages
// 220/260/2, 3 pages 360/460/3, 4 pages 420/560/4. Without a limit, or with
// 0 or 5 and more, only the white space is normalized. The first sentence is
// always kept, however long.
std::string compact_paragraph_for_work_plan(std::string_view text, std::optional<int> page_limit, bool intro);

// The section with its non-empty paragraphs compacted under the brief's
// effective work-plan page limit (the first as the intro paragraph); the
// section unchanged without a limit below five pages or without a brief.
OfferSection compact_section_for_work_plan(const OfferSection& section, const ProcurementBrief* brief);

// The paragraphs the export writes for a section: the non-empty normalized
// paragraphs, and for chapter 2 and its subsections 2.1-2.4 under a page
// limit below five, compacted with the limits of a stricter page count and
// cut to a few paragraphs. Work-package sections are never cut.
std::vector<std::string> compact_export_work_plan_section_paragraphs(const std::string& title,
                                                                     const std::vector<std::string>& paragraphs,
                                                                     std::optional<int> page_limit);

// The five-field section of one plan package: objective, content bullets,
// deliverable, schedule and resources under the labels of the language.
OfferSection build_work_package_section_from_plan(const WorkPackage& package, std::string_view language,
                                                  std::optional<int> page_limit);

// The 2.4 overview of the plan's chain of packages; nullopt without
// packages. The case variants (survey, impact, themed assessment, five-
// package governance assessment) are chosen only when a brief is given.
std::optional<OfferSection> build_work_package_overview_section_from_plan(const OfferPlan& plan,
                                                                          std::string_view language,
                                                                          const ProcurementBrief* brief);

// The five-package variant; nullopt with fewer than five packages.
std::optional<OfferSection> build_orthodox_work_package_overview_section_from_plan(const OfferPlan& plan,
                                                                                   std::string_view language);

}  // namespace quor
