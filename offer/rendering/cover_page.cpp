#include "offer/rendering/cover_page.h"

#include <system_error>

#include "offer/rendering/firm_identity.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/sources/json_io.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/thread_priority.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Fonts and colour used only by the table cover; the picture takes its fonts from
// cover_font_files.
constexpr const char* LEGACY_FONT_BLACK = "Mark Offc Pro Black";
constexpr const char* LEGACY_FONT_BOLD = "Mark Offc Bold";
constexpr const char* WHITE = "FFFFFF";
// Cap on the table cover's title, counted in code points through cp_substr.
constexpr size_t LEGACY_TITLE_MAX_CHARS = 140;
// The Finnish note of the table cover, shorter than the picture's.
constexpr const char* LEGACY_CONFIDENTIAL_BODY_FI =
    "Tämä tarjous sisältää liikesalaisuuden suojan alaisia tietoja. Tarjouksen sisältämiä tietoja saa käyttää vain "
    "tarjouksen arvioinnin yhteydessä.";

// Callers treat an empty result as a missing value and pick their own fallback.
std::string meta_text(const Json& payload, std::string_view key) {
  return normalize_whitespace(json_text(json_object(payload, "document_meta"), key));
}

// The offer title before the cover simplifies it.
std::string raw_offer_title(const Json& payload, const std::string& fallback) {
  // procurement_title wins, then the payload's top-level title, then the caller's fallback.
  std::string title = meta_text(payload, "procurement_title");
  if (title.empty()) title = normalize_whitespace(json_text(payload, "title"));
  return title.empty() ? fallback : title;
}

// Every trailing colon goes, with blanks trimmed on both sides, so "Päiväys : :" becomes
// "Päiväys".
std::string without_trailing_colon(std::string text) {
  text = trim(text);
  while (!text.empty() && text.back() == ':') text.pop_back();
  return trim(text);
}

Run add_font_run(Paragraph p, const std::string& text, const std::string& font, double size_pt,
                 std::optional<bool> bold, const std::string& color) {
  Run r = add_run(p, normalize_whitespace(text));
  apply_run_font(r, font, size_pt, bold, std::nullopt, color);
  return r;
}

// Lines as runs of one paragraph separated by line breaks: the first in
// first_font (bold when asked), the others in font, never bold.
void add_lines(Paragraph p, const std::vector<std::string>& lines, const std::string& first_font,
               const std::string& font, double size_pt, const std::string& color, bool first_bold = false) {
  // A break run goes before every line but the first, so three lines give two breaks.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) add_break(add_run(p));
    add_font_run(p, lines[i], i ? font : first_font, size_pt, i ? false : first_bold, color);
  }
}

// Width of a cell as its properties give it, in inches (fallback when unset).
double cell_width_inches(Cell c, double fallback) {
  // pugixml's as_int gives 0 for a missing attribute, which falls to the fallback; 8640 twips at
  // 1440 twips per inch give 6.0 inches.
  int twips = c.node.child("w:tcPr").child("w:tcW").attribute("w:w").as_int();
  return twips > 0 ? double(twips) / TWIPS_PER_INCH : fallback;
}

// A borderless nested table of one row at the end of the cell.
Table nested_table(DocxDocument& doc, Cell parent, int cols, double cell_inches) {
  // Each column gets the same width and the table is their sum: two columns of 3.0 inches are 4320
  // twips each and 8640 in all.
  int cell_twips = int(cell_inches * TWIPS_PER_INCH);
  Table t = add_cell_table(doc, parent, 1, cols, cols * cell_twips);
  // Fixed layout with both column and cell widths set keeps Word from resizing the columns to
  // their content.
  set_table_fixed_layout(t);
  set_table_no_borders(t);
  set_table_column_widths(t, std::vector<int>(size_t(cols), cell_twips));
  for (Cell c : row_cells(table_rows(t).front())) set_cell_width(c, cell_inches);
  return t;
}

Paragraph first_cell_paragraph(Cell c) {
  prune_empty_paragraphs(cell_paragraphs(c));
  std::vector<Paragraph> left = cell_paragraphs(c);
  if (!left.empty()) return left.front();
  // A nested table may stand first; a cell's paragraph goes before it.
  pugi::xml_node first_content = c.node.child("w:tcPr") ? c.node.child("w:tcPr").next_sibling() : c.node.first_child();
  // The new paragraph goes before the first content after the cell properties, so the properties
  // stay first in the cell.
  if (first_content) return Paragraph{c.node.insert_child_before("w:p", first_content)};
  // An empty cell gets its paragraph appended.
  return add_cell_paragraph(c);
}

