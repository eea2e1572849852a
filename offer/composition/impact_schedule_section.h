// The schedule chapter (4) composed for the impact-assessment case: the
// five-step chain of work packages in an opening, a middle and a closing
// phase, each package named with its schedule, and the contract window of
// the tender. Other tenders keep the model's schedule chapter.
#pragma once

#include <optional>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// Four paragraphs under the localized "4." title; nullopt unless
// select_plan_case says impact assessment and the plan has packages. Missing
// packages and empty titles or schedules take the defaults of their slot. In
// English and Swedish a Finnish month range is written as "3/2026-6/2026"
// and other Finnish texts take the slot's default.
std::optional<OfferSection> build_impact_schedule_section_from_plan(const ProcurementBrief& brief,
                                                                    const OfferPlan& plan,
                                                                    std::string_view language);

}  // namespace quor
