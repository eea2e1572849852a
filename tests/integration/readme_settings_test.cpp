// The README's settings tables against the code: every environment variable
// that the programs read is in a table and every name in a table is read;
// the defaults and minimums the tables give are the ones the settings
// loaders apply.
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"
#include "stylizer/stylizer_settings.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// One parsed README table row. Its four cells, in order, give name, fallbacks, default_value and
// meaning, and table is the heading in force when the row was read.
struct SettingRow {
  std::string table;  // the "###" heading of the table
  std::string name;
  // Every code span in the second cell; each counts as a documented name in the first test.
  std::vector<std::string> fallbacks;
  std::string default_value;  // the first `code` of the default cell; "" when none
  // The fourth cell's raw text, searched for an "at least N" floor.
  std::string meaning;
};

// Returns the text inside each backtick pair in order, so "`A` or `B`" gives {"A", "B"}. A cell
// without a closed pair gives an empty vector.
std::vector<std::string> code_spans(const std::string& cell) {
  static const Regex code("`([^`]+)`");
  std::vector<std::string> out;
  for (const RegexMatch& m : code.find_all(cell)) out.push_back(m.str(1));
  return out;
}

// The rows of the tables under "## Settings".
std::vector<SettingRow> readme_settings() {
  // An unreadable README becomes "" and so yields no rows, which the first test's row-count
  // assertion turns into a failure.
  std::string readme = read_file(fs::path(QUOR_SOURCE_DIR) / "README.md").value_or("");
  std::istringstream lines(readme);
  std::vector<SettingRow> rows;
  bool in_settings = false;
  std::string table;
  for (std::string line; std::getline(lines, line);) {
    // Any "## " heading resets the flag, and only the exact "## Settings" sets it. "### " headings
    // do not match "## " (the third character is '#'), so the subtables stay inside the section.
    if (starts_with(line, "## ")) in_settings = line == "## Settings";
    if (!in_settings) continue;
    if (starts_with(line, "### ")) table = trim(line.substr(4));
    // Only rows whose first cell opens with a backtick are read, which skips the header and
    // "|---|" separator rows.
    if (!starts_with(line, "| `")) continue;
    std::vector<std::string> cells;
    std::string cell;
    // Scanning starts past the leading pipe, each later pipe closes a cell, and text after the
    // last pipe is dropped. "| `A` | `B` | `1` | text |" gives four cells, while a pipe inside any
    // cell would give five.
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '|') {
        cells.push_back(trim(cell));
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    // A malformed row records a non-fatal failure and is left out, so the remaining rows are still
    // checked.
    if (cells.size() != 4) {
      ADD_FAILURE() << "a settings row without four cells: " << line;
      continue;
    }
    SettingRow row;
    row.table = table;
    row.name = code_spans(cells[0]).empty() ? "" : code_spans(cells[0]).front();
    row.fallbacks = code_spans(cells[1]);
    std::vector<std::string> defaults = code_spans(cells[2]);
    row.default_value = defaults.empty() ? "" : defaults.front();
    row.meaning = cells[3];
    rows.push_back(row);
  }
  return rows;
}

// Every QUOR_SALES_, STYLVANE_ and ZENTREL_SALES_ name written as a text in
// the programs' code.
std::set<std::string> variables_in_code() {
  // Only names inside double quotes count, and the captured name excludes the quotes. Each name
  // needs at least one uppercase letter, digit or underscore after its prefix.
  static const Regex name("\"((?:QUOR_SALES|STYLVANE|ZENTREL_SALES)_[A-Z0-9_]+)\"");
  std::set<std::string> out;
  // Only regular .cpp and .h files under these three folders are read;
  // recursive_directory_iterator throws if a folder is missing.
  for (const char* folder : {"offer", "stylizer", "apps"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUOR_SOURCE_DIR) / folder)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::string text = read_file(entry.path()).value_or("");
      for (const RegexMatch& m : name.find_all(text)) out.insert(m.str(1));
    }
  }
  return out;
}

// The map is captured by value, so the lookup outlives the caller's map; an absent key gives
// nullopt, as an unset variable would.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values](const std::string& key) -> std::optional<std::string> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// With no values only defaults apply. A failed load records a failure and returns a
// default-constructed Settings so the caller can carry on.
Settings offer_settings(std::map<std::string, std::string> values = {}) {
  SettingsResult r = load_settings(env_of(std::move(values)), "/opt/quor/bin");
  EXPECT_TRUE(r.settings) << r.error;
  return r.settings.value_or(Settings{});
}

StylizerSettings stylizer_settings_of(std::map<std::string, std::string> values = {}) {
  StylizerSettingsResult r = load_stylizer_settings(env_of(std::move(values)), "/opt/stylvane/bin");
  EXPECT_TRUE(r.settings) << r.error;
  return r.settings.value_or(StylizerSettings{});
}

// Needs at least 20 rows, a name and a meaning in each, and exactly the two table headings. It
// then compares both ways: every quoted name in the code must be a row name or a fallback, and
// every such name must occur in the code.
TEST(ReadmeSettings, EveryVariableTheCodeReadsIsInTheTablesAndNoOther) {
  std::vector<SettingRow> rows = readme_settings();
  ASSERT_GE(rows.size(), 20u);
  std::set<std::string> documented;
  std::set<std::string> tables;
  for (const SettingRow& row : rows) {
    EXPECT_FALSE(row.meaning.empty()) << row.name;
    EXPECT_FALSE(row.name.empty());
    documented.insert(row.name);
    documented.insert(row.fallbacks.begin(), row.fallbacks.end());
    tables.insert(row.table);
  }
  EXPECT_EQ(tables, (std::set<std::string>{"Offer service", "Stylizer"}));
  std::set<std::string> in_code = variables_in_code();
  for (const std::string& name : in_code) EXPECT_TRUE(documented.count(name)) << name << " is not in the README";
  for (const std::string& name : documented) EXPECT_TRUE(in_code.count(name)) << name << " is read nowhere";
}

