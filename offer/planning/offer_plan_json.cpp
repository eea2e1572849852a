// JSON edge of the offer plan records.
#include "offer/planning/offer_plan.h"

namespace quor {
namespace {

// Always returns an array, empty for an empty vector, so list keys in the output are written even
// when they hold nothing.
Json string_array(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

// A non-array input gives an empty vector, and entries that are not objects are skipped instead of
// being read as default records; the kept entries stay in array order.
template <typename T, typename Read>
std::vector<T> read_records(const Json& array, Read read) {
  std::vector<T> out;
  if (!array.is_array()) return out;
  for (const auto& entry : array) {
    if (entry.is_object()) out.push_back(read(entry));
  }
  return out;
}

}  // namespace

// number, title and description are always written, while detail and merged_description are
// written only when non-empty, so an unpaired area has just three keys.
Json to_json(const ServiceArea& area) {
  Json out = Json::object();
  out["number"] = area.number;
  out["title"] = area.title;
  out["description"] = area.description;
  if (!area.detail.empty()) out["detail"] = area.detail;
  if (!area.merged_description.empty()) out["merged_description"] = area.merged_description;
  return out;
}

// Every text and list key is written even when empty; only the two subcontracting fields are
// optional.
Json to_json(const WorkPackage& package) {
  Json out = Json::object();
  out["title"] = package.title;
  out["purpose"] = package.purpose;
  out["scope_bullets"] = string_array(package.scope_bullets);
  out["methods"] = string_array(package.methods);
  out["method_details"] = string_array(package.method_details);
  out["deliverable"] = package.deliverable;
  out["schedule"] = package.schedule;
  out["resources"] = package.resources;
  out["dependencies"] = string_array(package.dependencies);
  out["service_components"] = string_array(package.service_components);
  if (!package.subcontracted_component.empty()) {
    out["subcontracted_component"] = package.subcontracted_component;
  }
  if (!package.subcontracting_note.empty()) out["subcontracting_note"] = package.subcontracting_note;
  return out;
}

Json to_json(const ComplianceRow& row) {
  Json out = Json::object();
  out["requirement"] = row.requirement;
  out["response_location"] = row.response_location;
  out["attachment_reference"] = row.attachment_reference;
  return out;
}

Json to_json(const ScoringRow& row) {
  Json out = Json::object();
  out["criterion"] = row.criterion;
  out["response_strategy"] = row.response_strategy;
  out["response_location"] = row.response_location;
  return out;
}

Json to_json(const NarrativeSection& section) {
  Json out = Json::object();
  out["title"] = section.title;
  out["focus"] = section.focus;
  out["required_points"] = string_array(section.required_points);
  return out;
}

// Also used by to_json(OfferPlan) for the nested matrices, so the payload's top-level copy and the
// plan's copy have the same row shape.
Json compliance_matrix_to_json(const std::vector<ComplianceRow>& rows) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(to_json(row));
  return out;
}

Json scoring_matrix_to_json(const std::vector<ScoringRow>& rows) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(to_json(row));
  return out;
}

// The opening section has no writer of its own, so its five keys are written inline here and must
// match the keys that offer_plan_from_json reads back from "opening_section".
Json to_json(const OfferPlan& plan) {
  Json out = Json::object();
  Json opening = Json::object();
  opening["procurement_title"] = plan.opening_section.procurement_title;
  opening["procurement_object"] = plan.opening_section.procurement_object;
  opening["service_content"] = string_array(plan.opening_section.service_content);
  opening["goals"] = string_array(plan.opening_section.goals);
  opening["background"] = plan.opening_section.background;
  out["opening_section"] = std::move(opening);
  Json areas = Json::array();
  for (const auto& area : plan.service_decomposition) areas.push_back(to_json(area));
  out["service_decomposition"] = std::move(areas);
  Json packages = Json::array();
  for (const auto& package : plan.operational_work_packages) packages.push_back(to_json(package));
  out["operational_work_packages"] = std::move(packages);
  out["compliance_matrix"] = compliance_matrix_to_json(plan.compliance_matrix);
  out["scoring_matrix"] = scoring_matrix_to_json(plan.scoring_matrix);
  Json narratives = Json::array();
  for (const auto& section : plan.narrative_sections) narratives.push_back(to_json(section));
  out["narrative_sections"] = std::move(narratives);
  return out;
}

