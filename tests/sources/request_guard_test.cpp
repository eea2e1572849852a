/*
 * Tests the request guard. is_allowed_host_header decides whether a Host header names this machine
 * on the served port. is_allowed_origin accepts local and app origins plus a configured list.
 * check_at_door runs the host, origin and body-encoding checks on a request, in that order, and
 * reports the first one that fails.
 */
#include "offer/sources/request_guard.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace quor {
namespace {

// Allowed hosts are loopback names and addresses, subdomains of localhost, the IPv4-mapped
// loopback address, and an empty header. An explicit port must equal the served port, or any port
// is accepted when that port is 0. IPv6 needs brackets, and an empty or non-numeric port is
// refused.
TEST(RequestGuard, HostHeaders) {
  struct Case {
    const char* host;
    int port;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:5006", 5006, true},   {"localhost:5006", 5006, true}, {"LOCALHOST", 5006, true},
      {"[::1]:5006", 5006, true},       {"[::1]", 5006, true},          {"127.1.2.3", 5006, true},
      {"app.localhost:5006", 5006, true}, {"", 5006, true},             {"localhost:9999", 0, true},
      {"localhost:5007", 5006, false},  {"evil.example", 5006, false},  {"evil.example:5006", 5006, false},
      {"127.0.0.1.evil.example", 5006, false}, {"localhost.evil.example", 5006, false},
      {"10.0.0.5:5006", 5006, false},   {"::1", 5006, false},           {"[::1", 5006, false},
      {"localhost:", 5006, false},      {"localhost:50x6", 5006, false}, {"0.0.0.0:5006", 5006, false},
      {"[::ffff:127.0.0.1]:5006", 5006, true}, {"[::ffff:10.0.0.1]:5006", 5006, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_allowed_host_header(c.host, c.port), c.allowed) << c.host;
}

TEST(RequestGuard, Origins) {
  // The list is split on commas and each entry is trimmed and stripped of its trailing slash.
  // Matching ignores case but needs the exact port, so 8081 fails where 8080 passes.
  std::vector<std::string> allowed = parse_origin_list("https://intra.example.fi/ , http://10.0.0.5:8080");
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"", true},  {"null", true}, {"file://", true}, {"app://quor", true}, {"tauri://localhost", true},
      {"http://localhost:3000", true}, {"http://127.0.0.1", true}, {"https://[::1]:8443", true},
      {"http://tauri.localhost", true}, {"HTTPS://INTRA.EXAMPLE.FI", true}, {"http://10.0.0.5:8080", true},
      {"https://evil.example", false}, {"http://evil.example:5006", false}, {"http://10.0.0.5:8081", false},
      {"http://localhost.evil.example", false}, {"http://127.0.0.1@evil.example", false},
      {"https://intra.example.fi.evil.example", false}, {"evil", false}, {"://x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_allowed_origin(c.origin, allowed), c.allowed) << c.origin;
}

// Host is checked for every method, OPTIONS included. A foreign origin stops only POST. A body
// encoding other than identity, trimmed and compared without case, is refused.
TEST(RequestGuard, DoorChecksInOrder) {
  auto request = [](std::string method, httplib::Headers headers) {
    httplib::Request req;
    req.method = std::move(method);
    req.headers = std::move(headers);
    return req;
  };
  const std::vector<std::string> none;
  EXPECT_EQ(check_at_door(request("GET", {{"Host", "localhost:80"}}), 80, none), DoorCheck::PASS);
  EXPECT_EQ(check_at_door(request("GET", {{"Host", "evil.example"}}), 80, none), DoorCheck::HOST_NOT_ALLOWED);
  EXPECT_EQ(check_at_door(request("OPTIONS", {{"Host", "evil.example"}}), 80, none), DoorCheck::HOST_NOT_ALLOWED);
  // Reading passes a foreign origin (the answer carries no CORS headers);
  // changing state does not.
  EXPECT_EQ(check_at_door(request("GET", {{"Origin", "https://evil.example"}}), 80, none), DoorCheck::PASS);
  EXPECT_EQ(check_at_door(request("POST", {{"Origin", "https://evil.example"}}), 80, none),
            DoorCheck::ORIGIN_NOT_ALLOWED);
  EXPECT_EQ(check_at_door(request("POST", {{"Origin", "null"}}), 80, none), DoorCheck::PASS);
  EXPECT_EQ(check_at_door(request("POST", {{"Content-Encoding", "gzip"}}), 80, none), DoorCheck::COMPRESSED_BODY);
  EXPECT_EQ(check_at_door(request("POST", {{"Content-Encoding", " Identity "}}), 80, none), DoorCheck::PASS);
  // A web page's compressed POST is refused as a web page's.
  EXPECT_EQ(check_at_door(request("POST", {{"Origin", "https://evil.example"}, {"Content-Encoding", "gzip"}}), 80, none),
            DoorCheck::ORIGIN_NOT_ALLOWED);
}

}  // namespace
}  // namespace quor
