// fake_chat_server: a local stand-in for the chat-completions API, for tests.
//
//   fake_chat_server --rules FILE [--record FILE] [--port N] [--host H]
//                    [--cert PEM --key PEM]
//
// --port 0 (the default) picks a free port; the port actually bound is always
// printed alone on the first line of standard output once the server accepts
// connections. --host defaults to 127.0.0.1. With --cert and --key the server
// speaks TLS (HTTPS) with that certificate chain and private key.
//
// Every POST (any path) is recorded, before it is answered, as one JSON line
// appended to the --record file:
//   {"index": 1, "path": "/v1/chat/completions", "authorization": "Bearer ...",
//    "content_type": "application/json", "model": "...", "system": "...",
//    "user": "...", "task": "...", "rule": 0, "body": {...}}
// index counts requests from 1; body is the parsed request body (the raw text
// when it is not JSON); system/user are the contents of the first system and
// user message; task is the `task` of the user message when that is a JSON
// object; rule is the index of the rule that answered (null when none).
//
// Rules file (JSON), read again whenever its content changes (the call
// counters restart then), so a test may rewrite it between phases:
//   {
//     "rules": [
//       {"match": {...}, "reply": {...}},
//       ...
//     ],
//     "default": {...reply...}          // optional; used when no rule matches
//   }
// The first rule whose match holds answers. Match keys (all optional; a rule
// without "match" matches every request):
//   "model":           exact model id
//   "system_prefix":   the system message starts with this text
//   "system_contains": the system message contains this text
//   "user_contains":   the user message contains this text
//   "task":            the user message is a JSON object whose `task` equals this
//   "path":            exact request path (default: any path)
//   "call":            N or [N, M, ...]: only the N-th request (1-based) among
//                      those that meet this rule's other match keys; each rule
//                      counts its own requests, whether or not it answered them
//   "min_call":        only from the N-th such request on
// Instead of "reply" a rule may hold "replies": [reply, reply, ...]; the N-th
// request the rule answers gets the N-th reply, the last one repeating.
// Reply keys:
//   "content":       text answer: choices[0].message.content
//   "content_json":  any JSON value, serialized compactly as the content text
//   "content_parts": a list put as-is under message.content (parts list form)
//   "message":       a JSON value put as-is as choices[0].message
//   "status":        HTTP status (default 200); with "body" (text, or JSON that
//                    is serialized) as the response body
//   "body":          raw response body; replaces the whole chat answer
//   "echo_sections": an answer written from the request, as a translator or a
//                    polisher would: the user message is a JSON object that
//                    holds the sent sections under "sections" (or under
//                    "draft"."sections") and a "summary" (or "draft"."summary");
//                    the content is {"summary": ..., "sections": [...]} with
//                    one entry per sent section, in order, keeping its title.
//                    Options (all optional):
//                      "paragraph":    every paragraph becomes this text
//                                      (default: the sent paragraph)
//                      "keep_labels":  true: a leading "- " or a leading label
//                                      of at most 40 characters ending in ":"
//                                      stays, only the rest is replaced (a
//                                      paragraph that is only a label stays)
//                      "append":       text appended to every paragraph
//                      "summary":      the answer's summary (default: the sent one)
//                      "title_prefix": put before every title
//                      "reverse":      true: sections in reverse order
//                      "skip":         [i, ...]: sent positions (0-based) left out
//   "usage":         usage object (default prompt 11, completion 7, total 18)
//   "delay_ms":      wait this long before answering (time-out tests)
//   "fault":         "empty"        -> content ""
//                    "no_choices"   -> {"id": ..., "usage": ...} without choices
//                    "empty_choices"-> "choices": []
//                    "no_message"   -> "choices": [{"index": 0}]
//                    "not_json"     -> 200 with a body that is not JSON
//                    "close"        -> headers sent, then the connection is
//                                      closed before any body
// When nothing matches and there is no "default", the answer is HTTP 500 with
// {"error": {"message": "fake_chat_server: no rule matched"}}.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "offer/sources/json_io.h"

namespace {

using quor::Json;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string rules_path;
  std::string record_path;
  std::string cert_path;
  std::string key_path;
};

