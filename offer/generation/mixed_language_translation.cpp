/*
 * Rewrites into the offer's language the sections and the summary of a non-Finnish offer that
 * still test as Finnish. translate_mixed_language_sections records the positions of the pending
 * sections, groups them three at a time, and sends each group through
 * build_language_translation_messages and the polish model. Only the first group carries the
 * summary. Answers are matched back with pair_section_answers, and only their paragraphs are
 * written back, by position. joined feeds the whole text of a section to the Finnish test. The
 * closing notes compare what was asked with what was actually written, and translation_left_note
 * reports the shortfall.
 */
#include "offer/generation/mixed_language_translation.h"

#include <algorithm>

#include "offer/generation/chat_client.h"
#include "offer/generation/section_revision.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"

namespace quor {

namespace {

std::string joined(const std::vector<std::string>& paragraphs) {
  std::string out;
  // Paragraphs are joined with single spaces so that a section is judged as a whole text, not
  // paragraph by paragraph.
  for (const std::string& p : paragraphs) out += (out.empty() ? "" : " ") + p;
  return out;
}

}  // namespace

std::string translation_left_note(size_t untranslated) {
  return "Käännöspassi jätti kääntämättä " + std::to_string(untranslated) + " sekakielistä osiota.";
}

std::pair<std::string, std::string> build_language_translation_messages(const Json& current_payload,
                                                                        std::string_view language,
                                                                        const Json& section_batch,
                                                                        bool translate_summary) {
  std::string code = normalize_language_code(language);
  std::string system =
      "You are a precise business translator for procurement offers. Translate all provided "
      "content fully into " +
      language_name(code) + ".\n" + strict_language_instruction(code) + "\n" +
      "Preserve factual meaning, structure and section titles exactly as provided. Do not "
      "summarize, shorten or expand. Do not leave any Finnish text in the translated output. "
      "Return strictly valid JSON with keys summary and sections.";
  Json user = Json::object();
  user["task"] = "Translate mixed-language offer content into the target language";
  user["target_language"] = code;
  user["translate_summary"] = translate_summary;
  user["summary"] = json_text(current_payload, "summary");
  // A batch that is not an array is sent as an empty array, so the request always has a sections
  // list.
  user["sections"] = section_batch.is_array() ? section_batch : Json::array();
  user["required_work_package_labels"] = work_package_labels_for_language(code);
  return {system, dump_json(user, -1)};
}

std::pair<Json, std::vector<std::string>> translate_mixed_language_sections(std::string_view api_key,
                                                                            std::string_view model, const Json& payload,
                                                                            std::string_view language,
                                                                            double deadline_ts) {
  std::string code = normalize_language_code(language);
  // A Finnish target has nothing to translate, and a non-object payload is returned as it is;
  // neither case adds notes.
  if (code == "fi" || !payload.is_object()) return {payload, {}};

  // Positions of the record sections to translate, in payload order.
  std::vector<size_t> pending;
  const Json& sections = json_array(payload, "sections");
  for (size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].is_object() && section_needs_translation(sections[i], code)) pending.push_back(i);
  }
  const bool summary_pending = summary_needs_translation(payload, code);
  if (pending.empty() && !summary_pending) return {payload, {}};

  Json copy = payload;
  std::vector<std::string> notes;
  std::vector<std::vector<size_t>> batches;
  // Example: pending positions {0, 2, 3, 5, 7} become the batches {0, 2, 3} and {5, 7}.
  for (size_t i = 0; i < pending.size(); i += 3) {
    batches.emplace_back(pending.begin() + static_cast<long>(i),
                         pending.begin() + static_cast<long>(std::min(pending.size(), i + 3)));
  }
  // When only the summary needs work, one empty batch still makes the loop send a single request
  // that carries the summary.
  if (batches.empty()) batches.emplace_back();

  size_t translated = 0;
  bool summary_translated = false;
  for (size_t b = 0; b < batches.size(); ++b) {
    if (deadline_reached(deadline_ts)) {
      notes.emplace_back(TRANSLATION_BUDGET_NOTE);
      break;
    }
    const bool first = b == 0;
    Json batch = Json::array();
    std::vector<std::string> sent_titles;
    for (size_t index : batches[b]) {
      // Sections are read from the working copy, which earlier batches may already have changed,
      // so each request reflects the latest text.
      batch.push_back(copy["sections"][index]);
      sent_titles.push_back(normalize_whitespace(json_text(copy["sections"][index], "title")));
    }
    // The titles of every section outside this batch are passed to pair_section_answers alongside
    // the sent titles. A section that merely shares a sent title is left out of this list.
    std::vector<std::string> other_titles;
    for (const Json& section : json_array(copy, "sections")) {
      std::string title = normalize_whitespace(json_text(section, "title"));
      if (std::find(sent_titles.begin(), sent_titles.end(), title) == sent_titles.end()) other_titles.push_back(title);
    }

    auto [system, user] = build_language_translation_messages(copy, code, batch, first && summary_pending);
    JsonGeneration generated =
        run_json_generation_with_retries(api_key, polish_model_candidates(model), system, user,
                                         summary_and_sections_output_contract(), 3200, 0.0, deadline_ts);
    if (!generated.notes.empty()) notes.push_back("Käännöspassin huomioita: " + join_first_notes(generated.notes, 2));
    // When a batch yields no object it is skipped and the loop goes on; its sections stay
    // untranslated and count toward the left-over note.
    if (!generated.object) continue;
    const Json& answer = *generated.object;

    if (first && summary_pending) {
      std::string summary = normalize_whitespace(json_text(answer, "summary"));
      // The summary is adopted only when it is non-empty and no longer tests as Finnish; otherwise
      // the old summary stays.
      if (!summary.empty() && !text_needs_translation(summary, code)) {
        copy["summary"] = summary;
        summary_translated = true;
      }
    }
    std::vector<Json> paired = pair_section_answers(sent_titles, json_array(answer, "sections"), other_titles);
    for (size_t k = 0; k < paired.size(); ++k) {
      if (paired[k].is_null()) continue;
      std::vector<std::string> paragraphs = normalized_paragraphs(paired[k]);
      if (paragraphs.empty() || text_needs_translation(joined(paragraphs), code)) continue;
      // Entry k of paired belongs to the k-th position of the batch, so the answer goes back to
      // the section that was sent. Only its paragraphs are replaced and the title is kept.
      copy["sections"][batches[b][k]]["paragraphs"] = paragraphs;
      ++translated;
    }
  }

  if (translated > 0 || summary_translated) notes.emplace_back(TRANSLATION_DONE_NOTE);
  // Example: four pending sections plus the summary make 5 asked; if three sections and the
  // summary are written, done is 4 and the note reports 1. Batches cut off by the deadline count
  // as not done.
  size_t asked = pending.size() + (summary_pending ? 1 : 0);
  size_t done = translated + (summary_translated ? 1 : 0);
  if (done < asked) notes.push_back(translation_left_note(asked - done));
  return {copy, notes};
}

}  // namespace quor
