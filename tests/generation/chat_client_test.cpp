/*
 * Tests the chat client against an in-process FakeChat, which records each request and answers by
 * rules that mostly match on the model name. The tests cover the request body each model family
 * gets, the "[openai] " log lines, the error text for each failure, TLS verification against a
 * configured CA file, whole log lines under threads, JSON extraction from loose answers, model
 * candidate lists and the retry-and-repair generation loop with its deadline. test::use_fake_chat
 * and some tests change the global settings, and one test sets the clock, so the fixture saves and
 * restores both around each test.
 */
#include "offer/generation/chat_client.h"

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "offer/sources/clock.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

using test::FakeChat;

// Embedded in a failing body below so that the log and error checks can prove this key never
// appears in either; the log shows "[api-key]" in its place.
constexpr const char* KEY = "sk-test-key-123";

// Restores the settings and the clock after each test.
class ChatClientTest : public ::testing::Test {
 protected:
  // Saved before use_fake_chat or a test calls install_settings, so the next test starts from the
  // same settings.
  void SetUp() override { saved_ = settings(); }
  void TearDown() override {
    install_settings(saved_);
    // Clears the clock that DeadlineStopsBeforeTheNextCallOrRepair sets, so later tests read real
    // time again.
    set_clock_for_tests(nullptr);
  }
  Settings saved_;
};

// The "[openai] " lines written while fn runs, parsed.
template <typename Fn>
std::vector<Json> log_lines_of(Fn fn) {
  ::testing::internal::CaptureStdout();
  // Everything fn prints to stdout is captured, including lines that are not from the chat client;
  // only prefixed lines are kept.
  fn();
  std::string out = ::testing::internal::GetCapturedStdout();
  std::vector<Json> lines;
  size_t pos = 0;
  // A last line without "\n" is still read: find gives npos, substr takes the rest, and the loop
  // stops.
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // The prefix "[openai] " is 9 characters long, hence substr(9); a line that fails to parse
    // fails the test and is skipped.
    if (starts_with(line, "[openai] ")) {
      auto parsed = parse_json(line.substr(9));
      EXPECT_TRUE(parsed.has_value()) << line;
      if (parsed) lines.push_back(*parsed);
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return lines;
}

// The tests compare this list with key orders that are not alphabetical, so they rely on Json
// keeping insertion order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The model name is only a selector for the fake here; names such as "http" or "slow" pick a
// scripted reply and are not real models.
Json reply_rule(const std::string& model, const Json& reply) {
  return Json{{"match", Json{{"model", model}}}, {"reply", reply}};
}

// A gpt-5 model gets max_completion_tokens and no temperature; other models get temperature and
// max_tokens; response_format is sent only when a JSON answer is requested.
TEST_F(ChatClientTest, RequestBodyAndLogFollowTheModelFamily) {
  FakeChat chat(Json{{"rules", Json::array({Json{{"reply", Json{{"content", "ok"}}}}})}});
  test::use_fake_chat(chat);

  std::vector<Json> log = log_lines_of([] {
    // Arguments are temperature 0.1, a 4000-token limit, a JSON answer and the request name
    // "outline"; the second call leaves the last two at their defaults.
    EXPECT_EQ(call_openai_chat(KEY, "gpt-5.4", "sys", "user ä", 0.1, 4000, true, "outline").answer, "ok");
    EXPECT_EQ(call_openai_chat(KEY, "gpt-4.1", "sys", "user", 0.3, 1200).answer, "ok");
  });

  std::vector<Json> seen = chat.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["path"], "/v1/chat/completions");
  EXPECT_EQ(seen[0]["authorization"], std::string("Bearer ") + KEY);
  EXPECT_EQ(seen[0]["content_type"], "application/json");
  const Json& gpt5 = seen[0]["body"];
  EXPECT_EQ(keys_of(gpt5), (std::vector<std::string>{"model", "messages", "max_completion_tokens", "response_format"}));
  EXPECT_EQ(gpt5["max_completion_tokens"], 4000);
  EXPECT_EQ(gpt5["response_format"], Json({{"type", "json_object"}}));
  EXPECT_EQ(gpt5["messages"], Json::parse(R"([{"role":"system","content":"sys"},{"role":"user","content":"user ä"}])"));
  const Json& gpt4 = seen[1]["body"];
  EXPECT_EQ(keys_of(gpt4), (std::vector<std::string>{"model", "messages", "temperature", "max_tokens"}));
  EXPECT_DOUBLE_EQ(gpt4["temperature"].get<double>(), 0.3);
  EXPECT_EQ(gpt4["max_tokens"], 1200);

  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(keys_of(log[0]),
            (std::vector<std::string>{"request_name", "model", "requested_temperature", "sent_temperature",
                                      "max_tokens", "response_json", "elapsed_ms", "prompt_tokens",
                                      "completion_tokens", "total_tokens", "ok"}));
  EXPECT_EQ(log[0]["request_name"], "outline");
  EXPECT_EQ(log[0]["model"], "gpt-5.4");
  EXPECT_DOUBLE_EQ(log[0]["requested_temperature"].get<double>(), 0.1);
  // The requested temperature is logged, but for gpt-5 the sent one is null because none was sent.
  EXPECT_TRUE(log[0]["sent_temperature"].is_null());
  EXPECT_EQ(log[0]["max_tokens"], 4000);
  EXPECT_EQ(log[0]["response_json"], true);
  EXPECT_TRUE(log[0]["elapsed_ms"].is_number_integer());
  // These counts are the usage the fake reports; the log copies them unchanged.
  EXPECT_EQ(log[0]["prompt_tokens"], 11);
  EXPECT_EQ(log[0]["completion_tokens"], 7);
  EXPECT_EQ(log[0]["total_tokens"], 18);
  EXPECT_EQ(log[0]["ok"], true);
  // The request name falls back to "chat_completion" when none is given.
  EXPECT_EQ(log[1]["request_name"], "chat_completion");
  EXPECT_DOUBLE_EQ(log[1]["sent_temperature"].get<double>(), 0.3);
  EXPECT_EQ(log[1]["response_json"], false);
}

