#include "offer/frame/run_worker.h"

#include <execinfo.h>
#include <malloc.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "offer/analysis/prepared_text.h"
#include "offer/frame/run_result.h"
#include "offer/frame/run_store.h"
#include "offer/sources/clock.h"
#include "offer/sources/languages.h"
#include "offer/sources/process_memory.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/thread_priority.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

bool is_final_status(const std::string& status) {
  return status == "completed" || status == "failed" || status == "cancelled";
}

// The latest progress report, written by the worker and read by the heartbeat.
class ProgressTracker {
 public:
  struct Snapshot {
    std::string step = "generation_start";
    int progress = 12;
    std::string detail = "Generoidaan tarjousluonnosta";
  };
  void store(const std::string& step, int progress, const std::string& detail) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = {step, progress, detail};
  }
  Snapshot read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  // True when a progress event is due (none yet, or 20 seconds since the last).
  bool take_event_slot(double now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (last_event_ > 0 && now - last_event_ < 20.0) return false;
    last_event_ = now;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  Snapshot now_;
  double last_event_ = 0;
};

struct RunClock {
  double start = 0;
  double deadline = 0;
  long long elapsed() const {
    double e = now_seconds() - start;
    return e > 0 ? static_cast<long long>(e) : 0;
  }
  long long remaining() const {
    double r = deadline - now_seconds();
    return r > 0 ? static_cast<long long>(r) : 0;
  }
  void add_times(Json& patch) const {
    patch["elapsed_seconds"] = elapsed();
    patch["remaining_budget_seconds"] = remaining();
  }
};

// Keeps updated_at and the time fields moving while the pipeline blocks.
class Heartbeat {
 public:
  Heartbeat(std::string run_id, const RunClock& clock, const ProgressTracker& tracker,
            std::chrono::milliseconds period)
      : run_id_(std::move(run_id)), clock_(clock), tracker_(tracker), period_(period) {
    thread_ = std::thread([this] { loop(); });
  }
  ~Heartbeat() { stop(); }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
      lock.unlock();
      bool keep_going = beat();
      lock.lock();
      if (!keep_going) return;
    }
  }
  bool beat() {
    auto state = get_run_state(run_id_);
    if (!state || json_text(*state, "status") != "running") return false;
    ProgressTracker::Snapshot snap = tracker_.read();
    // The status test and the write are one step under the run lock, so a
    // final state written in between is never overwritten.
    set_run_state_if(
        run_id_,
        [](const Json& s) { return json_text(s, "status") == "running" && json_text(s, "stage") == "generation"; },
        [&](const Json&) {
          Json patch = Json::object();
          patch["status"] = "running";
          patch["stage"] = "generation";
          patch["progress"] = snap.progress;
          patch["generation_step"] = snap.step;
          patch["stage_detail"] = snap.detail;
          clock_.add_times(patch);
          return patch;
        });
    return true;
  }

  std::string run_id_;
  const RunClock& clock_;
  const ProgressTracker& tracker_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

std::string stack_trace_text() {
  void* frames[10];
  int n = backtrace(frames, 10);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (!out.empty()) out += "\n";
    out += names ? std::string(names[i]) : std::string("?");
  }
  std::free(names);
  return out;
}

std::string without_key(std::string text, const std::string& api_key) {
  std::string key = trim(api_key);
  if (key.size() >= 4) text = replace_all(text, key, "[hidden]");
  return text;
}

void publish_progress(const std::string& run_id, ProgressTracker& tracker, const RunClock& clock,
                      const std::string& step, int progress, const std::string& detail) {
  int clamped = progress < 1 ? 1 : (progress > 84 ? 84 : progress);
  tracker.store(step, clamped, detail);
  set_run_state_if(
      run_id, [](const Json& s) { return !is_final_status(json_text(s, "status")); },
      [&](const Json&) {
        Json patch = Json::object();
        patch["status"] = "running";
        patch["stage"] = "generation";
        patch["progress"] = clamped;
        patch["generation_step"] = step;
        patch["stage_detail"] = detail;
        clock.add_times(patch);
        return patch;
      });
  if (tracker.take_event_slot(now_seconds())) {
    Json data = Json::object();
    data["step"] = step;
    data["progress"] = clamped;
    data["detail"] = detail;
    data["remaining_budget_seconds"] = clock.remaining();
    append_run_event(run_id, "generation_progress", data);
  }
}

void mark_cancelled(const std::string& run_id, const char* event, const char* stage, const char* message,
                    std::optional<size_t> warning_count) {
  append_run_event(run_id, event);
  Json patch = Json::object();
  patch["status"] = "cancelled";
  patch["stage"] = "cancelled";
  patch["progress"] = 100;
  if (warning_count) patch["warning_count"] = *warning_count;
  patch["error"] = run_error_payload("RUN_CANCELLED", stage, message, "", false);
  set_run_state(run_id, patch);
}

}  // namespace

