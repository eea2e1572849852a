// The service-decomposition chapter (2.2) composed from the offer plan: an
// introduction and one paragraph per service area, in the form of the
// tender's case (survey research, service-production assessment, generic or
// impact assessment, or the general scope-and-result form). The areas come
// from the plan's decomposition, else from the brief's scope items.
#pragma once

#include <optional>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// The 2.2 section under the localized title, compacted under the brief's
// work-plan page limit; nullopt when neither the plan nor the brief names an
// area.
std::optional<OfferSection> build_service_decomposition_section_from_plan(const ProcurementBrief& brief,
                                                                          const OfferPlan& plan,
                                                                          std::string_view language);

}  // namespace quor
