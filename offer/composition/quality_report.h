// The two evaluators of a finished offer draft. The completeness report
// (`quality_report`) measures size and coverage against targets that grow
// with the amount of tender text; the quality report (`quality_report_v2`)
// scores eight qualities of the content (opening, sub-areas, mandatory
// requirements, scored criteria, concrete methods, operational work
// packages, context, repetition) and the procurement-procedure text that
// has leaked into the methods. Both list their findings as Finnish texts.
//
// Everything here is a pure function of its arguments: nothing fails,
// nothing is logged, the payload is never changed. Empty requirement lists
// and matrices cover fully; no ratio divides by zero, so every number is
// finite. Scores and coverages are rounded by round_half_away_from_zero
// only.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

// The thirteen markers of concrete method text.
inline constexpr std::array<std::string_view, 13> METHOD_SPECIFICITY_MARKERS = {
    "miten",         "vaihe",       "otanta",  "haastattel",         "kysely", "analy", "aineistonkeruu",
    "laadunvarmist", "päätöspiste", "työpaja", "dokumenttianalyysi", "näyte",  "kohderyhmä",
};

// Stems that mark a methods section.
inline constexpr std::array<std::string_view, 5> METHOD_SECTION_KEYWORDS = {
    "menetel", "otanta", "haastattel", "analy", "toteutustapa",
};

// Section titles that answer a whole matrix at once (the English and Swedish
// price chapters among them; the Finnish one is not).
inline constexpr std::array<std::string_view, 8> EXPLICIT_MATRIX_SECTION_MARKERS = {
    "arvioitavat asiat", "vaatimuksiin vastaaminen", "evaluated criteria", "requirements response",
    "price and other terms", "utvarderingskriterier", "svar pa kraven", "pris och andra villkor",
};

// Keys of the five work-package fields in a finding, in label order.
inline constexpr std::array<std::string_view, 5> WORK_PACKAGE_FINDING_FIELDS = {
    "tavoite", "sisalto", "tuotos", "aikataulu", "resurssit",
};

struct CompletenessTargets {
  long long min_sections = 0;
  long long min_paragraphs = 0;
  long long min_words = 0;
  long long min_work_packages = 0;
};

// The completeness report; coverages as stored (3 decimals).
struct CompletenessReport {
  bool ok = true;
  std::vector<std::string> issues;
  long long section_count = 0;
  long long paragraph_count = 0;  // non-blank paragraphs
  long long word_count = 0;
  long long source_word_count = 0;
  long long work_package_count = 0;
  long long complete_work_package_count = 0;
  CompletenessTargets targets;
  double offer_structure_coverage = 1.0;
  double scope_coverage = 1.0;  // may exceed 1 for offers not in Finnish
  long long procurement_process_contamination_count = 0;
};

// The quality report; numbers as stored (0..1, 3 decimals).
struct QualityReportV2 {
  bool opening_present = false;
  double service_decomposition_coverage = 1.0;
  double mandatory_requirement_coverage = 1.0;
  double scored_criteria_coverage = 1.0;
  double method_specificity_score = 0.0;
  double work_package_operationality_score = 0.0;
  double contextual_understanding_score = 0.0;
  double deduplication_score = 1.0;
  long long procurement_process_contamination_count = 0;
  std::vector<std::string> fatal_issues;
  std::vector<std::string> nonfatal_warnings;
  bool ok = true;
};

// One detected work-package section; fields in the order of
// WORK_PACKAGE_FINDING_FIELDS.
struct WorkPackageSectionFinding {
  std::string title;  // whitespace-normalized
  std::array<bool, 5> fields{};
  bool complete = false;
  bool operational_complete = false;  // the same value as complete
};

// Fields in the stored order.
Json to_json(const CompletenessTargets& targets);
Json to_json(const CompletenessReport& report);
Json to_json(const QualityReportV2& report);
Json to_json(const WorkPackageSectionFinding& finding);

// The one rounding rule of both reports: half away from zero at `decimals`
// decimals, taken on the decimal value (a binary value a hair below a half,
// such as 0.075 * 100, still rounds up). Not-a-number and infinities read
// as 0.
double round_half_away_from_zero(double value, int decimals);
// Bounded to 0..1 and rounded to 3 decimals.
double clamp_score(double value);
// A coverage as the messages print it: two decimals and a point ("0.67").
std::string format_coverage(double value);

// Title, summary and every section's title and paragraphs, joined by blanks
// and whitespace-normalized.
std::string payload_text(const OfferPayload& payload);
// The sections whose lower-cased text (title and paragraphs) contains any of
// the keywords.
std::vector<OfferSection> find_sections_matching(const OfferPayload& payload,
                                                 const std::vector<std::string_view>& keywords);

// "pricing", "toteutussuunnitelma", "lopputulokset", "aikataulu",
// "henkilosto" or "" (no category; also for empty text).
std::string canonical_requirement_category(std::string_view text);
// Share of the requirements that a section title or the payload's tokens
// answer; 1.0 for an empty list, blank entries count as unanswered.
double requirement_coverage(const std::vector<std::string>& requirements, const OfferPayload& payload);

// The work-package sections of the payload, in payload order. A field is
// present when one of its aliases (of the payload's document language)
// occurs as a whole word in the section's paragraphs, lower-cased or with
// ä, å and ö folded, and the section does not label it with only "-", "–"
// or nothing.
std::vector<WorkPackageSectionFinding> detect_work_package_sections(const OfferPayload& payload);

// Whether a section title is the chapter a response location names.
bool section_title_matches_location(std::string_view title, std::string_view location);
// Share of the scoring rows that a located section, the payload's tokens
// (by the criterion text) or an explicit matrix section answers; 1.0 for no
// rows.
double matrix_coverage(const std::vector<ScoringRow>& rows, const OfferPayload& payload);
// Mean Jaccard similarity of the token sets of neighbouring texts; 0 for
// fewer than two texts or no pair with tokens on both sides.
double average_jaccard_similarity(const std::vector<std::string>& texts);

// The completeness report. Absent brief and plan are passed empty.
CompletenessReport evaluate_payload_completeness(const OfferPayload& payload, const SourceAssets& source_assets,
                                                 const ProcurementSignals& signals,
                                                 const ProcurementBrief& brief = {}, const OfferPlan& plan = {});

// The quality report. The source assets are accepted and not read.
QualityReportV2 build_quality_report_v2(const OfferPayload& payload, const ProcurementBrief& brief,
                                        const OfferPlan& plan, const SourceAssets& source_assets = {});

}  // namespace quor
