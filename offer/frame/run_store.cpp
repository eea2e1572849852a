#include "offer/frame/run_store.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "offer/sources/clock.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace fs = std::filesystem;

namespace {

struct RunContext {
  std::string run_id;
  fs::path run_dir;
  Json state;
  bool cancel_requested = false;
};

// RUN_STATE_LOCK guards RUN_CONTEXTS, every context and every write into a
// run folder (state, events, result, manifest, deletion).
std::mutex& run_state_lock() {
  static std::mutex m;
  return m;
}

std::map<std::string, RunContext>& run_contexts() {
  static std::map<std::string, RunContext> table;
  return table;
}

// A run folder is a real folder: a symbolic link in its place may lead
// anywhere, so it is never taken for a run.
bool is_run_folder(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The context of a run whose folder exists, loaded from disk when it is not
// in the table yet. Caller holds the lock.
RunContext* live_context_locked(const std::string& run_id) {
  if (!is_valid_run_id(run_id)) return nullptr;
  std::string id = trim(run_id);
  fs::path dir = run_dir_for(id);
  if (!is_run_folder(dir)) return nullptr;
  auto& table = run_contexts();
  auto it = table.find(id);
  if (it != table.end()) return &it->second;
  RunContext ctx;
  ctx.run_id = id;
  ctx.run_dir = dir;
  Json state = read_json_or_null(run_state_file(dir));
  if (state.is_object()) {
    ctx.cancel_requested = json_bool(state, "cancel_requested");
  } else {
    state = default_run_state(id);
  }
  ctx.state = std::move(state);
  return &table.emplace(id, std::move(ctx)).first->second;
}

Json event_record(const std::string& event, const Json& data) {
  Json rec = Json::object();
  rec["at"] = now_iso_utc();
  std::string name = trim(event);
  rec["event"] = name.empty() ? "event" : name;
  if (data.is_object() && !data.empty()) rec["data"] = data;
  return rec;
}

std::optional<Json> apply_patch_locked(RunContext& ctx, const Json& patch) {
  Json next = ctx.state.is_object() ? ctx.state : default_run_state(ctx.run_id);
  if (patch.is_object()) {
    for (auto it = patch.begin(); it != patch.end(); ++it) next[it.key()] = it.value();
  }
  next["run_id"] = ctx.run_id;
  next["updated_at"] = now_iso_utc();
  if (!patch.is_object() || !patch.contains("cancel_requested")) {
    next["cancel_requested"] = ctx.cancel_requested;
  }
  ctx.state = next;
  write_json_atomic(run_state_file(ctx.run_dir), next);
  return next;
}


}  // namespace

std::string new_run_id() {
  double now = now_seconds();
  double whole = std::floor(now);
  long long micros = static_cast<long long>((now - whole) * 1e6);
  if (micros > 999999) micros = 999999;
  std::time_t t = static_cast<std::time_t>(whole);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  char out[128];
  std::snprintf(out, sizeof out, "run_%s_%06lld", buf, micros);
  return out;
}

std::string legacy_run_id() { return "run_" + now_stamp(); }

bool is_valid_run_id(std::string_view text) {
  std::string id = trim(text);
  if (id.size() <= 4 || id.compare(0, 4, "run_") != 0) return false;
  for (size_t i = 4; i < id.size(); ++i) {
    char c = id[i];
    if (!(c == '_' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string now_iso_utc() { return iso_now(); }

fs::path run_dir_for(const std::string& run_id) { return settings().runs_dir / trim(run_id); }
fs::path run_state_file(const fs::path& run_dir) { return run_dir / "state.json"; }
fs::path run_events_file(const fs::path& run_dir) { return run_dir / "events.jsonl"; }
fs::path run_result_file(const fs::path& run_dir) { return run_dir / "result.json"; }
fs::path run_manifest_file(const fs::path& run_dir) { return run_dir / "run_manifest.json"; }

fs::path incoming_runs_dir() { return settings().runs_dir / ".incoming"; }
fs::path deleted_runs_dir() { return settings().runs_dir / ".deleted"; }

std::optional<IncomingRun> begin_run_folder(const std::string& base_id) {
  std::error_code ec;
  fs::path incoming = incoming_runs_dir();
  fs::create_directories(incoming, ec);
  if (ec) return std::nullopt;
  for (int i = 1; i < 1000; ++i) {
    std::string id = i == 1 ? base_id : base_id + "_" + std::to_string(i);
    if (!is_valid_run_id(id)) return std::nullopt;
    IncomingRun run{id, incoming / id, run_dir_for(id)};
    // create_directory reports whether this call made the folder, so two
    // requests with the same time stamp never share one; an id that names a
    // published run is given back.
    bool made = fs::create_directory(run.dir, ec);
    if (ec) return std::nullopt;
    if (!made) continue;
    if (fs::exists(run.final_dir, ec) || ec) {
      fs::remove(run.dir, ec);
      continue;
    }
    fs::create_directory(run.dir / "inputs", ec);
    if (ec) {
      discard_run_folder(run);
      return std::nullopt;
    }
    return run;
  }
  return std::nullopt;
}

void discard_run_folder(const IncomingRun& run) {
  std::error_code ec;
  fs::remove_all(run.dir, ec);
}

namespace {

// Renames the finished incoming folder to its final name, never over an
// existing folder.
bool move_into_place(const IncomingRun& run) {
  if (::renameat2(AT_FDCWD, run.dir.c_str(), AT_FDCWD, run.final_dir.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // File systems without RENAME_NOREPLACE: the reserved id is ours alone.
  std::error_code ec;
  if (errno != EINVAL || fs::exists(run.final_dir, ec)) return false;
  return std::rename(run.dir.c_str(), run.final_dir.c_str()) == 0;
}

bool publish_failed(const IncomingRun& run) {
  discard_run_folder(run);
  return false;
}

}  // namespace

bool publish_run(const IncomingRun& run, const Json& initial_state, const Json& queued_data,
                 const Json& manifest) {
  Json state = initial_state.is_object() ? initial_state : default_run_state(run.run_id);
  state["run_id"] = run.run_id;
  state["cancel_requested"] = false;
  Json created = Json::object();
  created["status"] = json_text(state, "status");
  if (!write_json_atomic(run_state_file(run.dir), state) ||
      !append_json_line(run_events_file(run.dir), event_record("created", created)) ||
      !append_json_line(run_events_file(run.dir), event_record("queued", queued_data)) ||
      !write_json_atomic(run_manifest_file(run.dir), manifest)) {
    return publish_failed(run);
  }
  std::lock_guard<std::mutex> lock(run_state_lock());
  if (!move_into_place(run)) return publish_failed(run);
  RunContext ctx;
  ctx.run_id = run.run_id;
  ctx.run_dir = run.final_dir;
  ctx.state = std::move(state);
  run_contexts()[run.run_id] = std::move(ctx);
  return true;
}

bool publish_synchronous_run(const IncomingRun& run, const Json& manifest) {
  if (!write_json_atomic(run_manifest_file(run.dir), manifest)) return publish_failed(run);
  std::lock_guard<std::mutex> lock(run_state_lock());
  return move_into_place(run) || publish_failed(run);
}

Json default_run_state(const std::string& run_id) {
  std::string now = now_iso_utc();
  Json s = Json::object();
  s["run_id"] = run_id;
  s["status"] = "queued";
  s["stage"] = "queued";
  s["progress"] = 0;
  s["created_at"] = now;
  s["updated_at"] = now;
  s["cancel_requested"] = false;
  s["result_ready"] = false;
  s["warning_count"] = 0;
  s["fallback_detected"] = false;
  s["error"] = nullptr;
  return s;
}

Json run_error_payload(const std::string& code, const std::string& stage, const std::string& message,
                       const std::string& detail, bool retryable) {
  Json e = Json::object();
  e["error_code"] = code;
  e["error_stage"] = stage;
  e["user_message_fi"] = message;
  e["detail"] = cp_substr(normalize_whitespace(detail), 0, 4000);
  e["retryable"] = retryable;
  return e;
}

Json read_json_or_null(const fs::path& path) {
  auto v = read_json_file(path);
  return v ? *v : Json(nullptr);
}

Json read_run_manifest(const fs::path& run_dir) {
  Json m = read_json_or_null(run_manifest_file(run_dir));
  return m.is_object() ? m : Json::object();
}

Json last_run_event(const fs::path& run_dir) {
  auto text = read_file(run_events_file(run_dir));
  if (!text) return nullptr;
  size_t end = text->size();
  while (end > 0) {
    size_t start = text->rfind('\n', end - 1);
    size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = trim(std::string_view(*text).substr(from, end - from));
    if (!line.empty()) {
      auto v = parse_json(line);
      return v ? *v : Json(nullptr);
    }
    if (start == std::string::npos) break;
    end = start;
  }
  return nullptr;
}

bool register_run_context(const std::string& run_id, const fs::path& run_dir, const Json& initial_state) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  if (!is_valid_run_id(run_id) || !is_run_folder(run_dir)) return false;
  RunContext ctx;
  ctx.run_id = trim(run_id);
  ctx.run_dir = run_dir;
  ctx.state = initial_state.is_object() ? initial_state : default_run_state(ctx.run_id);
  ctx.state["run_id"] = ctx.run_id;
  ctx.state["cancel_requested"] = false;
  auto& slot = run_contexts()[ctx.run_id];
  slot = std::move(ctx);
  bool ok = write_json_atomic(run_state_file(slot.run_dir), slot.state);
  Json data = Json::object();
  data["status"] = json_text(slot.state, "status");
  append_json_line(run_events_file(slot.run_dir), event_record("created", data));
  return ok;
}

bool append_run_event(const std::string& run_id, const std::string& event, const Json& data) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return false;
  return append_json_line(run_events_file(ctx->run_dir), event_record(event, data));
}

bool write_run_result(const std::string& run_id, const Json& result) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return false;
  return write_json_atomic(run_result_file(ctx->run_dir), result);
}

bool save_run_manifest(const std::string& run_id, const Json& manifest) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return false;
  return write_json_atomic(run_manifest_file(ctx->run_dir), manifest);
}

bool update_run_manifest(const std::string& run_id, const std::function<void(Json&)>& change) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return false;
  Json manifest = read_run_manifest(ctx->run_dir);
  change(manifest);
  return write_json_atomic(run_manifest_file(ctx->run_dir), manifest);
}

std::optional<Json> set_run_state(const std::string& run_id, const Json& patch) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return std::nullopt;
  return apply_patch_locked(*ctx, patch);
}

std::optional<Json> set_run_state_if(const std::string& run_id,
                                     const std::function<bool(const Json&)>& accept,
                                     const std::function<Json(const Json&)>& make_patch) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx || !accept(ctx->state)) return std::nullopt;
  return apply_patch_locked(*ctx, make_patch(ctx->state));
}

