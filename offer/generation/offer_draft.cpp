#include "offer/generation/offer_draft.h"

#include "offer/sources/text_utils.h"

namespace quor {

// A small deterministic draft built from the source texts alone; the model
// passes replace it.
OfferDraftResult create_offer_draft(const std::string& api_key, const std::string& draft_model,
                                    const std::string& polish_model,
                                    const SourceAssets& source_assets,
                                    const std::string& instruction, const std::string& language,
                                    std::optional<double> deadline_ts,
                                    const ProgressCallback& progress) {
  if (progress) progress("draft", 30, "Luodaan tarjousluonnosta lähdeaineistosta");
  OfferDraftResult out;
  out.evidence_index = Json::array();
  out.evidence_map = Json::array();
  Json paragraphs = Json::array();
  int n = 0;
  for (const SourceAsset& asset : source_assets) {
    std::string excerpt = safe_excerpt(asset.extracted_text, 400);
    if (excerpt.empty()) continue;
    paragraphs.push_back(excerpt);
    out.evidence_index.push_back(
        Json{{"id", "E" + std::to_string(++n)}, {"source_file", asset.name}, {"excerpt", excerpt}});
  }
  Json pricing = Json::object();
  pricing["total"] = "[[HINTA_YHTEENSA]]";
  pricing["breakdown"] = "[[HINNOITTELURAKENNE]]";
  pricing["terms"] = "[[KAUPALLISET_EHDOT]]";
  out.draft_payload = Json::object();
  out.draft_payload["title"] = "Tarjous";
  out.draft_payload["summary"] = normalize_whitespace(instruction);
  out.draft_payload["sections"] =
      Json::array({Json{{"key", "background"}, {"title", "Tausta"}, {"paragraphs", paragraphs}}});
  out.draft_payload["assumptions"] = Json::array();
  out.draft_payload["missing_information"] = Json::array();
  out.draft_payload["pricing_placeholders"] = pricing;
  out.draft_payload["review_approved"] = false;
  return out;
}

}  // namespace quor
