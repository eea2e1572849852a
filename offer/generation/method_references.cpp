/*
 * Adds a curated reference layer to an offer payload. reference_signal_text flattens the string
 * values of the payload, brief and plan into one lowercased text. select_curated_references
 * matches each curated source's signals against that text, plus two extra rules.
 * method_reference_phrases and build_method_reference_paragraph turn the selection into one
 * localized paragraph. add_reference_layer appends that paragraph to the first methods section,
 * drops any existing reference-list sections, appends a fresh list of citations and re-sorts the
 * sections.
 */
#include "offer/generation/method_references.h"

#include <algorithm>

#include "offer/analysis/noise_filters.h"
#include "offer/composition/offer_payload.h"
#include "offer/generation/section_revision.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// These caps limit the selected sources, the clauses in the method paragraph, the collected string
// fragments, and the length of the signal text.
constexpr size_t MAX_SELECTED_SOURCES = 8;
constexpr size_t MAX_METHOD_CLAUSES = 5;
constexpr size_t SIGNAL_FRAGMENT_LIMIT = 180;
constexpr size_t SIGNAL_TEXT_MAX_CHARS = 60000;

// Bare titles are compared by exact lowercase match, with and without diacritics.
constexpr std::array<std::string_view, 5> REFERENCE_LIST_WORDS = {"lähteet", "lahteet", "references", "källor",
                                                                  "kallor"};
// Any of these in the signal text triggers the default selection, but only when nothing else
// matched.
constexpr std::array<std::string_view, 4> FALLBACK_SELECTION_WORDS = {"selvitys", "analyysi", "kehittäminen",
                                                                      "toteutus"};

const CuratedReferenceSource* source_by_id(std::string_view id) {
  for (const CuratedReferenceSource& source : CURATED_REFERENCE_SOURCES) {
    if (source.id == id) return &source;
  }
  return nullptr;
}

bool is_selected(const std::vector<CuratedReferenceSource>& selected, std::string_view id) {
  return std::any_of(selected.begin(), selected.end(),
                     [&](const CuratedReferenceSource& source) { return source.id == id; });
}

// Any code other than "en" or "sv" gets the Finnish phrase.
std::string_view phrase_for(const MethodReferencePhrase& phrase, std::string_view code) {
  if (code == "en") return phrase.en;
  if (code == "sv") return phrase.sv;
  return phrase.fi;
}

}  // namespace

std::string reference_section_title(std::string_view language) {
  std::string code = normalize_language_code(language);
  if (code == "en") return "References";
  if (code == "sv") return "Källor";
  return "Lähteet";
}

bool is_reference_section_title(std::string_view title) {
  // Also accepts a numbered title: "8. Lähteet" and "3 References" match. The lookahead rejects
  // longer words that start with a listed word, and "Lähdeluettelo" matches neither form.
  static const Regex numbered(R"(^\d+\.?\s*(?:lähteet|lahteet|references|källor|kallor)(?!\w))");
  std::string lower = lower_normalized(title);
  if (lower.empty()) return false;
  if (std::find(REFERENCE_LIST_WORDS.begin(), REFERENCE_LIST_WORDS.end(), lower) != REFERENCE_LIST_WORDS.end()) {
    return true;
  }
  return numbered.search(lower);
}

// Walks depth-first over object values and array items, keeping non-blank strings and ignoring
// keys, numbers and booleans. It stops once the limit is reached.
void collect_reference_signal_fragments(const Json& value, std::vector<std::string>& out, size_t limit) {
  if (out.size() >= limit) return;
  if (value.is_string()) {
    std::string text = normalize_whitespace(value.get<std::string>());
    if (!text.empty()) out.push_back(std::move(text));
  } else if (value.is_object() || value.is_array()) {
    for (const Json& child : value) {
      if (out.size() >= limit) return;
      collect_reference_signal_fragments(child, out, limit);
    }
  }
}

std::string reference_signal_text(const Json& payload, const Json& procurement_brief, const Json& offer_plan) {
  std::vector<std::string> fragments;
  // The payload is collected first, so a large payload can use up all 180 fragments before the
  // brief and the plan are reached.
  for (const Json* value : {&payload, &procurement_brief, &offer_plan}) {
    collect_reference_signal_fragments(*value, fragments, SIGNAL_FRAGMENT_LIMIT);
  }
  std::string joined;
  for (const std::string& fragment : fragments) joined += (joined.empty() ? "" : " ") + fragment;
  // Lowercased and then cut by cp_substr to SIGNAL_TEXT_MAX_CHARS, so signals beyond that point
  // are not seen.
  return cp_substr(lower_normalized(joined), 0, SIGNAL_TEXT_MAX_CHARS);
}