std::optional<Json> get_run_state(const std::string& run_id) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return std::nullopt;
  Json copy = ctx->state;
  copy["cancel_requested"] = ctx->cancel_requested;
  return copy;
}

bool request_run_cancel(const std::string& run_id) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return false;
  ctx->cancel_requested = true;
  ctx->state["cancel_requested"] = true;
  Json patch = Json::object();
  patch["cancel_requested"] = true;
  patch["stage"] = "cancelling";
  return apply_patch_locked(*ctx, patch).has_value();
}

bool run_cancel_requested(const std::string& run_id) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  auto& table = run_contexts();
  auto it = table.find(trim(run_id));
  return it != table.end() && it->second.cancel_requested;
}

bool run_exists(const std::string& run_id) {
  if (!is_valid_run_id(run_id)) return false;
  std::lock_guard<std::mutex> lock(run_state_lock());
  return is_run_folder(run_dir_for(run_id));
}

namespace {

// The folder locks in use, by run id; an entry lives while anyone holds it.
std::mutex& folder_lock_table_mutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::shared_ptr<std::recursive_mutex>>& folder_lock_table() {
  static std::map<std::string, std::shared_ptr<std::recursive_mutex>> table;
  return table;
}

}  // namespace

RunFolderLock::RunFolderLock(const std::string& run_id) : run_id_(trim(run_id)) {
  {
    std::lock_guard<std::mutex> table_lock(folder_lock_table_mutex());
    auto& slot = folder_lock_table()[run_id_];
    if (!slot) slot = std::make_shared<std::recursive_mutex>();
    mutex_ = slot;
  }
  mutex_->lock();
}

