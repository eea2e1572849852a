/*
 * Checks that PreparedTextScope memoises text readings. Inside a scope, shared_signal_lines,
 * shared_sentence_tokens and shared_coverage_excerpt give the same results as fresh
 * cleaned_signal_lines, split_sentences and excerpt_with_coverage, and repeat calls on the same
 * text share one result. Outside any scope each call gives a new result. Nested scopes share the
 * outermost scope's memo until that scope ends. excerpt_with_coverage is held to a cut counted in
 * code points, not bytes.
 */
#include "offer/analysis/prepared_text.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "offer/analysis/evidence_index.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Pages with a running header that recurs, Finnish and Swedish prose, a
// no-break space and a lone page counter.
const std::string PAGES =
    "Järvelän kaupunki\nTarjouspyyntö 12/2026\n1. Hankinnan kohde\nSelvitetään asumisen palvelut. "
    "Työ\u00a0alkaa syksyllä.\n1 (2)\f"
    "Järvelän kaupunki\nTarjouspyyntö 12/2026\nUpphandlingen gäller en utredning. Arbetet börjar i höst.\n2 (2)";

TEST(PreparedText, ReadingsInAScopeEqualFreshOnes) {
  const std::vector<std::string> fresh_lines = cleaned_signal_lines(PAGES);
  const std::vector<std::string> fresh_sentences = split_sentences(PAGES);
  PreparedTextScope scope;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the memo
    EXPECT_EQ(*shared_signal_lines(PAGES), fresh_lines);
    const auto read = shared_sentence_tokens(PAGES);
    ASSERT_EQ(read->sentences, fresh_sentences);
    ASSERT_EQ(read->tokens.size(), fresh_sentences.size());
    std::vector<std::string> names(read->vocabulary.size());
    // Inverts the vocabulary into one name per id. This relies on the ids running from zero to one
    // below the vocabulary size.
    for (const auto& [token, id] : read->vocabulary) names[id] = token;
    for (size_t i = 0; i < fresh_sentences.size(); ++i) {
      std::set<std::string> tokens;
      for (uint32_t id : read->tokens[i]) tokens.insert(names[id]);
      // Tokens are compared as sets, so their order and any repeats within a sentence do not
      // matter.
      EXPECT_EQ(tokens, normalize_tokens(fresh_sentences[i])) << fresh_sentences[i];
    }
    EXPECT_FALSE(read->blank);
  }
  EXPECT_EQ(shared_signal_lines(PAGES), shared_signal_lines(PAGES));  // one reading, shared
  // Whitespace only, the no-break space included, reads as blank, and so does the empty string.
  EXPECT_TRUE(shared_sentence_tokens(" \u00a0\n\t")->blank);
  EXPECT_TRUE(shared_sentence_tokens("")->blank);
}

TEST(PreparedText, NothingIsKeptOutsideAScope) {
  EXPECT_NE(shared_signal_lines(PAGES), shared_signal_lines(PAGES));
  std::shared_ptr<const std::vector<std::string>> inner;
  {
    PreparedTextScope outer;
    {
      PreparedTextScope nested;  // shares the outer memo
      inner = shared_signal_lines(PAGES);
    }
    EXPECT_EQ(shared_signal_lines(PAGES), inner);
  }
  // Once the outer scope ends its memo is gone, so a new call no longer returns the pointer that
  // inner still holds.
  EXPECT_NE(shared_signal_lines(PAGES), inner);
}

// The cut as it reads on 32-bit characters.
std::string coverage_on_code_points(std::string_view text, size_t max_chars) {
  std::u32string u = to_u32(text);
  if (u.size() <= max_chars) return std::string(text);
  const size_t part = max_chars / 3;
  const size_t half = u.size() / 2;
  const size_t middle_start = half > part / 2 ? half - part / 2 : 0;
  std::u32string_view view(u);
  const std::string sep = "\n\n...[katkelma]...\n\n";
  return to_utf8(view.substr(0, part)) + sep + to_utf8(view.substr(middle_start, part)) + sep +
         to_utf8(view.substr(u.size() - part));
}

TEST(CoverageExcerpt, SameCutOnBytesAsOnCodePoints) {
  std::string mixed;
  // Each line mixes one-, two-, three- and four-byte UTF-8 characters, so byte positions and code
  // point positions drift apart.
  for (int i = 0; i < 400; ++i) mixed += "Työ ja år\u00a0€ 😀 " + std::to_string(i) + "\n";
  const std::string cases[] = {mixed, PAGES, "ääääää", "a", "", std::string(5000, 'x') + "ö"};
  for (const std::string& text : cases) {
    for (size_t max_chars : {0, 1, 3, 7, 100, 1800, 2201, 2400, 12000}) {
      EXPECT_EQ(excerpt_with_coverage(text, max_chars), coverage_on_code_points(text, max_chars))
          << max_chars << " " << text.substr(0, 20);
      // Each width gets a fresh scope: the first call makes the excerpt and the second must read
      // the same one back.
      PreparedTextScope scope;  // the shared excerpt, made and then read again
      EXPECT_EQ(shared_coverage_excerpt(text, max_chars), coverage_on_code_points(text, max_chars));
      EXPECT_EQ(shared_coverage_excerpt(text, max_chars), coverage_on_code_points(text, max_chars));
    }
  }
}

}  // namespace
}  // namespace quor
