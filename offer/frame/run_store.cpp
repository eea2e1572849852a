#include "offer/frame/run_store.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "offer/sources/clock.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace fs = std::filesystem;

namespace {

// The files of one run that are written whole. `state` orders the run's
// state changes, `mutex` its result and manifest writes (and a manifest's
// read-modify-write); each is taken before the table lock, never after.
struct RunFiles {
  std::mutex state;
  std::mutex mutex;
};

struct RunContext {
  std::string run_id;
  fs::path run_dir;
  Json state;
  bool cancel_requested = false;
  std::shared_ptr<RunFiles> files = std::make_shared<RunFiles>();
};

// RUN_STATE_LOCK guards RUN_CONTEXTS, every context, appends to the event
// log, deletion, and the moment each whole file enters a run folder. It is
// held for short steps only: files are serialized and written to disk
// outside it, so status reads never wait for a large write.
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

// The state a patch makes of the context's state; the context is unchanged.
Json patched_state(const RunContext& ctx, const Json& patch) {
  Json next = ctx.state.is_object() ? ctx.state : default_run_state(ctx.run_id);
  if (patch.is_object()) {
    for (auto it = patch.begin(); it != patch.end(); ++it) next[it.key()] = it.value();
  }
  next["run_id"] = ctx.run_id;
  next["updated_at"] = now_iso_utc();
  if (!patch.is_object() || !patch.contains("cancel_requested")) {
    next["cancel_requested"] = ctx.cancel_requested;
  }
  return next;
}

// The files of a live run (null when it has none), and its folder.
std::shared_ptr<RunFiles> live_files(const std::string& run_id, fs::path* run_dir = nullptr) {
  std::lock_guard<std::mutex> lock(run_state_lock());
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx) return nullptr;
  if (run_dir) *run_dir = ctx->run_dir;
  return ctx->files;
}

// `bytes` written and synced beside `target` (a path from run_*_file),
// without the table lock; the staged file, or nothing when writing failed.
// A run folder removed meanwhile takes no staged file: it cannot be created
// there, and delete_run empties the folder again when one came in between.
std::optional<fs::path> stage_run_file(const fs::path& target, const std::vector<std::string_view>& pieces) {
  fs::path staged = target;
  staged += ".staged";
  if (!write_file_atomic(staged, pieces)) return std::nullopt;
  return staged;
}

// Moves a staged file into place, under the table lock, only while the run
// is still the one `files` belongs to: a deleted run's folder never
// receives a file again. The staged file is gone either way.
bool place_staged_locked(const std::string& run_id, const std::shared_ptr<RunFiles>& files,
                         const fs::path& staged, const fs::path& target) {
  RunContext* ctx = live_context_locked(run_id);
  const bool ok = ctx && ctx->files == files && std::rename(staged.c_str(), target.c_str()) == 0;
  if (!ok) {
    std::error_code ec;
    fs::remove(staged, ec);
  }
  return ok;
}

// Puts the bytes (given in pieces, written in order) into the run folder
// as `target`. The caller holds files->mutex.
bool commit_run_file(const std::string& run_id, const std::shared_ptr<RunFiles>& files, const fs::path& target,
                     const std::vector<std::string_view>& pieces) {
  std::optional<fs::path> staged = stage_run_file(target, pieces);
  if (!staged) return false;
  std::lock_guard<std::mutex> lock(run_state_lock());
  return place_staged_locked(run_id, files, *staged, target);
}

