// The stylizer's HTTP request handler: /generate-document, /health,
// /delete-run-data, CORS answers and JSON errors. Connections are read in
// parallel; the generation engine serves one request at a time.
#pragma once

#include <string>

#include "stylizer/desktop_generation_engine.h"

namespace httplib {
class Server;
}

namespace quor {

class StylizerHandler {
 public:
  explicit StylizerHandler(DesktopGenerationEngine& engine) : engine_(engine) {}
  // Registers the routes, the request limits and the door checks.
  void install(httplib::Server& server);

 private:
  DesktopGenerationEngine& engine_;
};

// "run_" followed by digits and underscores only.
bool is_valid_stylizer_run_id(const std::string& run_id);

}  // namespace quor
