// The privacy audit log (PRIVACY_AUDIT_LOG, DATA_DIR/audit/privacy-audit.jsonl):
// one JSON object per line, {at, action, data?}, for every data-subject
// export and erasure and every retention run. The log only grows: the file
// is opened for appending for each event and never rewritten or truncated.
#pragma once

#include <string>

#include "offer/sources/json_io.h"

namespace quor {

// The record of one event: `at` (now, ISO 8601 UTC), `action` (trimmed,
// "privacy_event" when empty) and `data` when it is a non-empty object.
Json privacy_audit_record(const std::string& action, const Json& data);

// Appends the event as one whole line, under the process-wide append lock to
// the file opened with O_APPEND, so lines of concurrent requests never
// interleave or tear, and syncs it to disk. True only when the line is in the
// log: callers answer after this returns.
bool append_privacy_audit_event(const std::string& action, const Json& data = Json::object());

}  // namespace quor
