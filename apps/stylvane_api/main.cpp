// The stylizer service program: settings from the environment, data
// folders, one generation engine, then the HTTP API on a single thread.
#include <httplib.h>

#include <filesystem>
#include <iostream>

#include "stylizer/desktop_generation_engine.h"
#include "stylizer/http_api.h"
#include "stylizer/stylizer_settings.h"

namespace {

std::filesystem::path program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace

int main() {
  quor::StylizerSettingsResult loaded = quor::load_stylizer_settings(quor::process_environment(), program_dir());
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
  int port = s.port;
  if (port == 0) {
    port = server.bind_to_any_port(s.host);
    if (port <= 0) {
      std::cerr << "cannot bind " << s.host << std::endl;
      return 1;
    }
  } else if (!server.bind_to_port(s.host, port)) {
    std::cerr << "cannot bind " << s.host << ":" << port << std::endl;
    return 1;
  }
  std::cout << "Stylvane API running on http://127.0.0.1:" << port << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