RunFolderLock::~RunFolderLock() {
  mutex_->unlock();
  std::lock_guard<std::mutex> table_lock(folder_lock_table_mutex());
  auto& table = folder_lock_table();
  auto it = table.find(run_id_);
  mutex_.reset();
  // Copies are only made under the table lock: a count of one is the table.
  if (it != table.end() && it->second.use_count() == 1) table.erase(it);
}

RunDeletion delete_run(const std::string& run_id) {
  RunDeletion out;
  if (!is_valid_run_id(run_id)) return out;
  RunFolderLock folder_lock(run_id);
  std::unique_lock<std::mutex> lock(run_state_lock());
  std::string id = trim(run_id);
  auto& table = run_contexts();
  auto it = table.find(id);
  if (it != table.end()) {
    // A worker still holding the id finds no context and no folder from now
    // on, so every later write of it is refused.
    it->second.cancel_requested = true;
    table.erase(it);
  }
  fs::path dir = run_dir_for(id);
  if (!is_run_folder(dir)) return out;
  out.existed = true;
  // The run leaves its place in one rename, so a deletion cut short never
  // leaves half a run; what was moved aside is removed below, or at the next
  // start when the process dies first.
  std::error_code ec;
  static std::atomic<unsigned long> counter{0};
  fs::path trash = deleted_runs_dir() / (id + "_" + std::to_string(++counter));
  fs::create_directories(deleted_runs_dir(), ec);
  if (ec || std::rename(dir.c_str(), trash.c_str()) != 0) {
    ec.clear();
    fs::remove_all(dir, ec);
    if (ec) out.error = ec.message();
    return out;
  }
  lock.unlock();
  fs::remove_all(trash, ec);
  return out;
}

