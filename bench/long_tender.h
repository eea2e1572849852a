// The tender of the benchmarks: the municipal call for tenders of the test
// fixtures (seven text documents), each document repeated, pages separated
// by form feeds, until the set holds about `pages` pages of 3000 characters.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor::bench {

inline constexpr size_t PAGE_CHARS = 3000;

inline SourceAssets long_tender(size_t pages) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QUOR_BENCH_SOURCE_DIR) / "tests/fixtures/tender")) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  SourceAssets assets;
  size_t total = 0;
  for (const auto& file : files) {
    SourceAsset asset;
    asset.name = file.filename().string();
    asset.path = file.string();
    asset.mime = "text/plain";
    asset.extracted_text = read_file(file).value_or("");
    total += asset.extracted_text.size();
    assets.push_back(std::move(asset));
  }
  const size_t copies = std::max<size_t>(1, pages * PAGE_CHARS / std::max<size_t>(1, total));
  for (SourceAsset& asset : assets) {
    std::string text;
    text.reserve(copies * (asset.extracted_text.size() + 1));
    for (size_t i = 0; i < copies; ++i) text += asset.extracted_text + "\f";
    asset.extracted_text = std::move(text);
  }
  return assets;
}

}  // namespace quor::bench
