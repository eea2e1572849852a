// The run store: one folder per offer run under RUNS_DIR holding its state,
// events, result and manifest, and the in-memory table of run contexts that
// mirrors the state files. One lock guards the table and every context, and
// each file enters a run folder under it, so a run that was deleted is never
// written again; files are serialized and synced outside it (ordered per
// run), so reading a run's status never waits for a large write. A run
// folder becomes visible only whole (see begin_run_folder), and a per-run
// folder lock keeps export and deletion apart (RunFolderLock).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "offer/sources/json_io.h"

namespace quor {

// "run_" + local time yyyymmdd_HHMMSS_micro (six digits).
std::string new_run_id();
// "run_" + now_stamp(): ids of the synchronous draft endpoint.
std::string legacy_run_id();
// After trimming: "run_" followed by one or more digits and underscores.
bool is_valid_run_id(std::string_view text);
// ISO 8601 UTC with microseconds and "+00:00".
std::string now_iso_utc();

// RUNS_DIR/<run id>; the id must be valid.
std::filesystem::path run_dir_for(const std::string& run_id);
std::filesystem::path run_state_file(const std::filesystem::path& run_dir);
std::filesystem::path run_events_file(const std::filesystem::path& run_dir);
std::filesystem::path run_result_file(const std::filesystem::path& run_dir);
std::filesystem::path run_manifest_file(const std::filesystem::path& run_dir);

// --- Creating a run. A new run is built in RUNS_DIR/.incoming/<run id> and
// renamed to RUNS_DIR/<run id> only when it is whole, so a run folder never
// appears without its state; a creation cut short (refused upload, killed
// process) leaves at most an incoming folder, which nothing reads and the
// next start removes.

struct IncomingRun {
  std::string run_id;
  std::filesystem::path dir;        // RUNS_DIR/.incoming/<run id>: write here
  std::filesystem::path final_dir;  // RUNS_DIR/<run id>: file paths to record
};

// RUNS_DIR/.incoming
std::filesystem::path incoming_runs_dir();
// RUNS_DIR/.deleted: where deleted runs are moved to be removed.
std::filesystem::path deleted_runs_dir();
// Reserves a free run id, <base id> or else <base id>_2, _3 ..., taken by
// neither a run nor another incoming run, and creates its incoming folder
// with an empty inputs folder. Null on failure.
std::optional<IncomingRun> begin_run_folder(const std::string& base_id);
// Removes an incoming folder and everything in it.
void discard_run_folder(const IncomingRun& run);
// Writes state.json and the events "created" and "queued" (with
// queued_data) and the manifest into the incoming folder, renames it to its
// final name and registers the run's context (cancel flag false). False,
// with the incoming folder removed, when any step fails.
bool publish_run(const IncomingRun& run, const Json& initial_state, const Json& queued_data,
                 const Json& manifest);
// The same with the manifest's bytes given as pieces, written in order.
bool publish_run(const IncomingRun& run, const Json& initial_state, const Json& queued_data,
                 const std::vector<std::string_view>& manifest_text);
// A synchronous run keeps no state: writes the manifest and renames the
// folder. False, with the incoming folder removed, on failure.
bool publish_synchronous_run(const IncomingRun& run, const Json& manifest);

// The initial state record, fields in their fixed order.
Json default_run_state(const std::string& run_id);

// Error record: error_code, error_stage, user_message_fi, detail (white space
// collapsed, at most 4000 characters), retryable.
Json run_error_payload(const std::string& code = "RUN_FAILED", const std::string& stage = "unknown",
                       const std::string& message = "Generointi epäonnistui.",
                       const std::string& detail = "", bool retryable = false);

// Null when the file is missing, unreadable or not JSON.
Json read_json_or_null(const std::filesystem::path& path);
// The manifest, or an empty object.
Json read_run_manifest(const std::filesystem::path& run_dir);
// The last non-blank line of events.jsonl as JSON; null when there is none or
// it is not valid JSON.
Json last_run_event(const std::filesystem::path& run_dir);

// --- Writes into a run folder. Each succeeds only while the run exists
// (its folder is present and it was not deleted); none creates the folder.

// Registers a fresh context (cancel flag false), replacing an older one,
// writes state.json and appends "created".
bool register_run_context(const std::string& run_id, const std::filesystem::path& run_dir,
                          const Json& initial_state);
// Appends {at, event, data?}; data only when a non-empty object is given.
bool append_run_event(const std::string& run_id, const std::string& event,
                      const Json& data = Json::object());
// Writes result.json atomically.
bool write_run_result(const std::string& run_id, const Json& result);
// Replaces the manifest atomically.
bool save_run_manifest(const std::string& run_id, const Json& manifest);
// Replaces the manifest with one whose member `kept_key` holds the same
// value as in the manifest on disk (a tender's texts, megabytes): that
// member's bytes are taken from the file as they stand, the others written
// from `manifest` (whose own kept_key value is not read). The file is the
// same as save_run_manifest would write. When the file has no such member,
// or is not as this service writes it, kept_value() gives the value.
bool save_run_manifest_keeping(const std::string& run_id, const Json& manifest, const std::string& kept_key,
                               const std::function<Json()>& kept_value);
// Read-modify-write of the manifest, serialized with the run's other writes.
bool update_run_manifest(const std::string& run_id, const std::function<void(Json&)>& change);
// Sets one top-level member of the manifest (replaced where it stands, else
// added last) without parsing or rewriting the others: the file reads as
// update_run_manifest would have left it.
bool set_run_manifest_member(const std::string& run_id, const std::string& key, const Json& value);

// --- Run contexts.

// Applies the patch field by field, sets run_id and updated_at, keeps the
// context's cancel flag when the patch does not name it, stores and writes
// the state. Null when the run has no context or no folder.
std::optional<Json> set_run_state(const std::string& run_id, const Json& patch);
// Same, but only when accept(current state) holds; the test and the write
// are one step under the lock. Null when nothing was written.
std::optional<Json> set_run_state_if(const std::string& run_id,
                                     const std::function<bool(const Json&)>& accept,
                                     const std::function<Json(const Json&)>& make_patch);
// Copy of the state with cancel_requested from the context flag; null for an
// invalid id or a run without folder. Runs of earlier processes are loaded
// from their folder on first access.
std::optional<Json> get_run_state(const std::string& run_id);
// Sets the flag and writes cancel_requested true, stage "cancelling".
bool request_run_cancel(const std::string& run_id);
bool run_cancel_requested(const std::string& run_id);

// Whether the run's folder exists and the run was not deleted.
bool run_exists(const std::string& run_id);

// The lock of one run's folder as a whole. Operations that read or change
// the folder beyond single files -- the DOCX export, deletion, erasure,
// retention and the data-subject export -- hold it for their whole length,
// so they never interleave: a deletion waits for a running export, and an
// export that took the lock after a deletion finds no run (check run_exists
// under the lock). It is recursive: a holder may call delete_run. It guards
// nothing else; state, event and result writes take the store's own lock.
class RunFolderLock {
 public:
  explicit RunFolderLock(const std::string& run_id);
  ~RunFolderLock();
  RunFolderLock(const RunFolderLock&) = delete;
  RunFolderLock& operator=(const RunFolderLock&) = delete;

