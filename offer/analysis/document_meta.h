// Offer document metadata: the client's name, the procurement's title, the
// offer date and the last day of the offer's validity, read from the tender
// documents with fixed rules. The draft orchestration adds the language, the
// offer structure, the pricing facts and the work-plan page limit and stores
// the record in the offer payload under "document_meta".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"
#include "offer/sources/text_utils.h"

namespace quor {

struct DocumentMeta {
  std::string client_name;        // empty when not found
  std::string document_date;      // d.m.yyyy, the day the record was built
  std::string valid_until;        // d.m.yyyy, last day of the offer's validity
  std::string procurement_title;  // sentence case; empty when not found
  // Set later by the draft orchestration.
  std::string language;
  std::vector<std::string> offer_structure;
  std::optional<double> pricing_cap_amount;
  std::string pricing_cap_kind;
  std::string pricing_cap_source;
  std::optional<double> pricing_target_amount;
  std::optional<int> work_plan_page_limit;
};

// Builds the metadata with today's local date. The labelled fields of a
// contract notice (title, client, due date) fill what the rules leave empty
// or give as a metadata line, and stand first when notices are all there is.
DocumentMeta build_offer_document_meta(const SourceAssets& assets);
// The same with an explicit "today", for deterministic callers and tests.
DocumentMeta build_offer_document_meta(const SourceAssets& assets, const Date& today);

// The procurement's title, or empty. signal_lines are the cleaned signal
// lines of all documents; when absent they are computed from the assets.
std::string extract_procurement_title(
    const SourceAssets& assets,
    const std::optional<std::vector<std::string>>& signal_lines = std::nullopt);

// The asset whose name best carries the title (content documents first), or
// nullptr for an empty list. Points into `assets`.
const SourceAsset* preferred_source_asset(const SourceAssets& assets);
std::string filename_title_candidate(const SourceAssets& assets);
bool looks_like_procurement_title_candidate(std::string_view text);
bool looks_like_non_title_followup_line(std::string_view text);
// -10000 for a text that is no candidate; above 0 for an acceptable title.
int procurement_title_candidate_score(std::string_view text);

// The contracting organisation named in the lines, or empty.
std::string client_name_from_lines(const std::vector<std::string>& lines);

// Keys in table order; amounts null when absent, the page limit only when set.
Json to_json(const DocumentMeta& meta);
DocumentMeta document_meta_from_json(const Json& value);

}  // namespace quor
