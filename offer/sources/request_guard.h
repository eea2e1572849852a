// What both local services refuse before any handler runs. A web page that
// the user happens to visit can send requests to a service on 127.0.0.1:
// through a host name that an attacker's DNS points at 127.0.0.1 (the Host
// header then names that host), or directly, cross-site (the Origin header
// then names the page's site). Desktop front ends send no Origin, "null",
// a file:// origin, a loopback http origin or an origin of their own app
// scheme; those pass, as do origins a setting lists. Compressed request
// bodies are refused too: the body limit applies to the bytes received.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
}

namespace quor {

enum class DoorCheck {
  PASS,
  HOST_NOT_ALLOWED,    // 403: Host is not a loopback name or address
  ORIGIN_NOT_ALLOWED,  // 403: a web page's origin on a state-changing request
  COMPRESSED_BODY,     // 415: Content-Encoding other than identity
};

// A loopback host: "localhost" or a name ending in ".localhost", an
// address in 127.0.0.0/8, or ::1 (also IPv4-mapped 127.x.y.z).
bool is_loopback_host(std::string_view host);

// A Host header value: a loopback host, in brackets for IPv6, with no port
// or with the given port (any port when port is 0). An absent header
// (empty text) passes.
bool is_allowed_host_header(std::string_view host_header, int port);

// Whether a request with this Origin header may change state: no Origin,
// "null", an origin of a scheme other than http and https (file://, app
// schemes), an http(s) origin of a loopback host, or one of allowed_origins
// (compared without letter case and trailing slash).
bool is_allowed_origin(std::string_view origin, const std::vector<std::string>& allowed_origins);

// A setting's list of origins, separated by commas or blanks.
std::vector<std::string> parse_origin_list(std::string_view text);

// The checks in order: Host (every request), Origin (POST, PUT, PATCH and
// DELETE; other requests pass, and the service sends its CORS headers only
// to allowed origins), Content-Encoding (every request).
DoorCheck check_at_door(const httplib::Request& req, int port, const std::vector<std::string>& allowed_origins);

}  // namespace quor
