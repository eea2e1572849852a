#include "offer/sources/extract.h"

#include "offer/sources/json_io.h"
#include "offer/sources/unicode.h"

namespace quor {

std::string extract_text_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return {};
  std::string text = make_valid_utf8(*bytes);
  return replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
}

std::string extract_text(const std::string& path) {
  size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : to_lower(path.substr(dot));
  if (ext == ".md" || ext == ".csv" || ext == ".txt") return extract_text_file(path);
  return {};
}

}  // namespace quor