TEST(ReadmeSettings, DefaultsAndMinimumsAreTheCodes) {
  const Settings offer = offer_settings();
  const StylizerSettings stylizer = stylizer_settings_of();
  // Numbers are compared as decimal text. Path defaults are compared only by file name, behind the
  // "<resources>/" prefix the README's default cell is expected to show.
  std::map<std::string, std::string> offer_defaults = {
      {"QUOR_SALES_HOST", offer.host},
      {"QUOR_SALES_PORT", std::to_string(offer.port)},
      {"QUOR_SALES_OPENAI_BASE_URL", offer.openai_base_url},
      {"QUOR_SALES_OPENAI_TIMEOUT_SECONDS", std::to_string(offer.openai_call_timeout_seconds)},
      {"QUOR_SALES_GENERATION_BUDGET_SECONDS", std::to_string(offer.generation_stage_budget_seconds)},
      {"QUOR_SALES_GENERATION_HEARTBEAT_SECONDS", std::to_string(offer.generation_heartbeat_seconds)},
      {"QUOR_SALES_DRAFT_MODEL", offer.default_draft_model},
      {"QUOR_SALES_POLISH_MODEL", offer.default_polish_model},
      {"QUOR_SALES_DRAFT_FALLBACK_MODEL", offer.default_draft_fallback_model},
      {"QUOR_SALES_RELEASE_FEED_HOST", offer.release_feed_host},
      {"QUOR_SALES_MAX_REQUEST_BYTES", std::to_string(offer.max_request_body_bytes)},
      {"QUOR_SALES_MAX_UPLOAD_FILES", std::to_string(offer.max_upload_files)},
      {"QUOR_SALES_MAX_FIELD_CHARS", std::to_string(offer.max_field_chars)},
      {"QUOR_SALES_MAX_DOCUMENT_TEXT_BYTES", std::to_string(offer.max_document_text_bytes)},
      {"QUOR_SALES_MAX_UPLOAD_TEXT_BYTES", std::to_string(offer.max_upload_text_bytes)},
      {"QUOR_SALES_READ_TIMEOUT_SECONDS", std::to_string(offer.read_timeout_seconds)},
      {"QUOR_SALES_TEMPLATE_PATH", "<resources>/" + offer.template_path.filename().string()},
      {"QUOR_SALES_DATA_DIR", "<resources>/" + offer.data_dir.filename().string()},
  };
  std::map<std::string, std::string> stylizer_defaults = {
      {"STYLVANE_HOST", stylizer.host},
      {"STYLVANE_PORT", std::to_string(stylizer.port)},
      {"STYLVANE_OPENAI_BASE_URL", stylizer.openai_base_url},
      {"STYLVANE_DATA_DIR", "<resources>/" + stylizer.data_dir.filename().string()},
      {"STYLVANE_MAX_REQUEST_BYTES", std::to_string(stylizer.max_request_body_bytes)},
      {"STYLVANE_MAX_UPLOAD_FILES", std::to_string(stylizer.max_upload_files)},
      {"STYLVANE_MAX_FIELD_CHARS", std::to_string(stylizer.max_field_chars)},
      {"STYLVANE_READ_TIMEOUT_SECONDS", std::to_string(stylizer.read_timeout_seconds)},
  };
  // "at least N": the value a setting of 1 is raised to.
  std::map<std::string, std::function<int(const Settings&)>> minimums = {
      {"QUOR_SALES_OPENAI_TIMEOUT_SECONDS", [](const Settings& s) { return s.openai_call_timeout_seconds; }},
      {"QUOR_SALES_GENERATION_BUDGET_SECONDS", [](const Settings& s) { return s.generation_stage_budget_seconds; }},
      {"QUOR_SALES_GENERATION_HEARTBEAT_SECONDS", [](const Settings& s) { return s.generation_heartbeat_seconds; }},
  };
  static const Regex at_least("at least (\\d+)");
  size_t compared = 0;
  for (const SettingRow& row : readme_settings()) {
    // Rows under "Stylizer" are checked against the stylizer map and rows of any other table
    // against the offer map. Names in neither map skip the default check.
    const auto& defaults = row.table == "Stylizer" ? stylizer_defaults : offer_defaults;
    if (auto it = defaults.find(row.name); it != defaults.end()) {
      EXPECT_EQ(row.default_value, it->second) << row.name;
      ++compared;
    }
    auto minimum = at_least.find(row.meaning);
    auto known = minimums.find(row.name);
    // "at least N" must appear in exactly the rows of these three settings, no more and no fewer.
    EXPECT_EQ(minimum.has_value(), known != minimums.end()) << row.name;
    if (minimum && known != minimums.end()) {
      // Setting the variable to "1" and reading the field back gives the floor the loader applies.
      // A loader that raised 1 to 5 would need the README to say "at least 5".
      EXPECT_EQ(std::to_string(known->second(offer_settings({{row.name, "1"}}))), minimum->str(1)) << row.name;
    }
  }
  // Every mapped default must have been met in a row of its own table; a missing row, or one under
  // the wrong heading, leaves the count short.
  EXPECT_EQ(compared, offer_defaults.size() + stylizer_defaults.size());
  // The two meanings the tables give in words.
  EXPECT_TRUE(offer.openai_log_enabled);
  EXPECT_FALSE(offer.retention_days.has_value());
  // Both loaders default to an empty allowed-origins list.
  EXPECT_TRUE(offer.allowed_origins.empty());
  EXPECT_TRUE(stylizer.allowed_origins.empty());
}

}  // namespace
}  // namespace quor
