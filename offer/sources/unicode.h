// Unicode helpers over UTF-8 std::string: NFC, case mapping, code-point
// counting and cutting, character classes. Invalid UTF-8 is replaced by
// U+FFFD before any of them looks at a text. ASCII takes fast paths that
// give the same bytes as ICU would.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quor {

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string make_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// The code point at byte i (U+FFFD for an ill-formed sequence, as to_u32
// reads it); i moves past it. i must be below s.size().
char32_t next_code_point(std::string_view s, size_t& i);
// Valid UTF-8 with every code point below U+0300: in NFC as it is.
bool is_plain_nfc(std::string_view text);

std::string to_nfc(std::string_view text);
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

std::u32string to_u32(std::string_view text);
std::string to_utf8(std::u32string_view text);
std::string to_utf8(char32_t c);

// Number of code points.
size_t cp_length(std::string_view text);
// At most `count` code points starting at code point `start`.
std::string cp_substr(std::string_view text, size_t start, size_t count = std::string::npos);
// Byte offset of code point index `index` (size() when past the end).
size_t cp_byte_offset(std::string_view text, size_t index);

// Unicode white space (Python's str.isspace: the White_Space characters and
// the four ASCII separators U+001C-U+001F). ASCII is answered here, the
// rest by ICU.
bool is_space_beyond_ascii(char32_t c);
inline bool is_space_cp(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  return is_space_beyond_ascii(c);
}
bool is_alpha_cp(char32_t c);   // letters (Python's str.isalpha)
bool is_alnum_cp(char32_t c);   // letters or digits (Python's str.isalnum)
bool is_upper_cp(char32_t c);
bool is_lower_cp(char32_t c);
bool is_digit_cp(char32_t c);   // decimal digits
char32_t to_upper_cp(char32_t c);
char32_t to_lower_cp(char32_t c);

// Trims Unicode white space at both ends.
std::string trim(std::string_view text);
// Trims the given ASCII characters at both ends.
std::string trim_chars(std::string_view text, std::string_view chars);

// First character (code point) upper-cased, the rest unchanged.
std::string upper_first(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view needle);
// True when text contains any of the needles.
template <typename Range>
bool contains_any(std::string_view text, const Range& needles) {
  for (const auto& n : needles) {
    if (text.find(n) != std::string_view::npos) return true;
  }
  return false;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
// ä and å to a, ö to o (lower case only): how labels and words are compared
// when writers may leave the Nordic letters out.
std::string fold_nordic_letters(std::string_view text);

}  // namespace quor
