/*
 * Tests load_stylizer_settings, which builds the stylizer's settings from an environment lookup
 * and the executable's folder. The first test covers defaults derived from that folder, overrides
 * read from variables, and a bad value that is ignored rather than refused. The second test covers
 * values that are refused with an error naming their variable. The lookup is a map captured in a
 * lambda, so the real process environment is never read.
 */
#include <gtest/gtest.h>

#include <map>

#include "stylizer/stylizer_settings.h"

namespace quor {
namespace {

// The map is copied into the lambda so it outlives this call. A name absent from the map gives
// nullopt, just like an unset variable.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(StylizerSettings, DefaultsAndOverrides) {
  // With the bin folder "/opt/stylvane/bin", the resources folder becomes its parent
  // "/opt/stylvane", and runs go under its data/outputs/runs.
  auto defaults = load_stylizer_settings(env_of({}), "/opt/stylvane/bin");
  ASSERT_TRUE(defaults.settings) << defaults.error;
  EXPECT_EQ(defaults.settings->resources_dir, "/opt/stylvane");
  EXPECT_EQ(defaults.settings->runs_dir, "/opt/stylvane/data/outputs/runs");
  EXPECT_EQ(defaults.settings->host, "127.0.0.1");
  EXPECT_EQ(defaults.settings->port, 5006);
  EXPECT_EQ(defaults.settings->openai_base_url, "https://api.openai.com");
  // 100 * 1024 * 1024 = 104857600 bytes, written as long long to avoid int overflow in the
  // comparison.
  EXPECT_EQ(defaults.settings->max_request_body_bytes, 100LL * 1024 * 1024);
  EXPECT_EQ(defaults.settings->max_upload_files, 50);
  EXPECT_EQ(defaults.settings->max_field_chars, 20000);
  EXPECT_EQ(defaults.settings->read_timeout_seconds, 10);

  // Every variable is set at once, and a different bin folder shows that explicit folders win over
  // ones derived from it.
  auto set = load_stylizer_settings(env_of({{"STYLVANE_RESOURCES_DIR", "/r"},
                                            {"STYLVANE_DATA_DIR", "/d"},
                                            {"STYLVANE_HOST", "0.0.0.0"},
                                            {"STYLVANE_PORT", "7001"},
                                            {"STYLVANE_CA_BUNDLE", "/ca.pem"},
                                            {"STYLVANE_OPENAI_BASE_URL", "http://127.0.0.1:8080/"},
                                            {"STYLVANE_MAX_UPLOAD_FILES", "3"},
                                            {"STYLVANE_READ_TIMEOUT_SECONDS", "-1"},
                                            {"STYLVANE_ALLOWED_ORIGINS", "https://a.example"}}),
                                    "/x/bin");
  ASSERT_TRUE(set.settings) << set.error;
  EXPECT_EQ(set.settings->resources_dir, "/r");
  // The inputs folder is derived from STYLVANE_DATA_DIR: "/d" gives "/d/inputs".
  EXPECT_EQ(set.settings->inputs_dir, "/d/inputs");
  EXPECT_EQ(set.settings->host, "0.0.0.0");
  EXPECT_EQ(set.settings->port, 7001);
  EXPECT_EQ(set.settings->ca_bundle, "/ca.pem");
  // The trailing slash of the given base URL is trimmed.
  EXPECT_EQ(set.settings->openai_base_url, "http://127.0.0.1:8080");
  EXPECT_EQ(set.settings->max_upload_files, 3);
  // A negative time-out does not fail loading. The default of 10 is kept instead.
  EXPECT_EQ(set.settings->read_timeout_seconds, 10);
  EXPECT_EQ(set.settings->allowed_origins, std::vector<std::string>{"https://a.example"});
}

// Each variable is set alone. The cases are a port above 65535, a port that is not a number, a
// base URL on plain http to a non-loopback host, a non-http scheme, and a byte size with a unit
// suffix.
TEST(StylizerSettings, RefusedValues) {
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"STYLVANE_PORT", "70000"},
           {"STYLVANE_PORT", "port"},
           {"STYLVANE_OPENAI_BASE_URL", "http://example.com"},
           {"STYLVANE_OPENAI_BASE_URL", "ftp://127.0.0.1"},
           {"STYLVANE_MAX_REQUEST_BYTES", "10MB"},
       }) {
    auto r = load_stylizer_settings(env_of({{name, value}}), "/x/bin");
    EXPECT_FALSE(r.settings) << name << "=" << value;
    // The error must name the offending variable so the operator can find it.
    EXPECT_NE(r.error.find(name), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace quor
