/*
 * privacy_audit_record builds the {at, action, data} object, and append_privacy_audit_event
 * appends it as one line to the configured log, then forces the data to disk before it reports
 * success.
 */
#include "offer/frame/privacy_audit_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "offer/frame/run_store.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"

namespace quor {

Json privacy_audit_record(const std::string& action, const Json& data) {
  Json record = Json::object();
  record["at"] = now_iso_utc();
  std::string name = trim(action);
  record["action"] = name.empty() ? "privacy_event" : name;
  if (data.is_object() && !data.empty()) record["data"] = data;
  return record;
}

bool append_privacy_audit_event(const std::string& action, const Json& data) {
  const std::filesystem::path& log = settings().privacy_audit_log;
  if (!append_json_line(log, privacy_audit_record(action, data))) return false;
  // The line is in the file; sync it so an answered change survives a crash.
  int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fdatasync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace quor
