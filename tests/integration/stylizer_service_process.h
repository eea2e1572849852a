// Starts the real stylvane_api program on a free loopback port with its own
// resources and data folders, and checks its documents with python-docx and
// LibreOffice.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "offer/sources/json_io.h"

namespace quor {

class StylizerServiceProcess {
 public:
  explicit StylizerServiceProcess(std::filesystem::path root) : root_(std::move(root)) {}
  ~StylizerServiceProcess() { stop(); }

  std::map<std::string, std::string> env = {};

  // Starts the program and waits for its start-up line. The resources are
  // the ones the build lays down (logos included).
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::map<std::string, std::string> vars = {
        {"STYLVANE_RESOURCES_DIR", std::string(QUOR_BINARY_DIR) + "/resources"},
        {"STYLVANE_DATA_DIR", (root_ / "data").string()},
        {"STYLVANE_PORT", "0"},
        {"STYLVANE_OPENAI_BASE_URL", "http://127.0.0.1:9"},
    };
    for (const auto& [k, v] : env) vars[k] = v;
    std::string program = std::string(QUOR_BINARY_DIR) + "/apps/stylvane_api";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      for (const char* name : {"STYLVANE_HOST", "STYLVANE_CA_BUNDLE"}) ::unsetenv(name);
      for (const auto& [k, v] : vars) ::setenv(k.c_str(), v.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    out_fd_ = fds[0];
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out_fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char c;
      if (::read(out_fd_, &c, 1) != 1) break;
      line.push_back(c);
    }
    start_line_ = line.substr(0, line.find('\n'));
    const std::string prefix = "Stylvane API running on http://127.0.0.1:";
    if (start_line_.rfind(prefix, 0) != 0) return false;
    port_ = std::stoi(start_line_.substr(prefix.size()));
    int fd = out_fd_;
    drain_ = std::thread([fd] {
      char buf[4096];
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    });
    return true;
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (drain_.joinable()) drain_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
    out_fd_ = -1;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    return c;
  }

  std::filesystem::path runs_dir() const { return root_ / "data" / "outputs" / "runs"; }
  int port() const { return port_; }

 private:
  std::filesystem::path root_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string start_line_;
  std::thread drain_;
};

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline int run_shell(const std::string& command) { return std::system(command.c_str()); }

// The system interpreter that has python-docx ("" when none).
inline std::string python_with_docx() {
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (run_shell(std::string(candidate) + " -c 'import docx' >/dev/null 2>&1") == 0) return candidate;
  }
  return "";
}

// The body paragraph texts python-docx reads, one per line; nullopt when it
// cannot open the file.
inline std::optional<std::string> python_docx_text(const std::string& python, const std::filesystem::path& docx,
                                                   const std::filesystem::path& work) {
  std::filesystem::path script = work / "read_docx.py";
  std::filesystem::path out = work / "python_docx.txt";
  std::ofstream(script) << "import docx,sys\n"
                           "d = docx.Document(sys.argv[1])\n"
                           "open(sys.argv[2], 'w', encoding='utf-8').write('\\n'.join(p.text for p in d.paragraphs))\n";
  if (run_shell(python + " '" + script.string() + "' '" + docx.string() + "' '" + out.string() + "'") != 0) {
    return std::nullopt;
  }
  return read_whole_file(out);
}

// Converts the documents to PDF with LibreOffice in one call; the text of
// each PDF (pdftotext), in order; nullopt for a file that did not convert.
inline std::vector<std::optional<std::string>> libreoffice_texts(const std::vector<std::filesystem::path>& docs,
                                                                 const std::filesystem::path& work) {
  std::filesystem::path out = work / "pdf";
  std::filesystem::create_directories(out);
  std::string files;
  for (const auto& d : docs) files += " '" + d.string() + "'";
  run_shell("cd '" + work.string() + "' && timeout 300 soffice -env:UserInstallation=file://" +
            (work / "lo_profile").string() + " --headless --convert-to pdf --outdir '" + out.string() + "'" + files +
            " >/dev/null 2>&1");
  std::vector<std::optional<std::string>> texts;
  for (const auto& d : docs) {
    std::filesystem::path pdf = out / d.filename().replace_extension(".pdf");
    std::filesystem::path txt = out / d.filename().replace_extension(".txt");
    if (!std::filesystem::exists(pdf) ||
        run_shell("pdftotext '" + pdf.string() + "' '" + txt.string() + "' >/dev/null 2>&1") != 0) {
      texts.push_back(std::nullopt);
      continue;
    }
    texts.push_back(read_whole_file(txt));
  }
  return texts;
}

}  // namespace quor