namespace {

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

RunFolder locate_run_folder(const std::string& run_id) {
  if (!is_valid_run_id(run_id)) return RunFolder::refused;
  std::error_code ec;
  fs::file_status status = fs::symlink_status(run_dir_for(run_id), ec);
  if (fs::is_symlink(status)) return RunFolder::refused;
  return fs::is_directory(status) ? RunFolder::present : RunFolder::missing;
}

RunErasure erase_run_data(const std::string& run_id) {
  RunErasure out;
  if (locate_run_folder(run_id) == RunFolder::refused) {
    out.refused = true;
    return out;
  }
  RunDeletion deletion = delete_run(run_id);
  out.error = deletion.error;
  out.deleted = deletion.existed && deletion.error.empty();
  return out;
}

void recover_incomplete_runs() {
  std::lock_guard<std::mutex> lock(run_state_lock());
  std::error_code ec;
  fs::remove_all(incoming_runs_dir(), ec);
  fs::remove_all(deleted_runs_dir(), ec);
  std::vector<fs::path> dirs;
  fs::directory_iterator it(settings().runs_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec) && starts_with(it->path().filename().string(), "run_")) {
      dirs.push_back(it->path());
    }
  }
  for (const fs::path& dir : dirs) {
    std::string name = dir.filename().string();
    Json state = read_json_or_null(run_state_file(dir));
    std::string old_stage = json_text(state, "stage");
    if (!state.is_object()) {
      if (!path_exists(run_state_file(dir)) && !path_exists(run_manifest_file(dir)) &&
          !path_exists(run_result_file(dir))) {
        // Uploads of a creation that never finished: no client knows the id.
        fs::remove_all(dir, ec);
        run_contexts().erase(name);
        continue;
      }
      if (read_run_manifest(dir).contains("draft_payload") && !path_exists(run_state_file(dir))) continue;
      state = default_run_state(name);
    } else {
      std::string status = to_lower(trim(json_text(state, "status")));
      if (status != "queued" && status != "running") continue;
    }
    state["status"] = "failed";
    state["stage"] = "failed";
    state["progress"] = json_int(state, "progress", 0);
    state["cancel_requested"] = false;
    state["result_ready"] = is_file(run_result_file(dir));
    state["updated_at"] = now_iso_utc();
    state["error"] = run_error_payload(
        "RUN_INTERRUPTED", old_stage.empty() ? "generation" : old_stage,
        "Generointi keskeytyi, koska paikallinen API käynnistyi uudelleen.",
        "Aiempi run jäi kesken API-prosessin uudelleenkäynnistyksessä.", true);
    write_json_atomic(run_state_file(dir), state);
    Json data = Json::object();
    data["reason"] = "api_restart";
    append_json_line(run_events_file(dir), event_record("recovered_as_failed", data));
    run_contexts().erase(name);
  }
}

void clear_run_contexts_for_tests() {
  std::lock_guard<std::mutex> lock(run_state_lock());
  run_contexts().clear();
}

}  // namespace quor
