// HTTP plumbing that both local services share: the multipart upload reader
// (cpp-httplib parses the body; this gathers the parts, within limits),
// form field lookup, the connection threads and time-outs, and the start-up
// sequence of binding, printing the start-up line and serving.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class ContentReader;
class Server;
struct Request;
}  // namespace httplib

namespace quor {

// One route of a service's HTTP API, as its API description names it: the
// method and the path, "{run_id}" standing for a run id and "*" for any path.
struct ApiRoute {
  std::string_view method;  // "GET", "POST" or "OPTIONS"
  std::string_view path;
};

struct UploadedFile {
  std::string field_name;  // "files" when the part had no name
  std::string name;        // file name as sent
  std::string content_type;
  std::string data;
};

struct UploadForm {
  std::map<std::string, std::string> fields;  // a later field replaces an earlier one
  std::vector<UploadedFile> files;            // in upload order
};

// Turns a field's raw bytes into the text the service keeps (each service
// has its own rule for bytes that are not UTF-8).
using FieldDecoder = std::function<std::string(const std::string&)>;

// What one upload may hold. The body as a whole is bounded by the server's
// body limit.
inline constexpr size_t DEFAULT_MAX_UPLOAD_FILES = 50;
inline constexpr size_t DEFAULT_MAX_FIELD_CHARS = 20000;
inline constexpr size_t DEFAULT_MAX_UPLOAD_FIELDS = 100;
struct UploadLimits {
  size_t max_files = DEFAULT_MAX_UPLOAD_FILES;
  size_t max_field_chars = DEFAULT_MAX_FIELD_CHARS;  // characters of one form field
  size_t max_fields = DEFAULT_MAX_UPLOAD_FIELDS;     // form fields (parts without a file name)
};

enum class UploadProblem {
  NONE,
  UNREADABLE,      // the body could not be read
  TOO_MANY_FILES,  // more than max_files files
  TOO_MANY_FIELDS,
  FIELD_TOO_LONG,  // a field of more than max_field_chars characters
};

struct UploadReading {
  UploadProblem problem = UploadProblem::NONE;
  std::string field;  // FIELD_TOO_LONG: the field's name
  bool ok() const { return problem == UploadProblem::NONE; }
};

// Reads a multipart/form-data body part by part: parts with a file name are
// files, other named parts are fields. A body of any other type is read and
// discarded, leaving the form empty. Past a limit the rest of the body is
// read and dropped, so the client still gets its answer, and the form holds
// nothing worth keeping: the caller refuses the upload.
UploadReading read_upload_form(const httplib::Request& req, const httplib::ContentReader& reader, UploadForm& form,
                               const FieldDecoder& decode_field, const UploadLimits& limits = {});

// The trimmed field, or the fallback when it is absent or blank.
std::string form_value(const UploadForm& form, const std::string& name, const std::string& fallback);

// The folder of the running program (the working folder when unknown).
std::filesystem::path program_dir();

// Serves every connection on a thread of its own, at most max_connections
// at a time (further ones wait to be accepted), so slow clients hold only
// their own threads; a client that sends nothing for read_timeout_seconds
// while its request is read is dropped.
inline constexpr int DEFAULT_READ_TIMEOUT_SECONDS = 10;
inline constexpr size_t DEFAULT_MAX_CONNECTIONS = 256;
void serve_connections_on_own_threads(httplib::Server& server, int read_timeout_seconds,
                                      size_t max_connections = DEFAULT_MAX_CONNECTIONS);

// Binds the server to host:port (port 0: any free port), prints
// "<service> running on http://127.0.0.1:<port>" and serves until the
// server stops. Returns the program's exit code (1 when binding failed).
int serve_until_stopped(httplib::Server& server, const std::string& host, int port, const std::string& service);

// The port serve_until_stopped bound (0 before).
int listening_port();

}  // namespace quor
