/*
 * Turns a generated offer draft into what a run stores and returns. finalize_draft coerces the
 * draft's JSON parts to their expected shapes, marks the payload unapproved, and derives the
 * quality reports, brief, plan and fallback reasons. result_record and completed_manifest then
 * copy that FinalizedDraft into the run's answer and its manifest. creation_manifest and
 * creation_manifest_text build the manifest written when a run starts; the text form hands over
 * the source texts as separate pieces. Every manifest begins with the request fields from
 * request_fields.
 */
#include "offer/frame/run_result.h"

#include "offer/composition/offer_payload.h"
#include "offer/composition/quality_report.h"
#include "offer/generation/generation_context.h"

namespace quor {

namespace {

Json string_list(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const std::string& s : items) out.push_back(s);
  return out;
}

Json array_or_empty(const Json& object, const char* key) { return json_array(object, key); }

Json request_fields(const std::string& run_id, const std::string& created_at, const RunRequestInfo& r,
                    bool with_source_assets = true) {
  Json m = Json::object();
  m["run_id"] = run_id;
  m["created_at"] = created_at;
  m["instruction"] = r.instruction;
  m["language"] = r.language;
  m["draft_model"] = r.draft_model;
  m["polish_model"] = r.polish_model;
  // When false, source_assets is null, so the caller can keep the value stored at creation through
  // save_run_manifest_keeping instead of serializing the assets again.
  m["source_assets"] = with_source_assets ? to_json(r.source_assets) : Json(nullptr);
  return m;
}

}  // namespace

FinalizedDraft finalize_draft(OfferDraftResult draft, const SourceAssets& source_assets,
                              const std::string& instruction) {
  FinalizedDraft out;
  // A payload, evidence index or evidence map of the wrong JSON type becomes an empty object or
  // array. For example, a null evidence_index becomes [], so later loops and array reads always
  // see the expected shape.
  out.draft_payload = draft.draft_payload.is_object() ? std::move(draft.draft_payload) : Json::object();
  // Set after the payload is taken over, so every finalized draft starts unapproved whatever the
  // draft itself said.
  out.draft_payload["review_approved"] = false;
  out.evidence_index = draft.evidence_index.is_array() ? std::move(draft.evidence_index) : Json::array();
  out.evidence_map = draft.evidence_map.is_array() ? std::move(draft.evidence_map) : Json::array();
  out.warnings = std::move(draft.warnings);
  // The reports score the stored payload against a Finnish context, so two
  // runs of one tender in different languages are scored alike.
  const GenerationContext context = build_generation_context(source_assets, "fi", instruction);
  // The payload is parsed once here and reused by both reports.
  const OfferPayload stored = payload_from_json(out.draft_payload);
  out.quality_report = to_json(evaluate_payload_completeness(stored, source_assets, context.procurement_signals,
                                                             context.procurement_brief, context.offer_plan));
  out.quality_report_v2 =
      to_json(build_quality_report_v2(stored, context.procurement_brief, context.offer_plan, source_assets));
  out.procurement_brief = to_json(context.procurement_brief);
  out.offer_plan = to_json(context.offer_plan);
  out.fallback_reasons = detect_fallback_reasons(out.warnings, out.draft_payload);
  // There is no separate fallback flag: the draft counts as a fallback exactly when at least one
  // reason was found.
  out.fallback_detected = !out.fallback_reasons.empty();
  return out;
}

Json result_record(const std::string& run_id, const FinalizedDraft& d) {
  Json evidence = Json::array();
  // The result record gets a reduced evidence index. Non-object items are dropped, and each kept
  // item has only id, source_file and excerpt, with "" for any that is absent. completed_manifest
  // keeps the full items.
  for (const Json& item : d.evidence_index) {
    if (!item.is_object()) continue;
    Json reduced = Json::object();
    reduced["id"] = item.contains("id") ? item["id"] : Json("");
    reduced["source_file"] = item.contains("source_file") ? item["source_file"] : Json("");
    reduced["excerpt"] = item.contains("excerpt") ? item["excerpt"] : Json("");
    evidence.push_back(std::move(reduced));
  }
  Json r = Json::object();
  r["ok"] = true;
  r["run_id"] = run_id;
  r["draft_payload"] = d.draft_payload;
  r["assumptions"] = array_or_empty(d.draft_payload, "assumptions");
  // The payload's missing_information is exposed under the key missing_info.
  r["missing_info"] = array_or_empty(d.draft_payload, "missing_information");
  r["evidence_index"] = std::move(evidence);
  r["evidence_map"] = d.evidence_map;
  r["warnings"] = string_list(d.warnings);
  r["quality_report"] = d.quality_report;
  r["quality_report_v2"] = d.quality_report_v2;
  r["procurement_brief"] = d.procurement_brief;
  r["offer_plan"] = d.offer_plan;
  r["compliance_matrix"] = array_or_empty(d.offer_plan, "compliance_matrix");
  r["scoring_matrix"] = array_or_empty(d.offer_plan, "scoring_matrix");
  r["fallback_detected"] = d.fallback_detected;
  r["fallback_reasons"] = string_list(d.fallback_reasons);
  return r;
}

Json creation_manifest(const std::string& run_id, const std::string& created_at, const RunRequestInfo& request) {
  Json m = request_fields(run_id, created_at, request);
  m["warnings"] = Json::array();
  m["v2_orchestrator"] = true;
  return m;
}

std::vector<std::string> creation_manifest_text(const std::string& run_id, const std::string& created_at,
                                                const RunRequestInfo& request, const SourceAssets& sources) {
  // The request is copied with empty source assets, so its own list is never serialized;
  // source_assets is replaced just below.
  Json m = creation_manifest(run_id, created_at, RunRequestInfo{request.instruction, request.language,
                                                                request.draft_model, request.polish_model, {}});
  Json assets = Json::array();
  std::vector<std::string_view> texts;
  // Each asset is written with a placeholder numbered by its index, and its text is kept by view
  // at the same index. For example, the second asset gets text_placeholder(1) and texts[1], so
  // dump_json_with_texts can put the texts in place without copying them into a Json value.
  for (const SourceAsset& a : sources) {
    assets.push_back(to_json(a, text_placeholder(texts.size())));
    texts.push_back(a.extracted_text);
  }
  m["source_assets"] = std::move(assets);
  if (std::optional<std::vector<std::string>> pieces = dump_json_with_texts(m, texts, 2)) return std::move(*pieces);
  // If dump_json_with_texts returns nothing, the manifest is rebuilt with the full assets and
  // written as a single piece.
  m["source_assets"] = to_json(sources);
  return {dump_json(m, 2)};
}

Json completed_manifest(const std::string& run_id, const std::string& created_at,
                        const RunRequestInfo& request, const FinalizedDraft& d, bool with_source_assets) {
  Json m = request_fields(run_id, created_at, request, with_source_assets);
  m["draft_payload"] = d.draft_payload;
  m["evidence_index"] = d.evidence_index;
  m["evidence_map"] = d.evidence_map;
  m["warnings"] = string_list(d.warnings);
  m["quality_report"] = d.quality_report;
  m["quality_report_v2"] = d.quality_report_v2;
  m["procurement_brief"] = d.procurement_brief;
  m["offer_plan"] = d.offer_plan;
  m["fallback_detected"] = d.fallback_detected;
  m["fallback_reasons"] = string_list(d.fallback_reasons);
  return m;
}

}  // namespace quor
