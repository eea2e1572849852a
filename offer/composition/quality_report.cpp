/*
 * Builds two reports on a finished offer draft. evaluate_payload_completeness counts sections,
 * non-blank paragraphs, words and work packages against targets chosen by the tender's source word
 * count, then checks structure and scope coverage and procurement-process contamination.
 * build_quality_report_v2 scores the opening, coverages, method wording, work-package fields, use
 * of the brief's context and repetition between neighbouring sections, and splits its findings
 * into fatal issues and warnings. Both reports reach requirement_coverage,
 * detect_work_package_sections and contamination_of, which read the payload's token set and
 * lowered titles. Findings are compared with the unrounded values, while the stored numbers are
 * rounded to 3 decimals.
 */
#include "offer/composition/quality_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "offer/analysis/noise_filters.h"
#include "offer/composition/section_specs.h"
#include "offer/composition/work_package_section_fields.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Requirement categories, first match wins.
inline constexpr std::array<std::string_view, 10> PRICING_REQUIREMENT_MARKERS = {
    "enimmäisarvo", "enimmäishinta", "kattohinta", "maksimihinta", "kokonaishinta",
    "hinta-arvio",  "price ceiling", "total price", "pristak",     "totalpris",
};

// How a section title answers a requirement of a category: a title that
// contains one of the words, or begins with the chapter number.
struct CategoryAnswer {
  // The key that canonical_requirement_category returns; requirement_coverage consults only the
  // rows whose category is equal to it.
  std::string_view category;
  // Matched as substrings of the lowered title, so a stem such as "henkil" also matches any longer
  // word that begins with it.
  std::vector<std::string_view> title_words;
  // Matched with starts_with, so "2." also accepts sub-chapters such as "2.4 Riskit", but not "20.
  // Liitteet".
  std::string_view chapter_prefix;
};

// A function-local static, built on the first call and kept for the life of the program, so the
// returned reference stays valid.
const std::vector<CategoryAnswer>& category_answers() {
  static const std::vector<CategoryAnswer> answers = {
      {"toteutussuunnitelma", {"toteutussuunnitel"}, "2."},
      {"lopputulokset", {"lopputulo"}, "3."},
      {"aikataulu", {"aikataulu", "schedule", "tidsplan"}, "4."},
      {"henkilosto", {"henkil", "resurso", "team", "resource", "resurser"}, "5."},
      {"pricing", {"hinta", "price", "pris"}, "7."},
  };
  return answers;
}

// Response-location phrases that name a chapter by number.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> LOCATION_CHAPTERS = {{
    {"luku 4", "4."},
    {"luku 5", "5."},
    {"luvut 2", "2."},
    {"luku 7", "7."},
}};

// (source words at least, min sections, min paragraphs, min words, min work
// packages), largest first; the last row applies below 650 words.
struct TargetRow {
  // Lower bound of the row; targets_for takes the first row whose bound is at most the source word
  // count, so the rows must stay in descending order.
  long long source_words;
  CompletenessTargets targets;
};
// Example: 1200 source words skip the 1400 row and take the 1000 row, giving 10 sections, 24
// paragraphs, 2100 words and 4 work packages.
inline constexpr std::array<TargetRow, 4> COMPLETENESS_TARGETS = {{
    {1400, {11, 28, 2400, 4}},
    {1000, {10, 24, 2100, 4}},
    {650, {9, 18, 1650, 3}},
    {0, {6, 12, 1000, 3}},
}};

// Thresholds of the findings, compared with the unrounded values.
constexpr double OFFER_STRUCTURE_MIN_COVERAGE = 0.65;
// Every threshold is tested with a strict less-than, so a value equal to it passes.
constexpr double SCOPE_MIN_COVERAGE = 0.6;
constexpr double METHOD_SPECIFICITY_MIN = 0.55;
constexpr double CONTEXTUAL_UNDERSTANDING_MIN = 0.45;
constexpr double DEDUPLICATION_MIN = 0.55;
constexpr size_t LISTED_TITLES = 4;

// A separator is added only once the output is non-empty, so leading empty items leave no
// separators behind.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// Title, a blank and the paragraphs joined by blanks.
std::string section_text(const OfferSection& section) {
  // A blank title leaves a leading blank, and blank paragraphs are still appended; token-based
  // callers are unaffected by either.
  std::string out = section.title;
  for (const std::string& p : section.paragraphs) out += " " + p;
  return out;
}

