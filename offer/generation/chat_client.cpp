/*
 * Sends chat-completion requests over libcurl and turns each exchange into a ChatResult that holds
 * either the answer text or a Finnish error, with the API key redacted from every error and log
 * line. call_chat_completion checks the key and base URL, then packs the per-call values into a
 * Call; send_once runs post_json, which yields an Exchange, sorts out failures, parses the body
 * and reads the answer text. Optional resends may follow, with the other token field or after an
 * empty answer. On top of this, run_json_generation_with_retries loops over models and attempts,
 * using extract_json_object and a model repair call to get a JSON object within a deadline. The
 * only shared state is the one-time libcurl global init and the mutex that serializes log lines.
 */
#include "offer/generation/chat_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Appended to every certificate failure so the user learns how to point the client at a working CA
// file.
constexpr std::string_view SSL_ADVICE =
    " Asenna tai päivitä CA-varmennepaketti tai aseta QUOR_SALES_CA_BUNDLE osoittamaan "
    "voimassa olevaan CA-tiedostoon.";
// Returned before any request is built, because such bytes would be written verbatim into the
// Authorization header line.
constexpr std::string_view KEY_CONTROL_CHARS_ERROR =
    "OpenAI virhe: API-avaimessa on ohjausmerkkejä, joten pyyntöä ei lähetetty.";
constexpr std::string_view JSON_REPAIR_SYSTEM_TEXT =
    "You are a strict JSON repair utility. Convert the given content into valid JSON object only. "
    "Do not add commentary, markdown or code fences. Preserve as much original content as possible.";
// Cap on the malformed text forwarded to the repair call, applied through cp_substr after
// whitespace is normalized.
constexpr size_t REPAIR_INPUT_MAX_CHARS = 12000;
// The user-facing HTTP error keeps up to 600 of the body, while the log line keeps only 240 of it
// (the next constant).
constexpr size_t HTTP_ERROR_MAX_CHARS = 600;
constexpr size_t HTTP_ERROR_LOG_MAX_CHARS = 240;

// http means the transfer finished with a non-2xx status; certificate covers an unusable CA file
// or failed TLS verification; unreachable covers name resolution and connect failures; other
// covers everything else.
enum class Failure { none, http, certificate, unreachable, other };

// The outcome of one HTTP exchange, before the answer is read.
struct Exchange {
  // Stays none when a 2xx response arrived; only then is the body parsed as an answer.
  Failure failure = Failure::none;
  long status = 0;
  std::string body;
  std::string description;  // failure description (certificate, other)
  // Start of the transfer, used for elapsed_ms in the log. It is set again just before
  // curl_easy_perform, so setup time is not counted.
  std::chrono::steady_clock::time_point sent;
};

