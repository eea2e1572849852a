#include "offer/sources/unicode.h"

#include <cstdint>
#include <cstring>

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace quor {

namespace {

// Decodes one code point at i; returns U+FFFD and advances past the
// ill-formed bytes on error.
char32_t decode_at(std::string_view s, size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int32_t idx = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), idx, static_cast<int32_t>(s.size()), c);
  i = static_cast<size_t>(idx);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// Decodes the code point at i of text known to be valid UTF-8.
char32_t decode_valid_at(std::string_view s, size_t& i) {
  int32_t idx = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT_UNSAFE(reinterpret_cast<const uint8_t*>(s.data()), idx, c);
  i = static_cast<size_t>(idx);
  return static_cast<char32_t>(c);
}

// Start of the code point that ends at e (valid UTF-8, e > 0).
size_t previous_code_point_start(std::string_view s, size_t e) {
  size_t b = e - 1;
  while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
  return b;
}

// Length of the run of ASCII bytes from i, eight at a time.
size_t ascii_run_end(std::string_view s, size_t i) {
  const size_t n = s.size();
  while (i + 8 <= n) {
    uint64_t chunk;
    std::memcpy(&chunk, s.data() + i, 8);
    if (chunk & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

struct Utf8Scan {
  bool valid = true;
  // Every code point is below U+0300, where every text is in NFC (no
  // character there decomposes, and none combines with what precedes it).
  bool below_combining_marks = true;
};

Utf8Scan scan_utf8(std::string_view s) {
  Utf8Scan scan;
  const int32_t n = static_cast<int32_t>(s.size());
  size_t i = ascii_run_end(s, 0);
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) >= 0xCC) scan.below_combining_marks = false;
    int32_t idx = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), idx, n, c);
    if (c < 0) {
      scan.valid = false;
      return scan;
    }
    i = ascii_run_end(s, static_cast<size_t>(idx));
  }
  return scan;
}

// Writes c's UTF-8 bytes (U+FFFD for a surrogate or a value beyond
// Unicode) and returns how many there are, at most four.
size_t encode_utf8(char32_t c, char* out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t c) {
  char encoded[4];
  out.append(encoded, encode_utf8(c, encoded));
}

icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// The text itself when it is valid UTF-8, else its repaired copy kept in
// `repaired`.
std::string_view valid_view(std::string_view text, std::string& repaired) {
  if (is_valid_utf8(text)) return text;
  repaired = make_valid_utf8(text);
  return repaired;
}

// ICU's full lower-case mapping of valid text, root locale.
std::string icu_lower(std::string_view valid) {
  icu::UnicodeString u = to_icu(valid);
  u.toLower(icu::Locale::getRoot());
  return from_icu(u);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return scan_utf8(bytes).valid; }

char32_t next_code_point(std::string_view s, size_t& i) { return decode_at(s, i); }

bool is_plain_nfc(std::string_view text) {
  const Utf8Scan scan = scan_utf8(text);
  return scan.valid && scan.below_combining_marks;
}

std::string make_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) append_utf8(out, decode_at(bytes, i));
  return out;
}

