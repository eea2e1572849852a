// The door check on an HTTP request. It is kept apart from the plain checks
// so that programs which only read settings do not load the HTTP library.
#include <httplib.h>

#include "offer/sources/request_guard.h"
#include "offer/sources/unicode.h"

namespace quor {

DoorCheck check_at_door(const httplib::Request& req, int port, const std::vector<std::string>& allowed_origins) {
  if (!is_allowed_host_header(req.get_header_value("Host"), port)) return DoorCheck::HOST_NOT_ALLOWED;
  bool changes_state = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
  if (changes_state && req.has_header("Origin") && !is_allowed_origin(req.get_header_value("Origin"), allowed_origins)) {
    return DoorCheck::ORIGIN_NOT_ALLOWED;
  }
  std::string encoding = to_lower(trim(req.get_header_value("Content-Encoding")));
  if (!encoding.empty() && encoding != "identity") return DoorCheck::COMPRESSED_BODY;
  return DoorCheck::PASS;
}

}  // namespace quor
