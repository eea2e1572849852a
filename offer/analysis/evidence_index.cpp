#include "offer/analysis/evidence_index.h"

namespace quor {

Json to_json(const EvidenceItem&) { return Json::object(); }
EvidenceItem evidence_item_from_json(const Json&) { return {}; }
Json to_json(const EvidenceIndex&) { return Json::array(); }
EvidenceIndex evidence_index_from_json(const Json&) { return {}; }
EvidenceIndex build_evidence_index(const SourceAssets&) { return {}; }
std::string excerpt_with_coverage(std::string_view text, size_t) { return std::string(text); }
bool is_noise_line(std::string_view) { return false; }
std::set<std::string> repeated_page_noise_lines(std::string_view) { return {}; }
std::vector<std::string> cleaned_signal_lines(std::string_view) { return {}; }

}  // namespace quor
