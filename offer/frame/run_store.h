// The run store: one folder per offer run under RUNS_DIR holding its state,
// events, result and manifest, and the in-memory table of run contexts that
// mirrors the state files. One lock guards the table and every context, and
// each file enters a run folder under it, so a run that was deleted is never
// written again; files are serialized and synced outside it (ordered per
// run), so reading a run's status never waits for a large write.
#pragma once

#include <filesystem>
#include <functional>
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

// Creates RUNS_DIR/<base id> (or <base id>_2, _3 ... when taken) together
// with its inputs folder; returns the id of the folder made, empty on failure.
std::string create_run_folder(const std::string& base_id);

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

struct RunDeletion {
  bool existed = false;
  std::string error;  // empty on success
};
// Cancels the run, takes it out of the table and removes its folder, in one
// step under the lock: no later write can recreate anything of it.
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

// Marks every run left queued or running by an earlier process as failed
// with RUN_INTERRUPTED. Call before serving.
void recover_incomplete_runs();

// Empties the context table (tests start from a clean process state).
void clear_run_contexts_for_tests();

}  // namespace quor
