// The data-subject bundle of one run: a deflated ZIP archive written into the
// run folder itself, "dsar_export_<run id>_<now_stamp>.zip", holding the
// run's records and its exported DOCX documents under their bare file names.
// The uploaded sources, the cover picture and the page-limit record stay out,
// and so do earlier bundles. The archive is written and synced under a
// temporary name and renamed into place, so a failed or interrupted export
// never leaves a bundle that a later request would hand out; erasing the run
// deletes its bundles with it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quor {

struct DsarBundle {
  std::string export_path;                  // absolute path of the bundle; empty on failure
  std::vector<std::string> included_files;  // names stored (so far, on failure)
  std::string error;                        // empty on success
};

// The names a bundle of this run folder holds, in order: "run_manifest.json",
// "state.json", "events.jsonl", "result.json", then every name ending
// ".docx" in name order; only regular files directly in the folder, never a
// symbolic link.
std::vector<std::string> dsar_bundle_members(const std::filesystem::path& run_dir);

// Writes the bundle of the run. Errors: "invalid_run_id" (an id refused by
// locate_run_folder), "run_not_found" (no run folder), else the failure text
// of reading or writing. A bundle name taken by an export in the same second
// gets "_2", "_3" ... before ".zip".
DsarBundle export_dsar_bundle(const std::string& run_id);

}  // namespace quor
