/*
 * Checks Host and Origin headers against loopback hosts. A Host header passes when it names
 * localhost, a .localhost name, a 127/8 address, ::1 or a v4-mapped 127 address, with the expected
 * port if a port is given. An Origin passes when it is empty or "null", is in the allowed list,
 * uses a scheme other than http or https, or is http(s) to a loopback host. normalized_origin puts
 * both sides of the list comparison into the same form, and parse_origin_list builds that list
 * from free text.
 */
#include "offer/sources/request_guard.h"

#include <arpa/inet.h>

#include <cstring>

#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Lower case, without a trailing slash after the host ("file://" stays).
std::string normalized_origin(std::string_view origin) {
  std::string o = to_lower(trim(origin));
  size_t scheme_end = o.find("://");
  size_t keep = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  while (o.size() > keep && o.back() == '/') o.pop_back();
  return o;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port"; false when malformed.
bool split_host_port(std::string_view authority, std::string& host, std::string& port) {
  // Brackets mark an IPv6 literal, whose colons are not port separators. The host is taken without
  // brackets, and a port must follow ':' directly and not be empty.
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(authority.substr(1, close - 1));
    std::string_view rest = authority.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = std::string(rest.substr(1));
    return !port.empty();
  }
  // Without brackets the first colon separates host from port; a further colon means an
  // unbracketed IPv6 address, which is refused.
  size_t colon = authority.find(':');
  host = std::string(authority.substr(0, colon));
  if (colon == std::string_view::npos) return !host.empty();
  port = std::string(authority.substr(colon + 1));
  return !host.empty() && !port.empty() && port.find(':') == std::string::npos;
}

bool all_digits(std::string_view text) {
  // At most five digits keeps the later stoi from overflowing; values above 65535 still pass this
  // check.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool is_loopback_host(std::string_view host_text) {
  std::string host = to_lower(host_text);
  if (host == "localhost" || ends_with(host, ".localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // A v4-mapped address is loopback when its IPv4 part, in bytes 12 to 15, starts with 127.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

bool is_allowed_host_header(std::string_view host_header, int port) {
  std::string value = trim(host_header);
  // A missing or empty Host header is accepted.
  if (value.empty()) return true;
  std::string host, port_text;
  if (!split_host_port(value, host, port_text)) return false;
  // An IPv6 address is only valid in brackets.
  if (value.front() != '[' && host.find(':') != std::string::npos) return false;
  if (!is_loopback_host(host)) return false;
  // Port 0 accepts any port written in digits, and a header with no port passes for any expected
  // port. For example, "localhost:8080" passes for 8080, fails for 9000, and "localhost" passes
  // for both.
  if (port_text.empty() || port == 0) return port_text.empty() || all_digits(port_text);
  return all_digits(port_text) && std::stoi(port_text) == port;
}

bool is_allowed_origin(std::string_view origin_header, const std::vector<std::string>& allowed_origins) {
  std::string origin = normalized_origin(origin_header);
  if (origin.empty() || origin == "null") return true;
  for (const std::string& allowed : allowed_origins) {
    if (origin == normalized_origin(allowed)) return true;
  }
  size_t scheme_end = origin.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return false;
  std::string scheme = origin.substr(0, scheme_end);
  // Schemes other than http and https are accepted without any host check.
  if (scheme != "http" && scheme != "https") return true;  // file://, app schemes
  std::string authority = origin.substr(scheme_end + 3);
  if (authority.find_first_of("/@?#") != std::string::npos) return false;
  std::string host, port;
  return split_host_port(authority, host, port) && is_loopback_host(host);
}

std::vector<std::string> parse_origin_list(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    // Commas and whitespace both separate entries, and repeated separators add no empty entries.
    // Each entry is normalized as it would be when compared.
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!current.empty()) out.push_back(normalized_origin(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(normalized_origin(current));
  return out;
}

}  // namespace quor
