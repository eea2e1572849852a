/*
 * Wires the stylizer's HTTP endpoints onto an httplib server. install sets the read timeout, the
 * body limit and one request per connection. A pre-routing handler then refuses requests that fail
 * the host or origin check, answers OPTIONS, rejects other methods with 501 and answers at once
 * any POST that announces no body. The remaining requests go through the route table: uploads are
 * read by read_form, and JSON posts get the whole body. Work that touches the engine or the run
 * folders holds engine_mutex, so it runs one request at a time. Errors reach clients as JSON with
 * ok false and an error code.
 */
#include "stylizer/http_api.h"

#include <httplib.h>

#include <map>
#include <mutex>

#include "offer/sources/http_common.h"
#include "offer/sources/json_io.h"
#include "offer/sources/process_memory.h"
#include "offer/sources/regex.h"
#include "offer/sources/request_guard.h"
#include "offer/sources/unicode.h"
#include "stylizer/source_text.h"
#include "stylizer/stylizer_settings.h"

namespace quor {
namespace fs = std::filesystem;
namespace {

using httplib::Request;
using httplib::Response;

// Allows any origin on answers written by handlers. Requests from disallowed origins were already
// refused in refused_at_door, which adds no such headers.
void add_cors(Response& res) {
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "Content-Type, X-OpenAI-Key");
}

void send_json(Response& res, int status, const Json& body) {
  res.status = status;
  add_cors(res);
  res.set_content(dump_json(body, -1), "application/json");
}

void send_json_text(Response& res, int status, const std::string& text) {
  res.status = status;
  add_cors(res);
  res.set_content(text, "application/json");
}

// The message is passed through make_valid_utf8 because it may carry exception text or system
// error messages.
void send_error(Response& res, int status, const std::string& error) {
  send_json(res, status, Json{{"ok", false}, {"error", make_valid_utf8(error)}});
}

// Reads the upload within the limits of the settings; on a refusal the
// answer is set and the result is false.
bool read_form(const Request& req, const httplib::ContentReader& reader, UploadForm& form, Response& res) {
  const StylizerSettings& s = stylizer_settings();
  UploadLimits limits;
  limits.max_files = static_cast<size_t>(s.max_upload_files);
  limits.max_field_chars = static_cast<size_t>(s.max_field_chars);
  UploadReading reading =
      read_upload_form(req, reader, form, [](const std::string& bytes) { return make_valid_utf8(bytes); }, limits);
  switch (reading.problem) {
    case UploadProblem::NONE:
      return true;
    case UploadProblem::UNREADABLE:
      // An unreadable form is reported as too large only when the response status is already 413.
      // Otherwise it counts as a request without files.
      if (res.status == 413) send_error(res, 413, "payload_too_large");
      else send_error(res, 400, "files_required");
      return false;
    case UploadProblem::TOO_MANY_FILES:
      // The configured limit is included in the answer, so the client can tell how many files are
      // allowed.
      send_json(res, 413, Json{{"ok", false}, {"error", "too_many_files"}, {"limit", limits.max_files}});
      return false;
    case UploadProblem::TOO_MANY_FIELDS:
      send_error(res, 413, "payload_too_large");
      return false;
    case UploadProblem::FIELD_TOO_LONG:
      send_json(res, 413, Json{{"ok", false},
                               {"error", "payload_too_large"},
                               {"field", make_valid_utf8(reading.field)},
                               {"limit", limits.max_field_chars}});
      return false;
  }
  return false;
}

// A request refused before any handler runs; a web page that sent it gets
// no CORS headers, so it learns nothing.
bool refused_at_door(const Request& req, Response& res) {
  const StylizerSettings& s = stylizer_settings();
  auto refuse = [&](int status, const char* error) {
    res.status = status;
    res.set_content(dump_json(Json{{"ok", false}, {"error", error}}, -1), "application/json");
    return true;
  };
  switch (check_at_door(req, listening_port(), s.allowed_origins)) {
    case DoorCheck::PASS:
      return false;
    case DoorCheck::HOST_NOT_ALLOWED:
      return refuse(403, "host_not_allowed");
    case DoorCheck::ORIGIN_NOT_ALLOWED:
      return refuse(403, "origin_not_allowed");
    case DoorCheck::COMPRESSED_BODY:
      // Sent by a desktop client: answered like any other error.
      if (is_allowed_origin(req.get_header_value("Origin"), s.allowed_origins)) add_cors(res);
      return refuse(415, "unsupported_content_encoding");
  }
  return false;
}

void generate_document(DesktopGenerationEngine& engine, UploadForm& form, const std::string& api_key,
                       Response& res) {
  // Checks run in this order: no files first, then a missing key. A missing key is refused only
  // for output kinds that are not style-only.
  if (form.files.empty()) return send_error(res, 400, "files_required");
  std::string kind = form_value(form, "output_kind", "auto");
  if (api_key.empty() && !is_style_only_output_kind(kind)) return send_error(res, 400, "missing_api_key");
  std::string instruction = form_value(form, "instruction", "");
  std::string draft_model = form_value(form, "draft_model", std::string(DEFAULT_STYLIZER_DRAFT_MODEL));
  std::string polish_model = form_value(form, "polish_model", std::string(DEFAULT_STYLIZER_POLISH_MODEL));
  std::string language = form_value(form, "language", "fi");
  std::vector<UploadedBytes> files;
  // Each file's bytes are moved, not copied, into the list passed to the engine.
  for (UploadedFile& file : form.files) files.push_back({file.name, std::move(file.data)});
  try {
    Json result =
        engine.generate_document(files, instruction, kind, draft_model, polish_model, language, api_key);
    send_json(res, 200, result);
  } catch (const InvalidInputError& e) {
    send_error(res, 400, e.what());
  } catch (const std::exception& e) {
    send_error(res, 500, e.what());
  }
}

void health(const Request& req, Response& res) {
  std::string key = trim(req.get_header_value("X-OpenAI-Key"));
  // Problems are reported with status 200 and ok false, so the caller reads the outcome from the
  // body. The check is a chat call with a 5-token limit, and the reply is cut to 20 code points.
  if (key.empty()) return send_error(res, 200, "missing_api_key");
  ChatResult r = call_stylizer_chat(key, "gpt-4.1", "Answer with single token: ok", "ok", 0.0, 5);
  if (!r.ok()) return send_error(res, 200, r.error.value_or("error"));
  send_json(res, 200, Json{{"ok", true}, {"source", "openai"}, {"reply", cp_substr(*r.answer, 0, 20)}});
}

void delete_run_data(const DesktopGenerationEngine& engine, const std::string& body, Response& res) {
  Json payload = Json::object();
  if (auto parsed = parse_json(body)) payload = *parsed;
  std::string run_id = trim(json_text(payload, "run_id"));
  // The id is checked before it is joined to runs_dir, so only names like run_12_3 reach
  // remove_all. A body that is not JSON gives an empty id, which is refused.
  if (!is_valid_stylizer_run_id(run_id)) return send_error(res, 400, "invalid_run_id");
  fs::path dir = engine.runs_dir() / run_id;
  std::error_code ec;
  // A missing folder is not an error; the answer reports deleted false.
  if (!fs::exists(dir, ec)) return send_json(res, 200, Json{{"ok", true}, {"deleted", false}});
  fs::remove_all(dir, ec);
  if (ec) return send_error(res, 500, ec.message());
  send_json(res, 200, Json{{"ok", true}, {"deleted", true}});
}

// Connections are read in parallel; the engine and the run folders serve
// one request at a time.
std::mutex& engine_mutex() {
  static std::mutex mutex;
  return mutex;
}

void openapi_document(DesktopGenerationEngine&, const Request&, Response& res) {
  send_json_text(res, 200, std::string(stylizer_openapi_document()));
}

using PlainHandler = void (*)(DesktopGenerationEngine&, const Request&, Response&);
using UploadHandler = void (*)(DesktopGenerationEngine&, const Request&, Response&, const httplib::ContentReader&);

struct Route {
  ApiRoute api;
  PlainHandler plain = nullptr;    // GET, and POST with a JSON body
  UploadHandler upload = nullptr;  // POST with a multipart body
};

const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {{"GET", "/openapi.json"}, openapi_document},
      {{"POST", "/generate-document"}, nullptr,
       [](DesktopGenerationEngine& engine, const Request& req, Response& res, const httplib::ContentReader& reader) {
         UploadForm form;
         if (read_form(req, reader, form, res)) {
           // The lock is taken only after the upload has been read, so a slow upload does not hold
           // it.
           std::lock_guard<std::mutex> lock(engine_mutex());
           generate_document(engine, form, trim(req.get_header_value("X-OpenAI-Key")), res);
         }
         // Runs on both the success and the refusal path: it drops the form's buffers and hands
         // freed memory back.
         form = UploadForm{};
         return_free_memory();
       }},
      {{"POST", "/health"}, [](DesktopGenerationEngine&, const Request& req, Response& res) { health(req, res); }},
      {{"POST", "/delete-run-data"},
       [](DesktopGenerationEngine& engine, const Request& req, Response& res) {
         std::lock_guard<std::mutex> lock(engine_mutex());
         delete_run_data(engine, req.body, res);
       }},
  };
  return table;
}

