/*
 * Adapts the renderer's results for the offer service: the DOCX export turns optional path and
 * error values into plain strings, and the template check feeds the health details record.
 */
#include "offer/frame/document_export.h"

#include "offer/rendering/offer_export.h"
#include "offer/sources/settings.h"

namespace quor {

DocxExport export_offer_docx(const std::filesystem::path& run_dir, const Json& payload) {
  OfferExportResult result = generate_offer_docx(run_dir, payload);
  DocxExport out;
  // An absent path or error stays an empty string, which is how callers tell success from failure.
  if (result.path) out.docx_path = *result.path;
  if (result.error) out.error = *result.error;
  return out;
}

TemplateReadiness check_template_placeholders(const std::filesystem::path& template_path) {
  TemplateReadiness out;
  std::error_code ec;
  // A filesystem error counts as a missing template, so the placeholder scan is skipped and its
  // list stays empty.
  out.exists = std::filesystem::is_regular_file(template_path, ec);
  if (!out.exists) return out;
  out.missing_placeholders = template_has_required_placeholders(template_path).missing;
  return out;
}

Json template_details(const TemplateReadiness& check) {
  Json details = Json::object();
  // The reported path comes from the settings, not from the path the check was run on.
  details["template_path"] = settings().template_path.string();
  details["template_exists"] = check.exists;
  Json missing = Json::array();
  for (const std::string& m : check.missing_placeholders) missing.push_back(m);
  details["missing_placeholders"] = missing;
  return details;
}

}  // namespace quor
