/*
 * Builds and writes the offer's requirement table of contents. build_offer_toc_rows draws rows
 * from three sources in turn: compliance-matrix rows and brief requirements, then the demanded
 * offer structure, then four fixed fallback chapters. Labels fold into canonical topics through
 * REQUIREMENT_TOPICS, and chapter references come from REFERENCE_TOKENS and CHAPTER_REFERENCES,
 * all named in the document's language. Only rows from the first source pass through
 * filter_offer_toc_pricing_rows, which drops competing whole-price lines. insert_offer_toc_before
 * builds the rows first, then sizes the table to them and writes the heading, the intro and the
 * table ahead of the anchor.
 */
#include "offer/rendering/requirement_toc.h"

#include <array>
#include <cmath>
#include <optional>

#include "offer/rendering/offer_docx_editing.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Canonical topics: the first token found in the lower-cased text decides.
struct Topic {
  std::string_view token;
  std::string_view fi;
  std::string_view en;
  std::string_view sv;
};
// Tokens are stems matched as substrings, so array order settles texts that hold several:
// "Aikataulu ja riskit" folds to the schedule topic because "aikataulu" comes before "risk".
constexpr std::array<Topic, 8> REQUIREMENT_TOPICS = {{
    {"toteutussuunnitel", "Toteutussuunnitelma", "Implementation plan", "Genomforandeplan"},
    {"lopputulo", "Tavoiteltavat lopputulokset", "Intended outcomes", "Efterstravade resultat"},
    {"aikataulu", "Aikataulu", "Schedule", "Tidsplan"},
    {"henkil", "Henkilöstö", "Staff", "Personal"},
    {"resurso", "Henkilöstö", "Staff", "Personal"},
    {"raport", "Raportointi, laadunvarmistus ja riskienhallinta", "Reporting, quality assurance and risk management",
     "Rapportering, kvalitetssakring och riskhantering"},
    {"laadunvarmist", "Raportointi, laadunvarmistus ja riskienhallinta",
     "Reporting, quality assurance and risk management", "Rapportering, kvalitetssakring och riskhantering"},
    {"risk", "Raportointi, laadunvarmistus ja riskienhallinta", "Reporting, quality assurance and risk management",
     "Rapportering, kvalitetssakring och riskhantering"},
}};

// Chapter references by key: fi, en, sv.
struct Reference {
  std::string_view key;
  std::string_view fi;
  std::string_view en;
  std::string_view sv;
};
// The keys are looked up by REFERENCE_TOKENS and FALLBACK_CHAPTERS; "main" is the answer when no
// token matches.
constexpr std::array<Reference, 7> CHAPTER_REFERENCES = {{
    {"chapters_2", "Luvut 2-2.5", "Chapters 2-2.5", "Kapitel 2-2.5"},
    {"chapter_3", "Luku 3", "Chapter 3", "Kapitel 3"},
    {"chapter_4", "Luku 4", "Chapter 4", "Kapitel 4"},
    {"chapter_5", "Luku 5", "Chapter 5", "Kapitel 5"},
    {"chapter_6", "Luku 6", "Chapter 6", "Kapitel 6"},
    {"chapter_7", "Luku 7", "Chapter 7", "Kapitel 7"},
    {"main", "Ks. tarjousdokumentin pääluvut", "See the main chapters of the offer", "Se anbudets huvudkapitel"},
}};

// Token -> reference key, first match decides. Named experts are answered
// in the staff chapter and prices in the price chapter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> REFERENCE_TOKENS = {{
    {"toteutussuunnitel", "chapters_2"},
    {"lopputulo", "chapter_3"},
    {"aikataulu", "chapter_4"},
    {"henkil", "chapter_5"},
    {"resurso", "chapter_5"},
    {"raport", "chapter_6"},
    {"laadunvarmist", "chapter_6"},
    {"risk", "chapter_6"},
    {"asiantuntij", "chapter_5"},
    {"hinta", "chapter_7"},
    {"hinna", "chapter_7"},
    {"hinno", "chapter_7"},
}};

// Unit prices never state the procurement's whole price.
constexpr std::array<std::string_view, 6> UNIT_PRICE_MARKERS = {
    "€/htp", "euroa/htp", "henkilötyöpäiv", "henkilotyopaiv", "päivän hinta", "paivan hinta"};
