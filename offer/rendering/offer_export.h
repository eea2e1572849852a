// The offer export: renders an approved offer payload onto the offer
// template and writes the DOCX into the run folder.
//
// Template contract (what the export relies on in Tarjouspohja.docx, and on
// nothing else):
// - the three pricing placeholders "[[HINTA_YHTEENSA]]",
//   "[[HINNOITTELURAKENNE]]" and "[[KAUPALLISET_EHDOT]]", each inside the
//   text of one paragraph of the main part (the template is refused
//   without them; they are emptied in the output);
// - the content anchor: the first top-level body paragraph whose text is
//   "Hinta" or contains "[[HINTA_YHTEENSA]]"; everything generated goes
//   directly before it;
// - the sample content: from the first top-level paragraph beginning
//   "1 otsikko" (any case) up to the anchor, deleted (tables stay);
// - fixed fields "Tarjouksen otsikko tässä", "Asiakkaan nimi", "15.5.2020",
//   "15.8.2020", "nimi, puhelin email" anywhere, and the cover date labels
//   "Päivämäärä:" and "Voimassa:" each followed by the date in two or three
//   text elements of the same paragraph;
// - the first table of the body as the cover; the front-matter headings
//   "Tarjouksen sisältö", "Tarjouksen yhteenveto", "Tarjouksemme" and the
//   sign-off beginning "Yhteistyöterveisin";
// - the body's final section properties (page, margins, header, footer);
// - paragraph styles "Normal", a second-level heading style and
//   "List Paragraph".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// Exactly one of path and error is set.
struct OfferExportResult {
  std::optional<std::string> path;   // the written DOCX
  std::optional<std::string> error;  // Finnish error text
};

// Renders payload (normalized here again) on settings().template_path and
// writes "quor-sales_offer_<now_stamp>.docx" into run_dir (a "_2", "_3" ...
// suffix when that name is taken, so exports never overwrite each other).
// Exports of the same run folder are serialized. Also writes
// "work_plan_page_validation.json" into run_dir. Does not touch the run's
// state, result or manifest: the caller records the export
// (offer_export_manifest_record).
OfferExportResult generate_offer_docx(const std::filesystem::path& run_dir, const Json& payload);
// The same on an explicit template (tests, benchmarks, variants).
OfferExportResult generate_offer_docx_with_template(const std::filesystem::path& run_dir, const Json& payload,
                                                    const std::filesystem::path& template_path);

struct TemplateCheck {
  bool ok = false;
  std::vector<std::string> missing;  // placeholder texts, order total, breakdown, terms
};
// Reads the text of the template's main part (paragraphs at any depth, one
// line each) and looks for the three placeholders. An unreadable template
// lacks all three.
TemplateCheck template_has_required_placeholders(const std::filesystem::path& template_path);

// The manifest's `export` record of a successful export: ok, run_id,
// exported_at, docx_path, template_path, template_variant ("default" when
// empty), then api_variant and work_plan_page_validation when given
// (api_variant empty and validation null or empty leave them out).
Json offer_export_manifest_record(const std::string& run_id, const std::string& docx_path,
                                  const std::string& template_path, const std::string& template_variant,
                                  const std::string& api_variant, const Json& work_plan_page_validation);

// Error texts of the export.
inline constexpr const char* EXPORT_ERROR_MISSING_PLACEHOLDERS =
    "Tarjouspohjasta puuttuu pakollisia placeholder-kenttiä: ";
inline constexpr const char* EXPORT_ERROR_TEMPLATE_OPEN = "Tarjouspohjan avaus epäonnistui: ";
inline constexpr const char* EXPORT_ERROR_NO_CONTENT =
    "Tarjoussisalto puuttuu: luonnoksessa ei ole yhtaan tekstikappaletta.";
inline constexpr const char* EXPORT_ERROR_SAVE = "DOCX tallennus epäonnistui: ";
inline constexpr const char* EXPORT_ERROR_PAGE_LIMIT = "Työsuunnitelman sivuraja ylittyi.";

}  // namespace quor
