// Plain-text reader (.md, .csv, .txt) and the byte decoding it shares with
// the RTF reader.
#include <filesystem>

#include "offer/sources/extract.h"
#include "offer/sources/json_io.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Windows-1252 0x80..0x9F; the undefined bytes keep their Latin-1 value.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, which covers every value the decoder can produce. For example,
// U+00E9 gives 0xC0|(0xE9>>6) = C3 followed by 0x80|(0xE9&0x3F) = A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  // Bytes at 0x80 and above grow to two or three bytes, so a quarter is reserved as headroom.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char b : bytes) {
    char32_t c = b;
    // Only 0x80..0x9F go through the table; every other byte maps to the code point of the same
    // value.
    if (b >= 0x80 && b < 0xA0) c = CP1252_HIGH[b - 0x80];
    append_utf8(out, c);
  }
  return out;
}

std::string decode_text_bytes(std::string bytes) {
  if (is_valid_utf8(bytes)) {
    // A leading byte-order mark is dropped only from valid UTF-8; input that is not valid UTF-8 is
    // decoded whole as Windows-1252.
    if (starts_with(bytes, "\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
  }
  return decode_windows_1252(bytes);
}

std::string extract_text_file(const std::string& path, size_t max_text_bytes, bool* too_large) {
  return detail::refusing_reader(
      [&](bool& over) -> std::string {
        // Decoding never shrinks the text: a file larger than the limit is
        // refused unread.
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        // If the size cannot be read, the file is still read, and the limit is checked after
        // decoding.
        if (!ec && size > max_text_bytes) {
          over = true;
          return {};
        }
        auto bytes = read_file(path);
        // An unreadable file gives empty text without the over-limit flag.
        if (!bytes) return {};
        std::string text = decode_text_bytes(std::move(*bytes));
        bytes.reset();
        // "\r\n" is replaced before lone "\r", so a CRLF pair becomes one newline and not two.
        if (text.find('\r') != std::string::npos) text = replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
        // A file within the limit can still exceed it after decoding, because each byte at 0x80 or
        // above turns into two or three bytes.
        over = text.size() > max_text_bytes;
        return text;
      },
      too_large);
}

}  // namespace quor
