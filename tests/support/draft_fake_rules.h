// Test support: fake chat-completions rules that answer the chunked offer
// draft the way a well-behaved model would, batch by batch.
//
//   Json rules = draft_fake_rules(specs, batches);
//   FakeChat chat(rules);
//
// Every outline request gets one line per requested section; every draft
// batch gets exactly its requested sections, each with the section's
// minimum number of paragraphs, its required points and enough words.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "offer/composition/section_specs.h"
#include "offer/sources/json_io.h"
#include "offer/sources/text_utils.h"

namespace quor::test {

inline std::string words_of(int n, const std::string& word = "toteutus") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + word;
  return out;
}

// Paragraphs that satisfy a section's requirements: its required points spread over
// min(paragraphs, 2) or more paragraphs, and its minimum words plus a margin.
inline Json paragraphs_for(const SectionSpec& spec) {
  int count = spec.minimum_paragraphs > 0 ? spec.minimum_paragraphs : 2;
  int words = (spec.minimum_words > 0 ? spec.minimum_words : 80) / count + 12;
  Json out = Json::array();
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (size_t p = static_cast<size_t>(i); p < spec.required_points.size(); p += static_cast<size_t>(count)) {
      text += spec.required_points[p] + ". ";
    }
    out.push_back(text + words_of(words) + ".");
  }
  return out;
}

inline Json sections_for(const SectionSpecs& batch) {
  Json out = Json::array();
  for (const SectionSpec& spec : batch) out.push_back(Json{{"title", spec.title}, {"paragraphs", paragraphs_for(spec)}});
  return out;
}

inline std::string required_titles_marker(const SectionSpecs& batch) {
  Json titles = Json::array();
  for (const SectionSpec& spec : batch) titles.push_back(spec.title);
  return "\"required_section_titles\":" + dump_json(titles, -1);
}

inline Json outline_rule(const SectionSpecs& specs) {
  std::string lines;
  for (const SectionSpec& spec : specs) lines += spec.title + " || ensimmäinen kohta ;; toinen kohta ;; kolmas kohta\n";
  return Json{{"match", {{"task", "Create compact section outlines"}}}, {"reply", {{"content", lines}}}};
}

// The answer of batch i (0-based) of a well-behaved model.
inline Json batch_answer(const SectionSpecs& batch, bool first) {
  Json answer = Json::object();
  if (first) {
    answer["title"] = "Mallin otsikko";
    answer["summary"] = "Mallin tiivistelmä tarjouksesta.";
  }
  answer["sections"] = sections_for(batch);
  if (first) {
    answer["pricing_placeholders"] = {
        {"total", "[[HINTA_YHTEENSA]]"}, {"breakdown", "[[HINNOITTELURAKENNE]]"}, {"terms", "[[KAUPALLISET_EHDOT]]"}};
  }
  answer["assumptions"] = Json::array({"Oletus " + std::to_string(batch.size())});
  return answer;
}

inline Json batch_rule(const SectionSpecs& batch, bool first) {
  return Json{{"match",
               {{"task", first ? "Generate the first chunk of a detailed offer draft including title and summary"
                               : "Generate only the requested offer sections"},
                {"user_contains", required_titles_marker(batch)}}},
              {"reply", {{"content_json", batch_answer(batch, first)}}}};
}

// Outline and batch rules for the whole draft; anything else gets HTTP 500.
inline Json draft_fake_rules(const SectionSpecs& specs, const std::vector<SectionSpecs>& batches) {
  Json rules = Json::array({outline_rule(specs)});
  for (size_t i = 0; i < batches.size(); ++i) rules.push_back(batch_rule(batches[i], i == 0));
  return Json{{"rules", rules}, {"default", {{"status", 500}, {"body", "{\"error\": \"unexpected request\"}"}}}};
}

// The same rules with the answers' sections of the given titles changed by
// `edit`, which gets the batch answer's section list and the position of
// one such section (it may rewrite or erase it).
inline Json draft_fake_rules_editing(const SectionSpecs& specs, const std::vector<SectionSpecs>& batches,
                                     const std::vector<std::string>& titles,
                                     const std::function<void(Json& sections, size_t at)>& edit) {
  Json rules = draft_fake_rules(specs, batches);
  for (size_t b = 0; b < batches.size(); ++b) {
    Json answer = batch_answer(batches[b], b == 0);
    for (size_t at = answer["sections"].size(); at-- > 0;) {
      std::string title = json_text(answer["sections"][at], "title");
      if (std::find(titles.begin(), titles.end(), title) != titles.end()) edit(answer["sections"], at);
    }
    rules["rules"][b + 1]["reply"] = {{"content_json", answer}};
  }
  return rules;
}

// Rewrites every paragraph of the section at `at` into English filler of
// the same length: what a model that keeps to the offer's language writes.
inline void make_section_english(Json& sections, size_t at) {
  for (Json& p : sections[at]["paragraphs"]) {
    p = "In English: " + words_of(static_cast<int>(count_words(p.get<std::string>())), "delivery") + ".";
  }
}

inline std::vector<std::string> spec_titles(const SectionSpecs& specs) {
  std::vector<std::string> out;
  for (const SectionSpec& spec : specs) out.push_back(spec.title);
  return out;
}

// A translator that writes `text` for every sent paragraph, keeping
// work-package labels and bullets.
inline Json translator_rule(const std::string& text) {
  return Json{{"match", {{"task", "Translate mixed-language offer content into the target language"}}},
              {"reply", {{"echo_sections", {{"paragraph", text}, {"keep_labels", true}}}}}};
}

// Puts Finnish in front of every paragraph of the section at `at`: text an
// English or Swedish offer must not keep.
inline void make_section_finnish(Json& sections, size_t at) {
  for (Json& p : sections[at]["paragraphs"]) {
    p = "Tämän selvityksen aineisto kerätään kyselyllä ja tiedonkeruu toteutetaan keväällä. " +
        p.get<std::string>();
  }
}

// The draft rules of a model that writes every section in English filler
// (required points left out: they are in the tender's Finnish), except the
// sections of finnish_titles, which read as Finnish.
inline Json english_draft_fake_rules(const SectionSpecs& specs, const std::vector<SectionSpecs>& batches,
                                     const std::vector<std::string>& finnish_titles = {}) {
  return draft_fake_rules_editing(specs, batches, spec_titles(specs), [&](Json& sections, size_t at) {
    make_section_english(sections, at);
    std::string title = json_text(sections[at], "title");
    if (std::find(finnish_titles.begin(), finnish_titles.end(), title) != finnish_titles.end()) {
      make_section_finnish(sections, at);
    }
  });
}

// Leaves the section at `at` out of the answer.
inline void drop_section(Json& sections, size_t at) { sections.erase(sections.begin() + static_cast<long>(at)); }

// Expansion answers for a chapter the draft left out: the batch's own
// repair gets no sections, every later request (the recovery) the chapter.
inline Json recovering_rule(const std::string& title, const Json& paragraphs) {
  Json empty = {{"content_json", {{"sections", Json::array()}}}};
  Json chapter = {{"content_json", {{"sections", Json::array({Json{{"title", title}, {"paragraphs", paragraphs}}})}}}};
  return Json{{"match", {{"task", "Expand thin or missing sections only"}}},
              {"replies", Json::array({empty, chapter})}};
}

}  // namespace quor::test
