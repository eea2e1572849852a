// Throughput of the text primitives that every pass of a run calls over
// lines and sentences of the tender: white-space collapsing and
// normalization (NFC), trimming, lower-casing, tokenizing and code-point
// counting, on the fixture tender's lines (Finnish) and on pure ASCII lines.
//
// Run by hand:
//   bench_text_primitives_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/long_tender.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace {

// About a megabyte of lines, each with its line break and indentation.
const std::vector<std::string>& lines(bool ascii) {
  static const auto make = [](bool only_ascii) {
    std::vector<std::string> out;
    size_t bytes = 0;
    for (const quor::SourceAsset& asset : quor::bench::long_tender(300)) {
      size_t start = 0;
      const std::string& text = asset.extracted_text;
      while (start < text.size() && bytes < (1u << 20)) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = "  " + text.substr(start, end - start) + " \n";
        if (only_ascii) {
          std::string plain;
          for (char c : line) plain.push_back(static_cast<unsigned char>(c) < 0x80 ? c : 'a');
          line = plain;
        }
        bytes += line.size();
        out.push_back(std::move(line));
        start = end + 1;
      }
    }
    return out;
  };
  static const std::vector<std::string> finnish = make(false);
  static const std::vector<std::string> plain = make(true);
  return ascii ? plain : finnish;
}

template <typename F>
void over_lines(benchmark::State& state, F&& f) {
  const std::vector<std::string>& input = lines(state.range(0) == 1);
  size_t bytes = 0;
  for (const std::string& line : input) bytes += line.size();
  for (auto _ : state) {
    for (const std::string& line : input) benchmark::DoNotOptimize(f(line));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_CollapseWhitespace(benchmark::State& state) { over_lines(state, quor::collapse_whitespace); }
void BM_NormalizeWhitespace(benchmark::State& state) { over_lines(state, quor::normalize_whitespace); }
void BM_Trim(benchmark::State& state) { over_lines(state, quor::trim); }
void BM_ToLower(benchmark::State& state) { over_lines(state, quor::to_lower); }
void BM_NormalizeTokens(benchmark::State& state) { over_lines(state, quor::normalize_tokens); }
void BM_CpLength(benchmark::State& state) { over_lines(state, quor::cp_length); }
void BM_CountWords(benchmark::State& state) { over_lines(state, quor::count_words); }

// Arg 0: Finnish lines, Arg 1: the same lines made ASCII.
BENCHMARK(BM_CollapseWhitespace)->Arg(0)->Arg(1);
BENCHMARK(BM_NormalizeWhitespace)->Arg(0)->Arg(1);
BENCHMARK(BM_Trim)->Arg(0)->Arg(1);
BENCHMARK(BM_ToLower)->Arg(0)->Arg(1);
BENCHMARK(BM_NormalizeTokens)->Arg(0)->Arg(1);
BENCHMARK(BM_CpLength)->Arg(0)->Arg(1);
BENCHMARK(BM_CountWords)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
