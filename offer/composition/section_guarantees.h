// Guarantees run on a draft after the model passes: the parts of the offer
// that the plan can supply deterministically are put in in their
// plan-derived form. Every work package of the plan gets a complete
// five-field section (a model-written one is kept only when all five fields
// are filled), and the work-package overview (2.4) is replaced by the
// composed one when the plan has packages.
//
// Each guarantee returns a new payload; the caller normalizes it afterwards,
// which restores the canonical section order, so sections may be appended.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// Appends the plan-derived section of every package that has no section of
// its number, and replaces a package's first section when one of its five
// fields is missing or "-". Packages whose title carries no number are left
// alone. Compaction follows the effective work-plan page limit of the
// payload's brief and instruction overrides. The notes are always empty.
std::pair<OfferPayload, std::vector<std::string>> ensure_work_package_sections_present(
    const OfferPayload& payload, const OfferPlan& plan, std::string_view language);

// Replaces the first section whose title begins "2.4" by the plan-derived
// overview, or appends it; the payload unchanged when the plan has no
// packages.
OfferPayload ensure_work_package_overview_section(const OfferPayload& payload, const OfferPlan& plan,
                                                  std::string_view language, const ProcurementBrief* brief);

}  // namespace quor
