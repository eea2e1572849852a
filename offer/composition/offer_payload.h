// The offer payload: the one document that every stage of an offer run reads
// and rewrites, that the user reviews and approves and that the export
// renders. This header owns the record, the canonical set and order of its
// sections (the chapter scheme 1 to 7 with work-package sections after 2.3),
// `normalize_offer_payload`, which turns any payload-shaped input (model
// output, a fallback draft, a payload edited by the user) into the canonical
// form, and the small rules that decide which generation notes and warnings
// the user sees and whether a run counts as a fallback run.
//
// Everything here is a pure function of its arguments and never fails on
// malformed input: absent or ill-typed fields read as empty values or
// defaults. Normalization is idempotent: normalizing a normalized payload
// returns an equal payload.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "offer/analysis/document_meta.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"
#include "offer/sources/text_utils.h"

namespace quor {

// Fallback titles of the two callers of the normalization.
inline constexpr std::string_view DRAFT_FALLBACK_TITLE = "Tarjousluonnos";
inline constexpr std::string_view EXPORT_FALLBACK_TITLE = "Tarjous";

// Key prefix of a work-package section ("work_package:2").
inline constexpr std::string_view WORK_PACKAGE_SECTION_KEY_PREFIX = "work_package:";

// The localized word that opens a work-package section title, by language
// ("Työpaketti 2: Tiedonkeruu").
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3>
    WORK_PACKAGE_SECTION_WORDS = {{{"fi", "Työpaketti"}, {"en", "Work package"}, {"sv", "Arbetspaket"}}};

// Title patterns, matched against the whitespace-normalized title.
inline constexpr std::string_view TOP_LEVEL_SECTION_RE = R"(^(\d+)\.\s+(.+)$)";
inline constexpr std::string_view SUBSECTION_SECTION_RE = R"(^(\d+\.\d+)\s+(.+)$)";
inline constexpr std::string_view WORK_PACKAGE_TITLE_RE =
    R"(^(?:\d+\.\s+)?(?:työpaketti|tyopaketti|work package|arbetspaket)\s+\d+(?::.*)?$)";

struct OfferSection {
  std::string title;
  std::vector<std::string> paragraphs;     // each non-empty after normalization
  std::vector<std::string> evidence_refs;  // evidence ids ("E12"); plan-built sections: empty
  friend bool operator==(const OfferSection&, const OfferSection&) = default;
};

// Placeholder texts for the price area; defaults are REQUIRED_PRICING_KEYS.
struct PricingPlaceholders {
  std::string total = "[[HINTA_YHTEENSA]]";
  std::string breakdown = "[[HINNOITTELURAKENNE]]";
  std::string terms = "[[KAUPALLISET_EHDOT]]";
  friend bool operator==(const PricingPlaceholders&, const PricingPlaceholders&) = default;
};

// The offer draft. The brief, the plan, the quality report and the
// instruction overrides are carried as the JSON records their own modules
// define (read them with procurement_brief_from_json, offer_plan_from_json,
// ...); the payload keeps whatever keys they hold.
struct OfferPayload {
  std::string title;
  std::string summary;
  std::vector<OfferSection> sections;
  PricingPlaceholders pricing_placeholders;
  std::vector<std::string> assumptions;
  std::vector<std::string> missing_information;
  DocumentMeta document_meta;
  Json procurement_brief = Json::object();
  Json offer_plan = Json::object();
  std::vector<ComplianceRow> compliance_matrix;
  std::vector<ScoringRow> scoring_matrix;
  Json quality_report_v2 = Json::object();
  std::optional<double> pricing_cap_amount;
  std::string pricing_cap_kind;
  std::string pricing_cap_source;
  std::optional<double> pricing_target_amount;
  Json instruction_overrides = Json::object();
  bool review_approved = false;
  // Attached by the orchestration after normalization; written only when set.
  std::optional<int> work_plan_page_limit;
  // Input only: the document language when document_meta has none. Never
  // written by to_json.
  std::string language;
};

// Fields in canonical order; amounts null when absent; `work_plan_page_limit`
// (top level and in document_meta) only when set; `language` never.
Json to_json(const OfferSection& section);
Json to_json(const OfferPayload& payload);
// Tolerant reader of a stored payload: fields are taken as they stand (no
// sorting, pruning or marker stripping; use normalize_offer_payload for
// that); absent or ill-typed fields read as empty, non-record sections and
// rows are skipped, numeric texts are read as amounts.
OfferSection section_from_json(const Json& value);
OfferPayload payload_from_json(const Json& value);

// Options of one normalization.
struct NormalizeOptions {
  // The day the draft was made (the run's creation time). Work-package
  // schedules without dated constraints start in this month when the
  // payload's document_meta carries no document_date; today otherwise.
  std::optional<Date> draft_date;
};

// Turns any payload-shaped value into the canonical form: title (the
// fallback title when blank or made only of evidence markers), summary,
// sections cleaned, sorted and one per canonical key, the defaults of the
// placeholders and metadata, matrices, carried records, work-package
// schedules recomputed from the brief, amounts (null unless a finite
// number), review flag. When the payload is approved (`review_approved`),
// a section that collides with a better one for the same canonical key is
// merged into it (its new paragraphs appended) instead of dropped.
// `work_plan_page_limit` (top level and in document_meta) is not kept: the
// orchestration attaches it after every normalization. A `document_meta`
// that is not a record reads as an empty one.
OfferPayload normalize_offer_payload(const Json& payload, std::string_view fallback_title,
                                     const NormalizeOptions& options = {});
OfferPayload normalize_offer_payload(const OfferPayload& payload, std::string_view fallback_title,
                                     const NormalizeOptions& options = {});
// The head of the same canonical form alone: title, summary and the
// metadata's language, client, dates and procurement title, exactly as
// normalize_offer_payload gives them; everything else is left empty. Cheap
// enough to read before the whole payload is normalized.
OfferPayload normalize_offer_head(const Json& payload, std::string_view fallback_title);

// Order key of a section title: (major, minor, work package, lower title).
using SectionSortKey = std::tuple<long long, long long, long long, std::string>;
SectionSortKey section_sort_key(std::string_view title);
// Stable sort by section_sort_key of the titles.
std::vector<OfferSection> sort_offer_sections(std::vector<OfferSection> sections);
// The JSON form: record entries only, sorted; non-records dropped.
Json sort_offer_sections(const Json& sections);

// One of the canonical keys, "work_package:N", or "" (no canonical key).
std::string canonical_section_key(std::string_view title, std::string_view language = "fi");
// (3, -L) exact localized title, (2, -L) numbered form, (1, -L) otherwise,
// with L the title's length in characters.
std::pair<int, long long> canonical_section_priority(std::string_view title, std::string_view key,
                                                     std::string_view language = "fi");

enum class DuplicateSections {
  drop,   // only the best section of each canonical key stays
  merge,  // the losers' paragraphs that the winner lacks are appended to it
};
// One section per canonical key: the exact localized title wins, else the
// numbered form, else anything; among equals the shorter title, then the
// earlier one. Sections without a key all stay.
std::vector<OfferSection> prune_duplicate_canonical_sections(
    std::vector<OfferSection> sections, std::string_view language = "fi",
    DuplicateSections policy = DuplicateSections::drop);

// True for a numbered outputs chapter title ("3. Lopputulokset ...") and the
// two bare outputs titles.
bool is_outputs_section_title(std::string_view title);
// True when the title matches WORK_PACKAGE_TITLE_RE.
bool is_work_package_section_title(std::string_view title);
// "Työpaketti 2: Tiedonkeruu" in the language of the code.
std::string work_package_section_title(int number, std::string_view name,
                                       std::string_view language = "fi");

// Further paragraphs opening "Kirjallinen analyysi:" get varied openings.
std::vector<std::string> diversify_output_paragraph_openings(std::vector<std::string> paragraphs);

// A copy of the plan whose record work packages carry schedule texts
// recomputed from the brief; a non-record plan gives an empty record; a plan
// without record packages, or a non-record brief, is returned unchanged.
// Default month windows start in the month of start_date (today when null).
Json refresh_offer_plan_schedule_fields(const Json& offer_plan, const Json& procurement_brief,
                                        const std::optional<Date>& start_date = std::nullopt);

// True when some section has a paragraph with text.
bool payload_has_content_sections(const OfferPayload& payload);
bool payload_has_content_sections(const Json& payload);

// Bookkeeping notes of the generation that the user need not see.
bool is_benign_generation_note(std::string_view note);
// The normalized notes that are neither empty nor benign, in order.
std::vector<std::string> user_visible_generation_notes(const std::vector<std::string>& notes);

// Why a run counts as a fallback run (empty: it does not).
std::vector<std::string> detect_fallback_reasons(const std::vector<std::string>& warnings,
                                                 const OfferPayload& payload);
std::vector<std::string> detect_fallback_reasons(const std::vector<std::string>& warnings,
                                                 const Json& payload);

// The warnings without the bookkeeping ones that ask nothing of the user.
// The quality report is accepted for the caller's convenience; it does not
// change the outcome.
std::vector<std::string> prune_non_actionable_generation_warnings(
    const std::vector<std::string>& warnings, const Json& quality_report = Json::object());

}  // namespace quor
