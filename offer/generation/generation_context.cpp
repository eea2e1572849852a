/*
 * Builds the deterministic context of one offer run and stamps it onto payloads.
 * build_generation_context reads the shared document metadata and procurement brief, then takes
 * the pricing cap and the tender's page limit from the brief. It builds the offer plan, applies
 * the instruction's overrides, and reconciles the instruction's page limit and target price with
 * the tender's figures so that neither goes above them. with_document_meta puts the context into a
 * payload before normalization and then overwrites the normalized result with the context's
 * fields, so the context's values always win over the payload's.
 */
#include "offer/generation/generation_context.h"

#include <algorithm>
#include <cmath>

#include "offer/analysis/prepared_text.h"
#include "offer/analysis/page_limit.h"
#include "offer/composition/section_specs.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/text_utils.h"

namespace quor {

namespace {

// An absent amount becomes JSON null rather than a missing key, so the serialized context always
// has every field.
Json amount_json(const std::optional<double>& amount) { return amount ? Json(*amount) : Json(nullptr); }

}  // namespace

// Only these three fields are checked; any other member of InstructionOverrides does not make the
// overrides count as non-empty.
bool instruction_overrides_empty(const InstructionOverrides& overrides) {
  return !overrides.pricing_target_amount && overrides.subcontract_components.empty() &&
         !overrides.work_plan_page_limit;
}

Json to_json(const GenerationContext& context) {
  Json out = Json::object();
  out["document_meta"] = to_json(context.document_meta);
  out["procurement_brief"] = to_json(context.procurement_brief);
  out["procurement_signals"] = to_json(context.procurement_signals);
  out["offer_plan"] = to_json(context.offer_plan);
  out["pricing_cap_amount"] = amount_json(context.pricing_cap_amount);
  out["pricing_cap_kind"] = context.pricing_cap_kind;
  out["pricing_cap_source"] = context.pricing_cap_source;
  out["pricing_target_amount"] = amount_json(context.pricing_target_amount);
  out["work_plan_page_limit"] =
      context.work_plan_page_limit ? Json(*context.work_plan_page_limit) : Json(nullptr);
  out["instruction_overrides"] = to_json(context.instruction_overrides);
  return out;
}

GenerationContext build_generation_context(const SourceAssets& source_assets, std::string_view language,
                                           std::string_view instruction) {
  GenerationContext ctx;
  // The same sources read in one run (the draft, then its finalization)
  // are read once.
  ctx.document_meta = *shared_document_meta(source_assets, today_local());
  ctx.procurement_brief = *shared_procurement_brief(source_assets);

  // The cap extractor reads a JSON record, so the typed brief is serialized under a
  // "procurement_brief" key first.
  Json brief_record = Json::object();
  brief_record["procurement_brief"] = to_json(ctx.procurement_brief);
  std::optional<PricingCapSignal> cap = extract_pricing_cap_signal(brief_record);
  // A non-finite amount is not kept as the cap, but the kind and source below are still copied
  // whenever a signal was found.
  if (cap && std::isfinite(cap->amount)) ctx.pricing_cap_amount = cap->amount;
  std::optional<PageLimitSignal> page_signal = extract_work_plan_page_limit_signal(ctx.procurement_brief);
  std::optional<int> tender_limit;
  // A tender page count of zero or less counts as no limit.
  if (page_signal && page_signal->pages > 0) tender_limit = page_signal->pages;

  ctx.procurement_signals = derive_procurement_signals_from_brief(ctx.procurement_brief);
  OfferPlan plan = build_offer_plan(ctx.procurement_brief, source_assets, language);
  auto [overridden, overrides] =
      apply_instruction_overrides_to_offer_plan(ctx.procurement_brief, plan, instruction, language);
  ctx.offer_plan = std::move(overridden);
  ctx.instruction_overrides = overrides;

  // The tender limit stands unless the instruction gives a positive one. The tighter of the two
  // then wins: tender 10 and instruction 15 give 10, tender 10 and instruction 8 give 8, and no
  // tender with instruction 12 gives 12.
  ctx.work_plan_page_limit = tender_limit;
  if (overrides.work_plan_page_limit && *overrides.work_plan_page_limit > 0) {
    int combined = tender_limit ? std::min(*tender_limit, *overrides.work_plan_page_limit)
                                : *overrides.work_plan_page_limit;
    // The combined value replaces the override's own page limit, so readers of
    // instruction_overrides see the effective limit. A non-positive instruction limit is left in
    // the overrides as given.
    ctx.instruction_overrides.work_plan_page_limit = combined;
    ctx.work_plan_page_limit = combined;
  }

  // Recomputed from the signals, replacing the offer_structure that shared_document_meta supplied.
  ctx.document_meta.offer_structure = normalized_offer_structure(ctx.procurement_signals);
  if (ctx.pricing_cap_amount) ctx.document_meta.pricing_cap_amount = ctx.pricing_cap_amount;
  if (cap) {
    ctx.pricing_cap_kind = normalize_whitespace(cap->kind);
    ctx.pricing_cap_source = normalize_whitespace(cap->source);
    ctx.document_meta.pricing_cap_kind = ctx.pricing_cap_kind;
    ctx.document_meta.pricing_cap_source = ctx.pricing_cap_source;
  }

  if (overrides.pricing_target_amount) {
    double target = *overrides.pricing_target_amount;
    // The target never exceeds the cap. An instruction of 60000 with a cap of 50000 gives 50000;
    // without a cap the instruction's amount is used as is.
    if (ctx.pricing_cap_amount) target = std::min(target, *ctx.pricing_cap_amount);
    ctx.pricing_target_amount = target;
    ctx.document_meta.pricing_target_amount = target;
  }

  if (ctx.work_plan_page_limit) {
    ctx.procurement_brief.work_plan_page_limit = ctx.work_plan_page_limit;
    // The tender's source text is copied only when it is not blank; otherwise the brief keeps the
    // source it already had.
    if (page_signal && !normalize_whitespace(page_signal->source).empty()) {
      ctx.procurement_brief.work_plan_page_limit_source = page_signal->source;
    }
    ctx.document_meta.work_plan_page_limit = ctx.work_plan_page_limit;
  }
  return ctx;
}

OfferPayload with_document_meta(const Json& payload, const GenerationContext& context) {
  // The context goes in before normalization as well, so the canonical
  // section titles follow the run's language and the work-package schedules
  // are computed from the run's brief even for a bare model draft.
  Json input = payload.is_object() ? payload : Json::object();
  // A payload that is not a JSON object is treated as empty. These three keys overwrite any the
  // payload already carried.
  input["document_meta"] = to_json(context.document_meta);
  input["procurement_brief"] = to_json(context.procurement_brief);
  input["offer_plan"] = to_json(context.offer_plan);
  OfferPayload out = normalize_offer_payload(input, DRAFT_FALLBACK_TITLE);

  // The context's metadata replaces whatever normalization derived, as a whole. The pricing and
  // page fields are then set both at the top level and inside document_meta.
  out.document_meta = context.document_meta;
  // A blank procurement title leaves the normalized payload's own title in place.
  if (!normalize_whitespace(context.document_meta.procurement_title).empty()) {
    out.title = context.document_meta.procurement_title;
  }
  out.procurement_brief = to_json(context.procurement_brief);
  out.offer_plan = to_json(context.offer_plan);
  out.compliance_matrix = context.offer_plan.compliance_matrix;
  out.scoring_matrix = context.offer_plan.scoring_matrix;

  if (context.pricing_cap_amount) {
    out.pricing_cap_amount = context.pricing_cap_amount;
    out.document_meta.pricing_cap_amount = context.pricing_cap_amount;
  }
  if (!context.pricing_cap_kind.empty()) {
    out.pricing_cap_kind = context.pricing_cap_kind;
    out.document_meta.pricing_cap_kind = context.pricing_cap_kind;
  }
  if (!context.pricing_cap_source.empty()) {
    out.pricing_cap_source = context.pricing_cap_source;
    out.document_meta.pricing_cap_source = context.pricing_cap_source;
  }
  if (context.pricing_target_amount) {
    out.pricing_target_amount = context.pricing_target_amount;
    out.document_meta.pricing_target_amount = context.pricing_target_amount;
  }
  if (context.work_plan_page_limit) {
    out.work_plan_page_limit = context.work_plan_page_limit;
    out.document_meta.work_plan_page_limit = context.work_plan_page_limit;
    // The page limit is also written straight into the serialized brief.
    out.procurement_brief["work_plan_page_limit"] = *context.work_plan_page_limit;
  }
  if (!instruction_overrides_empty(context.instruction_overrides)) {
    out.instruction_overrides = to_json(context.instruction_overrides);
  }
  return out;
}

// Round-trips the typed payload through JSON so that both overloads share one normalization path.
OfferPayload with_document_meta(const OfferPayload& payload, const GenerationContext& context) {
  return with_document_meta(to_json(payload), context);
}

}  // namespace quor
