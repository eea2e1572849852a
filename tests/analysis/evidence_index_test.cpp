/*
 * Tests of build_evidence_index, which turns extracted asset text into numbered sentence excerpts
 * E1, E2 and so on, each with sorted lower-case tokens. The same file tests the page-cleaning
 * helpers: the coverage excerpt, the noise-line test and removal of repeated headers. The
 * sentences come from plain_sentences, so each one is distinct and its number traces back to its
 * position in the text.
 */
#include "offer/analysis/evidence_index.h"

#include <string>

#include <gtest/gtest.h>

#include "offer/sources/unicode.h"

namespace quor {
namespace {

SourceAsset asset(std::string name, std::string text) {
  SourceAsset a;
  a.name = std::move(name);
  a.extracted_text = std::move(text);
  return a;
}

// n sentences "Lause numero kolme kertoo asiasta." with a distinct word each.
std::string plain_sentences(size_t n, size_t offset = 0) {
  // Each sentence gets a letter cycling from a to z and a number starting at 10000 plus offset, so
  // every excerpt differs and shows its position.
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += "Tavallinen lause kertoo asiasta " + std::string(1, static_cast<char>('a' + (i + offset) % 26)) +
           "x" + std::to_string(10000 + i + offset) + ". ";
  }
  return out;
}

TEST(EvidenceIndex, ShortDocumentIsTakenWhole) {
  std::string text = plain_sentences(8) + "Lyhyt.";
  EvidenceIndex index = build_evidence_index({asset("tarjouspyyntö.pdf", text)});
  ASSERT_EQ(index.size(), 8u);  // the 6-character sentence is too short
  EXPECT_EQ(index.front().id, "E1");
  EXPECT_EQ(index.back().id, "E8");
  EXPECT_EQ(index.front().source_file, "tarjouspyyntö.pdf");
  EXPECT_EQ(index.front().excerpt, "Tavallinen lause kertoo asiasta ax10000.");
  // Tokens are lowercased and sorted, and the final period is not part of any token.
  EXPECT_EQ(index.front().tokens,
            (std::vector<std::string>{"asiasta", "ax10000", "kertoo", "lause", "tavallinen"}));
}

TEST(EvidenceIndex, BinsKeepOnePlainSentenceEach) {
  // 90 sentences: limit 30, 6 bins of 15. Only the early and late position
  // bonuses separate the plain sentences.
  std::string text = plain_sentences(40);
  text += "Hankinnan kohde on arviointi. ";  // priority term: taken despite its bin
  text += plain_sentences(49, 40);
  EvidenceIndex index = build_evidence_index({asset("a.txt", text)});
  std::vector<std::string> excerpts;
  // The expected list is in text order: positions 0 to 4 and 15, the priority sentence at 40, then
  // 45, 68 and 75. That makes ten excerpts in all, with ids given in that output order.
  for (const EvidenceItem& item : index) excerpts.push_back(item.excerpt);
  // Bins 0..5 give their best (earliest among equals) sentence; the priority
  // sentence joins bin 2; the top-up then fills to ten in text order.
  std::vector<std::string> expected;
  for (int n : {10000, 10001, 10002, 10003, 10004, 10015}) {
    expected.push_back("Tavallinen lause kertoo asiasta " + std::string(1, static_cast<char>('a' + (n - 10000) % 26)) +
                       "x" + std::to_string(n) + ".");
  }
  expected.push_back("Hankinnan kohde on arviointi.");
  for (int n : {10044, 10067, 10074}) {
    expected.push_back("Tavallinen lause kertoo asiasta " + std::string(1, static_cast<char>('a' + (n - 10000) % 26)) +
                       "x" + std::to_string(n) + ".");
  }
  EXPECT_EQ(excerpts, expected);
  for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(index[i].id, "E" + std::to_string(i + 1));
}

TEST(EvidenceIndex, IdsContinueAcrossDocumentsAndIndexIsCut) {
  SourceAsset by_path;
  by_path.path = "/tmp/run/inputs/liite.docx";
  by_path.extracted_text = plain_sentences(3);
  SourceAssets assets = {asset("a.txt", plain_sentences(5)), asset("tyhjä.txt", "  \n "), by_path,
                         SourceAsset{}};
  EvidenceIndex index = build_evidence_index(assets);
  // Five sentences from the first asset and three from the path-only asset make 8; the blank asset
  // and the empty record add none. The path-only asset is named by its file name.
  ASSERT_EQ(index.size(), 8u);
  EXPECT_EQ(index[5].id, "E6");
  EXPECT_EQ(index[5].source_file, "liite.docx");

  SourceAssets many(20, asset("", plain_sentences(12)));
  many[0].path = "";
  EvidenceIndex cut = build_evidence_index(many);
  // Twenty assets of 12 sentences give 240, cut to the maximum, and the last id is still E120. An
  // asset with neither a name nor a path is labelled "source".
  EXPECT_EQ(cut.size(), EVIDENCE_INDEX_MAX_ITEMS);
  EXPECT_EQ(cut.front().source_file, "source");
  EXPECT_EQ(cut.back().id, "E120");
}

TEST(EvidenceIndex, RoundTripsAndSurvivesHostileText) {
  EvidenceIndex index = build_evidence_index({asset("a.txt", plain_sentences(3))});
  // The JSON round trip gives an equal index, and a JSON string reads back as an empty index.
  EXPECT_EQ(evidence_index_from_json(to_json(index)), index);
  EXPECT_EQ(dump_json(to_json(index[0]), -1).substr(0, 45), R"({"id":"E1","source_file":"a.txt","excerpt":"T)");
  EXPECT_TRUE(evidence_index_from_json(Json("x")).empty());

  std::string unbroken(1 << 20, 'k');  // one sentence, cut
  // A megabyte with no sentence break becomes one excerpt, cut to EVIDENCE_EXCERPT_MAX_CHARS code
  // points.
  EvidenceIndex big = build_evidence_index({asset("a.txt", unbroken)});
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(cp_length(big[0].excerpt), EVIDENCE_EXCERPT_MAX_CHARS);
  EXPECT_TRUE(build_evidence_index({asset("a.txt", "\xFF\xFE\xF0\x9F\x98\x80")}).empty());
}

TEST(CoverageExcerpt, BeginningMiddleEnd) {
  std::string text = std::string(4000, 'a') + std::string(4001, 'b') + std::string(4000, 'c');
  std::string out = excerpt_with_coverage(text);
  const std::string sep = "\n\n...[katkelma]...\n\n";
  // The input has 12001 characters. Each of the three parts keeps 4000, so one b from the middle
  // run is lost, and the marker joins the parts.
  EXPECT_EQ(out, std::string(4000, 'a') + sep + std::string(4000, 'b') + sep + std::string(4000, 'c'));
  EXPECT_EQ(excerpt_with_coverage("lyhyt", 5), "lyhyt");
  // The limit counts code points, not bytes: six two-byte ä letters with a limit of 3 give one
  // letter per part.
  EXPECT_EQ(excerpt_with_coverage("ääääää", 3), "ä" + sep + "ä" + sep + "ä");
}

TEST(NoiseLines, Table) {
  struct Case {
    const char* line;
    bool noise;
  } cases[] = {
      {"", true},          {"   ", true},         {"TARJOUSPYYNTÖ", true},  {"tarjouspyynto", true},
      {"3 (12)", true},    {"3(12)", true},       {"15.3.2026", true},      {"ABC-123-2026", true},
      {"12 / 2026", true}, {"Helmikuu 2026", false}, {"abc-123-2026", false},
      {"1234567890.12345678", false},  // number run longer than 16
      {"Tarjouspyyntö koskee", false},
  };
  // Document-name forms in capitals or without accents, page counters with or without a space,
  // bare dates, upper-case reference codes and slash dates are noise. A month name with a year, a
  // lower-case code and an over-long number run are not.
  for (const Case& c : cases) EXPECT_EQ(is_noise_line(c.line), c.noise) << c.line;
}

TEST(SignalLines, RepeatedHeadersRemoved) {
  std::string header = "Tarjouspyyntö | Selvitys 2026";
  std::string text = header + "\nEnsimmäinen sivu\n1 (2)\nKelloportinkatu 1, 33100 Tampere\f" + header +
                     "\n  Toinen   sivu \nKelloportinkatu 1, 33100 Tampere\nFinland\f\f";
  std::set<std::string> noise = repeated_page_noise_lines(text);
  // A line seen on two form-feed pages becomes noise. Spacing inside kept lines is collapsed, the
  // page counter is dropped as ordinary noise, and "Finland", found on one page only, stays.
  EXPECT_EQ(noise, (std::set<std::string>{header, "Kelloportinkatu 1, 33100 Tampere"}));
  EXPECT_EQ(cleaned_signal_lines(text),
            (std::vector<std::string>{"Ensimmäinen sivu", "Toinen sivu", "Finland"}));

  // On one page only, the same header is kept.
  std::string single = header + "\nSisältö\n2 (2)";
  EXPECT_TRUE(repeated_page_noise_lines(single).empty());
  EXPECT_EQ(cleaned_signal_lines(single), (std::vector<std::string>{header, "Sisältö"}));

  std::string pages = "x\nFinland\nhansel.fi\f\fy\nFinland\nhansel.fi\nHANSEL.FI";
  EXPECT_EQ(repeated_page_noise_lines(pages), (std::set<std::string>{"Finland", "hansel.fi"}));
  EXPECT_TRUE(cleaned_signal_lines("").empty());
}

}  // namespace
}  // namespace quor