// Matched as substrings of the lower-cased text, only after a euro amount has parsed and no
// unit-price marker was found.
constexpr std::array<std::string_view, 14> TOP_LEVEL_PRICE_MARKERS = {
    "ennakoitu arvo", "yhteenlaskettu arvo", "enimmäisarvo", "enimmäishinta",  "kattohinta",
    "budjetti",       "budjetin",            "varannut hankintaan", "kiinteä hinta", "kiintea hinta",
    "hinta-arvio",    "kokonaishinta",       "price estimate",      "budget"};

// The fallback chapters when the tender names nothing: key and reference.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> FALLBACK_CHAPTERS = {{
    {"2.2.decomposition", "main"},
    {"3.outputs", "chapter_3"},
    {"4.schedule", "chapter_4"},
    {"5.staff", "chapter_5"},
}};

// Any code other than "en" or "sv" gets the Finnish text, including an empty or unnormalized one.
std::string_view in_language(std::string_view fi, std::string_view en, std::string_view sv, std::string_view language) {
  if (language == "en") return en;
  if (language == "sv") return sv;
  return fi;
}

// An unknown key gives an empty string; every key used in this file exists in CHAPTER_REFERENCES.
std::string reference_text(std::string_view key, std::string_view language) {
  for (const Reference& r : CHAPTER_REFERENCES)
    if (r.key == key) return std::string(in_language(r.fi, r.en, r.sv, language));
  return {};
}

// Whitespace is normalized first so that blanks inside the text do not survive, and the trim runs
// last: "Aikataulu ..." loses its points to "Aikataulu " and then its blank.
std::string without_trailing_points(std::string_view text) {
  std::string out = normalize_whitespace(text);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return trim(out);
}

// Locations written by the offer plan are Finnish ("Luku 5 / Liitteet",
// "Liite: CV"); an English or Swedish table shows them in its language.
std::string localized_location(const std::string& location, std::string_view language) {
  // Finnish and every other language keep the location as written.
  if (language != "en" && language != "sv") return location;
  struct LocationWord {
    Regex regex;
    std::string_view en;
    std::string_view sv;
  };
  // Built once on the first call. The last pattern uses lookarounds so the digits stay: "Luvut 2
  // ja 3" becomes "Chapters 2 and 3".
  static const std::array<LocationWord, 5> WORDS = {{
      {Regex(R"(\bLuvut\b)"), "Chapters", "Kapitel"},
      {Regex(R"(\bLuku\b)"), "Chapter", "Kapitel"},
      {Regex(R"(\bLiitteet\b)"), "Appendices", "Bilagor"},
      {Regex(R"(\bLiite\b)"), "Appendix", "Bilaga"},
      {Regex(R"((?<=\d) ja (?=\d))"), " and ", " och "},
  }};
  std::string out = location;
  // Each replacement runs on the previous one's output: "Luku 5 / Liitteet" in English becomes
  // "Chapter 5 / Appendices".
  for (const LocationWord& word : WORDS) out = word.regex.replace(out, language == "en" ? word.en : word.sv);
  return out;
}

// Used with a half-euro tolerance when a price line is compared to the cap.
double amount_distance(double a, double b) { return std::fabs(a - b); }

}  // namespace

std::string normalize_requirement_label(std::string_view text) { return normalize_requirement_label(text, "fi"); }

// The first topic token in the lower-cased text decides. Without one, the cleaned text is returned
// with its original case, so the comparisons in build_offer_toc_rows lower-case both sides.
std::string normalize_requirement_label(std::string_view text, std::string_view language) {
  std::string cleaned = without_trailing_points(text);
  std::string lower = to_lower(cleaned);
  for (const Topic& topic : REQUIREMENT_TOPICS)
    if (contains(lower, topic.token)) return std::string(in_language(topic.fi, topic.en, topic.sv, language));
  return cleaned;
}

std::string section_reference_for_requirement(std::string_view requirement, std::string_view language) {
  // Unlike normalize_requirement_label, this function normalizes the language code before choosing
  // the text.
  std::string lang = normalize_language_code(language);
  std::string lower = lower_normalized(requirement);
  // "Hinta ilmoitettava" holds "hinta", giving chapter_7, which is "Luku 7" in Finnish. A text
  // with no token gets the main-chapters reference.
  for (const auto& [token, key] : REFERENCE_TOKENS)
    if (contains(lower, token)) return reference_text(key, lang);
  return reference_text("main", lang);
}

