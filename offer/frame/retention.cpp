/*
 * Works out the age of each run and applies the retention period to it. A run's creation time is
 * parsed from the created_at text of its state file, then of its manifest, and falls back to the
 * folder's modification time. list_run_ids gives the run folders in name order. The status payload
 * spans their creation times, and the job compares each one with now_seconds minus the period,
 * erasing the older runs through erase_run_data unless it is a dry run. The period comes from the
 * request when it is a positive whole number, else from settings.
 */
#include "offer/frame/retention.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "offer/frame/run_store.h"
#include "offer/sources/clock.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace fs = std::filesystem;

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Whole numbers beyond this many days are no period anyone means.
constexpr long long kMaxDays = 1'000'000'000LL;

// Reads exactly `count` ASCII digits at pos.
bool take_digits(std::string_view text, size_t& pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool take(std::string_view text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// month must already lie in 1 to 12, which parse_iso_time checks before it calls here.
int days_in(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Python's truth of a JSON value: false, 0, "", null and empty containers
// are false.
bool json_truth(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get<std::string>().empty();
  // Arrays and objects are true when they hold at least one element.
  return !v.empty();
}

// A number truncated, or a text that spells a whole number (blanks around it
// allowed); null for anything else.
std::optional<long long> whole_number(const Json& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      auto u = v.get<unsigned long long>();
      return u > static_cast<unsigned long long>(kMaxDays) ? std::nullopt : std::optional<long long>(u);
    }
    long long n = v.get<long long>();
    return n > kMaxDays || n < -kMaxDays ? std::nullopt : std::optional<long long>(n);
  }
  if (v.is_number_float()) {
    // Floats are truncated toward zero: 2.9 gives 2, and -0.5 gives 0, which the job then treats
    // as no requested period.
    double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(kMaxDays)) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (!v.is_string()) return std::nullopt;
  std::string t = trim(v.get<std::string>());
  // One leading sign is allowed: " +30 " gives 30, while "-" alone and "3.5" give null.
  size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  if (i >= t.size()) return std::nullopt;
  long long n = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    n = n * 10 + (t[i] - '0');
    if (n > kMaxDays) return std::nullopt;
  }
  return t[0] == '-' ? -n : n;
}

std::optional<double> created_at_of(const Json& record) {
  return parse_iso_time(json_text(record, "created_at"));
}

std::optional<double> folder_mtime(const fs::path& dir) {
  std::error_code ec;
  auto t = fs::last_write_time(dir, ec);
  if (ec) return std::nullopt;
  // The file_clock time is converted to the system clock, so the result is in epoch seconds like
  // parse_iso_time's.
  auto since_epoch = std::chrono::file_clock::to_sys(t).time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count();
}

Json text_list(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const std::string& item : items) list.push_back(item);
  return list;
}

}  // namespace

std::optional<double> parse_iso_time(std::string_view text) {
  std::string s = trim(text);
  std::string_view t = s;
  size_t pos = 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!take_digits(t, pos, 4, year) || !take(t, pos, '-') || !take_digits(t, pos, 2, month) ||
      !take(t, pos, '-') || !take_digits(t, pos, 2, day)) {
    return std::nullopt;
  }
  // The day is checked against the month's real length, so a February 29 is accepted only in a
  // leap year.
  if (month < 1 || month > 12 || day < 1 || day > days_in(year, month)) return std::nullopt;
  double fraction = 0;
  double offset = 0;
  // A bare date skips this block and means midnight UTC.
  if (pos < t.size()) {
    if (t[pos] != 'T' && t[pos] != 't' && t[pos] != ' ') return std::nullopt;
    ++pos;
    if (!take_digits(t, pos, 2, hour) || !take(t, pos, ':') || !take_digits(t, pos, 2, minute)) return std::nullopt;
    if (take(t, pos, ':')) {
      if (!take_digits(t, pos, 2, second)) return std::nullopt;
      // After a dot or comma, any number of fraction digits is accepted, but at least one is
      // required.
      if (take(t, pos, '.') || take(t, pos, ',')) {
        double scale = 0.1;
        size_t start = pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
          fraction += (t[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == start) return std::nullopt;
      }
    }
    // Ranges are checked only after parsing, so a second of 60 is refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (take(t, pos, 'Z') || take(t, pos, 'z')) {
    } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
      int sign = t[pos] == '-' ? -1 : 1;
      ++pos;
      int oh, om;
      if (!take_digits(t, pos, 2, oh)) return std::nullopt;
      // The colon is optional, so +0200 and +02:00 read alike.
      take(t, pos, ':');
      if (!take_digits(t, pos, 2, om) || oh > 23 || om > 59) return std::nullopt;
      offset = sign * (oh * 3600.0 + om * 60.0);
    }
  }
  // Any text left over, such as a second offset or trailing words, makes the whole value fail to
  // parse.
  if (pos != t.size()) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, and then the offset is subtracted: 10:00 at +02:00 becomes
  // 08:00 UTC, 7200 seconds earlier than 10:00 UTC.
  return static_cast<double>(timegm(&tm)) + fraction - offset;
}

