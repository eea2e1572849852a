// The main of an in-process benchmark program that needs the offer
// service's settings: QUOR_SALES_DATA_DIR set to `data`, the settings loaded
// from the environment and installed, the benchmarks run, `data` removed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "offer/sources/settings.h"

namespace quor::bench {

inline int run_benchmarks_with_settings(int argc, char** argv, const std::filesystem::path& data) {
  ::setenv("QUOR_SALES_DATA_DIR", data.c_str(), 1);
  SettingsResult loaded = load_settings(process_environment(), data);
  if (!loaded.settings) {
    std::fprintf(stderr, "%s\n", loaded.error.c_str());
    return 1;
  }
  install_settings(*loaded.settings);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(data);
  return 0;
}

}  // namespace quor::bench