// Lowered titles in section order, for the title tests of requirement_coverage and
// matrix_coverage.
std::vector<std::string> lower_titles(const OfferPayload& payload) {
  std::vector<std::string> out;
  for (const OfferSection& s : payload.sections) out.push_back(lower_normalized(s.title));
  return out;
}

// Counts the members of `tokens` found in `known`; both are sets, so each token counts at most
// once, which also makes the result an intersection size.
size_t count_known(const std::set<std::string>& tokens, const std::set<std::string>& known) {
  size_t n = 0;
  for (const std::string& t : tokens) n += known.count(t);
  return n;
}

// The ratio; `empty_value` when there is nothing to divide by.
double ratio(double part, double whole, double empty_value) { return whole > 0 ? part / whole : empty_value; }

// The document metadata language wins unless it is blank after whitespace normalization; otherwise
// the payload's own language field is used.
std::string payload_language_code(const OfferPayload& payload) {
  return normalize_language_code(normalize_whitespace(payload.document_meta.language).empty()
                                     ? payload.language
                                     : payload.document_meta.language);
}

// True when `word` occurs in `text` with no letter or digit on either side.
bool contains_whole_word(const std::u32string& text, const std::u32string& word) {
  // An empty word would match at every position, so it never counts as found.
  if (word.empty()) return false;
  // The search resumes one code point after each hit, so a later free occurrence is still found:
  // for "aika" in "aikataulu aika" the hit at 0 fails because 't' follows, and the hit at 10
  // succeeds.
  for (size_t at = text.find(word); at != std::u32string::npos; at = text.find(word, at + 1)) {
    bool free_before = at == 0 || !is_alnum_cp(text[at - 1]);
    size_t end = at + word.size();
    bool free_after = end >= text.size() || !is_alnum_cp(text[end]);
    if (free_before && free_after) return true;
  }
  return false;
}

// A hyphen or an en dash counts as a placeholder for a missing value.
bool is_empty_field_value(std::string_view value) {
  std::string v = normalize_whitespace(value);
  return v.empty() || v == "-" || v == "–";
}

// "A, B, C, D" of the first four titles, each blank one as `blank_title`.
std::string first_titles(const std::vector<std::string>& titles, std::string_view blank_title) {
  // Titles after the fourth are dropped without any marker that more exist.
  std::vector<std::string> shown;
  for (size_t i = 0; i < titles.size() && i < LISTED_TITLES; ++i) {
    std::string title = normalize_whitespace(titles[i]);
    shown.push_back(title.empty() ? std::string(blank_title) : title);
  }
  return join(shown, ", ");
}

std::vector<std::string> contaminated_titles(const ProcessContaminationReport& report) {
  std::vector<std::string> out;
  for (const ContaminatedSection& s : report.sections) out.push_back(s.title);
  return out;
}

// Hands every section's title and paragraphs to the contamination detector; both reports use only
// its section_count and the titles of the sections it lists.
ProcessContaminationReport contamination_of(const OfferPayload& payload) {
  std::vector<SectionParagraphs> sections;
  for (const OfferSection& s : payload.sections) sections.push_back({s.title, s.paragraphs});
  return procurement_process_contamination_report(sections);
}

// The brief's procurement object, background and first four goals.
std::set<std::string> brief_context_tokens(const ProcurementBrief& brief) {
  // Everything merges into one set, so a word repeated across the object, background and goals
  // counts once; goals after the fourth are ignored.
  std::set<std::string> out = normalize_tokens(brief.procurement_object);
  out.merge(normalize_tokens(brief.background));
  for (size_t i = 0; i < brief.client_goals.size() && i < 4; ++i) out.merge(normalize_tokens(brief.client_goals[i]));
  return out;
}

// The description is preferred unless it is blank, and then the title is used; the result is not
// normalized here.
std::string area_text(const ServiceArea& area) {
  return normalize_whitespace(area.description).empty() ? area.title : area.description;
}

