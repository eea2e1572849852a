// The deterministic generation context of one offer run: the document
// metadata, the procurement brief and signals, the offer plan after the
// user's instruction overrides, and the pricing and work-plan page-limit
// constraints. Every model pass reads it, and the finishing wrap copies it
// into the payload after every pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "offer/analysis/document_meta.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

struct GenerationContext {
  // Carries offer_structure, the pricing facts and the page limit; the draft
  // adds the language.
  DocumentMeta document_meta;
  // Carries the combined page limit when there is one.
  ProcurementBrief procurement_brief;
  ProcurementSignals procurement_signals;
  OfferPlan offer_plan;  // after the instruction overrides
  std::optional<double> pricing_cap_amount;
  std::string pricing_cap_kind;    // whitespace-normalized; empty when none
  std::string pricing_cap_source;  // whitespace-normalized; empty when none
  std::optional<double> pricing_target_amount;  // the instruction's price, capped
  std::optional<int> work_plan_page_limit;      // min(tender, instruction)
  InstructionOverrides instruction_overrides;   // page limit replaced by the combined one
};

Json to_json(const GenerationContext& context);

GenerationContext build_generation_context(const SourceAssets& source_assets, std::string_view language = "fi",
                                           std::string_view instruction = "");

// True when the overrides hold anything.
bool instruction_overrides_empty(const InstructionOverrides& overrides);

// The finishing wrap applied after every pass: the canonical payload
// (fallback title "Tarjousluonnos") carrying the context's metadata (whose
// procurement title, when known, replaces the payload's), brief, plan,
// matrices, pricing facts, page limit and overrides.
OfferPayload with_document_meta(const Json& payload, const GenerationContext& context);
OfferPayload with_document_meta(const OfferPayload& payload, const GenerationContext& context);

}  // namespace quor