 private:
  std::string run_id_;
  std::shared_ptr<std::recursive_mutex> mutex_;
};

struct RunDeletion {
  bool existed = false;
  std::string error;  // empty on success
};
// Under the run's folder lock: cancels the run, takes it out of the table
// and moves its folder aside (RUNS_DIR/.deleted), in one step under the
// store's lock, so no later write can recreate anything of it and a
// deletion cut short leaves no half run; then removes what it moved.
RunDeletion delete_run(const std::string& run_id);

// Where a run id leads: refused for an invalid id or a symbolic link in the
// place of its folder (either could name something outside RUNS_DIR),
// missing when RUNS_DIR holds no folder of that name. Touches no file.
enum class RunFolder { refused, missing, present };
RunFolder locate_run_folder(const std::string& run_id);

struct RunErasure {
  bool refused = false;  // as locate_run_folder: nothing was touched
  bool deleted = false;  // the folder existed and is gone with everything in it
  std::string error;     // why deleting failed; empty otherwise
};
// Erases one run's data, for the deletion endpoint, the data-subject erasure
// and the retention job alike: a refused id touches nothing; otherwise
// delete_run, so a queued or running run is cancelled and out of the table
// before its folder goes, and never comes back.
RunErasure erase_run_data(const std::string& run_id);

// Start-up recovery, before serving: removes the incoming folders of
// creations that never finished and what deletions left; marks every run left queued or running by
// an earlier process, and every run folder without a readable state, as
// failed with RUN_INTERRUPTED. Exceptions: a folder with neither state nor
// manifest is a creation that never finished and is removed; a folder whose
// manifest holds a finished synchronous draft keeps no state by design and
// is left alone.
void recover_incomplete_runs();

// Empties the context table (tests start from a clean process state).
void clear_run_contexts_for_tests();

}  // namespace quor
