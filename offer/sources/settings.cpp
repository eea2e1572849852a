/*
 * Builds the process settings from environment variables read through an EnvLookup;
 * process_environment() supplies the real environment. load_settings first fixes the base and data
 * folders, derives every other path from them, then reads integer settings, model names, the
 * service URL and size limits, and returns an error text instead of settings when a value is
 * malformed. create_data_folders makes the data subfolders. install_settings publishes a Settings
 * that settings() then returns, keeping earlier copies alive. The file also formats local and UTC
 * time stamps from now_seconds().
 */
#include "offer/sources/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "offer/sources/clock.h"
#include "offer/sources/request_guard.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// The first name wins over the legacy one, and an empty value counts as unset, so a blank new
// variable falls through to the legacy variable.
std::optional<std::string> first_set(const EnvLookup& env, const std::string& name,
                                     const std::string& legacy = {}) {
  auto value = env(name);
  if (value && !value->empty()) return value;
  if (!legacy.empty()) {
    auto old = env(legacy);
    if (old && !old->empty()) return old;
  }
  return std::nullopt;
}

// If resolution fails the path is returned as given; otherwise a relative path is resolved against
// the current folder and "." and ".." parts are removed lexically.
std::filesystem::path absolute_path(const std::filesystem::path& p) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(p, ec);
  return ec ? p : abs.lexically_normal();
}

// Parses a decimal integer with surrounding blanks; nullopt if not one.
std::optional<long long> parse_int(const std::string& text) {
  std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    // Digits stop being accepted past about 10^13, so v * 10 can never overflow long long.
    // Examples: " +42 " gives 42, "-" alone gives nullopt, and "1e3" gives nullopt.
    if (v > 1'000'000'000'000LL) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return neg ? -v : v;
}

// A missing value or one that is only blanks yields the fallback, and any other value comes back
// trimmed.
std::string trimmed_or(const std::optional<std::string>& value, const std::string& fallback) {
  if (!value) return fallback;
  std::string t = trim(*value);
  return t.empty() ? fallback : t;
}

std::mutex& settings_mutex() {
  static std::mutex m;
  return m;
}

// Holds a default-constructed Settings until install_settings replaces it; being a function-local
// static, it is built on first use.
std::shared_ptr<const Settings>& installed() {
  static std::shared_ptr<const Settings> s = std::make_shared<Settings>();
  return s;
}

}  // namespace

// getenv is called each time the lookup runs, not when the lookup is made, so later environment
// changes are seen.
EnvLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

