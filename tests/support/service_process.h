// Test support: starts one of the real service programs on a free loopback
// port with its own data folders, reads its start-up line for the port, and
// talks to it over HTTP. Every answer a client of client() receives is
// checked against the service's API description: an answer that the
// description does not allow fails the running test.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "offer/sources/json_io.h"
#include "tests/support/openapi_check.h"

namespace quor::test {

struct ServiceProgram {
  std::string path;               // under the build folder, "apps/quor_sales_api"
  std::string start_line_prefix;  // the start-up line up to the port
  std::set<std::string> dropped;  // inherited variables the program must not see
  int read_timeout_seconds = 60;
  // The service's OpenAPI description, relative to the source folder.
  std::string api_description;
};

// A client whose every answer is checked against `description`.
inline httplib::Client checked_client(int port, int read_timeout_seconds, const OpenApiDocument& description) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(read_timeout_seconds, 0);
  const OpenApiDocument* doc = &description;
  c.set_logger([doc](const httplib::Request& req, const httplib::Response& res) {
    for (const std::string& problem : doc->check_answer(req.method, req.path, res)) {
      ADD_FAILURE() << "answer of " << req.method << " " << req.path << " (" << res.status
                    << ") disagrees with the API description: " << problem;
    }
  });
  return c;
}

class ServiceProcess {
 public:
  // `env` starts with the variables the program gets over the inherited
  // ones; tests may change it before start().
  ServiceProcess(ServiceProgram program, std::filesystem::path root, std::map<std::string, std::string> env)
      : env(std::move(env)), program_(std::move(program)), root_(std::move(root)) {}
  ~ServiceProcess() { stop(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  std::map<std::string, std::string> env;

  // Starts the program and waits for its start-up line.
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::string program = std::string(QUOR_BINARY_DIR) + "/" + program_.path;
    // The child's environment is built before fork: the child only execs.
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (!program_.dropped.count(name) && !env.count(name)) entries.push_back(entry);
    }
    for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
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
    if (start_line_.rfind(program_.start_line_prefix, 0) != 0) return false;
    port_ = std::stoi(start_line_.substr(program_.start_line_prefix.size()));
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
    return checked_client(port_, program_.read_timeout_seconds, api_description());
  }

  const OpenApiDocument& api_description() const {
    return OpenApiDocument::load(std::filesystem::path(QUOR_SOURCE_DIR) / program_.api_description);
  }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path runs_dir() const { return root_ / "data" / "outputs" / "runs"; }
  const std::string& start_line() const { return start_line_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  void finish_drain() {
    if (drain_.joinable()) drain_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
    out_fd_ = -1;
  }

  ServiceProgram program_;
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

}  // namespace quor::test
