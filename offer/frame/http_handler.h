// The offer service's HTTP request handler: routing, the common headers and
// error answers, multipart uploads, and the run, export, health and deletion
// endpoints, and the routes of the integration and privacy endpoints.
// Handlers are short; the work is done by the run store, the worker, the
// document export and the privacy endpoints' answers. The routes form one
// table, which the API description (docs/openapi.json, served at
// GET /openapi.json) must cover.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/http_common.h"

namespace httplib {
class Server;
}

namespace quor {

class Handler {
 public:
  // Registers every route, the CORS and error answers, the body size limit
  // (settings().max_request_body_bytes) and one request per connection.
  void install(httplib::Server& server) const;
};

// Every route install() registers, in registration order: the handler's
// own, then the integration and privacy endpoints, then OPTIONS on any path.
std::vector<ApiRoute> offer_api_routes();

// The service's OpenAPI description (docs/openapi.json, embedded at build
// time), answered by GET /openapi.json.
std::string_view offer_openapi_document();

// UTF-8 with undecodable bytes dropped.
std::string drop_invalid_utf8(const std::string& bytes);

}  // namespace quor
