// Test support: runs tools/fake_chat_server as a child process on loopback.
//
//   quor::test::FakeChat chat(R"({"rules": [{"reply": {"content": "{\"a\": 1}"}}]})"_json);
//   quor::test::use_fake_chat(chat);            // settings() now point at it
//   ... call the code under test ...
//   std::vector<quor::Json> seen = chat.requests();
//
// The rules format is described at the top of tools/fake_chat_server.cpp.
// The server is stopped (SIGTERM, then SIGKILL) when the object goes away.
// make_test_tls() creates a CA and a server certificate for 127.0.0.1 and
// localhost with the openssl command-line tool, for HTTPS tests.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "offer/sources/json_io.h"
#include "offer/sources/settings.h"

namespace quor::test {

// A fresh, empty temporary folder, removed again by its destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "quor") {
    std::random_device rd;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
      std::filesystem::path p = base / (tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
      if (std::filesystem::create_directory(p)) {
        path_ = p;
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary folder");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// CA and server certificate files made by make_test_tls.
struct TestTls {
  std::filesystem::path ca_cert;      // the CA that signed server_cert
  std::filesystem::path other_ca_cert;  // an unrelated CA (verification must fail)
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};

// Generates the files in dir with the openssl CLI; throws when it fails.
inline TestTls make_test_tls(const std::filesystem::path& dir) {
  TestTls t{dir / "ca.pem", dir / "other_ca.pem", dir / "server.pem", dir / "server.key"};
  write_text_file(dir / "san.ext",
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n");
  std::string d = "'" + dir.string() + "'";
  std::string cmd =
      "cd " + d + " && "
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=quor-test-ca "
      "-keyout ca.key -out ca.pem && "
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=quor-other-ca "
      "-keyout other_ca.key -out other_ca.pem && "
      "openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out server.csr && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
      "-extfile san.ext -out server.pem";
  cmd = "( " + cmd + " ) >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not create test certificates");
  return t;
}

struct FakeChatOptions {
  std::filesystem::path cert;  // both set: serve HTTPS
  std::filesystem::path key;
};

class FakeChat {
 public:
  explicit FakeChat(const Json& rules, FakeChatOptions options = {}) : dir_("fake_chat") {
    rules_path_ = dir_.path() / "rules.json";
    record_path_ = dir_.path() / "requests.jsonl";
    set_rules(rules);
    tls_ = !options.cert.empty();
    start(options);
  }
  ~FakeChat() { stop(); }
  FakeChat(const FakeChat&) = delete;
  FakeChat& operator=(const FakeChat&) = delete;

  // "http://127.0.0.1:<port>" (https:// with TLS).
  std::string base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }
  int port() const { return port_; }

  // Replaces the rules; the server reads them again at its next request and
  // restarts its call counters.
  void set_rules(const Json& rules) {
    std::filesystem::path tmp = rules_path_.string() + ".tmp";
    write_text_file(tmp, dump_json(rules, 2));
    std::filesystem::rename(tmp, rules_path_);
  }

  // Every request recorded so far, oldest first.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::ifstream in(record_path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (auto j = parse_json(line)) out.push_back(*j);
    }
    return out;
  }
  size_t request_count() const { return requests().size(); }
  // Forgets the recorded requests.
  void clear_requests() const {
    std::error_code ec;
    std::filesystem::remove(record_path_, ec);
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  static std::string binary_path() { return std::string(QUOR_BINARY_DIR) + "/tools/fake_chat_server"; }

 private:
  void start(const FakeChatOptions& options) {
    std::vector<std::string> args = {binary_path(), "--port", "0", "--rules", rules_path_.string(),
                                     "--record", record_path_.string()};
    if (tls_) {
      args.insert(args.end(), {"--cert", options.cert.string(), "--key", options.key.string()});
    }
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    pid_ = pid;
    ::close(fds[1]);
    // The first line is the bound port; the socket already listens then.
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(fds[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      stop();
      throw std::runtime_error("fake_chat_server did not start (" + binary_path() + ")");
    }
  }

  TempDir dir_;
  std::filesystem::path rules_path_;
  std::filesystem::path record_path_;
  bool tls_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Installs settings that send model calls to the fake server: its base URL,
// the given time-out (below the production minimum is fine in tests), the
// CA file (empty: system set) and the log switch. Returns the old settings.
inline Settings use_fake_chat(const FakeChat& chat, int timeout_seconds = 5, const std::string& ca_bundle = "",
                              bool log_enabled = true) {
  Settings old = settings();
  Settings s = old;
  s.openai_base_url = chat.base_url();
  s.openai_call_timeout_seconds = timeout_seconds;
  s.ca_bundle = ca_bundle;
  s.openai_log_enabled = log_enabled;
  install_settings(s);
  return old;
}

}  // namespace quor::test
