// The methods chapter (2.3) composed from the offer plan and the
// procurement brief: numbered steps with details harvested from the work
// packages, the service decomposition and the brief (see
// methods_details.h), with step sequences of their own for materials-
// delivery and survey tenders, or the argued assessment chapter for the
// church-governance, service-production and generic assessment cases (see
// assessment_methods_sections.h). Pure and deterministic: the same inputs
// give the same chapter.
#pragma once

#include <optional>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// The composed methods section titled with the localized "2.3" title, or
// nullopt when the plan has neither service areas with text nor work
// packages. The assessment chapters are shortened under a work-plan page
// limit below five pages; the composed ones are not. No sentence appears
// twice in the chapter: a detail already placed in an earlier step (or
// equal to a fixed sentence) is left out of later ones.
std::optional<OfferSection> build_methods_section_from_plan(const ProcurementBrief& brief, const OfferPlan& plan,
                                                            std::string_view language);

}  // namespace quor
