// The offer export measured in-process: the 60-page payload rendered on the
// built template and saved, without and with the work-plan page-limit check
// (which renders the saved document to PDF with LibreOffice and reads its
// pages with pdftotext). The check's first call also creates LibreOffice's
// private profile (in a fresh data folder); it is reported apart
// ("first_call_s"), and the iterations measure the reused profile. python-docx's time for the same
// content, in-process and as a whole process, is measured beside these by
// bench/run_all.sh (python_docx_same_content.py, bench_export_process).
//
//   bench_export_bench   (from the repository root)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/bench_with_settings.h"
#include "bench/sixty_page_offer.h"
#include "offer/rendering/offer_export.h"
#include "offer/sources/json_io.h"
#include "offer/sources/settings.h"

namespace {

std::filesystem::path bench_dir() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "quor_export_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// One export into a fresh run folder; the check's status in `status`.
bool export_once(const quor::Json& payload, benchmark::State& state, std::string* status = nullptr) {
  std::filesystem::path dir = bench_dir() / "run";
  std::filesystem::remove_all(dir);
  quor::OfferExportResult result =
      quor::generate_offer_docx_with_template(dir, payload, quor::bench::built_offer_template());
  if (!result.path) {
    state.SkipWithError(result.error.value_or("export failed").c_str());
    return false;
  }
  if (status) {
    *status = quor::json_text(quor::read_json_file(dir / "work_plan_page_validation.json").value_or(quor::Json()),
                              "status");
  }
  return true;
}

void BM_OfferExport60Pages(benchmark::State& state) {
  const quor::Json payload = quor::bench::sixty_page_offer_payload();
  for (auto _ : state) {
    if (!export_once(payload, state)) break;
  }
}
BENCHMARK(BM_OfferExport60Pages)->Unit(benchmark::kMillisecond);

void BM_OfferExport60PagesWithPageCheck(benchmark::State& state) {
  const quor::Json payload = quor::bench::sixty_page_offer_payload(40);
  std::string status;
  auto start = std::chrono::steady_clock::now();
  if (!export_once(payload, state, &status)) return;
  state.counters["first_call_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != "ok") {
    state.SkipWithError(("page-limit check did not run: " + status).c_str());
    return;
  }
  for (auto _ : state) {
    if (!export_once(payload, state)) break;
  }
}
BENCHMARK(BM_OfferExport60PagesWithPageCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // A fresh data folder: the page-limit check's first call creates
  // LibreOffice's private profile there.
  const std::filesystem::path data = bench_dir() / "data";
  std::filesystem::remove_all(data);
  return quor::bench::run_benchmarks_with_settings(argc, argv, data);
}