// Owns one easy handle for a single request. curl_easy_init may return null, so post_json checks
// handle before it sets any option.
struct CurlEasy {
  CURL* handle = curl_easy_init();
  ~CurlEasy() {
    if (handle) curl_easy_cleanup(handle);
  }
};
// Owns the header list. A failed append leaves the previous list in place, so whatever was already
// built is still freed.
struct CurlHeaderList {
  curl_slist* list = nullptr;
  ~CurlHeaderList() {
    if (list) curl_slist_free_all(list);
  }
  bool add(const std::string& header) {
    curl_slist* next = curl_slist_append(list, header.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

// libcurl write callback. Returning the full byte count tells libcurl the chunk was consumed; a
// smaller count would abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// curl_global_init must run once before any easy handle is used and is not safe to call
// concurrently, hence call_once.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Removes the key from any text that may reach a user, a log or a file.
std::string redact_key(std::string text, std::string_view api_key) {
  // Keys shorter than four characters leave the text unchanged. Otherwise every occurrence is
  // replaced with the marker.
  if (api_key.size() < 4) return text;
  return replace_all(text, api_key, "[api-key]");
}

// Any byte below 0x20, such as a CR or LF, or DEL (0x7F) makes the key unusable in a header line.
bool has_control_chars(std::string_view key) {
  return std::any_of(key.begin(), key.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// Runs before libcurl, so a missing or unopenable CA file is reported as a certificate failure
// that names the path.
std::optional<std::string> unreadable_ca_file(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "CA file not found: " + path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return "CA file not readable: " + path;
  return std::nullopt;
}

// Performs one POST and records its outcome in an Exchange. Failures are returned as values, and
// the body is collected whatever the status.
Exchange post_json(const std::string& url, const std::string& api_key, const std::string& body,
                   int timeout_seconds, const std::string& ca_bundle) {
  Exchange ex;
  ex.sent = std::chrono::steady_clock::now();
  if (!ca_bundle.empty()) {
    if (auto problem = unreadable_ca_file(ca_bundle)) {
      ex.failure = Failure::certificate;
      ex.description = *problem;
      return ex;
    }
  }
  init_curl_once();
  CurlEasy curl;
  CurlHeaderList headers;
  // A null handle or a failed header append ends the request as Failure::other. The empty
  // "Expect:" header stops libcurl from sending Expect: 100-continue with the POST body.
  if (!curl.handle || !headers.add("Content-Type: application/json") ||
      !headers.add("Authorization: Bearer " + api_key) || !headers.add("Expect:")) {
    ex.failure = Failure::other;
    ex.description = "cannot set up the HTTP client";
    return ex;
  }
  char error_buffer[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.handle;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only http and https are allowed. Redirects are not followed, so the Authorization header is
  // never resent to another location. NOSIGNAL keeps libcurl's timeouts from using signals in this
  // threaded program.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns; it
  // is a parameter that outlives the call.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  // The value is raised to at least 1 because 0 means no timeout to libcurl; for example,
  // timeout_seconds 0 becomes a 1-second limit. The same value bounds both the whole transfer and
  // the connect phase.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(std::max(1, timeout_seconds)));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(1, timeout_seconds)));
  // Both the peer certificate and the host name are verified; a value of 2 for VERIFYHOST requires
  // the name to match.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only the configured file is trusted when one is set; otherwise libcurl's
  // standard CA bundle, which is the system's set.
  if (!ca_bundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle.c_str());
  // A loopback host is never reached through a proxy.
  if (is_loopback_url(url)) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex.body);

  ex.sent = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    // The error buffer often holds a more specific message than the generic text for the code, so
    // it is preferred when libcurl filled it.
    ex.description = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(rc));
    bool certificate = rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE;
    bool unreachable =
        rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT;
    ex.failure = certificate ? Failure::certificate : unreachable ? Failure::unreachable : Failure::other;
    return ex;
  }
  // Only 200–299 counts as success. For other statuses the body is kept so send_once can show the
  // server's own error text.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &ex.status);
  if (ex.status < 200 || ex.status >= 300) {
    ex.failure = Failure::http;
    ex.description = "HTTP Error " + std::to_string(ex.status);
  }
  return ex;
}

// Depth-first walk: each array item in order, and for each object its text, then content, then
// output_text. Non-string scalars are ignored. Strings are trimmed, and blank ones are dropped.
void collect_texts(const Json& node, std::vector<std::string>& out) {
  if (node.is_string()) {
    std::string t = trim(node.get<std::string>());
    if (!t.empty()) out.push_back(std::move(t));
  } else if (node.is_array()) {
    for (const Json& item : node) collect_texts(item, out);
  } else if (node.is_object()) {
    if (node.contains("text")) collect_texts(node["text"], out);
    if (node.contains("content")) collect_texts(node["content"], out);
    if (node.contains("output_text")) collect_texts(node["output_text"], out);
  }
}

std::string join_lines(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "\n";
    out += parts[i];
  }
  return out;
}

// The answer text of a parsed 200 body; empty when there is none. Every
// level is checked: a body without choices or message is an empty answer.
std::string answer_text(const Json& answer, ChatAnswerReading reading) {
  // json_array and json_object yield empty values for missing or wrongly typed members, which is
  // why a body without choices reads as empty. In recursive mode, if nothing is found the code
  // falls back to the first choice's own text. In top-level mode a string content is returned
  // untrimmed unless it is blank; list parts are trimmed and joined, so [{"text":" a
  // "},{"text":""},{"text":"b"}] gives "a\nb".
  const Json& choices = json_array(answer, "choices");
  if (choices.empty()) return "";
  const Json& first = choices[0];
  const Json& message = json_object(first, "message");
  const Json* content = message.contains("content") ? &message["content"] : nullptr;
  if (reading == ChatAnswerReading::recursive) {
    std::vector<std::string> parts;
    if (content) collect_texts(*content, parts);
    if (parts.empty()) return trim(json_text(first, "text"));
    return join_lines(parts);
  }
  if (!content) return "";
  if (content->is_string()) {
    std::string text = content->get<std::string>();
    return trim(text).empty() ? "" : text;
  }
  if (content->is_array()) {
    std::vector<std::string> parts;
    for (const Json& part : *content) {
      std::string t = trim(json_text(part, "text"));
      if (!t.empty()) parts.push_back(std::move(t));
    }
    return join_lines(parts);
  }
  return "";
}

// Returns a null Json when the usage object or the key is absent, so the log always carries all
// three token fields.
Json usage_value(const Json& answer, std::string_view key) {
  const Json& usage = json_object(answer, "usage");
  auto it = usage.find(std::string(key));
  return it == usage.end() ? Json() : *it;
}

// The line is built outside the lock, and the mutex keeps concurrent runs from interleaving
// partial lines on stdout.
void write_log_line(const Json& entry) {
  static std::mutex log_mutex;
  std::string line = "[openai] " + dump_json(entry, -1) + "\n";
  std::lock_guard<std::mutex> lock(log_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);  // failures are ignored
  std::fflush(stdout);
}

// Holds string views into the caller's arguments, so a Call is valid only during the
// call_chat_completion that built it.
struct Call {
  std::string_view api_key;
  std::string_view model;
  std::string_view system_text;
  std::string_view user_text;
  const ChatCallOptions& options;
  std::string url;
  int timeout_seconds;
  std::string ca_bundle;
  bool log;
};

// Sends one body and turns the exchange into a result, logging it.
ChatResult send_once(const Call& call, const Json& body) {
  Exchange ex = post_json(call.url, std::string(call.api_key), dump_json(body, -1), call.timeout_seconds,
                          call.ca_bundle);
  Json entry;
  if (call.log) {
    entry["request_name"] = call.options.request_name.empty() ? "chat_completion" : call.options.request_name;
    entry["model"] = std::string(call.model);
    entry["requested_temperature"] = call.options.temperature;
    entry["sent_temperature"] = body.contains("temperature") ? body["temperature"] : Json();
    entry["max_tokens"] = call.options.max_tokens;
    entry["response_json"] = call.options.response_json;
  }
  auto log_failure = [&](const std::string& error) {
    if (!call.log) return;
    entry["ok"] = false;
    entry["error"] = redact_key(error, call.api_key);
    write_log_line(entry);
  };

  ChatResult result;
  switch (ex.failure) {
    case Failure::http: {
      // The server's body, made valid UTF-8, is preferred to the bare "HTTP Error N" text. Both go
      // through key redaction before any use.
      std::string text = ex.body.empty() ? ex.description : make_valid_utf8(ex.body);
      text = redact_key(text, call.api_key);
      log_failure("HTTPError: " + cp_substr(text, 0, HTTP_ERROR_LOG_MAX_CHARS));
      result.error = std::string(OPENAI_HTTP_ERROR_PREFIX) + cp_substr(text, 0, HTTP_ERROR_MAX_CHARS);
      return result;
    }
    case Failure::certificate: {
      std::string detail = redact_key(make_valid_utf8(ex.description), call.api_key);
      log_failure("SSLCertVerificationError: " + detail);
      result.error = std::string(OPENAI_SSL_ERROR_PREFIX) + std::string(SSL_ADVICE) + " (detail: " + detail + ")";
      return result;
    }
    case Failure::unreachable:
    case Failure::other: {
      std::string detail = redact_key(make_valid_utf8(ex.description), call.api_key);
      log_failure(detail);
      result.error = std::string(OPENAI_ERROR_PREFIX) + detail;
      // Only unreachable sets this flag; the JSON layer uses it to tell an offline host from other
      // errors.
      result.unreachable = ex.failure == Failure::unreachable;
      return result;
    }
    case Failure::none:
      break;
  }
  // A 2xx body that is not JSON is logged and returned as a generic error, without usage data.
  std::optional<Json> answer = parse_json(make_valid_utf8(ex.body));
  if (!answer) {
    std::string detail = "answer is not JSON";
    log_failure(detail);
    result.error = std::string(OPENAI_ERROR_PREFIX) + detail;
    return result;
  }
  std::string text = answer_text(*answer, call.options.answer_reading);
  if (call.log) {
    auto elapsed = std::chrono::steady_clock::now() - ex.sent;
    entry["elapsed_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    entry["prompt_tokens"] = usage_value(*answer, "prompt_tokens");
    entry["completion_tokens"] = usage_value(*answer, "completion_tokens");
    entry["total_tokens"] = usage_value(*answer, "total_tokens");
    entry["ok"] = true;
    write_log_line(entry);
  }
  // Success is logged as ok even when the text is empty. Callers get OPENAI_EMPTY_ANSWER_ERROR,
  // which the swap and retry steps below compare against exactly.
  if (text.empty()) {
    result.error = std::string(OPENAI_EMPTY_ANSWER_ERROR);
  } else {
    result.answer = std::move(text);
  }
  return result;
}

// The body with the token limit under the other field name.
Json with_token_field(const Json& body, std::string_view field, int max_tokens) {
  Json out;
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (it.key() == "max_tokens" || it.key() == "max_completion_tokens") {
      out[std::string(field)] = max_tokens;
    } else {
      out[it.key()] = it.value();
    }
  }
  return out;
}

}  // namespace

// Example: " GPT-5-mini " gives false, "gpt-4o" gives true, and an empty id gives false.
bool openai_supports_explicit_temperature(std::string_view model) {
  std::string id = to_lower(trim(model));
  return !id.empty() && !starts_with(id, "gpt-5");
}

bool openai_uses_max_completion_tokens(std::string_view model) {
  return starts_with(to_lower(model), "gpt-5");
}

Json build_chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text,
                             const ChatCallOptions& options) {
  Json body;
  body["model"] = std::string(model);
  body["messages"] = Json::array({Json{{"role", "system"}, {"content", make_valid_utf8(system_text)}},
                                  Json{{"role", "user"}, {"content", make_valid_utf8(user_text)}}});
  // always_send_temperature overrides the model check, so the stylizer sends temperature even to
  // gpt-5 ids.
  if (options.always_send_temperature || openai_supports_explicit_temperature(model)) {
    body["temperature"] = options.temperature;
  }
  body[openai_uses_max_completion_tokens(model) ? "max_completion_tokens" : "max_tokens"] = options.max_tokens;
  if (options.response_json) body["response_format"] = Json{{"type", "json_object"}};
  return body;
}

