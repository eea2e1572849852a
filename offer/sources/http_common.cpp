#include "offer/sources/http_common.h"

#include <httplib.h>

#include <iostream>

#include "offer/sources/unicode.h"

namespace quor {

bool read_upload_form(const httplib::Request& req, const httplib::ContentReader& reader, UploadForm& form,
                      const FieldDecoder& decode_field) {
  if (req.get_header_value("Content-Type").find("multipart/form-data") == std::string::npos) {
    return reader([](const char*, size_t) { return true; });
  }
  std::vector<httplib::MultipartFormData> parts;
  bool ok = reader(
      [&](const httplib::MultipartFormData& header) {
        parts.push_back(header);
        return true;
      },
      [&](const char* data, size_t length) {
        if (!parts.empty()) parts.back().content.append(data, length);
        return true;
      });
  if (!ok) return false;
  for (auto& part : parts) {
    if (!part.filename.empty()) {
      UploadedFile file;
      file.field_name = part.name.empty() ? "files" : part.name;
      file.name = part.filename;
      file.content_type = part.content_type;
      file.data = std::move(part.content);
      form.files.push_back(std::move(file));
    } else if (!part.name.empty()) {
      form.fields[part.name] = decode_field(part.content);
    }
  }
  return true;
}

std::string form_value(const UploadForm& form, const std::string& name, const std::string& fallback) {
  auto it = form.fields.find(name);
  if (it == form.fields.end()) return fallback;
  std::string v = trim(it->second);
  return v.empty() ? fallback : v;
}

std::filesystem::path program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

int serve_until_stopped(httplib::Server& server, const std::string& host, int port, const std::string& service) {
  if (port == 0) {
    port = server.bind_to_any_port(host);
    if (port <= 0) {
      std::cerr << "cannot bind " << host << std::endl;
      return 1;
    }
  } else if (!server.bind_to_port(host, port)) {
    std::cerr << "cannot bind " << host << ":" << port << std::endl;
    return 1;
  }
  std::cout << service << " running on http://127.0.0.1:" << port << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace quor
