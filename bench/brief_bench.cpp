// The cost of reading a tender into the procurement brief (and the offer
// plan built from it), the document metadata and the segmented blocks, in
// this process. The tender is the municipal call for tenders of the test
// fixtures, repeated until it is about 300 pages long (some 900,000
// characters), as the seven documents of the tender set and, for the
// brief, also joined into a single document.
//
// Run by hand (bench/run_all.sh runs it with the others):
//   bench_brief_bench [--benchmark_filter=Brief]
#include <benchmark/benchmark.h>

#include "bench/long_tender.h"
#include "offer/analysis/document_meta.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/analysis/tender_segments.h"
#include "offer/planning/offer_plan.h"

namespace {

constexpr size_t PAGES = 300;

quor::SourceAssets tender(bool single_document) {
  quor::SourceAssets assets = quor::bench::long_tender(PAGES);
  if (!single_document) return assets;
  quor::SourceAsset whole = assets.front();
  whole.extracted_text.clear();
  for (const auto& asset : assets) whole.extracted_text += asset.extracted_text;
  return {whole};
}

void BM_Brief(benchmark::State& state) {
  const quor::SourceAssets assets = tender(state.range(0) == 1);
  size_t chars = 0;
  for (const auto& asset : assets) chars += asset.extracted_text.size();
  for (auto _ : state) benchmark::DoNotOptimize(quor::extract_procurement_brief(assets));
  state.counters["input_MB"] = static_cast<double>(chars) / 1e6;
}
BENCHMARK(BM_Brief)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// What a run does before drafting: the brief, then the plan from it.
void BM_BriefAndPlan(benchmark::State& state) {
  const quor::SourceAssets assets = tender(false);
  for (auto _ : state) {
    quor::ProcurementBrief brief = quor::extract_procurement_brief(assets);
    benchmark::DoNotOptimize(quor::build_offer_plan(brief, assets, "fi"));
  }
}
BENCHMARK(BM_BriefAndPlan)->Unit(benchmark::kMillisecond);

void BM_DocumentMeta(benchmark::State& state) {
  const quor::SourceAssets assets = tender(false);
  for (auto _ : state) benchmark::DoNotOptimize(quor::build_offer_document_meta(assets));
}
BENCHMARK(BM_DocumentMeta)->Unit(benchmark::kMillisecond);

void BM_Segmentation(benchmark::State& state) {
  const quor::SourceAssets assets = tender(false);
  for (auto _ : state) benchmark::DoNotOptimize(quor::segment_procurement_blocks(assets));
}
BENCHMARK(BM_Segmentation)->Unit(benchmark::kMillisecond);

void BM_FixtureBrief(benchmark::State& state) {
  const quor::SourceAssets assets = quor::bench::long_tender(0);
  for (auto _ : state) benchmark::DoNotOptimize(quor::extract_procurement_brief(assets));
}
BENCHMARK(BM_FixtureBrief)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
