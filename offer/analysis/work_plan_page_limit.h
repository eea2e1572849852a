// The work-plan page limit read from a text: tender lines and user
// instructions such as "Työsuunnitelma saa olla enintään viisi (5) sivua".
// The brief reads the tender's limit with it, the instruction overrides read
// the user's.
#pragma once

#include <optional>
#include <string_view>

namespace quor {

// The page limit (1 to 20) that the text sets for the work plan (chapter 2 of
// the offer), or nullopt. A text that names no work plan, implementation plan
// or chapter 2 gives nullopt, and so does a limit outside 1 to 20.
std::optional<int> parse_work_plan_page_limit(std::string_view text);

}  // namespace quor
