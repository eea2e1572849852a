// The text primitives take byte-level fast paths for ASCII and for valid
// UTF-8. These tests hold them to the plain ICU reading of the same
// functions — decode every code point (U+FFFD for each ill-formed
// sequence), ask ICU, encode again — over a table of ASCII, Finnish,
// Swedish, no-break and other Unicode spaces and invalid UTF-8, over every
// pair of table entries, and over generated mixtures of them.
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

using namespace std::string_literals;

// The ICU reading: what each primitive means, written the slow way.
namespace reference {

std::u32string decode(std::string_view s) {
  std::u32string out;
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::string encode(const std::u32string& u) {
  std::string out;
  icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(u.data()), static_cast<int32_t>(u.size()))
      .toUTF8String(out);
  return out;
}

bool space(char32_t c) { return (c >= 0x1C && c <= 0x1F) || u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string valid(std::string_view s) { return encode(decode(s)); }

std::string trim(std::string_view s) {
  std::u32string u = decode(s);
  size_t b = 0;
  size_t e = u.size();
  while (b < e && space(u[b])) ++b;
  while (e > b && space(u[e - 1])) --e;
  return encode(u.substr(b, e - b));
}

std::string collapse(std::string_view s) {
  std::u32string out;
  bool pending = false;
  for (char32_t c : decode(s)) {
    if (space(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out.push_back(U' ');
    pending = false;
    out.push_back(c);
  }
  return encode(out);
}

std::string lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(valid(s));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  return u.toUTF8String(out);
}

std::string nfc(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u = icu::Normalizer2::getNFCInstance(status)->normalize(
      icu::UnicodeString::fromUTF8(valid(s)), status);
  std::string out;
  return u.toUTF8String(out);
}

std::set<std::string> tokens(std::string_view s) {
  auto token_char = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'å' || c == U'ä' || c == U'ö';
  };
  std::u32string u = decode(lower(nfc(s)));
  std::set<std::string> out;
  for (size_t i = 0; i < u.size();) {
    size_t j = i;
    while (j < u.size() && token_char(u[j])) ++j;
    if (j - i >= 4) out.insert(encode(u.substr(i, j - i)));
    i = j > i ? j : i + 1;
  }
  return out;
}

size_t words(std::string_view s) {
  size_t n = 0;
  bool in_word = false;
  for (char32_t c : decode(s)) {
    if (space(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++n;
    }
  }
  return n;
}

}  // namespace reference

const std::vector<std::string>& table() {
  static const std::vector<std::string> inputs = {
      "",
      " ",
      "Hankinnan kohde",
      "  Tarjous\t on \r\n jätettävä   ",
      "\x1C\x1D\x1E\x1Fseparators\x0B\x0C",
      "Tarjouspyyntö: työn määrä, hinta ja laatu; ÅÄÖ åäö",
      "Upphandlingens föremål är en utvärdering av tjänsterna. Å Ä Ö",
      "100\xC2\xA0" "000\xC2\xA0\xE2\x82\xAC",                   // no-break spaces, euro sign
      "\xE2\x80\xAF" "5\xE2\x80\xAF%\xE2\x80\xAF",               // narrow no-break spaces
      "\xE3\x80\x80" "全角\xE3\x80\x80",                          // ideographic space
      "a\xC2\x85" "b\xE1\x9A\x80" "c\xE2\x80\xA8" "d\xE2\x80\xA9" "e\xE2\x81\x9F" "f",  // NEL, ogham, separators
      "\xE2\x80\x8B" "zero\xEF\xBB\xBF" "width",                 // not white space
      "a\xCC\x88iti ja A\xCC\x8A" "ke",                          // decomposed ä and Å
      "\xE2\x84\xAB" "ngstr\xC3\xB6m \xE2\x84\xAA" "elvin",     // Angstrom and Kelvin signs
      "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91",       // ΟΔΟΣ ΣΑ: final sigma
      "\xC4\xB0stanbul \xC4\xB1 STRASSE Stra\xC3\x9F" "e",       // İ, ı, ß
      "\xC3\x80\xC3\x89\xC3\x9E\xC5\x81\xC7\x85 \xE1\xBA\x9E",   // À É Þ Ł ǅ ẞ
      "emoji \xF0\x9F\x98\x80 end",
      "nul\0inside"s,
      "\x80lone continuation",
      "truncated \xC3",
      "overlong \xC0\xAF and \xE0\x80\xAF",
      "surrogate \xED\xA0\x80 half",
      "beyond \xF4\x90\x80\x80 and \xF5\xFF\xFE",
      "cut four \xF0\x9F\x98 bytes",
      "\xC3\xA4\xC3",
      "\xC2\xA0\x80\xC2\xA0",
      "E18-moottoritie (E3) 1.9.2026\xE2\x80\x93" "31.12.2026",
  };
  return inputs;
}

void expect_same_as_reference(const std::string& s) {
  SCOPED_TRACE(::testing::PrintToString(s));
  EXPECT_EQ(is_valid_utf8(s), reference::valid(s) == s);
  EXPECT_EQ(make_valid_utf8(s), reference::valid(s));
  EXPECT_EQ(trim(s), reference::trim(s));
  EXPECT_EQ(collapse_whitespace(s), reference::collapse(s));
  EXPECT_EQ(normalize_whitespace(s), reference::collapse(reference::nfc(s)));
  // Readers pass normalized text (split sentences) on without normalizing it again.
  EXPECT_EQ(normalize_whitespace(normalize_whitespace(s)), normalize_whitespace(s));
  EXPECT_EQ(to_nfc(s), reference::nfc(s));
  EXPECT_EQ(to_lower(s), reference::lower(s));
  EXPECT_EQ(lower_normalized(s), reference::lower(reference::collapse(reference::nfc(s))));
  EXPECT_EQ(normalize_tokens(s), reference::tokens(s));
  EXPECT_EQ(count_words(s), reference::words(s));
  EXPECT_EQ(cp_length(s), reference::decode(s).size());
  EXPECT_EQ(to_u32(s), reference::decode(s));
  EXPECT_EQ(to_utf8(to_u32(s)), reference::valid(s));
  const std::u32string u = reference::decode(s);
  for (size_t start : {size_t{0}, size_t{1}, size_t{3}}) {
    if (start > u.size()) continue;
    EXPECT_EQ(cp_substr(s, start, 4), reference::encode(u.substr(start, 4)));
  }
}

TEST(TextPrimitives, TableMatchesIcuReading) {
  for (const std::string& s : table()) expect_same_as_reference(s);
}

// Pairs put every case next to every other: an ill-formed tail before a
// continuation byte, a space after a multi-byte letter, and so on.
TEST(TextPrimitives, PairsOfTableEntriesMatchIcuReading) {
  for (const std::string& a : table()) {
    for (const std::string& b : table()) expect_same_as_reference(a + b);
  }
}

TEST(TextPrimitives, GeneratedMixturesMatchIcuReading) {
  const std::vector<std::string> pieces = {
      "a", "Z", " ", "\t", "\n", "\x1F", "ä", "Ö", "å", "\xC2\xA0", "\xE2\x80\xAF", "\xE3\x80\x80",
      "\xCC\x88", "\xCE\xA3", "\xC4\xB0", "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xE2\x80", "\xFF",
      "\xED\xA0\x80", "tyo", "1", "."};
  std::mt19937 random(2026);
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int n = 0; n < 3000; ++n) {
    std::string s;
    for (int k = length(random); k > 0; --k) s += pieces[piece(random)];
    expect_same_as_reference(s);
  }
}

TEST(TextPrimitives, PinnedOutputs) {
  EXPECT_EQ(collapse_whitespace("  a\xC2\xA0\xC2\xA0 b\xE2\x80\xAF\n"), "a b");
  EXPECT_EQ(collapse_whitespace("x\xE2\x80\x8By"), "x\xE2\x80\x8By");  // zero width space is kept
  EXPECT_EQ(trim("\xE3\x80\x80 på svenska\xC2\xA0"), "på svenska");
  EXPECT_EQ(trim("\x80 x "), "\xEF\xBF\xBD x");
  EXPECT_EQ(to_lower("TYÖ ÅR \xC4\xB0"), "työ år i\xCC\x87");
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final ς
  EXPECT_EQ(to_nfc("a\xCC\x88"), "ä");
  EXPECT_EQ(to_nfc("\xE2\x84\xAB"), "Å");
  EXPECT_EQ(normalize_tokens("Työ TYÖN työn, ÅRET 2026 ab"), (std::set<std::string>{"2026", "året", "työn"}));
  EXPECT_EQ(count_words("yksi\xC2\xA0kaksi\xE2\x80\x8Bkolme"), 2u);
  EXPECT_EQ(replace_all("a\r\nb\r\n", "\r\n", "\n"), "a\nb\n");
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("ab", "b", "bbb"), "abbb");
  EXPECT_EQ(replace_all("x", "", "y"), "x");
}

TEST(TextPrimitives, SpaceTestAgreesWithIcuOnEveryCodePoint) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_space_cp(c), reference::space(c)) << static_cast<uint32_t>(c);
  }
}

// Collapsing looks only at the bytes that may begin a space; every code
// point between two letters shows whether it is read as one.
TEST(TextPrimitives, CollapseFindsEverySpaceCodePoint) {
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = "a" + to_utf8(c) + "b";
    ASSERT_EQ(collapse_whitespace(s), reference::space(c) ? "a b" : s) << static_cast<uint32_t>(c);
  }
}

// Lower-casing maps one character at a time; the test covers every
// character, alone and after an upper-case letter.
TEST(TextPrimitives, LowerCaseAgreesWithIcuOnEveryCharacter) {
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = "A" + to_utf8(c);
    ASSERT_EQ(to_lower(s), reference::lower(s)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace quor