// Model names are matched after trimming and without regard to case. " GPT-5-mini " takes neither
// a temperature nor max_completion_tokens, an empty name takes neither, and "o3" counts as a model
// with a temperature.
TEST(TemperatureRule, OnlyNonGpt5ModelsTakeATemperature) {
  struct Case {
    const char* model;
    bool temperature;
    bool completion_tokens;
  } cases[] = {
      {"gpt-4.1", true, false},     {"gpt-5.4", false, true}, {" GPT-5-mini ", false, false},
      {"GPT-5.2", false, true},     {"", false, false},       {"o3", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openai_supports_explicit_temperature(c.model), c.temperature) << c.model;
    EXPECT_EQ(openai_uses_max_completion_tokens(c.model), c.completion_tokens) << c.model;
  }
}

TEST_F(ChatClientTest, AnswerFormsAndFailureModesGiveTheirTexts) {
  // 701 characters but 702 bytes, so cutting 600 code points differs from cutting 600 bytes.
  std::string long_body(700, 'x');
  long_body = "ä" + long_body;  // the cut counts characters, not bytes
  Json rules{{"rules", Json::array({
      reply_rule("text", Json{{"content", "  vastaus \n"}}),
      reply_rule("parts", Json{{"content_parts", Json::parse(R"([{"type":"text","text":" eka "},{"text":"  "},
                                                              {"type":"image"},{"text":"toka"}])")}}),
      reply_rule("blank", Json{{"content", " \n "}}),
      reply_rule("empty", Json{{"fault", "empty"}}),
      reply_rule("no_choices", Json{{"fault", "no_choices"}}),
      reply_rule("empty_choices", Json{{"fault", "empty_choices"}}),
      reply_rule("no_message", Json{{"fault", "no_message"}}),
      reply_rule("null_content", Json{{"message", Json{{"role", "assistant"}, {"content", nullptr}}}}),
      reply_rule("not_json", Json{{"fault", "not_json"}}),
      reply_rule("http", Json{{"status", 429}, {"body", R"({"error":{"message":"Rate limit"}})"}}),
      reply_rule("http_long", Json{{"status", 500}, {"body", long_body}}),
      reply_rule("http_empty", Json{{"status", 503}, {"body", ""}}),
      reply_rule("close", Json{{"fault", "close"}}),
      reply_rule("slow", Json{{"delay_ms", 2500}, {"content", "late"}}),
  })}};
  FakeChat chat(rules);
  // A one-second timeout makes the "slow" rule, delayed 2500 ms, fail as a transport error.
  test::use_fake_chat(chat, /*timeout_seconds=*/1);

  struct Case {
    const char* model;
    std::optional<std::string> answer;
    std::string error_prefix;  // exact error when answer is unset and exact is true
    bool exact;
  } cases[] = {
      {"text", "  vastaus \n", "", true},
      {"parts", "eka\ntoka", "", true},
      {"blank", std::nullopt, "OpenAI vastaus oli tyhjä", true},
      {"empty", std::nullopt, "OpenAI vastaus oli tyhjä", true},
      {"no_choices", std::nullopt, "OpenAI vastaus oli tyhjä", true},
      {"empty_choices", std::nullopt, "OpenAI vastaus oli tyhjä", true},
      {"no_message", std::nullopt, "OpenAI vastaus oli tyhjä", true},
      {"null_content", std::nullopt, "OpenAI vastaus oli tyhjä", true},
      {"not_json", std::nullopt, "OpenAI virhe: ", false},
      {"http", std::nullopt, R"(OpenAI HTTP virhe: {"error":{"message":"Rate limit"}})", true},
      {"http_long", std::nullopt, "OpenAI HTTP virhe: " + cp_substr(long_body, 0, 600), true},
      {"http_empty", std::nullopt, "OpenAI HTTP virhe: HTTP Error 503", true},
      {"close", std::nullopt, "OpenAI virhe: ", false},
      {"slow", std::nullopt, "OpenAI virhe: ", false},
  };
  for (const Case& c : cases) {
    ChatResult r = call_openai_chat(KEY, c.model, "s", "u");
    // Exactly one of answer and error is set on every result.
    EXPECT_NE(r.answer.has_value(), r.error.has_value()) << c.model;
    // "text" keeps its spaces and newline; "parts" trims each text part, drops the blank part and
    // the one that is not text, and joins the rest with "\n".
    if (c.answer) {
      EXPECT_EQ(r.answer, c.answer) << c.model;
      continue;
    }
    ASSERT_TRUE(r.error) << c.model;
    // "http_empty" has no body to quote, so the error falls back to "HTTP Error 503".
    if (c.exact) {
      EXPECT_EQ(*r.error, c.error_prefix) << c.model;
    } else {
      EXPECT_TRUE(starts_with(*r.error, c.error_prefix)) << c.model << ": " << *r.error;
      EXPECT_GT(r.error->size(), c.error_prefix.size()) << c.model << ": a description follows";
    }
  }
  // One request per case: call_openai_chat makes no retry for any of these failures.
  EXPECT_EQ(chat.request_count(), std::size(cases));
}

TEST_F(ChatClientTest, FailedCallsAreLoggedWithTheirErrorAndNeverWithTheKey) {
  // A 401 body that holds the key and is long enough to be cut in the log.
  std::string body = std::string("{\"error\":\"bad key ") + KEY + "\"," + std::string(300, 'y') + "}";
  Json rules{{"rules", Json::array({reply_rule("http", Json{{"status", 401}, {"body", body}}),
                                    reply_rule("close", Json{{"fault", "close"}}),
                                    reply_rule("empty", Json{{"fault", "empty"}})})}};
  FakeChat chat(rules);
  test::use_fake_chat(chat);

  std::vector<ChatResult> results;
  std::vector<Json> log = log_lines_of([&] {
    for (const char* model : {"http", "close", "empty"}) results.push_back(call_openai_chat(KEY, model, "s", "u"));
  });
  // A failed call's log line has no elapsed_ms or token counts, but has "error" after "ok".
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(keys_of(log[0]), (std::vector<std::string>{"request_name", "model", "requested_temperature",
                                                       "sent_temperature", "max_tokens", "response_json", "ok",
                                                       "error"}));
  EXPECT_EQ(log[0]["ok"], false);
  std::string http_error = log[0]["error"];
  EXPECT_TRUE(starts_with(http_error, "HTTPError: {\"error\":\"bad key [api-key]\"")) << http_error;
  // The body part of a logged HTTP error is cut to 240 code points after the "HTTPError: " prefix.
  EXPECT_EQ(cp_length(http_error), std::string("HTTPError: ").size() + 240);
  EXPECT_EQ(log[1]["ok"], false);
  EXPECT_FALSE(json_text(log[1], "error").empty());
  // An answered exchange is ok in the log even when the answer is empty.
  EXPECT_EQ(log[2]["ok"], true);
  // The empty answer counts as ok in the log yet reaches the caller as an error.
  EXPECT_EQ(results[2].error, "OpenAI vastaus oli tyhjä");

  // dump_json with -1 gives the compact form, so each whole line is searched as one string.
  for (const Json& line : log) EXPECT_FALSE(contains(dump_json(line, -1), KEY));
  for (const ChatResult& r : results) EXPECT_FALSE(contains(r.error.value_or(""), KEY));
}

TEST_F(ChatClientTest, LogSwitchTurnsTheCallLogOff) {
  FakeChat chat(Json{{"rules", Json::array({Json{{"reply", Json{{"content", "ok"}}}}})}});
  // Timeout 5 seconds, an empty CA bundle (the system set) and logging off; the request is still
  // sent.
  test::use_fake_chat(chat, 5, "", /*log_enabled=*/false);
  std::vector<Json> log = log_lines_of([] { EXPECT_TRUE(call_openai_chat(KEY, "gpt-4.1", "s", "u").ok()); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(chat.request_count(), 1u);
}

TEST_F(ChatClientTest, BadKeysAndPlainRemoteHostsSendNothing) {
  FakeChat chat(Json{{"rules", Json::array({Json{{"reply", Json{{"content", "ok"}}}}})}});
  test::use_fake_chat(chat);
  std::vector<Json> log = log_lines_of([] {
    // A key that is empty or only blanks is refused with a fixed message before anything is sent.
    EXPECT_EQ(call_openai_chat("", "gpt-4.1", "s", "u").error, "OPENAI_API_KEY puuttuu");
    EXPECT_EQ(call_openai_chat("  ", "gpt-4.1", "s", "u").error, "OPENAI_API_KEY puuttuu");
    // Keys with CR, LF or NUL would break the Authorization header; each is refused, and the error
    // does not echo the key.
    for (std::string key : {std::string("sk-a\r\nX-Evil: 1"), std::string("sk-a\nb"), std::string("sk-a\0b", 6)}) {
      ChatResult r = call_openai_chat(key, "gpt-4.1", "s", "u");
      ASSERT_TRUE(r.error);
      EXPECT_TRUE(starts_with(*r.error, "OpenAI virhe: ")) << *r.error;
      EXPECT_FALSE(contains(*r.error, "sk-a"));
    }
  });
  // Refused calls write no log line.
  EXPECT_TRUE(log.empty());

  Settings s = settings();
  // A plain http base URL that is not local is refused before sending.
  s.openai_base_url = "http://example.com";  // would carry the key in clear
  install_settings(s);
  ChatResult r = call_openai_chat(KEY, "gpt-4.1", "s", "u");
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(starts_with(*r.error, "OpenAI virhe: "));
  // The fake was new in this test, so zero also proves the refused keys sent nothing.
  EXPECT_EQ(chat.request_count(), 0u);
}

class ChatTlsTest : public ChatClientTest {
 protected:
  // The certificates and the empty PEM file are made once for the whole suite; dir_ is on the heap
  // so that TearDownTestSuite can delete it.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir("chat_tls");
    tls_ = test::make_test_tls(dir_->path());
    test::write_text_file(dir_->path() / "empty.pem", "");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static test::TempDir* dir_;
  static test::TestTls tls_;
};
test::TempDir* ChatTlsTest::dir_ = nullptr;
test::TestTls ChatTlsTest::tls_;

TEST_F(ChatTlsTest, VerifiesTheServerAgainstTheConfiguredCaFileOnly) {
  FakeChat chat(Json{{"rules", Json::array({Json{{"reply", Json{{"content", "secure"}}}}})}},
                test::FakeChatOptions{tls_.server_cert, tls_.server_key});
  ASSERT_TRUE(starts_with(chat.base_url(), "https://"));

  // Only the CA from make_test_tls signed the fake's server certificate, so this call succeeds.
  test::use_fake_chat(chat, 5, tls_.ca_cert.string());
  EXPECT_EQ(call_openai_chat(KEY, "gpt-4.1", "s", "u").answer, "secure");
  EXPECT_EQ(chat.request_count(), 1u);

  struct Case {
    std::string ca_bundle;
    const char* why;
    bool names_file;  // the detail names the configured file
  } refused[] = {
      {tls_.other_ca_cert.string(), "a CA that did not sign the server", false},
      {(dir_->path() / "missing.pem").string(), "a CA file that does not exist", true},
      {(dir_->path() / "empty.pem").string(), "a CA file without certificates", true},
      {dir_->path().string(), "a folder instead of a CA file", true},
      {"", "the system set, which does not hold the test CA", false},
  };
  // Each refused case fails at the TLS handshake, so the request count stays 1 through the loop.
  for (const Case& c : refused) {
    test::use_fake_chat(chat, 5, c.ca_bundle);
    ChatResult r;
    std::vector<Json> log = log_lines_of([&] { r = call_openai_chat(KEY, "gpt-4.1", "s", "u"); });
    ASSERT_TRUE(r.error) << c.why;
    EXPECT_TRUE(starts_with(*r.error, "OpenAI SSL-varmennus epäonnistui.")) << c.why << ": " << *r.error;
    EXPECT_TRUE(contains(*r.error, "(detail: ")) << c.why;
    EXPECT_TRUE(ends_with(*r.error, ")")) << c.why;
    // For a missing, empty or folder path the detail names the configured file; a CA that did not
    // sign the server and the system set are not named.
    if (c.names_file) {
      EXPECT_TRUE(contains(*r.error, c.ca_bundle)) << c.why << ": " << *r.error;
    }
    ASSERT_EQ(log.size(), 1u) << c.why;
    // The log names the failure as SSLCertVerificationError, apart from the Finnish message the
    // caller gets.
    EXPECT_TRUE(starts_with(json_text(log[0], "error"), "SSLCertVerificationError: ")) << c.why;
  }
  EXPECT_EQ(chat.request_count(), 1u);
}

// Four threads of five calls each make 20 calls; the 200-character name makes each line long, so
// interleaved writes would fail to parse.
TEST_F(ChatClientTest, ConcurrentCallsWriteWholeLogLines) {
  FakeChat chat(Json{{"rules", Json::array({Json{{"reply", Json{{"content", "ok"}}}}})}});
  test::use_fake_chat(chat);
  std::vector<Json> log = log_lines_of([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < 5; ++i) {
          std::string name = "thread_" + std::to_string(t) + "_" + std::string(200, 'n');
          EXPECT_TRUE(call_openai_chat(KEY, "gpt-4.1", "s", "u", 0.2, 100, false, name).ok());
        }
      });
    }
    for (std::thread& th : threads) th.join();
  });
  EXPECT_EQ(log.size(), 20u);  // every line parsed on its own
  EXPECT_EQ(chat.request_count(), 20u);
}

