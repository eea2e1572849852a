// The work-plan page-limit check of an exported offer. Many tenders limit
// the work plan (chapter 2 of the offer) to a number of pages; after the
// export has saved the DOCX, it is rendered to PDF with LibreOffice
// (`soffice --headless --convert-to pdf`), the PDF's text is read page by
// page with `pdftotext -layout`, and the pages from the chapter 2 heading
// to the next chapter's heading are counted against the limit.
//
// The check produces a record (stored as work_plan_page_validation.json in
// the run folder and returned with the export):
//   status              "not_applicable", "skipped", "unavailable", "ok" or "failed"
//   reason              why the check was skipped or unavailable
//   message             the converter's failure text, or the Finnish text of a failed check
//   page_limit          the limit in pages
//   chapter_page_count, start_page, end_page (1-based), start_title, end_title,
//   pdf_path            for "ok" and "failed"
// "unavailable" means the renderer is missing or failed (reasons
// "missing_renderer", "pdf_render_failed", "pdf_text_extract_failed"); the
// export still succeeds. Only "failed" fails the export.
//
// The converters run as child processes without a shell and under time
// limits. LibreOffice uses a private profile folder of its own (created
// once, kept between exports) and writes into a fresh temporary folder;
// conversions are serialized, so two exports never share the profile at
// once and a hung converter is killed at its time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

inline constexpr const char* PAGE_VALIDATION_FOLDER = "_render_validation";
inline constexpr std::chrono::seconds SOFFICE_TIMEOUT{180};
inline constexpr std::chrono::seconds PDFTOTEXT_TIMEOUT{120};

// The payload's `work_plan_page_limit`, else document_meta's, when it is a
// number whose whole part is positive (that whole part); otherwise the
// effective limit of the brief and the instruction overrides. Null without
// any limit.
std::optional<int> work_plan_page_limit_from_payload(const Json& payload);

// The converters: the configured path (a leading "~" is the home folder),
// else the program on the search path, else the usual install location.
std::optional<std::filesystem::path> resolve_soffice_binary();
std::optional<std::filesystem::path> resolve_pdftotext_binary();

// (PDF path, null) or (null, error text). The PDF is folder/<docx stem>.pdf;
// the error "missing_soffice" when LibreOffice is not installed.
std::pair<std::optional<std::filesystem::path>, std::optional<std::string>> render_docx_to_pdf_for_validation(
    const std::filesystem::path& docx_path, const std::filesystem::path& folder);

// (page texts, null) or ({}, error text); pages split at form feeds, blank
// pages at the end dropped. The error "missing_pdftotext" without pdftotext.
std::pair<std::vector<std::string>, std::optional<std::string>> extract_pdf_pages_text_for_validation(
    const std::filesystem::path& pdf_path);

// The titles that open and close the work plan: the first top-level chapter
// numbered 2, and after it the first top-level chapter numbered 3, else the
// first numbered above 2. Null when absent.
std::pair<std::optional<std::string>, std::optional<std::string>> chapter_2_validation_titles(const Json& payload);

// Page text and titles made comparable: soft hyphens (and a line break
// after one) removed, white space normalized, lower-cased, " - " made "-",
// "2. Otsikko" made "2 otsikko" (the export drops that point in headings).
std::string normalize_page_validation_text(std::string_view text);

// The record of a check over page texts already taken from the PDF (steps
// after rendering): "skipped" with "empty_rendered_pdf" or
// "chapter_2_start_not_found", else "ok" or "failed".
Json page_validation_record_from_pages(const std::vector<std::string>& pages, int page_limit, const Json& payload,
                                       const std::string& pdf_path);

// The whole check of a saved DOCX. The rendered PDF stays in the run
// folder's "_render_validation".
Json validate_work_plan_docx_page_limit(const std::filesystem::path& docx_path, const Json& payload,
                                        const std::filesystem::path& run_dir);

}  // namespace quor
