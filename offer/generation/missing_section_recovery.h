// Recovery of the specified sections that a draft still lacks: the missing
// sections are asked for again, two at a time, with the targeted expansion
// prompt, and what comes back is merged into a copy of the payload.
//
// An answer is taken only for a section that was asked for: by title, or by
// position when the model renamed it (see pair_section_answers); an answer
// without a non-blank paragraph recovers nothing. Never fails: model
// failures and the deadline become Finnish notes and leave the copy as it
// was for that batch. The caller decides whether to adopt the result.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/section_specs.h"
#include "offer/generation/chunked_draft.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

inline constexpr std::string_view RECOVERY_BUDGET_NOTE =
    "Puuttuvien osioiden palautus keskeytyi aikabudjetin tayttymiseen.";

// Number of specs missing from the payload once it is normalized (sections
// without text are gone then).
size_t missing_section_count_after_normalization(const Json& payload, const SectionSpecs& specs);

// (payload, notes). Without missing sections: the payload unchanged and no
// notes. Progress: "section_recover", 62 + i x 8 / n per batch.
// deadline_ts: absolute epoch seconds; 0 or less means none.
std::pair<Json, std::vector<std::string>> recover_missing_sections(
    std::string_view api_key, std::string_view draft_model, const Json& current_payload,
    const SectionSpecs& section_specs, const SourceAssets& source_assets, std::string_view instruction,
    std::string_view language, const ProcurementBrief& procurement_brief, const OfferPlan& offer_plan,
    double deadline_ts, const DraftProgressReporter& progress = {});

}  // namespace quor
