// Fitting text into a box: greedy wrapping that may break after a hyphen,
// shortening at a word boundary with an ellipsis, and shrinking the font
// size until a block of lines fits. Everything works over a measuring
// function, so the arithmetic does not depend on the font library: the
// cover picture measures with cairo, the tests with fixed widths.
//
// Texts are UTF-8; they are cut only between characters (code points),
// never inside one, and a cut word keeps whole characters only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// The ink box of a text drawn at a point, relative to that point: the left
// edge at x = 0 and the font's ascender line at y = 0 (y grows downwards).
struct TextBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};
using TextMeasure = std::function<TextBox(std::string_view text)>;
// A measure for a given font size in pixels.
using SizedTextMeasure = std::function<TextMeasure(double size_px)>;

inline constexpr const char* ELLIPSIS = "\u2026";

// Whitespace-normalizes the text, splits it at blanks into words (a word
// with hyphens into pieces that keep their hyphen) and fills lines greedily:
// a word joins the current line (with a blank, none after a hyphen) while
// the line's measured right edge stays within max_width. A word wider than
// max_width stands on a line of its own.
std::vector<std::string> wrap_cover_text(std::string_view text, double max_width, const TextMeasure& measure);

// Height of lines drawn one under the other: each line starts line_gap
// below the bottom of the ink of the line before. Empty lines take no room.
double stacked_lines_height(const std::vector<std::string>& lines, const TextMeasure& measure, double line_gap);

// The text when it fits max_width; else the longest run of its leading
// words followed by an ellipsis that fits; when not even the first word
// fits, as many of its first characters as fit, with the ellipsis. Never
// empty for a non-empty text (at least one character and the ellipsis).
std::string shorten_with_ellipsis(std::string_view text, double max_width, const TextMeasure& measure);

// A block of text in a box: drawn at size_px, and shrunk step by step down
// to min_size_px when its lines do not fit. The text may hold several given
// lines separated by "\n"; each is wrapped on its own, or, without
// wrapping, stands as one line.
struct TextFitBox {
  double max_width = 0;
  double max_height = 0;  // <= 0: no limit
  int max_lines = 1;
  double size_px = 0;
  double min_size_px = 0;
  double line_gap = 0;
  bool wrap = true;
};

struct FittedText {
  double size_px = 0;
  std::vector<std::string> lines;
  bool shrunk = false;     // drawn below size_px
  bool shortened = false;  // text left out and an ellipsis added
};

// The largest size from size_px down to min_size_px (steps of about 5 %)
// at which the wrapped lines are at most max_lines, each within max_width
// and together within max_height. When none fits, the lines at
// min_size_px are cut to what fits and the last one ends with an ellipsis.
FittedText fit_text_in_box(std::string_view text, const TextFitBox& box, const SizedTextMeasure& measure_at);

}  // namespace quor
