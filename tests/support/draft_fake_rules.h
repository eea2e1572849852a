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

#include <string>
#include <vector>

#include "offer/composition/section_specs.h"
#include "offer/sources/json_io.h"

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

}  // namespace quor::test
