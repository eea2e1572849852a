// Settings of the stylizer service, read once from the environment at start
// (STYLVANE_*), and its chat client: the shared chat-completions client in
// the stylizer's variant (always a temperature unless the model rejects one,
// token-field swap, one retry of an empty answer, 180 s time-out, its own
// CA file and model host).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/generation/chat_client.h"
#include "offer/sources/settings.h"

namespace quor {

struct StylizerSettings {
  std::filesystem::path resources_dir;  // BASE_DIR / RESOURCES_DIR
  std::filesystem::path data_dir;       // DATA_DIR
  std::filesystem::path inputs_dir;
  std::filesystem::path outputs_dir;
  std::filesystem::path runs_dir;       // RUNS_DIR
  std::string ca_bundle;                // empty: the system's CA set
  std::string host = "127.0.0.1";       // STYLVANE_HOST
  int port = 5006;                      // STYLVANE_PORT (0: any free port)
  std::string openai_base_url = std::string(DEFAULT_OPENAI_BASE_URL);  // STYLVANE_OPENAI_BASE_URL
  // Limits of one request (positive integers; others keep the default).
  long long max_request_body_bytes = 100LL * 1024 * 1024;  // STYLVANE_MAX_REQUEST_BYTES
  int max_upload_files = 50;                                // STYLVANE_MAX_UPLOAD_FILES
  int max_field_chars = 20000;                              // STYLVANE_MAX_FIELD_CHARS
  int read_timeout_seconds = 10;                            // STYLVANE_READ_TIMEOUT_SECONDS
  std::vector<std::string> allowed_origins;                 // STYLVANE_ALLOWED_ORIGINS
};

struct StylizerSettingsResult {
  std::optional<StylizerSettings> settings;
  std::string error;
};

// program_dir: the folder of the program file; the resources root defaults
// to its parent.
StylizerSettingsResult load_stylizer_settings(const EnvLookup& env, const std::filesystem::path& program_dir);
std::optional<std::string> create_stylizer_folders(const StylizerSettings& settings);

const StylizerSettings& stylizer_settings();
void install_stylizer_settings(StylizerSettings settings);

inline constexpr std::string_view DEFAULT_STYLIZER_DRAFT_MODEL = "gpt-4.1";
inline constexpr std::string_view DEFAULT_STYLIZER_POLISH_MODEL = "gpt-5.2";
inline constexpr std::string_view STYLIZER_FALLBACK_TITLE = "Stylvane";
inline constexpr std::string_view LOGO_FILE_NAME = "ZentrelGroup-Logo-Red.png";

// One chat call of the stylizer (temperature 0.2 and 3200 tokens unless given).
ChatResult call_stylizer_chat(std::string_view api_key, std::string_view model, std::string_view system_text,
                              std::string_view user_text, double temperature = 0.2, int max_tokens = 3200);

}  // namespace quor
