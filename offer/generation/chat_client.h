// The chat-completions client and the JSON contract layer on top of it.
//
// Every language-model call goes through call_chat_completion: one system
// message and one user message, answered by the answer text or a Finnish
// error text, never an exception. The offer service uses it through
// call_openai_chat (with the "[openai] " call log on standard output); the
// stylizer uses the same code path with stylizer_chat_options().
//
// The JSON layer asks for an object, pulls it out of imperfect answers,
// has the model repair malformed answers against the expected shape, falls
// back from the primary to the fallback model within a deadline and
// collects Finnish notes of what happened.
//
// The host is settings().openai_base_url (path /v1/chat/completions below
// it); TLS is verified against settings().ca_bundle when set, otherwise the
// system's CA set. The API key never appears in a log line, an error text
// or a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// Exactly one of answer and error is set.
struct ChatResult {
  std::optional<std::string> answer;
  std::optional<std::string> error;
  // The model host could not be reached at all (name not resolved,
  // connection refused): the machine is offline or the host is wrong.
  bool unreachable = false;
  bool ok() const { return answer.has_value(); }
};

// How the first choice's message content becomes the answer text.
enum class ChatAnswerReading {
  // A non-blank text as it stands; a list of parts: the non-blank `text` of
  // each part, trimmed, joined by line feeds.
  top_level_parts,
  // Walked recursively (text trimmed; list item by item; a record gives its
  // `text`, then what its `content` holds, then its `output_text`), joined
  // by line feeds; nothing found: the first choice's `text`.
  recursive,
};

// The knobs in which the offer service's and the stylizer's clients differ.
struct ChatCallOptions {
  double temperature = 0.2;
  int max_tokens = 3200;
  bool response_json = false;   // adds response_format json_object
  std::string request_name;     // log only; "chat_completion" when empty
  bool write_log = true;        // and only when settings().openai_log_enabled
  bool always_send_temperature = false;  // else only when the model accepts it
  // Resend once with the other token field when the server names the one
  // sent as an unsupported parameter.
  bool swap_token_field_on_unsupported = false;
  // Send the same request once more when the answer is empty.
  bool retry_empty_answer = false;
  ChatAnswerReading answer_reading = ChatAnswerReading::top_level_parts;
  // Unset: settings().openai_call_timeout_seconds / ca_bundle / openai_base_url.
  std::optional<int> timeout_seconds;
  std::optional<std::string> ca_bundle;
  std::optional<std::string> base_url;
};

// Error and note texts, shown to users through warnings.
inline constexpr std::string_view OPENAI_KEY_MISSING_ERROR = "OPENAI_API_KEY puuttuu";
inline constexpr std::string_view OPENAI_EMPTY_ANSWER_ERROR = "OpenAI vastaus oli tyhjä";
inline constexpr std::string_view OPENAI_HTTP_ERROR_PREFIX = "OpenAI HTTP virhe: ";
inline constexpr std::string_view OPENAI_SSL_ERROR_PREFIX = "OpenAI SSL-varmennus epäonnistui.";
inline constexpr std::string_view OPENAI_ERROR_PREFIX = "OpenAI virhe: ";
inline constexpr std::string_view BUDGET_BEFORE_CALL_NOTE =
    "Generoinnin aikabudjetti täyttyi ennen seuraavaa mallikutsua.";
inline constexpr std::string_view BUDGET_BEFORE_REPAIR_NOTE =
    "Generoinnin aikabudjetti täyttyi ennen JSON-korjausta.";

inline constexpr std::string_view CHAT_COMPLETIONS_PATH = "/v1/chat/completions";

// True when the trimmed, lower-cased id is not empty and does not begin
// with "gpt-5".
bool openai_supports_explicit_temperature(std::string_view model);
// True when the lower-cased id begins with "gpt-5" (max_completion_tokens).
bool openai_uses_max_completion_tokens(std::string_view model);

// The request body, fields in wire order: model, messages, temperature
// (when sent), max_completion_tokens or max_tokens, response_format.
Json build_chat_request_body(std::string_view model, std::string_view system_text,
                             std::string_view user_text, const ChatCallOptions& options);

// One chat-completion request (two at most with the stylizer's retries).
ChatResult call_chat_completion(std::string_view api_key, std::string_view model,
                                std::string_view system_text, std::string_view user_text,
                                const ChatCallOptions& options);

// The offer service's client: logs each finished request as "[openai] {...}".
ChatResult call_openai_chat(std::string_view api_key, std::string_view model,
                            std::string_view system_text, std::string_view user_text,
                            double temperature = 0.2, int max_tokens = 3200,
                            bool response_json = false, std::string_view request_name = "");

// The stylizer's variant: always sends temperature, no log, no JSON mode,
// token-field swap and one retry of an empty answer, recursive answer
// reading, its own time-out and CA file (the caller fills those in).
ChatCallOptions stylizer_chat_options(double temperature = 0.2, int max_tokens = 3200);

// The JSON object in an answer: the whole text when it is an object, else
// the span from the first "{" to the last "}" when that is an object.
std::optional<Json> extract_json_object(std::string_view raw_text);

// One "json_repair" call with the same model; the repaired object or nothing.
std::optional<Json> try_repair_json_with_model(std::string_view api_key, std::string_view model,
                                               std::string_view raw_text,
                                               const Json& json_contract);

// Trimmed, empty ids dropped, later case-insensitive repeats dropped.
std::vector<std::string> dedupe_models(const std::vector<std::string>& models);
// [primary or the default draft model, the default fallback], deduplicated.
std::vector<std::string> draft_model_candidates(std::string_view primary);
// [primary or the default polish model, the default fallback], deduplicated.
std::vector<std::string> polish_model_candidates(std::string_view primary);

struct JsonGeneration {
  std::optional<Json> object;       // a non-empty JSON object, or nothing
  std::vector<std::string> notes;   // Finnish, in the order of events
  // No object came back and a call found the model host unreachable.
  bool model_unreachable = false;
};

// The first `count` notes joined with " | ", as warnings quote them.
std::string join_first_notes(const std::vector<std::string>& notes, size_t count);

// Two attempts per model (the second cooler and with more tokens), each
// with a possible repair call, until a non-empty object comes back.
// deadline_ts: absolute epoch seconds; 0 or less means no deadline.
JsonGeneration run_json_generation_with_retries(std::string_view api_key,
                                                const std::vector<std::string>& models,
                                                std::string_view system_text,
                                                std::string_view user_text,
                                                const Json& json_contract, int max_tokens,
                                                double temperature, double deadline_ts = 0);

// The second attempt's token limit: min(5200, max(limit + 700, limit * 1.35)).
int retry_token_limit(int max_tokens);

}  // namespace quor
