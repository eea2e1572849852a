#include "offer/frame/finalize_hooks.h"

#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

FinalizationContext rebuild_generation_context(const SourceAssets&, const std::string&) { return {}; }

Json completeness_report_for(const Json&, const SourceAssets&, const FinalizationContext&) {
  return Json::object();
}

Json quality_report_v2_for(const Json&, const FinalizationContext&, const SourceAssets&) {
  return Json::object();
}

std::vector<std::string> fallback_reasons_for(const std::vector<std::string>&, const Json&) { return {}; }

Json normalize_payload_for_export(const Json& payload) {
  return payload.is_object() ? payload : Json::object();
}

bool payload_has_content(const Json& payload) {
  for (const Json& section : json_array(payload, "sections")) {
    if (!section.is_object()) continue;
    for (const Json& paragraph : json_array(section, "paragraphs")) {
      if (paragraph.is_string() && !normalize_whitespace(paragraph.get<std::string>()).empty()) return true;
    }
  }
  return false;
}

std::string language_code_for_run(const std::string& language) {
  std::string code = to_lower(trim(language));
  for (std::string_view supported : SUPPORTED_LANGUAGE_CODES) {
    if (code == supported) return code;
  }
  return "fi";
}

}  // namespace quor