// Keeps the last blank paragraph of a cell (it must end with one) and
// deletes the others.
void prune_cell_blanks(Cell c) {
  prune_empty_paragraphs(cell_paragraphs(c), true);
  pugi::xml_node last = c.node.last_child();
  // Only a missing trailing paragraph is added; an existing one is left as it is.
  if (!last || std::string_view(last.name()) != "w:p") c.node.append_child("w:p");
}

}  // namespace

std::string cover_client_name(const Json& payload, std::string_view language) {
  std::string client = meta_text(payload, "client_name");
  if (!client.empty()) return client;
  // Every language other than English and Swedish gets the Finnish placeholder.
  std::string lang = normalize_language_code(language);
  if (lang == "en") return "Client name";
  if (lang == "sv") return "Kundens namn";
  return "Asiakkaan nimi";
}

std::string simplified_cover_title(std::string_view title) {
  static const Regex FIRM_SUFFIX(R"(\s*[–-]\s*Zentrel Groupin toteutussuunnitelma\s*$)", Regex::CASELESS);
  static const Regex OFFER_PREFIX(R"(^(?:tarjous|offer|anbud)\s*:\s*)", Regex::CASELESS);
  static const Regex LONG_WORD(R"(\bAsumisneuvontalainsäädännön\b)", Regex::CASELESS);
  // An empty or blank title gives "Tarjous" at once.
  std::string normalized = normalize_whitespace(make_valid_utf8(title));
  if (normalized.empty()) return "Tarjous";
  // The firm's plan suffix and an "offer:" prefix in any of three languages are removed; when that
  // leaves nothing, as with "Offer:", the whole normalized title is sentence-cased instead.
  std::string text = FIRM_SUFFIX.replace(normalized, "");
  text = trim(OFFER_PREFIX.replace(text, ""));
  text = sentence_case_text(text.empty() ? normalized : text);
  // The one long compound word is split with a hyphen so it can wrap.
  return LONG_WORD.replace(text, "Asumisneuvonta-lainsäädännön");
}

std::string business_id_line(std::string_view language) {
  std::string lang = normalize_language_code(language);
  std::string label = lang == "en" ? "Business ID: " : lang == "sv" ? "FO-nummer: " : "Y-tunnus: ";
  return label + std::string(FIRM_BUSINESS_ID);
}

CoverValues cover_values(const Json& payload) {
  std::string language = document_language(payload);
  const LocalizedFixedTexts& texts = localized_fixed_texts(language);
  CoverValues v;
  v.firm_name = std::string(FIRM_NAME);
  v.header_left = {std::string(FIRM_NAME), std::string(FIRM_POSTAL_ADDRESS_LINES[0]),
                   std::string(FIRM_POSTAL_ADDRESS_LINES[1])};
  v.header_right = {std::string(FIRM_CONTACT_EMAIL), std::string(FIRM_WEB_ADDRESS), business_id_line(language)};
  v.main_title = texts.cover_main_title;
  // Without a title in the payload the localized main title is simplified and used.
  v.offer_title = simplified_cover_title(raw_offer_title(payload, texts.cover_main_title));
  v.recipient_label = texts.cover_recipient;
  v.client_name = cover_client_name(payload, language);
  v.date_label = texts.cover_date;
  v.document_date = meta_text(payload, "document_date");
  // Missing dates show as "-", as on the table cover.
  if (v.document_date.empty()) v.document_date = "-";
  v.valid_label = texts.cover_valid_until;
  v.valid_until = meta_text(payload, "valid_until");
  if (v.valid_until.empty()) v.valid_until = "-";
  v.confidential_title = texts.cover_confidential_title;
  v.confidential_body = texts.cover_confidential_body;
  return v;
}

std::pair<long long, long long> first_section_page_emu(DocxDocument& doc) {
  std::vector<Section> sections = document_sections(doc);
  if (!sections.empty()) {
    PageSetup page = section_page_setup(sections.front());
    // One twip is 635 EMU, so the section's twips give the picture's size; a missing first section
    // or a non-positive size falls back to A4.
    if (page.width > 0 && page.height > 0) return {page.width * EMU_PER_TWIP, page.height * EMU_PER_TWIP};
  }
  return {A4_WIDTH_EMU, A4_HEIGHT_EMU};
}

