/*
 * Builds the stylizer's settings from environment lookups and defaults, keeps one process-wide
 * copy and uses it for chat calls. load_stylizer_settings returns either settings or a
 * configuration error message, and the caller installs the result. call_stylizer_chat reads the
 * installed CA bundle and base URL on every call, so settings must be installed before the first
 * call. create_stylizer_folders prepares the input, output and run folders derived from the data
 * folder.
 */
#include "stylizer/stylizer_settings.h"

#include <algorithm>
#include <charconv>

#include "offer/sources/request_guard.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// A function-local static, default-constructed on first use and replaced wholesale by
// install_stylizer_settings.
StylizerSettings& installed() {
  static StylizerSettings s;
  return s;
}

// On failure the path is returned unchanged; otherwise . and .. are removed lexically, without
// consulting the file system.
std::filesystem::path absolute_path(const std::filesystem::path& p) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(p, ec);
  return ec ? p : abs.lexically_normal();
}

// Unset and blank variables are treated alike, and returned values are trimmed.
std::optional<std::string> non_empty(const EnvLookup& env, const std::string& name) {
  auto v = env(name);
  if (!v || trim(*v).empty()) return std::nullopt;
  return trim(*v);
}

}  // namespace

StylizerSettingsResult load_stylizer_settings(const EnvLookup& env, const std::filesystem::path& program_dir) {
  StylizerSettings s;
  auto res = non_empty(env, "STYLVANE_RESOURCES_DIR");
  // Without the variable, resources sit one level above the program folder; for example,
  // /opt/app/bin gives /opt/app and a data folder /opt/app/data.
  s.resources_dir = absolute_path(res ? std::filesystem::path(*res) : program_dir.parent_path());
  auto data = non_empty(env, "STYLVANE_DATA_DIR");
  s.data_dir = absolute_path(data ? std::filesystem::path(*data) : s.resources_dir / "data");
  s.inputs_dir = s.data_dir / "inputs";
  s.outputs_dir = s.data_dir / "outputs";
  s.runs_dir = s.outputs_dir / "runs";
  if (auto ca = non_empty(env, "STYLVANE_CA_BUNDLE")) s.ca_bundle = *ca;
  if (auto host = non_empty(env, "STYLVANE_HOST")) s.host = *host;
  if (auto port = non_empty(env, "STYLVANE_PORT")) {
    int v = -1;
    auto [ptr, ec] = std::from_chars(port->data(), port->data() + port->size(), v);
    // The whole value must parse as a number from 0 to 65535: "80a" and "70000" are rejected,
    // while 0 is accepted.
    if (ec != std::errc() || ptr != port->data() + port->size() || v < 0 || v > 65535) {
      return {std::nullopt, "configuration error: STYLVANE_PORT is not a valid port"};
    }
    s.port = v;
  }
  if (auto url = non_empty(env, "STYLVANE_OPENAI_BASE_URL")) s.openai_base_url = *url;
  while (!s.openai_base_url.empty() && s.openai_base_url.back() == '/') s.openai_base_url.pop_back();
  std::string lower_url = to_lower(s.openai_base_url);
  if (starts_with(lower_url, "http://")) {
    if (!is_loopback_url(lower_url)) {
      return {std::nullopt,
              "configuration error: STYLVANE_OPENAI_BASE_URL may use plain http:// only for a loopback address"};
    }
  } else if (!starts_with(lower_url, "https://")) {
    return {std::nullopt, "configuration error: STYLVANE_OPENAI_BASE_URL must be an http(s) URL"};
  }
  struct LimitSetting {
    const char* name;
    long long maximum;
    long long* target;
  };
  // Three of the limits are int fields. They go through long long copies so one table can serve
  // all four, and every cap fits in an int before the narrowing below.
  long long files = s.max_upload_files, field = s.max_field_chars, timeout = s.read_timeout_seconds;
  LimitSetting limits[] = {
      {"STYLVANE_MAX_REQUEST_BYTES", 1LL << 40, &s.max_request_body_bytes},
      {"STYLVANE_MAX_UPLOAD_FILES", 1'000'000, &files},
      {"STYLVANE_MAX_FIELD_CHARS", 1'000'000'000, &field},
      {"STYLVANE_READ_TIMEOUT_SECONDS", 3600, &timeout},
  };
  for (const LimitSetting& limit : limits) {
    auto raw = non_empty(env, limit.name);
    if (!raw) continue;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), v);
    if (ec != std::errc() || ptr != raw->data() + raw->size()) {
      return {std::nullopt, std::string("configuration error: ") + limit.name + " is not an integer"};
    }
    // Zero or negative values leave the default in place, and larger values are capped; for
    // example, a timeout of 7200 becomes 3600.
    if (v > 0) *limit.target = std::min(v, limit.maximum);
  }
  s.max_upload_files = static_cast<int>(files);
  s.max_field_chars = static_cast<int>(field);
  s.read_timeout_seconds = static_cast<int>(timeout);
  // Uses the raw lookup, so a variable that is set but blank still replaces the origin list with
  // whatever parse_origin_list makes of it.
  if (auto origins = env("STYLVANE_ALLOWED_ORIGINS")) s.allowed_origins = parse_origin_list(*origins);
  return {s, ""};
}

// Returns the message for the first folder that cannot be created or that exists as a
// non-directory; returns nullopt when all three are directories.
std::optional<std::string> create_stylizer_folders(const StylizerSettings& s) {
  for (const auto& dir : {s.inputs_dir, s.outputs_dir, s.runs_dir}) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) return "cannot create folder " + dir.string();
  }
  return std::nullopt;
}

const StylizerSettings& stylizer_settings() { return installed(); }
void install_stylizer_settings(StylizerSettings settings) { installed() = std::move(settings); }

ChatResult call_stylizer_chat(std::string_view api_key, std::string_view model, std::string_view system_text,
                              std::string_view user_text, double temperature, int max_tokens) {
  ChatCallOptions options = stylizer_chat_options(temperature, max_tokens);
  // A model that rejects an explicit temperature gets none; the request must
  // not fail over a parameter.
  options.always_send_temperature = false;
  // Settings are read on each call, so the most recently installed values apply.
  options.ca_bundle = stylizer_settings().ca_bundle;
  options.base_url = stylizer_settings().openai_base_url;
  return call_chat_completion(api_key, model, system_text, user_text, options);
}

}  // namespace quor
