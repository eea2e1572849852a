// The numbered service areas of the offer plan, built from the brief's scope
// items, the cleaning of their headings, and the sentences from which the
// service-decomposition chapter (2.2) tells, for each area, what is examined
// and what the client gets from it. The paragraph builders that combine them
// per case are in service_area_paragraphs.h.
//
// The sentences are Finnish rules with short English and Swedish templates
// (the Swedish ones without å, ä and ö). An English or Swedish sentence never
// carries a Finnish text: a tender item that reads as Finnish is left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// At most 8 areas numbered from 1, one per non-empty scope item, titled with
// the item's title summary.
std::vector<ServiceArea> build_service_decomposition_items(const ProcurementBrief& brief,
                                                           const std::vector<std::string>& scope_items);

// A text opening with "vaikutukset", "arvioidaan", "tarkastellaan" or
// "selvitetään": the detail that follows an impact heading.
bool is_assessment_scope_detail_item(std::string_view text);
// A non-detail text of 2 to 8 words (trailing periods removed).
bool is_assessment_scope_heading_candidate(std::string_view text);

// A short heading for a service area from its title and description: a
// themed label when the description names a known theme, else the title
// summary without a leading verb.
std::string clean_service_area_heading(std::string_view title, std::string_view description);

// True when the lower-cased title starts with "2.2" or names the service
// decomposition in one of the three languages.
bool is_decomposition_section_title(std::string_view title);

// One sentence on what the area examines, from a scope text: the first
// matching Finnish rule, or the English or Swedish template. Empty for an
// empty text, and in English and Swedish for a text that reads as Finnish.
std::string service_area_scope_sentence(std::string_view text, std::string_view language);

// One sentence on what the client gets from the area: the deliverable or
// result goal of the brief that shares at least two tokens with the area,
// rewritten; without one, a survey result sentence (Finnish) or the
// materials, analysis or general fallback of the language.
std::string service_area_expected_result_sentence(const ServiceArea& area, const ProcurementBrief& brief,
                                                  std::string_view language, int position);

// The materials, analysis or general result fallback of the language,
// chosen by the Finnish signal words of a lower-cased signal text.
std::string service_area_result_fallback(std::string_view signal_text, std::string_view language);

// The heading of a generic assessment area: a themed label when the
// description (or the title) names a known theme, else the title when it
// has at least 4 words and is not a bare genitive, else the description's
// title summary.
std::string generic_assessment_heading(std::string_view title, std::string_view description);
// The description as the object of "tarkastellaan": first letter
// lower-cased, no final period, nominatives turned partitive.
std::string generic_assessment_object_phrase(std::string_view text);

}  // namespace quor
