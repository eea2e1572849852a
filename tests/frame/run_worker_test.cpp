/*
 * Tests execute_offer_run and the background worker, with an injected draft function standing in
 * for generation. Each run starts from the fixture's queued run. The draft callback receives the
 * request fields and a progress callback, and afterwards the test inspects the state file, event
 * log, result and manifest. Cancellation, deletion and the heartbeat are driven by calling into
 * the store from inside the callback while the run is under way. A pinned clock makes throttling
 * and budget arithmetic exact to the second.
 */
#include "offer/frame/run_worker.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "run_fixture.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

// A recognisable key; the tests search every run file for it to show it is never written.
constexpr const char* kKey = "sk-secret-key-0123456789";

class WorkerTest : public RunFolderTest {
 protected:
  // The language has spaces and capitals, so tests can see where it is normalised and where it is
  // passed on as given.
  OfferRunRequest request_for(const std::string& id) {
    OfferRunRequest r;
    r.run_id = id;
    r.api_key = kKey;
    r.draft_model = "draft-m";
    r.polish_model = "polish-m";
    r.instruction = "Tee tarjous";
    r.language = " EN ";
    SourceAsset a;
    a.name = "a.txt";
    a.extracted_text = "tekstiä";
    a.word_count = 1;
    r.source_assets.push_back(a);
    return r;
  }

  // The payload sets review_approved so tests can see finalization reset it. Its evidence item has
  // a score field, which the result drops and the manifest keeps.
  static OfferDraftResult small_draft(std::vector<std::string> warnings = {}) {
    OfferDraftResult d;
    d.draft_payload = Json{{"title", "T"},
                           {"sections", Json::array({Json{{"key", "k"}, {"paragraphs", Json::array({"p"})}}})},
                           {"assumptions", Json::array({"oletus"})},
                           {"review_approved", true}};
    d.evidence_index = Json::array({Json{{"id", "E1"}, {"source_file", "a.txt"}, {"excerpt", "x"}, {"score", 3}}});
    d.evidence_map = Json::array();
    d.warnings = std::move(warnings);
    return d;
  }

  // Options with a draft function and a heartbeat that does not force waits.
  static WorkerOptions with_draft(DraftFunction fn, std::chrono::milliseconds beat = 10h) {
    WorkerOptions o;
    o.draft = std::move(fn);
    // The 600 second budget is the base of the remaining_budget_seconds values checked below.
    o.budget_seconds = 600;
    // The ten-hour default keeps the heartbeat from writing during a test unless a test passes a
    // short period.
    o.heartbeat_period = beat;
    return o;
  }

  // Concatenates every regular file under the run folder, so one search covers state, events,
  // result and manifest.
  static std::string all_run_files_text(const std::string& id) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run_dir_for(id))) {
      if (entry.is_regular_file()) all += read_file(entry.path()).value_or("");
    }
    return all;
  }
};

