#include "offer/sources/month_keys.h"

namespace quor {

std::string month_key(int, int) { return {}; }
std::optional<std::pair<int, int>> parse_month_key(std::string_view) { return std::nullopt; }
std::vector<std::string> parse_month_ranges(std::string_view) { return {}; }
std::vector<std::string> schedule_section_months(const Json&) { return {}; }
std::vector<std::string> months_of_paragraphs(const std::vector<std::string>&) { return {}; }
std::set<std::string> infer_work_package_months(size_t, const std::vector<std::string>&) { return {}; }
std::vector<std::string> expand_month_window(std::string_view, int) { return {}; }
std::string format_month_range_label(const std::vector<std::string>&) { return {}; }
std::string finnish_month_name(std::string_view) { return {}; }

}  // namespace quor