// A state change: the next state is made from the current one and written
// to disk, and only then becomes the run's state, so a state that a reader
// saw survives a crash. The run's changes are serialized; neither the
// serializing nor the disk write holds the table lock. Null when the run is
// gone or make_patch declines (returns null).
std::optional<Json> change_run_state(const std::string& run_id,
                                     const std::function<std::optional<Json>(const Json&)>& make_patch,
                                     bool cancel = false) {
  std::shared_ptr<RunFiles> files = live_files(run_id);
  if (!files) return std::nullopt;
  std::lock_guard<std::mutex> state_lock(files->state);
  Json next;
  fs::path target;
  {
    std::lock_guard<std::mutex> lock(run_state_lock());
    RunContext* ctx = live_context_locked(run_id);
    if (!ctx || ctx->files != files) return std::nullopt;
    std::optional<Json> patch = make_patch(ctx->state);
    if (!patch) return std::nullopt;
    next = patched_state(*ctx, *patch);
    target = run_state_file(ctx->run_dir);
  }
  std::optional<fs::path> staged = stage_run_file(target, {dump_json(next, 2)});
  std::lock_guard<std::mutex> lock(run_state_lock());
  if (staged) {
    if (!place_staged_locked(run_id, files, *staged, target)) return std::nullopt;
  }
  // A state that could not be written still holds in memory.
  RunContext* ctx = live_context_locked(run_id);
  if (!ctx || ctx->files != files) return std::nullopt;
  ctx->state = next;
  if (cancel) ctx->cancel_requested = true;
  return next;
}

