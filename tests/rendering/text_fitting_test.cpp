#include "offer/rendering/text_fitting.h"

#include <gtest/gtest.h>

#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Every character is half the size wide; the ink reaches one size down.
SizedTextMeasure half_em_measure() {
  return [](double size) -> TextMeasure {
    return [size](std::string_view text) { return TextBox{0, 0, double(cp_length(text)) * size / 2, size}; };
  };
}

// Ten pixels per character, twenty pixels of ink.
TextMeasure ten_per_char() { return half_em_measure()(20); }

TEST(TextFitting, WrapsGreedilyAndBreaksAfterHyphens) {
  struct Case {
    std::string text;
    double max_width;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases = {
      {"aaa bbb ccc", 70, {"aaa bbb", "ccc"}},
      {"  aaa \n bbb  ", 70, {"aaa bbb"}},
      // A break after the hyphen, the hyphen kept on the first line.
      {"Asumisneuvonta-lainsäädännön muutos", 200, {"Asumisneuvonta-", "lainsäädännön muutos"}},
      // A word ending in a hyphen keeps its blank before the next word.
      {"Sosiaali- ja terveyspalvelut", 120, {"Sosiaali- ja", "terveyspalvelut"}},
      // A word wider than the line stands alone.
      {"x verylongwordhere y", 50, {"x", "verylongwordhere", "y"}},
      // Widths count characters, not bytes.
      {"ääää ööö", 80, {"ääää ööö"}},
      {"", 80, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_cover_text(c.text, c.max_width, ten_per_char()), c.lines) << c.text;
}

TEST(TextFitting, StackedLinesFollowTheInk) {
  TextMeasure measure = [](std::string_view text) { return TextBox{0, 2, 10, text == "g" ? 15.0 : 12.0}; };
  EXPECT_EQ(stacked_lines_height({"a", "", "g", "b"}, measure, 5), 12 + 5 + 15 + 5 + 12);
  EXPECT_EQ(stacked_lines_height({}, measure, 5), 0);
}

TEST(TextFitting, ShortensAtWordBoundariesWithWholeCharacters) {
  struct Case {
    std::string text;
    double max_width;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"Kotona asumista", 200, "Kotona asumista"},
      {"Kotona asumista tukevien palvelujen arviointi", 200, "Kotona asumista…"},
      // Punctuation before the cut is dropped.
      {"Hanke, arviointi ja raportointi", 90, "Hanke…"},
      {"Hanke – arviointi ja raportointi", 90, "Hanke…"},
      // One long word: its first characters, never half a character.
      {"Asumisneuvontalainsäädännön", 50, "Asum…"},
      {"äääääääää", 35, "ää…"},
      {"ä", 1, "ä"},
      {"äb", 1, "ä…"},
  };
  for (const Case& c : cases) {
    std::string out = shorten_with_ellipsis(c.text, c.max_width, ten_per_char());
    EXPECT_EQ(out, c.expected) << c.text;
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(TextFitting, ShrinksUntilTheBlockFitsThenEllipsizes) {
  TextFitBox box;
  box.max_width = 100;
  box.max_lines = 2;
  box.size_px = 20;
  box.min_size_px = 8;
  box.wrap = true;
  const std::string text = "aaaa bbbb cccc dddd";  // 19 characters

  // Two lines of nine characters fit at the full size.
  FittedText two = fit_text_in_box(text, box, half_em_measure());
  EXPECT_EQ(two.size_px, 20);
  EXPECT_EQ(two.lines, (std::vector<std::string>{"aaaa bbbb", "cccc dddd"}));
  EXPECT_FALSE(two.shrunk);

  // One line: 19 characters at half the size must be within 100 pixels;
  // sizes step down by about 5 % (20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10).
  box.max_lines = 1;
  FittedText one = fit_text_in_box(text, box, half_em_measure());
  EXPECT_EQ(one.size_px, 10);
  EXPECT_EQ(one.lines, (std::vector<std::string>{text}));
  EXPECT_TRUE(one.shrunk);
  EXPECT_FALSE(one.shortened);

  // Not even the smallest size fits: the line ends with an ellipsis.
  box.min_size_px = 16;
  FittedText cut = fit_text_in_box(text, box, half_em_measure());
  EXPECT_EQ(cut.size_px, 16);
  EXPECT_EQ(cut.lines, (std::vector<std::string>{"aaaa bbbb…"}));
  EXPECT_TRUE(cut.shortened);

  // The height limits the lines too: two lines of 20 with a gap of 10 are 50.
  box.max_lines = 5;
  box.min_size_px = 20;
  box.line_gap = 10;
  box.max_height = 49;
  FittedText tall = fit_text_in_box(text, box, half_em_measure());
  EXPECT_EQ(tall.lines, (std::vector<std::string>{"aaaa bbbb…"}));
  box.max_height = 50;
  EXPECT_EQ(fit_text_in_box(text, box, half_em_measure()).lines.size(), 2u);

  // Given lines stay lines of their own; without wrapping each is shrunk.
  box.wrap = false;
  box.max_lines = 2;
  box.max_height = 0;
  box.min_size_px = 4;
  FittedText given = fit_text_in_box("aaaa bbbb cccc\nd", box, half_em_measure());
  EXPECT_EQ(given.lines, (std::vector<std::string>{"aaaa bbbb cccc", "d"}));
  EXPECT_LE(given.size_px * 14 / 2, 100);
}

}  // namespace
}  // namespace quor
