// The stylizer service program: settings from the environment, data
// folders, one generation engine, then the HTTP API on a single thread.
#include <httplib.h>

#include <iostream>

#include "offer/sources/http_common.h"
#include "offer/sources/process_memory.h"
#include "stylizer/desktop_generation_engine.h"
#include "stylizer/http_api.h"
#include "stylizer/stylizer_settings.h"

int main(int, char** argv) {
  quor::start_with_huge_page_heap(argv);
  quor::StylizerSettingsResult loaded = quor::load_stylizer_settings(quor::process_environment(), quor::program_dir());
  if (!loaded.settings) {
    std::cerr << loaded.error << std::endl;
    return 2;
  }
  if (auto error = quor::create_stylizer_folders(*loaded.settings)) {
    std::cerr << *error << std::endl;
    return 2;
  }
  quor::install_stylizer_settings(*loaded.settings);
  const quor::StylizerSettings& s = quor::stylizer_settings();

  quor::DesktopGenerationEngine engine(s.resources_dir, s.runs_dir);
  httplib::Server server;
  quor::StylizerHandler handler(engine);
  handler.install(server);
  return quor::serve_until_stopped(server, s.host, s.port, "Stylvane API");
}
