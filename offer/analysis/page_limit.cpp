#include "offer/analysis/page_limit.h"

namespace quor {

std::optional<int> parse_work_plan_page_limit(std::string_view) { return std::nullopt; }

std::optional<PageLimitSignal> extract_work_plan_page_limit_signal(const ProcurementBrief&) {
  return std::nullopt;
}

Json to_json(const PageLimitSignal& signal) {
  Json out = Json::object();
  out["pages"] = signal.pages;
  out["source"] = signal.source;
  out["category"] = signal.category;
  out["applies_to"] = signal.applies_to;
  return out;
}

}  // namespace quor
