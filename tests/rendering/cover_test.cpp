/*
 * Tests the offer cover: canvas size, layout arithmetic, text fitting, logo placement, drawing to
 * a PNG, and replacing the template's cover table with that picture. Helpers draw small PNGs with
 * cairo and read a PNG back into a pixel array, so tests can count colours in regions. Cover
 * values come from a JSON payload and feed the layout for a canvas sized from the page in EMU.
 * That layout is drawn with the font files and a logo, and when drawing fails the document keeps a
 * table cover instead.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>

#include "offer/rendering/cover_page.h"
#include "offer/rendering/cover_picture.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/sources/unicode.h"
#include "tests/rendering/docx_fixtures.h"

namespace quor {
namespace {

using test::built_template;
using test::TempDir;

// A logo file from the source tree, used where a real logo has to fit.
std::filesystem::path white_logo() {
  return std::filesystem::path(QUOR_SOURCE_DIR) / "resources" / "logos" / "ZentrelGroup-Logo-White.png";
}

// A PNG of the given size, transparent except an opaque rectangle.
std::filesystem::path write_png(const std::filesystem::path& path, int w, int h, int x0, int y0, int x1, int y1) {
  // The new surface starts fully transparent, so only the filled rectangle is opaque white. An
  // empty rectangle leaves a wholly clear picture.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  if (x1 > x0 && y1 > y0) {
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return path;
}

// Pixels are cairo ARGB32 words in native byte order. at() masks off the alpha byte, so 0xFF6632
// reads as red 0xFF, green 0x66 and blue 0x32.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
};

// Rows are addressed through the stride, which may be larger than the width times four. A file
// cairo cannot read leaves the pixels empty with zero size.
Pixels read_png(const std::filesystem::path& path) {
  Pixels p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.rgb.push_back(reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x]);
  }
  cairo_surface_destroy(s);
  return p;
}

// A missing name records a failure and returns a static empty text. That keeps the caller's
// reference valid, so the test can go on.
const CoverText& text_named(const CoverLayout& layout, const std::string& name) {
  for (const CoverText& t : layout.texts)
    if (t.name == name) return t;
  static CoverText none;
  ADD_FAILURE() << "no text " << name;
  return none;
}

// The meta object gets the language and is wrapped under document_meta, next to a fixed payload
// title.
Json payload_with(const std::string& language, const Json& meta) {
  Json m = meta;
  m["language"] = language;
  return Json{{"title", "Tarjous"}, {"document_meta", m}};
}

// ---- Layout arithmetic ------------------------------------------------------------

TEST(CoverPicture, CanvasFollowsThePageProportions) {
  struct Case {
    long long w, h;
    int height;
  };
  std::vector<Case> cases = {
      {A4_WIDTH_EMU, A4_HEIGHT_EMU, 2262},
      {7772400, 10058400, 2070},                // US Letter
      {A4_HEIGHT_EMU, A4_WIDTH_EMU, 1920},      // landscape: the ratio is at least 1.2
      {0, 0, 1920},                             // sides below 1 count as 1
      {1000, 3000, 4800},
  };
  // The width is always 1600. The height is 1600 times the page's height-to-width ratio, rounded
  // down, with the ratio never below 1.2. US Letter gives 1600 × 10058400 / 7772400 ≈ 2070.6, so
  // 2070. Landscape and the zero page both fall to 1.2 × 1600 = 1920, and a ratio of 3 gives 4800.
  for (const Case& c : cases) {
    CoverCanvas canvas = cover_canvas_size(c.w, c.h);
    EXPECT_EQ(canvas.width, 1600);
    EXPECT_EQ(canvas.height, c.height) << c.w << "x" << c.h;
  }
}

TEST(CoverPicture, LayoutOnA4) {
  // Only the client name is set, and the language selects the fixed labels.
  CoverValues values = cover_values(payload_with("fi", {{"client_name", "Kunta"}}));
  CoverLayout l = cover_layout(cover_canvas_size(A4_WIDTH_EMU, A4_HEIGHT_EMU), values);
  EXPECT_EQ(l.margin_x, 120);
  EXPECT_EQ(l.top_y, 147);
  EXPECT_EQ(l.centre_y, 818);
  EXPECT_EQ(l.meta_y, 1651);
  struct Expected {
    std::string name;
    int x, y;
    double max_width, size;
    int max_lines;
  };
  // The confidential texts span 1600 − 2 × 120 = 1360 pixels, the width between the side margins.
  std::vector<Expected> expected = {
      {"header_left", 120, 147, 376, 34, 3},
      {"header_right", 534, 147, 498, 34, 3},
      {"main_title", 175, 818, 569, 132, 1},
      {"offer_title", 824, 836, 496, 48, 6},
      {"recipient_label", 170, 1651, 588, 34, 1},
      {"client_name", 170, 1709, 588, 38, 3},
      {"date_label", 816, 1643, 664, 34, 1},
      {"document_date", 816, 1679, 664, 38, 1},
      {"valid_label", 816, 1737, 664, 34, 1},
      {"valid_until", 816, 1775, 664, 38, 1},
      {"confidential_title", 120, 2112, 1360, 34, 1},
      {"confidential_body", 120, 2168, 1360, 24, 4},
  };
  for (const Expected& e : expected) {
    const CoverText& t = text_named(l, e.name);
    EXPECT_EQ(t.x, e.x) << e.name;
    EXPECT_EQ(t.y, e.y) << e.name;
    EXPECT_EQ(t.box.max_width, e.max_width) << e.name;
    EXPECT_EQ(t.box.size_px, e.size) << e.name;
    EXPECT_EQ(t.box.max_lines, e.max_lines) << e.name;
  }
  // The title may run down to the recipient block; the client to the note.
  EXPECT_EQ(text_named(l, "offer_title").box.max_height, 1651 - 80 - 836);
  EXPECT_EQ(text_named(l, "client_name").box.max_height, 2112 - 24 - 1709);
  EXPECT_EQ(text_named(l, "header_left").text, "Zentrel Group Oy\nRatakatu 9 B\n00120 Helsinki");
  EXPECT_EQ(text_named(l, "header_right").text, "tarjoukset@zentrelgroup.fi\nwww.zentrelgroup.fi\nY-tunnus: 3141592-6");
  // Logo box and the wordmark that stands in for it, right-aligned.
  EXPECT_EQ(l.logo_x, 1056);
  EXPECT_EQ(l.logo_y, 151);
  EXPECT_EQ(l.logo_width, 368);
  // The wordmark ends at the right margin, 1600 − 120 = 1480. Its 424-pixel box therefore begins
  // at 1056, the logo's own x.
  EXPECT_EQ(l.wordmark.x, 1480);
  EXPECT_TRUE(l.wordmark.align_right);
  EXPECT_EQ(l.wordmark.box.max_width, 424);
  // Dividers: header, the two beside the title, and the one between the meta columns.
  ASSERT_EQ(l.rules.size(), 4u);
  EXPECT_EQ(l.rules[0].x0, 512);
  // The header rule is 95 pixels tall, measured from the header's top.
  EXPECT_EQ(l.rules[0].y1, 147 + 95);
  EXPECT_EQ(l.rules[1].x0, 768);
  EXPECT_EQ(l.rules[2].x0, 784);
  EXPECT_EQ(l.rules[1].y0, 810);
  EXPECT_EQ(l.rules[1].y1, 1043);
  EXPECT_EQ(l.rules[3].x0, 782);
}

TEST(CoverPicture, LongTextsFitTheirBoxes) {
  const CoverFontFiles& fonts = cover_font_files();
  CoverValues values;
  values.main_title = "Tarjous";
  // The offer title starts with 40 spaces and then repeats a long phrase 30 times. The client name
  // is long enough to wrap over several lines.
  values.offer_title = std::string(40, ' ');
  for (int i = 0; i < 30; ++i) values.offer_title += "Asumisneuvonta-lainsäädännön vaikutusten arviointi ";
  values.client_name = "Pohjois-Pohjanmaan hyvinvointialueen sosiaali- ja terveyspalvelujen kehittämisyksikkö "
                       "ja sen yhteistyökumppanit Kainuussa ja Lapissa";
  CoverLayout l = cover_layout(cover_canvas_size(A4_WIDTH_EMU, A4_HEIGHT_EMU), values);
  for (const char* name : {"offer_title", "client_name"}) {
    const CoverText& t = text_named(l, name);
    SizedTextMeasure measure = cover_font_measure(fonts[t.weight]);
    // Each fitted text must shrink below the box's starting size and stay within its line count,
    // width and height. A line cut inside a multi-byte character would fail the UTF-8 check.
    FittedText fitted = fit_text_in_box(t.text, t.box, measure);
    ASSERT_FALSE(fitted.lines.empty()) << name;
    EXPECT_LE(int(fitted.lines.size()), t.box.max_lines) << name;
    EXPECT_LT(fitted.size_px, t.box.size_px) << name;
    TextMeasure at_size = measure(fitted.size_px);
    for (const std::string& line : fitted.lines) {
      EXPECT_LE(at_size(line).right, t.box.max_width) << name << ": " << line;
      EXPECT_TRUE(is_valid_utf8(line));
    }
    EXPECT_LE(stacked_lines_height(fitted.lines, at_size, t.box.line_gap), t.box.max_height) << name;
  }
  // The offer title is far too long even at the smallest size: it is cut
  // at a word with an ellipsis.
  const CoverText& title = text_named(l, "offer_title");
  FittedText fitted = fit_text_in_box(title.text, title.box, cover_font_measure(fonts[title.weight]));
  EXPECT_TRUE(fitted.shortened);
  EXPECT_TRUE(ends_with(fitted.lines.back(), "…"));

  // The wordmark is scaled into the logo's box.
  SizedTextMeasure black = cover_font_measure(fonts[CoverFontWeight::black]);
  // The wordmark starts at 132 pixels in its box and must come out smaller, with its measured
  // right edge inside the 424-pixel box.
  FittedText wordmark = fit_text_in_box(l.wordmark.text, l.wordmark.box, black);
  EXPECT_LT(wordmark.size_px, 132);
  EXPECT_LE(black(wordmark.size_px)(COVER_WORDMARK).right, 424);
}

// ---- Logo --------------------------------------------------------------------------

TEST(CoverPicture, LogoIsCroppedScaledOrReplacedByTheWordmark) {
  TempDir dir("cover_logo");
  std::ofstream(dir.path / "broken.png") << "not a picture";
  struct Case {
    std::filesystem::path path;
    LogoChoice choice;
    int width, height;
  };
  std::vector<Case> cases = {
      // Transparent margins are cropped: the visible 60 x 20 area gives 368 x 122.
      {write_png(dir.path / "margins.png", 100, 100, 20, 40, 80, 60), LogoChoice::logo, 368, 122},
      // Too tall for the header at full width: scaled to the box's height.
      {write_png(dir.path / "square.png", 50, 50, 0, 0, 50, 50), LogoChoice::logo, 203, 203},
      {write_png(dir.path / "clear.png", 40, 40, 0, 0, 0, 0), LogoChoice::wordmark, 0, 0},
      {write_png(dir.path / "thin.png", 2000, 10, 0, 0, 2000, 10), LogoChoice::wordmark, 0, 0},
      {write_png(dir.path / "tall.png", 10, 100, 0, 0, 10, 100), LogoChoice::wordmark, 0, 0},
      {dir.path / "broken.png", LogoChoice::wordmark, 0, 0},
      {dir.path / "missing.png", LogoChoice::nothing, 0, 0},
  };
  for (const Case& c : cases) {
    // Every case uses a 368 by 203 box. For the margins picture, 368 × 20 / 60 ≈ 122.7 is stored
    // as 122. The square would be 368 tall at full width, which is over 203, so its height limits
    // it instead. Clear, extreme or unreadable pictures give the wordmark, only a missing file
    // gives nothing, and sizes are checked only for placed logos.
    LogoPlacement p = place_cover_logo(c.path, 368, 203);
    EXPECT_EQ(p.choice, c.choice) << c.path;
    if (c.choice != LogoChoice::logo) continue;
    EXPECT_EQ(p.width, c.width) << c.path;
    EXPECT_EQ(p.height, c.height) << c.path;
  }
  // The real logo fills the full width, and its height keeps the crop's ratio under integer
  // division.
  LogoPlacement firm = place_cover_logo(white_logo(), 368, 203);
  ASSERT_EQ(firm.choice, LogoChoice::logo);
  EXPECT_EQ(firm.width, 368);
  EXPECT_EQ(firm.height, 368 * firm.crop_height / firm.crop_width);
}

// ---- Drawing -----------------------------------------------------------------------

TEST(CoverPicture, DrawsTheWholePageOnOrange) {
  TempDir dir("cover_draw");
  CoverValues values = cover_values(payload_with("sv", {{"procurement_title", "Utvärdering av boendeservice"}}));
  CoverCanvas canvas = cover_canvas_size(A4_WIDTH_EMU, A4_HEIGHT_EMU);
  struct Case {
    std::string name;
    CoverFontFiles fonts;
    std::filesystem::path logo;
  };
  CoverFontFiles missing;
  // Every font path points to a file that does not exist, so drawing must fall back to a default
  // face. The broken logo makes it draw the wordmark instead.
  for (auto& f : missing.files) f = dir.path / "nope.ttf";
  std::ofstream(dir.path / "broken.png") << "x";
  std::vector<Case> cases = {
      {"fonts", cover_font_files(), white_logo()},
      {"no_fonts", missing, dir.path / "broken.png"},  // default face, wordmark
  };
  for (const Case& c : cases) {
    std::filesystem::path out = dir.path / (c.name + ".png");
    ASSERT_TRUE(draw_cover_picture(out, canvas, values, c.fonts, c.logo)) << c.name;
    // No file named after the output with ".tmp" appended may be left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out).concat(".tmp")));
    Pixels px = read_png(out);
    ASSERT_EQ(px.width, 1600);
    ASSERT_EQ(px.height, 2262);
    // Orange from edge to edge, white ink in the title, logo and note areas.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1599, 0}, {0, 2261}, {1599, 2261}, {800, 1300}})
      EXPECT_EQ(px.at(x, y), 0xFF6632u) << c.name << " " << x << "," << y;
    // Counts pixels that are exactly white in the half-open rectangle from (x0, y0) to (x1, y1).
    auto white_in = [&](int x0, int y0, int x1, int y1) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += px.at(x, y) == 0xFFFFFFu;
      return n;
    };
    EXPECT_GT(white_in(175, 818, 740, 980), 1000) << c.name;     // "Anbud"
    EXPECT_GT(white_in(824, 836, 1320, 1000), 200) << c.name;    // the title
    EXPECT_GT(white_in(1056, 140, 1480, 260), 200) << c.name;    // logo or wordmark
    EXPECT_GT(white_in(120, 2112, 1480, 2262), 500) << c.name;   // the note
  }
  // A folder that cannot take the file: no picture, no leftovers.
  std::ofstream(dir.path / "file") << "x";
  // A path under a plain file cannot be created and a zero-sized canvas cannot be drawn, so both
  // calls must return false.
  EXPECT_FALSE(draw_cover_picture(dir.path / "file" / "cover.png", canvas, values, cover_font_files(), white_logo()));
  EXPECT_FALSE(draw_cover_picture(dir.path / "zero.png", CoverCanvas{0, 0}, values, cover_font_files(), white_logo()));
}

// A logo wholly in the ink's colour is drawn as coverage (one byte per
// pixel); one tinted pixel sends the same page through the colour canvas.
// Both give the same picture but for that pixel's neighbourhood.
TEST(CoverPicture, CoverageAndColourCanvasesGiveTheSamePicture) {
  TempDir dir("cover_paths");
  auto logo = [&](const std::string& name, bool tinted) {
    std::filesystem::path path = dir.path / name;
    // The logo is white at 60 % opacity over 90 by 30 pixels. The tinted variant paints its
    // top-left pixel opaque blue, which pushes the page through the colour canvas.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 90, 30);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_rectangle(cr, 0, 0, 90, 30);
    cairo_fill(cr);
    if (tinted) {
      cairo_set_source_rgba(cr, 0, 0, 1, 1);
      cairo_rectangle(cr, 0, 0, 1, 1);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
  };
  CoverValues values = cover_values(payload_with("fi", {{"procurement_title", "Kotihoidon arviointi"}}));
  CoverCanvas canvas = cover_canvas_size(A4_WIDTH_EMU, A4_HEIGHT_EMU);
  ASSERT_TRUE(draw_cover_picture(dir.path / "coverage.png", canvas, values, cover_font_files(), logo("white.png", false)));
  ASSERT_TRUE(draw_cover_picture(dir.path / "colour.png", canvas, values, cover_font_files(), logo("tinted.png", true)));
  Pixels a = read_png(dir.path / "coverage.png");
  Pixels b = read_png(dir.path / "colour.png");
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  CoverLayout layout = cover_layout(canvas, values);
  int differing = 0, blue = 0, translucent = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      uint32_t p = a.at(x, y), q = b.at(x, y);
      // In cairo's ARGB32 word the lowest byte is blue and the next one is green. This counts
      // pixels whose blue exceeds their green by more than 8.
      blue += (q & 0xFF) > (q >> 8 & 0xFF) + 8;  // only the tinted pixel is bluer than it is green
      translucent += p != 0xFF6632u && p != 0xFFFFFFu;
      // Pixels within 20 of the logo's top-left corner are skipped, since the tinted pixel and its
      // smoothing land there. Everywhere else, each channel may differ by at most 1.
      bool near_tint = std::abs(x - layout.logo_x) < 20 && std::abs(y - layout.logo_y) < 20;
      if (near_tint) continue;
      for (int shift : {0, 8, 16}) differing += std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)) > 1;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(blue, 0);
  EXPECT_GT(translucent, 1000);  // the 60 % logo and the antialiased text edges
}

// ---- Values and the cover page ------------------------------------------------------

TEST(CoverPage, TitleAndClientAsTheCoverShowsThem) {
  struct Case {
    std::string title;
    std::string expected;
  };
  // An empty title gives the Finnish main title. The offer word and colon before the title, and
  // the dash clause at the end, are cut. All capitals become sentence case and the long compound
  // gets a hyphen. A bare opening word with a colon is kept, and an invalid byte is replaced so
  // the result stays valid UTF-8.
  std::vector<Case> cases = {
      {"", "Tarjous"},
      {"Tarjous: Kotona asumista tukevien palvelujen arviointi – Zentrel Groupin toteutussuunnitelma",
       "Kotona asumista tukevien palvelujen arviointi"},
      {"OFFER :  PALVELUJEN ARVIOINTI - zentrel groupin TOTEUTUSSUUNNITELMA", "Palvelujen arviointi"},
      {"ASUMISNEUVONTALAINSÄÄDÄNNÖN VAIKUTUSTEN ARVIOINTI", "Asumisneuvonta-lainsäädännön vaikutusten arviointi"},
      {"Anbud:", "Anbud:"},
      {"Arviointi \xff rikki", "Arviointi \xEF\xBF\xBD rikki"},
  };
  for (const Case& c : cases) EXPECT_EQ(simplified_cover_title(c.title), c.expected) << c.title;

  // Without client_name, each language gets its own placeholder. A given name is trimmed and its
  // inner spaces collapsed.
  EXPECT_EQ(cover_client_name(payload_with("fi", Json::object()), "fi"), "Asiakkaan nimi");
  EXPECT_EQ(cover_client_name(payload_with("en", Json::object()), "en"), "Client name");
  EXPECT_EQ(cover_client_name(payload_with("sv", Json::object()), "sv"), "Kundens namn");
  EXPECT_EQ(cover_client_name(payload_with("en", {{"client_name", "  City  of Oulu "}}), "en"), "City of Oulu");

  CoverValues en = cover_values(payload_with("en", {{"valid_until", "1.5.2026"}}));
  // In English the main title is translated, while the offer title stays the payload title as
  // given. A missing document date shows as a dash.
  EXPECT_EQ(en.main_title, "Offer");
  EXPECT_EQ(en.offer_title, "Tarjous");  // the payload title
  EXPECT_EQ(en.document_date, "-");
  EXPECT_EQ(en.valid_until, "1.5.2026");
  EXPECT_EQ(en.header_right.back(), "Business ID: 3141592-6");
}

TEST(CoverPage, PictureReplacesTheCoverTable) {
  TempDir run("cover_page_run");
  auto doc = DocxDocument::open(built_template());
  ASSERT_TRUE(doc);
  size_t tables_before = body_tables(*doc).size();
  // The first body paragraph's text is recorded so the test can tell where the picture lands.
  std::string first_text = paragraph_text(body_paragraphs(*doc).front());
  Paragraph cover = rebuild_offer_cover(*doc, payload_with("fi", {{"procurement_title", "Arviointi"}}), run.path);
  ASSERT_TRUE(cover);
  // The cover table is removed. The picture paragraph is centred, and its extent is the whole A4
  // page in EMU.
  EXPECT_EQ(body_tables(*doc).size(), tables_before - 1);
  // The picture paragraph stands where the first paragraph stood, first in the body.
  EXPECT_EQ(body_children(*doc).front(), cover.node);
  EXPECT_EQ(paragraph_text(Paragraph{cover.node.next_sibling()}), first_text);
  EXPECT_EQ(cover.node.child("w:pPr").child("w:jc").attribute("w:val").as_string(), std::string("center"));
  pugi::xml_node extent = cover.node.select_node(".//wp:extent").node();
  EXPECT_EQ(extent.attribute("cx").as_llong(), A4_WIDTH_EMU);
  EXPECT_EQ(extent.attribute("cy").as_llong(), A4_HEIGHT_EMU);
  // The picture is written into the run folder under COVER_PICTURE_FILE, at the A4 canvas size.
  Pixels px = read_png(run.path / COVER_PICTURE_FILE);
  EXPECT_EQ(px.width, 1600);
  EXPECT_EQ(px.height, 2262);
}

TEST(CoverPage, TableCoverWhenNoPictureCanBeDrawn) {
  TempDir dir("cover_legacy");
  // A plain file named "run" stands where the run folder should be. No picture can be written
  // there, so the call returns an empty paragraph.
  std::ofstream(dir.path / "run") << "a file, not a folder";
  for (const std::string language : {"fi", "en"}) {
    auto doc = DocxDocument::open(built_template());
    ASSERT_TRUE(doc);
    Json payload = payload_with(language, {{"procurement_title", "KOTONA ASUMISEN ARVIOINTI"},
                                           {"document_date", "1.2.2026"}});
    EXPECT_FALSE(rebuild_offer_cover(*doc, payload, dir.path / "run"));
    Table cover = body_tables(*doc).front();
    Row row = table_rows(cover).front();
    // The table cover that is kept has no fixed row height.
    EXPECT_FALSE(row.node.child("w:trPr").child("w:trHeight"));
    std::string text = all_text_elements(cover.node);
    EXPECT_NE(text.find("Zentrel Group Oy"), std::string::npos);
    EXPECT_NE(text.find("Kotona asumisen arviointi"), std::string::npos);
    EXPECT_NE(text.find("1.2.2026"), std::string::npos);
    // The Finnish labels appear only for fi. For en the English labels appear and the Finnish
    // ones, including the business ID label, are absent.
    if (language == "fi") {
      for (const char* t : {"Tarjous", "Vastaanottaja", "Asiakkaan nimi", "Päivämäärä", "SALASSAPIDETTÄVÄ"})
        EXPECT_NE(text.find(t), std::string::npos) << t;
    } else {
      for (const char* t : {"Offer", "Recipient", "Client name", "Valid until", "CONFIDENTIAL"})
        EXPECT_NE(text.find(t), std::string::npos) << t;
      for (const char* t : {"Vastaanottaja", "Päivämäärä", "SALASSAPIDETTÄVÄ", "Y-tunnus"})
        EXPECT_EQ(text.find(t), std::string::npos) << t;
    }
    // The cell ends with a paragraph; nested tables hold the blocks.
    Cell cell = row_cells(row).front();
    // A Word table cell must end with a paragraph, so one follows the three nested tables.
    EXPECT_STREQ(cell.node.last_child().name(), "w:p");
    EXPECT_EQ(cell_tables(cell).size(), 3u);
  }
}

}  // namespace
}  // namespace quor
