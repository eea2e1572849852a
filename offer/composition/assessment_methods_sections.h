// The methods chapter (2.3) of three kinds of assessment tender, written as
// a fixed, argued sequence of numbered steps instead of harvested details:
// the generic assessment, the service-production assessment and the
// church-governance assessment (see offer/planning/case_profiles.h). The
// prose is fixed per language; flags read from the brief's text switch
// optional sentences on and choose between phrasings, and the generic
// assessment also follows the brief's assessment profile.
//
// Each section has the localized "2.3" title, an introduction and step
// paragraphs that begin "<n>) " and a heading ending with a period. Pure;
// nothing fails.
#pragma once

#include <optional>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// Finnish: the impact variant for profile "impact", the regulatory variant
// otherwise (six paragraphs each); English and Swedish: five fixed
// paragraphs.
OfferSection build_generic_assessment_methods_section(const ProcurementBrief& brief, const OfferPlan& plan,
                                                      std::string_view language);

// Finnish: six paragraphs with flags and the plan's service areas; English
// and Swedish: five fixed paragraphs.
OfferSection build_service_assessment_methods_section(const ProcurementBrief& brief, const OfferPlan& plan,
                                                      std::string_view language);

// Six fixed paragraphs per language; nullopt when the plan has fewer than
// five work packages.
std::optional<OfferSection> build_orthodox_methods_section_from_plan(const ProcurementBrief& brief,
                                                                     const OfferPlan& plan, std::string_view language);

}  // namespace quor