CompletenessTargets targets_for(long long source_words, size_t expected_structure_items) {
  // The last row is the fallback; since its bound is 0, it is only reached through the fallback
  // when the source word count is negative.
  CompletenessTargets targets = COMPLETENESS_TARGETS.back().targets;
  for (const TargetRow& row : COMPLETENESS_TARGETS) {
    if (source_words >= row.source_words) {
      targets = row.targets;
      break;
    }
  }
  // Raises the section target to the expected structure items plus 5, capped at 10: 3 expected
  // items with 500 source words turn 6 into min(10, 8) = 8, while the 1400 row's 11 already
  // exceeds the cap and stands.
  targets.min_sections =
      std::max(targets.min_sections, std::min<long long>(10, static_cast<long long>(expected_structure_items) + 5));
  return targets;
}

bool opening_present(const OfferPayload& payload, const ProcurementBrief& brief) {
  std::string opening = payload.summary;
  // Only the summary and the first two sections count as the opening.
  for (size_t i = 0; i < payload.sections.size() && i < 2; ++i) opening += " " + section_text(payload.sections[i]);
  const std::set<std::string> wanted = brief_context_tokens(brief);
  const size_t n = wanted.size();
  // Without brief context the opening counts as absent, which build_quality_report_v2 treats as
  // fatal.
  if (n == 0) return false;
  // The need is a quarter of the context tokens, kept between 3 and 8: 20 tokens need 5, and 40
  // need 8; with fewer than 3 tokens the need of 3 can never be met.
  size_t quarter = n / 4 == 0 ? 3 : n / 4;
  size_t need = std::max<size_t>(3, std::min<size_t>(8, quarter));
  return count_known(wanted, normalize_tokens(opening)) >= need;
}

double method_specificity(const OfferPayload& payload) {
  std::vector<std::string_view> keywords(METHOD_SECTION_KEYWORDS.begin(), METHOD_SECTION_KEYWORDS.end());
  std::string text;
  // Only the paragraphs are collected, not the titles, of sections whose title or text contains a
  // method stem.
  for (const OfferSection& section : find_sections_matching(payload, keywords)) {
    for (const std::string& p : section.paragraphs) text += " " + p;
  }
  text = lower_normalized(text);
  size_t markers = 0;
  // Each marker counts once however often it occurs, so eight distinct markers alone reach 1.0.
  for (std::string_view marker : METHOD_SPECIFICITY_MARKERS) markers += contains(text, marker) ? 1 : 0;
  // Compiled once; it counts standalone digit runs, so "3 vaihetta, 12 haastattelua" gives 2.
  static const Regex DIGIT_RUN(R"(\b\d+\b)");
  size_t digit_runs = DIGIT_RUN.find_all(text).size();
  // Example: 3 markers and 5 digit runs give 3/8 + 4/10 = 0.775; the sum can exceed 1, and callers
  // bound it.
  return static_cast<double>(markers) / 8.0 + static_cast<double>(std::min<size_t>(4, digit_runs)) / 10.0;
}

// Bounded to 0..1, unrounded: what the findings compare.
double bounded(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

}  // namespace

// Every score and coverage of both reports is rounded here: half away from
// zero, to 3 decimals in the records and 2 in the messages.
double round_half_away_from_zero(double value, int decimals) {
  if (!std::isfinite(value)) return 0.0;
  const double factor = std::pow(10.0, decimals);
  // Rounds the magnitude and restores the sign afterwards, so -0.0045 at 3 decimals becomes
  // -0.005, rounding away from zero on both sides.
  const double scaled = std::fabs(value) * factor;
  double whole = std::floor(scaled);
  // A half that binary arithmetic left a hair short of .5 still rounds up.
  if (scaled - whole >= 0.5 - 1e-9) whole += 1.0;
  // Returning a literal zero avoids a negative zero, so -0.0001 at 3 decimals becomes 0, not -0.
  if (whole == 0.0) return 0.0;
  return std::copysign(whole / factor, value);
}

double clamp_score(double value) {
  if (!std::isfinite(value)) return 0.0;
  // The value is clamped before rounding, so 1.0004 is stored as 1.0 rather than rounded first.
  return round_half_away_from_zero(std::clamp(value, 0.0, 1.0), 3);
}

std::string format_coverage(double value) {
  char buffer[64];
  // The value is rounded by the half-away rule before printing, so printf's own rounding of the
  // binary value never decides the second decimal.
  std::snprintf(buffer, sizeof buffer, "%.2f", round_half_away_from_zero(value, 2));
  return buffer;
}

