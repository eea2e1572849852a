// Fuzzes the upload path as the services run it: an HTTP request with a
// multipart/form-data body goes through cpp-httplib's request reading and
// multipart parser into read_upload_form with its limits. The input's
// first line is the boundary, the rest the body.
#include <cstdint>
#include <string>

#include <httplib.h>

#include "offer/sources/http_common.h"
#include "offer/sources/unicode.h"

namespace {

// A request held in memory; the answer is dropped.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string request) : in_(std::move(request)) {}
  bool is_readable() const override { return pos_ < in_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, in_.size() - pos_);
    in_.copy(ptr, n, pos_);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 5006;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string in_;
  size_t pos_ = 0;
};

class UploadServer : public httplib::Server {
 public:
  UploadServer() {
    set_payload_max_length(size_t{1} << 20);
    Post("/upload", [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      quor::UploadLimits limits;
      limits.max_files = 8;
      limits.max_field_chars = 64;
      limits.max_fields = 8;
      quor::UploadForm form;
      quor::UploadReading reading = quor::read_upload_form(
          req, reader, form, [](const std::string& bytes) { return quor::make_valid_utf8(bytes); }, limits);
      // A refused upload keeps nothing; a read one stays within its limits.
      if (!reading.ok() && (!form.files.empty() || !form.fields.empty())) std::abort();
      if (form.files.size() > limits.max_files || form.fields.size() > limits.max_fields) std::abort();
      for (const auto& [name, value] : form.fields) {
        if (quor::cp_length(value) > limits.max_field_chars || !quor::is_valid_utf8(value)) std::abort();
      }
      res.status = reading.ok() ? 200 : 413;
    });
  }
  void serve(const std::string& request) {
    MemoryStream stream(request);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static UploadServer* server = new UploadServer();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t eol = input.find('\n');
  std::string boundary = input.substr(0, std::min<size_t>(eol, 70));
  std::string body = eol == std::string::npos ? std::string() : input.substr(eol + 1);
  std::string request = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
                        boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  server->serve(request);
  return 0;
}
