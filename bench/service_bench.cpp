// The offer service measured as a whole process, driven over HTTP as the
// desktop front end drives it. The service runs as its own program with a
// fresh data folder; model calls go to a closed loopback port, so every run
// is offline (the deterministic draft). It measures:
//   - a 12-page run and then `--runs` runs of `--pages` pages, end to end
//     (upload to "completed", the upload's text extraction included, and
//     the upload request alone);
//   - the export of each draft without the page-limit check (the limit
//     taken out of the approved payload), and once at the end with it;
//   - the latency of status polls from `--pollers` pollers, each polling the
//     latest run every `--poll-ms` milliseconds (the front end polls every
//     1.5 s) on a new connection, during all of the above (split by runs
//     and exports; a poll that gets no answer counts as a failure);
//   - the idle service's resident memory and threads before the first and
//     after the last run.
// The tender is the municipal call for tenders of the test fixtures, each of
// its documents repeated until the set holds about 3000 characters a page.
//
// Prints one "name: value" line per figure. Run by hand (bench/run_all.sh
// runs it with the other benchmarks):
//   bench_service_bench [--pages 3000] [--runs 10] [--pollers 50] [--poll-ms 1500]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/long_tender.h"
#include "offer/sources/json_io.h"
#include "tests/support/service_process.h"

namespace {

namespace fs = std::filesystem;
using quor::Json;
using Clock = std::chrono::steady_clock;

struct Options {
  int pages = 3000;
  int runs = 10;
  int pollers = 50;
  int poll_ms = 1500;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (name == "--pages") o.pages = value;
    else if (name == "--runs") o.runs = value;
    else if (name == "--pollers") o.pollers = value;
    else if (name == "--poll-ms") o.poll_ms = value;
  }
  return o;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class OfferService : public quor::test::ServiceProcess {
 public:
  explicit OfferService(const fs::path& root)
      : ServiceProcess({"apps/quor_sales_api", "Quor-Sales API running on http://127.0.0.1:", {}, 600,
                        "docs/openapi.json"},
                       root,
                       {{"QUOR_SALES_RESOURCES_DIR", (fs::path(QUOR_BENCH_BINARY_DIR) / "resources").string()},
                        {"QUOR_SALES_DATA_DIR", (root / "data").string()},
                        {"QUOR_SALES_PORT", "0"},
                        {"QUOR_SALES_OPENAI_BASE_URL", "http://127.0.0.1:9"},
                        {"QUOR_SALES_OPENAI_LOG_ENABLED", "0"}}) {}
};

// VmRSS (MB) and Threads of a process.
std::pair<double, int> memory_and_threads(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  double rss = 0;
  int threads = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("Threads:", 0) == 0) threads = std::stoi(line.substr(8));
  }
  return {rss, threads};
}

// Status polls from many pollers, each sample tagged with what the main
// thread was doing when the poll started.
class Pollers {
 public:
  enum Phase { RUN = 0, EXPORT = 1 };

