// The document the model passes write (title, summary, sections of
// paragraphs), its normalization and the lead-and-rationale paragraph rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

struct GeneratedSection {
  std::string title;
  std::vector<std::string> paragraphs;
};

struct GeneratedDocument {
  std::string title;
  std::string summary;
  std::vector<GeneratedSection> sections;
};

// Reads a model answer tolerantly: title trimmed (else fallback_title),
// summary trimmed, sections that are records with a trimmed title (else
// "Osio N") and their trimmed non-empty paragraphs; sections without
// paragraphs are dropped. Characters XML cannot hold are removed.
GeneratedDocument normalize_document_payload(const Json& payload, std::string_view fallback_title);
Json to_json(const GeneratedDocument& doc);
Json sections_to_json(const std::vector<GeneratedSection>& sections);

// Sentences of the stylizer (white space collapsed, split after . ! ?).
std::vector<std::string> stylizer_split_sentences(std::string_view text);
// The lead sentence and at most six rationale sentences, joined by blanks.
std::string normalize_point_rationale_paragraph(std::string_view paragraph);
// Normalizes the document and applies the paragraph rule to every paragraph.
GeneratedDocument enforce_paragraph_logic(const GeneratedDocument& doc);

}  // namespace quor