struct RuleSet {
  std::string source;  // file content the rules were read from
  Json rules = Json::array();
  Json fallback;       // "default" reply, null when absent
  std::vector<long long> seen;      // per rule: requests meeting its match keys
  std::vector<long long> answered;  // per rule: requests it answered
};

std::mutex state_mutex;
RuleSet rule_set;
long long request_count = 0;

void reload_rules_locked(const std::string& path) {
  std::optional<std::string> text = quor::read_file(path);
  if (!text) return;  // keep the last good rules
  if (*text == rule_set.source && !rule_set.source.empty()) return;
  std::optional<Json> parsed = quor::parse_json(*text);
  if (!parsed || !parsed->is_object()) {
    std::cerr << "fake_chat_server: rules file is not a JSON object: " << path << "\n";
    return;
  }
  rule_set.source = *text;
  rule_set.rules = quor::json_array(*parsed, "rules");
  rule_set.fallback = parsed->contains("default") ? (*parsed)["default"] : Json();
  rule_set.seen.assign(rule_set.rules.size(), 0);
  rule_set.answered.assign(rule_set.rules.size(), 0);
}

struct RequestView {
  std::string path;
  std::string model;
  std::string system;
  std::string user;
  std::optional<std::string> task;
};

RequestView view_of(const httplib::Request& req, const std::optional<Json>& body) {
  RequestView v;
  v.path = req.path;
  if (!body || !body->is_object()) return v;
  v.model = quor::json_text(*body, "model");
  for (const Json& m : quor::json_array(*body, "messages")) {
    std::string role = quor::json_text(m, "role");
    if (role == "system" && v.system.empty()) v.system = quor::json_text(m, "content");
    if (role == "user" && v.user.empty()) v.user = quor::json_text(m, "content");
  }
  if (std::optional<Json> user = quor::parse_json(v.user); user && user->is_object()) {
    if (user->contains("task") && (*user)["task"].is_string()) v.task = (*user)["task"].get<std::string>();
  }
  return v;
}

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The match keys other than the call counters.
bool matches_request(const Json& match, const RequestView& v) {
  if (!match.is_object()) return true;
  if (match.contains("model") && quor::json_text(match, "model") != v.model) return false;
  if (match.contains("path") && quor::json_text(match, "path") != v.path) return false;
  if (match.contains("system_prefix") && !starts_with(v.system, quor::json_text(match, "system_prefix")))
    return false;
  if (match.contains("system_contains") &&
      v.system.find(quor::json_text(match, "system_contains")) == std::string::npos)
    return false;
  if (match.contains("user_contains") &&
      v.user.find(quor::json_text(match, "user_contains")) == std::string::npos)
    return false;
  if (match.contains("task") && (!v.task || *v.task != quor::json_text(match, "task"))) return false;
  return true;
}

bool matches_call(const Json& match, long long n) {
  if (!match.is_object()) return true;
  if (match.contains("call")) {
    const Json& call = match["call"];
    bool hit = false;
    if (call.is_number_integer()) hit = call.get<long long>() == n;
    if (call.is_array()) {
      for (const Json& c : call) hit = hit || (c.is_number_integer() && c.get<long long>() == n);
    }
    if (!hit) return false;
  }
  if (match.contains("min_call") && n < quor::json_int(match, "min_call")) return false;
  return true;
}

// Picks the answering rule (index, reply); counts the request for every rule
// whose match keys it meets.
std::pair<std::optional<size_t>, Json> choose_reply_locked(const RequestView& v) {
  std::optional<size_t> chosen;
  for (size_t i = 0; i < rule_set.rules.size(); ++i) {
    const Json& rule = rule_set.rules[i];
    const Json& match = quor::json_object(rule, "match");
    if (!matches_request(match, v)) continue;
    long long n = ++rule_set.seen[i];
    if (!chosen && matches_call(match, n)) chosen = i;
  }
  if (chosen) {
    const Json& rule = rule_set.rules[*chosen];
    long long n = ++rule_set.answered[*chosen];
    const Json& replies = quor::json_array(rule, "replies");
    if (!replies.empty()) return {chosen, replies[std::min<size_t>(n, replies.size()) - 1]};
    return {chosen, quor::json_object(rule, "reply")};
  }
  return {std::nullopt, rule_set.fallback};
}

