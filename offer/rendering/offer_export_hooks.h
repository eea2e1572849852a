// The export steps that the work-package and budget tables, Gantt table
// and page-limit check provide. The export driver calls them at fixed
// places; until their writers exist they are placeholders that leave the
// document as it is (offer_export_hooks.cpp).
// A writer that takes one over deletes its placeholder there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "offer/rendering/docx_document.h"
#include "offer/sources/json_io.h"

namespace quor {

// A work-package section of the payload with its index among the
// work-package sections (the position of its plan entry in
// offer_plan.operational_work_packages).
struct WorkPackageSectionEntry {
  Json section;
  const Json* payload = nullptr;
  int package_index = 0;
};

// Price block pieces: the offer's total in euros (null when unknown), the
// sentence about the tender's price cap (empty without one) and the
// budget table.
std::optional<double> effective_total_price_amount(const Json& payload);
std::string pricing_cap_note(const Json& payload);
void render_budget_table(DocxDocument& doc, pugi::xml_node anchor, const Json& payload, const std::string& style_name);
// The section paragraphs that may follow the price block.
std::vector<std::string> filter_price_section_paragraphs(const std::vector<std::string>& paragraphs);

void render_work_package_table(DocxDocument& doc, pugi::xml_node anchor, const WorkPackageSectionEntry& entry,
                               const std::string& style_name);
void render_compact_work_package_table(DocxDocument& doc, pugi::xml_node anchor,
                                       const std::vector<WorkPackageSectionEntry>& entries, const Json& payload,
                                       const std::string& style_name);
void render_gantt_table(DocxDocument& doc, pugi::xml_node anchor, const Json& payload, const std::string& style_name);

// "full", "compact" or "ultra_compact".
std::string work_plan_layout_mode(const Json& payload);
std::optional<int> work_plan_page_limit_from_payload(const Json& payload);
// The page-limit check's record ("status" always present).
Json validate_work_plan_docx_page_limit(const std::filesystem::path& docx_path, const Json& payload,
                                        const std::filesystem::path& run_dir);

}  // namespace quor