std::string to_nfc(std::string_view text) {
  std::string repaired;
  std::string_view valid = text;
  const Utf8Scan scan = scan_utf8(text);
  if (!scan.valid) {
    repaired = make_valid_utf8(text);
    valid = repaired;
  } else if (scan.below_combining_marks) {
    return std::string(text);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(valid);
  const icu::StringPiece piece(valid.data(), static_cast<int32_t>(valid.size()));
  if (nfc->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(valid);
  status = U_ZERO_ERROR;
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  nfc->normalizeUTF8(0, piece, sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(valid);
  return out;
}

std::string to_lower(std::string_view text) {
  // Written through a pointer into a string kept at least as long as what
  // is written plus the bytes still to read (a lower case may be longer
  // than its capital, so the room grows when one is).
  const size_t n = text.size();
  std::string out(n, '\0');
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    char* o = out.data() + written;
    const size_t start = i;
    for (; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) break;
      *o++ = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
    }
    written += i - start;
    if (i >= n) break;
    // Every character but two lower-cases on its own, to its simple lower
    // case; İ (U+0130, to "i" and a combining dot) and Σ (U+03A3, final or
    // not by its neighbours) send the whole text through ICU. Ill-formed
    // bytes decode to U+FFFD, which is its own lower case.
    const char32_t cp = decode_at(text, i);
    if (cp == 0x0130 || cp == 0x03A3) return icu_lower(make_valid_utf8(text));
    char encoded[4];
    const size_t length = encode_utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))), encoded);
    if (written + length + (n - i) > out.size()) out.resize(written + length + (n - i));
    std::memcpy(out.data() + written, encoded, length);
    written += length;
  }
  out.resize(written);
  return out;
}

std::string to_upper(std::string_view text) {
  icu::UnicodeString u = to_icu(make_valid_utf8(text));
  u.toUpper(icu::Locale::getRoot());
  return from_icu(u);
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) out.push_back(decode_at(text, i));
  return out;
}

std::string to_utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

size_t cp_length(std::string_view text) {
  size_t n = 0;
  size_t i = 0;
  while (i < text.size()) {
    decode_at(text, i);
    ++n;
  }
  return n;
}

size_t cp_byte_offset(std::string_view text, size_t index) {
  size_t i = 0;
  size_t n = 0;
  while (i < text.size() && n < index) {
    decode_at(text, i);
    ++n;
  }
  return i;
}

std::string cp_substr(std::string_view text, size_t start, size_t count) {
  size_t b = cp_byte_offset(text, start);
  if (count == std::string::npos) return make_valid_utf8(text.substr(b));
  size_t e = b + cp_byte_offset(text.substr(b), count);
  return make_valid_utf8(text.substr(b, e - b));
}

bool is_space_beyond_ascii(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_alpha_cp(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
bool is_alnum_cp(char32_t c) {
  return u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c)) ||
         u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool is_upper_cp(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool is_lower_cp(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }
bool is_digit_cp(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }
char32_t to_upper_cp(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
char32_t to_lower_cp(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

std::string trim(std::string_view text) {
  std::string repaired;
  std::string_view valid = valid_view(text, repaired);
  size_t b = 0;
  size_t e = valid.size();
  while (b < e) {
    size_t next = b;
    if (!is_space_cp(decode_valid_at(valid, next))) break;
    b = next;
  }
  while (e > b) {
    size_t start = previous_code_point_start(valid, e);
    size_t at = start;
    if (!is_space_cp(decode_valid_at(valid, at))) break;
    e = start;
  }
  return std::string(valid.substr(b, e - b));
}

std::string trim_chars(std::string_view text, std::string_view chars) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && chars.find(text[b]) != std::string_view::npos) ++b;
  while (e > b && chars.find(text[e - 1]) != std::string_view::npos) --e;
  return std::string(text.substr(b, e - b));
}

std::string upper_first(std::string_view text) {
  if (text.empty()) return {};
  size_t i = 0;
  char32_t c = decode_at(text, i);
  // Full case mapping for the first character (ß stays ß, as in title-casing).
  std::string first = to_upper(to_utf8(c));
  return first + make_valid_utf8(text.substr(i));
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  size_t hit = from.empty() ? std::string_view::npos : text.find(from);
  if (hit == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(to.size() > from.size() ? text.size() + text.size() / 8 : text.size());
  size_t pos = 0;
  while (hit != std::string_view::npos) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
    hit = text.find(from, pos);
  }
  out.append(text.substr(pos));
  return out;
}

std::string fold_nordic_letters(std::string_view text) {
  std::string out = replace_all(text, "ä", "a");
  out = replace_all(out, "å", "a");
  return replace_all(out, "ö", "o");
}

}  // namespace quor