TEST_F(WorkerTest, CompletedRunLeavesResultManifestAndEvents) {
  std::string id = make_run();
  std::string seen_key, seen_language;
  std::optional<double> seen_deadline;
  execute_offer_run(request_for(id),
                    with_draft([&](const std::string& key, const std::string&, const std::string&,
                                   const SourceAssets&, const std::string&, const std::string& language,
                                   std::optional<double> deadline, const ProgressCallback& progress) {
                      seen_key = key;
                      seen_language = language;
                      seen_deadline = deadline;
                      progress("draft", 30, "Luonnos");
                      return small_draft({"Huomio"});
                    }));
  EXPECT_EQ(seen_key, kKey);
  // The language reaches the draft function untouched.
  EXPECT_EQ(seen_language, " EN ");  // passed on as received
  ASSERT_TRUE(seen_deadline.has_value());

  Json s = state_file(id);
  EXPECT_EQ(s["status"], "completed");
  EXPECT_EQ(s["stage"], "completed");
  EXPECT_EQ(s["progress"], 100);
  EXPECT_EQ(s["result_ready"], true);
  EXPECT_EQ(s["warning_count"], 1);
  EXPECT_EQ(s["generation_step"], "completed");
  EXPECT_EQ(s["stage_detail"], "Valmis");
  EXPECT_TRUE(s["error"].is_null());
  // The callback reports progress once, so exactly one generation_progress event appears between
  // the two stage events.
  EXPECT_EQ(event_names(id), (std::vector<std::string>{"created", "stage", "generation_progress", "stage", "completed"}));
  std::vector<Json> events = events_of(id);
  // The worker announces generation at 12 and finalize at 85 itself, whatever the draft reported
  // in between.
  EXPECT_EQ(events[1]["data"], (Json{{"stage", "generation"}, {"progress", 12}}));
  EXPECT_EQ(events[3]["data"], (Json{{"stage", "finalize"}, {"progress", 85}}));
  EXPECT_EQ(events[4]["data"], (Json{{"warnings", 1}, {"fallback_detected", false}}));

  Json result = read_json_or_null(run_result_file(run_dir_for(id)));
  std::vector<std::string> keys;
  for (auto it = result.begin(); it != result.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "run_id", "draft_payload", "assumptions", "missing_info",
                                            "evidence_index", "evidence_map", "warnings", "quality_report",
                                            "quality_report_v2", "procurement_brief", "offer_plan",
                                            "compliance_matrix", "scoring_matrix", "fallback_detected",
                                            "fallback_reasons"}));
  // The approval the draft set is cleared during finalization.
  EXPECT_EQ(result["draft_payload"]["review_approved"], false);
  EXPECT_EQ(result["assumptions"], Json::array({"oletus"}));
  EXPECT_EQ(result["evidence_index"][0].size(), 3u);  // reduced to id, source_file, excerpt

  Json manifest = read_run_manifest(run_dir_for(id));
  // The manifest holds the normalised language, while the draft function saw it raw.
  EXPECT_EQ(manifest["language"], "en");
  EXPECT_EQ(manifest["evidence_index"][0]["score"], 3);  // full items
  EXPECT_EQ(manifest["source_assets"][0]["name"], "a.txt");
  // The key reaches the draft function but is written to no file of the run.
  EXPECT_EQ(all_run_files_text(id).find(kKey), std::string::npos);
}

TEST_F(WorkerTest, CancelBeforeStartSkipsTheDraft) {
  std::string id = make_run();
  request_run_cancel(id);
  bool called = false;
  execute_offer_run(request_for(id), with_draft([&](auto&&...) {
                      called = true;
                      return small_draft();
                    }));
  // A cancel made while queued is seen before the draft function would be called.
  EXPECT_FALSE(called);
  Json s = state_file(id);
  EXPECT_EQ(s["status"], "cancelled");
  EXPECT_EQ(s["progress"], 100);
  EXPECT_EQ(s["error"]["error_code"], "RUN_CANCELLED");
  // The error stage names where the cancel took effect: queued here, generation in the next test.
  EXPECT_EQ(s["error"]["error_stage"], "queued");
  EXPECT_EQ(s["error"]["user_message_fi"], "Generointi peruttiin ennen käynnistymistä.");
  EXPECT_EQ(event_names(id), (std::vector<std::string>{"created", "cancelled_before_start"}));
}

