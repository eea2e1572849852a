/*
 * Thin adapters used during finalization. The rebuilt context and both reports are returned as
 * empty records. The other four functions pass their arguments unchanged to the payload and
 * language helpers they wrap.
 */
#include "offer/frame/finalize_hooks.h"

#include "offer/composition/offer_payload.h"
#include "offer/sources/languages.h"

namespace quor {

FinalizationContext rebuild_generation_context(const SourceAssets&, const std::string&) { return {}; }

Json completeness_report_for(const Json&, const SourceAssets&, const FinalizationContext&) {
  return Json::object();
}

Json quality_report_v2_for(const Json&, const FinalizationContext&, const SourceAssets&) {
  return Json::object();
}

std::vector<std::string> fallback_reasons_for(const std::vector<std::string>& warnings, const Json& payload) {
  return detect_fallback_reasons(warnings, payload);
}

// to_json turns the normalized record back into Json, so export callers receive the same type they
// passed in.
Json normalize_payload_for_export(const Json& payload) { return to_json(normalize_offer_payload(payload, "Tarjous")); }

bool payload_has_content(const Json& payload) { return payload_has_content_sections(payload); }

std::string language_code_for_run(const std::string& language) { return normalize_language_code(language); }

}  // namespace quor