Json to_json(const CompletenessTargets& t) {
  Json out = Json::object();
  out["min_sections"] = t.min_sections;
  out["min_paragraphs"] = t.min_paragraphs;
  out["min_words"] = t.min_words;
  out["min_work_packages"] = t.min_work_packages;
  return out;
}

Json to_json(const CompletenessReport& r) {
  Json out = Json::object();
  out["ok"] = r.ok;
  out["issues"] = r.issues;
  out["section_count"] = r.section_count;
  out["paragraph_count"] = r.paragraph_count;
  out["word_count"] = r.word_count;
  out["source_word_count"] = r.source_word_count;
  out["work_package_count"] = r.work_package_count;
  out["complete_work_package_count"] = r.complete_work_package_count;
  out["targets"] = to_json(r.targets);
  out["offer_structure_coverage"] = r.offer_structure_coverage;
  out["scope_coverage"] = r.scope_coverage;
  out["procurement_process_contamination_count"] = r.procurement_process_contamination_count;
  return out;
}

Json to_json(const QualityReportV2& r) {
  Json out = Json::object();
  out["opening_present"] = r.opening_present;
  out["service_decomposition_coverage"] = r.service_decomposition_coverage;
  out["mandatory_requirement_coverage"] = r.mandatory_requirement_coverage;
  out["scored_criteria_coverage"] = r.scored_criteria_coverage;
  out["method_specificity_score"] = r.method_specificity_score;
  out["work_package_operationality_score"] = r.work_package_operationality_score;
  out["contextual_understanding_score"] = r.contextual_understanding_score;
  out["deduplication_score"] = r.deduplication_score;
  out["procurement_process_contamination_count"] = r.procurement_process_contamination_count;
  out["fatal_issues"] = r.fatal_issues;
  out["nonfatal_warnings"] = r.nonfatal_warnings;
  out["ok"] = r.ok;
  return out;
}

// Keys come from WORK_PACKAGE_FINDING_FIELDS by index, so fields[i] always pairs with the i-th key
// name.
Json to_json(const WorkPackageSectionFinding& f) {
  Json fields = Json::object();
  for (size_t i = 0; i < WORK_PACKAGE_FINDING_FIELDS.size(); ++i) {
    fields[std::string(WORK_PACKAGE_FINDING_FIELDS[i])] = f.fields[i];
  }
  Json out = Json::object();
  out["title"] = f.title;
  out["fields"] = std::move(fields);
  out["complete"] = f.complete;
  out["operational_complete"] = f.operational_complete;
  return out;
}

std::string payload_text(const OfferPayload& payload) {
  std::string out = payload.title + " " + payload.summary;
  for (const OfferSection& s : payload.sections) out += " " + section_text(s);
  // Normalized only after joining, so the blanks from empty titles or summaries collapse.
  return normalize_whitespace(out);
}

std::vector<OfferSection> find_sections_matching(const OfferPayload& payload,
                                                 const std::vector<std::string_view>& keywords) {
  std::vector<OfferSection> out;
  for (const OfferSection& s : payload.sections) {
    // Returns copies of the matching sections, in payload order.
    if (contains_any(lower_normalized(section_text(s)), keywords)) out.push_back(s);
  }
  return out;
}

std::string canonical_requirement_category(std::string_view text) {
  const std::string low = lower_normalized(text);
  if (low.empty()) return "";
  // Pricing is tested first and the remaining stems in a fixed order, so "kokonaishinta ja
  // aikataulu" is pricing and "aikataulu ja henkilöt" is aikataulu; only pricing has English
  // markers, so other English requirements fall through to the token test.
  if (contains_any(low, PRICING_REQUIREMENT_MARKERS)) return "pricing";
  if (contains(low, "toteutussuunnitel")) return "toteutussuunnitelma";
  if (contains(low, "lopputulo")) return "lopputulokset";
  if (contains(low, "aikataulu")) return "aikataulu";
  if (contains(low, "henkil") || contains(low, "resurso")) return "henkilosto";
  return "";
}

