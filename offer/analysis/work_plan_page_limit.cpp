/*
 * Holds the definition of parse_work_plan_page_limit, which here returns std::nullopt.
 */
#include "offer/analysis/work_plan_page_limit.h"

namespace quor {

std::optional<int> parse_work_plan_page_limit(std::string_view) { return std::nullopt; }

}  // namespace quor