namespace {

std::filesystem::path cover_folder(const std::filesystem::path& run_dir) {
  // An explicit run folder wins over the configured outputs folder.
  std::filesystem::path folder = run_dir.empty() ? settings().outputs_dir : run_dir;
  // Never the working folder: without a configured data folder the picture
  // goes to the system's temporary folder.
  std::error_code ec;
  // With the error_code overload a failure leaves the path empty rather than throwing.
  if (folder.empty()) folder = std::filesystem::temp_directory_path(ec);
  return folder;
}

// The picture's bytes, not yet written anywhere.
std::optional<std::string> draw_cover_bytes(const CoverValues& values, std::pair<long long, long long> page_emu) {
  CoverCanvas canvas = cover_canvas_size(page_emu.first, page_emu.second);
  std::optional<std::string> png = draw_cover_picture_png(canvas, values, cover_font_files(), settings().logo_path);
  // Bytes whose PNG size can't be read count as a failed drawing, so the caller falls back.
  if (!png || !png_size(*png)) return std::nullopt;
  return png;
}

// The picture's bytes after they are written to the folder's picture file.
std::optional<std::string> keep_cover_png(const std::filesystem::path& folder, std::optional<std::string> png) {
  if (!png) return std::nullopt;
  std::error_code ec;
  // A failure here is left to the write below, which then returns nothing.
  std::filesystem::create_directories(folder, ec);
  // The picture file is replaced on every cover, so the folder keeps one picture at a time.
  if (!write_file_replacing(folder / COVER_PICTURE_FILE, *png)) return std::nullopt;
  return png;
}

std::optional<std::string> draw_cover_png(const std::filesystem::path& folder, const CoverValues& values,
                                          std::pair<long long, long long> page_emu) {
  return keep_cover_png(folder, draw_cover_bytes(values, page_emu));
}

// The centred paragraph holding the picture, in place of the template's
// cover table.
Paragraph insert_cover_paragraph(DocxDocument& doc, std::string_view png, std::pair<long long, long long> page_emu,
                                 std::string* media_part) {
  std::vector<Paragraph> paragraphs = body_paragraphs(doc);
  // The first paragraph is taken before the table goes, so the new paragraph lands where the
  // body's first paragraph stood.
  pugi::xml_node first = paragraphs.empty() ? pugi::xml_node() : paragraphs.front().node;
  std::vector<Table> tables = body_tables(doc);
  if (!tables.empty()) delete_table(tables.front());

  Paragraph p = new_paragraph_before(doc, first);
  set_paragraph_style(doc, p, "Normal");
  set_paragraph_alignment(p, "center");
  set_paragraph_spacing(p, 0, 0);
  // Single spacing: the line is exactly the picture's height.
  set_paragraph_line_spacing(p, 1.0);
  // The picture is as large as the page; media_part, when given, receives the picture's part name
  // for finish_cover_picture.
  add_picture(doc, add_run(p), png, page_emu.first, page_emu.second, media_part);
  return p;
}

// Stands in for the picture until its bytes are ready: a PNG signature and
// an IHDR chunk header, enough to be taken for a PNG part.
constexpr std::string_view STAND_IN_PNG{"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01", 24};

}  // namespace

std::optional<std::filesystem::path> build_cover_image(const std::filesystem::path& folder, const Json& payload,
                                                       long long page_width_emu, long long page_height_emu) {
  // A path comes back only when the picture was both drawn and written.
  if (!draw_cover_png(folder, cover_values(payload), {page_width_emu, page_height_emu})) return std::nullopt;
  return folder / COVER_PICTURE_FILE;
}

Paragraph rebuild_offer_cover(DocxDocument& doc, const Json& payload, const std::filesystem::path& run_dir) {
  std::pair<long long, long long> page_emu = first_section_page_emu(doc);
  std::optional<std::string> png = draw_cover_png(cover_folder(run_dir), cover_values(payload), page_emu);
  if (!png) {
    rebuild_offer_cover_legacy(doc, payload);
    // An empty Paragraph tells the caller the cover is the table one.
    return {};
  }
  return insert_cover_paragraph(doc, *png, page_emu, nullptr);
}

PendingCoverPicture prepare_cover_picture(const std::filesystem::path& run_dir) {
  PendingCoverPicture pending;
  pending.folder = cover_folder(run_dir);
  // The flag is shared so the thread still sees it after the record moves.
  pending.abandoned = std::make_shared<std::atomic<bool>>(false);
  // The thread works on copies: the record moves. It yields to the threads
  // that answer requests, as the run worker does.
  pending.png = std::async(std::launch::async, [folder = pending.folder, request = pending.request.get_future(),
                                                abandoned = pending.abandoned]() mutable {
    lower_thread_priority(BACKGROUND_NICE);
    // Font files are loaded before waiting, so that work overlaps the export's own edits.
    cover_font_files();
    std::optional<CoverRequest> asked;
    try {
      // get throws when the promise is destroyed unset, which abandon_cover_picture brings about.
      asked = request.get();
    } catch (const std::future_error&) {
      return std::optional<std::string>();  // the export gave up first
    }
    std::optional<std::string> png = draw_cover_bytes(asked->values, asked->page_emu);
    // The file is written here, off the export's own path, unless the
    // export has been given up meanwhile.
    if (abandoned->load()) return std::optional<std::string>();
    return keep_cover_png(folder, std::move(png));
  });
  return pending;
}

