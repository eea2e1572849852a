/*
 * Tests the stylizer's text clean-up and source reading. It checks that extracted text is split
 * into lines with page numbers, page fractions, separator furniture and thrice-repeated running
 * lines dropped. It also checks heading levels, language guesses and the decision to translate.
 * Finally it reads text out of PPTX and DOCX files built in a temporary folder. Every test calls
 * the functions directly on strings or files, so no server or model call is involved.
 */
#include <gtest/gtest.h>

#include "stylizer/source_text.h"
#include "stylizer/stylized_text.h"
#include "tests/stylizer/stylizer_fixtures.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

// Short wrapper so each expectation reads as text in, lines out.
std::vector<std::string> lines_of(const std::string& text) { return split_stylized_lines(text); }

// The input mixes page-number lines in different cases and wordings ("Sivu 1", "sivu 2 / 3", "PAGE
// 3 of 3"), two fraction lines, a dash rule and a lone bullet. All of them must go.
TEST(StylizedLines, PageNumbersFractionsAndFurnitureAreRemoved) {
  std::string text =
      "\n\nRaportti\n\nEnsimmäinen kappale.\nSivu 1\n1/3\n-----\n•\nToinen kappale.\nsivu 2 / 3\n2/3\n\n\n\n"
      "Kolmas kappale.\nPAGE 3 of 3\n\n";
  // Dropped lines leave no gap, so "Ensimmäinen kappale." and "Toinen kappale." become neighbours.
  // The run of blank lines before "Kolmas kappale." collapses into one empty entry, and the
  // leading and trailing blanks vanish.
  EXPECT_EQ(lines_of(text), (std::vector<std::string>{"Raportti", "", "Ensimmäinen kappale.", "Toinen kappale.", "",
                                                       "Kolmas kappale."}));
  // One fraction line and no page number lines: the fraction is content.
  EXPECT_EQ(lines_of("Suhde\n3/4\nloppu"), (std::vector<std::string>{"Suhde", "3/4", "loppu"}));
}

// The same date-bearing line is placed between content lines, once three times and once twice, to
// find where removal starts.
TEST(StylizedLines, RunningLinesGoOnlyWhenRepeatedThreeTimes) {
  const std::string running = "Luonnos 12.3.2025 - Kuntaliitos";
  std::string three = "A\n" + running + "\nB\n" + running + "\nC\n" + running + "\nD";
  std::string two = "A\n" + running + "\nB\n" + running + "\nC";
  EXPECT_EQ(lines_of(three), (std::vector<std::string>{"A", "B", "C", "D"}));
  // With two copies nothing is removed: A, the line, B, the line and C give five entries.
  EXPECT_EQ(lines_of(two).size(), 5u);
  // Repeated ordinary lines stay.
  EXPECT_EQ(lines_of("Kyllä\nKyllä\nKyllä").size(), 3u);
  // Characters XML cannot hold never survive; tabs and blank runs collapse.
  EXPECT_EQ(lines_of(std::string("a\x01\tb  c\x0B")), (std::vector<std::string>{"a b c"}));
}

// Each case holds the lines, the index of the line judged and the expected level, where 0 means
// not a heading.
TEST(StylizedLines, HeadingLevels) {
  struct Case {
    std::vector<std::string> lines;
    size_t index;
    int level;
  };
  // Per the cases, a first line gets 1, a "1.2" number gets 3 and a single number gets 2. Capitals
  // get 2, "##" gets 2 and "####" gets 3, and the two markdown cases hold even without a blank
  // neighbour.
  const std::vector<Case> cases = {
      {{"Otsikko", "teksti"}, 0, 1},
      {{"x", "", "1.2 Menetelmät", "teksti"}, 2, 3},
      {{"x", "", "2 Tausta", "teksti"}, 2, 2},
      {{"x", "", "Tausta ja tavoitteet.", "teksti"}, 2, 0},   // ends in a point
      {{"x", "", "- Tausta", "teksti"}, 2, 0},               // bullet
      {{"x", "Tausta", "teksti"}, 1, 0},                     // no blank neighbour
      {{"x", "", "YHTEENVETO", "teksti"}, 2, 2},
      {{"x", "", "Hankkeen keskeiset tulokset ja niiden merkitys kunnan palveluille pitkällä", "y"}, 2, 3},
      {{"x", "", "tausta", "teksti"}, 2, 0},                 // lower-case start
      {{"x", "", "## Tausta", "teksti"}, 2, 2},
      {{"x", "#### Syvä", "teksti"}, 1, 3},
      {{"x", "", "2024", "teksti"}, 2, 0},                   // no letter
  };
  for (const Case& c : cases) {
    // Streaming the judged line makes a failing case name itself in the output.
    EXPECT_EQ(guess_heading_level(c.lines, c.index), c.level) << c.lines[c.index];
  }
}

