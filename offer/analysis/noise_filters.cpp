#include "offer/analysis/noise_filters.h"

namespace quor {

bool is_procurement_process_item(std::string_view) { return false; }
bool is_non_method_instruction_text(std::string_view) { return false; }
bool is_supplier_requirement_scope_text(std::string_view) { return false; }
bool is_brief_scope_noise_text(std::string_view) { return false; }
bool looks_like_stakeholder_group_item(std::string_view) { return false; }
bool is_generic_service_heading(std::string_view) { return false; }
std::string trim_procurement_object_text(std::string_view text) { return std::string(text); }
bool is_methods_section_title(std::string_view) { return false; }
bool is_work_package_overview_title(std::string_view) { return false; }
Json to_json(const ProcessContaminationReport&) { return Json::object(); }
ProcessContaminationReport procurement_process_contamination_report(
    const std::vector<SectionParagraphs>&) {
  return {};
}
ProcessContaminationReport procurement_process_contamination_report(const Json&) { return {}; }

}  // namespace quor
