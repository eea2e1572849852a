// Test support: the files of the Finnish municipal tender of
// tests/fixtures/tender as source assets, in name order. Needs nothing but
// the source readers, so every test program may use it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

#include "offer/sources/source_asset.h"

namespace quor::test {

inline std::filesystem::path tender_fixture_dir() { return std::filesystem::path(QUOR_SOURCE_DIR) / "tests/fixtures/tender"; }

inline SourceAssets tender_fixture_assets() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(tender_fixture_dir())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  SourceAssets out;
  for (const auto& f : files) out.push_back(read_source_asset(f));
  return out;
}

}  // namespace quor::test
