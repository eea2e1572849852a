// Two deterministic pieces that keep a run useful without the language
// model: the fallback draft, a complete and clearly marked offer skeleton
// built from the source sentences alone, and the claim mapping that anchors
// every paragraph of a payload in the evidence index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/evidence_index.h"
#include "offer/composition/offer_payload.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

struct EvidenceMapEntry {
  std::string claim_id;     // "S<section>P<paragraph>", both from 1
  std::string source_file;  // "source" when the item has none
  std::string excerpt;
  std::string evidence_ref;
  int score = 0;
};

Json to_json(const EvidenceMapEntry& entry);
Json to_json(const std::vector<EvidenceMapEntry>& map);

struct ClaimMapping {
  std::vector<EvidenceMapEntry> evidence_map;
  std::vector<std::string> assumptions;
  std::vector<std::string> missing_information;
};

// Tokens of text that are also in the item's stored token list.
int score_overlap(std::string_view text, const EvidenceItem& item);

// Every paragraph is a claim; a best overlap of at least 2 maps it, anything
// less adds an automatic assumption and a missing-information item.
ClaimMapping map_claims_to_evidence(const OfferPayload& payload, const EvidenceIndex& index);

// The fallback draft. Chapters carry the canonical titles of the language
// and the work packages canonical work-package titles, so normalization
// keeps every one of them; field labels are Finnish.
OfferPayload fallback_offer_draft(const SourceAssets& sources, std::string_view instruction,
                                  std::string_view language);

}  // namespace quor
