/*
 * Answers the integration and privacy routes, each a function from the parsed request body to a
 * status and a JSON body. The read-only answers gather the template check, the manifest, the
 * settings' paths and the retention state. The export, erase and retention answers change data,
 * then append a privacy audit event and answer only after it is logged; a change that cannot be
 * logged becomes a 500 with audit_log_failed. integration_routes binds each answer to its method
 * and path.
 */
#include "offer/frame/privacy_endpoints.h"

#include "offer/frame/document_export.h"
#include "offer/frame/dsar_bundle.h"
#include "offer/frame/integration_manifest.h"
#include "offer/frame/privacy_audit_log.h"
#include "offer/frame/retention.h"
#include "offer/frame/run_store.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace fs = std::filesystem;

namespace {

// Returned as data_categories in the privacy metadata, in this order.
inline constexpr std::string_view PRIVACY_DATA_CATEGORIES[] = {
    "auth_identity",         "uploaded_rfp_material", "generated_offer_draft",
    "exported_docx",         "run_state_and_events",  "audit_and_error_logs"};
inline constexpr std::string_view REMOTE_PROCESSORS[] = {"OpenAI API", "Auth service"};

JsonAnswer answer(int status, Json body) { return JsonAnswer{status, std::move(body)}; }

JsonAnswer error_answer(int status, const std::string& code) {
  return answer(status, Json{{"ok", false}, {"error", code}});
}

// An answered change must be in the log: when the line cannot be written
// the request fails instead.
constexpr const char* kAuditFailed = "audit_log_failed";

// Blanks around the run id are dropped before any lookup.
std::string run_id_of(const Json& request) { return trim(json_text(request, "run_id")); }

template <typename Range>
Json text_list(const Range& items) {
  Json list = Json::array();
  for (std::string_view item : items) list.push_back(std::string(item));
  return list;
}

}  // namespace

// ok depends on the template placeholder check alone; no model probe or storage check runs here.
JsonAnswer integration_health_answer(const Json&) {
  TemplateReadiness check = check_template_placeholders(settings().template_path);
  Json b = Json::object();
  b["ok"] = check.ok();
  b["service"] = "quor-sales";
  b["time"] = now_iso_utc();
  b["template_ok"] = check.ok();
  b["details"] = template_details(check);
  return answer(200, b);
}

JsonAnswer integration_metadata_answer(const Json&) {
  // The manifest file is read afresh for each request, so edits show up without a restart.
  return answer(200, integration_metadata(read_capabilities_manifest(settings().capabilities_path)));
}

JsonAnswer integration_capabilities_answer(const Json&) {
  return answer(200, integration_capabilities(read_capabilities_manifest(settings().capabilities_path)));
}

JsonAnswer privacy_metadata_answer(const Json&) {
  const Settings& s = settings();
  Json b = Json::object();
  b["ok"] = true;
  b["app_id"] = "quor-sales";
  b["data_categories"] = text_list(PRIVACY_DATA_CATEGORIES);
  Json storage = Json::object();
  storage["local_paths"] = Json::array({s.inputs_dir.string(), s.outputs_dir.string(), s.runs_dir.string()});
  storage["remote_processors"] = text_list(REMOTE_PROCESSORS);
  b["storage"] = storage;
  // The same mode and period as the retention status, plus the two fixed support flags.
  Json retention = retention_mode_fields();
  retention["delete_ui_supported"] = true;
  retention["retention_job_supported"] = true;
  b["retention"] = retention;
  b["dsar"] = Json{{"export_supported", true}, {"erase_supported", true}};
  Json audit = Json::object();
  audit["run_events_logged"] = true;
  audit["state_logged"] = true;
  audit["privacy_audit_log"] = s.privacy_audit_log.string();
  b["audit"] = audit;
  return answer(200, b);
}

JsonAnswer retention_status_answer(const Json&) { return answer(200, retention_status_payload()); }

