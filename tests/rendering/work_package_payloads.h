// Small offer payloads with work-package sections and plan entries, shared
// by the work-package, budget, Gantt and page-limit tests.
#pragma once

#include <string>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor::test {

// Builds the minimal section shape used in these tests: a title plus its paragraphs in order.
inline Json payload_section(const std::string& title, std::vector<std::string> paragraphs) {
  return Json{{"title", title}, {"paragraphs", paragraphs}};
}

// "Työpaketti N: name" with the five labelled fields (an empty value leaves
// the field out).
inline Json work_package_section(int number, const std::string& name, const std::string& objective,
                                 const std::vector<std::string>& content, const std::string& deliverable,
                                 const std::string& schedule, const std::string& resources) {
  // Fields come in a fixed order: objective, content, deliverable, schedule, resources. Each
  // content item becomes a "- " bullet under a "Sisältö:" heading, and an empty list leaves out
  // the heading too.
  std::vector<std::string> paragraphs;
  if (!objective.empty()) paragraphs.push_back("Tavoite: " + objective);
  if (!content.empty()) {
    paragraphs.push_back("Sisältö:");
    for (const std::string& item : content) paragraphs.push_back("- " + item);
  }
  if (!deliverable.empty()) paragraphs.push_back("Tuotos: " + deliverable);
  if (!schedule.empty()) paragraphs.push_back("Aikataulu: " + schedule);
  if (!resources.empty()) paragraphs.push_back("Resurssit: " + resources);
  return payload_section("Työpaketti " + std::to_string(number) + ": " + name, paragraphs);
}

// The title is numbered like a section title so that the plan can be matched by number. An empty
// purpose or deliverable is still stored, as an empty string.
inline Json plan_entry(int number, const std::string& name, const std::string& schedule,
                       const std::string& purpose = "", const std::string& deliverable = "") {
  return Json{{"title", "Työpaketti " + std::to_string(number) + ": " + name},
              {"purpose", purpose},
              {"deliverable", deliverable},
              {"schedule", schedule}};
}

// Sets the document language to Finnish and puts the plan entries under
// offer_plan.operational_work_packages, where plan lookups read them.
inline Json payload_with(Json sections, Json plan_entries = Json::array()) {
  return Json{{"title", "Tarjous"},
              {"sections", std::move(sections)},
              {"document_meta", {{"language", "fi"}}},
              {"offer_plan", {{"operational_work_packages", std::move(plan_entries)}}}};
}

}  // namespace quor::test
