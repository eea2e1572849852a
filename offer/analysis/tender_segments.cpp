#include "offer/analysis/tender_segments.h"

namespace quor {

std::vector<std::string> procurement_signal_lines(std::string_view) { return {}; }
bool is_upper_heading_text(std::string_view) { return false; }
bool looks_like_structural_heading(std::string_view) { return false; }
bool is_nonstructural_offer_heading(std::string_view) { return false; }
std::vector<std::string> merge_structural_lines(const std::vector<std::string>& lines) { return lines; }
std::string classify_procurement_heading(std::string_view) { return "general"; }
std::string classify_procurement_source_asset(const SourceAsset&) { return "general"; }
std::string source_file_name(const SourceAsset& asset) { return asset.name.empty() ? "source" : asset.name; }
std::vector<TenderBlock> segment_procurement_blocks(const SourceAssets&) { return {}; }
std::string block_text(const TenderBlock&) { return {}; }
std::vector<std::string> extract_block_items(const TenderBlock&, size_t) { return {}; }
std::vector<std::string> extract_numbered_items_after_trigger(std::string_view, const std::vector<std::string>&,
                                                              size_t) {
  return {};
}
std::vector<std::string> extract_numbered_items_from_window(std::string_view, const std::vector<std::string>&,
                                                            const std::vector<std::string>&, size_t) {
  return {};
}
std::vector<std::string> clause_sentence_candidates(std::string_view, const std::vector<std::string>&) { return {}; }
std::vector<std::string> extract_supplier_requirement_fallback_items(std::string_view) { return {}; }
std::vector<std::string> extract_offer_submission_fallback_items(std::string_view) { return {}; }
std::vector<std::string> pricing_sentence_candidates(std::string_view) { return {}; }

}  // namespace quor