void start_cover_picture(PendingCoverPicture& pending, DocxDocument& doc, const Json& payload) {
  // The page size is kept with the values so finish_cover_picture can see whether the page changed
  // afterwards.
  pending.drawn = CoverRequest{cover_values(payload), first_section_page_emu(doc)};
  // set_value may run once per record; a second start on the same record throws.
  pending.request.set_value(pending.drawn);
  pending.requested = true;
}

Paragraph place_cover_picture(DocxDocument& doc, PendingCoverPicture& pending) {
  // Edits between start and place may have changed the first section, so the size is read again
  // here.
  pending.placed_emu = first_section_page_emu(doc);
  return insert_cover_paragraph(doc, STAND_IN_PNG, pending.placed_emu, &pending.media_part);
}

bool finish_cover_picture(std::vector<ZipEntry>& entries, PendingCoverPicture& pending) {
  // get blocks until the thread is done and leaves the future invalid, so a second finish returns
  // false.
  std::optional<std::string> png = pending.png.valid() ? pending.png.get() : std::nullopt;
  // Edits made before the cover changed the page: drawn again for the
  // size the paragraph holds.
  if (png && pending.placed_emu != pending.drawn.page_emu)
    png = keep_cover_png(pending.folder, draw_cover_bytes(pending.drawn.values, pending.placed_emu));
  if (!png || pending.media_part.empty()) return false;
  for (ZipEntry& entry : entries) {
    // Only the first entry with the part's name is replaced; false when no entry has it.
    if (entry.name != pending.media_part) continue;
    entry.data = std::move(*png);
    return true;
  }
  return false;
}

void abandon_cover_picture(PendingCoverPicture& pending) {
  // The flag is set before the promise is released, so a thread that gets its request still skips
  // the write.
  if (pending.abandoned) pending.abandoned->store(true);
  // Replacing an unset promise destroys the old one, which breaks it and wakes the waiting thread
  // with future_error.
  if (!pending.requested) pending.request = std::promise<CoverRequest>();
  // Waiting here keeps the thread from writing after the export has moved on.
  if (pending.png.valid()) pending.png.wait();
}

