// Requests as an attacker would send them, to the real services: oversized
// fields and bodies, too many files, compressed bodies, documents that
// inflate, slow clients, web pages reaching for 127.0.0.1, a deletion racing
// an export. Each is refused or served with a clear answer, leaves nothing
// behind, and the service stays small and responsive.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "offer_service_fixture.h"
#include "offer_service_process.h"
#include "stylizer_service_process.h"
#include "tests/sources/zip_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The service's peak resident memory in bytes (VmHWM).
size_t peak_memory(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Memory and time figures mean nothing under the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

// A loopback TCP connection that sends what it is told, when it is told.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }
  bool send_text(const std::string& text) { return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) > 0; }
  // True when the server closed the connection within the time.
  bool closed_within(std::chrono::seconds limit) {
    timeval tv{static_cast<time_t>(limit.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The offer service's fixture, with uploads that carry extra headers.
class HostileOfferRequests : public OfferServiceTest {
 protected:
  httplib::Result post_upload(const httplib::MultipartFormDataItems& items, httplib::Headers headers = {}) {
    headers.emplace("X-OpenAI-Key", kKey);
    return service_->client().Post("/v2/runs", headers, items);
  }
};

TEST_F(HostileOfferRequests, OversizedUploadsAreRefusedClearlyAndLeaveNothing) {
  start();
  // Fields: at most 20,000 characters, counted as characters.
  std::string at_limit;
  for (int i = 0; i < 20000; ++i) at_limit += "ä";
  for (const std::string& field : {"instruction", "language", "draft_model", "polish_model"}) {
    auto r = post_upload(upload({{"a.txt", words(60)}}, {{field, at_limit + "x"}}));
    ASSERT_TRUE(r) << field;
    EXPECT_EQ(r->status, 413) << field;
    Json body = body_of(r);
    EXPECT_EQ(body["error"], "payload_too_large") << field;
    EXPECT_EQ(body["field"], field);
    EXPECT_EQ(body["limit"], 20000);
    EXPECT_FALSE(json_text(body, "message").empty());
  }
  // A field of 100 MB is read and dropped, not kept.
  auto big = post_upload(upload({{"a.txt", words(60)}}, {{"instruction", std::string(100'000'000, 'x')}}));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(body_of(big)["field"], "instruction");

  // Files: at most 50 in one upload.
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 1025; ++i) many.emplace_back("f" + std::to_string(i) + ".txt", words(1));
  for (size_t count : {size_t{1025}, size_t{51}}) {
    auto r = post_upload(upload({many.begin(), many.begin() + count}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413) << count;
    EXPECT_EQ(body_of(r)["error"], "too_many_files");
    EXPECT_EQ(body_of(r)["limit"], 50);
  }

  // A compressed body is refused before it is read, whatever it inflates to.
  for (const char* path : {"/v2/runs", "/delete-run-data", "/generate-offer-draft"}) {
    auto r = service_->client().Post(path, {{"Content-Encoding", "gzip"}, {"X-OpenAI-Key", kKey}},
                                     std::string(200000, '\0'), "multipart/form-data; boundary=x");
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 415) << path;
    EXPECT_EQ(body_of(r)["error"], "unsupported_content_encoding");
  }

  // A DOCX whose text part inflates to 250 MB is refused by name, unread.
  std::string paragraph = "<w:p><w:r><w:t>" + std::string(1000, 'a') + "</w:t></w:r></w:p>";
  std::string document = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  document.reserve(250u << 20);
  while (document.size() < (250u << 20)) document += paragraph;
  document += "</w:body></w:document>";
  ASSERT_TRUE(testing::write_zip(root_ / "bomb.docx", {{"word/document.xml", document}}));
  std::string().swap(document);
  std::string bomb = read_file(root_ / "bomb.docx").value_or("");
  auto refused = post_upload(upload({{"tarjous.txt", words(60)}, {"bomb.docx", bomb}}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  EXPECT_EQ(body_of(refused)["error"], "document_too_large");
  EXPECT_EQ(body_of(refused)["file"], "bomb.docx");

  // Eight spreadsheets of a million cells each, at once.
  std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int row = 0; row < 100000; ++row) {
    sheet += "<row>";
    for (int col = 0; col < 10; ++col) sheet += "<c><v>" + std::to_string(row + col) + "</v></c>";
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  ASSERT_TRUE(testing::write_zip(root_ / "cells.xlsx", {{"xl/worksheets/sheet1.xml", sheet}}));
  std::string().swap(sheet);
  std::string cells = read_file(root_ / "cells.xlsx").value_or("");
  std::vector<std::future<int>> answers;
  for (int i = 0; i < 8; ++i) {
    answers.push_back(std::async(std::launch::async, [&] {
      auto r = post_upload(upload({{"tarjous.txt", words(60)}, {"solut.xlsx", cells}}));
      EXPECT_TRUE(r && (r->status == 200 || json_text(body_of(r), "error") == "document_too_large"))
          << (r ? r->body : "no answer");
      return r ? r->status : 0;
    }));
  }
  for (auto& a : answers) EXPECT_NE(a.get(), 0);

  EXPECT_EQ(run_folder_count(), 0u);
  // Answered within bounds, the service still serves.
  EXPECT_EQ(service_->client().Get("/health/live")->status, 200);
  size_t peak = peak_memory(service_->pid());
  std::cout << "peak memory of the service: " << (peak >> 20) << " MB" << std::endl;
  if (kMeasuresMemory) EXPECT_LT(peak, size_t{500} << 20);
}

TEST_F(HostileOfferRequests, SlowClientsHoldOnlyTheirOwnConnections) {
  service_->env["QUOR_SALES_READ_TIMEOUT_SECONDS"] = "2";
  start();
  // Forty clients that send their headers a byte at a time.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawClient>(service_->port()));
    ASSERT_TRUE(slow.back()->connected());
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string request = "GET /health/live HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (size_t i = 0; !done; ++i) {
      for (auto& client : slow) client->send_text(std::string(1, request[std::min(i, request.size() - 1)]));
      std::this_thread::sleep_for(200ms);
    }
  });
  auto c = service_->client();
  c.set_read_timeout(5, 0);
  for (int i = 0; i < 5; ++i) {
    auto asked = std::chrono::steady_clock::now();
    auto r = c.Get("/health/live");
    ASSERT_TRUE(r) << "a status request waited behind slow clients";
    EXPECT_EQ(r->status, 200);
    // Timed only where the build is not slowed down by sanitizers.
    if (kMeasuresMemory) EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  }
  done = true;
  trickle.join();

  // A client that sends nothing is dropped after the read time-out.
  RawClient silent(service_->port());
  ASSERT_TRUE(silent.connected());
  silent.send_text("POST /v2/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n");
  EXPECT_TRUE(silent.closed_within(10s));
}

TEST_F(HostileOfferRequests, WebPagesCannotChangeAnything) {
  service_->env["QUOR_SALES_ALLOWED_ORIGINS"] = "https://intra.example.fi";
  start();
  std::string id = start_run();
  auto c = service_->client();
  Json deletion = {{"run_id", id}};

  // DNS rebinding: a page's host name pointed at 127.0.0.1.
  for (const char* host : {"evil.example", "evil.example:" , "127.0.0.1.evil.example"}) {
    auto r = c.Post("/delete-run-data", {{"Host", host}}, deletion.dump(), "application/json");
    ASSERT_TRUE(r) << host;
    EXPECT_EQ(r->status, 403) << host;
    EXPECT_EQ(body_of(r)["error"], "host_not_allowed");
    EXPECT_EQ(c.Get("/v2/runs/" + id, {{"Host", host}})->status, 403);
  }
  auto other_port = c.Get("/health/live", {{"Host", "127.0.0.1:1"}});
  EXPECT_EQ(other_port->status, 403);

  // A cross-site page: refused on every state-changing request.
  for (const char* origin : {"https://evil.example", "http://192.168.1.20:5006"}) {
    httplib::Headers headers = {{"Origin", origin}};
    auto del = c.Post("/delete-run-data", headers, deletion.dump(), "text/plain");
    EXPECT_EQ(del->status, 403) << origin;
    EXPECT_EQ(body_of(del)["error"], "origin_not_allowed");
    EXPECT_EQ(del->get_header_value("Access-Control-Allow-Origin"), "");
    headers.emplace("X-OpenAI-Key", kKey);
    EXPECT_EQ(c.Post("/v2/runs", headers, upload({{"a.txt", words(60)}}))->status, 403) << origin;
    EXPECT_EQ(c.Post("/v2/runs/" + id + "/cancel", {{"Origin", origin}}, "", "application/json")->status, 403);
    // It may read, but without CORS headers its browser keeps the answer
    // (the one answer the API description's CORS headers leave out).
    httplib::Client unchecked("127.0.0.1", service_->port());
    auto read = unchecked.Get("/v2/runs/" + id, {{"Origin", origin}});
    EXPECT_EQ(read->status, 200);
    EXPECT_EQ(read->get_header_value("Access-Control-Allow-Origin"), "");
  }
  EXPECT_EQ(run_folder_count(), 1u);
  EXPECT_FALSE(json_bool(json_object(body_of(c.Get("/v2/runs/" + id)), "run"), "cancel_requested"));

  // The desktop front end's origins, and a listed one, pass as before.
  for (const char* origin : {"null", "file://", "app://quor", "http://localhost:5173", "https://intra.example.fi"}) {
    auto r = c.Get("/health/live", {{"Origin", origin}});
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*") << origin;
    auto created = c.Post("/v2/runs", {{"Origin", origin}, {"X-OpenAI-Key", kKey}}, upload({{"a.txt", words(60)}}));
    EXPECT_EQ(created->status, 200) << origin;
  }
  auto deleted = c.Post("/delete-run-data", {{"Origin", "null"}, {"Host", "localhost:" + std::to_string(service_->port())}},
                        deletion.dump(), "application/json");
  EXPECT_EQ(body_of(deleted), (Json{{"ok", true}, {"deleted", true}}));
}

TEST_F(HostileOfferRequests, RunDeletedDuringItsExportStaysDeleted) {
  fs::copy_file(fs::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx", root_ / "res" / "Tarjouspohja.docx");
  start();
  Json payload = {{"title", "Tarjous"},
                  {"review_approved", true},
                  {"sections", Json::array({Json{{"key", "background"},
                                                 {"title", "1. Tausta"},
                                                 {"paragraphs", Json::array({"Tausta ja tavoitteet."})}}})},
                  {"pricing_placeholders",
                   Json{{"total", "[[HINTA_YHTEENSA]]"},
                        {"breakdown", "[[HINNOITTELURAKENNE]]"},
                        {"terms", "[[KAUPALLISET_EHDOT]]"}}}};
  Json body = {{"approved_payload", payload}};
  for (auto delay : {0ms, 20ms, 80ms, 200ms}) {
    std::string id = start_run();
    auto exported = std::async(std::launch::async, [&] {
      return service_->client().Post("/v2/runs/" + id + "/export-docx", body.dump(), "application/json");
    });
    std::this_thread::sleep_for(delay);
    auto deleted = service_->client().Post("/delete-run-data", Json{{"run_id", id}}.dump(), "application/json");
    auto r = exported.get();
    ASSERT_TRUE(r && deleted);
    EXPECT_EQ(body_of(deleted), (Json{{"ok", true}, {"deleted", true}})) << delay.count();
    // The export either finished before the deletion or found no run.
    EXPECT_TRUE(r->status == 200 || json_text(body_of(r), "error") == "run_not_found") << r->body;
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(service_->runs_dir() / id)) << delay.count();
  }
}

TEST_F(HostileOfferRequests, HostileRtfIsAnsweredAtOnce) {
  const fs::path hostile = "../shared/corpus/hostile/rtf-hang.rtf";
  if (!fs::exists(hostile)) GTEST_SKIP() << "no corpus at " << hostile;
  start();
  auto c = service_->client();
  c.set_read_timeout(10, 0);
  auto r = c.Post("/v2/runs", {{"X-OpenAI-Key", kKey}},
                  upload({{"rtf-hang.rtf", read_file(hostile).value_or("")}, {"a.txt", words(60)}}));
  ASSERT_TRUE(r) << "no answer within the time-out";
  EXPECT_EQ(r->status, 200) << r->body;
}

TEST(HostileStylizerRequests, SlowClientsAndWebPagesAreKeptOut) {
  fs::path root = fs::temp_directory_path() / ("quor_hostile_stylizer_" + std::to_string(::getpid()));
  fs::remove_all(root);
  StylizerServiceProcess service(root);
  service.env["STYLVANE_READ_TIMEOUT_SECONDS"] = "2";
  ASSERT_TRUE(service.start()) << service.start_line();
  // A client holding its connection open delays nobody.
  RawClient slow(service.port());
  ASSERT_TRUE(slow.send_text("POST /health HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  auto c = service.client();
  c.set_read_timeout(5, 0);
  auto health = c.Post("/health", "", "application/json");
  ASSERT_TRUE(health);
  EXPECT_EQ(body_of(health)["error"], "missing_api_key");
  EXPECT_TRUE(slow.closed_within(10s));

  EXPECT_EQ(c.Post("/health", {{"Host", "evil.example"}}, "", "application/json")->status, 403);
  auto foreign = c.Post("/delete-run-data", {{"Origin", "https://evil.example"}}, R"({"run_id":"run_1"})", "text/plain");
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(body_of(foreign)["error"], "origin_not_allowed");
  httplib::Client unchecked("127.0.0.1", service.port());  // an answer without the CORS headers
  auto preflight = unchecked.Options("/generate-document", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "");
  EXPECT_EQ(c.Options("/generate-document")->get_header_value("Access-Control-Allow-Origin"), "*");

  httplib::MultipartFormDataItems items;
  for (int i = 0; i < 51; ++i) items.push_back({"files", words(5), "f" + std::to_string(i) + ".txt", "text/plain"});
  items.push_back({"output_kind", "stylized", "", ""});
  auto many = c.Post("/generate-document", items);
  EXPECT_EQ(many->status, 413);
  EXPECT_EQ(body_of(many)["error"], "too_many_files");
  EXPECT_EQ(c.Post("/generate-document", {{"Content-Encoding", "gzip"}}, "x", "multipart/form-data; boundary=x")->status,
            415);
  service.stop();
  fs::remove_all(root);
}

}  // namespace
}  // namespace quor
