#include "offer/sources/euro_amounts.h"

namespace quor {

std::optional<double> parse_euro_amount(std::string_view) { return std::nullopt; }
std::string format_euro_amount(std::optional<double>) { return "[[HINTA_YHTEENSA]]"; }
Json to_json(const PricingCapSignal& s) {
  Json j = Json::object();
  j["amount"] = s.amount;
  j["kind"] = s.kind;
  j["source"] = s.source;
  return j;
}
std::optional<PricingCapSignal> pricing_cap_signal_from_json(const Json&) { return std::nullopt; }
PricingCapHints pricing_cap_hints_from_json(const Json&) { return {}; }
std::vector<PricingCapCandidate> pricing_cap_candidates_from_brief_json(const Json&) { return {}; }
std::optional<PricingCapSignal> select_pricing_cap_signal(const std::vector<PricingCapCandidate>&,
                                                          const PricingCapHints&) {
  return std::nullopt;
}
std::optional<PricingCapSignal> extract_pricing_cap_signal(const Json&) { return std::nullopt; }
std::optional<double> extract_pricing_cap_amount(const Json&) { return std::nullopt; }
std::optional<double> extract_pricing_target_amount(const Json&) { return std::nullopt; }

}  // namespace quor
