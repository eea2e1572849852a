// Month keys ("2026-03") and month ranges read from Finnish schedule prose:
// inflected month names (huhtikuussa, kesä–elokuun), years before or after
// them, and d.m.yyyy dates. Used by the schedule sentences of the plan, the
// work-package tables and the Gantt table.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// Finnish month stems and their numbers, in matching order.
inline constexpr std::array<std::pair<std::string_view, int>, 14> MONTH_STEMS = {{
    {"tammi", 1}, {"helmi", 2}, {"maalis", 3}, {"huhti", 4}, {"touko", 5},
    {"kesä", 6}, {"kesa", 6}, {"heinä", 7}, {"heina", 7}, {"elo", 8},
    {"syys", 9}, {"loka", 10}, {"marras", 11}, {"joulu", 12},
}};

// Ranges longer than this are cut to their first months.
inline constexpr int MAX_MONTH_RANGE = 120;

// "2026-03". Empty for a month outside 1..12 or a year outside 1..9999.
std::string month_key(int year, int month);
// (year, month) of a well-formed key, else null.
std::optional<std::pair<int, int>> parse_month_key(std::string_view key);

// Every month from the earliest to the latest one the text names, both
// included, ascending. Empty when no month has a year.
std::vector<std::string> parse_month_ranges(std::string_view text);

// Months named in the schedule chapter (first section whose title begins
// "4."), paragraph by paragraph, sorted, without repeats.
std::vector<std::string> schedule_section_months(const Json& payload);
// The same over plain paragraphs.
std::vector<std::string> months_of_paragraphs(const std::vector<std::string>& paragraphs);

// Default months of the package at `package_index` on a timeline of keys.
std::set<std::string> infer_work_package_months(size_t package_index,
                                                const std::vector<std::string>& timeline);

// `count` consecutive keys from `start_key` (at least one, at most
// MAX_MONTH_RANGE); empty when the start key is not a month key.
std::vector<std::string> expand_month_window(std::string_view start_key, int count);

// "Maaliskuu 2026 - Kesäkuu 2026"; one month alone when first == last.
std::string format_month_range_label(const std::vector<std::string>& keys);

// Finnish month name of a key ("Maaliskuu"); other numbers as digits.
std::string finnish_month_name(std::string_view key);

}  // namespace quor
