// Case profiles: keyword detectors that recognise the recurring kinds of
// tender (population surveys, service and legislative assessments, impact
// assessments, training-material productions, mapping studies), the
// assessment profile and the survey signal map. The plan and the composition
// choose work packages and section forms by them.
//
// Every detector reads one lower-cased text made of named brief fields (each
// whitespace-normalized, lists joined with blanks, fields joined with blanks)
// and matches its tokens as substrings.
#pragma once

#include <string>

#include "offer/analysis/procurement_brief.h"
#include "offer/sources/json_io.h"

namespace quor {

bool is_housing_advice_assessment_case(const ProcurementBrief& brief);
bool is_materials_delivery_case(const ProcurementBrief& brief);
bool is_survey_research_case(const ProcurementBrief& brief);
bool is_service_production_assessment_case(const ProcurementBrief& brief);
bool is_generic_assessment_case(const ProcurementBrief& brief);
bool is_resilience_training_materials_case(const ProcurementBrief& brief);
bool is_industrial_parks_mapping_case(const ProcurementBrief& brief);
bool is_orthodox_governance_assessment_case(const ProcurementBrief& brief);

// "impact", "regulatory" or "general".
std::string generic_assessment_profile(const ProcurementBrief& brief);

// The case whose hand-written work plan an offer follows.
enum class PlanCase {
  housing_advice_assessment,
  survey_research,
  resilience_training_materials,
  industrial_parks_mapping,
  orthodox_governance_assessment,
  impact_assessment,  // the impact profile alone, without the generic-assessment test
  generic,            // the generic chain of work packages
};

// The one choice of case for a brief: the first of housing-advice
// assessment, survey research, preparedness training materials,
// industrial-parks mapping, church-governance assessment and the impact
// profile that matches, else generic. The plan takes its work packages by it,
// and every text written for one case is used only when this says that case.
PlanCase select_plan_case(const ProcurementBrief& brief);

// The survey-research case on the awareness of liberal adult education
// ("vapaa sivistystyö"), the tender the survey chapters' fixed texts
// describe: select_plan_case says survey research and the title, object,
// background, scope, deliverables or goals name the field. A survey on any
// other subject follows the survey work plan but keeps those texts out.
bool is_liberal_adult_education_survey(const ProcurementBrief& brief);

struct SurveySignalMap {
  bool panel_sampling = false;
  bool interviews = false;
  bool decision_makers = false;
  bool barriers = false;
  bool regional = false;
  bool language_groups = false;
  bool communications = false;
  bool structural = false;
  friend bool operator==(const SurveySignalMap&, const SurveySignalMap&) = default;
};

SurveySignalMap survey_research_signal_map(const ProcurementBrief& brief);
Json to_json(const SurveySignalMap& signals);

}  // namespace quor