Json chat_answer(const Json& message, const Json& reply) {
  Json usage = reply.contains("usage") ? reply["usage"]
                                       : Json{{"prompt_tokens", 11}, {"completion_tokens", 7}, {"total_tokens", 18}};
  return Json{{"id", "chatcmpl-fake"},
              {"object", "chat.completion"},
              {"choices", Json::array({Json{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})},
              {"usage", usage}};
}

// "- " or "Label: " at the start of a paragraph; empty when there is none.
std::string leading_label(const std::string& text) {
  if (text.rfind("- ", 0) == 0) return "- ";
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon > 40) return "";
  size_t end = colon + 1;
  while (end < text.size() && text[end] == ' ') ++end;
  return text.substr(0, end);
}

// The content of an "echo_sections" reply for the given user message.
Json echo_sections_content(const Json& options, const std::string& user_text) {
  std::optional<Json> user = quor::parse_json(user_text);
  Json request = user && user->is_object() ? *user : Json::object();
  const Json& draft = quor::json_object(request, "draft");
  const Json& sent = request.contains("sections") ? quor::json_array(request, "sections")
                                                  : quor::json_array(draft, "sections");
  std::string sent_summary =
      request.contains("summary") ? quor::json_text(request, "summary") : quor::json_text(draft, "summary");
  const Json& skip = quor::json_array(options, "skip");
  Json sections = Json::array();
  for (size_t i = 0; i < sent.size(); ++i) {
    if (std::find(skip.begin(), skip.end(), Json(i)) != skip.end()) continue;
    Json paragraphs = Json::array();
    for (const Json& p : quor::json_array(sent[i], "paragraphs")) {
      std::string text = quor::json_as_text(p);
      if (options.contains("paragraph")) {
        std::string label = quor::json_bool(options, "keep_labels") ? leading_label(text) : "";
        text = label.size() == text.size() ? text : label + quor::json_text(options, "paragraph");
      }
      paragraphs.push_back(text + quor::json_text(options, "append"));
    }
    sections.push_back(Json{{"title", quor::json_text(options, "title_prefix") + quor::json_text(sent[i], "title")},
                            {"paragraphs", paragraphs}});
  }
  if (quor::json_bool(options, "reverse")) std::reverse(sections.begin(), sections.end());
  std::string summary = options.contains("summary") ? quor::json_text(options, "summary") : sent_summary;
  return Json{{"summary", summary}, {"sections", sections}};
}

void answer(const Json& reply, httplib::Response& res) {
  if (reply.is_null()) {
    res.status = 500;
    res.set_content(R"({"error": {"message": "fake_chat_server: no rule matched"}})", "application/json");
    return;
  }
  if (reply.contains("delay_ms")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(quor::json_int(reply, "delay_ms")));
  }
  int status = static_cast<int>(quor::json_int(reply, "status", 200));
  std::string fault = quor::json_text(reply, "fault");
  if (fault == "close") {
    res.status = 200;
    res.set_chunked_content_provider("application/json",
                                     [](size_t, httplib::DataSink&) { return false; });
    return;
  }
  if (reply.contains("body")) {
    const Json& body = reply["body"];
    res.status = status;
    res.set_content(body.is_string() ? body.get<std::string>() : quor::dump_json(body, -1), "application/json");
    return;
  }
  Json usage = reply.contains("usage") ? reply["usage"]
                                       : Json{{"prompt_tokens", 11}, {"completion_tokens", 7}, {"total_tokens", 18}};
  Json out;
  if (fault == "not_json") {
    res.status = status;
    res.set_content("<html>not json</html>", "text/html");
    return;
  } else if (fault == "no_choices") {
    out = Json{{"id", "chatcmpl-fake"}, {"usage", usage}};
  } else if (fault == "empty_choices") {
    out = Json{{"id", "chatcmpl-fake"}, {"choices", Json::array()}, {"usage", usage}};
  } else if (fault == "no_message") {
    out = Json{{"id", "chatcmpl-fake"}, {"choices", Json::array({Json{{"index", 0}}})}, {"usage", usage}};
  } else if (fault == "empty") {
    out = chat_answer(Json{{"role", "assistant"}, {"content", ""}}, reply);
  } else if (reply.contains("message")) {
    out = chat_answer(reply["message"], reply);
  } else if (reply.contains("content_parts")) {
    out = chat_answer(Json{{"role", "assistant"}, {"content", reply["content_parts"]}}, reply);
  } else if (reply.contains("content_json")) {
    out = chat_answer(Json{{"role", "assistant"}, {"content", quor::dump_json(reply["content_json"], -1)}}, reply);
  } else {
    out = chat_answer(Json{{"role", "assistant"}, {"content", quor::json_text(reply, "content")}}, reply);
  }
  res.status = status;
  res.set_content(quor::dump_json(out, -1), "application/json");
}