// The object is found inside prose, blanks or a code fence. A top-level array yields only a single
// inner object, an array of two objects yields nothing, and an unclosed or reversed brace pair
// yields nothing.
TEST(ExtractJsonObject, FindsTheObjectInImperfectAnswers) {
  struct Case {
    const char* raw;
    const char* object;  // nullptr: no object
  } cases[] = {
      {R"({"a": 1})", R"({"a":1})"},
      {"  \n{\"a\": \"ä\"}\n", R"({"a":"ä"})"},
      {"Tässä vastaus:\n{\"sections\": []}\nToivottavasti auttaa.", R"({"sections":[]})"},
      {"```json\n{\"b\": [1, 2]}\n```", R"({"b":[1,2]})"},
      {R"([{"a": 1}, {"b": 2}])", nullptr},  // "{"a": 1}, {"b": 2}" is not an object
      {R"([{"a": {"b": 2}}])", R"({"a":{"b":2}})"},
      {"{}", "{}"},
      {"[1, 2]", nullptr},
      {"\"text\"", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"no json here", nullptr},
      {"{\"a\": 1", nullptr},
      {"} backwards {", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<Json> got = extract_json_object(c.raw);
    if (!c.object) {
      EXPECT_FALSE(got.has_value()) << c.raw;
    } else {
      ASSERT_TRUE(got.has_value()) << c.raw;
      // Compared in compact form, so spacing in the answer does not matter.
      EXPECT_EQ(dump_json(*got, -1), c.object) << c.raw;
    }
  }
}

TEST_F(ChatClientTest, ModelCandidatesAreDeduplicatedCaseInsensitively) {
  using V = std::vector<std::string>;
  // Names are trimmed, blanks dropped, and later duplicates that differ only in case removed; the
  // first spelling is kept.
  EXPECT_EQ(dedupe_models({" gpt-5.4 ", "", "GPT-5.4", "gpt-4.1", "  ", "Gpt-4.1"}), (V{"gpt-5.4", "gpt-4.1"}));
  // A blank choice gives the defaults; a chosen model that equals the fallback in any case appears
  // only once.
  EXPECT_EQ(draft_model_candidates(""), (V{"gpt-5.4", "gpt-4.1"}));
  EXPECT_EQ(polish_model_candidates(" "), (V{"gpt-5.2", "gpt-4.1"}));
  EXPECT_EQ(draft_model_candidates("GPT-4.1"), (V{"GPT-4.1"}));
  EXPECT_EQ(polish_model_candidates("my-model"), (V{"my-model", "gpt-4.1"}));

  // Each pair is the first limit and the raised limit sent on the second attempt, for example 3200
  // becomes 4320 and 100 becomes 800.
  for (auto [limit, expected] : std::vector<std::pair<int, int>>{{3200, 4320}, {4600, 5200}, {1800, 2500}, {100, 800}}) {
    EXPECT_EQ(retry_token_limit(limit), expected) << limit;
  }
}

const Json CONTRACT = Json::parse(R"({"sections": [{"title": "string", "paragraphs": ["string"]}]})");
const char* GOOD = R"({"sections": [{"title": "Tausta", "paragraphs": ["Teksti."]}]})";

// gpt-5.4 fails with HTTP 500 on both attempts; the case-only duplicate "GPT-5.4" is removed, so
// gpt-4.1 comes next and its prose-wrapped answer gives the object.
TEST_F(ChatClientTest, RetriesFallBackToTheNextModelInOrder) {
  Json rules{{"rules", Json::array({
      reply_rule("gpt-5.4", Json{{"status", 500}, {"body", "server exploded"}}),
      reply_rule("gpt-4.1", Json{{"content", std::string("Tässä:\n") + GOOD + "\nValmis."}}),
  })}};
  FakeChat chat(rules);
  test::use_fake_chat(chat);

  JsonGeneration out;
  std::vector<Json> log = log_lines_of([&] {
    out = run_json_generation_with_retries(KEY, {"gpt-5.4", "GPT-5.4", "gpt-4.1"}, "sys", "{}", CONTRACT, 3200, 0.3);
  });
  ASSERT_TRUE(out.object);
  EXPECT_EQ(*out.object, Json::parse(GOOD));
  EXPECT_EQ(out.notes, (std::vector<std::string>{"gpt-5.4 yritys 1: OpenAI HTTP virhe: server exploded",
                                                 "gpt-5.4 yritys 2: OpenAI HTTP virhe: server exploded",
                                                 "gpt-4.1 yritys 1: onnistui aiempien virheiden jälkeen"}));

  std::vector<Json> seen = chat.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]["body"]["max_completion_tokens"], 3200);
  // The second attempt raises 3200 to retry_token_limit(3200) = 4320, still without a temperature
  // because the model is gpt-5.
  EXPECT_EQ(seen[1]["body"]["max_completion_tokens"], 4320);
  EXPECT_FALSE(seen[1]["body"].contains("temperature"));
  EXPECT_EQ(seen[2]["model"], "gpt-4.1");
  EXPECT_DOUBLE_EQ(seen[2]["body"]["temperature"].get<double>(), 0.3);
  // A new model starts again from the first limit, 3200, with the given temperature 0.3.
  EXPECT_EQ(seen[2]["body"]["max_tokens"], 3200);
  for (const Json& r : seen) EXPECT_EQ(r["body"]["response_format"]["type"], "json_object");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["request_name"], "json_generation:gpt-5.4:attempt_1");
  EXPECT_EQ(log[1]["request_name"], "json_generation:gpt-5.4:attempt_2");
  EXPECT_EQ(log[2]["request_name"], "json_generation:gpt-4.1:attempt_1");
}

