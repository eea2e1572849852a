#include <gtest/gtest.h>

#include <map>

#include "stylizer/stylizer_settings.h"

namespace quor {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(StylizerSettings, DefaultsAndOverrides) {
  auto defaults = load_stylizer_settings(env_of({}), "/opt/stylvane/bin");
  ASSERT_TRUE(defaults.settings) << defaults.error;
  EXPECT_EQ(defaults.settings->resources_dir, "/opt/stylvane");
  EXPECT_EQ(defaults.settings->runs_dir, "/opt/stylvane/data/outputs/runs");
  EXPECT_EQ(defaults.settings->host, "127.0.0.1");
  EXPECT_EQ(defaults.settings->port, 5006);
  EXPECT_EQ(defaults.settings->openai_base_url, "https://api.openai.com");

  auto set = load_stylizer_settings(env_of({{"STYLVANE_RESOURCES_DIR", "/r"},
                                            {"STYLVANE_DATA_DIR", "/d"},
                                            {"STYLVANE_HOST", "0.0.0.0"},
                                            {"STYLVANE_PORT", "7001"},
                                            {"STYLVANE_CA_BUNDLE", "/ca.pem"},
                                            {"STYLVANE_OPENAI_BASE_URL", "http://127.0.0.1:8080/"}}),
                                    "/x/bin");
  ASSERT_TRUE(set.settings) << set.error;
  EXPECT_EQ(set.settings->resources_dir, "/r");
  EXPECT_EQ(set.settings->inputs_dir, "/d/inputs");
  EXPECT_EQ(set.settings->host, "0.0.0.0");
  EXPECT_EQ(set.settings->port, 7001);
  EXPECT_EQ(set.settings->ca_bundle, "/ca.pem");
  EXPECT_EQ(set.settings->openai_base_url, "http://127.0.0.1:8080");
}

TEST(StylizerSettings, RefusedValues) {
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"STYLVANE_PORT", "70000"},
           {"STYLVANE_PORT", "port"},
           {"STYLVANE_OPENAI_BASE_URL", "http://example.com"},
           {"STYLVANE_OPENAI_BASE_URL", "ftp://127.0.0.1"},
       }) {
    auto r = load_stylizer_settings(env_of({{name, value}}), "/x/bin");
    EXPECT_FALSE(r.settings) << name << "=" << value;
    EXPECT_NE(r.error.find(name), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace quor
