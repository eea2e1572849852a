#include "offer/rendering/offer_export.h"

namespace quor {

OfferExportResult generate_offer_docx(const std::filesystem::path& run_dir, const Json& payload) {
  return generate_offer_docx_with_template(run_dir, payload, {});
}

OfferExportResult generate_offer_docx_with_template(const std::filesystem::path&, const Json&,
                                                    const std::filesystem::path&) {
  OfferExportResult result;
  result.error = std::string(EXPORT_ERROR_TEMPLATE_OPEN) + "not implemented yet";
  return result;
}

TemplateCheck template_has_required_placeholders(const std::filesystem::path&) {
  return TemplateCheck{false, {"[[HINTA_YHTEENSA]]", "[[HINNOITTELURAKENNE]]", "[[KAUPALLISET_EHDOT]]"}};
}

Json offer_export_manifest_record(const std::string& run_id, const std::string& docx_path,
                                  const std::string& template_path, const std::string& template_variant,
                                  const std::string& api_variant, const Json& work_plan_page_validation) {
  return Json::object();
}

}  // namespace quor