double requirement_coverage(const std::vector<std::string>& requirements, const OfferPayload& payload) {
  if (requirements.empty()) return 1.0;
  const std::vector<std::string> titles = lower_titles(payload);
  const std::set<std::string> known = normalize_tokens(payload_text(payload));
  // A category is answered when any title starts with its chapter number or contains one of its
  // words.
  auto title_answers = [&](const std::string& category) {
    for (const CategoryAnswer& answer : category_answers()) {
      if (answer.category != category) continue;
      for (const std::string& title : titles) {
        if (starts_with(title, answer.chapter_prefix) || contains_any(title, answer.title_words)) return true;
      }
    }
    return false;
  };
  size_t answered = 0;
  for (const std::string& requirement : requirements) {
    // Blank requirements are skipped but stay in the denominator, so they lower the coverage.
    if (normalize_whitespace(requirement).empty()) continue;
    std::string category = canonical_requirement_category(requirement);
    if (!category.empty() && title_answers(category)) {
      ++answered;
      continue;
    }
    const std::set<std::string> tokens = normalize_tokens(requirement);
    // A requirement without tokens cannot be matched and counts as unanswered.
    if (tokens.empty()) continue;
    // The need is half the tokens, kept between 1 and 3: 7 tokens need 3, 3 tokens need 1, and 1
    // token needs 1.
    size_t need = std::max<size_t>(1, std::min<size_t>(3, tokens.size() / 2));
    if (count_known(tokens, known) >= need) ++answered;
  }
  // The list is known to be non-empty here, so the empty value is never used.
  return ratio(static_cast<double>(answered), static_cast<double>(requirements.size()), 1.0);
}

std::vector<WorkPackageSectionFinding> detect_work_package_sections(const OfferPayload& payload) {
  // Anchored on the lowered title, so titles such as "TP 3" or "Work package 2" are caught even
  // when is_work_package_section_title rejects them.
  static const Regex SHORT_TITLE(R"(^(?:work package|tp)\s*\d)");
  const std::string language = payload_language_code(payload);
  const auto& aliases = localized_work_package_alias_map(language);
  std::vector<WorkPackageSectionFinding> out;
  for (const OfferSection& section : payload.sections) {
    const std::string title = normalize_whitespace(section.title);
    if (!is_work_package_section_title(title) && !SHORT_TITLE.search(to_lower(title))) continue;

    std::vector<std::string> paragraphs;
    // Blank paragraphs are dropped before labelling and extraction, so both work on the same list
    // as the alias search.
    for (const std::string& p : section.paragraphs) {
      if (!normalize_whitespace(p).empty()) paragraphs.push_back(p);
    }
    const std::string lower = lower_normalized(join(paragraphs, " "));
    // Both the plain lowered text and its folded form are searched, so an alias is found whichever
    // spelling of ä, å or ö either side uses.
    const std::u32string forms[2] = {to_u32(lower), to_u32(fold_nordic_letters(lower))};
    const std::array<bool, 5> labelled = labelled_work_package_positions(paragraphs, language);
    const WorkPackageFields values = extract_work_package_fields(paragraphs, language);

    WorkPackageSectionFinding finding;
    finding.title = title;
    bool all = true;
    for (size_t k = 0; k < 5 && k < aliases.size(); ++k) {
      bool named = false;
      for (const std::string& alias : aliases[k].aliases) {
        const std::u32string word = to_u32(alias);
        // Any alias in either form is enough to name the field.
        named = named || contains_whole_word(forms[0], word) || contains_whole_word(forms[1], word);
      }
      // A field whose label is present but whose extracted value is blank, "-" or "–" is absent,
      // even though its alias occurs in the text.
      finding.fields[k] = named && !(labelled[k] && is_empty_field_value(values[k].second));
      all = all && finding.fields[k];
    }
    finding.complete = all;
    // Kept equal to complete; the quality report reads this one.
    finding.operational_complete = all;
    out.push_back(std::move(finding));
  }
  return out;
}

bool section_title_matches_location(std::string_view title_in, std::string_view location_in) {
  const std::string title = lower_normalized(title_in);
  const std::string location = lower_normalized(location_in);
  // An empty title or location never matches, which also keeps the substring test below from
  // matching everything.
  if (title.empty() || location.empty()) return false;
  for (const auto& [phrase, chapter] : LOCATION_CHAPTERS) {
    // Example: the location "ks. luku 5" and the title "5. Henkilöstö" match through the "luku 5"
    // row.
    if (contains(location, phrase) && starts_with(title, chapter)) return true;
  }
  // Otherwise either text may contain the other, so the location "hinnoittelu" matches the title
  // "7. hinnoittelu".
  return contains(location, title) || contains(title, location);
}