std::optional<double> run_created_at(const fs::path& run_dir) {
  // A file whose created_at is missing or cannot be parsed falls through to the next source.
  if (auto t = created_at_of(read_json_or_null(run_state_file(run_dir)))) return t;
  if (auto t = created_at_of(read_json_or_null(run_manifest_file(run_dir)))) return t;
  return folder_mtime(run_dir);
}

std::vector<std::string> list_run_ids() {
  std::vector<std::string> ids;
  std::error_code ec;
  // A missing runs folder or a failing iteration ends the scan with the ids found so far.
  for (fs::directory_iterator it(settings().runs_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Names with blanks around them are skipped even when they pass the id check, and each name
    // must resolve to a present run folder.
    if (is_valid_run_id(name) && name == trim(name) && locate_run_folder(name) == RunFolder::present) {
      ids.push_back(name);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<long long> retention_days_config(std::optional<long long> fallback) {
  // A configured period always takes priority over the fallback.
  if (settings().retention_days) return *settings().retention_days;
  return fallback;
}

Json retention_mode_fields() {
  Json r = Json::object();
  auto days = retention_days_config();
  r["mode"] = days ? "days_based" : "manual_delete";
  r["retention_days"] = days ? Json(*days) : Json(nullptr);
  return r;
}

Json retention_status_payload() {
  std::vector<std::string> ids = list_run_ids();
  std::optional<double> oldest, newest;
  for (const std::string& id : ids) {
    auto t = run_created_at(run_dir_for(id));
    // Runs with no known creation time still count in run_count but cannot set the oldest or
    // newest time.
    if (!t) continue;
    if (!oldest || *t < *oldest) oldest = t;
    if (!newest || *t > *newest) newest = t;
  }
  Json b = Json::object();
  b["ok"] = true;
  Json mode = retention_mode_fields();
  b["mode"] = mode["mode"];
  b["retention_days"] = mode["retention_days"];
  b["run_count"] = ids.size();
  b["oldest_run_at"] = oldest ? Json(iso_from_seconds(*oldest)) : Json(nullptr);
  b["newest_run_at"] = newest ? Json(iso_from_seconds(*newest)) : Json(nullptr);
  b["delete_ui_supported"] = true;
  b["retention_job_supported"] = true;
  return b;
}

Json execute_retention_run(const Json& request) {
  // Only an explicit falsy dry_run, such as false, 0, "" or null, makes the job erase; an absent
  // key or a body that is not an object means a dry run.
  bool dry_run = !request.is_object() || !request.contains("dry_run") || json_truth(request["dry_run"]);
  std::optional<long long> requested;
  if (request.is_object() && request.contains("retention_days")) requested = whole_number(request["retention_days"]);
  // A requested period overrides the configured one only when it is positive; 0, negatives and
  // unreadable values fall back to settings.
  std::optional<long long> days = requested && *requested > 0 ? requested : retention_days_config();

  Json result = Json::object();
  // Without any period no run is examined, and this result has no candidate_runs or errors keys.
  if (!days) {
    result["ok"] = true;
    result["mode"] = "manual_delete";
    result["retention_days"] = nullptr;
    result["dry_run"] = dry_run;
    result["candidate_count"] = 0;
    result["deleted_count"] = 0;
    result["deleted_runs"] = Json::array();
    return result;
  }
  // For 30 days the cutoff is now minus 2,592,000 seconds.
  double cutoff = now_seconds() - static_cast<double>(*days) * kSecondsPerDay;
  std::vector<std::string> candidates, deleted;
  Json errors = Json::array();
  for (const std::string& id : list_run_ids()) {
    auto created = run_created_at(run_dir_for(id));
    // A run is a candidate only when it is strictly older than the cutoff, and a run whose
    // creation time is unknown is never one.
    if (!created || !(*created < cutoff)) continue;
    candidates.push_back(id);
    if (dry_run) continue;
    RunErasure erasure = erase_run_data(id);
    if (erasure.deleted) {
      deleted.push_back(id);
    } else if (!erasure.error.empty() || erasure.refused) {
      errors.push_back(Json{{"run_id", id}, {"error", erasure.refused ? "invalid_run_id" : erasure.error}});
    }
  }
  // A dry run never erases, so its ok is always true.
  result["ok"] = errors.empty();
  result["mode"] = "days_based";
  result["retention_days"] = *days;
  result["dry_run"] = dry_run;
  result["candidate_count"] = candidates.size();
  result["deleted_count"] = deleted.size();
  result["candidate_runs"] = text_list(candidates);
  result["deleted_runs"] = text_list(deleted);
  result["errors"] = errors;
  return result;
}

}  // namespace quor