TEST_F(WorkerTest, CancelDuringGenerationDiscardsTheDraft) {
  std::string id = make_run();
  Json during;
  execute_offer_run(request_for(id), with_draft([&](const std::string&, const std::string&, const std::string&,
                                                    const SourceAssets&, const std::string&, const std::string&,
                                                    std::optional<double>, const ProgressCallback& progress) {
                      // Cancelling while running keeps the status running and sets the stage to
                      // cancelling.
                      request_run_cancel(id);
                      during = *get_run_state(id);
                      progress("chunk", 40, "Osio");
                      // A progress report turns "cancelling" back into "generation"; the flag stays.
                      Json after = *get_run_state(id);
                      EXPECT_EQ(after["stage"], "generation");
                      EXPECT_EQ(after["cancel_requested"], true);
                      // The result is discarded, but its two warnings still count toward
                      // warning_count.
                      return small_draft({"a", "b"});
                    }));
  EXPECT_EQ(during["status"], "running");
  EXPECT_EQ(during["stage"], "cancelling");
  Json s = state_file(id);
  EXPECT_EQ(s["status"], "cancelled");
  EXPECT_EQ(s["warning_count"], 2);
  EXPECT_EQ(s["error"]["error_stage"], "generation");
  EXPECT_EQ(s["error"]["user_message_fi"], "Generointi peruttiin.");
  // No result file is written for a run cancelled after generation.
  EXPECT_FALSE(std::filesystem::exists(run_result_file(run_dir_for(id))));
  EXPECT_EQ(event_names(id).back(), "cancelled_after_generation");
}

TEST_F(WorkerTest, FailureBecomesRetryableErrorWithoutTheKey) {
  std::string id = make_run();
  execute_offer_run(request_for(id), with_draft([&](auto&&...) -> OfferDraftResult {
                      throw std::runtime_error(std::string("boom with ") + kKey);
                    }));
  Json s = state_file(id);
  EXPECT_EQ(s["status"], "failed");
  EXPECT_EQ(s["progress"], 100);
  EXPECT_EQ(s["result_ready"], false);
  EXPECT_EQ(s["error"]["error_code"], "RUN_EXECUTION_FAILED");
  EXPECT_EQ(s["error"]["user_message_fi"], "Tarjousluonnoksen generointi epäonnistui.");
  EXPECT_EQ(s["error"]["retryable"], true);
  // The detail keeps the start of the exception message; the final check shows the key is in no
  // file.
  EXPECT_EQ(s["error"]["detail"].get<std::string>().rfind("boom with ", 0), 0u);
  Json failed = events_of(id).back();
  EXPECT_EQ(failed["event"], "failed");
  // The event's detail stays within 2400 code points at up to four bytes each.
  EXPECT_LE(failed["data"]["detail"].get<std::string>().size(), 2400u * 4);
  EXPECT_EQ(all_run_files_text(id).find(kKey), std::string::npos);
}

TEST_F(WorkerTest, ProgressIsClampedAndEventsThrottled) {
  std::string id = make_run();
  std::atomic<double> now{1000.0};
  set_clock_for_tests([&] { return now.load(); });
  struct Report {
    int sent;
    double at;
    int stored;
  } reports[] = {{86, 1000, 84}, {120, 1005, 84}, {0, 1010, 1}, {-5, 1021, 1}, {50, 1030, 50}};
  std::vector<int> stored;
  execute_offer_run(request_for(id), with_draft([&](const std::string&, const std::string&, const std::string&,
                                                    const SourceAssets&, const std::string&, const std::string&,
                                                    std::optional<double>, const ProgressCallback& progress) {
                      for (const Report& r : reports) {
                        now = r.at;
                        progress("step", r.sent, "d");
                        stored.push_back(json_int(*get_run_state(id), "progress"));
                      }
                      return small_draft();
                    }));
  for (size_t i = 0; i < std::size(reports); ++i) EXPECT_EQ(stored[i], reports[i].stored) << i;
  std::vector<Json> progress_events;
  for (const Json& e : events_of(id)) {
    if (e["event"] == "generation_progress") progress_events.push_back(e);
  }
  // At 1000 (first) and 1021 (21 s later); the reports in between only update the state.
  ASSERT_EQ(progress_events.size(), 2u);
  EXPECT_EQ(progress_events[0]["data"],
            (Json{{"step", "step"}, {"progress", 84}, {"detail", "d"}, {"remaining_budget_seconds", 600}}));
  // The run started at 1000, so the budget left at 1021 is 600 − 21 = 579. Reports 5, 10 and 9
  // seconds after the last logged one were not logged.
  EXPECT_EQ(progress_events[1]["data"]["remaining_budget_seconds"], 579);
}

