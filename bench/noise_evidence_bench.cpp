// Cost of cleaning and indexing a long call for tenders: a generated text of
// 300 pages (running header and footer on every page, page counters,
// numbered headings, requirement sentences with amounts and dates) run
// through the signal-line cleaner, the noise tests over every line, and the
// evidence index.
//
// Run by hand:
//   bench_noise_evidence_bench
#include <benchmark/benchmark.h>

#include <string>

#include "offer/analysis/brief_items.h"
#include "offer/analysis/evidence_index.h"
#include "offer/analysis/noise_filters.h"

namespace {

// Each page has a running header, a numbered heading, 36 body lines, an address footer, a "p
// (pages)" counter and a form feed. Body line i of page p is lines[(p+i)%9]. Page 1 therefore
// starts at lines[1] and page 2 at lines[2], so the rotation shifts by one per page.
std::string tender_text(int pages) {
  static const char* lines[] = {
      "Hankinnan kohteena on selvitys palvelujen nykytilasta ja kehittämistarpeista.",
      "Tarjouksessa tulee kuvata toteutustapa, aikataulu ja resursointi.",
      "Kysymysten vastaanotto päättyy 12.3.2026 klo 12.00.",
      "Hinta 40 % ja laatu 60 %.",
      "Selvitetään, miten kaupungit ja kunnat järjestävät palvelut, ja arvioidaan vaihtoehtoja.",
      "Hankinnan enimmäisarvo on 85 000 euroa (alv 0 %).",
      "Tarjoajan on toimitettava kaupparekisteriote ja verovelkatodistus.",
      "Työ toteutetaan maaliskuusta 2026 joulukuuhun 2026, ja loppuraportti luovutetaan tilaajalle.",
      "• Kartoittaa, kuinka hyvin palvelu tunnetaan • Tunnistaa esteitä palvelujen käytölle",
  };
  std::string text;
  for (int p = 1; p <= pages; ++p) {
    text += "Tarjouspyyntö | Palvelujen kehittämisselvitys 2026\n";
    text += std::to_string(p) + ". LUKU " + std::to_string(p) + " HANKINNAN KUVAUS\n";
    // The 9 matches the nine entries of `lines`.
    for (int i = 0; i < 36; ++i) text += std::string(lines[(p + i) % 9]) + "\n";
    text += "Kelloportinkatu 1, 33100 Tampere\n";
    text += std::to_string(p) + " (" + std::to_string(pages) + ")\n\f";
  }
  return text;
}

// Built once and shared by all four benchmarks, so generating the text is never timed.
const std::string& text300() {
  static const std::string text = tender_text(300);
  return text;
}

void BM_CleanedSignalLines(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quor::cleaned_signal_lines(text300()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text300().size()));
}
BENCHMARK(BM_CleanedSignalLines)->Unit(benchmark::kMillisecond);

// The lines are cleaned once, outside the timed loop. `noisy` adds one per test a line matches, so
// a single line can add up to 3. DoNotOptimize keeps the count, and so the tests, from being
// dropped.
void BM_NoiseTestsOverLines(benchmark::State& state) {
  std::vector<std::string> lines = quor::cleaned_signal_lines(text300());
  for (auto _ : state) {
    size_t noisy = 0;
    for (const std::string& line : lines) {
      noisy += quor::is_brief_scope_noise_text(line) ? 1 : 0;
      noisy += quor::looks_like_stakeholder_group_item(line) ? 1 : 0;
      noisy += quor::is_noise_line(line) ? 1 : 0;
    }
    benchmark::DoNotOptimize(noisy);
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_NoiseTestsOverLines)->Unit(benchmark::kMillisecond);

void BM_BriefItemNormalization(benchmark::State& state) {
  // The same cleaned lines as above; only normalize_brief_items is inside the loop.
  std::vector<std::string> lines = quor::cleaned_signal_lines(text300());
  for (auto _ : state) benchmark::DoNotOptimize(quor::normalize_brief_items(lines, "scope", 12));
}
BENCHMARK(BM_BriefItemNormalization)->Unit(benchmark::kMillisecond);

// Two identical assets with the same name and text make the index cover 600 pages, with every line
// appearing twice.
void BM_EvidenceIndex(benchmark::State& state) {
  quor::SourceAsset asset;
  asset.name = "tarjouspyyntö.pdf";
  asset.extracted_text = text300();
  quor::SourceAssets assets = {asset, asset};
  for (auto _ : state) benchmark::DoNotOptimize(quor::build_evidence_index(assets));
}
BENCHMARK(BM_EvidenceIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