// An empty object counts as a failed answer and goes to one repair call, which this fake answers
// with GOOD inside a code fence.
TEST_F(ChatClientTest, EmptyObjectGoesToRepairWithTheContract) {
  Json rules{{"rules", Json::array({
      Json{{"match", Json{{"task", "Repair malformed JSON into valid JSON object"}}},
           {"reply", Json{{"content", std::string("```json\n") + GOOD + "\n```"}}}},
      reply_rule("gpt-4.1", Json{{"content", "{}"}}),
  })}};
  FakeChat chat(rules);
  test::use_fake_chat(chat);

  JsonGeneration out;
  std::vector<Json> log = log_lines_of(
      [&] { out = run_json_generation_with_retries(KEY, {"gpt-4.1"}, "sys", "user", CONTRACT, 1800, 0.2); });
  ASSERT_TRUE(out.object);
  EXPECT_EQ(*out.object, Json::parse(GOOD));
  EXPECT_EQ(out.notes, std::vector<std::string>{"gpt-4.1 yritys 1: JSON korjattiin automaattisesti"});

  std::vector<Json> seen = chat.requests();
  ASSERT_EQ(seen.size(), 2u);
  const Json& repair = seen[1];
  EXPECT_TRUE(starts_with(json_text(repair, "system"), "You are a strict JSON repair utility."));
  EXPECT_EQ(repair["body"]["model"], "gpt-4.1");
  // The repair call uses temperature 0 and 5000 tokens, and asks for no JSON response format.
  EXPECT_DOUBLE_EQ(repair["body"]["temperature"].get<double>(), 0.0);
  EXPECT_EQ(repair["body"]["max_tokens"], 5000);
  EXPECT_FALSE(repair["body"].contains("response_format"));
  Json user = Json::parse(json_text(repair, "user"));
  // The repair prompt is itself JSON holding the task, the contract and the raw answer.
  EXPECT_EQ(keys_of(user), (std::vector<std::string>{"task", "required_contract", "content"}));
  EXPECT_EQ(user["required_contract"], CONTRACT);
  EXPECT_EQ(user["content"], "{}");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["request_name"], "json_repair");
}

