// The evidence index (numbered excerpts of the tender documents that the
// offer may cite), the signal-line cleaner that strips page furniture from
// extracted text, and the coverage excerpt that shortens long documents for
// prompts while keeping their beginning, middle and end.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

struct EvidenceItem {
  std::string id;           // "E1", "E2", ... over all documents of a run
  std::string source_file;  // asset name, else the file name of its path, else "source"
  std::string excerpt;      // one normalized sentence, at most 420 characters
  std::vector<std::string> tokens;  // token set of the excerpt
  friend bool operator==(const EvidenceItem&, const EvidenceItem&) = default;
};

using EvidenceIndex = std::vector<EvidenceItem>;

Json to_json(const EvidenceItem& item);
EvidenceItem evidence_item_from_json(const Json& value);
Json to_json(const EvidenceIndex& index);
EvidenceIndex evidence_index_from_json(const Json& value);

inline constexpr size_t EVIDENCE_EXCERPT_MAX_CHARS = 420;
inline constexpr size_t EVIDENCE_INDEX_MAX_ITEMS = 120;

inline constexpr std::array<std::string_view, 13> EVIDENCE_PRIORITY_TERMS = {
    "tarjouksessa tulee", "vähintään seuraavat", "hankinnan kohde", "hankinnan tavoite",
    "laatu",              "hinta",               "aikataulu",       "tarjouksen sisältö",
    "vaatimus",           "vertailu",            "piste",           "resursointi",
    "toimenpiteet",
};

// At most 120 items, in document order, within a document in text order.
EvidenceIndex build_evidence_index(const SourceAssets& assets);

// Text longer than max_chars becomes its first, middle and last thirds
// joined by "\n\n...[katkelma]...\n\n".
std::string excerpt_with_coverage(std::string_view text, size_t max_chars = 12000);

// Page counters, lone dates, reference codes, short number runs, a bare
// "tarjouspyyntö" and empty lines.
bool is_noise_line(std::string_view line);
// Normalized lines that recur on at least two form-feed separated pages and
// are running headers or the issuer's footer lines.
std::set<std::string> repeated_page_noise_lines(std::string_view full_text);
// Normalized non-empty lines without page noise, in order.
std::vector<std::string> cleaned_signal_lines(std::string_view full_text);

}  // namespace quor
