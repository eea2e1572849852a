#include "offer/sources/unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace quor {

namespace {

// Decodes one code point at i; returns U+FFFD and advances one byte on error.
char32_t decode_at(std::string_view s, size_t& i) {
  int32_t idx = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), idx, static_cast<int32_t>(s.size()), c);
  i = static_cast<size_t>(idx);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    int32_t idx = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), idx, static_cast<int32_t>(bytes.size()), c);
    if (c < 0) return false;
    i = static_cast<size_t>(idx);
  }
  return true;
}

std::string make_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = decode_at(bytes, i);
    out += to_utf8(c);
  }
  return out;
}

std::string to_nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return make_valid_utf8(text);
  std::string valid = make_valid_utf8(text);
  icu::UnicodeString u = to_icu(valid);
  if (nfc->isNormalized(u, status) && U_SUCCESS(status)) return valid;
  status = U_ZERO_ERROR;
  icu::UnicodeString out = nfc->normalize(u, status);
  if (U_FAILURE(status)) return valid;
  return from_icu(out);
}

std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = to_icu(make_valid_utf8(text));
  u.toLower(icu::Locale::getRoot());
  return from_icu(u);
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
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) out += to_utf8(c);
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

bool is_space_cp(char32_t c) {
  if (c >= 0x1C && c <= 0x1F) return true;  // Python counts the separators
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}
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
  std::u32string u = to_u32(text);
  size_t b = 0;
  size_t e = u.size();
  while (b < e && is_space_cp(u[b])) ++b;
  while (e > b && is_space_cp(u[e - 1])) --e;
  return to_utf8(std::u32string_view(u).substr(b, e - b));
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
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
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
