// Starts the real quor_sales_api program on a free loopback port with its own
// resources and data folders, and talks to it over HTTP.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/service_process.h"

namespace quor {

// The offer service with its resources under root/res, its data under
// root/data and model calls going to a closed loopback port.
class OfferServiceProcess : public test::ServiceProcess {
 public:
  explicit OfferServiceProcess(const std::filesystem::path& root)
      : test::ServiceProcess(
            {"apps/quor_sales_api",
             "Quor-Sales API running on http://127.0.0.1:",
             {"QUOR_SALES_HOST", "STYLVANE_HOST", "STYLVANE_PORT", "QUOR_SALES_TEMPLATE_PATH",
              "ZENTREL_SALES_TEMPLATE_PATH", "STYLVANE_RESOURCES_DIR", "STYLVANE_DATA_DIR",
              "QUOR_SALES_MAX_REQUEST_BYTES"},
             60,
             "docs/openapi.json"},
            root,
            {{"QUOR_SALES_RESOURCES_DIR", (root / "res").string()},
             {"QUOR_SALES_DATA_DIR", (root / "data").string()},
             {"QUOR_SALES_PORT", "0"},
             // Any model call fails at once on loopback; nothing leaves the machine.
             {"QUOR_SALES_OPENAI_BASE_URL", "http://127.0.0.1:9"},
             {"QUOR_SALES_OPENAI_LOG_ENABLED", "0"},
             {"QUOR_SALES_DRAFT_HOLD_FILE", (root / "hold").string()}}) {
    std::filesystem::create_directories(root / "res");
  }

  // While this file exists, every run waits before its draft step.
  std::filesystem::path hold_file() const { return root() / "hold"; }
};

using test::body_of;

// n words of tender text.
inline std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "tarjouspyyntö ";
  return out;
}

// A multipart upload of (file name, content) files and (name, value) fields.
inline httplib::MultipartFormDataItems upload(std::vector<std::pair<std::string, std::string>> files,
                                              std::vector<std::pair<std::string, std::string>> fields = {}) {
  httplib::MultipartFormDataItems items;
  for (auto& [name, content] : files) items.push_back({"files", content, name, "application/octet-stream"});
  for (auto& [name, value] : fields) items.push_back({name, value, "", ""});
  return items;
}

}  // namespace quor
