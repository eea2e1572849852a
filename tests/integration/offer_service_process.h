// Starts the real quor_sales_api program on a free loopback port with its own
// resources and data folders, and talks to it over HTTP.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <vector>
#include <string>
#include <thread>

#include <httplib.h>
#include <gtest/gtest.h>

#include "offer/sources/json_io.h"

namespace quor {

class OfferServiceProcess {
 public:
  explicit OfferServiceProcess(std::filesystem::path root) : root_(std::move(root)) {}
  ~OfferServiceProcess() { stop(); }

  std::map<std::string, std::string> env = {};

  // Starts the program and waits for its start-up line.
  bool start() {
    std::filesystem::create_directories(root_ / "res");
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::map<std::string, std::string> vars = {
        {"QUOR_SALES_RESOURCES_DIR", (root_ / "res").string()},
        {"QUOR_SALES_DATA_DIR", (root_ / "data").string()},
        {"QUOR_SALES_PORT", "0"},
        // Any model call fails at once on loopback; nothing leaves the machine.
        {"QUOR_SALES_OPENAI_BASE_URL", "http://127.0.0.1:9"},
        {"QUOR_SALES_OPENAI_LOG_ENABLED", "0"},
        {"QUOR_SALES_DRAFT_HOLD_FILE", hold_file().string()},
    };
    for (const auto& [k, v] : env) vars[k] = v;
    std::string program = std::string(QUOR_BINARY_DIR) + "/apps/quor_sales_api";
    // The child's environment is built before fork: the child only execs.
    static const std::set<std::string> dropped = {
        "QUOR_SALES_HOST", "STYLVANE_HOST", "STYLVANE_PORT", "QUOR_SALES_TEMPLATE_PATH",
        "ZENTREL_SALES_TEMPLATE_PATH", "STYLVANE_RESOURCES_DIR", "STYLVANE_DATA_DIR",
        "QUOR_SALES_MAX_REQUEST_BYTES"};
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (!dropped.count(name) && !vars.count(name)) entries.push_back(entry);
    }
    for (const auto& [k, v] : vars) entries.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      char* argv[] = {program.data(), nullptr};
      ::execve(program.c_str(), argv, envp.data());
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
    const std::string prefix = "Quor-Sales API running on http://127.0.0.1:";
    if (start_line_.rfind(prefix, 0) != 0) return false;
    port_ = std::stoi(start_line_.substr(prefix.size()));
    // Keep draining standard output so the program never blocks on it.
    int fd = out_fd_;
    drain_ = std::thread([fd] {
      char buf[4096];
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    });
    return true;
  }

  void kill_hard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    finish_drain();
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    finish_drain();
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60, 0);
    return c;
  }

  std::filesystem::path hold_file() const { return root_ / "hold"; }
  std::filesystem::path runs_dir() const { return root_ / "data" / "outputs" / "runs"; }
  const std::string& start_line() const { return start_line_; }
  int port() const { return port_; }

 private:
  void finish_drain() {
    if (drain_.joinable()) drain_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
    out_fd_ = -1;
  }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string start_line_;
  std::thread drain_;
};

// The JSON body of an answer (null when there is no answer or no JSON).
inline Json body_of(const httplib::Result& r) {
  if (!r) return nullptr;
  auto v = parse_json(r->body);
  return v ? *v : Json(nullptr);
}

}  // namespace quor
