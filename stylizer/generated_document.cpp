/*
 * Turns a model's JSON answer into a GeneratedDocument and back, and applies the paragraph rule.
 * enforce_paragraph_logic sends the document through to_json and normalize_document_payload again,
 * so every pass result gets the same cleaning, section naming and dropping of sections without
 * paragraphs. It then cuts each paragraph to its first seven sentences.
 */
#include "stylizer/generated_document.h"

#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "stylizer/source_text.h"
#include "stylizer/stylizer_settings.h"

namespace quor {
namespace {

// Invalid XML characters are removed before trimming, so a paragraph made only of such characters
// and blanks ends up empty and is dropped.
std::string clean(std::string_view text) { return trim(strip_invalid_xml_chars(text)); }

}  // namespace

GeneratedDocument normalize_document_payload(const Json& payload, std::string_view fallback_title) {
  GeneratedDocument doc;
  doc.title = clean(json_text(payload, "title"));
  if (doc.title.empty()) doc.title = std::string(fallback_title);
  doc.summary = clean(json_text(payload, "summary"));
  // A payload that is not an object, or has no sections array, still yields a title and summary
  // but no sections; the passes treat empty sections as failure.
  if (!payload.is_object() || !payload.contains("sections") || !payload["sections"].is_array()) return doc;
  int position = 0;
  for (const Json& item : payload["sections"]) {
    // position counts every array item, skipped ones included, so the third item is named "Osio 3"
    // even when the second was dropped.
    ++position;
    if (!item.is_object()) continue;
    GeneratedSection section;
    section.title = clean(json_text(item, "title"));
    if (section.title.empty()) section.title = "Osio " + std::to_string(position);
    if (item.contains("paragraphs") && item["paragraphs"].is_array()) {
      for (const Json& p : item["paragraphs"]) {
        if (!p.is_string()) continue;
        std::string text = clean(p.get<std::string>());
        if (!text.empty()) section.paragraphs.push_back(std::move(text));
      }
    }
    if (!section.paragraphs.empty()) doc.sections.push_back(std::move(section));
  }
  return doc;
}

Json sections_to_json(const std::vector<GeneratedSection>& sections) {
  Json list = Json::array();
  for (const GeneratedSection& s : sections) {
    Json j = Json::object();
    j["title"] = s.title;
    j["paragraphs"] = s.paragraphs;
    list.push_back(std::move(j));
  }
  return list;
}

Json to_json(const GeneratedDocument& doc) {
  Json j = Json::object();
  j["title"] = doc.title;
  j["summary"] = doc.summary;
  j["sections"] = sections_to_json(doc.sections);
  return j;
}

std::vector<std::string> stylizer_split_sentences(std::string_view text) { return split_sentences(text, false); }

std::string normalize_point_rationale_paragraph(std::string_view paragraph) {
  std::vector<std::string> sentences = stylizer_split_sentences(paragraph);
  std::string out;
  // Keeps sentences 1 to 7. A paragraph of 9 sentences loses sentences 8 and 9; a shorter one
  // keeps all its sentences, joined by single blanks.
  for (size_t i = 0; i < sentences.size() && i < 7; ++i) {
    if (!out.empty()) out += ' ';
    out += sentences[i];
  }
  return out;
}

GeneratedDocument enforce_paragraph_logic(const GeneratedDocument& doc) {
  // A blank title is replaced by STYLIZER_FALLBACK_TITLE, and the round trip through to_json
  // reuses the full normalization.
  std::string fallback = trim(doc.title).empty() ? std::string(STYLIZER_FALLBACK_TITLE) : doc.title;
  GeneratedDocument normalized = normalize_document_payload(to_json(doc), fallback);
  for (GeneratedSection& s : normalized.sections) {
    for (std::string& p : s.paragraphs) p = normalize_point_rationale_paragraph(p);
  }
  return normalized;
}

}  // namespace quor
