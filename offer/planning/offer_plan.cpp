#include "offer/planning/offer_plan.h"

namespace quor {

OfferPlan build_offer_plan(const ProcurementBrief&, const SourceAssets&, std::string_view) { return {}; }
std::string response_location_for_requirement(std::string_view) { return "Luvut 1-7"; }
std::string response_strategy_for_criterion(std::string_view) { return {}; }
std::string attachment_reference_for_requirement(std::string_view) { return {}; }
std::vector<std::string> work_package_chain_required_points(const OfferPlan&, int) { return {}; }
double required_point_coverage_ratio(std::string_view, const std::vector<std::string>&) { return 0.0; }

}  // namespace quor