ChatResult call_chat_completion(std::string_view api_key, std::string_view model, std::string_view system_text,
                                std::string_view user_text, const ChatCallOptions& options) {
  ChatResult result;
  // Both key checks run before settings are read or any connection is made, so a bad key never
  // reaches the network.
  if (trim(api_key).empty()) {
    result.error = std::string(OPENAI_KEY_MISSING_ERROR);
    return result;
  }
  if (has_control_chars(api_key)) {
    result.error = std::string(KEY_CONTROL_CHARS_ERROR);
    return result;
  }
  const Settings& s = settings();
  std::string base = options.base_url.value_or(s.openai_base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string lower_base = to_lower(base);
  if (starts_with(lower_base, "http://") ? !is_loopback_url(lower_base) : !starts_with(lower_base, "https://")) {
    // The key never travels in clear beyond this machine.
    result.error = std::string(OPENAI_ERROR_PREFIX) + "plain http:// is allowed only for a loopback address";
    return result;
  }
  Call call{api_key,
            model,
            system_text,
            user_text,
            options,
            base + std::string(CHAT_COMPLETIONS_PATH),
            options.timeout_seconds.value_or(s.openai_call_timeout_seconds),
            options.ca_bundle.value_or(s.ca_bundle),
            options.write_log && s.openai_log_enabled};

  Json body = build_chat_request_body(model, system_text, user_text, options);
  result = send_once(call, body);
  // The swap needs the option, an HTTP error mentioning unsupported_parameter, and the name of the
  // field that was sent appearing in that error; otherwise body and result stay as they are.
  if (options.swap_token_field_on_unsupported && result.error &&
      starts_with(*result.error, OPENAI_HTTP_ERROR_PREFIX) && contains(*result.error, "unsupported_parameter")) {
    // Resend with the other field when the server refuses the one sent.
    std::string sent = body.contains("max_tokens") ? "max_tokens" : "max_completion_tokens";
    std::optional<std::string_view> field;
    if (contains(*result.error, sent)) {
      field = sent == "max_tokens" ? "max_completion_tokens" : "max_tokens";
    }
    if (field) {
      body = with_token_field(body, *field, options.max_tokens);
      ChatResult second = send_once(call, body);
      // A second request that fails outright leaves the first error.
      if (second.ok() || *second.error == OPENAI_EMPTY_ANSWER_ERROR) result = std::move(second);
    }
  }
  // Runs after any swap, using the possibly rewritten body, and the outcome of this single resend
  // replaces result whatever it is.
  if (options.retry_empty_answer && result.error && *result.error == OPENAI_EMPTY_ANSWER_ERROR) {
    result = send_once(call, body);
  }
  return result;
}

// Thin wrapper that keeps every other option at its default, including logging and top-level
// answer reading.
ChatResult call_openai_chat(std::string_view api_key, std::string_view model, std::string_view system_text,
                            std::string_view user_text, double temperature, int max_tokens, bool response_json,
                            std::string_view request_name) {
  ChatCallOptions options;
  options.temperature = temperature;
  options.max_tokens = max_tokens;
  options.response_json = response_json;
  options.request_name = std::string(request_name);
  return call_chat_completion(api_key, model, system_text, user_text, options);
}

// ca_bundle and base_url stay unset here, so settings apply unless the caller fills them in.
ChatCallOptions stylizer_chat_options(double temperature, int max_tokens) {
  ChatCallOptions options;
  options.temperature = temperature;
  options.max_tokens = max_tokens;
  options.write_log = false;
  options.always_send_temperature = true;
  options.swap_token_field_on_unsupported = true;
  options.retry_empty_answer = true;
  options.answer_reading = ChatAnswerReading::recursive;
  options.timeout_seconds = 180;
  return options;
}

// Tries the whole trimmed text first, then the span from the first "{" to the last "}". For
// example, 'Result: {"a":1} done' yields {"a":1}. An array or scalar answer is rejected, even if
// valid JSON.
std::optional<Json> extract_json_object(std::string_view raw_text) {
  std::string text = trim(make_valid_utf8(raw_text));
  if (text.empty()) return std::nullopt;
  if (std::optional<Json> whole = parse_json(text); whole && whole->is_object()) return whole;
  size_t first = text.find('{');
  size_t last = text.rfind('}');
  if (first == std::string::npos || last == std::string::npos || last < first) return std::nullopt;
  std::optional<Json> span = parse_json(std::string_view(text).substr(first, last - first + 1));
  if (span && span->is_object()) return span;
  return std::nullopt;
}

std::optional<Json> try_repair_json_with_model(std::string_view api_key, std::string_view model,
                                               std::string_view raw_text, const Json& json_contract) {
  // Whitespace is normalized, then the text is cut to REPAIR_INPUT_MAX_CHARS; an empty result
  // makes no call at all.
  std::string content = cp_substr(normalize_whitespace(raw_text), 0, REPAIR_INPUT_MAX_CHARS);
  if (content.empty()) return std::nullopt;
  Json user{{"task", "Repair malformed JSON into valid JSON object"},
            {"required_contract", json_contract},
            {"content", content}};
  // Runs at temperature 0 with 5000 tokens and without JSON mode. The answer then goes through the
  // same extraction as a normal answer.
  ChatResult repaired =
      call_openai_chat(api_key, model, JSON_REPAIR_SYSTEM_TEXT, dump_json(user, -1), 0.0, 5000, false, "json_repair");
  if (!repaired.ok()) return std::nullopt;
  return extract_json_object(*repaired.answer);
}

// The first spelling of each id is kept; a later "GPT-4o" after "gpt-4o" is dropped.
std::vector<std::string> dedupe_models(const std::vector<std::string>& models) {
  std::vector<std::string> out;
  std::vector<std::string> seen;
  for (const std::string& model : models) {
    std::string id = trim(model);
    if (id.empty()) continue;
    std::string key = to_lower(id);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    out.push_back(id);
  }
  return out;
}

// An empty primary falls back to the default draft model; if it matches the fallback, the list has
// one entry.
std::vector<std::string> draft_model_candidates(std::string_view primary) {
  std::string first = trim(primary);
  if (first.empty()) first = settings().default_draft_model;
  return dedupe_models({first, settings().default_draft_fallback_model});
}

std::vector<std::string> polish_model_candidates(std::string_view primary) {
  std::string first = trim(primary);
  if (first.empty()) first = settings().default_polish_model;
  return dedupe_models({first, settings().default_draft_fallback_model});
}

// Example: 3200 gives max(3900, 4320) = 4320, and 4000 gives 5400, capped to 5200.
int retry_token_limit(int max_tokens) {
  int scaled = static_cast<int>(std::floor(max_tokens * 1.35));
  return std::min(5200, std::max(max_tokens + 700, scaled));
}

std::string join_first_notes(const std::vector<std::string>& notes, size_t count) {
  std::string out;
  for (size_t i = 0; i < notes.size() && i < count; ++i) {
    if (i) out += " | ";
    out += notes[i];
  }
  return out;
}

// The deadline is checked before each call and before each repair, and hitting it returns at once
// with a budget note. Every failed step adds a note labeled with the model and attempt. An empty
// object {} counts as a failure. model_unreachable accumulates across calls and is cleared only on
// success.
JsonGeneration run_json_generation_with_retries(std::string_view api_key, const std::vector<std::string>& models,
                                                std::string_view system_text, std::string_view user_text,
                                                const Json& json_contract, int max_tokens, double temperature,
                                                double deadline_ts) {
  JsonGeneration out;
  for (const std::string& model : dedupe_models(models)) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
      // The second attempt uses temperature 0 and the larger limit from retry_token_limit.
      double attempt_temperature = attempt == 1 ? temperature : 0.0;
      int attempt_tokens = attempt == 1 ? max_tokens : retry_token_limit(max_tokens);
      std::string label = model + " yritys " + std::to_string(attempt) + ": ";
      if (deadline_reached(deadline_ts)) {
        out.notes.emplace_back(BUDGET_BEFORE_CALL_NOTE);
        return out;
      }
      ChatResult answer =
          call_openai_chat(api_key, model, system_text, user_text, attempt_temperature, attempt_tokens, true,
                           "json_generation:" + model + ":attempt_" + std::to_string(attempt));
      if (!answer.ok()) {
        out.notes.push_back(label + *answer.error);
        out.model_unreachable = out.model_unreachable || answer.unreachable;
        continue;
      }
      std::optional<Json> object = extract_json_object(*answer.answer);
      if (object && !object->empty()) {
        if (!out.notes.empty()) out.notes.push_back(label + "onnistui aiempien virheiden jälkeen");
        out.object = std::move(object);
        out.model_unreachable = false;
        return out;
      }
      if (deadline_reached(deadline_ts)) {
        out.notes.emplace_back(BUDGET_BEFORE_REPAIR_NOTE);
        return out;
      }
      std::optional<Json> repaired = try_repair_json_with_model(api_key, model, *answer.answer, json_contract);
      if (repaired && !repaired->empty()) {
        out.notes.push_back(label + "JSON korjattiin automaattisesti");
        out.object = std::move(repaired);
        out.model_unreachable = false;
        return out;
      }
      out.notes.push_back(label + "vastaus ei ollut validia JSON:ia");
    }
  }
  return out;
}

}  // namespace quor