// JSON text: skips the string starting at text[i] (a quote); npos when it
// does not end. A quote ends the string unless an odd run of backslashes
// stands before it.
size_t skip_json_string(std::string_view text, size_t i) {
  const size_t open = i;
  for (++i; i < text.size(); ++i) {
    const void* quote = std::memchr(text.data() + i, '"', text.size() - i);
    if (!quote) return std::string_view::npos;
    i = static_cast<size_t>(static_cast<const char*>(quote) - text.data());
    size_t backslashes = 0;
    while (i - backslashes > open + 1 && text[i - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return i + 1;
  }
  return std::string_view::npos;
}

size_t skip_json_space(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
  return i;
}

// Skips the value starting at text[i]; npos when it is cut short.
size_t skip_json_value(std::string_view text, size_t i) {
  if (i >= text.size()) return std::string_view::npos;
  if (text[i] == '"') return skip_json_string(text, i);
  if (text[i] == '{' || text[i] == '[') {
    int depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = skip_json_string(text, i);
        if (i == std::string_view::npos) return i;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return std::string_view::npos;
  }
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != ' ' &&
         text[i] != '\n' && text[i] != '\r' && text[i] != '\t') {
    ++i;
  }
  return i;
}

// The top-level members of a JSON object's text: each name (quotes
// included) and where its value starts and ends. Null when the text is
// not one object (or an empty one).
struct TopLevelMember {
  std::string_view name;
  size_t value_begin;
  size_t value_end;
};

std::optional<std::vector<TopLevelMember>> top_level_members(std::string_view text) {
  size_t i = skip_json_space(text, 0);
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  ++i;
  std::vector<TopLevelMember> members;
  for (;;) {
    i = skip_json_space(text, i);
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const size_t name_end = skip_json_string(text, i);
    if (name_end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(i, name_end - i);
    i = skip_json_space(text, name_end);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    const size_t value_begin = skip_json_space(text, i + 1);
    const size_t value_end = skip_json_value(text, value_begin);
    if (value_end == std::string_view::npos || value_end == value_begin) return std::nullopt;
    members.push_back({name, value_begin, value_end});
    i = skip_json_space(text, value_end);
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (i >= text.size() || text[i] != '}' || skip_json_space(text, i + 1) != text.size()) return std::nullopt;
    return members;
  }
}

// `"key": value` as a two-space-indented writer puts a top-level member,
// indent included; null when the writer does not give that shape.
std::optional<std::string> top_level_member_text(const std::string& key, const Json& value) {
  const std::string wrapped = dump_json(Json::object({{key, value}}), 2);
  if (!wrapped.starts_with("{\n  \"") || !wrapped.ends_with("\n}")) return std::nullopt;
  return wrapped.substr(2, wrapped.size() - 4);
}

// The text of a JSON object written with two-space indents, with the
// top-level member `key` set to `value` (replaced where it stands, else
// added last), every other byte as it was: the same text as parsing,
// setting and writing it again, without parsing the rest. Given as the
// bytes before the change, the new bytes, and the bytes after it (views
// into `text` and `insert`). Null when the text is not such an object (or
// an empty one); the caller parses then.
struct TextSplice {
  std::string_view before;
  std::string insert;
  std::string_view after;
};

std::optional<TextSplice> with_top_level_member(std::string_view text, const std::string& key, const Json& value) {
  const std::string quoted_key = dump_json(Json(key), -1);
  std::optional<std::string> member = top_level_member_text(key, value);
  if (!member || !member->starts_with("  " + quoted_key + ": ")) return std::nullopt;
  const std::string_view value_text = std::string_view(*member).substr(quoted_key.size() + 4);
  std::optional<std::vector<TopLevelMember>> members = top_level_members(text);
  if (!members) return std::nullopt;
  for (const TopLevelMember& m : *members) {
    if (m.name == quoted_key)
      return TextSplice{text.substr(0, m.value_begin), std::string(value_text), text.substr(m.value_end)};
  }
  const size_t last_end = members->back().value_end;
  std::string insert;
  insert.append(",\n").append(*member);
  return TextSplice{text.substr(0, last_end), std::move(insert), text.substr(last_end)};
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
  const std::string bytes = dump_json(manifest, 2);
  return publish_run(run, initial_state, queued_data, std::vector<std::string_view>{bytes});
}

bool publish_run(const IncomingRun& run, const Json& initial_state, const Json& queued_data,
                 const std::vector<std::string_view>& manifest_text) {
  Json state = initial_state.is_object() ? initial_state : default_run_state(run.run_id);
  state["run_id"] = run.run_id;
  state["cancel_requested"] = false;
  Json created = Json::object();
  created["status"] = json_text(state, "status");
  if (!write_json_atomic(run_state_file(run.dir), state) ||
      !append_json_line(run_events_file(run.dir), event_record("created", created)) ||
      !append_json_line(run_events_file(run.dir), event_record("queued", queued_data)) ||
      !write_file_atomic(run_manifest_file(run.dir), manifest_text)) {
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
  fs::path dir;
  std::shared_ptr<RunFiles> files = live_files(run_id, &dir);
  if (!files) return false;
  const std::string bytes = dump_json(result, 2);
  std::lock_guard<std::mutex> files_lock(files->mutex);
  return commit_run_file(run_id, files, run_result_file(dir), {bytes});
}

bool save_run_manifest(const std::string& run_id, const Json& manifest) {
  fs::path dir;
  std::shared_ptr<RunFiles> files = live_files(run_id, &dir);
  if (!files) return false;
  const std::string bytes = dump_json(manifest, 2);
  std::lock_guard<std::mutex> files_lock(files->mutex);
  return commit_run_file(run_id, files, run_manifest_file(dir), {bytes});
}

bool save_run_manifest_keeping(const std::string& run_id, const Json& manifest, const std::string& kept_key,
                               const std::function<Json()>& kept_value) {
  fs::path dir;
  std::shared_ptr<RunFiles> files = live_files(run_id, &dir);
  if (!files) return false;
  std::lock_guard<std::mutex> files_lock(files->mutex);
  const fs::path target = run_manifest_file(dir);
  if (manifest.is_object() && manifest.contains(kept_key)) {
    if (std::optional<MappedFile> mapped = MappedFile::open(target)) {
      const std::string_view text = mapped->text();
      const std::string quoted_key = dump_json(Json(kept_key), -1);
      std::optional<std::vector<TopLevelMember>> on_disk = top_level_members(text);
      const TopLevelMember* kept = nullptr;
      if (on_disk) {
        for (const TopLevelMember& m : *on_disk)
          if (m.name == quoted_key) kept = &m;
      }
      // The member's bytes stand as a two-space-indented writer put them
      // when its line starts `  "key": ` right after the line break.
      const std::string line_start = "\n  " + quoted_key + ": ";
      if (kept && text.substr(0, kept->value_begin).ends_with(line_start)) {
        std::vector<std::string> written;  // the members written anew
        written.reserve(manifest.size());  // no reallocation: `pieces` views them
        std::vector<std::string_view> pieces{"{\n"};
        bool ok = true;
        for (const auto& [key, value] : manifest.items()) {
          if (pieces.size() > 1) pieces.push_back(",\n");
          if (key == kept_key) {
            pieces.push_back(std::string_view(line_start).substr(1));
            pieces.push_back(text.substr(kept->value_begin, kept->value_end - kept->value_begin));
            continue;
          }
          std::optional<std::string> member = top_level_member_text(key, value);
          if (!member) {
            ok = false;
            break;
          }
          pieces.push_back(written.emplace_back(std::move(*member)));
        }
        if (ok) {
          pieces.push_back("\n}");
          return commit_run_file(run_id, files, target, pieces);
        }
      }
    }
  }
  Json full = manifest;
  if (full.is_object() && full.contains(kept_key)) full[kept_key] = kept_value();
  return commit_run_file(run_id, files, target, {dump_json(full, 2)});
}

bool update_run_manifest(const std::string& run_id, const std::function<void(Json&)>& change) {
  fs::path dir;
  std::shared_ptr<RunFiles> files = live_files(run_id, &dir);
  if (!files) return false;
  std::lock_guard<std::mutex> files_lock(files->mutex);
  Json manifest = read_run_manifest(dir);
  change(manifest);
  return commit_run_file(run_id, files, run_manifest_file(dir), {dump_json(manifest, 2)});
}

bool set_run_manifest_member(const std::string& run_id, const std::string& key, const Json& value) {
  fs::path dir;
  std::shared_ptr<RunFiles> files = live_files(run_id, &dir);
  if (!files) return false;
  std::lock_guard<std::mutex> files_lock(files->mutex);
  const fs::path target = run_manifest_file(dir);
  // The manifest holds the tender's text (megabytes): read through a
  // mapping (it is only ever replaced by a rename, never cut short in
  // place) and written back around the changed member without a copy.
  if (std::optional<MappedFile> mapped = MappedFile::open(target)) {
    if (std::optional<TextSplice> splice = with_top_level_member(mapped->text(), key, value))
      return commit_run_file(run_id, files, target, {splice->before, splice->insert, splice->after});
  }
  Json manifest = read_run_manifest(dir);
  manifest[key] = value;
  return commit_run_file(run_id, files, target, {dump_json(manifest, 2)});
}

std::optional<Json> set_run_state(const std::string& run_id, const Json& patch) {
  return change_run_state(run_id, [&](const Json&) -> std::optional<Json> { return patch; });
}

std::optional<Json> set_run_state_if(const std::string& run_id,
                                     const std::function<bool(const Json&)>& accept,
                                     const std::function<Json(const Json&)>& make_patch) {
  return change_run_state(run_id, [&](const Json& state) -> std::optional<Json> {
    if (!accept(state)) return std::nullopt;
    return make_patch(state);
  });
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
  Json patch = Json::object();
  patch["cancel_requested"] = true;
  patch["stage"] = "cancelling";
  return change_run_state(run_id, [&](const Json&) -> std::optional<Json> { return patch; }, true).has_value();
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
    // A write of the run that was under way may stage a file in the folder
    // while it is being emptied; it is never placed, and a second pass
    // takes it.
    for (int pass = 0; pass < 3; ++pass) {
      ec.clear();
      fs::remove_all(dir, ec);
      if (!ec) break;
    }
    if (ec) out.error = ec.message();
    return out;
  }
  lock.unlock();
  // A staged write may still land in the moved folder; what stays is
  // removed at the next start.
  for (int pass = 0; pass < 3; ++pass) {
    ec.clear();
    fs::remove_all(trash, ec);
    if (!ec) break;
  }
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
