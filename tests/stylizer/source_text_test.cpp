/*
 * Tests the source-text helpers. They cover normalizing output-kind aliases, choosing memo or
 * report from word count, heading count and report keywords, counting headings, and the structure
 * score that picks the transformation mode. words joins n copies of a word with single spaces, so
 * words(17) has exactly 17 words.
 */
#include <gtest/gtest.h>

#include "stylizer/source_text.h"

namespace quor {
namespace {

std::string words(int n, const std::string& word = "sana") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + word;
  return out;
}

TEST(OutputKinds, AliasesNormalize) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "auto"},
      {"  Memo ", "memo"},
      {"Stilisoitu (1:1)", "stylized"},
      {"stylized-1to1", "stylized"},
      {"STILISOI   1:1", "stylized"},
      {"Stilisoitu (käännös)", "stylized_plus"},
      {"stylized plus", "stylized_plus"},
      {"stilisoi", "stylized_plus"},
      {"jotain muuta", "jotain muuta"},
  };
  // Input is trimmed, lowercased and has its spaces collapsed. The Finnish and English aliases map
  // to stylized or stylized_plus, and an unrecognized value comes back as it is.
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_output_kind_input(in), out) << in;
  EXPECT_TRUE(is_style_only_output_kind("Stilisoitu (1:1)"));
  EXPECT_TRUE(is_style_only_output_kind("stilisoi+"));
  EXPECT_FALSE(is_style_only_output_kind("memo"));
}

TEST(OutputKinds, MemoOrReport) {
  // In auto mode, 2500 words is a report on its own. At 1200 words, eight headings are needed.
  // With a report word in the text, 700 words is enough but 699 is not.
  EXPECT_EQ(resolve_output_kind("auto", 2500, 0, ""), "report");
  EXPECT_EQ(resolve_output_kind("auto", 1200, 8, ""), "report");
  EXPECT_EQ(resolve_output_kind("auto", 1200, 7, ""), "memo");
  EXPECT_EQ(resolve_output_kind("auto", 700, 0, "Tämä tutkimusraportti kertoo"), "report");
  EXPECT_EQ(resolve_output_kind("auto", 699, 0, "Tämä raportti kertoo"), "memo");
  // Whole words only.
  EXPECT_EQ(resolve_output_kind("auto", 900, 0, "raportointi"), "memo");
  EXPECT_EQ(resolve_output_kind("report", 10, 0, ""), "report");
  // Any kind other than report, here an unknown one, resolves to memo.
  EXPECT_EQ(resolve_output_kind("whatever", 10, 0, ""), "memo");
}

TEST(SourceReading, HeadingsAndStructureScore) {
  // Numbered, numbered-dotted, markdown, all-caps and colon-ended headings count, five in all. A
  // plain sentence and a bare year do not.
  EXPECT_EQ(count_headings("1 Johdanto\n1.2 Tausta\n## Otsikko\nYHTEENVETO\nTämä on tavallinen lause.\n"
                           "LOPPUSANAT:\n2024\n"),
            5u);
  // Text with only whitespace scores exactly zero.
  EXPECT_EQ(compute_structure_score("  \n "), 0.0);
  // Headed paragraphs of 18-word sentences score high; one long run-on line low.
  std::string structured;
  for (int i = 1; i <= 8; ++i) {
    structured += std::to_string(i) + " Osio\n\n" + words(17) + ". " + words(17) + ".\n\n";
  }
  double high = compute_structure_score(structured);
  EXPECT_GE(high, 0.7);
  EXPECT_LE(high, 1.0);
  // The high score chooses style_polish, and the low score below 0.7 chooses deep_rewrite.
  EXPECT_EQ(resolve_transformation_mode(high), "style_polish");
  // Three hundred words on one line, with no headings or sentence breaks, give the low score.
  double low = compute_structure_score(words(300));
  EXPECT_LT(low, 0.7);
  EXPECT_EQ(resolve_transformation_mode(low), "deep_rewrite");
}

}  // namespace
}  // namespace quor
