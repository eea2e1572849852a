/*
 * Builds the self-description that the integration answers return. read_capabilities_manifest
 * turns the manifest file into a record with one fixed set of nine fields, or returns the built-in
 * defaults when the file is missing, unreadable, not an object or empty. integration_metadata and
 * integration_capabilities copy chosen fields of that record into their answers and add the
 * supported-endpoints map. Nothing is cached, so each call reads the file again.
 */
#include "offer/frame/integration_manifest.h"

#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

template <size_t N>
Json text_list(const std::array<std::string_view, N>& items) {
  Json list = Json::array();
  for (std::string_view item : items) list.push_back(std::string(item));
  return list;
}

// A text that is missing or blank after trimming takes the fallback; any other text is returned as
// written, untrimmed.
std::string text_or(const Json& file, std::string_view key, std::string fallback) {
  std::string value = json_text(file, key);
  return trim(value).empty() ? fallback : value;
}

Json list_of(const Json& file, std::string_view key) {
  Json list = Json::array();
  for (const std::string& item : json_string_list(file, key)) list.push_back(item);
  return list;
}

// The static null gives a reference that outlives the call, so a key the record lacks, or a record
// that is not an object, reads as null.
const Json& field(const Json& manifest, const char* key) {
  static const Json none = nullptr;
  return manifest.is_object() && manifest.contains(key) ? manifest.at(key) : none;
}

}  // namespace

Json supported_integration_endpoints() {
  Json map = Json::object();
  for (const auto& [key, path] : SUPPORTED_INTEGRATION_ENDPOINTS) map[std::string(key)] = std::string(path);
  return map;
}

std::string default_release_feed() {
  return "https://" + settings().release_feed_host + std::string(RELEASE_FEED_PATH);
}

Json default_capabilities_manifest() {
  Json m = Json::object();
  m["app_id"] = "quor-sales";
  m["display_name"] = "Quor-Sales";
  m["owner_team"] = "Quor Apps";
  m["capabilities"] = text_list(DEFAULT_CAPABILITIES);
  m["health_endpoint"] = "/integration/health";
  m["docs_sources"] = text_list(DEFAULT_DOCS_SOURCES);
  m["release_feed"] = default_release_feed();
  m["required_secrets"] = text_list(DEFAULT_REQUIRED_SECRETS);
  m["phase"] = "partial";
  return m;
}

Json read_capabilities_manifest(const std::filesystem::path& path) {
  auto file = read_json_file(path);
  // Only a missing, unreadable, non-object or empty file yields the defaults whole. Any other
  // object is read field by field, so a file holding just {"phase": "beta"} gets the default names
  // but empty capability, docs and secret lists and an empty release feed.
  if (!file || !file->is_object() || file->empty()) return default_capabilities_manifest();
  const Json& f = *file;
  Json m = Json::object();
  m["app_id"] = text_or(f, "app_id", "quor-sales");
  m["display_name"] = text_or(f, "display_name", "Quor-Sales");
  m["owner_team"] = text_or(f, "owner_team", "Quor Apps");
  m["capabilities"] = list_of(f, "capabilities");
  m["health_endpoint"] = text_or(f, "health_endpoint", "/integration/health");
  m["docs_sources"] = list_of(f, "docs_sources");
  // The release feed has no fallback: when absent it is an empty text, not default_release_feed().
  m["release_feed"] = json_text(f, "release_feed");
  m["required_secrets"] = list_of(f, "required_secrets");
  m["phase"] = text_or(f, "phase", "partial");
  return m;
}

Json integration_metadata(const Json& manifest) {
  Json b = Json::object();
  // The metadata answer leaves out owner_team, docs_sources and required_secrets, which only the
  // capabilities answer carries.
  for (const char* key : {"app_id", "display_name", "phase", "capabilities", "release_feed", "health_endpoint"}) {
    b[key] = field(manifest, key);
  }
  b["supported_endpoints"] = supported_integration_endpoints();
  return b;
}

Json integration_capabilities(const Json& manifest) {
  Json b = Json::object();
  b["ok"] = true;
  for (const char* key : {"app_id", "display_name", "owner_team", "phase", "capabilities", "health_endpoint",
                          "release_feed", "docs_sources", "required_secrets"}) {
    b[key] = field(manifest, key);
  }
  b["supported_endpoints"] = supported_integration_endpoints();
  return b;
}

}  // namespace quor