double matrix_coverage(const std::vector<ScoringRow>& rows, const OfferPayload& payload) {
  if (rows.empty()) return 1.0;
  const std::vector<std::string> titles = lower_titles(payload);
  bool explicit_section = false;
  for (const std::string& title : titles) {
    // A single explicit matrix section makes every row count as covered, through the test at the
    // end of the loop.
    explicit_section = explicit_section || contains_any(title, EXPLICIT_MATRIX_SECTION_MARKERS);
  }
  const std::set<std::string> known = normalize_tokens(payload_text(payload));
  size_t covered = 0;
  for (const ScoringRow& row : rows) {
    bool located = false;
    if (!normalize_whitespace(row.response_location).empty()) {
      for (const OfferSection& s : payload.sections) {
        located = located || section_title_matches_location(s.title, row.response_location);
      }
    }
    bool by_tokens = false;
    const std::set<std::string> tokens = normalize_tokens(row.criterion);
    if (!tokens.empty()) {
      // The need is a third of the tokens, kept between 1 and 3, which is looser than
      // requirement_coverage: 6 tokens need 2 here but 3 there.
      size_t need = std::max<size_t>(1, std::min<size_t>(3, tokens.size() / 3));
      by_tokens = count_known(tokens, known) >= need;
    }
    if (located || by_tokens || explicit_section) ++covered;
  }
  return ratio(static_cast<double>(covered), static_cast<double>(rows.size()), 1.0);
}

double average_jaccard_similarity(const std::vector<std::string>& texts) {
  // Only neighbouring texts are compared, not all pairs.
  if (texts.size() < 2) return 0.0;
  double sum = 0.0;
  size_t pairs = 0;
  std::set<std::string> previous = normalize_tokens(texts[0]);
  for (size_t i = 1; i < texts.size(); ++i) {
    std::set<std::string> current = normalize_tokens(texts[i]);
    if (!previous.empty() && !current.empty()) {
      size_t shared = count_known(previous, current);
      // The union size is positive because both sets are non-empty; for {a,b,c} and {b,c,d}, 2
      // shared over 4 gives 0.5.
      size_t all = previous.size() + current.size() - shared;
      sum += static_cast<double>(shared) / static_cast<double>(all);
      ++pairs;
    }
    // An empty text still becomes the previous one, so it removes the pairs on both of its sides.
    previous = std::move(current);
  }
  return ratio(sum, static_cast<double>(pairs), 0.0);
}

