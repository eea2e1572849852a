// Required points that the section specs demand of the scope,
// service-decomposition and methods chapters, derived from the brief and the
// plan. Each list is de-duplicated; a limit below 1 counts as 1.
#pragma once

#include <string>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// "N) description" per service area (the title when there is no description).
std::vector<std::string> service_decomposition_required_points(const std::vector<ServiceArea>& areas,
                                                               int limit = 6);
// Decomposition points, then "Odotettu lopputulos: " + first 3 deliverables,
// then the first 2 goals.
std::vector<std::string> decomposition_required_points(const ProcurementBrief& brief,
                                                       const OfferPlan& plan, int limit = 8);
// Brief values and source-map texts that name a method, the first two method
// details of each package, and "Tuota eksplisiittisesti: " + deliverables.
std::vector<std::string> methods_required_points(const ProcurementBrief& brief, const OfferPlan& plan);

}  // namespace quor
