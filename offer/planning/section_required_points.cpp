/*
 * Builds the required-points lists, the short sentences a generated section is expected to cover,
 * from the procurement brief and the offer plan. Service-area points number each area's
 * description or title, and decomposition points add the first deliverables and client goals to
 * them. Method points gather brief texts that mention a method stem, then the first method details
 * of each work package, then the deliverables. Every list goes through dedupe_strings and is then
 * cut by first_n, so items added last are the first to be dropped.
 */
#include "offer/planning/section_required_points.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Lowercase word stems matched as substrings of lowercased text, so one stem also catches its
// inflected and compound forms; a stem added here must be lowercase or it can never match.
constexpr std::array<std::string_view, 23> METHOD_KEYWORDS = {
    "aineisto", "analyysi",   "arvio",     "arviointi", "vertail",  "haastattel",
    "kuulemi",  "kysely",     "kohderyh",  "asukasryh", "verrokk",  "vaikut",
    "toimivu",  "hakemus",    "päätös",    "raportointi", "esitysmateria", "käännös",
    "työpaja",  "testaus",    "skenaario", "materiaal", "koulut"};

// Keeps at most max(1, limit) items from the front, so a limit of 0 or below still keeps one:
// limit 0 on three items returns just the first. The vector is taken by value, so only this copy
// is shortened.
std::vector<std::string> first_n(std::vector<std::string> items, int limit) {
  size_t n = static_cast<size_t>(std::max(1, limit));
  if (items.size() > n) items.resize(n);
  return items;
}

bool names_a_method(std::string_view text) { return contains_any(to_lower(text), METHOD_KEYWORDS); }

}  // namespace

// Uses the whitespace-normalized description, falling back to the title, and skips an area where
// both are blank. A positive number becomes a prefix, so area 3 with description "Kysely" gives
// "3) Kysely"; number 0 or below gives the bare text.
std::vector<std::string> service_decomposition_required_points(const std::vector<ServiceArea>& areas,
                                                               int limit) {
  std::vector<std::string> points;
  for (const ServiceArea& area : areas) {
    std::string text = normalize_whitespace(area.description);
    if (text.empty()) text = normalize_whitespace(area.title);
    if (text.empty()) continue;
    points.push_back(area.number > 0 ? std::to_string(area.number) + ") " + text : text);
  }
  return first_n(dedupe_strings(points), limit);
}

std::vector<std::string> decomposition_required_points(const ProcurementBrief& brief,
                                                       const OfferPlan& plan, int limit) {
  // At most 6 area points, then up to 3 prefixed deliverables and 2 goals, so at most 11
  // candidates reach dedupe_strings before the caller's limit is applied.
  std::vector<std::string> points = service_decomposition_required_points(plan.service_decomposition, 6);
  for (size_t i = 0; i < brief.deliverables.size() && i < 3; ++i) {
    points.push_back("Odotettu lopputulos: " + brief.deliverables[i]);
  }
  for (size_t i = 0; i < brief.client_goals.size() && i < 2; ++i) points.push_back(brief.client_goals[i]);
  return first_n(dedupe_strings(points), limit);
}

// Brief texts are kept only when they name a method, while package method details and prefixed
// deliverables are added without that test. The cap is fixed at 8, so when the brief texts fill
// it, the deliverables, added last, are cut first.
std::vector<std::string> methods_required_points(const ProcurementBrief& brief, const OfferPlan& plan) {
  std::vector<std::string> points;
  auto take = [&](const std::string& text) {
    if (names_a_method(text)) points.push_back(text);
  };
  take(brief.background);
  take(brief.procurement_object);
  for (const auto* list : {&brief.service_scope_items, &brief.client_goals, &brief.deliverables,
                           &brief.mandatory_requirements, &brief.scored_criteria}) {
    for (const std::string& item : *list) take(item);
  }
  static constexpr std::array<std::string_view, 7> CATEGORIES = {
      "background",   "procurement_object",     "service_scope_items", "client_goals",
      "deliverables", "mandatory_requirements", "scored_criteria"};
  // Source-map entries count only for the seven brief categories listed above; a text found both
  // in its brief field and in the map is pushed twice, and the duplicate is left for
  // dedupe_strings.
  for (const SourceMapEntry& entry : brief.source_map) {
    if (std::find(CATEGORIES.begin(), CATEGORIES.end(), entry.category) != CATEGORIES.end()) {
      take(entry.text);
    }
  }
  for (const WorkPackage& wp : plan.operational_work_packages) {
    for (size_t i = 0; i < wp.method_details.size() && i < 2; ++i) points.push_back(wp.method_details[i]);
  }
  for (size_t i = 0; i < brief.deliverables.size() && i < 4; ++i) {
    points.push_back("Tuota eksplisiittisesti: " + brief.deliverables[i]);
  }
  return first_n(dedupe_strings(points), 8);
}

}  // namespace quor