// The first answer is broken and its repair gives no JSON, so attempt 1 is noted as invalid.
// Attempt 2 runs at temperature 0.0 instead of 0.7, with retry_token_limit(4600) = 5200 tokens;
// the "replies" list gives GOOD on the model's second call.
TEST_F(ChatClientTest, UnrepairableAnswersAreNotedAndTheSecondAttemptRunsCooler) {
  Json rules{{"rules", Json::array({
      Json{{"match", Json{{"task", "Repair malformed JSON into valid JSON object"}}},
           {"reply", Json{{"content", "still   not\n\njson"}}}},
      Json{{"match", Json{{"model", "gpt-4.1"}}},
           {"replies", Json::array({Json{{"content", "{\"sections\": [ broken"}}, Json{{"content", GOOD}}})}},
  })}};
  FakeChat chat(rules);
  test::use_fake_chat(chat);

  JsonGeneration out = run_json_generation_with_retries(KEY, {"gpt-4.1"}, "sys", "user", CONTRACT, 4600, 0.7);
  ASSERT_TRUE(out.object);
  EXPECT_EQ(out.notes, (std::vector<std::string>{"gpt-4.1 yritys 1: vastaus ei ollut validia JSON:ia",
                                                 "gpt-4.1 yritys 2: onnistui aiempien virheiden jälkeen"}));
  std::vector<Json> seen = chat.requests();
  ASSERT_EQ(seen.size(), 3u);
  // Request 1 is the repair, carrying the broken answer unchanged.
  EXPECT_EQ(Json::parse(json_text(seen[1], "user"))["content"], "{\"sections\": [ broken");
  EXPECT_DOUBLE_EQ(seen[2]["body"]["temperature"].get<double>(), 0.0);
  EXPECT_EQ(seen[2]["body"]["max_tokens"], 5200);
}

