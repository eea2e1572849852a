// The first page of the exported offer: the cover picture (cover_picture.h)
// inserted as an inline picture exactly the page's size, in place of the
// template's cover table; or, when no picture can be drawn, that table
// rebuilt as a table cover. Also the cover's values: the offer title as
// the cover shows it, the client, the dates, and the firm's lines.
//
// Covers speak the document's language: the labels, the large word and
// the confidentiality note are the localized fixed texts.
#pragma once

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/rendering/cover_picture.h"
#include "offer/rendering/docx_document.h"
#include "offer/rendering/docx_package.h"
#include "offer/sources/json_io.h"

namespace quor {

// The normalized client_name of document_meta; "Asiakkaan nimi" (fi),
// "Client name" (en) or "Kundens namn" (sv) when there is none.
std::string cover_client_name(const Json& payload, std::string_view language);

// The offer title as the cover shows it: a trailing " - Zentrel Groupin
// toteutussuunnitelma" and a leading "Tarjous:" ("Offer:", "Anbud:") left
// out, mostly-capital text in sentence case, and "Asumisneuvontalainsäädännön"
// written with a hyphen that wrapping may break at. "Tarjous" when empty.
std::string simplified_cover_title(std::string_view title);

// "Y-tunnus: ", "Business ID: " or "FO-nummer: " before the business ID.
std::string business_id_line(std::string_view language);

// Everything the cover picture says for this payload.
CoverValues cover_values(const Json& payload);

// Page size of the document's first section in EMU (A4 when it has none).
std::pair<long long, long long> first_section_page_emu(DocxDocument& doc);

// Draws "cover_page.png" into folder for a page of the given size; the
// path, or std::nullopt when no picture could be drawn.
std::optional<std::filesystem::path> build_cover_image(const std::filesystem::path& folder, const Json& payload,
                                                       long long page_width_emu, long long page_height_emu);

// Replaces the template's cover (the body's first table) by the cover
// picture drawn into run_dir (the outputs folder when run_dir is empty):
// a centred "Normal" paragraph without spacing, placed where the first
// body paragraph stood, holding the picture at the page's size. Returns
// that paragraph; when no picture can be drawn, builds the table cover
// instead and returns a null paragraph.
Paragraph rebuild_offer_cover(DocxDocument& doc, const Json& payload, const std::filesystem::path& run_dir);

// The same cover with the picture drawn on its own thread while the caller
// builds the rest of the document (the picture is half of an export's
// work). prepare_cover_picture starts the thread, which loads the fonts
// while the caller reads the template; start_cover_picture gives it the
// values and the document's page size to draw for; place_cover_picture
// puts the paragraph in place at once, holding a stand-in picture;
// finish_cover_picture waits for the drawing and puts its bytes in the
// picture's entry of the serialized document (the stand-in's bytes never
// reach a file). The drawing thread writes the picture file. When
// finish_cover_picture returns false no picture could be drawn or written,
// and the caller builds the document again with the table cover. An
// export that gives up before the start simply drops the record; one that
// gives up after it calls abandon_cover_picture, so that no picture file
// is written for it.
struct CoverRequest {
  CoverValues values;
  std::pair<long long, long long> page_emu;  // the size to draw for
};
struct PendingCoverPicture {
  std::filesystem::path folder;
  CoverRequest drawn;  // what was asked for, set by start_cover_picture
  // Declared before the request: a request dropped unanswered ends the
  // thread before this future waits for it.
  std::future<std::optional<std::string>> png;
  std::promise<CoverRequest> request;
  bool requested = false;
  std::shared_ptr<std::atomic<bool>> abandoned;
  std::string media_part;                     // set by place_cover_picture
  std::pair<long long, long long> placed_emu;  // the page's size when placed
};
PendingCoverPicture prepare_cover_picture(const std::filesystem::path& run_dir);
void start_cover_picture(PendingCoverPicture& pending, DocxDocument& doc, const Json& payload);
Paragraph place_cover_picture(DocxDocument& doc, PendingCoverPicture& pending);
bool finish_cover_picture(std::vector<ZipEntry>& entries, PendingCoverPicture& pending);
void abandon_cover_picture(PendingCoverPicture& pending);

// The table cover, built in the first cell of the body's first table:
// header lines, the logo (or the wordmark), the large word, the offer title,
// recipient and dates, and the confidentiality band. Does nothing when the
// body has no table or the table no cell.
void rebuild_offer_cover_legacy(DocxDocument& doc, const Json& payload);

}  // namespace quor
