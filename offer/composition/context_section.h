// The context chapter (2.1) composed for the survey on the awareness of
// liberal adult education (the survey-research case on that field): why the
// client needs a sharper picture of awareness, why the field makes the
// assignment demanding, what awareness covers, and what the findings are
// for. Flags read from the brief choose a few clauses (barriers, structural
// measures, a future working group). Other tenders keep the model's text.
#pragma once

#include <optional>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// Four paragraphs under the localized 2.1 title, compacted under the brief's
// work-plan page limit; nullopt unless is_liberal_adult_education_survey.
std::optional<OfferSection> build_context_section_from_brief(const ProcurementBrief& brief, const OfferPlan& plan,
                                                             std::string_view language);

}  // namespace quor
