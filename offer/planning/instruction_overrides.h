// The user's free-text instruction read for the three statements that change
// numbers and structure of the offer: a target price, components done by a
// subcontractor and a page limit for the work plan. Also the page-limit
// signal of the tender, the effective limit and the reader of work-package
// numbers from titles.
//
// Nothing here fails: absent input gives null or empty results.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/analysis/page_limit.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/json_io.h"

namespace quor {

struct InstructionOverrides {
  std::optional<double> pricing_target_amount;      // smallest euro amount of a price sentence
  std::vector<std::string> subcontract_components;  // deduplicated, in order
  std::optional<int> work_plan_page_limit;          // smallest limit found
  friend bool operator==(const InstructionOverrides&, const InstructionOverrides&) = default;
};

Json to_json(const InstructionOverrides& overrides);
InstructionOverrides instruction_overrides_from_json(const Json& value);

// The instruction's lines split into sentences, deduplicated.
std::vector<std::string> instruction_sentences(std::string_view instruction);
InstructionOverrides parse_instruction_overrides(std::string_view instruction);

// Cleans a component name taken from an instruction sentence.
std::string normalize_instruction_component_name(std::string_view text);
// Token set of the component extended with the words of its kind of work.
std::set<std::string> instruction_component_keywords(std::string_view component);
std::string subcontracting_note_for_component(std::string_view component, std::string_view language);

// Applies subcontracting to the plan. When the instruction has neither a
// price target nor components, the plan comes back as it was; otherwise a
// changed copy. The input plan is never modified.
std::pair<OfferPlan, InstructionOverrides> apply_instruction_overrides_to_offer_plan(
    const ProcurementBrief& brief, const OfferPlan& plan, std::string_view instruction,
    std::string_view language = "fi");

// The tender's work-plan page limit (see offer/analysis/page_limit.h) for a
// JSON record that is either a payload holding "procurement_brief" or a
// brief itself.
std::optional<PageLimitSignal> extract_work_plan_page_limit_signal(const Json& record);

// The smaller of the tender's and the instruction's limit, whichever exists.
std::optional<int> effective_work_plan_page_limit(const ProcurementBrief* brief,
                                                  const InstructionOverrides* overrides);

// N of a title "Työpaketti N: ...", "Work package N ...", "Arbetspaket N ...".
std::optional<int> work_package_number_from_title(std::string_view title);

}  // namespace quor