// The number is narrowed to int with static_cast, and a stored value outside int's range is not
// checked.
ServiceArea service_area_from_json(const Json& value) {
  ServiceArea area;
  area.number = static_cast<int>(json_int(value, "number"));
  area.title = json_text(value, "title");
  area.description = json_text(value, "description");
  area.detail = json_text(value, "detail");
  area.merged_description = json_text(value, "merged_description");
  return area;
}

// Reads back every key that to_json(WorkPackage) writes, including the two optional subcontracting
// keys.
WorkPackage work_package_from_json(const Json& value) {
  WorkPackage package;
  package.title = json_text(value, "title");
  package.purpose = json_text(value, "purpose");
  package.scope_bullets = json_string_list(value, "scope_bullets");
  package.methods = json_string_list(value, "methods");
  package.method_details = json_string_list(value, "method_details");
  package.deliverable = json_text(value, "deliverable");
  package.schedule = json_text(value, "schedule");
  package.resources = json_text(value, "resources");
  package.dependencies = json_string_list(value, "dependencies");
  package.service_components = json_string_list(value, "service_components");
  package.subcontracted_component = json_text(value, "subcontracted_component");
  package.subcontracting_note = json_text(value, "subcontracting_note");
  return package;
}

// The braces fill fields in declaration order (requirement, response_location,
// attachment_reference), so reordering the struct's fields would silently swap values here.
ComplianceRow compliance_row_from_json(const Json& value) {
  return {json_text(value, "requirement"), json_text(value, "response_location"),
          json_text(value, "attachment_reference")};
}

// The order here is criterion, response_strategy, response_location, which differs from the
// compliance row's order, and it is equally tied to the struct's field order.
ScoringRow scoring_row_from_json(const Json& value) {
  return {json_text(value, "criterion"), json_text(value, "response_strategy"),
          json_text(value, "response_location")};
}

NarrativeSection narrative_section_from_json(const Json& value) {
  return {json_text(value, "title"), json_text(value, "focus"),
          json_string_list(value, "required_points")};
}

// The same skipping rules as the nested read, exposed for callers that hold a bare array of
// packages.
std::vector<WorkPackage> work_packages_from_json(const Json& array) {
  return read_records<WorkPackage>(array, work_package_from_json);
}

// Each part is read separately with read_records, so a missing or ill-shaped part leaves only that
// member empty while the other parts are still read.
OfferPlan offer_plan_from_json(const Json& value) {
  OfferPlan plan;
  const Json& opening = json_object(value, "opening_section");
  plan.opening_section.procurement_title = json_text(opening, "procurement_title");
  plan.opening_section.procurement_object = json_text(opening, "procurement_object");
  plan.opening_section.service_content = json_string_list(opening, "service_content");
  plan.opening_section.goals = json_string_list(opening, "goals");
  plan.opening_section.background = json_text(opening, "background");
  plan.service_decomposition =
      read_records<ServiceArea>(json_array(value, "service_decomposition"), service_area_from_json);
  plan.operational_work_packages = work_packages_from_json(json_array(value, "operational_work_packages"));
  plan.compliance_matrix =
      read_records<ComplianceRow>(json_array(value, "compliance_matrix"), compliance_row_from_json);
  plan.scoring_matrix = read_records<ScoringRow>(json_array(value, "scoring_matrix"), scoring_row_from_json);
  plan.narrative_sections =
      read_records<NarrativeSection>(json_array(value, "narrative_sections"), narrative_section_from_json);
  return plan;
}

}  // namespace quor