CompletenessReport evaluate_payload_completeness(const OfferPayload& payload, const SourceAssets& source_assets,
                                                 const ProcurementSignals& signals, const ProcurementBrief& brief,
                                                 const OfferPlan& plan) {
  CompletenessReport report;
  // Counts every section, including blank ones, while the paragraph count below skips blank
  // paragraphs.
  report.section_count = static_cast<long long>(payload.sections.size());
  for (const OfferSection& s : payload.sections) {
    for (const std::string& p : s.paragraphs) report.paragraph_count += normalize_whitespace(p).empty() ? 0 : 1;
  }
  report.word_count = payload_word_count(payload);
  for (const SourceAsset& asset : source_assets) report.source_word_count += asset.word_count;
  const std::string language = payload_language_code(payload);

  // The expected structure sets the section target even when signals.offer_structure is non-empty.
  const std::vector<std::string> expected = normalized_offer_structure(signals);
  report.targets = targets_for(report.source_word_count, expected.size());
  const CompletenessTargets& t = report.targets;
  std::vector<std::string>& issues = report.issues;
  if (report.section_count < t.min_sections) {
    issues.push_back("Liian vähän osioita (" + std::to_string(report.section_count) + " < " +
                     std::to_string(t.min_sections) + ").");
  }
  if (report.paragraph_count < t.min_paragraphs) {
    issues.push_back("Liian vähän kappaleita (" + std::to_string(report.paragraph_count) + " < " +
                     std::to_string(t.min_paragraphs) + ").");
  }
  if (report.word_count < t.min_words) {
    issues.push_back("Sisältö liian lyhyt (" + std::to_string(report.word_count) + " sanaa < " +
                     std::to_string(t.min_words) + ").");
  }

  // The explicit offer structure wins; the normalized expected list is the fallback.
  const std::vector<std::string> structure = signals.offer_structure.empty() ? expected : signals.offer_structure;
  std::vector<std::string> scope = signals.scope_requirements;
  // Scope falls back from the signals' scope requirements to the plan's service areas and then to
  // the brief's scope items; the first non-empty source wins.
  if (scope.empty()) {
    for (const ServiceArea& area : plan.service_decomposition) {
      std::string text = normalize_whitespace(area_text(area));
      if (!text.empty()) scope.push_back(text);
    }
  }
  if (scope.empty()) {
    for (const std::string& item : brief.service_scope_items) {
      if (!normalize_whitespace(item).empty()) scope.push_back(item);
    }
  }
  const double structure_coverage = requirement_coverage(structure, payload);
  // Not const because offers not in Finnish may raise it below.
  double scope_coverage = requirement_coverage(scope, payload);

  const std::vector<WorkPackageSectionFinding> packages = detect_work_package_sections(payload);
  report.work_package_count = static_cast<long long>(packages.size());
  std::vector<std::string> incomplete;
  for (const WorkPackageSectionFinding& f : packages) {
    if (f.complete) {
      ++report.complete_work_package_count;
    } else {
      incomplete.push_back(f.title);
    }
  }

  // For other languages the scope takes the best of three coverages; the package ratio counts
  // every detected package, complete or not, so 5 packages against 4 planned gives 1.25.
  if (language != "fi") {
    std::vector<std::string> area_titles;
    for (const ServiceArea& area : plan.service_decomposition) {
      if (!normalize_whitespace(area.title).empty()) area_titles.push_back(area.title);
    }
    if (!area_titles.empty()) scope_coverage = std::max(scope_coverage, requirement_coverage(area_titles, payload));
    if (!plan.operational_work_packages.empty()) {
      scope_coverage = std::max(scope_coverage, static_cast<double>(packages.size()) /
                                                    static_cast<double>(plan.operational_work_packages.size()));
    }
  }
  // Stored rounded, while the checks below use the unrounded values.
  report.offer_structure_coverage = round_half_away_from_zero(structure_coverage, 3);
  report.scope_coverage = round_half_away_from_zero(scope_coverage, 3);

  // An empty structure raises no issue, and its coverage is 1.0 anyway.
  if (!structure.empty() && structure_coverage < OFFER_STRUCTURE_MIN_COVERAGE) {
    issues.push_back("Tarjouspyynnön rakennekohteita puuttuu (kattavuus " + format_coverage(structure_coverage) +
                     ").");
  }
  if (!scope.empty() && scope_coverage < SCOPE_MIN_COVERAGE) {
    issues.push_back("Hankinnan osa-alueiden käsittely on puutteellinen (kattavuus " + format_coverage(scope_coverage) +
                     ").");
  }
  if (report.work_package_count < t.min_work_packages) {
    issues.push_back("Työpaketteja liian vähän (" + std::to_string(report.work_package_count) + " < " +
                     std::to_string(t.min_work_packages) + ").");
  }
  // Lists at most four incomplete packages, with blank titles shown as "Työpaketti".
  if (!incomplete.empty()) {
    issues.push_back("Työpaketeista puuttuu vaadittuja osia (tavoite/sisältö/tuotos/aikataulu/resurssit): " +
                     first_titles(incomplete, "Työpaketti") + ".");
  }

  const ProcessContaminationReport contamination = contamination_of(payload);
  report.procurement_process_contamination_count = contamination.section_count;
  if (contamination.section_count > 0) {
    issues.push_back(
        "Menetelmä- tai työpakettiosisältö sisältää hankintamenettelyn vaiheita toimeksiannon substanssin sijaan: " +
        first_titles(contaminated_titles(contamination), "Osio") + ".");
  }
  // The report is ok only when no check added an issue.
  report.ok = issues.empty();
  return report;
}

