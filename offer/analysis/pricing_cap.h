// The tender's price cap read from a procurement brief record: the brief's
// money lines handed to the cap reader of the euro helpers.
#pragma once

#include <optional>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/sources/euro_amounts.h"

namespace quor {

// The brief's candidate lines, in reading order: offer_submission_requirements,
// mandatory_requirements, schedule_constraints, procurement_object,
// background, then the source map (with category, role and file).
std::vector<PricingCapCandidate> pricing_cap_candidates(const ProcurementBrief& brief);

// The cap stated by the brief, reconciled with values stored earlier.
std::optional<PricingCapSignal> extract_pricing_cap_signal(const ProcurementBrief& brief,
                                                           const PricingCapHints& hints = {});

}  // namespace quor