void execute_offer_run(const OfferRunRequest& request, const WorkerOptions& options) {
  const std::string& run_id = request.run_id;
  RunClock clock;
  clock.start = now_seconds();
  clock.deadline = clock.start + options.budget_seconds.value_or(settings().generation_stage_budget_seconds);
  ProgressTracker tracker;
  auto period = options.heartbeat_period.value_or(
      std::chrono::milliseconds(1000LL * settings().generation_heartbeat_seconds));
  try {
    // A run deleted while it waited in the queue is not started at all.
    if (!run_exists(run_id)) return;
    if (run_cancel_requested(run_id)) {
      mark_cancelled(run_id, "cancelled_before_start", "queued", "Generointi peruttiin ennen käynnistymistä.",
                     std::nullopt);
      return;
    }
    Json start = Json::object();
    start["status"] = "running";
    start["stage"] = "generation";
    start["progress"] = 12;
    start["generation_step"] = "generation_start";
    start["stage_detail"] = "Generoidaan tarjousluonnosta";
    start["elapsed_seconds"] = 0;
    start["remaining_budget_seconds"] = clock.remaining();
    start["error"] = nullptr;
    set_run_state(run_id, start);
    append_run_event(run_id, "stage", Json{{"stage", "generation"}, {"progress", 12}});

    // The draft and its finalization share each reading of the sources.
    PreparedTextScope prepared;
    OfferDraftResult draft;
    {
      Heartbeat heartbeat(run_id, clock, tracker, period);
      ProgressCallback progress = [&](const std::string& step, int value, const std::string& detail) {
        publish_progress(run_id, tracker, clock, step, value, detail);
      };
      const DraftFunction& fn = options.draft;
      if (fn) {
        draft = fn(request.api_key, request.draft_model, request.polish_model, request.source_assets,
                   request.instruction, request.language, clock.deadline, progress);
      } else {
        draft = create_offer_draft(request.api_key, request.draft_model, request.polish_model,
                                   request.source_assets, request.instruction, request.language, clock.deadline,
                                   progress);
      }
    }  // the heartbeat stops here, also when the draft threw

    // What the transport said when a model could not be reached belongs to
    // the event log; the user sees one Finnish warning per pass.
    for (const ModelDiagnostic& diagnostic : draft.model_diagnostics) {
      append_run_event(run_id, "model_unreachable",
                       Json{{"pass", diagnostic.pass},
                            {"detail", cp_substr(without_key(diagnostic.detail, request.api_key), 0, 2400)}});
    }

    if (!run_exists(run_id)) return;
    if (run_cancel_requested(run_id)) {
      mark_cancelled(run_id, "cancelled_after_generation", "generation", "Generointi peruttiin.",
                     draft.warnings.size());
      return;
    }

    Json finalize = Json::object();
    finalize["status"] = "running";
    finalize["stage"] = "finalize";
    finalize["progress"] = 85;
    finalize["stage_detail"] = "Viimeistellään tulos";
    finalize["generation_step"] = "finalize";
    clock.add_times(finalize);
    set_run_state(run_id, finalize);
    append_run_event(run_id, "stage", Json{{"stage", "finalize"}, {"progress", 85}});

    FinalizedDraft done = finalize_draft(std::move(draft), request.source_assets, request.instruction);
    RunRequestInfo info{request.instruction, normalize_language_code(request.language), request.draft_model,
                        request.polish_model, {}};
    write_run_result(run_id, result_record(run_id, done));
    // The source texts stored at creation stay as they are on disk; the
    // manifest around them is written anew.
    save_run_manifest_keeping(run_id, completed_manifest(run_id, now_iso_utc(), info, done, false),
                              COMPLETED_MANIFEST_KEPT_KEY, [&] { return to_json(request.source_assets); });
    append_run_event(run_id, "completed",
                     Json{{"warnings", done.warnings.size()}, {"fallback_detected", done.fallback_detected}});
    Json completed = Json::object();
    completed["status"] = "completed";
    completed["stage"] = "completed";
    completed["progress"] = 100;
    completed["result_ready"] = true;
    completed["warning_count"] = done.warnings.size();
    completed["fallback_detected"] = done.fallback_detected;
    completed["stage_detail"] = "Valmis";
    completed["generation_step"] = "completed";
    clock.add_times(completed);
    completed["error"] = nullptr;
    set_run_state(run_id, completed);
  } catch (...) {
    std::string message = "unknown failure";
    try {
      throw;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    std::string detail = without_key(message + "\n" + stack_trace_text(), request.api_key);
    append_run_event(run_id, "failed", Json{{"detail", cp_substr(normalize_whitespace(detail), 0, 2400)}});
    Json failed = Json::object();
    failed["status"] = "failed";
    failed["stage"] = "failed";
    failed["progress"] = 100;
    failed["result_ready"] = false;
    clock.add_times(failed);
    failed["error"] = run_error_payload("RUN_EXECUTION_FAILED", "generation",
                                        "Tarjousluonnoksen generointi epäonnistui.", detail, true);
    set_run_state(run_id, failed);
  }
}

namespace {

// RUN_EXECUTOR: exactly one worker thread, started on first use and kept for
// the life of the process.
class RunExecutor {
 public:
  void submit(OfferRunRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    queue_.push_back(std::move(request));
    wake_.notify_all();
  }
  void set_options(WorkerOptions options) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = std::move(options);
  }
  void wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  void loop() {
    // Runs are background work: at a lower scheduling priority than the
    // threads that answer requests, so status polls and exports are served
    // at once while a long tender is being drafted. (On Linux the nice
    // value of a thread is its own.)
    lower_thread_priority(BACKGROUND_NICE);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      {
        OfferRunRequest request = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        WorkerOptions options = options_;
        lock.unlock();
        execute_offer_run(request, options);
        request.api_key.assign(request.api_key.size(), '\0');
      }
      // The run's texts are freed: the free memory of every arena goes
      // back to the system once the service is quiet, so an idle service
      // stays small and a run right after this one reuses it.
      return_free_memory_when_quiet();
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<OfferRunRequest> queue_;
  bool busy_ = false;
  WorkerOptions options_;
  std::thread thread_;
};

RunExecutor& run_executor() {
  // Never destroyed: the worker thread lives until the process ends.
  static RunExecutor* executor = new RunExecutor();
  return *executor;
}

}  // namespace

void set_worker_options(WorkerOptions options) { run_executor().set_options(std::move(options)); }
void submit_offer_run(OfferRunRequest request) { run_executor().submit(std::move(request)); }
void wait_for_idle_worker() { run_executor().wait_idle(); }

}  // namespace quor