std::string strip_section_number_prefix(std::string_view text) {
  // A point must come right before the blank: "2.2.1. Otsikko" is stripped, while "2.2 Otsikko"
  // has no such point and stays.
  static const Regex NUMBER_PREFIX(R"(^[0-9]+(?:\.[0-9]+)*\.\s)");
  std::string normalized = normalize_whitespace(text);
  return trim(NUMBER_PREFIX.replace(normalized, ""));
}

// There are three gates in order: an amount must parse, no unit-price marker may appear, and a
// top-level marker must appear. "Budjetti 500 €/htp" fails at the second gate.
bool looks_like_top_level_price_requirement(std::string_view text) {
  if (!parse_euro_amount(text)) return false;
  std::string lower = lower_normalized(text);
  if (contains_any(lower, UNIT_PRICE_MARKERS)) return false;
  return contains_any(lower, TOP_LEVEL_PRICE_MARKERS);
}

// The rows come back unchanged with at most one row, with no finite cap, with at most one price
// line, or when no price line is within 0.5 euros of the cap. Lines of 80 000 € and 100 000 € with
// a cap of 100 000 keep only the second; non-price rows keep their order.
std::vector<TocRow> filter_offer_toc_pricing_rows(const std::vector<TocRow>& rows, const Json& payload) {
  if (rows.size() <= 1) return rows;
  std::optional<PricingCapSignal> cap = extract_pricing_cap_signal(payload);
  if (!cap || !std::isfinite(cap->amount)) return rows;
  std::vector<size_t> price_lines;
  for (size_t i = 0; i < rows.size(); ++i)
    if (looks_like_top_level_price_requirement(rows[i].requirement)) price_lines.push_back(i);
  if (price_lines.size() <= 1) return rows;
  std::optional<size_t> keep;
  for (size_t i : price_lines) {
    std::optional<double> amount = parse_euro_amount(rows[i].requirement);
    // The first line within tolerance wins, even if a later one is closer.
    if (amount && amount_distance(*amount, cap->amount) <= 0.5) {
      keep = i;
      break;
    }
  }
  if (!keep) return rows;
  std::vector<TocRow> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    bool price_line = std::find(price_lines.begin(), price_lines.end(), i) != price_lines.end();
    if (!price_line || i == *keep) out.push_back(rows[i]);
  }
  return out;
}

std::vector<TocRow> build_offer_toc_rows(const Json& payload) {
  const std::string language = document_language(payload);

  // Targets from the compliance matrix, keyed by the lower-cased label; a
  // later row replaces an earlier one's response and keeps its place.
  std::vector<TocRow> targets;
  for (const Json& row : json_array(payload, "compliance_matrix")) {
    // Matrix labels are folded the same way as brief requirements, so both meet on the same topic
    // name when compared case-insensitively below.
    std::string requirement = normalize_requirement_label(json_text(row, "requirement"), language);
    std::string response = localized_location(normalize_whitespace(json_text(row, "response_location")), language);
    std::string attachment = localized_location(normalize_whitespace(json_text(row, "attachment_reference")), language);
    // The attachment follows the location after a slash: "Luku 5" and "Liite: CV" give "Luku 5 /
    // Liite: CV".
    if (!attachment.empty()) response = normalize_whitespace(response + " / " + attachment);
    if (requirement.empty() || response.empty()) continue;
    auto same = std::find_if(targets.begin(), targets.end(),
                             [&](const TocRow& t) { return to_lower(t.requirement) == to_lower(requirement); });
    if (same != targets.end()) same->response = response;
    else targets.push_back(TocRow{requirement, response});
  }

  // Brief requirements, each with the text its reference is read from.
  const Json& brief = json_object(payload, "procurement_brief");
  std::vector<std::string> raw;
  // The order of these keys is the order of the rows; dedupe_strings runs over the joined list
  // before labeling.
  for (const char* key : {"mandatory_requirements", "supplier_requirements", "offer_submission_requirements"})
    for (const std::string& item : json_string_list(brief, key)) raw.push_back(item);
  std::vector<std::pair<std::string, std::string>> requirements;  // (label, source text)
  for (const std::string& item : dedupe_strings(raw)) {
    std::string label = normalize_requirement_label(item, language);
    // The original item is kept beside its label because the chapter reference is read from the
    // full text, not from the folded topic.
    if (!label.empty()) requirements.emplace_back(label, item);
  }

  std::vector<TocRow> rows;
  std::vector<std::string> used;
  std::vector<bool> target_used(targets.size(), false);
  for (const auto& [label, source] : requirements) {
    std::string key = to_lower(label);
    // Several requirements folding into one topic give one row; the first one's source text
    // decides its reference.
    if (std::find(used.begin(), used.end(), key) != used.end()) continue;
    used.push_back(key);
    auto target = std::find_if(targets.begin(), targets.end(),
                               [&](const TocRow& t) { return to_lower(t.requirement) == key; });
    // A matching matrix location wins over the token-derived chapter. Marking the target used
    // keeps it from being appended again below.
    if (target != targets.end()) {
      target_used[size_t(target - targets.begin())] = true;
      rows.push_back(*target);
    } else {
      rows.push_back(TocRow{label, section_reference_for_requirement(source, language)});
    }
  }
  // Matrix rows that matched no requirement follow, in matrix order.
  for (size_t i = 0; i < targets.size(); ++i)
    if (!target_used[i]) rows.push_back(targets[i]);
  // Only this path is price-filtered; offer-structure and fallback rows are returned as they are.
  if (!rows.empty()) return filter_offer_toc_pricing_rows(rows, payload);

  // Nothing demanded explicitly: the offer structure the tender asks for,
  // else the canonical chapters (referenced by their place in the offer).
  for (const std::string& item : json_string_list(json_object(payload, "document_meta"), "offer_structure")) {
    std::string label = normalize_requirement_label(item, language);
    if (!label.empty()) rows.push_back(TocRow{label, section_reference_for_requirement(item, language)});
  }
  if (!rows.empty()) return rows;
  // The fallback always adds four rows, so the function never returns an empty list. The
  // "2.2.decomposition" title points to the main chapters.
  for (const auto& [key, reference] : FALLBACK_CHAPTERS)
    rows.push_back(TocRow{strip_section_number_prefix(section_title(language, key)), reference_text(reference, language)});
  return rows;
}

