// The offer service's HTTP request handler: routing, the common headers and
// error answers, multipart uploads, and the run, export, health and deletion
// endpoints, and the routes of the integration and privacy endpoints.
// Handlers are short; the work is done by the run store, the worker, the
// document export and the privacy endpoints' answers.
#pragma once

#include <string>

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

// UTF-8 with undecodable bytes dropped.
std::string drop_invalid_utf8(const std::string& bytes);

}  // namespace quor
