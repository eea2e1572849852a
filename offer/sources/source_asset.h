// The source asset: one uploaded document with its extracted text. The list
// keeps the upload order, unsupported files left out; it passes unchanged
// from the upload handlers to the worker and the generation pipeline.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

struct SourceAsset {
  std::string name;            // stored file name in the run's inputs folder
  std::string path;            // absolute path of the stored file
  std::string mime;            // MIME type of the stored name's extension
  std::string extracted_text;  // text as produced by extract_text
  long long word_count = 0;    // count_words(extracted_text)
};

using SourceAssets = std::vector<SourceAsset>;

Json to_json(const SourceAsset& asset);
// The same with `extracted_text` standing in for the asset's own text.
Json to_json(const SourceAsset& asset, std::string_view extracted_text);
SourceAsset source_asset_from_json(const Json& value);
Json to_json(const SourceAssets& assets);
SourceAssets source_assets_from_json(const Json& value);

// The record of a stored upload: its file name, absolute path, MIME type,
// extracted text (extract_text) and word count (count_words). A file that
// cannot be read gives empty text and zero words.
SourceAsset read_source_asset(const std::filesystem::path& stored_file);

// The platform's MIME type for a file name's extension,
// "application/octet-stream" when unknown.
std::string mime_type_for(const std::string& file_name);

}  // namespace quor