// Each insertion goes before the anchor, so the heading, the intro and the table appear in call
// order, ahead of it.
void insert_offer_toc_before(DocxDocument& doc, pugi::xml_node anchor, const Json& payload) {
  const LocalizedFixedTexts& texts = localized_fixed_texts(document_language(payload));
  Paragraph heading = insert_offer_paragraph_before(doc, anchor, texts.toc_title, ParagraphKind::display_heading, "Normal");
  set_paragraph_spacing(heading, 18, std::nullopt);
  insert_offer_paragraph_before(doc, anchor, texts.toc_intro, ParagraphKind::body, "Normal");

  std::vector<TocRow> rows = build_offer_toc_rows(payload);
  constexpr double REQUIREMENT_INCHES = 2.8;
  constexpr double RESPONSE_INCHES = 3.8;
  // One extra row holds the column headings. The rows are never empty, so the table has at least
  // one data row and front() below has a row.
  Table table = insert_table_before(doc, anchor, int(rows.size()) + 1, 2);
  set_table_fixed_layout(table);
  set_table_borders(table, "B7B7B7", "8");
  // The table width is 2.8 + 3.8 = 6.6 inches, converted to twips; the column grid uses the same
  // two widths.
  set_table_width(table, int((REQUIREMENT_INCHES + RESPONSE_INCHES) * TWIPS_PER_INCH));
  set_table_column_widths(table, {int(REQUIREMENT_INCHES * TWIPS_PER_INCH), int(RESPONSE_INCHES * TWIPS_PER_INCH)});
  CellTextFormat header_format;
  header_format.font_name = OFFER_FONT_MEDIUM;
  header_format.bold = true;
  header_format.color = "FFFFFF";
  std::vector<Row> table_rows_list = table_rows(table);
  set_row_header(table_rows_list.front(), true);
  for (size_t r = 0; r < table_rows_list.size(); ++r) {
    std::vector<Cell> cells = row_cells(table_rows_list[r]);
    // set_cell_width takes inches, unlike the twip widths given to the table and grid above.
    set_cell_width(cells[0], REQUIREMENT_INCHES);
    set_cell_width(cells[1], RESPONSE_INCHES);
    if (r == 0) {
      set_cell_text(doc, cells[0], texts.toc_requirement, header_format);
      set_cell_text(doc, cells[1], texts.toc_response, header_format);
      set_cell_shading(cells[0], "FF6632");
      set_cell_shading(cells[1], "FF6632");
    } else {
      // Data rows are offset by one because row 0 holds the headings.
      set_cell_text(doc, cells[0], rows[r - 1].requirement);
      set_cell_text(doc, cells[1], rows[r - 1].response);
    }
  }
}

}  // namespace quor
