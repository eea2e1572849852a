// Tender text segmentation: flat extracted tender text cut into headed,
// categorized blocks; the document-role classifier; and the extraction of
// items (requirements, tasks, criteria) from blocks and from whole texts.
// Everything is deterministic matching on lower-cased, normalized text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/source_asset.h"

namespace quor {

// One heading with the lines under it (or the text before the first heading).
struct TenderBlock {
  std::string source_file;  // asset name, else file name of its path, else "source"
  std::string source_path;
  std::string source_role;  // request, notice, scoring, content, general
  std::string heading;      // normalized; empty for text before the first heading
  std::string category;     // heading category
  std::vector<std::string> content_lines;
  int order = 0;  // running number within the document, from 0
};

inline constexpr int SEGMENT_TEXT_LIMIT_CHARS = 80000;
inline constexpr int ROLE_TEXT_LIMIT_CHARS = 3000;

// Cleaned signal lines with headings broken over lines merged.
std::vector<std::string> procurement_signal_lines(std::string_view text);

bool is_upper_heading_text(std::string_view text);
bool looks_like_structural_heading(std::string_view text);
bool is_nonstructural_offer_heading(std::string_view text);
std::vector<std::string> merge_structural_lines(const std::vector<std::string>& lines);

// procurement_object, background, deliverables, schedule,
// supplier_requirements, scored_criteria, offer_submission_requirements,
// pricing_requirements, attachments_and_references or general.
std::string classify_procurement_heading(std::string_view heading);
// The document's role, decided from its own file name and its text, never
// from the folders of its stored path. A text that opens with the labelled
// header of a contract notice is a notice.
std::string classify_procurement_source_asset(const SourceAsset& asset);
// The name a block records for the asset.
std::string source_file_name(const SourceAsset& asset);

// A notice's labelled header fields are left out of its blocks, and the
// substance of its description is one block headed "Hankinnan kuvaus".
std::vector<TenderBlock> segment_procurement_blocks(const SourceAssets& assets);
std::string block_text(const TenderBlock& block);
std::vector<std::string> extract_block_items(const TenderBlock& block, size_t max_items = 12);

std::vector<std::string> extract_numbered_items_after_trigger(
    std::string_view text, const std::vector<std::string>& triggers, size_t max_items = 12);
// The same over the cleaned signal lines of a text, for callers that read
// one text with several trigger lists.
std::vector<std::string> extract_numbered_items_after_trigger_in_lines(const std::vector<std::string>& lines,
                                                                       const std::vector<std::string>& triggers,
                                                                       size_t max_items = 12);
std::vector<std::string> extract_numbered_items_from_window(
    std::string_view text, const std::vector<std::string>& start_markers,
    const std::vector<std::string>& stop_markers, size_t max_items = 12);
std::vector<std::string> clause_sentence_candidates(std::string_view text,
                                                    const std::vector<std::string>& keywords);

std::vector<std::string> extract_supplier_requirement_fallback_items(std::string_view text);
std::vector<std::string> extract_offer_submission_fallback_items(std::string_view text);
std::vector<std::string> pricing_sentence_candidates(std::string_view text);

}  // namespace quor
