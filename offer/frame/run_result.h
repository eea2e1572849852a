// The finished run: a draft carried through finalization into the result
// record (result.json and the run result answer) and the manifest forms.
#pragma once

#include <string>
#include <vector>

#include "offer/generation/offer_draft.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

struct FinalizedDraft {
  Json draft_payload = Json::object();  // review_approved false
  Json evidence_index = Json::array();  // full evidence items
  Json evidence_map = Json::array();
  std::vector<std::string> warnings;
  Json quality_report = Json::object();
  Json quality_report_v2 = Json::object();
  Json procurement_brief = Json::object();
  Json offer_plan = Json::object();
  std::vector<std::string> fallback_reasons;
  bool fallback_detected = false;
};

// Sets review_approved false; rebuilds the generation context from the
// sources and the instruction in Finnish, whatever the run's language, and
// takes the brief and the plan from it; computes both quality reports of the
// stored payload against that context, and the fallback reasons.
FinalizedDraft finalize_draft(OfferDraftResult draft, const SourceAssets& source_assets,
                              const std::string& instruction);

// The result record, fields in their fixed order.
Json result_record(const std::string& run_id, const FinalizedDraft& draft);

// What a run was asked to do, as stored in its manifest.
struct RunRequestInfo {
  std::string instruction;
  std::string language;  // normalized code
  std::string draft_model;
  std::string polish_model;
  SourceAssets source_assets;
};

// Manifest at creation.
Json creation_manifest(const std::string& run_id, const std::string& created_at,
                       const RunRequestInfo& request);
// The same written (dump_json, two-space indents) as pieces, with the texts
// of `sources` in the place of the request's source assets (whose own list
// is not read), without copying the texts into a value.
std::vector<std::string> creation_manifest_text(const std::string& run_id, const std::string& created_at,
                                                const RunRequestInfo& request, const SourceAssets& sources);
// Manifest after a successful generation. Without the source assets'
// value (null in its place) when the caller keeps the one stored at
// creation (save_run_manifest_keeping with COMPLETED_MANIFEST_KEPT_KEY).
Json completed_manifest(const std::string& run_id, const std::string& created_at,
                        const RunRequestInfo& request, const FinalizedDraft& draft, bool with_source_assets = true);
inline constexpr const char* COMPLETED_MANIFEST_KEPT_KEY = "source_assets";

}  // namespace quor
