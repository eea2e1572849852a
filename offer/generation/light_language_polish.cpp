/*
 * Runs the final, conservative language polish of a payload's summary and prose sections through
 * the chat model. light_language_polish_input picks out what may change,
 * build_light_language_polish_messages wraps it with strict instructions, and
 * light_language_polish_payload calls the model with retries. The answer is then merged back under
 * guards. The summary is taken only if it keeps enough words and adds no new figures. Each section
 * is matched by its normalized title and passes through accepted_rewrite. No key, nothing to
 * polish, or no parsed answer each leave the payload unchanged, and the returned notes are always
 * empty.
 */
#include "offer/generation/light_language_polish.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "offer/composition/offer_payload.h"
#include "offer/generation/chat_client.h"
#include "offer/generation/method_references.h"
#include "offer/generation/polish_guardrails.h"
#include "offer/generation/section_revision.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Matched as lowercase substrings, so a title such as "Kokonaishinta" is excluded as well as a
// plain "Hinta".
constexpr std::array<std::string_view, 3> PRICE_TITLE_WORDS = {"hinta", "price", "pris"};

std::string joined(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const std::string& p : paragraphs) out += (out.empty() ? "" : "\n") + p;
  return out;
}

// The rewrite of one section, or nothing when it must keep its text. A
// paragraph that brings a new figure is refused: when the rewrite has as
// many paragraphs as the original, that paragraph keeps its original text;
// otherwise the whole section does.
std::optional<std::vector<std::string>> accepted_rewrite(const std::vector<std::string>& original,
                                                         std::vector<std::string> candidate) {
  // An empty rewrite is refused, which keeps the original section.
  if (candidate.empty()) return std::nullopt;
  const std::string before = joined(original);
  // New figures are judged against the whole original section, so a figure that only moves between
  // paragraphs is not new. For example, with a three-paragraph original, a three-paragraph rewrite
  // whose second paragraph adds a figure gets that paragraph reverted. A four-paragraph rewrite is
  // refused outright, because its paragraphs cannot be paired with the original by index.
  for (size_t i = 0; i < candidate.size(); ++i) {
    if (!introduces_new_figures(candidate[i], before)) continue;
    if (candidate.size() != original.size()) return std::nullopt;
    candidate[i] = original[i];
  }
  // The length check runs on the candidate after any reverts.
  if (!polished_paragraphs_are_acceptable(original, candidate)) return std::nullopt;
  return candidate;
}

}  // namespace

bool is_light_language_polish_section(std::string_view title, std::string_view language) {
  std::string normalized = normalize_whitespace(title);
  if (normalized.empty()) return false;
  if (is_reference_section_title(normalized) || is_work_package_section_title(normalized)) return false;
  // The price chapter is also recognized by its canonical key, whatever words its title uses.
  if (canonical_section_key(normalized, normalize_language_code(language)) == "7.price") return false;
  return !contains_any(to_lower(normalized), PRICE_TITLE_WORDS);
}

Json light_language_polish_input(const Json& payload, std::string_view language) {
  Json sections = Json::array();
  // Entries that are not objects, and sections with no non-blank paragraphs, are left out of the
  // request.
  for (const Json& section : json_array(payload, "sections")) {
    if (!section.is_object()) continue;
    std::string title = normalize_whitespace(json_text(section, "title"));
    if (!is_light_language_polish_section(title, language)) continue;
    std::vector<std::string> paragraphs = normalized_paragraphs(section);
    if (paragraphs.empty()) continue;
    sections.push_back(Json{{"title", title}, {"paragraphs", paragraphs}});
  }
  // The summary key is always present, even when empty.
  return Json{{"summary", normalize_whitespace(json_text(payload, "summary"))}, {"sections", sections}};
}

