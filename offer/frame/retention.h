// Retention of run folders: when each run was created, the retention status
// of all runs, and the retention job that erases the runs older than a
// number of days (or, in a dry run, only lists them). "Now" is the one clock
// of the system (now_seconds), so tests give runs known ages without waiting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// Epoch seconds of an ISO 8601 date or date-time: "T" or a blank between
// date and time, seconds and a fraction optional, offset "Z", "+hh:mm",
// "+hhmm" or none (read as UTC). Null for anything else.
std::optional<double> parse_iso_time(std::string_view text);

// The run's creation time: `created_at` of state.json, else of
// run_manifest.json, else the folder's last modification time; null when
// none is known.
std::optional<double> run_created_at(const std::filesystem::path& run_dir);

// The runs: real folders (no symbolic links) in RUNS_DIR whose names are run
// ids, in name order.
std::vector<std::string> list_run_ids();

// The configured retention period (QUOR_SALES_RETENTION_DAYS), else fallback.
std::optional<long long> retention_days_config(std::optional<long long> fallback = std::nullopt);

// The retention record shared by the privacy metadata and retention status:
// `mode` ("manual_delete" without a period, "days_based" with one) and
// `retention_days` (the period or null), from the configured period.
Json retention_mode_fields();

// ok, mode, retention_days, run_count, oldest_run_at, newest_run_at
// (ISO 8601 of the earliest and latest known creation times, null without
// any), delete_ui_supported, retention_job_supported.
Json retention_status_payload();

// The retention job for a request body with `dry_run` (true when absent,
// else the JSON truth of the value) and `retention_days` (a whole number;
// a number is truncated, a text must spell one; not positive or absent: the
// configured period). Without a period nothing is examined. Otherwise every
// run created before now minus the period is a candidate and, unless it is a
// dry run, is erased with erase_run_data. The result's `ok` is false when an
// erasure failed; its failures are in `errors`.
Json execute_retention_run(const Json& request);

}  // namespace quor
