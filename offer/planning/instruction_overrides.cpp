#include "offer/planning/instruction_overrides.h"

namespace quor {

Json to_json(const InstructionOverrides& o) {
  Json out = Json::object();
  out["pricing_target_amount"] = o.pricing_target_amount ? Json(*o.pricing_target_amount) : Json(nullptr);
  Json components = Json::array();
  for (const auto& c : o.subcontract_components) components.push_back(c);
  out["subcontract_components"] = std::move(components);
  out["work_plan_page_limit"] = o.work_plan_page_limit ? Json(*o.work_plan_page_limit) : Json(nullptr);
  return out;
}
InstructionOverrides instruction_overrides_from_json(const Json&) { return {}; }
std::vector<std::string> instruction_sentences(std::string_view) { return {}; }
InstructionOverrides parse_instruction_overrides(std::string_view) { return {}; }
std::string normalize_instruction_component_name(std::string_view) { return {}; }
std::set<std::string> instruction_component_keywords(std::string_view) { return {}; }
std::string subcontracting_note_for_component(std::string_view, std::string_view) { return {}; }
std::pair<OfferPlan, InstructionOverrides> apply_instruction_overrides_to_offer_plan(
    const ProcurementBrief&, const OfferPlan& plan, std::string_view, std::string_view) {
  return {plan, {}};
}
std::optional<PageLimitSignal> extract_work_plan_page_limit_signal(const Json&) { return std::nullopt; }
std::optional<int> effective_work_plan_page_limit(const ProcurementBrief*, const InstructionOverrides*) {
  return std::nullopt;
}
std::optional<int> work_package_number_from_title(std::string_view) { return std::nullopt; }

}  // namespace quor
