// Section specs: one record per canonical chapter telling the model
// the section's title, what it must do, how long it must be and which points
// of the tender it must cover; the same records later measure the result.
// Also the offer structure the tender demands, word counts, the work-plan
// page budget, and the per-chunk context slices (focused source excerpt,
// relevant evidence, brief and plan slices, role hints).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/evidence_index.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

struct SectionSpec {
  std::string title;
  std::string focus;  // Finnish, whatever the offer language
  int minimum_words = 0;
  int minimum_paragraphs = 0;
  std::vector<std::string> required_points;  // at most eight
  std::optional<int> maximum_words;          // only under a work-plan page limit
  bool compact_preferred = false;            // written only when true
};

using SectionSpecs = std::vector<SectionSpec>;

Json to_json(const SectionSpec& spec);
Json to_json(const SectionSpecs& specs);
SectionSpec section_spec_from_json(const Json& value);
SectionSpecs section_specs_from_json(const Json& value);

// The eleven chapter specs in generation order (price before
// governance). Absent brief or plan are extracted or built from the sources.
SectionSpecs build_offer_section_specs(const SourceAssets& sources, const ProcurementSignals& signals,
                                       const ProcurementBrief* brief = nullptr,
                                       const OfferPlan* plan = nullptr,
                                       std::string_view language = "fi");

// At most eight chapters or answer items the tender demands, else the
// four default items.
std::vector<std::string> normalized_offer_structure(const ProcurementSignals& signals);

// Words of the summary plus each section's title and paragraphs.
long long payload_word_count(const OfferPayload& payload);
long long payload_word_count(const Json& payload);
long long section_word_count(const OfferSection& section);
long long section_word_count(const Json& section);

// max(420, min(1400, pages x 260)); nullopt for no or a non-positive limit.
std::optional<int> work_plan_page_budget_words(std::optional<int> pages);
// "2.1".."2.4", "2", "work_package" or "".
std::string work_plan_related_section_key(std::string_view title);
SectionSpecs apply_work_plan_page_limit_to_section_specs(const SectionSpecs& specs,
                                                         const ProcurementBrief& brief);

std::set<std::string> section_specs_keyword_set(const SectionSpecs& specs);
std::string focused_source_excerpt(std::string_view text, const SectionSpecs& specs, size_t max_chars);
EvidenceIndex select_relevant_evidence_items(const EvidenceIndex& index, const SectionSpecs& specs,
                                             int limit);
Json slice_procurement_brief_for_chunk(const ProcurementBrief& brief, const SectionSpecs& specs);
Json slice_offer_plan_for_chunk(const OfferPlan& plan, const SectionSpecs& specs);
Json build_chunk_context_hints(const SectionSpecs& specs);

}  // namespace quor