TEST_F(ChatClientTest, EveryModelFailingGivesNothingAfterFourRequestsPerModel) {
  Json rules{{"rules", Json::array({Json{{"reply", Json{{"content", "ei JSONia"}}}}})}};
  FakeChat chat(rules);
  test::use_fake_chat(chat);

  // Each model gets two attempts, each followed by a repair call: four requests per model, eight
  // for two models, and one note per attempt.
  JsonGeneration out = run_json_generation_with_retries(KEY, {"m-a", "m-b"}, "s", "u", CONTRACT, 3200, 0.2);
  EXPECT_FALSE(out.object);
  EXPECT_EQ(out.notes, (std::vector<std::string>{"m-a yritys 1: vastaus ei ollut validia JSON:ia",
                                                 "m-a yritys 2: vastaus ei ollut validia JSON:ia",
                                                 "m-b yritys 1: vastaus ei ollut validia JSON:ia",
                                                 "m-b yritys 2: vastaus ei ollut validia JSON:ia"}));
  EXPECT_EQ(chat.request_count(), 8u);
}

TEST_F(ChatClientTest, DeadlineStopsBeforeTheNextCallOrRepair) {
  FakeChat chat(Json{{"rules", Json::array({Json{{"reply", Json{{"content", "{}"}}}}})}});
  test::use_fake_chat(chat);

  // A deadline already past stops the loop before the first call.
  JsonGeneration passed = run_json_generation_with_retries(KEY, {"gpt-4.1", "gpt-5.4"}, "s", "u", CONTRACT, 3200,
                                                           0.2, now_seconds() - 1);
  EXPECT_FALSE(passed.object);
  EXPECT_EQ(passed.notes, std::vector<std::string>{"Generoinnin aikabudjetti täyttyi ennen seuraavaa mallikutsua."});
  EXPECT_EQ(chat.request_count(), 0u);

  // The clock passes the deadline while the first answer is awaited.
  std::deque<double> ticks = {100.0, 300.0};
  set_clock_for_tests([&ticks] {
    double t = ticks.front();
    // The last tick is never removed, so any further read keeps returning 300.
    if (ticks.size() > 1) ticks.pop_front();
    return t;
  });
  JsonGeneration late = run_json_generation_with_retries(KEY, {"gpt-4.1"}, "s", "u", CONTRACT, 3200, 0.2, 200.0);
  EXPECT_FALSE(late.object);
  EXPECT_EQ(late.notes, std::vector<std::string>{"Generoinnin aikabudjetti täyttyi ennen JSON-korjausta."});
  EXPECT_EQ(chat.request_count(), 1u);
}

