// The offer's cover picture: one full-page raster, drawn with cairo, white
// text and lines on the firm's orange: the firm's header lines and logo,
// the large localized "Tarjous" beside the offer title, the recipient and
// the two dates, and the confidentiality note.
//
// The canvas is 1600 pixels wide and as high as the page's proportions ask
// (1600 x 2262 on A4). Positions are whole pixels from the top-left corner.
// Every text sits in a box: it is wrapped to the box width and, when it is
// still too long, drawn smaller, down to a minimum size below which the
// last line ends with an ellipsis. Text is drawn with TrueType faces
// through cairo's FreeType backend; a face that cannot be loaded is
// replaced by cairo's default face, so a missing font never stops the
// picture. Texts are made valid UTF-8 and NFC before they are drawn.
//
// Fonts: the firm's own typeface files under the resources folder
// (fonts/MarkOffcPro*.ttf) when they are installed; else the open Roboto
// family of Debian's fonts-roboto-unhinted; else whatever fontconfig
// matches for the weight. They are looked up once per process.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "offer/rendering/text_fitting.h"

namespace quor {

inline constexpr long long A4_WIDTH_EMU = 7560310;
inline constexpr long long A4_HEIGHT_EMU = 10692130;
inline constexpr int COVER_CANVAS_WIDTH = 1600;
inline constexpr const char* COVER_PICTURE_FILE = "cover_page.png";
inline constexpr const char* COVER_WORDMARK = "zentrelgroup";

inline constexpr const char* COVER_ACCENT_HEX = "FF6632";      // picture background, legacy band
inline constexpr const char* COVER_BACKGROUND_HEX = "EFD1C7";  // legacy main block
inline constexpr const char* COVER_TEXT_MUTED_HEX = "D6D6D6";  // legacy header lines
inline constexpr const char* COVER_TEXT_HEX = "FFFFFF";

// Font files under the resources folder.
inline constexpr const char* FONT_REGULAR_PATH = "fonts/MarkOffcPro.ttf";
inline constexpr const char* FONT_LIGHT_PATH = "fonts/MarkOffcPro-Light.ttf";
inline constexpr const char* FONT_MEDIUM_PATH = "fonts/MarkOffcPro-Medium.ttf";
inline constexpr const char* FONT_BLACK_PATH = "fonts/MarkOffcPro-Black.ttf";
// The open family used when the firm's files are not installed.
inline constexpr const char* OPEN_FONT_DIR = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
inline constexpr const char* OPEN_FONT_FAMILY = "Roboto";

enum class CoverFontWeight { regular, light, medium, black };

// One TrueType file per weight (regular, light, medium, black); an empty
// path means cairo's default face.
struct CoverFontFiles {
  std::array<std::filesystem::path, 4> files;
  const std::filesystem::path& operator[](CoverFontWeight w) const { return files[size_t(w)]; }
};
// The first readable file of: the firm's file under fonts_dir, the open
// family's file, fontconfig's match for the open family at that weight.
CoverFontFiles resolve_cover_font_files(const std::filesystem::path& fonts_dir);
// Resolved once per process, for the fonts folder of the settings.
const CoverFontFiles& cover_font_files();

// A measure for text drawn in the font file at a size (cairo's default
// face when the file is empty or cannot be loaded).
SizedTextMeasure cover_font_measure(const std::filesystem::path& font_file);

// ---- Layout -------------------------------------------------------------------

struct CoverCanvas {
  int width = 0;
  int height = 0;
};
// 1600 wide; height 1600 times the page's height-to-width ratio (at least
// 1.2; page sides below 1 count as 1), rounded down.
CoverCanvas cover_canvas_size(long long page_width_emu, long long page_height_emu);

// What the picture says, in the document's language.
struct CoverValues {
  std::string firm_name;
  std::vector<std::string> header_left;   // firm name, postal-address lines
  std::vector<std::string> header_right;  // e-mail, web address, business ID
  std::string main_title;                 // "Tarjous"
  std::string offer_title;
  std::string recipient_label;
  std::string client_name;
  std::string date_label;
  std::string document_date;  // "-" when unknown
  std::string valid_label;
  std::string valid_until;    // "-" when unknown
  std::string confidential_title;
  std::string confidential_body;
};

// One text of the picture: where it starts (its left edge, or its right
// edge when right-aligned, and its ascender line), its font and its box.
struct CoverText {
  std::string name;  // "offer_title", "client_name" ... (for tests and reading)
  std::string text;
  CoverFontWeight weight = CoverFontWeight::regular;
  int x = 0;
  int y = 0;
  bool align_right = false;  // x is then the right edge
  TextFitBox box;
};

// A straight white line.
struct CoverRule {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width = 1;
  bool follows_offer_title = false;  // reaches down to the offer title's last line
};

struct CoverLayout {
  CoverCanvas canvas;
  int margin_x = 0;
  int top_y = 0;
  int centre_y = 0;
  int meta_y = 0;
  std::vector<CoverText> texts;
  std::vector<CoverRule> rules;
  // The logo's box: its top-left corner, width and largest height.
  int logo_x = 0;
  int logo_y = 0;
  int logo_width = 0;
  int logo_max_height = 0;
  CoverText wordmark;  // drawn when the logo file exists but cannot be used
};

CoverLayout cover_layout(const CoverCanvas& canvas, const CoverValues& values);

// ---- Logo -------------------------------------------------------------------

// Width-to-height ratios of a logo's visible area that the header can show.
inline constexpr double LOGO_MIN_ASPECT = 0.5;
inline constexpr double LOGO_MAX_ASPECT = 20.0;

// What to draw in the logo's place.
enum class LogoChoice { logo, wordmark, nothing };

// The logo's visible area (the bounding box of its non-transparent
// pixels) and its size scaled into the box: box width wide keeping the
// ratio, smaller when that would pass max_height. choice is nothing when
// the file does not exist, wordmark when it cannot be read, has no visible
// pixel or an aspect ratio outside the limits.
struct LogoPlacement {
  LogoChoice choice = LogoChoice::nothing;
  int crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
  int width = 0, height = 0;  // drawn size, rounded down
};
LogoPlacement place_cover_logo(const std::filesystem::path& logo_path, int box_width, int max_height);

// ---- Drawing ------------------------------------------------------------------

// Draws the picture and returns it as PNG bytes (a palette PNG when it has
// at most 256 colours); nullopt when cairo cannot draw it.
std::optional<std::string> draw_cover_picture_png(const CoverCanvas& canvas, const CoverValues& values,
                                                  const CoverFontFiles& fonts, const std::filesystem::path& logo_path);
// The same written to path (through a ".tmp" sibling renamed over it).
// Returns false, leaving no file, when cairo cannot draw or the file cannot
// be written.
bool draw_cover_picture(const std::filesystem::path& path, const CoverCanvas& canvas, const CoverValues& values,
                        const CoverFontFiles& fonts, const std::filesystem::path& logo_path);

}  // namespace quor