// Each sample sentence is written with common words of one language. A text without such words,
// such as "Budjetti 2025", or an empty text yields no code.
TEST(StylizedLines, LanguageGuessAndTranslationNeed) {
  const std::string fi = "Tämä on raportti, joka kertoo että hanke on edennyt ja myös budjetti on kunnossa.";
  const std::string en = "This is the report of the project and it is on time with the budget.";
  const std::string sv = "Det är en rapport och den har inte kommit för sent till oss på kontoret.";
  EXPECT_EQ(guess_language_code(fi), "fi");
  EXPECT_EQ(guess_language_code(en), "en");
  EXPECT_EQ(guess_language_code(sv), "sv");
  EXPECT_EQ(guess_language_code("Budjetti 2025"), std::nullopt);
  EXPECT_EQ(guess_language_code(""), std::nullopt);

  // A text is sent for translation only when its guessed language differs from the target. An
  // English text with target "de" is not sent.
  EXPECT_FALSE(should_translate_source_text(fi, "fi"));
  EXPECT_TRUE(should_translate_source_text(fi, "en"));
  EXPECT_TRUE(should_translate_source_text(en, "fi"));
  EXPECT_FALSE(should_translate_source_text(en, "de"));
  // Too short to guess: taken as Finnish.
  EXPECT_FALSE(should_translate_source_text("Budjetti 2025", "fi"));
  EXPECT_TRUE(should_translate_source_text("Budjetti 2025", "en"));
  EXPECT_TRUE(should_translate_source_text("Budjetti 2025", "sv"));
}

// Slides are given out of order as 10, 2, 9 and 1. The expected text puts slide 10 last, so
// ordering is numeric and not by name, where "slide10" would sort before "slide2".
TEST(StylizedSources, SlidesInNumberOrderAndDeepDocxText) {
  test::TempDir dir("stylized_sources");
  auto pptx = dir.path() / "deck.pptx";
  ASSERT_TRUE(test::make_pptx(pptx, {{10, {"Kymmenes"}}, {2, {"Toinen", "rivi"}}, {9, {"Yhdeksäs"}}, {1, {}}}));
  // Slides are joined by one blank line. Slide 1 has only an empty paragraph and adds nothing, not
  // even a leading blank line.
  EXPECT_EQ(extract_text_best_effort(pptx.string()), "Toinen\nrivi\n\nYhdeksäs\n\nKymmenes");
  // The stylizer's own extraction reads no slides.
  EXPECT_EQ(stylizer_extract_text(pptx.string()), "");

  // A document whose body is empty gives its header text.
  auto docx = dir.path() / "header_only.docx";
  auto doc = DocxDocument::create_empty();
  // The header part is attached to the document's final section, and its paragraph is appended
  // inside that header directly.
  pugi::xml_node header = add_section_header(*doc, final_section(*doc));
  add_run(Paragraph{header.append_child("w:p")}, "Otsikkorivi");
  // save returns an error text, where empty means the file was written.
  ASSERT_TRUE(doc->save(docx).empty());
  EXPECT_EQ(extract_text_best_effort(docx.string()), "Otsikkorivi");
}

// The NUL is built with an explicit length of 2 so the std::string keeps it. Tab, newline and
// carriage return must survive, while every other control byte and the three-byte sequence before
// "e" are removed.
TEST(StylizedSources, XmlInvalidCharacters) {
  std::string text = std::string("a\x00", 2) + "\x08\x0B\x0C\x1F" + "b\tc\nd\r" + "\xEF\xBF\xBE" + "e";
  EXPECT_EQ(strip_invalid_xml_chars(text), "ab\tc\nd\re");
}

}  // namespace
}  // namespace quor