TEST_F(WorkerTest, HeartbeatRefreshesTimesButRespectsCancelling) {
  std::string id = make_run();
  std::atomic<double> now{1000.0};
  set_clock_for_tests([&] { return now.load(); });
  // Polls up to 500 times, 5 ms apart, because the heartbeat writes from its own thread.
  auto wait_for_elapsed = [&](long long want) {
    for (int i = 0; i < 500; ++i) {
      if (json_int(*get_run_state(id), "elapsed_seconds") == want) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  execute_offer_run(request_for(id), with_draft(
                                         [&](const std::string&, const std::string&, const std::string&,
                                             const SourceAssets&, const std::string&, const std::string&,
                                             std::optional<double>, const ProgressCallback& progress) {
                                           progress("draft", 30, "Luonnos");
                                           // With the clock 42 s on, a beat writes elapsed 42 and
                                           // remaining 600 − 42 = 558, leaving progress and step
                                           // as the report set them.
                                           now = 1042.0;
                                           EXPECT_TRUE(wait_for_elapsed(42));
                                           Json s = *get_run_state(id);
                                           EXPECT_EQ(s["progress"], 30);
                                           EXPECT_EQ(s["generation_step"], "draft");
                                           EXPECT_EQ(s["remaining_budget_seconds"], 558);
                                           // While cancelling, beats are skipped.
                                           request_run_cancel(id);
                                           now = 1050.0;
                                           // Twenty 5 ms periods pass with the clock moved, yet
                                           // elapsed stays 42, so no beat wrote while cancelling.
                                           std::this_thread::sleep_for(100ms);
                                           s = *get_run_state(id);
                                           EXPECT_EQ(s["stage"], "cancelling");
                                           EXPECT_EQ(s["elapsed_seconds"], 42);
                                           return small_draft();
                                         },
                                         5ms));
  // The pending cancel still wins after the draft returns.
  EXPECT_EQ(state_file(id)["status"], "cancelled");
}

TEST_F(WorkerTest, DeletedRunIsNotRecreated) {
  std::string id = make_run();
  execute_offer_run(request_for(id), with_draft([&](auto&&...) {
                      // The run is deleted inside the draft while a 1 ms heartbeat races; neither
                      // the beats nor the rest of the run may recreate the folder.
                      EXPECT_TRUE(delete_run(id).existed);
                      return small_draft();
                    }, 1ms));
  EXPECT_FALSE(std::filesystem::exists(run_dir_for(id)));

  // Deleted while queued: never started.
  std::string queued = make_run();
  delete_run(queued);
  bool called = false;
  execute_offer_run(request_for(queued), with_draft([&](auto&&...) {
                      called = true;
                      return small_draft();
                    }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(std::filesystem::exists(run_dir_for(queued)));
}

TEST_F(WorkerTest, WorkerRunsOneAtATimeInSubmissionOrder) {
  std::mutex m;
  std::vector<std::string> order;
  std::atomic<int> active{0};
  std::atomic<int> max_active{0};
  // These options are used by the background worker for every submitted run until reset.
  set_worker_options(with_draft([&](auto&&... args) {
    int a = ++active;
    max_active = std::max(max_active.load(), a);
    std::this_thread::sleep_for(5ms);
    // The fifth draft argument is the instruction, which here carries the submission index.
    const auto& instruction = std::get<4>(std::forward_as_tuple(args...));
    {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(instruction);
    }
    --active;
    return small_draft();
  }));
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(make_run());
    OfferRunRequest r = request_for(ids.back());
    r.instruction = std::to_string(i);
    submit_offer_run(r);
  }
  // Blocks until all four runs finish; the options are reset afterwards so this draft function
  // does not leak into later tests.
  wait_for_idle_worker();
  set_worker_options({});
  EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3"}));
  // A peak of one active draft shows that no two runs overlapped.
  EXPECT_EQ(max_active.load(), 1);
  for (const std::string& id : ids) EXPECT_EQ(state_file(id)["status"], "completed");
}

}  // namespace
}  // namespace quor
