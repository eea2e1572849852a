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
