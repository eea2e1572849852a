// Hand-written five-package work plans for the recurring kinds of tender
// (see case_profiles.h), and the fixed scope items, goals and deliverables
// of the three cases whose tenders describe their content too loosely.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"

namespace quor {

// Each builder returns exactly 5 packages numbered 1 to 5, titles localized
// (total 5), schedules from the brief, resources from the roles (2 roles for
// package 1, 3 for the others).
std::vector<WorkPackage> build_survey_research_work_packages(const ProcurementBrief& brief,
                                                             const std::vector<std::string>& roles,
                                                             std::string_view language = "fi");
std::vector<WorkPackage> build_housing_advice_assessment_work_packages(const ProcurementBrief& brief,
                                                                       const std::vector<std::string>& roles,
                                                                       std::string_view language = "fi");
std::vector<WorkPackage> build_resilience_training_materials_work_packages(const ProcurementBrief& brief,
                                                                           const std::vector<std::string>& roles,
                                                                           std::string_view language = "fi");
std::vector<WorkPackage> build_industrial_parks_mapping_work_packages(const ProcurementBrief& brief,
                                                                      const std::vector<std::string>& roles,
                                                                      std::string_view language = "fi");
std::vector<WorkPackage> build_orthodox_governance_assessment_work_packages(const ProcurementBrief& brief,
                                                                            const std::vector<std::string>& roles,
                                                                            std::string_view language = "fi");
std::vector<WorkPackage> build_impact_assessment_work_packages(const ProcurementBrief& brief,
                                                               const std::vector<ServiceArea>& areas,
                                                               const std::vector<std::string>& roles,
                                                               std::string_view language = "fi");

// The fixed contents of a case that replaces the brief's own lists.
struct CaseFixedLists {
  std::vector<std::string> scope_items;
  std::vector<std::string> goals;
  std::vector<std::string> deliverables;
};

// The fixed lists of the first of preparedness training materials,
// industrial-parks mapping and church-governance assessment that matches.
std::optional<CaseFixedLists> case_fixed_lists(const ProcurementBrief& brief);

// The case packages of the first matching case, or nullopt for the generic
// chain.
std::optional<std::vector<WorkPackage>> case_work_packages(const ProcurementBrief& brief,
                                                           const std::vector<ServiceArea>& areas,
                                                           const std::vector<std::string>& roles,
                                                           std::string_view language);

}  // namespace quor
