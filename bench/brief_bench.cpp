// The cost of reading a tender into the procurement brief, the document
// metadata and the segmented blocks. The tender is the municipal call for
// tenders of the test fixtures, repeated until it is about 300 pages long
// (some 900,000 characters), once as a single document and once split over
// the six documents of a real tender set.
//
// Run by hand from the repository root:
//   bench_brief_bench [--benchmark_filter=Brief]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "offer/analysis/document_meta.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/analysis/tender_segments.h"
#include "offer/sources/json_io.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t PAGE_CHARS = 3000;
constexpr size_t PAGES = 300;

quor::SourceAssets fixture_assets() {
  fs::path dir = "tests/fixtures/tender";
  if (const char* root = std::getenv("QUOR_SOURCE_DIR")) dir = fs::path(root) / dir;
  std::vector<fs::path> files;
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  quor::SourceAssets assets;
  for (const fs::path& file : files) {
    quor::SourceAsset asset;
    asset.name = file.filename().string();
    asset.path = file.string();
    asset.extracted_text = quor::read_file(file).value_or("");
    assets.push_back(std::move(asset));
  }
  if (assets.empty()) {
    quor::SourceAsset asset;
    asset.name = "tarjouspyynto.txt";
    asset.extracted_text =
        "1. Hankinnan kohde\nSelvitetään palvelujen vaikuttavuus.\n• Kartoitetaan nykytila\n"
        "2. Aikataulu\nTyö valmistuu 30.11.2026.\n3. Tarjouksen sisältö\n"
        "• Toteutussuunnitelma, enintään kahdeksan (8) sivua\n";
    assets.push_back(std::move(asset));
  }
  return assets;
}

// Each document repeated until the set holds about 300 pages.
quor::SourceAssets long_tender(bool single_document) {
  quor::SourceAssets assets = fixture_assets();
  size_t total = 0;
  for (const auto& asset : assets) total += asset.extracted_text.size();
  const size_t copies = std::max<size_t>(1, PAGES * PAGE_CHARS / std::max<size_t>(1, total));
  for (auto& asset : assets) {
    std::string text;
    for (size_t i = 0; i < copies; ++i) text += asset.extracted_text + "\f";
    asset.extracted_text = std::move(text);
  }
  if (!single_document) return assets;
  quor::SourceAsset whole = assets.front();
  whole.extracted_text.clear();
  for (const auto& asset : assets) whole.extracted_text += asset.extracted_text;
  return {whole};
}

void BM_Brief(benchmark::State& state) {
  const quor::SourceAssets assets = long_tender(state.range(0) == 1);
  size_t chars = 0;
  for (const auto& asset : assets) chars += asset.extracted_text.size();
  for (auto _ : state) benchmark::DoNotOptimize(quor::extract_procurement_brief(assets));
  state.counters["input_MB"] = static_cast<double>(chars) / 1e6;
}
BENCHMARK(BM_Brief)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DocumentMeta(benchmark::State& state) {
  const quor::SourceAssets assets = long_tender(false);
  for (auto _ : state) benchmark::DoNotOptimize(quor::build_offer_document_meta(assets));
}
BENCHMARK(BM_DocumentMeta)->Unit(benchmark::kMillisecond);

void BM_Segmentation(benchmark::State& state) {
  const quor::SourceAssets assets = long_tender(false);
  for (auto _ : state) benchmark::DoNotOptimize(quor::segment_procurement_blocks(assets));
}
BENCHMARK(BM_Segmentation)->Unit(benchmark::kMillisecond);

void BM_FixtureBrief(benchmark::State& state) {
  const quor::SourceAssets assets = fixture_assets();
  for (auto _ : state) benchmark::DoNotOptimize(quor::extract_procurement_brief(assets));
}
BENCHMARK(BM_FixtureBrief)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
