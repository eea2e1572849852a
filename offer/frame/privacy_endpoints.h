// The integration and privacy endpoints of the offer service: health,
// metadata and capabilities for the platform's launcher and administration
// tools; privacy metadata, data-subject export and erasure, retention status
// and the retention job. Each answer is a plain function from the request's
// JSON body to a status and a JSON body; the HTTP handler routes the table
// below. The answers that hand out or erase data are in the privacy audit
// log before they are returned.
#pragma once

#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

struct JsonAnswer {
  int status = 200;
  Json body = Json::object();
};

struct IntegrationRoute {
  std::string_view method;  // "GET" or "POST"
  std::string_view path;
  // The request's JSON body ({} when empty, unreadable or a GET).
  JsonAnswer (*answer)(const Json& request);
};

// Every route of this group, GETs first.
const std::vector<IntegrationRoute>& integration_routes();

JsonAnswer integration_health_answer(const Json& request);
JsonAnswer integration_metadata_answer(const Json& request);
JsonAnswer integration_capabilities_answer(const Json& request);
JsonAnswer privacy_metadata_answer(const Json& request);
JsonAnswer retention_status_answer(const Json& request);
// `run_id`: 400 invalid_run_id (also for a folder that leads outside the
// runs folder), 404 run_not_found, 500 with the failure text, or 200 with
// run_id, export_path, included_files after the "dsar_export" audit event.
JsonAnswer dsar_export_answer(const Json& request);
// `run_id`: 400 invalid_run_id, 200 with erased false when there is no run
// folder, 500 with the failure text, or 200 with erased true after the
// "dsar_erase" audit event.
JsonAnswer dsar_erase_answer(const Json& request);
// The retention job's result, 200 when its ok is true and 500 otherwise,
// after the "retention_run" audit event.
JsonAnswer retention_run_answer(const Json& request);

}  // namespace quor
