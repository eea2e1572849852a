// Guarantees run on a draft after the model passes: the parts of the offer
// that the plan can supply deterministically are put in in their
// plan-derived form. Every work package of the plan gets a complete
// five-field section (a model-written one is kept only when all five fields
// are filled), and the summary (1), context (2.1), service decomposition
// (2.2), methods (2.3), work-package overview (2.4) and schedule (4) chapters
// are replaced by their composed versions wherever a builder composes one.
// The sanitizer strips procurement-procedure text (deadlines, question
// rounds, tendering platforms) from the methods, overview and work-package
// sections and rebuilds the chapters.
//
// Each guarantee returns a new payload; the caller normalizes it afterwards,
// which restores the canonical section order, so sections may be appended.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// The chapters a chapter guarantee puts in place, in the order they run.
enum class PlanChapter { summary, context, service_decomposition, methods, work_package_overview, schedule };

// True when a section of this (whitespace-normalized) title is the model's
// version of the chapter: it begins "1." (summary), "2.1" (context), "2.3"
// (methods), "2.4" (overview) or "4." (schedule), or is a decomposition title
// (begins "2.2" or names the service decomposition). The prefix is compared
// as written: "2.10 Liitteet" begins "2.1".
bool is_plan_chapter_title(PlanChapter chapter, std::string_view title);

// The payload with `built` in place of the first section of the chapter; when
// there is none, the summary is inserted as the first section and the others
// are appended. Without a built section the payload is returned unchanged.
OfferPayload put_plan_chapter(const OfferPayload& payload, PlanChapter chapter,
                              const std::optional<OfferSection>& built);

// Appends the plan-derived section of every package that has no section of
// its number, and replaces a package's first section when one of its five
// fields is missing or "-". Packages whose title carries no number are left
// alone. Compaction follows the effective work-plan page limit of the
// payload's brief and instruction overrides. The notes are always empty.
std::pair<OfferPayload, std::vector<std::string>> ensure_work_package_sections_present(
    const OfferPayload& payload, const OfferPlan& plan, std::string_view language);

// The chapter guarantees. Each puts its builder's section in place (see
// put_plan_chapter); a builder with nothing to compose leaves the payload
// unchanged. The summary guarantee also sets `summary` to the excerpt of the
// built section when that is not empty.
OfferPayload ensure_summary_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                    const OfferPlan& plan, std::string_view language);
OfferPayload ensure_context_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                    const OfferPlan& plan, std::string_view language);
OfferPayload ensure_service_decomposition_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                                  const OfferPlan& plan, std::string_view language);
OfferPayload ensure_methods_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                    const OfferPlan& plan, std::string_view language);
// Unchanged when the plan has no packages.
OfferPayload ensure_work_package_overview_section(const OfferPayload& payload, const OfferPlan& plan,
                                                  std::string_view language, const ProcurementBrief* brief);
OfferPayload ensure_schedule_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                     const OfferPlan& plan, std::string_view language);

// The six chapter guarantees in their order, each on the result of the
// previous one. `after_each` (when given) is applied after every step; the
// orchestration normalizes there.
OfferPayload ensure_plan_chapters(const OfferPayload& payload, const ProcurementBrief& brief, const OfferPlan& plan,
                                  std::string_view language,
                                  const std::function<OfferPayload(const OfferPayload&)>& after_each = {});

// Keeps only the paragraphs of the methods, overview and work-package
// sections that are not procurement-process items, then runs the six
// chapter guarantees (with the payload's own brief) and the work-package
// presence guarantee. A note "Procurement process -teksti poistettiin
// osiosta {title}." is returned for each section that lost paragraphs and
// whose final, rebuilt chapter no longer holds the removed text.
std::pair<OfferPayload, std::vector<std::string>> sanitize_procurement_process_contamination(
    const OfferPayload& payload, const OfferPlan& plan, std::string_view language);

}  // namespace quor
