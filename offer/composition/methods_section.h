// The methods chapter (2.3) composed from the offer plan and the
// procurement brief: numbered steps with details harvested from the work
// packages, the service decomposition and the brief, or the argued
// assessment chapter for the cases that have one.
#pragma once

#include <optional>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// The composed methods section titled with the localized "2.3" title, or
// nullopt when the plan and brief give nothing to compose.
std::optional<OfferSection> build_methods_section_from_plan(const ProcurementBrief& brief, const OfferPlan& plan,
                                                            std::string_view language);

}  // namespace quor
