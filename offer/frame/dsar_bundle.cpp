/*
 * Reads a run's record files and DOCX documents into memory and writes them as one ZIP archive
 * inside the run folder. Members are gathered without the lock; only choosing the name, writing
 * the temporary file, syncing and renaming run under a process-wide mutex.
 */
#include "offer/frame/dsar_bundle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "offer/frame/run_store.h"
#include "offer/rendering/docx_package.h"
#include "offer/sources/json_io.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordFiles[] = {"run_manifest.json", "state.json", "events.jsonl", "result.json"};

bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link to a regular file is skipped, and an
  // error gives a non-regular type.
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

bool path_taken(const fs::path& path) {
  std::error_code ec;
  // A dangling link, or a status error other than nonexistence, also counts as taken.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Exports choose their names and write under this lock, so two exports of
// one second never share a name or a temporary file.
std::mutex& bundle_lock() {
  static std::mutex m;
  return m;
}

fs::path free_bundle_path(const fs::path& run_dir, const std::string& base) {
  fs::path path = run_dir / (base + ".zip");
  // A name is free only when neither it nor its ".tmp" companion exists; with base.zip taken,
  // base_2.zip is tried next, then base_3.zip.
  for (int n = 2; path_taken(path) || path_taken(fs::path(path) += ".tmp"); ++n) {
    path = run_dir / (base + "_" + std::to_string(n) + ".zip");
  }
  return path;
}

bool sync_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The fsync makes the archive durable before the rename publishes it; an open or fsync failure
  // returns false.
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::vector<std::string> dsar_bundle_members(const fs::path& run_dir) {
  std::vector<std::string> names;
  for (const char* record : kRecordFiles) {
    if (is_plain_file(run_dir / record)) names.push_back(record);
  }
  std::vector<std::string> documents;
  std::error_code ec;
  // An iteration error ends the scan quietly, keeping the names found so far.
  for (fs::directory_iterator it(run_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (ends_with(name, ".docx") && is_plain_file(it->path())) documents.push_back(name);
  }
  // Directory order is unspecified, so documents are sorted by name.
  std::sort(documents.begin(), documents.end());
  names.insert(names.end(), documents.begin(), documents.end());
  return names;
}

DsarBundle export_dsar_bundle(const std::string& run_id) {
  DsarBundle out;
  switch (locate_run_folder(run_id)) {
    case RunFolder::refused:
      out.error = "invalid_run_id";
      return out;
    case RunFolder::missing:
      out.error = "run_not_found";
      return out;
    case RunFolder::present:
      break;
  }
  std::string id = trim(run_id);
  fs::path run_dir = run_dir_for(id);
  std::vector<ZipEntry> entries;
  for (const std::string& name : dsar_bundle_members(run_dir)) {
    // An unreadable member aborts before anything is written; included_files then lists only the
    // members read before it.
    auto bytes = read_file(run_dir / name);
    if (!bytes) {
      out.error = "cannot read " + name;
      return out;
    }
    entries.push_back(ZipEntry{name, std::move(*bytes), 8});
    out.included_files.push_back(name);
  }

  std::lock_guard<std::mutex> lock(bundle_lock());
  fs::path path = free_bundle_path(run_dir, "dsar_export_" + id + "_" + now_stamp());
  fs::path tmp = fs::path(path) += ".tmp";
  std::string error = write_zip_entries(tmp, entries);
  if (error.empty() && !sync_file(tmp)) error = "cannot sync " + tmp.filename().string();
  // The final name appears only after a successful write and sync, so a partial archive never
  // carries it.
  if (error.empty() && std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + tmp.filename().string();
  }
  if (!error.empty()) {
    std::error_code ec;
    // Removing the leftover temporary file keeps it from blocking later name choices.
    fs::remove(tmp, ec);
    out.error = error;
    return out;
  }
  out.export_path = path.string();
  return out;
}

}  // namespace quor