// The stylizer options send 0.0 and 3600 tokens. A 400 unsupported_parameter reply for max_tokens
// makes the client resend with max_completion_tokens, and an empty answer makes it resend once
// more.
TEST_F(ChatClientTest, StylizerVariantSwapsTheTokenFieldAndRetriesAnEmptyAnswer) {
  Json rules{{"rules", Json::array({
      Json{{"match", Json{{"model", "gpt-4.1"}, {"call", 1}}},
           {"reply", Json{{"status", 400},
                          {"body", R"({"error":{"code":"unsupported_parameter","message":"Unsupported parameter: 'max_tokens'. Use 'max_completion_tokens' instead."}})"}}}},
      Json{{"match", Json{{"model", "gpt-4.1"}, {"call", 2}}}, {"reply", Json{{"fault", "empty"}}}},
      reply_rule("gpt-4.1", Json{{"message", Json::parse(R"({"role":"assistant","content":
          [{"type":"output","content":[{"text":" eka "},{"output_text":"toka"}]},"  kolmas "]})")}}),
      reply_rule("gpt-5.2", Json{{"status", 500}, {"body", "down"}}),
  })}};
  FakeChat chat(rules);
  test::use_fake_chat(chat);

  ChatCallOptions options = stylizer_chat_options(0.0, 3600);
  std::vector<Json> log;
  ChatResult r;
  log = log_lines_of([&] { r = call_chat_completion(KEY, "gpt-4.1", "s", "u", options); });
  EXPECT_EQ(r.answer, "eka\ntoka\nkolmas");
  // call_chat_completion wrote no "[openai] " line here.
  EXPECT_TRUE(log.empty());
  std::vector<Json> seen = chat.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]["body"]["max_tokens"], 3600);
  EXPECT_EQ(seen[1]["body"]["max_completion_tokens"], 3600);
  EXPECT_FALSE(seen[1]["body"].contains("max_tokens"));
  EXPECT_EQ(seen[2]["body"], seen[1]["body"]);  // the empty answer's retry resends it as it was

  // Cleared so the next count covers only the gpt-5.2 call.
  chat.clear_requests();
  r = call_chat_completion(KEY, "gpt-5.2", "s", "u", options);
  // A 500 reply is not retried on this path: one request, then the error.
  EXPECT_EQ(r.error, "OpenAI HTTP virhe: down");
  seen = chat.requests();
  ASSERT_EQ(seen.size(), 1u);
  // Unlike call_openai_chat, these options send a temperature even for a gpt-5 model.
  EXPECT_DOUBLE_EQ(seen[0]["body"]["temperature"].get<double>(), 0.0);  // sent even for gpt-5 models
  EXPECT_EQ(seen[0]["body"]["max_completion_tokens"], 3600);
}

}  // namespace
}  // namespace quor