JsonAnswer dsar_export_answer(const Json& request) {
  std::string run_id = run_id_of(request);
  // The folder check comes first, so a refused id gives 400 and an absent run gives 404 before any
  // bundle is built.
  switch (locate_run_folder(run_id)) {
    case RunFolder::refused:
      return error_answer(400, "invalid_run_id");
    case RunFolder::missing:
      return error_answer(404, "run_not_found");
    case RunFolder::present:
      break;
  }
  DsarBundle bundle = export_dsar_bundle(run_id);
  // The bundle can still report the run missing, which keeps the 404. Any other error, or a bundle
  // without a path, is a 500 with its text or dsar_export_failed.
  if (bundle.error == "run_not_found") return error_answer(404, "run_not_found");
  if (!bundle.error.empty() || bundle.export_path.empty()) {
    return error_answer(500, bundle.error.empty() ? "dsar_export_failed" : bundle.error);
  }
  Json included = text_list(bundle.included_files);
  Json event = Json::object();
  event["run_id"] = run_id;
  event["included_files"] = included;
  event["export_path"] = bundle.export_path;
  // The event records which files went into the bundle and where it was written.
  if (!append_privacy_audit_event("dsar_export", event)) {
    // Nothing is handed out that the log does not show.
    std::error_code ec;
    // Any error from the removal itself is ignored; the answer is 500 either way.
    fs::remove(bundle.export_path, ec);
    return error_answer(500, kAuditFailed);
  }
  Json b = Json::object();
  b["ok"] = true;
  b["run_id"] = run_id;
  b["export_path"] = bundle.export_path;
  b["included_files"] = included;
  return answer(200, b);
}

JsonAnswer dsar_erase_answer(const Json& request) {
  std::string run_id = run_id_of(request);
  // There is no folder check first: erase_run_data alone decides between refused, failed, deleted
  // and nothing to delete.
  RunErasure erasure = erase_run_data(run_id);
  if (erasure.refused) return error_answer(400, "invalid_run_id");
  if (!erasure.error.empty()) return error_answer(500, erasure.error);
  Json b = Json::object();
  b["ok"] = true;
  b["run_id"] = run_id;
  b["erased"] = erasure.deleted;
  // When there was nothing to erase, no event is written and the answer is 200 with erased false.
  if (!erasure.deleted) return answer(200, b);
  // The run is already gone when this fails, so the 500 reports only the missing log line.
  if (!append_privacy_audit_event("dsar_erase", Json{{"run_id", run_id}, {"erased", true}})) {
    return error_answer(500, kAuditFailed);
  }
  return answer(200, b);
}

JsonAnswer retention_run_answer(const Json& request) {
  Json result = execute_retention_run(request);
  Json event = Json::object();
  // Every branch of execute_retention_run sets these four keys, so dry runs and manual-mode runs
  // are logged too.
  for (const char* key : {"retention_days", "dry_run", "candidate_count", "deleted_count"}) event[key] = result[key];
  if (!append_privacy_audit_event("retention_run", event)) {
    // Runs already erased stay erased; only the answer turns into a 500 with audit_log_failed.
    result["ok"] = false;
    result["error"] = kAuditFailed;
  }
  // The status follows the result's ok, so erasure errors give a 500 with the full result as the
  // body.
  return answer(json_bool(result, "ok") ? 200 : 500, result);
}

const std::vector<IntegrationRoute>& integration_routes() {
  // Built once, on the first call, and returned by reference for the handler to register.
  static const std::vector<IntegrationRoute> routes = {
      {"GET", "/integration/health", integration_health_answer},
      {"GET", "/integration/metadata", integration_metadata_answer},
      {"GET", "/integration/capabilities", integration_capabilities_answer},
      {"GET", "/integration/privacy/metadata", privacy_metadata_answer},
      {"GET", "/integration/privacy/retention/status", retention_status_answer},
      {"POST", "/integration/privacy/dsar/export", dsar_export_answer},
      {"POST", "/integration/privacy/dsar/erase", dsar_erase_answer},
      {"POST", "/integration/jobs/retention/run", retention_run_answer},
  };
  return routes;
}

}  // namespace quor
