// Process-wide settings of the offer service, read once from the environment
// at start and read-only afterwards, and the service-wide constants.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

inline constexpr std::array<std::string_view, 8> SUPPORTED_EXTENSIONS = {
    ".md", ".csv", ".pdf", ".rtf", ".txt", ".docx", ".pptx", ".xlsx"};
inline constexpr std::array<std::string_view, 3> SUPPORTED_LANGUAGE_CODES = {"en", "fi", "sv"};
// key -> placeholder, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> REQUIRED_PRICING_KEYS = {{
    {"total", "[[HINTA_YHTEENSA]]"},
    {"breakdown", "[[HINNOITTELURAKENNE]]"},
    {"terms", "[[KAUPALLISET_EHDOT]]"},
}};
inline constexpr int AVERAGE_DAY_RATE_EUR = 950;
inline constexpr int AVERAGE_HOURLY_RATE_EUR = 120;

inline constexpr std::string_view DEFAULT_OPENAI_BASE_URL = "https://api.openai.com";
// The firm's download host, which serves the desktop tool's release feed.
inline constexpr std::string_view DEFAULT_RELEASE_FEED_HOST = "downloads.zentrelgroup.fi";

struct Settings {
  std::filesystem::path base_dir;       // resources (BASE_DIR)
  std::filesystem::path data_dir;       // writable data (DATA_DIR)
  std::filesystem::path inputs_dir;     // DATA_DIR/inputs
  std::filesystem::path outputs_dir;    // DATA_DIR/outputs
  std::filesystem::path runs_dir;       // DATA_DIR/outputs/runs (RUNS_DIR)
  std::filesystem::path audit_dir;      // DATA_DIR/audit
  std::filesystem::path privacy_audit_log;
  std::filesystem::path template_path;  // TEMPLATE_PATH after the fallback rule
  std::filesystem::path fallback_template_path;  // BASE_DIR/Raporttipohja.docx
  std::filesystem::path logo_path;
  std::filesystem::path fonts_dir;
  std::filesystem::path capabilities_path;

  std::string host = "127.0.0.1";  // bind address
  int port = 5006;
  int openai_call_timeout_seconds = 120;       // OPENAI_CALL_TIMEOUT_SECONDS
  int generation_stage_budget_seconds = 900;   // GENERATION_STAGE_BUDGET_SECONDS
  int generation_heartbeat_seconds = 10;       // GENERATION_HEARTBEAT_SECONDS
  bool openai_log_enabled = true;              // OPENAI_LOG_ENABLED
  std::string default_draft_model = "gpt-5.4";
  std::string default_polish_model = "gpt-5.2";
  std::string default_draft_fallback_model = "gpt-4.1";
  std::string ca_bundle;                       // empty: the system's CA set
  std::optional<int> retention_days;
  std::string soffice_path;                    // empty: search PATH
  std::string pdftotext_path;                  // empty: search PATH
  std::string openai_base_url = std::string(DEFAULT_OPENAI_BASE_URL);
  std::string release_feed_host = std::string(DEFAULT_RELEASE_FEED_HOST);  // QUOR_SALES_RELEASE_FEED_HOST
  // Limits of one request (a refusal answers 413 before any work is done).
  long long max_request_body_bytes = 100LL * 1024 * 1024;  // QUOR_SALES_MAX_REQUEST_BYTES
  int max_upload_files = 50;                                // QUOR_SALES_MAX_UPLOAD_FILES
  int max_field_chars = 20000;                              // QUOR_SALES_MAX_FIELD_CHARS
  long long max_document_text_bytes = 16LL << 20;           // QUOR_SALES_MAX_DOCUMENT_TEXT_BYTES
  long long max_upload_text_bytes = 64LL << 20;             // QUOR_SALES_MAX_UPLOAD_TEXT_BYTES
  // A client that sends nothing this long while its request is read is
  // dropped (QUOR_SALES_READ_TIMEOUT_SECONDS).
  int read_timeout_seconds = 10;
  // Web origins besides the desktop ones allowed to change state
  // (QUOR_SALES_ALLOWED_ORIGINS, separated by commas or blanks).
  std::vector<std::string> allowed_origins;
  // Bare web domain (lower case) of the recurring tender issuer whose footer
  // line, repeated on every page of its calls for tenders, is page noise.
  std::string tender_issuer_domain = "hansel.fi";
};

// Looks up an environment variable; std::nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvLookup process_environment();

struct SettingsResult {
  std::optional<Settings> settings;
  std::string error;  // configuration error when settings is empty
};

// Resolves every setting. program_dir is the folder holding the program
// file (BASE_DIR defaults to its parent). Relative paths are taken relative
// to the working directory.
SettingsResult load_settings(const EnvLookup& env, const std::filesystem::path& program_dir);

// Creates the data folders; returns an error text on failure.
std::optional<std::string> create_data_folders(const Settings& settings);

// The installed settings (defaults until install_settings is called).
const Settings& settings();
void install_settings(Settings settings);

// True for http(s) URLs whose host is a loopback address.
bool is_loopback_url(std::string_view url);

// "20250131_142501" in local time.
std::string now_stamp();
// ISO 8601 UTC with microseconds and "+00:00".
std::string iso_now();
std::string iso_from_seconds(double epoch_seconds);

}  // namespace quor
