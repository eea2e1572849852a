// The chunked model draft. The chapter specs are grouped into small
// batches; each batch gets a compact outline (from the model, or taken from
// the specs), then its sections are written as JSON from that
// outline with a focused slice of the sources, the brief and the plan.
// Sections a batch left out are asked for again at once. The first batch
// also gives the offer's title, summary and pricing placeholders.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/evidence_index.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/composition/section_specs.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

// (step, progress, detail); failures of the reporter are ignored.
using DraftProgressReporter =
    std::function<void(const std::string& step, int progress, const std::string& detail)>;

// Calls the reporter when there is one; whatever it throws is swallowed.
void report_progress(const DraftProgressReporter& progress, const std::string& step, int value,
                     const std::string& detail);

struct SectionOutline {
  std::string title;
  std::vector<std::string> key_points;  // 1 to 5
  friend bool operator==(const SectionOutline&, const SectionOutline&) = default;
};

Json to_json(const SectionOutline& outline);
Json to_json(const std::vector<SectionOutline>& outlines);

inline constexpr std::string_view DRAFT_DEFAULT_SUMMARY =
    "Tarjousluonnos muodostettu tarjouspyynnon rakenteen mukaisesti.";
inline constexpr std::string_view OUTLINE_FALLBACK_NOTE = "outline fallback käytössä";

struct FastDraftSetup {
  SectionSpecs section_specs;
  int target_words = 0;
};

// The section specs of the offer (in the normalized language) and
// the target word count. Absent brief or plan are extracted or built first.
FastDraftSetup build_fast_draft_messages(const SourceAssets& source_assets, const EvidenceIndex& evidence_index,
                                         std::string_view instruction, std::string_view language,
                                         const ProcurementSignals& signals,
                                         const ProcurementBrief* brief = nullptr,
                                         const OfferPlan* plan = nullptr);

long long total_source_words(const SourceAssets& source_assets);

// max(B, min(3200, max(floor, 1.45 x S))) with S the sources' words, B the
// specs' minimum words and floor 1800 from S = 1000 on, else 1400.
int target_offer_word_count(const SourceAssets& source_assets, const SectionSpecs& specs);

// Batches of chapter specs in spec order.
std::vector<SectionSpecs> build_generation_batches(const SectionSpecs& specs, const SourceAssets& source_assets);
// Consecutive groups: each spec weighs max(80, minimum words); a new
// group starts when the current one is full or would exceed max_words.
std::vector<SectionSpecs> chunk_section_specs_by_weight(const SectionSpecs& specs, int max_words, int max_items);

// No model outline for a batch whose only title begins with "1." or "2.4",
// nor for one without titles.
bool should_call_model_outline(const SectionSpecs& batch);
// Required points (else the focus, else "Toteutuksen kuvaus"), first 4.
std::vector<SectionOutline> fallback_outline_sections(const SectionSpecs& batch);
// min(1200, max(450, 260 x specs)).
int estimate_outline_max_tokens(const SectionSpecs& batch);
// 2.15 x minimum words + 150 per spec, extras for methods and
// summary batches, held within 1800..4200.
int estimate_chunk_max_tokens(const SectionSpecs& batch);

// Lines "TITLE || point ;; point"; outlines in title order.
std::vector<SectionOutline> parse_outline_text(std::string_view raw_text,
                                               const std::vector<std::string>& required_titles);

std::pair<std::string, std::string> build_chunk_outline_messages(
    const SourceAssets& source_assets, const EvidenceIndex& evidence_index, std::string_view instruction,
    std::string_view language, const SectionSpecs& batch, const ProcurementBrief& brief, const OfferPlan& plan);

struct OutlineResult {
  std::vector<SectionOutline> outlines;
  std::vector<std::string> notes;
  bool model_unreachable = false;  // the outline came from the specs: no host
};

// deadline_ts: absolute epoch seconds; 0 or less means none.
OutlineResult generate_chunk_outline(std::string_view api_key, std::string_view draft_model,
                                     const SourceAssets& source_assets, const EvidenceIndex& evidence_index,
                                     std::string_view instruction, std::string_view language,
                                     const SectionSpecs& batch, const ProcurementBrief& brief,
                                     const OfferPlan& plan, double deadline_ts);

struct ChunkMessages {
  std::string system_text;
  std::string user_text;
  Json output_contract;
};

ChunkMessages build_chunked_draft_messages(const SourceAssets& source_assets, const EvidenceIndex& evidence_index,
                                           std::string_view instruction, std::string_view language,
                                           const ProcurementSignals& signals, const SectionSpecs& batch,
                                           const std::vector<SectionOutline>& outlines,
                                           const ProcurementBrief& brief, const OfferPlan& plan,
                                           bool include_envelope, int chunk_index, int chunk_count,
                                           int target_words);

struct ChunkedDraft {
  std::optional<Json> payload;  // null when a batch failed or time ran out
  std::vector<std::string> notes;
  // A model call of the draft found the model host unreachable and the
  // draft did not come back.
  bool model_unreachable = false;
};

// The batch loop. The polish model is accepted and not used.
ChunkedDraft generate_chunked_offer_payload(std::string_view api_key, std::string_view draft_model,
                                            std::string_view polish_model, const SourceAssets& source_assets,
                                            const EvidenceIndex& evidence_index, std::string_view instruction,
                                            std::string_view language, const ProcurementSignals& signals,
                                            const SectionSpecs& section_specs, int target_words,
                                            const ProcurementBrief* brief, const OfferPlan* plan,
                                            double deadline_ts, const DraftProgressReporter& progress = {});

}  // namespace quor
