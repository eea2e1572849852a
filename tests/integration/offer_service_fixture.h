// The fixture of the offer service's end-to-end tests: a fresh root folder
// per test, the real service started on it, uploads, and polling helpers.
#pragma once

#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "offer_service_process.h"

namespace quor {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sent as the key header by default; tests search answers and every data file for it to show the
// service never echoes or stores it.
inline constexpr const char* kKey = "sk-integration-secret-42";

// Each test gets its own root folder and service object; start() must be called before any request
// helper, since SetUp only builds the process object.
class OfferServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so parallel test binaries and
    // different tests never share a root.
    root_ = fs::temp_directory_path() /
            ("quor_it_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run with the same process id and test name are cleared before the
    // resource folder is made.
    fs::remove_all(root_);
    fs::create_directories(root_ / "res");
    service_ = std::make_unique<OfferServiceProcess>(root_);
  }
  void TearDown() override {
    // The service object is dropped before its folder is removed.
    service_.reset();
    fs::remove_all(root_);
  }

  // ASSERT_TRUE inside a void helper only leaves the helper, so the calling test keeps running
  // after a failed start; the failure message shows the start line.
  void start() { ASSERT_TRUE(service_->start()) << service_->start_line(); }
  void restart() {
    // The new process object uses the same root, so it reads the runs and state files that the old
    // process left behind.
    service_ = std::make_unique<OfferServiceProcess>(root_);
    start();
  }
  // The temporary stream writes and closes at the end of the statement, so the hold file exists
  // once hold() returns.
  void hold() { std::ofstream(service_->hold_file()) << "hold"; }
  void release() { fs::remove(service_->hold_file()); }

  httplib::Result create_run(const std::string& text = words(60), const std::string& key = kKey,
                             std::vector<std::pair<std::string, std::string>> fields = {}) {
    return service_->client().Post("/v2/runs", {{"X-OpenAI-Key", key}}, upload({{"tarjous.txt", text}}, fields));
  }

  std::string start_run() {
    auto r = create_run();
    EXPECT_TRUE(r && r->status == 200);
    return json_text(body_of(r), "run_id");
  }

  Json status_of(const std::string& id) { return body_of(service_->client().Get("/v2/runs/" + id)); }

  // Polls the status until pred holds (at most 30 s).
  Json wait_for(const std::string& id, const std::function<bool(const Json&)>& pred) {
    Json last;
    // 1500 polls with 20 ms sleeps give the 30 s bound, plus the time the requests take.
    for (int i = 0; i < 1500; ++i) {
      last = status_of(id);
      if (pred(json_object(last, "run"))) return json_object(last, "run");
      std::this_thread::sleep_for(20ms);
    }
    // On timeout the last full status is logged and the last run object is still returned, so
    // later expectations run against it.
    ADD_FAILURE() << "run " << id << " never reached the awaited state: " << last.dump();
    return json_object(last, "run");
  }
  Json wait_for_status(const std::string& id, const std::string& status) {
    return wait_for(id, [&](const Json& run) { return json_text(run, "status") == status; });
  }

  std::vector<std::string> event_names(const std::string& id) {
    std::vector<std::string> names;
    std::ifstream in(service_->runs_dir() / id / "events.jsonl");
    for (std::string line; std::getline(in, line);) {
      // Lines that do not parse as JSON are skipped, so a partly written last line does not break
      // the list.
      if (auto v = parse_json(line)) names.push_back(json_text(*v, "event"));
    }
    return names;
  }

  // Entries of the runs folder; runs under construction or being removed
  // count too.
  size_t run_folder_count() {
    size_t n = 0;
    std::error_code ec;
    // An error opening the runs folder, for example when it does not exist yet, ends the loop with
    // a count of 0.
    for (auto it = fs::directory_iterator(service_->runs_dir(), ec); !ec && it != fs::directory_iterator(); ++it) {
      // A name starting with a dot marks a holding folder whose children are counted instead of
      // the folder itself; run_a plus .x holding two entries gives 3.
      bool aside = it->path().filename().string().front() == '.';
      n += aside ? std::distance(fs::directory_iterator(it->path()), {}) : 1;
    }
    return n;
  }

  fs::path root_;
  std::unique_ptr<OfferServiceProcess> service_;
};

}  // namespace quor
