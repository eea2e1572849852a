// The stylizer's HTTP request handler: /generate-document, /health,
// /delete-run-data, its API description at GET /openapi.json, CORS answers
// and JSON errors. Connections are read in parallel; the generation engine
// serves one request at a time. The routes form one table, which
// the API description (docs/stylizer_openapi.json) must cover.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/http_common.h"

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

// Every route install() registers: the table's, then OPTIONS on any path.
std::vector<ApiRoute> stylizer_api_routes();

// The service's OpenAPI description (docs/stylizer_openapi.json, embedded at
// build time), answered by GET /openapi.json.
std::string_view stylizer_openapi_document();

// "run_" followed by digits and underscores only.
bool is_valid_stylizer_run_id(const std::string& run_id);

}  // namespace quor
