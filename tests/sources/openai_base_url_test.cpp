/*
 * Checks the rule load_settings applies to the model base URL. HTTPS is accepted for any host, but
 * plain HTTP only for loopback hosts. Surrounding spaces and a trailing slash are dropped, and the
 * legacy variable is read when the main one is unset. Any other value makes loading fail with an
 * error that names QUOR_SALES_OPENAI_BASE_URL.
 */
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "offer/sources/settings.h"

namespace quor {
namespace {

// The model host setting: HTTPS anywhere, plain HTTP only on this machine,
// so the API key never crosses a network in clear.
TEST(OpenaiBaseUrl, PlainHttpOnlyForLoopback) {
  // Each case pairs the environment with the expected URL. A host with "@" in it is the part after
  // the "@", so those cases are not loopback. Any 127.x address counts as loopback, but a name
  // that merely begins with "127.0.0.1." or "localhost." does not.
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> url;  // nullopt: start-up configuration error
  } cases[] = {
      {{}, "https://api.openai.com"},
      {{{"QUOR_SALES_OPENAI_BASE_URL", " https://llm.example.com/ "}}, "https://llm.example.com"},
      {{{"STYLVANE_OPENAI_BASE_URL", "https://legacy.example.com"}}, "https://legacy.example.com"},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://127.0.0.1:8080/"}}, "http://127.0.0.1:8080"},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://localhost:1234"}}, "http://localhost:1234"},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://[::1]:9"}}, "http://[::1]:9"},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://127.9.9.9"}}, "http://127.9.9.9"},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://example.com"}}, std::nullopt},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://10.0.0.1:8080"}}, std::nullopt},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://127.0.0.1.evil.com"}}, std::nullopt},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://localhost.evil.com"}}, std::nullopt},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://localhost@evil.com"}}, std::nullopt},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "http://127.0.0.1:80@evil.com"}}, std::nullopt},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "ftp://127.0.0.1"}}, std::nullopt},
      {{{"QUOR_SALES_OPENAI_BASE_URL", "api.openai.com"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The lookup reads only the case's own map, so the process environment cannot change the
    // outcome.
    EnvLookup env = [&c](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    // The install directory plays no part in the URL check; it is here only because loading needs
    // one.
    SettingsResult r = load_settings(env, "/opt/quor/bin");
    std::string label = c.env.empty() ? "(unset)" : c.env.begin()->second;
    if (c.url) {
      ASSERT_TRUE(r.settings) << label << ": " << r.error;
      EXPECT_EQ(r.settings->openai_base_url, *c.url) << label;
    } else {
      EXPECT_FALSE(r.settings) << label;
      // The error must name the variable, so whoever starts the service can see which setting to
      // correct.
      EXPECT_NE(r.error.find("QUOR_SALES_OPENAI_BASE_URL"), std::string::npos) << label;
    }
  }
}

}  // namespace
}  // namespace quor