void handle(const Options& opt, const httplib::Request& req, httplib::Response& res) {
  std::optional<Json> body = quor::parse_json(req.body);
  RequestView v = view_of(req, body);
  Json reply;
  Json record;
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    reload_rules_locked(opt.rules_path);
    long long index = ++request_count;
    auto [rule, chosen] = choose_reply_locked(v);
    reply = chosen;
    record = Json{{"index", index},
                  {"path", req.path},
                  {"authorization", req.get_header_value("Authorization")},
                  {"content_type", req.get_header_value("Content-Type")},
                  {"model", v.model},
                  {"system", v.system},
                  {"user", v.user},
                  {"task", v.task ? Json(*v.task) : Json()},
                  {"rule", rule ? Json(*rule) : Json()},
                  {"body", body ? *body : Json(req.body)}};
    if (!opt.record_path.empty()) {
      std::ofstream out(opt.record_path, std::ios::app | std::ios::binary);
      out << quor::dump_json(record, -1) << "\n";
      out.flush();
    }
  }
  if (reply.is_object() && reply.contains("echo_sections")) {
    reply["content_json"] = echo_sections_content(reply["echo_sections"], v.user);
  }
  answer(reply, res);
}

int usage_error(const std::string& message) {
  std::cerr << "fake_chat_server: " << message << "\n"
            << "usage: fake_chat_server --rules FILE [--record FILE] [--port N] [--host H] "
               "[--cert PEM --key PEM]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string port;
    bool ok = true;
    if (arg == "--rules") ok = value(opt.rules_path);
    else if (arg == "--record") ok = value(opt.record_path);
    else if (arg == "--cert") ok = value(opt.cert_path);
    else if (arg == "--key") ok = value(opt.key_path);
    else if (arg == "--host") ok = value(opt.host);
    else if (arg == "--port") {
      ok = value(port);
      if (ok) opt.port = std::atoi(port.c_str());
    } else return usage_error("unknown argument " + arg);
    if (!ok) return usage_error("missing value for " + arg);
  }
  if (opt.rules_path.empty()) return usage_error("--rules is required");
  if (opt.cert_path.empty() != opt.key_path.empty()) return usage_error("--cert and --key go together");
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    reload_rules_locked(opt.rules_path);
    if (rule_set.source.empty()) return usage_error("cannot read rules from " + opt.rules_path);
  }

  std::unique_ptr<httplib::Server> server;
  if (!opt.cert_path.empty()) {
    auto ssl = std::make_unique<httplib::SSLServer>(opt.cert_path.c_str(), opt.key_path.c_str());
    if (!ssl->is_valid()) return usage_error("cannot load the TLS certificate or key");
    server = std::move(ssl);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  server->Post(".*", [&opt](const httplib::Request& req, httplib::Response& res) { handle(opt, req, res); });

  int port = opt.port;
  if (port == 0) {
    port = server->bind_to_any_port(opt.host);
  } else if (!server->bind_to_port(opt.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "fake_chat_server: cannot bind " << opt.host << ":" << opt.port << "\n";
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  return server->listen_after_bind() ? 0 : 1;
}
