// The summary chapter (1) composed from the offer plan for the two cases
// whose offers follow a fixed argument: the impact assessment (its impact
// dimensions, scenario method, chain of packages and report package) and the
// survey research (its population groups, three data-collection methods,
// phases and recommendation package). Other tenders keep the model's summary.
// Also the summary excerpt that replaces the payload's `summary`.
//
// A case's texts are used only when select_plan_case says that case (and the
// survey texts only for a survey on liberal adult education). English
// and Swedish summaries hold no Finnish text: plan and tender texts that read
// as Finnish give way to localized defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// The impact summary, else the survey summary, else nullopt.
std::optional<OfferSection> build_summary_section_from_plan(const ProcurementBrief& brief, const OfferPlan& plan,
                                                            std::string_view language);
// Four paragraphs; nullopt unless the brief is the impact-assessment case.
std::optional<OfferSection> build_impact_summary_section_from_plan(const ProcurementBrief& brief,
                                                                   const OfferPlan& plan, std::string_view language);
// Four paragraphs; nullopt unless the brief is the survey on liberal adult
// education that these texts describe.
std::optional<OfferSection> build_survey_summary_section_from_plan(const ProcurementBrief& brief,
                                                                   const OfferPlan& plan, std::string_view language);

// The first sentence of each of the first three non-empty paragraphs,
// joined with blanks; empty without paragraphs.
std::string summary_excerpt_from_section(const OfferSection& section);

// Every package title without its work-package word, number and colon (the
// trailing point stays); empty ones dropped.
std::vector<std::string> survey_summary_phase_titles(const OfferPlan& plan);
// The stripped titles of the first five packages; empty ones dropped.
std::vector<std::string> impact_summary_phase_titles(const OfferPlan& plan);
// The sentence on subcontracted fieldwork, decided by the first package with
// a subcontracting note; empty without one.
std::string survey_subcontracting_summary_sentence(const OfferPlan& plan, std::string_view language);

}  // namespace quor
