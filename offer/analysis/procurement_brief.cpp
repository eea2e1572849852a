#include "offer/analysis/procurement_brief.h"

#include <cmath>

namespace quor {

namespace {

Json string_list(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

}  // namespace

ProcurementBrief extract_procurement_brief(const SourceAssets& assets) {
  (void)assets;
  return {};
}

ProcurementSignals derive_procurement_signals_from_brief(const ProcurementBrief& brief) {
  (void)brief;
  return {};
}

ProcurementSignals extract_procurement_signals(const SourceAssets& assets) {
  return derive_procurement_signals_from_brief(extract_procurement_brief(assets));
}

Json to_json(const SourceMapEntry& entry) {
  Json out = Json::object();
  out["category"] = entry.category;
  out["text"] = entry.text;
  out["source_file"] = entry.source_file;
  if (entry.source_role) out["source_role"] = *entry.source_role;
  out["source_heading"] = entry.source_heading;
  out["excerpt"] = entry.excerpt;
  return out;
}

SourceMapEntry source_map_entry_from_json(const Json& value) {
  SourceMapEntry entry;
  entry.category = json_text(value, "category");
  entry.text = json_text(value, "text");
  entry.source_file = json_text(value, "source_file");
  if (value.is_object() && value.contains("source_role") && value["source_role"].is_string()) {
    entry.source_role = value["source_role"].get<std::string>();
  }
  entry.source_heading = json_text(value, "source_heading");
  entry.excerpt = json_text(value, "excerpt");
  return entry;
}

Json to_json(const ProcurementBrief& brief) {
  Json out = Json::object();
  out["background"] = brief.background;
  out["procurement_object"] = brief.procurement_object;
  out["service_scope_items"] = string_list(brief.service_scope_items);
  out["client_goals"] = string_list(brief.client_goals);
  out["mandatory_requirements"] = string_list(brief.mandatory_requirements);
  out["scored_criteria"] = string_list(brief.scored_criteria);
  out["deliverables"] = string_list(brief.deliverables);
  out["schedule_constraints"] = string_list(brief.schedule_constraints);
  out["supplier_requirements"] = string_list(brief.supplier_requirements);
  out["offer_submission_requirements"] = string_list(brief.offer_submission_requirements);
  out["attachments_and_references"] = string_list(brief.attachments_and_references);
  Json map = Json::array();
  for (const auto& entry : brief.source_map) map.push_back(to_json(entry));
  out["source_map"] = std::move(map);
  out["client_name"] = brief.client_name;
  out["procurement_title"] = brief.procurement_title;
  if (brief.work_plan_page_limit) {
    out["work_plan_page_limit"] = *brief.work_plan_page_limit;
    out["work_plan_page_limit_source"] = brief.work_plan_page_limit_source;
  }
  return out;
}

ProcurementBrief procurement_brief_from_json(const Json& value) {
  ProcurementBrief brief;
  brief.background = json_text(value, "background");
  brief.procurement_object = json_text(value, "procurement_object");
  brief.service_scope_items = json_string_list(value, "service_scope_items");
  brief.client_goals = json_string_list(value, "client_goals");
  brief.mandatory_requirements = json_string_list(value, "mandatory_requirements");
  brief.scored_criteria = json_string_list(value, "scored_criteria");
  brief.deliverables = json_string_list(value, "deliverables");
  brief.schedule_constraints = json_string_list(value, "schedule_constraints");
  brief.supplier_requirements = json_string_list(value, "supplier_requirements");
  brief.offer_submission_requirements = json_string_list(value, "offer_submission_requirements");
  brief.attachments_and_references = json_string_list(value, "attachments_and_references");
  for (const auto& entry : json_array(value, "source_map")) {
    if (entry.is_object()) brief.source_map.push_back(source_map_entry_from_json(entry));
  }
  brief.client_name = json_text(value, "client_name");
  brief.procurement_title = json_text(value, "procurement_title");
  if (auto pages = json_optional_number(value, "work_plan_page_limit")) {
    double whole = std::floor(*pages);
    if (std::isfinite(whole) && whole >= -1e9 && whole <= 1e9) {
      brief.work_plan_page_limit = static_cast<int>(whole);
      brief.work_plan_page_limit_source = json_text(value, "work_plan_page_limit_source");
    }
  }
  return brief;
}

Json to_json(const ProcurementSignals& signals) {
  Json out = Json::object();
  out["offer_structure"] = string_list(signals.offer_structure);
  out["scope_requirements"] = string_list(signals.scope_requirements);
  return out;
}

ProcurementSignals procurement_signals_from_json(const Json& value) {
  ProcurementSignals signals;
  signals.offer_structure = json_string_list(value, "offer_structure");
  signals.scope_requirements = json_string_list(value, "scope_requirements");
  return signals;
}

}  // namespace quor
