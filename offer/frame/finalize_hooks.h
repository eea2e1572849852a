// The analysis, planning and quality steps that a finished draft passes
// through before it is stored. Each is one small function here so the run
// worker and the synchronous draft endpoint share them. The rebuilt context
// and the two quality reports are empty records until the analysis and
// quality passes are wired in here.
#pragma once

#include <string>
#include <vector>

#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

// What finalization reads from the generation context, rebuilt from the
// sources and the instruction with the default language.
struct FinalizationContext {
  Json procurement_brief = Json::object();
  Json offer_plan = Json::object();
  Json procurement_signals = Json::object();
};

// Empty records for now.
FinalizationContext rebuild_generation_context(const SourceAssets& source_assets,
                                               const std::string& instruction);
// Completeness report; an empty object for now.
Json completeness_report_for(const Json& payload, const SourceAssets& source_assets,
                             const FinalizationContext& context);
// quality_report_v2; an empty object for now.
Json quality_report_v2_for(const Json& payload, const FinalizationContext& context,
                           const SourceAssets& source_assets);
// Why the draft counts as a fallback draft.
std::vector<std::string> fallback_reasons_for(const std::vector<std::string>& warnings,
                                              const Json& payload);
// The approved payload in canonical form (fallback title "Tarjous").
Json normalize_payload_for_export(const Json& payload);

// True when the payload has a section with a paragraph that is non-empty
// after white-space normalization.
bool payload_has_content(const Json& payload);

// "en", "fi" or "sv": trimmed and lower-cased; anything else is "fi".
std::string language_code_for_run(const std::string& language);

}  // namespace quor
