// One paragraph per service area of the service-decomposition chapter (2.2),
// in the form of the tender's case: survey research, service-production
// assessment, impact assessment and generic assessment. Every paragraph
// opens with the area's position, ")" and its heading as a sentence, followed
// by sentences on what the area examines and what the client gets from it.
//
// Finnish paragraphs carry themed sentences chosen by the area's texts;
// English and Swedish ones are short templates. In English and Swedish a
// heading that reads as Finnish is replaced by "Service area N" /
// "Delomrade N", so the paragraph stays in the offer's language.
#pragma once

#include <string>
#include <string_view>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"

namespace quor {

std::string build_survey_service_area_paragraph(const ServiceArea& area, int position, std::string_view language);
std::string build_service_assessment_area_paragraph(const ServiceArea& area, int position,
                                                    std::string_view language);
std::string build_impact_assessment_area_paragraph(const ServiceArea& area, int position,
                                                   std::string_view language);
// With a brief whose assessment profile is "impact", the impact paragraph.
std::string build_generic_assessment_area_paragraph(const ServiceArea& area, int position,
                                                    std::string_view language, const ProcurementBrief* brief);
// The general form for a tender of no particular case: the cleaned heading,
// the scope sentence of the description (or heading) and the expected-result
// sentence, each left out when empty.
std::string build_scope_and_result_area_paragraph(const ServiceArea& area, int position, std::string_view language,
                                                  const ProcurementBrief& brief);

}  // namespace quor
