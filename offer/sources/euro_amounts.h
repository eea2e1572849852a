// Euro amounts in Finnish notation (12 500 €, 50 000 euroa, 1.234,50 €) and
// the tender's price cap: the ceiling, budget, fixed price or estimate that
// a tender states for the procurement. Analysis, planning and the export
// all read money through these functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// The first euro amount in the text: an amount with "€" (or the code "EUR",
// before or after the number) anywhere wins over one written with
// "euro"/"euroa"/"euron"/"eurot". Blanks and no-break
// spaces group thousands; "1.234,50 €" is 1234.5, "12.000 €" is 12000,
// "12,000 €" is 12. A group after a thousands separator has exactly three
// digits, so a neighbouring number (a year, a count) is never swallowed:
// "vuodelle 2026 50 000 €" is 50000. Null when no amount is found.
std::optional<double> parse_euro_amount(std::string_view text);

// True when the text opens with the label of a procurement's value
// ("Hankinnan arvo", "Hankinnan arvioitu kokonaisarvo", "Arvo:"): a line or
// sentence that states the estimated value of the procurement.
bool opens_with_procurement_value_label(std::string_view text);

// "29 925 €" (whole euros, halves to even, blank-separated thousands);
// a null amount is the total placeholder "[[HINTA_YHTEENSA]]".
std::string format_euro_amount(std::optional<double> amount);

// The tender's price cap.
struct PricingCapSignal {
  double amount = 0.0;
  std::string kind;    // "cap", "budget", "fixed", "estimate" or a carried kind
  std::string source;  // the tender line, the carried source text, or "payload"
  friend bool operator==(const PricingCapSignal&, const PricingCapSignal&) = default;
};

Json to_json(const PricingCapSignal& signal);
// Null when the record has no numeric amount.
std::optional<PricingCapSignal> pricing_cap_signal_from_json(const Json& value);

// One tender line that may state the cap, with where it came from.
struct PricingCapCandidate {
  std::string text;
  std::string category;     // brief list key or source-map category
  std::string source_role;  // "request" for the call for tenders itself
  std::string source_file;
};

// Values stored by an earlier reading (payload, else its document_meta).
struct PricingCapHints {
  std::optional<double> amount;
  std::string kind;    // normalized, lower-cased; empty when none
  std::string source;  // normalized; empty when none
};

// Hints of a payload: `pricing_cap_amount`, `pricing_cap_kind`,
// `pricing_cap_source`, each from the payload, else from its document_meta.
// An amount that is blank or not numeric is absent.
PricingCapHints pricing_cap_hints_from_json(const Json& payload);

// Candidate lines of a procurement brief given as JSON: the items of
// offer_submission_requirements, mandatory_requirements and
// schedule_constraints, then procurement_object and background, then every
// source_map entry. Empty texts are skipped.
std::vector<PricingCapCandidate> pricing_cap_candidates_from_brief_json(const Json& brief);

// Picks the cap among the candidate lines (kind by the first matching
// keyword class, then source bonus, then list order), reconciled with the
// hints. "kiinteä" next to an amount also marks a fixed price, and a line
// opening with a value label counts as an estimate. A line that prices a
// day or an hour of work never states a cap.
std::optional<PricingCapSignal> select_pricing_cap_signal(
    const std::vector<PricingCapCandidate>& candidates, const PricingCapHints& hints = {});

// The cap of a payload: a full offer payload or a record holding only
// `procurement_brief`.
std::optional<PricingCapSignal> extract_pricing_cap_signal(const Json& payload);
std::optional<double> extract_pricing_cap_amount(const Json& payload);
// `pricing_target_amount` of the payload, else of its document_meta.
std::optional<double> extract_pricing_target_amount(const Json& payload);

}  // namespace quor