std::pair<std::string, std::string> build_light_language_polish_messages(const Json& polish_payload,
                                                                         std::string_view language) {
  std::string code = normalize_language_code(language);
  std::string system =
      "You are the final light language polish step for a procurement offer. Improve wording, flow and sentence "
      "rhythm in " +
      language_name(code) + ".\n" + strict_language_instruction(code) + "\n" +
      "This is a conservative polish pass: do not add facts, remove facts, change prices, change dates, change "
      "names, change section titles or change the offer structure. Do not make the text shorter in substance. "
      "Preserve the exact section titles and return only the sections you received. If a sentence is already "
      "clear, leave it close to the original. Return strictly valid JSON with keys summary and sections.";
  Json user = Json::object();
  user["task"] = "Light language polish only";
  user["draft"] = polish_payload;
  user["output_contract"] = summary_and_sections_output_contract();
  // The user message is the JSON dumped with indent -1.
  return {system, dump_json(user, -1)};
}

std::pair<Json, std::vector<std::string>> light_language_polish_payload(std::string_view api_key,
                                                                        std::string_view polish_model,
                                                                        const Json& payload, std::string_view language,
                                                                        double deadline_ts) {
  if (!payload.is_object()) return {payload, {}};
  Json input = light_language_polish_input(payload, language);
  const std::string old_summary = json_text(input, "summary");
  // Without a key, or with neither a summary nor a section to send, no model call is made.
  if (trim(api_key).empty() || (old_summary.empty() && input["sections"].empty())) return {payload, {}};

  auto [system, user] = build_light_language_polish_messages(input, language);
  long long user_words = static_cast<long long>(count_words(user));
  // The token budget is 1.7 times the user message's word count, clamped to 1600..5200. For
  // example, 2000 words give 3400, 500 words give 1600, and 4000 words give 5200.
  int tokens = static_cast<int>(std::min<long long>(5200, std::max<long long>(1600, 17 * user_words / 10)));
  JsonGeneration generated =
      run_json_generation_with_retries(api_key, polish_model_candidates(polish_model), system, user,
                                       summary_and_sections_output_contract(), tokens, 0.0, deadline_ts);
  if (!generated.object) return {payload, {}};
  const Json& answer = *generated.object;

  Json out = payload;
  std::string summary = normalize_whitespace(json_text(answer, "summary"));
  // The old word count is floored at 1, so an empty old summary needs at least 3 words. A 40-word
  // summary needs at least 22 (55% of 40), and the rewrite may hold no figure the old summary
  // lacked.
  long long old_words = std::max<long long>(1, static_cast<long long>(count_words(old_summary)));
  if (!summary.empty() &&
      static_cast<long long>(count_words(summary)) >= std::max<long long>(3, 55 * old_words / 100) &&
      !introduces_new_figures(summary, old_summary)) {
    out["summary"] = summary;
  }

  // Keyed by normalized title, so when the answer repeats a title the later one wins. The pointers
  // refer into the answer held by generated.
  std::map<std::string, const Json*> rewrites;
  for (const Json& section : json_array(answer, "sections")) {
    if (!section.is_object()) continue;
    std::string title = normalize_whitespace(json_text(section, "title"));
    if (!title.empty()) rewrites[title] = &section;
  }
  Json sections = Json::array();
  // Iterating the payload's sections, not the answer's, keeps their order and ignores any extra
  // sections in the answer. Non-object entries are not carried into the output.
  for (const Json& section : json_array(payload, "sections")) {
    if (!section.is_object()) continue;
    std::string title = normalize_whitespace(json_text(section, "title"));
    auto it = rewrites.find(title);
    std::vector<std::string> original = normalized_paragraphs(section);
    // The polishability check is repeated so that an answer cannot alter a section that was never
    // meant to be sent.
    if (it == rewrites.end() || original.empty() || !is_light_language_polish_section(title, language)) {
      sections.push_back(section);
      continue;
    }
    Json updated = section;
    // Only the paragraphs are replaced; the section's other keys stay. A refused rewrite leaves
    // the section exactly as it was.
    if (auto rewrite = accepted_rewrite(original, normalized_paragraphs(*it->second))) updated["paragraphs"] = *rewrite;
    sections.push_back(std::move(updated));
  }
  out["sections"] = sections;

  return {out, {}};
}

}  // namespace quor
