/*
 * Asks the model again for the specified sections that a draft still lacks, and merges the usable
 * answers into a working copy of the payload. recover_missing_sections splits the missing specs
 * into batches of two. For each batch it builds the targeted expansion prompt, runs the generation
 * with retries and keeps only the answers that recovered_sections accepts. spec_titles and
 * payload_titles supply the whitespace-normalized titles that pair_section_answers matches answers
 * against. The deadline is checked before each batch, and each prompt is built from the payload as
 * merged so far, so a later batch sees the sections that earlier batches recovered.
 */
#include "offer/generation/missing_section_recovery.h"

#include <algorithm>

#include "offer/composition/offer_payload.h"
#include "offer/generation/chat_client.h"
#include "offer/generation/section_revision.h"
#include "offer/sources/text_utils.h"

namespace quor {

namespace {

std::vector<std::string> spec_titles(const SectionSpecs& specs) {
  std::vector<std::string> out;
  for (const SectionSpec& spec : specs) out.push_back(normalize_whitespace(spec.title));
  return out;
}

// Non-object sections are skipped, so positions in this list need not match positions in the
// payload's sections array; only the titles themselves are used.
std::vector<std::string> payload_titles(const Json& payload) {
  std::vector<std::string> out;
  for (const Json& section : json_array(payload, "sections")) {
    if (section.is_object()) out.push_back(normalize_whitespace(json_text(section, "title")));
  }
  return out;
}

// The answers that recover a section of the batch, each under the title it
// was asked for, with its non-blank paragraphs.
Json recovered_sections(const SectionSpecs& batch, const Json& answers, const Json& payload) {
  std::vector<std::string> titles = spec_titles(batch);
  // paired is read at every index of titles, so this relies on pair_section_answers returning one
  // entry per asked title, null where no answer matched.
  std::vector<Json> paired = pair_section_answers(titles, answers, payload_titles(payload));
  Json out = Json::array();
  for (size_t i = 0; i < titles.size(); ++i) {
    if (paired[i].is_null()) continue;
    std::vector<std::string> paragraphs = normalized_paragraphs(paired[i]);
    if (paragraphs.empty()) continue;
    Json section = paired[i];
    // The asked-for title overwrites whatever title the model returned, so an answer paired by
    // position lands under the spec's own title when it is merged.
    section["title"] = titles[i];
    section["paragraphs"] = paragraphs;
    out.push_back(std::move(section));
  }
  return out;
}

}  // namespace

// Used only for the progress note after each batch; which specs are asked for is decided from the
// payload as it stands, without this normalization.
size_t missing_section_count_after_normalization(const Json& payload, const SectionSpecs& specs) {
  return missing_section_specs(to_json(normalize_offer_payload(payload, DRAFT_FALLBACK_TITLE)), specs).size();
}

std::pair<Json, std::vector<std::string>> recover_missing_sections(
    std::string_view api_key, std::string_view draft_model, const Json& current_payload,
    const SectionSpecs& section_specs, const SourceAssets& source_assets, std::string_view instruction,
    std::string_view language, const ProcurementBrief& procurement_brief, const OfferPlan& offer_plan,
    double deadline_ts, const DraftProgressReporter& progress) {
  SectionSpecs missing = missing_section_specs(current_payload, section_specs);
  if (missing.empty()) return {current_payload, {}};

  Json payload = current_payload;
  std::vector<std::string> notes;
  // Example: five missing specs become batches of 2, 2 and 1, so n is 3.
  std::vector<SectionSpecs> batches = chunk_section_specs(missing, 2);
  const int n = static_cast<int>(batches.size());
  for (int i = 1; i <= n; ++i) {
    const SectionSpecs& batch = batches[static_cast<size_t>(i - 1)];
    const std::string number = std::to_string(i);
    if (deadline_reached(deadline_ts)) {
      notes.emplace_back(RECOVERY_BUDGET_NOTE);
      break;
    }
    // Integer division spreads the batches over 62 to 70. Example: with n = 3 the batches report
    // 64, 67 and 70, and the last batch always reports 70.
    report_progress(progress, "section_recover", 62 + i * 8 / n,
                    "Palautetaan puuttuvia osioita (" + number + "/" + std::to_string(n) + ")");
    auto [system, user] = build_targeted_section_expansion_messages(payload, batch, source_assets, instruction,
                                                                    language, procurement_brief, offer_plan);
    // The spec-based estimate gets 600 tokens of headroom and is capped at 4800.
    int tokens = std::min(4800, estimate_chunk_max_tokens(batch) + 600);
    JsonGeneration generated =
        run_json_generation_with_retries(api_key, draft_model_candidates(draft_model), system, user,
                                         sections_output_contract(), tokens, 0.1, deadline_ts);
    if (!generated.notes.empty()) {
      notes.push_back("Puuttuvat osiot erä " + number + ": " + join_first_notes(generated.notes, 3));
    }
    // A generation without a parsed object counts the same as an answer with no usable section:
    // the batch adds a note and leaves the payload untouched.
    Json recovered = generated.object ? recovered_sections(batch, json_array(*generated.object, "sections"), payload)
                                      : Json::array();
    if (recovered.empty()) {
      notes.push_back("Puuttuvien osioiden erä " + number + " ei tuottanut käytettävää sisältöä.");
      continue;
    }
    // The merged payload replaces the working copy before the next batch, so its prompt and the
    // remaining count both include this batch's sections.
    payload = merge_payload_sections(payload, recovered);
    notes.push_back("Puuttuvien osioiden erä " + number + " palautettu, jäljellä " +
                    std::to_string(missing_section_count_after_normalization(payload, section_specs)) + ".");
  }
  return {payload, notes};
}

}  // namespace quor