QualityReportV2 build_quality_report_v2(const OfferPayload& payload, const ProcurementBrief& brief,
                                        const OfferPlan& plan, const SourceAssets&) {
  QualityReportV2 report;
  report.opening_present = opening_present(payload, brief);

  std::vector<std::string> areas;
  // Every area is passed, including blank ones, which requirement_coverage skips but still counts
  // in the denominator.
  for (const ServiceArea& area : plan.service_decomposition) areas.push_back(area_text(area));
  const double decomposition = requirement_coverage(areas, payload);
  // An empty list gives 1.0 and therefore no fatal issue.
  const double mandatory = requirement_coverage(brief.mandatory_requirements, payload);
  const double scored = matrix_coverage(plan.scoring_matrix, payload);
  report.service_decomposition_coverage = round_half_away_from_zero(decomposition, 3);
  report.mandatory_requirement_coverage = round_half_away_from_zero(mandatory, 3);
  report.scored_criteria_coverage = round_half_away_from_zero(scored, 3);

  // The bounded but unrounded value is what the threshold check below compares.
  const double specificity = bounded(method_specificity(payload));
  report.method_specificity_score = clamp_score(specificity);

  const std::vector<WorkPackageSectionFinding> packages = detect_work_package_sections(payload);
  size_t operational = 0;
  for (const WorkPackageSectionFinding& f : packages) operational += f.operational_complete ? 1 : 0;
  // With no detected work packages the score is 0, so the fatal issue about operational structure
  // is raised.
  const double operationality =
      bounded(ratio(static_cast<double>(operational), static_cast<double>(packages.size()), 0.0));
  report.work_package_operationality_score = clamp_score(operationality);

  const std::set<std::string> context = brief_context_tokens(brief);
  const size_t used = count_known(context, normalize_tokens(payload_text(payload)));
  // The denominator is at least 6, so a small brief caps the score: 3 context tokens all used give
  // 0.5.
  const double understanding =
      bounded(static_cast<double>(used) / static_cast<double>(std::max<size_t>(6, context.size())));
  report.contextual_understanding_score = clamp_score(understanding);

  std::vector<std::string> texts;
  for (const OfferSection& s : payload.sections) texts.push_back(section_text(s));
  // One minus the neighbour similarity; with fewer than two sections the similarity is 0, giving
  // 1.0.
  const double deduplication = bounded(1.0 - average_jaccard_similarity(texts));
  report.deduplication_score = clamp_score(deduplication);

  const ProcessContaminationReport contamination = contamination_of(payload);
  report.procurement_process_contamination_count = contamination.section_count;

  std::vector<std::string>& fatal = report.fatal_issues;
  if (!report.opening_present) {
    fatal.push_back(
        "Tarjouksen alku ei vielä kuvaa riittävän selvästi hankinnan kohdetta, palvelun sisältöä, tavoitteita ja "
        "taustaa.");
  }
  // The unrounded coverage must be exactly 1.0, so one unanswered requirement out of any number is
  // fatal.
  if (mandatory < 1.0) {
    fatal.push_back("Kaikkiin vaatimuksiin ei vastata eksplisiittisesti (kattavuus " + format_coverage(mandatory) +
                    ").");
  }
  if (specificity < METHOD_SPECIFICITY_MIN) {
    fatal.push_back("Menetelmäkuvaus on liian yleistasoinen suhteessa tarjouspyynnön tarpeeseen.");
  }
  if (operationality < 1.0) {
    fatal.push_back(
        "Kaikissa työpaketeissa ei ole vielä operatiivista rakennetta (Tavoite, Sisältö, Tuotos, Aikataulu, "
        "Resurssit).");
  }
  if (contamination.section_count > 0) {
    fatal.push_back("Menetelmä- tai työpakettiosioissa on hankintamenettelyn vaiheita toimeksiannon substanssin sijaan (" +
                    first_titles(contaminated_titles(contamination), "Osio") + ").");
  }
  // Scored-criteria gaps only warn, unlike mandatory requirements.
  if (scored < 1.0) {
    report.nonfatal_warnings.push_back("Kaikki arvioitavat asiat eivät vielä näy eksplisiittisesti (kattavuus " +
                                       format_coverage(scored) + ").");
  }
  if (understanding < CONTEXTUAL_UNDERSTANDING_MIN) {
    report.nonfatal_warnings.push_back("Tausta- ja toimintaympäristöymmärrys jää osin ohueksi.");
  }
  if (deduplication < DEDUPLICATION_MIN) {
    report.nonfatal_warnings.push_back("Osioiden välillä on liikaa toistoa.");
  }
  // Warnings never affect ok; only fatal issues do.
  report.ok = fatal.empty();
  return report;
}

}  // namespace quor
