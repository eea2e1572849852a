// Measuring a draft against its section specs and asking the model
// to write or rewrite selected sections: which specified sections are
// missing, thin or severely thin, which thin ones matter most, the targeted
// expansion prompt, and the merge of rewritten sections into a payload.
//
// Sections are matched to specs by whitespace-normalized title,
// exactly (letter case included); of two sections with one title the later
// one is measured. Payloads here are the JSON form (model answers and draft
// payloads alike); absent or ill-typed fields read as empty.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/section_specs.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

// The Finnish chapters whose required points are also tested for coverage.
inline constexpr std::array<std::string_view, 3> CRITICAL_CONTENT_SECTION_TITLES = {
    "2. Hankinnan kohde ja tavoitteet", "2.3 Menetelmät", "2.4 Työpakettien kokonaisuus"};

// The answer shape of every section-writing call.
Json sections_output_contract();
// The same with a `summary` text first: the shape of translation and polish
// answers.
Json summary_and_sections_output_contract();

// Specs with a non-blank title that no record section carries.
SectionSpecs missing_section_specs(const Json& payload, const SectionSpecs& specs);
// Missing, too few paragraphs, fewer words than 0.85 x the minimum, or a
// critical section covering less than 0.55 of its required points.
SectionSpecs thin_section_specs(const Json& payload, const SectionSpecs& specs);
// Missing, fewer paragraphs than max(1, minimum - 1), fewer words than 0.7 x
// the minimum, or a critical section covering less than 0.4.
SectionSpecs severe_thin_section_specs(const Json& payload, const SectionSpecs& specs);
// The sections with the largest deficits first (equal scores keep the list
// order); sections without any deficit are dropped; at most `limit` (>= 1).
SectionSpecs prioritized_thin_section_specs(const Json& payload, const SectionSpecs& specs,
                                            int limit = 5);

// Title, short summary, all section titles and the first paragraphs of the
// target sections: what a rewrite needs to know about the current draft.
Json compact_payload_for_revision(const Json& payload, const std::vector<std::string>& target_titles);

// (system text, user text) asking for the given sections only.
std::pair<std::string, std::string> build_targeted_section_expansion_messages(
    const Json& current_payload, const SectionSpecs& specs, const SourceAssets& source_assets,
    std::string_view instruction, std::string_view language, const ProcurementBrief& brief,
    const OfferPlan& plan);

// A copy of the base whose sections with an updated title are replaced in
// place by the update; updates for new titles are appended in their order.
// Updates without a title are ignored; of two with one title the later wins.
Json merge_payload_sections(const Json& base_payload, const Json& section_updates);

// Pairs a model's section answers with the titles that were sent (any
// form; compared whitespace-normalized). An answer whose title is one of the
// sent titles pairs with it (of two such answers the later wins). The
// answers whose titles match neither a sent title nor one of other_titles
// pair by position with the sent titles still unpaired, and only when the
// two counts agree; every other answer is dropped, so no answer lands under
// a title it was not asked for. Result: one entry per sent title, the
// answer record or null.
std::vector<Json> pair_section_answers(const std::vector<std::string>& sent_titles, const Json& answers,
                                       const std::vector<std::string>& other_titles = {});

// The non-blank paragraphs of a section record, whitespace-normalized.
std::vector<std::string> normalized_paragraphs(const Json& section);

// The specs with a non-blank title cut into groups of chunk_size.
std::vector<SectionSpecs> chunk_section_specs(const SectionSpecs& specs, int chunk_size = 3);

// `chapter_constraints` of the prompts: the work-plan page limit and its word
// budget when the brief has an effective limit, else an empty record.
Json chapter_constraints_for(const ProcurementBrief& brief);

// One source entry per asset: name, word count and an excerpt of at most
// max_chars focused on the specs.
Json prompt_source_entries(const SourceAssets& source_assets, const SectionSpecs& specs,
                           size_t max_chars);

}  // namespace quor