  Pollers(int port, std::string run_id, int count, int period_ms) : port_(port), run_id_(std::move(run_id)) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, period_ms, i, count] { loop(period_ms, i, count); });
    }
  }
  ~Pollers() { stop(); }

  void target(const std::string& run_id) {
    std::lock_guard lock(mutex_);
    run_id_ = run_id;
  }
  void phase(Phase p) { phase_ = p; }
  void stop() {
    stopping_ = true;
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  void print(const char* name, Phase p) {
    std::vector<double> ms;
    {
      std::lock_guard lock(mutex_);
      ms = samples_[p];
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    std::printf("%s_polls: %zu\n", name, ms.size());
    std::printf("%s_poll_p50_ms: %.2f\n", name, at(0.50));
    std::printf("%s_poll_p99_ms: %.2f\n", name, at(0.99));
    std::printf("%s_poll_p999_ms: %.2f\n", name, at(0.999));
    std::printf("%s_poll_max_ms: %.2f\n", name, ms.empty() ? 0.0 : ms.back());
  }
  int failures() const { return failures_; }

 private:
  void loop(int period_ms, int index, int count) {
    // Spread the pollers over the period.
    std::this_thread::sleep_for(std::chrono::milliseconds(period_ms * index / count));
    while (!stopping_) {
      std::string id;
      {
        std::lock_guard lock(mutex_);
        id = run_id_;
      }
      Phase p = phase_;
      httplib::Client client("127.0.0.1", port_);
      client.set_connection_timeout(30, 0);
      client.set_read_timeout(30, 0);
      auto start = Clock::now();
      auto r = client.Get("/v2/runs/" + id);
      double ms = seconds_since(start) * 1000.0;
      if (!r || r->status != 200) {
        ++failures_;
      } else {
        std::lock_guard lock(mutex_);
        samples_[p].push_back(ms);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
    }
  }

  int port_;
  std::mutex mutex_;
  std::string run_id_;
  std::atomic<Phase> phase_{RUN};
  std::atomic<bool> stopping_{false};
  std::atomic<int> failures_{0};
  std::vector<double> samples_[2];
  std::vector<std::thread> threads_;
};

class Driver {
 public:
  explicit Driver(OfferService& service) : service_(service) {}

  // A client that times the service alone: no check of the answers against
  // the API description on this side.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", service_.port());
    c.set_read_timeout(600, 0);
    return c;
  }

  // Uploads the tender; the run id, or empty on a refusal.
  std::string start_run(const quor::SourceAssets& files) {
    httplib::MultipartFormDataItems items;
    for (const quor::SourceAsset& f : files) items.push_back({"files", f.extracted_text, f.name, "text/plain"});
    items.push_back({"language", "fi", "", ""});
    auto r = client().Post("/v2/runs", {{"X-OpenAI-Key", "sk-bench-offline"}}, items);
    if (!r || r->status != 200) {
      std::fprintf(stderr, "upload refused: %s\n", r ? r->body.c_str() : "no answer");
      return "";
    }
    return quor::json_text(quor::test::body_of(r), "run_id");
  }

  // Polls until the run is final; its status.
  std::string wait_final(const std::string& id) {
    for (;;) {
      Json run = quor::json_object(quor::test::body_of(client().Get("/v2/runs/" + id)), "run");
      std::string status = quor::json_text(run, "status");
      if (status == "completed" || status == "failed" || status == "cancelled") return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The draft, approved as it stands; without the page limit when asked.
  Json approved_draft(const std::string& id, bool with_page_limit) {
    Json payload = quor::test::body_of(client().Get("/v2/runs/" + id + "/result"))["draft_payload"];
    payload["review_approved"] = true;
    if (!with_page_limit) {
      payload.erase("work_plan_page_limit");
      payload.erase("procurement_brief");
      payload.erase("instruction_overrides");
      if (payload.contains("document_meta") && payload["document_meta"].is_object())
        payload["document_meta"].erase("work_plan_page_limit");
    }
    return payload;
  }

  // Seconds of one export, or a negative number when it failed.
  double export_seconds(const std::string& id, const Json& approved) {
    std::string body = Json{{"approved_payload", approved}}.dump();
    auto start = Clock::now();
    auto r = client().Post("/v2/runs/" + id + "/export-docx", body, "application/json");
    double s = seconds_since(start);
    if (!r || r->status != 200) {
      std::fprintf(stderr, "export failed: %s\n", r ? r->body.substr(0, 400).c_str() : "no answer");
      return -1;
    }
    last_validation_ = quor::json_text(quor::test::body_of(r)["work_plan_page_validation"], "status");
    return s;
  }
  const std::string& last_validation() const { return last_validation_; }

 private:
  OfferService& service_;
  std::string last_validation_;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  const fs::path root = fs::temp_directory_path() / ("quor_service_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  OfferService service(root);
  if (!service.start()) {
    std::fprintf(stderr, "the service did not start: %s\n", service.start_line().c_str());
    return 1;
  }
  Driver driver(service);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto [rss_start, threads_start] = memory_and_threads(service.pid());

  // A small run first: its export is the yardstick for the large ones.
  const quor::SourceAssets small = quor::bench::long_tender(12);
  std::string small_id = driver.start_run(small);
  if (small_id.empty() || driver.wait_final(small_id) != "completed") return 1;
  Pollers pollers(service.port(), small_id, options.pollers, options.poll_ms);
  pollers.phase(Pollers::EXPORT);
  std::vector<double> small_exports;
  const Json small_draft = driver.approved_draft(small_id, false);
  for (int i = 0; i < 3; ++i) small_exports.push_back(driver.export_seconds(small_id, small_draft));

  const quor::SourceAssets large = quor::bench::long_tender(options.pages);
  size_t chars = 0;
  for (const quor::SourceAsset& f : large) chars += f.extracted_text.size();
  std::vector<double> run_times;
  std::vector<double> upload_times;
  std::vector<double> export_times;
  std::string last_id;
  for (int i = 0; i < options.runs; ++i) {
    pollers.phase(Pollers::RUN);
    auto start = Clock::now();
    std::string id = driver.start_run(large);
    if (id.empty()) return 1;
    upload_times.push_back(seconds_since(start));
    pollers.target(id);
    std::string status = driver.wait_final(id);
    run_times.push_back(seconds_since(start));
    if (status != "completed") {
      std::fprintf(stderr, "run %s ended %s\n", id.c_str(), status.c_str());
      return 1;
    }
    pollers.phase(Pollers::EXPORT);
    export_times.push_back(driver.export_seconds(id, driver.approved_draft(id, false)));
    last_id = id;
    std::fprintf(stderr, "run %d: %.2f s (upload %.2f s), export %.3f s, resident %.0f MB\n", i + 1,
                 run_times.back(), upload_times.back(), export_times.back(), memory_and_threads(service.pid()).first);
  }
  // The export as the front end sends it: with the tender's page limit, so
  // the page-limit check renders the document (first and second time).
  const Json checked = driver.approved_draft(last_id, true);
  double check_first = driver.export_seconds(last_id, checked);
  std::string check_status = driver.last_validation();
  double check_second = driver.export_seconds(last_id, checked);
  pollers.stop();

  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto [rss_idle, threads_idle] = memory_and_threads(service.pid());

  std::printf("tender_pages: %d\n", options.pages);
  std::printf("tender_chars: %zu\n", chars);
  std::printf("runs: %d\n", options.runs);
  std::printf("run_first_s: %.3f\n", run_times.front());
  std::printf("run_median_s: %.3f\n", median(run_times));
  std::printf("run_upload_median_s: %.3f\n", median(upload_times));
  std::printf("export_small_run_median_s: %.3f\n", median(small_exports));
  std::printf("export_large_run_median_s: %.3f\n", median(export_times));
  std::printf("export_with_page_check_first_s: %.3f\n", check_first);
  std::printf("export_with_page_check_second_s: %.3f\n", check_second);
  std::printf("page_check_status: %s\n", check_status.empty() ? "none" : check_status.c_str());
  std::printf("pollers: %d\n", options.pollers);
  std::printf("poll_period_ms: %d\n", options.poll_ms);
  pollers.print("during_runs", Pollers::RUN);
  pollers.print("during_exports", Pollers::EXPORT);
  std::printf("poll_failures: %d\n", pollers.failures());
  std::printf("idle_rss_start_mb: %.1f\n", rss_start);
  std::printf("idle_rss_after_runs_mb: %.1f\n", rss_idle);
  std::printf("idle_threads_start: %d\n", threads_start);
  std::printf("idle_threads_after_runs: %d\n", threads_idle);
  service.stop();
  fs::remove_all(root);
  return 0;
}
