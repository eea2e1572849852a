/*
 * Builds a SourceAsset record from an uploaded file on disk, and converts single records and lists
 * of them to and from JSON. read_source_asset fills the name, absolute path, MIME type, extracted
 * text and word count in that order: the path is resolved first, since both the MIME lookup and
 * extract_text work from it. The JSON readers are lenient: a value that is not an array gives an
 * empty list, and items that are not objects are skipped.
 */
#include "offer/sources/source_asset.h"

#include <array>
#include <utility>

#include "offer/sources/extract.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

Json to_json(const SourceAsset& a) { return to_json(a, a.extracted_text); }

// The given text takes the record's own text in the "extracted_text" key; all other fields come
// from the record unchanged.
Json to_json(const SourceAsset& a, std::string_view extracted_text) {
  Json j = Json::object();
  j["name"] = a.name;
  j["path"] = a.path;
  j["mime"] = a.mime;
  j["extracted_text"] = extracted_text;
  j["word_count"] = a.word_count;
  return j;
}

SourceAsset source_asset_from_json(const Json& v) {
  SourceAsset a;
  a.name = json_text(v, "name");
  a.path = json_text(v, "path");
  a.mime = json_text(v, "mime");
  a.extracted_text = json_text(v, "extracted_text");
  a.word_count = json_int(v, "word_count");
  return a;
}

Json to_json(const SourceAssets& assets) {
  Json j = Json::array();
  for (const SourceAsset& a : assets) j.push_back(to_json(a));
  return j;
}

SourceAssets source_assets_from_json(const Json& value) {
  SourceAssets out;
  // Anything but an array, including null, yields an empty list rather than an error.
  if (!value.is_array()) return out;
  for (const Json& item : value) {
    // Non-object entries are skipped, so the result can be shorter than the JSON array.
    if (item.is_object()) out.push_back(source_asset_from_json(item));
  }
  return out;
}

std::string mime_type_for(const std::string& file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> TYPES = {{
      {".md", "text/markdown"},
      {".csv", "text/csv"},
      {".pdf", "application/pdf"},
      {".rtf", "application/rtf"},
      {".txt", "text/plain"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  }};
  // rfind takes the last dot, so "offer.v2.PDF" gives ".PDF", which is lowered to ".pdf" and
  // matches "application/pdf".
  size_t dot = file_name.rfind('.');
  // A name with no dot at all falls back to the generic binary type.
  if (dot == std::string::npos) return "application/octet-stream";
  std::string ext = to_lower(file_name.substr(dot));
  for (const auto& [e, type] : TYPES) {
    if (ext == e) return std::string(type);
  }
  return "application/octet-stream";
}

SourceAsset read_source_asset(const std::filesystem::path& stored_file) {
  SourceAsset asset;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(stored_file, ec);
  // If the absolute path cannot be formed, the path is kept as given, so the record may hold a
  // relative path.
  if (ec) absolute = stored_file;
  asset.name = stored_file.filename().string();
  // lexically_normal removes "." and ".." segments without touching the disk, so
  // "/d/runs/x/../in/a.pdf" becomes "/d/runs/in/a.pdf".
  asset.path = absolute.lexically_normal().string();
  asset.mime = mime_type_for(asset.name);
  // Text is extracted from the normalized path stored in the record, not from the argument.
  asset.extracted_text = extract_text(asset.path);
  asset.word_count = static_cast<long long>(count_words(asset.extracted_text));
  return asset;
}

}  // namespace quor
