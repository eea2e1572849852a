// The offer service program: settings from the environment, data folders,
// recovery of interrupted runs, then the HTTP API until the process ends.
#include <httplib.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "offer/frame/http_handler.h"
#include "offer/frame/run_store.h"
#include "offer/frame/run_worker.h"
#include "offer/sources/http_common.h"
#include "offer/sources/process_memory.h"
#include "offer/sources/settings.h"

namespace {

// QUOR_SALES_DRAFT_HOLD_FILE names a file; while it exists, every run waits
// before its draft step. Lets end-to-end tests observe a run that is running.
quor::WorkerOptions worker_options() {
  quor::WorkerOptions options;
  const char* hold = std::getenv("QUOR_SALES_DRAFT_HOLD_FILE");
  if (!hold || !*hold) return options;
  std::filesystem::path hold_file = hold;
  options.draft = [hold_file](const std::string& api_key, const std::string& draft_model,
                              const std::string& polish_model, const quor::SourceAssets& assets,
                              const std::string& instruction, const std::string& language,
                              std::optional<double> deadline, const quor::ProgressCallback& progress) {
    std::error_code ec;
    while (std::filesystem::exists(hold_file, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return quor::create_offer_draft(api_key, draft_model, polish_model, assets, instruction, language, deadline,
                                    progress);
  };
  return options;
}

}  // namespace

int main(int, char** argv) {
  quor::start_with_huge_page_heap(argv);
  // Memory of a finished run goes back to the system: two allocator arenas
  // (one per core) instead of one per thread that ever allocated, trimmed
  // once the service is quiet. Blocks up to 32 MB (a tender's texts, the
  // manifest) come from the arenas like the rest: mapped on their own,
  // each would be faulted in page by page every time, which doubled the
  // time of a large run.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  quor::SettingsResult loaded = quor::load_settings(quor::process_environment(), quor::program_dir());
  if (!loaded.settings) {
    std::cerr << loaded.error << std::endl;
    return 2;
  }
  if (auto error = quor::create_data_folders(*loaded.settings)) {
    std::cerr << *error << std::endl;
    return 2;
  }
  quor::install_settings(*loaded.settings);
  const quor::Settings& s = quor::settings();

  quor::recover_incomplete_runs();
  quor::set_worker_options(worker_options());

  httplib::Server server;
  quor::Handler().install(server);
  return quor::serve_until_stopped(server, s.host, s.port, "Quor-Sales API");
}
