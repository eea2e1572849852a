// The work-plan page limit: the parser that reads a limit on the length of
// the work plan (chapter 2 of the offer) from a sentence of a tender or of
// the user's instruction, and the signal that finds the tender's limit in a
// procurement brief. Kept here, below planning, because the brief itself
// needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/sources/json_io.h"

namespace quor {

struct PageLimitSignal {
  int pages = 0;            // 1 to 20
  std::string source;       // normalized text the limit was read from
  std::string category;     // work_plan_page_limit, a brief list, a source-map category or source_asset
  std::string applies_to = "chapter_2";
};

// A limit of 1 to 20 pages, or nothing when the text names no work plan or
// no limit in that range.
std::optional<int> parse_work_plan_page_limit(std::string_view text);

// The tender's limit as stored in the brief, else the best limit found in
// its requirement lists and source map.
std::optional<PageLimitSignal> extract_work_plan_page_limit_signal(const ProcurementBrief& brief);

Json to_json(const PageLimitSignal& signal);

}  // namespace quor
