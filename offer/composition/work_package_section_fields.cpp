/*
 * Reads the five labelled fields back out of a work-package section's paragraphs. alias_positions
 * maps every folded label and alias of a language to a field position. opened_field recognises a
 * paragraph that starts a field, in colon form or bare bold form. extract_work_package_fields
 * routes each following paragraph to the field opened last and joins each field's items.
 * labelled_work_package_positions reuses the same recognition to report which positions carry a
 * label at all.
 */
#include "offer/composition/work_package_section_fields.h"

#include <map>
#include <optional>

#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Lower-case with ä, ö and å folded, the form in which labels are compared.
std::string folded_label(std::string_view text) { return fold_nordic_letters(to_lower(trim(text))); }

// Folded alias -> position 0..4 of the language's labels.
std::map<std::string, int> alias_positions(std::string_view language) {
  std::map<std::string, int> out;
  const auto& aliases = localized_work_package_alias_map(language);
  // Only the first five alias entries are read. emplace keeps the first position recorded for a
  // folded text, so a label or alias shared by two fields belongs to the earlier one.
  for (size_t i = 0; i < aliases.size() && i < 5; ++i) {
    out.emplace(folded_label(aliases[i].label), static_cast<int>(i));
    for (const std::string& alias : aliases[i].aliases) out.emplace(folded_label(alias), static_cast<int>(i));
  }
  return out;
}

// The label as written, without its parenthesised remarks, then each remark
// by itself ("Resurssit (htp)", "Deliverable (Tuotos)").
std::vector<std::string> label_candidates(const std::string& label) {
  static const Regex PARENTHESISED(R"(\(([^()]*)\))");
  // Holds the full label, then the label with every parenthesised remark removed, then each
  // remark. For example, "Resurssit (htp)" gives the full label, "Resurssit " and "htp";
  // folded_label trims them later. opened_field tries the candidates in this order.
  std::vector<std::string> out{label, PARENTHESISED.replace(label, "")};
  for (const RegexMatch& m : PARENTHESISED.find_all(label)) out.push_back(m.str(1));
  return out;
}

struct OpenedField {
  int position = 0;
  std::string rest;
};

std::optional<OpenedField> opened_field(const std::string& paragraph, const std::map<std::string, int>& positions) {
  // The colon form takes 2 to 60 non-colon characters before the first colon. The bare form allows
  // up to two asterisks around a 2 to 60 character label without '*', ':' or '-', followed by
  // whitespace. The colon form is tried first, and within a form the first candidate found in the
  // map wins.
  static const Regex COLON_FORM(R"(^([^:]{2,60})\s*:\s*(.*)$)");
  static const Regex BARE_FORM(R"(^\*{0,2}([^*:\-]{2,60})\*{0,2}\s+(.*)$)");
  for (const Regex* form : {&COLON_FORM, &BARE_FORM}) {
    std::optional<RegexMatch> match = form->find(paragraph);
    if (!match) continue;
    for (const std::string& candidate : label_candidates(match->str(1))) {
      auto found = positions.find(folded_label(candidate));
      if (found != positions.end()) return OpenedField{found->second, trim(match->str(2))};
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_bullet_item(std::string_view paragraph) {
  return starts_with(paragraph, "- ") || starts_with(paragraph, "• ") || starts_with(paragraph, "* ");
}

WorkPackageFields extract_work_package_fields(const std::vector<std::string>& paragraphs, std::string_view language) {
  const std::map<std::string, int> positions = alias_positions(language);
  std::array<std::vector<std::string>, 5> items;
  std::optional<int> current;
  for (const std::string& raw : paragraphs) {
    std::string paragraph = normalize_whitespace(raw);
    if (paragraph.empty()) continue;
    // A recognised label switches the current field even when its value is empty. A bare
    // "Content:" line therefore routes the bullet paragraphs after it into content, while text
    // before any label has no field and is dropped.
    if (std::optional<OpenedField> opened = opened_field(paragraph, positions)) {
      current = opened->position;
      if (!opened->rest.empty()) items[*current].push_back(opened->rest);
    } else if (current) {
      items[*current].push_back(paragraph);
    }
  }

  WorkPackageFields fields;
  const auto& labels = localized_fixed_texts(language).work_package_labels;
  for (size_t i = 0; i < 5; ++i) {
    fields[i].first = labels[i];
    const auto& values = items[i];
    if (values.empty()) {
      fields[i].second = std::string(WORK_PACKAGE_FIELD_EMPTY);
      continue;
    }
    bool bullets = false;
    // One bullet item anywhere in a field puts every item of that field on its own line.
    for (const std::string& item : values) bullets = bullets || is_bullet_item(item);
    std::string joined;
    for (const std::string& item : values) {
      if (!joined.empty()) joined += bullets ? "\n" : " ";
      joined += item;
    }
    fields[i].second = joined;
  }
  return fields;
}

std::array<bool, 5> labelled_work_package_positions(const std::vector<std::string>& paragraphs,
                                                    std::string_view language) {
  const std::map<std::string, int> positions = alias_positions(language);
  std::array<bool, 5> out{};
  for (const std::string& raw : paragraphs) {
    // Blank paragraphs need no skip here, because neither form can match fewer than two
    // characters.
    if (std::optional<OpenedField> opened = opened_field(normalize_whitespace(raw), positions)) {
      out[opened->position] = true;
    }
  }
  return out;
}

}  // namespace quor
