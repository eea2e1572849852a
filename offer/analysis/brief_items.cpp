#include "offer/analysis/brief_items.h"

namespace quor {

std::string compact_requirement_item(std::string_view text, size_t) { return std::string(text); }
std::string sentence_from_fragment(std::string_view text, std::string_view) { return std::string(text); }
std::pair<std::string, std::string> split_scope_item_heading_and_body(std::string_view text) {
  return {std::string(), std::string(text)};
}
std::string lower_initial(std::string_view text) { return std::string(text); }
std::vector<std::string> split_compound_brief_item(std::string_view, std::string_view) { return {}; }
std::string normalize_scope_item_for_service_decomposition(std::string_view) { return {}; }
std::vector<std::string> normalize_brief_items(const std::vector<std::string>& items, std::string_view,
                                               size_t) {
  return items;
}

}  // namespace quor
