// The work of one offline run in this process: the draft of a tender while
// the language model is unreachable (the deterministic draft), then the
// finalization that the run worker does before it stores the result. The
// tender is the fixture tender repeated to 300 and to 3000 pages. The same
// run through the service, upload and storage included, is measured by
// bench_service_bench.
//
// Run by hand (bench/run_all.sh runs it with the others):
//   bench_offline_draft_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/bench_with_settings.h"
#include "bench/long_tender.h"
#include "offer/analysis/prepared_text.h"
#include "offer/frame/run_result.h"
#include "offer/generation/offer_draft.h"
#include "offer/sources/settings.h"

namespace {

void BM_OfflineDraftAndFinalize(benchmark::State& state) {
  const quor::SourceAssets assets = quor::bench::long_tender(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // As the run worker does: the draft and its finalization share each
    // reading of the sources.
    quor::PreparedTextScope prepared;
    quor::OfferDraftResult draft =
        quor::create_offer_draft("sk-bench-offline", "bench-draft", "bench-polish", assets, "", "fi");
    benchmark::DoNotOptimize(quor::finalize_draft(std::move(draft), assets, ""));
  }
}
BENCHMARK(BM_OfflineDraftAndFinalize)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Model calls go to a closed loopback port and fail at once; nothing is
  // logged or kept.
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "quor_offline_draft_bench";
  ::setenv("QUOR_SALES_OPENAI_BASE_URL", "http://127.0.0.1:9", 1);
  ::setenv("QUOR_SALES_OPENAI_LOG_ENABLED", "0", 1);
  return quor::bench::run_benchmarks_with_settings(argc, argv, data);
}