std::vector<CuratedReferenceSource> select_curated_references(const Json& payload, const Json& procurement_brief,
                                                              const Json& offer_plan, std::string_view) {
  std::string text = reference_signal_text(payload, procurement_brief, offer_plan);
  std::vector<CuratedReferenceSource> selected;
  if (text.empty()) return selected;
  // Sources keep the table's order. A signal matches as a substring, and empty signals never
  // match.
  for (const CuratedReferenceSource& source : CURATED_REFERENCE_SOURCES) {
    bool hit = std::any_of(source.signals.begin(), source.signals.end(),
                           [&](std::string_view signal) { return !signal.empty() && contains(text, signal); });
    if (hit && !is_selected(selected, source.id)) selected.push_back(source);
  }
  // When both stems appear, the mixed-methods source is added after the table matches.
  if (contains(text, "kysely") && contains(text, "haastattel") && !is_selected(selected, "mixed_methods_design")) {
    selected.push_back(*source_by_id("mixed_methods_design"));
  }
  if (selected.empty() && contains_any(text, FALLBACK_SELECTION_WORDS)) {
    selected.push_back(*source_by_id("utilization_focused_evaluation"));
  }
  // Truncation keeps the first eight, so the rule-added source, being last, is the first to be
  // cut.
  if (selected.size() > MAX_SELECTED_SOURCES) selected.resize(MAX_SELECTED_SOURCES);
  return selected;
}

std::vector<std::string> method_reference_phrases(const std::vector<CuratedReferenceSource>& selected,
                                                  std::string_view language) {
  std::string code = normalize_language_code(language);
  std::vector<std::string> out;
  // Clause order follows METHOD_REFERENCE_PHRASES, not the selection. A selected source with no
  // phrase adds no clause, and at most five clauses are kept.
  for (const MethodReferencePhrase& phrase : METHOD_REFERENCE_PHRASES) {
    if (out.size() >= MAX_METHOD_CLAUSES) break;
    if (is_selected(selected, phrase.id)) out.emplace_back(phrase_for(phrase, code));
  }
  return out;
}

std::string build_method_reference_paragraph(const std::vector<CuratedReferenceSource>& selected,
                                             std::string_view language) {
  std::vector<std::string> clauses = method_reference_phrases(selected, language);
  // An empty paragraph still lets add_reference_layer add the reference list, but no paragraph is
  // added to the methods section.
  if (clauses.empty()) return "";
  std::string joined;
  for (const std::string& clause : clauses) joined += (joined.empty() ? "" : "; ") + clause;
  std::string code = normalize_language_code(language);
  std::string opening;
  if (code == "en") {
    opening =
        "The theoretical basis for the methodological choices is made explicit so that the buyer can assess "
        "not only what will be done, but why these choices are appropriate for the assignment. In practice, ";
  } else if (code == "sv") {
    opening =
        "Den teoretiska grunden för metodvalen görs explicit så att beställaren kan bedöma inte bara vad som "
        "görs, utan varför valen passar uppdraget. I praktiken innebär detta att ";
  } else {
    opening =
        "Menetelmävalintojen teoreettinen perusta tehdään näkyväksi, jotta tilaaja voi arvioida paitsi mitä "
        "tehdään, myös miksi valitut ratkaisut soveltuvat juuri tähän toimeksiantoon. Käytännössä tämä "
        "tarkoittaa, että ";
  }
  // The opening ends mid-sentence; the clauses, joined with "; ", complete it and a final period
  // closes it.
  return normalize_whitespace(opening + joined + ".");
}

std::pair<Json, std::vector<std::string>> add_reference_layer(const Json& payload, const Json& procurement_brief,
                                                              const Json& offer_plan, std::string_view language) {
  std::vector<CuratedReferenceSource> selected =
      select_curated_references(payload, procurement_brief, offer_plan, language);
  // With nothing selected, the payload, including any existing reference section, comes back
  // unchanged and with no note.
  if (selected.empty()) return {payload, {}};

  Json out = payload.is_object() ? payload : Json::object();
  std::string paragraph = build_method_reference_paragraph(selected, language);
  Json sections = Json::array();
  bool methods_done = false;
  // Existing reference-list sections are dropped, so the list appended below is the only one.
  for (const Json& section : json_array(out, "sections")) {
    if (!section.is_object()) continue;
    std::string title = json_text(section, "title");
    if (is_reference_section_title(title)) continue;
    // Only the first methods section gets the paragraph. It is skipped when any paragraph already
    // holds a reference marker, so a second run adds no duplicate. That section's paragraphs are
    // stored normalized either way.
    if (!methods_done && is_methods_section_title(title)) {
      methods_done = true;
      Json updated = section;
      std::vector<std::string> paragraphs = normalized_paragraphs(section);
      bool referenced = std::any_of(paragraphs.begin(), paragraphs.end(),
                                    [](const std::string& p) { return contains_any(p, METHOD_REFERENCE_MARKERS); });
      if (!paragraph.empty() && !referenced) paragraphs.push_back(paragraph);
      updated["paragraphs"] = paragraphs;
      sections.push_back(std::move(updated));
      continue;
    }
    sections.push_back(section);
  }
  std::vector<std::string> citations;
  for (const CuratedReferenceSource& source : selected) citations.emplace_back(source.citation);
  // Citations are deduplicated and the list carries no evidence references.
  sections.push_back(Json{{"title", reference_section_title(language)},
                          {"paragraphs", dedupe_strings(citations)},
                          {"evidence_refs", Json::array()}});
  out["sections"] = sort_offer_sections(sections);
  // The note counts the selected sources, not the deduplicated citations.
  return {out, {"Kuratoitu lähdekerros lisättiin (" + std::to_string(selected.size()) + " lähdettä)."}};
}

}  // namespace quor
