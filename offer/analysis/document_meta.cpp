#include "offer/analysis/document_meta.h"

#include <cmath>

namespace quor {

DocumentMeta build_offer_document_meta(const SourceAssets& assets) {
  return build_offer_document_meta(assets, today_local());
}

DocumentMeta build_offer_document_meta(const SourceAssets& assets, const Date& today) {
  (void)assets;
  DocumentMeta meta;
  meta.document_date = format_finnish_date(today);
  return meta;
}

std::string extract_procurement_title(const SourceAssets&, const std::optional<std::vector<std::string>>&) {
  return {};
}

const SourceAsset* preferred_source_asset(const SourceAssets& assets) {
  return assets.empty() ? nullptr : &assets.front();
}

std::string filename_title_candidate(const SourceAssets&) { return {}; }
bool looks_like_procurement_title_candidate(std::string_view) { return false; }
bool looks_like_non_title_followup_line(std::string_view) { return false; }
int procurement_title_candidate_score(std::string_view) { return -10000; }
std::string client_name_from_lines(const std::vector<std::string>&) { return {}; }

namespace {

Json optional_amount(const std::optional<double>& amount) {
  if (amount && std::isfinite(*amount)) return *amount;
  return nullptr;
}

}  // namespace

Json to_json(const DocumentMeta& meta) {
  Json out = Json::object();
  out["client_name"] = meta.client_name;
  out["document_date"] = meta.document_date;
  out["valid_until"] = meta.valid_until;
  out["procurement_title"] = meta.procurement_title;
  out["language"] = meta.language;
  Json structure = Json::array();
  for (const auto& item : meta.offer_structure) structure.push_back(item);
  out["offer_structure"] = std::move(structure);
  out["pricing_cap_amount"] = optional_amount(meta.pricing_cap_amount);
  out["pricing_cap_kind"] = meta.pricing_cap_kind;
  out["pricing_cap_source"] = meta.pricing_cap_source;
  out["pricing_target_amount"] = optional_amount(meta.pricing_target_amount);
  if (meta.work_plan_page_limit) out["work_plan_page_limit"] = *meta.work_plan_page_limit;
  return out;
}

DocumentMeta document_meta_from_json(const Json& value) {
  DocumentMeta meta;
  meta.client_name = json_text(value, "client_name");
  meta.document_date = json_text(value, "document_date");
  meta.valid_until = json_text(value, "valid_until");
  meta.procurement_title = json_text(value, "procurement_title");
  meta.language = json_text(value, "language");
  meta.offer_structure = json_string_list(value, "offer_structure");
  auto finite = [](std::optional<double> v) -> std::optional<double> {
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
  };
  meta.pricing_cap_amount = finite(json_optional_number(value, "pricing_cap_amount"));
  meta.pricing_cap_kind = json_text(value, "pricing_cap_kind");
  meta.pricing_cap_source = json_text(value, "pricing_cap_source");
  meta.pricing_target_amount = finite(json_optional_number(value, "pricing_target_amount"));
  if (auto pages = json_optional_number(value, "work_plan_page_limit")) {
    double whole = std::floor(*pages);
    if (std::isfinite(whole) && whole >= -1e9 && whole <= 1e9) {
      meta.work_plan_page_limit = static_cast<int>(whole);
    }
  }
  return meta;
}

}  // namespace quor
