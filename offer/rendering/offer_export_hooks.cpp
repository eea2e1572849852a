// Placeholders for the export steps whose writers do not exist yet. Each
// leaves the document unchanged; see offer_export_hooks.h.
#include "offer/rendering/offer_export_hooks.h"

namespace quor {

// With no amount, the export's price block leaves out its total-price sentence and keeps the other
// paragraphs.
std::optional<double> effective_total_price_amount(const Json&) { return std::nullopt; }

std::string pricing_cap_note(const Json&) { return {}; }

void render_budget_table(DocxDocument&, pugi::xml_node, const Json&, const std::string&) {}

// Every paragraph passes through unchanged, so the price section prints all its own text after the
// price block.
std::vector<std::string> filter_price_section_paragraphs(const std::vector<std::string>& paragraphs) {
  return paragraphs;
}

void render_work_package_table(DocxDocument&, pugi::xml_node, const WorkPackageSectionEntry&, const std::string&) {}

void render_compact_work_package_table(DocxDocument&, pugi::xml_node, const std::vector<WorkPackageSectionEntry>&,
                                       const Json&, const std::string&) {}

void render_gantt_table(DocxDocument&, pugi::xml_node, const Json&, const std::string&) {}

// A limit of 2 or less gives "ultra_compact" and 3 gives "compact"; no limit, or 4 upward, gives
// "full". The export draws one combined work-package table for both compact modes and one table
// per package for "full".
std::string work_plan_layout_mode(const Json& payload) {
  std::optional<int> limit = work_plan_page_limit_from_payload(payload);
  if (limit && *limit <= 2) return "ultra_compact";
  if (limit && *limit <= 3) return "compact";
  return "full";
}

std::optional<int> work_plan_page_limit_from_payload(const Json&) { return std::nullopt; }

// The status is present and is not "failed", so the export keeps the written DOCX and stores this
// record in the validation file.
Json validate_work_plan_docx_page_limit(const std::filesystem::path&, const Json&, const std::filesystem::path&) {
  return Json{{"status", "not_applicable"}};
}

}  // namespace quor
