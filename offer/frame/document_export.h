// The offer service's calls into the document renderer: the DOCX export of an
// approved payload and the template placeholder check of the health answers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

struct DocxExport {
  std::string docx_path;  // empty on failure
  std::string error;      // empty on success
};

// Renders the normalized payload on the offer template into the run folder.
// May leave work_plan_page_validation.json there.
DocxExport export_offer_docx(const std::filesystem::path& run_dir, const Json& payload);

struct TemplateReadiness {
  bool exists = false;
  std::vector<std::string> missing_placeholders;  // empty when the file is missing
  bool ok() const { return exists && missing_placeholders.empty(); }
};

// Whether the template exists and its text holds every pricing placeholder.
TemplateReadiness check_template_placeholders(const std::filesystem::path& template_path);

// The `details` record of the health answers: template_path (TEMPLATE_PATH),
// template_exists, missing_placeholders.
Json template_details(const TemplateReadiness& check);

}  // namespace quor