void rebuild_offer_cover_legacy(DocxDocument& doc, const Json& payload) {
  std::vector<Table> tables = body_tables(doc);
  // With no table or no cell in its first row the document is left unchanged.
  if (tables.empty()) return;
  std::vector<Row> rows = table_rows(tables.front());
  if (rows.empty() || row_cells(rows.front()).empty()) return;
  const std::string language = document_language(payload);
  const LocalizedFixedTexts& texts = localized_fixed_texts(language);

  Row row = rows.front();
  // The first cell is cleared and its margins zeroed so the nested tables set the whole layout.
  clear_row_height_constraints(row);
  Cell cover = row_cells(row).front();
  clear_table_cell(cover);
  set_cell_vertical_alignment(cover, "top");
  set_cell_margins(cover, 0, 0, 0, 0);
  prune_empty_paragraphs(cell_paragraphs(cover));

  // Header: the firm's lines and its contacts.
  Table header = nested_table(doc, cover, 2, 3.0);
  std::vector<Cell> header_cells = row_cells(table_rows(header).front());
  for (Cell c : header_cells) set_cell_margins(c, 80, 0, 60, 0);
  add_lines(first_cell_paragraph(header_cells[0]),
            {std::string(FIRM_NAME), std::string(FIRM_POSTAL_ADDRESS_LINES[0]),
             std::string(FIRM_POSTAL_ADDRESS_LINES[1])},
            OFFER_FONT_MEDIUM, OFFER_FONT_REGULAR, 9, COVER_TEXT_MUTED_HEX);
  Paragraph contacts = first_cell_paragraph(header_cells[1]);
  set_paragraph_alignment(contacts, "right");
  add_lines(contacts,
            {std::string(FIRM_CONTACT_EMAIL), std::string(FIRM_WEB_ADDRESS), business_id_line(language)},
            OFFER_FONT_REGULAR, OFFER_FONT_REGULAR, 9, COVER_TEXT_MUTED_HEX);

  // Main block: logo, the large word, the title, recipient and dates.
  const double block_inches = cell_width_inches(cover, 6.0);
  Table main_table = nested_table(doc, cover, 1, block_inches);
  Cell main = row_cells(table_rows(main_table).front()).front();
  set_cell_vertical_alignment(main, "top");
  set_cell_shading(main, COVER_BACKGROUND_HEX);
  set_cell_margins(main, 140, 320, 120, 320);
  Paragraph logo_paragraph = first_cell_paragraph(main);
  std::optional<std::string> logo = read_file(settings().logo_path);
  std::optional<std::pair<int, int>> logo_size = logo ? png_size(*logo) : std::nullopt;
  bool logo_drawn = false;
  if (logo_size && logo_size->first > 0 && logo_size->second > 0) {
    long long w = static_cast<long long>(1.5 * EMU_PER_INCH);
    // The logo is 1.5 inches wide with its height from the aspect ratio: 600×200 pixels give
    // 1371600 by 457200 EMU.
    long long h = w * logo_size->second / logo_size->first;
    logo_drawn = add_picture(doc, add_run(logo_paragraph), *logo, w, h);
  }
  // An unreadable logo or a failed insert gives the text wordmark instead.
  if (!logo_drawn) add_font_run(logo_paragraph, COVER_WORDMARK, LEGACY_FONT_BLACK, 22, std::nullopt, WHITE);

  Paragraph word = add_cell_paragraph(main);
  set_paragraph_spacing(word, 78, std::nullopt);
  add_font_run(word, texts.cover_main_title, LEGACY_FONT_BLACK, 36, std::nullopt, WHITE);
  Paragraph title = add_cell_paragraph(main);
  set_paragraph_spacing(title, 12, 80);
  // Here the title is not simplified: the raw title is sentence-cased and cut to the cap.
  std::string title_text = sentence_case_text(raw_offer_title(payload, "Tarjous"));
  add_font_run(title, cp_substr(normalize_whitespace(title_text), 0, LEGACY_TITLE_MAX_CHARS), OFFER_FONT_MEDIUM, 15,
               std::nullopt, WHITE);

  // Recipient and dates sit in a two-column table inside the main block.
  Table meta = nested_table(doc, main, 2, 2.5);
  std::vector<Cell> meta_cells = row_cells(table_rows(meta).front());
  for (Cell c : meta_cells) set_cell_margins(c, 0, 0, 0, 0);
  add_lines(first_cell_paragraph(meta_cells[0]), {texts.cover_recipient, cover_client_name(payload, language)},
            OFFER_FONT_MEDIUM, OFFER_FONT_REGULAR, 10, WHITE, true);
  std::string date = meta_text(payload, "document_date");
  std::string valid = meta_text(payload, "valid_until");
  Paragraph dates = first_cell_paragraph(meta_cells[1]);
  set_paragraph_alignment(dates, "left");
  // Each label in the medium face, each value in the regular one.
  add_font_run(dates, without_trailing_colon(texts.cover_date), OFFER_FONT_MEDIUM, 10, true, WHITE);
  add_break(add_run(dates));
  add_font_run(dates, date.empty() ? "-" : date, OFFER_FONT_REGULAR, 10, false, WHITE);
  add_break(add_run(dates));
  // Two breaks leave a blank line between the date and the validity label.
  add_break(add_run(dates));
  add_font_run(dates, without_trailing_colon(texts.cover_valid_until), OFFER_FONT_MEDIUM, 10, true, WHITE);
  add_break(add_run(dates));
  add_font_run(dates, valid.empty() ? "-" : valid, OFFER_FONT_REGULAR, 10, false, WHITE);
  // The main cell ends with the nested table, so it needs its closing paragraph.
  prune_cell_blanks(main);

  // Confidentiality band.
  Table band_table = nested_table(doc, cover, 1, block_inches);
  Cell band = row_cells(table_rows(band_table).front()).front();
  set_cell_shading(band, COVER_ACCENT_HEX);
  set_cell_margins(band, 70, 180, 70, 180);
  Paragraph note = first_cell_paragraph(band);
  set_paragraph_spacing(note, std::nullopt, 2);
  add_font_run(note, texts.cover_confidential_title, LEGACY_FONT_BOLD, 10, std::nullopt, WHITE);
  add_break(add_run(note));
  // Finnish takes this file's shorter note; other languages take the localized body.
  add_font_run(note, language == "fi" ? std::string(LEGACY_CONFIDENTIAL_BODY_FI) : texts.cover_confidential_body,
               OFFER_FONT_LIGHT, 8, std::nullopt, WHITE);
  // The cover cell too ends with the band table and needs a closing paragraph.
  prune_cell_blanks(cover);
}

}  // namespace quor
