/*
 * Collects a procurement brief's text fields into pricing-cap candidates and hands them, with
 * hints, to select_pricing_cap_signal. The candidates follow the brief's lists, then its object
 * and background, then the source map.
 */
#include "offer/analysis/pricing_cap.h"

#include "offer/sources/unicode.h"

namespace quor {

std::vector<PricingCapCandidate> pricing_cap_candidates(const ProcurementBrief& brief) {
  std::vector<PricingCapCandidate> out;
  // List items carry only text and category, with role and file empty; text that trims to empty is
  // skipped here and below.
  auto add_list = [&](const std::vector<std::string>& items, const char* category) {
    for (const std::string& item : items) {
      if (!trim(item).empty()) out.push_back({item, category, "", ""});
    }
  };
  add_list(brief.offer_submission_requirements, "offer_submission_requirements");
  add_list(brief.mandatory_requirements, "mandatory_requirements");
  add_list(brief.schedule_constraints, "schedule_constraints");
  if (!trim(brief.procurement_object).empty()) {
    out.push_back({brief.procurement_object, "procurement_object", "", ""});
  }
  if (!trim(brief.background).empty()) out.push_back({brief.background, "background", "", ""});
  for (const SourceMapEntry& entry : brief.source_map) {
    if (trim(entry.text).empty()) continue;
    // A missing source_role becomes an empty string.
    out.push_back({entry.text, entry.category, entry.source_role.value_or(""), entry.source_file});
  }
  return out;
}

std::optional<PricingCapSignal> extract_pricing_cap_signal(const ProcurementBrief& brief,
                                                           const PricingCapHints& hints) {
  return select_pricing_cap_signal(pricing_cap_candidates(brief), hints);
}

}  // namespace quor