bool is_loopback_url(std::string_view url) {
  std::string u = to_lower(url);
  size_t scheme_end = u.find("://");
  if (scheme_end == std::string::npos) return false;
  std::string rest = u.substr(scheme_end + 3);
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  if (authority.find('@') != std::string::npos) return false;
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8, written as four decimal numbers.
  int parts = 0;
  size_t pos = 0;
  int first = -1;
  while (pos <= host.size()) {
    size_t dot = host.find('.', pos);
    std::string part = host.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    // stoi cannot throw here because the part is one to three decimal digits.
    int v = std::stoi(part);
    if (v > 255) return false;
    if (parts == 0) first = v;
    ++parts;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return parts == 4 && first == 127;
}

SettingsResult load_settings(const EnvLookup& env, const std::filesystem::path& program_dir) {
  Settings s;
  auto res = first_set(env, "QUOR_SALES_RESOURCES_DIR", "STYLVANE_RESOURCES_DIR");
  // Every other path derives from base_dir, so it must be settled first; without an override it is
  // the parent of program_dir.
  s.base_dir = absolute_path(res ? std::filesystem::path(*res) : program_dir.parent_path());
  auto data = first_set(env, "QUOR_SALES_DATA_DIR", "STYLVANE_DATA_DIR");
  s.data_dir = absolute_path(data ? std::filesystem::path(*data) : s.base_dir / "data");
  s.inputs_dir = s.data_dir / "inputs";
  s.outputs_dir = s.data_dir / "outputs";
  s.runs_dir = s.outputs_dir / "runs";
  s.audit_dir = s.data_dir / "audit";
  s.privacy_audit_log = s.audit_dir / "privacy-audit.jsonl";
  s.logo_path = s.base_dir / "logos" / "ZentrelGroup-Logo-White.png";
  s.fonts_dir = s.base_dir / "fonts";
  s.capabilities_path = s.base_dir / ".quor-admin" / "capabilities.json";

  auto tpl = first_set(env, "QUOR_SALES_TEMPLATE_PATH", "ZENTREL_SALES_TEMPLATE_PATH");
  s.template_path = absolute_path(tpl ? std::filesystem::path(*tpl) : s.base_dir / "Tarjouspohja.docx");
  s.fallback_template_path = s.base_dir / "Raporttipohja.docx";
  std::error_code ec;
  // The fallback template is used only when the configured one is absent and the fallback exists;
  // an error from exists counts as absent.
  if (!std::filesystem::exists(s.template_path, ec) &&
      std::filesystem::exists(s.fallback_template_path, ec)) {
    s.template_path = s.fallback_template_path;
  }

  struct IntSetting {
    const char* name;
    const char* legacy;
    const char* fallback;
    std::optional<long long> minimum;
    int* target;
  };
  // A missing variable parses its fallback text instead. A minimum raises a low value (a timeout
  // of 10 becomes 30). Values are then clamped to ±1e9 so they fit int. The port has no minimum
  // and is range-checked after the loop.
  IntSetting ints[] = {
      {"QUOR_SALES_PORT", "STYLVANE_PORT", "5006", std::nullopt, &s.port},
      {"QUOR_SALES_OPENAI_TIMEOUT_SECONDS", "", "120", 30, &s.openai_call_timeout_seconds},
      {"QUOR_SALES_GENERATION_BUDGET_SECONDS", "", "900", 240, &s.generation_stage_budget_seconds},
      {"QUOR_SALES_GENERATION_HEARTBEAT_SECONDS", "", "10", 5, &s.generation_heartbeat_seconds},
  };
  for (const IntSetting& is : ints) {
    auto raw = first_set(env, is.name, is.legacy);
    std::string text = raw ? *raw : is.fallback;
    auto value = parse_int(text);
    if (!value) {
      return {std::nullopt, std::string("configuration error: ") + is.name + " is not an integer"};
    }
    long long v = *value;
    if (is.minimum && v < *is.minimum) v = *is.minimum;
    if (v > 1'000'000'000LL) v = 1'000'000'000LL;
    if (v < -1'000'000'000LL) v = -1'000'000'000LL;
    *is.target = static_cast<int>(v);
  }
  if (s.port < 0 || s.port > 65535) {
    return {std::nullopt, "configuration error: QUOR_SALES_PORT is not a valid port"};
  }

  // Only "0", "no" or "false" turn logging off; any other value keeps the default.
  if (auto log = env("QUOR_SALES_OPENAI_LOG_ENABLED")) {
    std::string v = to_lower(trim(*log));
    if (v == "0" || v == "no" || v == "false") s.openai_log_enabled = false;
  }
  s.default_draft_model = trimmed_or(env("QUOR_SALES_DRAFT_MODEL"), "gpt-5.4");
  s.default_polish_model = trimmed_or(env("QUOR_SALES_POLISH_MODEL"), "gpt-5.2");
  s.default_draft_fallback_model = trimmed_or(env("QUOR_SALES_DRAFT_FALLBACK_MODEL"), "gpt-4.1");
  if (auto ca = first_set(env, "QUOR_SALES_CA_BUNDLE", "STYLVANE_CA_BUNDLE")) s.ca_bundle = trim(*ca);
  if (auto days = env("QUOR_SALES_RETENTION_DAYS")) {
    auto v = parse_int(*days);
    // A retention value that is not an integer or lies outside 1..999999 is ignored without an
    // error.
    if (v && *v > 0 && *v < 1'000'000) s.retention_days = static_cast<int>(*v);
  }
  if (auto p = first_set(env, "QUOR_SALES_SOFFICE_PATH", "ZENTREL_SALES_SOFFICE_PATH")) s.soffice_path = *p;
  if (auto p = first_set(env, "QUOR_SALES_PDFTOTEXT_PATH", "ZENTREL_SALES_PDFTOTEXT_PATH"))
    s.pdftotext_path = *p;
  if (auto h = first_set(env, "QUOR_SALES_HOST", "STYLVANE_HOST")) s.host = trim(*h);

  s.openai_base_url = trimmed_or(first_set(env, "QUOR_SALES_OPENAI_BASE_URL", "STYLVANE_OPENAI_BASE_URL"),
                                 std::string(DEFAULT_OPENAI_BASE_URL));
  while (!s.openai_base_url.empty() && s.openai_base_url.back() == '/') s.openai_base_url.pop_back();
  std::string lower_url = to_lower(s.openai_base_url);
  // Plain http is accepted only when the URL's host is loopback; any scheme other than http or
  // https is refused.
  if (starts_with(lower_url, "http://")) {
    if (!is_loopback_url(lower_url)) {
      return {std::nullopt,
              "configuration error: QUOR_SALES_OPENAI_BASE_URL may use plain http:// only for a "
              "loopback address"};
    }
  } else if (!starts_with(lower_url, "https://")) {
    return {std::nullopt, "configuration error: QUOR_SALES_OPENAI_BASE_URL must be an http(s) URL"};
  }

  s.release_feed_host = trimmed_or(env("QUOR_SALES_RELEASE_FEED_HOST"), std::string(DEFAULT_RELEASE_FEED_HOST));

  // Limits: a positive integer replaces the default; blank, zero or a
  // negative value keeps it.
  struct LimitSetting {
    const char* name;
    long long* target;
  };
  // Limits held as int are read through long long temporaries and capped when narrowed back below.
  long long max_upload_files = s.max_upload_files, max_field_chars = s.max_field_chars,
            read_timeout = s.read_timeout_seconds;
  LimitSetting limits[] = {
      {"QUOR_SALES_MAX_REQUEST_BYTES", &s.max_request_body_bytes},
      {"QUOR_SALES_MAX_UPLOAD_FILES", &max_upload_files},
      {"QUOR_SALES_MAX_FIELD_CHARS", &max_field_chars},
      {"QUOR_SALES_MAX_DOCUMENT_TEXT_BYTES", &s.max_document_text_bytes},
      {"QUOR_SALES_MAX_UPLOAD_TEXT_BYTES", &s.max_upload_text_bytes},
      {"QUOR_SALES_READ_TIMEOUT_SECONDS", &read_timeout},
  };
  for (const LimitSetting& limit : limits) {
    auto raw = env(limit.name);
    if (!raw || trim(*raw).empty()) continue;
    auto v = parse_int(*raw);
    if (!v) return {std::nullopt, std::string("configuration error: ") + limit.name + " is not an integer"};
    // Zero or a negative value keeps the default, but non-numeric text is an error.
    if (*v > 0) *limit.target = *v;
  }
  s.max_upload_files = static_cast<int>(std::min<long long>(max_upload_files, 1'000'000));
  s.max_field_chars = static_cast<int>(std::min<long long>(max_field_chars, 1'000'000'000));
  s.read_timeout_seconds = static_cast<int>(std::min<long long>(read_timeout, 3600));
  // A present variable replaces the list even when empty; an absent one keeps the default.
  if (auto origins = env("QUOR_SALES_ALLOWED_ORIGINS")) s.allowed_origins = parse_origin_list(*origins);
  return {s, ""};
}

// Existing folders are fine. The first folder that cannot be made or is not a directory ends the
// loop with its message; data_dir itself is created as their parent.
std::optional<std::string> create_data_folders(const Settings& s) {
  for (const auto& dir : {s.inputs_dir, s.outputs_dir, s.runs_dir, s.audit_dir}) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
      return "configuration error: cannot create folder " + dir.string();
    }
  }
  return std::nullopt;
}

const Settings& settings() {
  // Installed once at start before any other thread exists; tests install
  // their own before starting threads. The returned reference stays valid
  // for the process lifetime of that installation.
  return *installed();
}

void install_settings(Settings s) {
  // The lock only serializes installers; settings() reads without it.
  std::lock_guard<std::mutex> lock(settings_mutex());
  // Earlier installations are kept alive so that references handed out
  // before a test re-installs settings never dangle.
  static std::vector<std::shared_ptr<const Settings>> keep;
  keep.push_back(installed());
  installed() = std::make_shared<const Settings>(std::move(s));
}

// Local time to whole seconds, formatted as digits that sort in time order.
std::string now_stamp() {
  std::time_t t = static_cast<std::time_t>(std::floor(now_seconds()));
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  return buf;
}

// The fraction is rounded to microseconds. Example: 1.9999996 rounds to 1000000 micros, which
// carries into the seconds, giving t = 2 and micros 0. Output is UTC with six fractional digits
// and a "+00:00" suffix.
std::string iso_from_seconds(double epoch_seconds) {
  double whole = std::floor(epoch_seconds);
  long long micros = static_cast<long long>(std::llround((epoch_seconds - whole) * 1e6));
  std::time_t t = static_cast<std::time_t>(whole);
  if (micros >= 1000000) {
    micros -= 1000000;
    ++t;
  }
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[96];
  std::snprintf(out, sizeof out, "%s.%06lld+00:00", buf, micros);
  return out;
}

std::string iso_now() { return iso_from_seconds(now_seconds()); }

}  // namespace quor