// GET routes are answered; every other method but POST and OPTIONS is not.
bool is_get_route(const std::string& path) {
  for (const Route& route : routes()) {
    if (route.api.method == "GET" && route.api.path == path) return true;
  }
  return false;
}

}  // namespace

std::vector<ApiRoute> stylizer_api_routes() {
  std::vector<ApiRoute> out;
  for (const Route& route : routes()) out.push_back(route.api);
  // OPTIONS is listed for every path because the pre-routing handler answers it for any path
  // before routing.
  out.push_back({"OPTIONS", "*"});
  return out;
}

bool is_valid_stylizer_run_id(const std::string& run_id) {
  // The pattern allows run_ followed by digits and underscores. The newline check also refuses any
  // id that contains a newline, however the pattern treats its end anchor.
  static const Regex pattern(R"(^run_[0-9_]+$)");
  return pattern.full_match(run_id) && run_id.find('\n') == std::string::npos;
}

void StylizerHandler::install(httplib::Server& server) {
  DesktopGenerationEngine& engine = engine_;
  // Connections are read on threads of their own, so a slow client delays
  // nobody; the engine still serves one request at a time.
  const StylizerSettings& s = stylizer_settings();
  serve_connections_on_own_threads(server, s.read_timeout_seconds);
  server.set_payload_max_length(static_cast<size_t>(s.max_request_body_bytes));
  // Each connection serves a single request.
  server.set_keep_alive_max_count(1);

  server.set_pre_routing_handler([&engine](const Request& req, Response& res) {
    if (refused_at_door(req, res)) return httplib::Server::HandlerResponse::Handled;
    if (req.method == "OPTIONS") {
      res.status = 204;
      if (is_allowed_origin(req.get_header_value("Origin"), stylizer_settings().allowed_origins)) add_cors(res);
      res.set_header("Content-Type", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    // GET is served only for paths in the route table. Any method other than POST, such a GET or
    // OPTIONS gets an empty 501.
    if (req.method != "POST" && !(req.method == "GET" && is_get_route(req.path))) {
      res.status = 501;
      res.set_content("", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A POST that announces no body is answered at once, without waiting
    // for a body that never comes.
    if (req.method == "POST" && !req.has_header("Content-Length") &&
        to_lower(req.get_header_value("Transfer-Encoding")).find("chunked") == std::string::npos) {
      // Each route is answered as it would be with an empty body. An upload has no files, health
      // runs as usual, and delete-run-data sees an empty body, which gives invalid_run_id.
      if (req.path == "/generate-document") {
        send_error(res, 400, "files_required");
      } else if (req.path == "/health") {
        health(req, res);
      } else if (req.path == "/delete-run-data") {
        std::lock_guard<std::mutex> lock(engine_mutex());
        delete_run_data(engine, "", res);
      } else {
        send_error(res, 404, "not_found");
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  for (const Route& route : routes()) {
    // Route paths are used as regex patterns, so dots are escaped and /openapi.json matches only
    // itself.
    std::string pattern = replace_all(route.api.path, ".", "\\.");
    if (route.upload) {
      UploadHandler upload = route.upload;
      server.Post(pattern, [&engine, upload](const Request& req, Response& res, const httplib::ContentReader& reader) {
        upload(engine, req, res, reader);
      });
    } else if (route.api.method == "GET") {
      PlainHandler plain = route.plain;
      server.Get(pattern, [&engine, plain](const Request& req, Response& res) { plain(engine, req, res); });
    } else {
      PlainHandler plain = route.plain;
      server.Post(pattern, [&engine, plain](const Request& req, Response& res) { plain(engine, req, res); });
    }
  }
  // Catch-all for POST paths that are not in the table; they get a JSON 404.
  server.Post(".*", [](const Request&, Response& res) { send_error(res, 404, "not_found"); });

  server.set_error_handler([](const Request& req, Response& res) {
    // Only POST answers without a body get a JSON error. Bodies written by handlers, and answers
    // to other methods, stay as they are.
    if (!res.body.empty() || req.method != "POST") return;
    if (res.status == 404) return send_error(res, 404, "not_found");
    if (res.status >= 500) return send_error(res, 500, "internal_error");
    send_error(res, res.status, "bad_request");
  });
  // An exception that escapes a handler becomes a 500 with its message, or with internal_error
  // when it is not a std::exception. The body is cleared first, so no partial answer is kept.
  server.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
    std::string what = "internal_error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    res.body.clear();
    send_error(res, 500, what);
  });
}

}  // namespace quor
