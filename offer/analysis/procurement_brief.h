// The procurement brief: the deterministic reading of the uploaded tender
// documents into fixed lists (what is bought, goals, requirements, criteria,
// deliverables, schedule, supplier qualifications, offer contents,
// attachments), two free texts, the client name and title, the work-plan
// page limit, and a source map that remembers for every item from which
// document and heading it came. Also the procurement signals derived from a
// finished brief. The brief travels in the offer payload under
// "procurement_brief", so its JSON keys and their order are a stored format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

// Where one brief item came from.
struct SourceMapEntry {
  std::string category;     // the brief list the text went into
  std::string text;         // the item as added (before final normalization)
  std::string source_file;  // "source" when unknown
  // The source document's role; absent for fallback scope items.
  std::optional<std::string> source_role;
  std::string source_heading;  // normalized heading; empty when unheaded
  std::string excerpt;         // first 360 characters of the block text
};

struct ProcurementBrief {
  std::string background;
  std::string procurement_object;
  std::vector<std::string> service_scope_items;            // <= 12
  std::vector<std::string> client_goals;                   // <= 12
  std::vector<std::string> mandatory_requirements;         // <= 16
  std::vector<std::string> scored_criteria;                // <= 12
  std::vector<std::string> deliverables;                   // <= 12
  std::vector<std::string> schedule_constraints;           // <= 10
  std::vector<std::string> supplier_requirements;          // <= 12
  std::vector<std::string> offer_submission_requirements;  // <= 12
  std::vector<std::string> attachments_and_references;     // <= 12
  std::vector<SourceMapEntry> source_map;
  std::string client_name;
  std::string procurement_title;
  // Maximum pages of the work plan (chapter 2); absent when none was found.
  std::optional<int> work_plan_page_limit;
  // The sentence or line the limit was read from; written only with a limit.
  std::string work_plan_page_limit_source;
};

// What the tender asks of the offer's structure and scope.
struct ProcurementSignals {
  std::vector<std::string> offer_structure;     // <= 8
  std::vector<std::string> scope_requirements;  // <= 14
};

inline constexpr int BRIEF_TEXT_LIMIT_CHARS = 80000;

// Reads the tender documents into a brief. Pure; never fails on content:
// assets without usable text give empty texts and lists and no page limit.
// When contract notices are all there is (no call for tenders, no content
// document), their blocks are read like content; a notice's stated value
// joins the money lines when nothing else names the price.
ProcurementBrief extract_procurement_brief(const SourceAssets& assets);

ProcurementSignals derive_procurement_signals_from_brief(const ProcurementBrief& brief);
ProcurementSignals extract_procurement_signals(const SourceAssets& assets);

Json to_json(const SourceMapEntry& entry);
SourceMapEntry source_map_entry_from_json(const Json& value);
// Keys in the stored order; the two page-limit keys only with a limit.
Json to_json(const ProcurementBrief& brief);
// Tolerant: absent or ill-typed fields read as empty; a page limit is kept
// only when it is a number (its whole part).
ProcurementBrief procurement_brief_from_json(const Json& value);
Json to_json(const ProcurementSignals& signals);
ProcurementSignals procurement_signals_from_json(const Json& value);

}  // namespace quor
