// The numbered service areas of the offer plan, built from the brief's scope
// items, and the cleaning of their headings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// At most 8 areas numbered from 1, one per non-empty scope item, titled with
// the item's title summary.
std::vector<ServiceArea> build_service_decomposition_items(const ProcurementBrief& brief,
                                                           const std::vector<std::string>& scope_items);

// A text opening with "vaikutukset", "arvioidaan", "tarkastellaan" or
// "selvitetään": the detail that follows an impact heading.
bool is_assessment_scope_detail_item(std::string_view text);
// A non-detail text of 2 to 8 words (trailing periods removed).
bool is_assessment_scope_heading_candidate(std::string_view text);

// A short heading for a service area from its title and description: a
// themed label when the description names a known theme, else the title
// summary without a leading verb.
std::string clean_service_area_heading(std::string_view title, std::string_view description);

}  // namespace quor
