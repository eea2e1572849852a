// HTTP plumbing that both local services share: the multipart upload reader
// (cpp-httplib parses the body; this gathers the parts), form field lookup,
// and the start-up sequence of binding, printing the start-up line and
// serving.
#pragma once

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

// Reads a multipart/form-data body part by part: parts with a file name are
// files, other named parts are fields. A body of any other type is read and
// discarded, leaving the form empty. False when the body could not be read.
bool read_upload_form(const httplib::Request& req, const httplib::ContentReader& reader, UploadForm& form,
                      const FieldDecoder& decode_field);

// The trimmed field, or the fallback when it is absent or blank.
std::string form_value(const UploadForm& form, const std::string& name, const std::string& fallback);

// The folder of the running program (the working folder when unknown).
std::filesystem::path program_dir();

// Binds the server to host:port (port 0: any free port), prints
// "<service> running on http://127.0.0.1:<port>" and serves until the
// server stops. Returns the program's exit code (1 when binding failed).
int serve_until_stopped(httplib::Server& server, const std::string& host, int port, const std::string& service);

}  // namespace quor
