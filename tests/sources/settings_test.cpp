/*
 * Tests load_settings and create_data_folders against a scratch folder named after the process id.
 * Environment maps stand in for the process environment. The default layout is resolved from the
 * parent of the given binary folder. The tests cover numeric limits and their minimums, failure on
 * non-integer values, legacy variable names, switches and models, the template fallback, absolute
 * paths, and the creation of data folders.
 */
#include "offer/sources/settings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace quor {
namespace {

namespace fs = std::filesystem;

// The map is copied into the lambda, so the lookup stays valid after the caller's map is gone.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

class SettingsTest : public ::testing::Test {
 protected:
  // The process id keeps parallel test binaries apart, and the first remove_all clears whatever an
  // aborted earlier run left behind.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quor_settings_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "res");
    fs::create_directories(root_ / "app" / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The resources folder is filled in only when the key is absent. Passing it as an empty string
  // leaves it empty, so the legacy name can take over.
  Settings load(std::map<std::string, std::string> vars) {
    if (!vars.count("QUOR_SALES_RESOURCES_DIR")) vars["QUOR_SALES_RESOURCES_DIR"] = (root_ / "res").string();
    SettingsResult r = load_settings(env_of(vars), root_ / "app" / "bin");
    EXPECT_TRUE(r.settings) << r.error;
    return r.settings.value_or(Settings{});
  }

  fs::path root_;
};

// With no variables set, every path hangs off the parent of the binary folder, and the defaults
// are pinned here.
TEST_F(SettingsTest, DefaultsAndLayout) {
  SettingsResult r = load_settings(env_of({}), root_ / "app" / "bin");
  ASSERT_TRUE(r.settings);
  const Settings& s = *r.settings;
  EXPECT_EQ(s.base_dir, root_ / "app");
  EXPECT_EQ(s.data_dir, root_ / "app" / "data");
  EXPECT_EQ(s.runs_dir, root_ / "app" / "data" / "outputs" / "runs");
  EXPECT_EQ(s.privacy_audit_log, root_ / "app" / "data" / "audit" / "privacy-audit.jsonl");
  EXPECT_EQ(s.template_path, root_ / "app" / "Tarjouspohja.docx");
  EXPECT_EQ(s.capabilities_path, root_ / "app" / ".quor-admin" / "capabilities.json");
  EXPECT_EQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.port, 5006);
  EXPECT_EQ(s.openai_call_timeout_seconds, 120);
  EXPECT_EQ(s.generation_stage_budget_seconds, 900);
  EXPECT_EQ(s.generation_heartbeat_seconds, 10);
  EXPECT_TRUE(s.openai_log_enabled);
  EXPECT_EQ(s.default_draft_model, "gpt-5.4");
  EXPECT_EQ(s.default_polish_model, "gpt-5.2");
  EXPECT_EQ(s.default_draft_fallback_model, "gpt-4.1");
  EXPECT_FALSE(s.retention_days.has_value());
  EXPECT_EQ(s.max_request_body_bytes, 100LL * 1024 * 1024);
  EXPECT_EQ(s.max_upload_files, 50);
  EXPECT_EQ(s.max_field_chars, 20000);
  EXPECT_EQ(s.read_timeout_seconds, 10);
  EXPECT_TRUE(s.allowed_origins.empty());
}

// Surrounding spaces are trimmed from numbers. Zero is not accepted for the field limit, which
// keeps 20000. Origins are lower-cased and lose their trailing slash.
TEST_F(SettingsTest, RequestLimitsAndAllowedOrigins) {
  Settings s = load({{"QUOR_SALES_MAX_UPLOAD_FILES", " 5 "},
                     {"QUOR_SALES_MAX_FIELD_CHARS", "0"},  // not positive: the default stays
                     {"QUOR_SALES_MAX_DOCUMENT_TEXT_BYTES", "1000"},
                     {"QUOR_SALES_READ_TIMEOUT_SECONDS", "3"},
                     {"QUOR_SALES_ALLOWED_ORIGINS", " https://Intra.Example.fi/, http://10.0.0.5:8080 "}});
  EXPECT_EQ(s.max_upload_files, 5);
  EXPECT_EQ(s.max_field_chars, 20000);
  EXPECT_EQ(s.max_document_text_bytes, 1000);
  EXPECT_EQ(s.read_timeout_seconds, 3);
  EXPECT_EQ(s.allowed_origins, (std::vector<std::string>{"https://intra.example.fi", "http://10.0.0.5:8080"}));
}

// Values below their minimum are raised rather than refused: budget 60 becomes 240, heartbeat 1
// becomes 5, and a timeout of -10 becomes 30. A value of 1000 is above its minimum and stays.
TEST_F(SettingsTest, WholeNumbersAreRaisedToTheirMinimum) {
  Settings s = load({{"QUOR_SALES_GENERATION_BUDGET_SECONDS", "60"},
                     {"QUOR_SALES_GENERATION_HEARTBEAT_SECONDS", " 1 "},
                     {"QUOR_SALES_OPENAI_TIMEOUT_SECONDS", "-10"}});
  EXPECT_EQ(s.generation_stage_budget_seconds, 240);
  EXPECT_EQ(s.generation_heartbeat_seconds, 5);
  EXPECT_EQ(s.openai_call_timeout_seconds, 30);
  s = load({{"QUOR_SALES_GENERATION_BUDGET_SECONDS", "1000"}, {"QUOR_SALES_OPENAI_TIMEOUT_SECONDS", ""}});
  EXPECT_EQ(s.generation_stage_budget_seconds, 1000);
  EXPECT_EQ(s.openai_call_timeout_seconds, 120);  // empty means default
}

// A non-integer such as "12x" fails the whole load, and the error names the variable.
TEST_F(SettingsTest, NonIntegerStopsTheService) {
  for (const char* name : {"QUOR_SALES_PORT", "QUOR_SALES_GENERATION_BUDGET_SECONDS", "QUOR_SALES_MAX_REQUEST_BYTES",
                           "QUOR_SALES_MAX_UPLOAD_FILES"}) {
    SettingsResult r = load_settings(env_of({{name, "12x"}}), root_ / "app" / "bin");
    EXPECT_FALSE(r.settings) << name;
    EXPECT_NE(r.error.find(name), std::string::npos);
  }
}

// The legacy name is read only when the main variable is unset or empty; a set main value wins, as
// with 7000 over 6000.
TEST_F(SettingsTest, LegacyNamesOnlyWhenTheFirstIsUnsetOrEmpty) {
  EXPECT_EQ(load({{"STYLVANE_PORT", "6000"}}).port, 6000);
  EXPECT_EQ(load({{"QUOR_SALES_PORT", ""}, {"STYLVANE_PORT", "6000"}}).port, 6000);
  EXPECT_EQ(load({{"QUOR_SALES_PORT", "7000"}, {"STYLVANE_PORT", "6000"}}).port, 7000);
  EXPECT_EQ(load({{"STYLVANE_HOST", "0.0.0.0"}}).host, "0.0.0.0");
  EXPECT_EQ(load({{"QUOR_SALES_RESOURCES_DIR", ""}, {"STYLVANE_RESOURCES_DIR", (root_ / "res").string()}}).base_dir,
            root_ / "res");
  Settings s = load({{"STYLVANE_DATA_DIR", (root_ / "d").string()},
                     {"ZENTREL_SALES_SOFFICE_PATH", "/opt/soffice"},
                     {"ZENTREL_SALES_PDFTOTEXT_PATH", "/opt/pdftotext"},
                     {"STYLVANE_CA_BUNDLE", " /etc/ca.pem "}});
  EXPECT_EQ(s.data_dir, root_ / "d");
  EXPECT_EQ(s.soffice_path, "/opt/soffice");
  EXPECT_EQ(s.pdftotext_path, "/opt/pdftotext");
  EXPECT_EQ(s.ca_bundle, "/etc/ca.pem");
}

// Only "FALSE", "no" and "0", compared after trimming and without case, turn logging off, so "off"
// leaves it on. A blank model keeps its default. A retention of 0 or a non-number leaves retention
// unset.
TEST_F(SettingsTest, SwitchesModelsAndRetention) {
  struct Case {
    const char* value;
    bool enabled;
  } cases[] = {{"FALSE", false}, {" no ", false}, {"0", false}, {"off", true}, {"", true}, {"yes", true}};
  for (const Case& c : cases) EXPECT_EQ(load({{"QUOR_SALES_OPENAI_LOG_ENABLED", c.value}}).openai_log_enabled, c.enabled) << c.value;
  Settings s = load({{"QUOR_SALES_DRAFT_MODEL", "   "}, {"QUOR_SALES_POLISH_MODEL", " m2 "}});
  EXPECT_EQ(s.default_draft_model, "gpt-5.4");
  EXPECT_EQ(s.default_polish_model, "m2");
  EXPECT_EQ(load({{"QUOR_SALES_RETENTION_DAYS", "30"}}).retention_days, 30);
  EXPECT_FALSE(load({{"QUOR_SALES_RETENTION_DAYS", "0"}}).retention_days.has_value());
  EXPECT_FALSE(load({{"QUOR_SALES_RETENTION_DAYS", "x"}}).retention_days.has_value());
}

// If the configured template is missing and the report template exists, the report template is
// used. Once the offer template exists, the default path wins again.
TEST_F(SettingsTest, TemplateFallsBackToTheReportTemplate) {
  fs::path res = root_ / "res";
  // Neither exists: the configured path stays.
  EXPECT_EQ(load({}).template_path, res / "Tarjouspohja.docx");
  std::ofstream(res / "Raporttipohja.docx") << "x";
  EXPECT_EQ(load({{"QUOR_SALES_TEMPLATE_PATH", (root_ / "missing.docx").string()}}).template_path,
            res / "Raporttipohja.docx");
  std::ofstream(res / "Tarjouspohja.docx") << "x";
  EXPECT_EQ(load({}).template_path, res / "Tarjouspohja.docx");
}

// A relative path is resolved against the current folder and normalized.
TEST_F(SettingsTest, RelativePathsAreMadeAbsolute) {
  Settings s = load({{"QUOR_SALES_DATA_DIR", "rel/data"}});
  EXPECT_TRUE(s.data_dir.is_absolute());
  EXPECT_EQ(s.data_dir, (fs::current_path() / "rel" / "data").lexically_normal());
}

// create_data_folders returns a value only on failure. Running it again over existing folders
// succeeds, but a data path that is a file fails.
TEST_F(SettingsTest, DataFoldersAreCreated) {
  Settings s = load({{"QUOR_SALES_DATA_DIR", (root_ / "new" / "data").string()}});
  ASSERT_FALSE(create_data_folders(s).has_value());
  for (const fs::path& p : {s.inputs_dir, s.outputs_dir, s.runs_dir, s.audit_dir}) EXPECT_TRUE(fs::is_directory(p));
  EXPECT_FALSE(create_data_folders(s).has_value());  // existing folders are fine
  std::ofstream(root_ / "file") << "x";
  s = load({{"QUOR_SALES_DATA_DIR", (root_ / "file").string()}});
  EXPECT_TRUE(create_data_folders(s).has_value());
}

}  // namespace
}  // namespace quor
