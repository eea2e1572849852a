/*
 * Serves the offer service's JSON API on a cpp-httplib server. Handler::install registers the
 * route table, the integration routes, an OPTIONS catch-all, and the pre-routing, error and
 * exception handlers. pre_route runs first on every request: it refuses foreign hosts or origins,
 * compressed bodies and unsupported methods, and it answers POSTs that announce no body. Upload
 * routes read the multipart form (read_upload), then store and extract the files in an unpublished
 * run folder (save_upload). After that they either publish and queue a run (create_run) or draft
 * synchronously (generate_offer_draft). Status, result, cancel, export and delete routes reach
 * runs by id through the run store.
 */
#include "offer/frame/http_handler.h"

#include <httplib.h>

#include <fstream>

#include "offer/composition/offer_payload.h"
#include "offer/frame/document_export.h"
#include "offer/frame/model_probe.h"
#include "offer/frame/privacy_endpoints.h"
#include "offer/frame/run_result.h"
#include "offer/frame/run_store.h"
#include "offer/frame/run_worker.h"
#include "offer/generation/offer_draft.h"
#include "offer/rendering/offer_export.h"
#include "offer/sources/extract.h"
#include "offer/sources/languages.h"
#include "offer/sources/process_memory.h"
#include "offer/sources/request_guard.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/thread_priority.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace fs = std::filesystem;
using httplib::Request;
using httplib::Response;

namespace {

// A capturing group, so handlers read the id as req.matches[1]. Only "run_" followed by digits and
// underscores matches, so any other path segment under /v2/runs finds no route.
constexpr const char* kRunIdPattern = "(run_[0-9_]+)";

void send_json(Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dump_json(body, -1), "application/json");
}

// Every error answer carries ok false and a machine code. message is added only when non-empty, so
// calls that pass "" answer with the code alone.
Json error_body(const std::string& code, const std::string& message = "") {
  Json b = Json::object();
  b["ok"] = false;
  b["error"] = code;
  if (!message.empty()) b["message"] = message;
  return b;
}

void send_error(Response& res, int status, const std::string& code, const std::string& message = "") {
  send_json(res, status, error_body(code, message));
}

void send_answer(Response& res, const JsonAnswer& answer) { send_json(res, answer.status, answer.body); }

// An absent header gives an empty key, which save_upload refuses with missing_api_key.
std::string api_key_of(const Request& req) { return trim(req.get_header_value("X-OpenAI-Key")); }

// An empty body, invalid JSON or JSON that is not an object reads as {}.
Json json_body(const Request& req) {
  auto v = parse_json(req.body);
  return v && v->is_object() ? *v : Json::object();
}

// The error_code overload returns false for a missing path or an access problem instead of
// throwing.
bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Same non-throwing form as is_dir, so a vanished result file simply reads as absent.
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Takes the extension of the last path component only, with the dot kept and lower-cased. For
// example, "dir.v2/Report.PDF" gives ".pdf", "archive.tar.gz" gives ".gz", and a leaf without a
// dot gives "".
std::string lower_extension(const std::string& name) {
  std::string leaf = name;
  size_t slash = leaf.find_last_of("/\\");
  if (slash != std::string::npos) leaf = leaf.substr(slash + 1);
  size_t dot = leaf.rfind('.');
  return dot == std::string::npos ? "" : to_lower(leaf.substr(dot));
}

// The comparison is exact and case-sensitive, so callers pass the output of lower_extension.
bool is_supported_extension(const std::string& ext) {
  for (std::string_view e : SUPPORTED_EXTENSIONS) {
    if (ext == e) return true;
  }
  return false;
}

// Truncates any existing file. Checking the stream after close reports a failed open, write or
// flush with one test.
bool write_bytes(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

// Reads the upload within the limits of the settings. On a refusal the
// answer is set and the result is false; nothing has been written.
bool read_upload(const Request& req, const httplib::ContentReader& reader, UploadForm& form, Response& res) {
  const Settings& s = settings();
  UploadLimits limits;
  limits.max_files = static_cast<size_t>(s.max_upload_files);
  limits.max_field_chars = static_cast<size_t>(s.max_field_chars);
  UploadReading reading = read_upload_form(req, reader, form, drop_invalid_utf8, limits);
  switch (reading.problem) {
    case UploadProblem::NONE:
      return true;
    case UploadProblem::UNREADABLE:
      // The server may have said why (413 past the body limit).
      if (res.status == 413) send_error(res, 413, "payload_too_large");
      else send_error(res, 400, "bad_request");
      return false;
    case UploadProblem::TOO_MANY_FILES: {
      // Too many files is answered with 413 plus a numeric limit member, so a client can show the
      // maximum.
      Json body = error_body("too_many_files", "Liikaa tiedostoja: enintään " +
                                                   std::to_string(limits.max_files) + " tiedostoa kerralla.");
      body["limit"] = limits.max_files;
      send_json(res, 413, body);
      return false;
    }
    case UploadProblem::TOO_MANY_FIELDS:
      send_error(res, 413, "payload_too_large", "Lomakkeessa on liikaa kenttiä.");
      return false;
    case UploadProblem::FIELD_TOO_LONG: {
      Json body = error_body("payload_too_large", "Kenttä " + reading.field + " on liian pitkä: enintään " +
                                                      std::to_string(limits.max_field_chars) + " merkkiä.");
      body["field"] = reading.field;
      body["limit"] = limits.max_field_chars;
      send_json(res, 413, body);
      return false;
    }
  }
  // Reached only for a problem value outside the listed cases, which counts as a refusal.
  return false;
}

// What save_upload hands back. It holds the unpublished run folder, one asset per stored supported
// file with its extracted text, and the total word count over all assets.
struct SavedUpload {
  IncomingRun run;  // published by the caller, or discarded
  SourceAssets assets;
  long long words = 0;
};

// Validates the upload, saves the supported files in a new incoming run
// folder and extracts their text. On a refusal the answer is set, the
// folder is gone and the result is empty.
std::optional<SavedUpload> save_upload(UploadForm& form, const std::string& api_key, bool legacy,
                                       Response& res) {
  // Both checks run before a folder is created, so a request without files or without a key leaves
  // nothing on disk. legacy drops the human-readable message so legacy answers carry only the
  // code.
  if (form.files.empty()) {
    send_error(res, 400, "files_required", legacy ? "" : "Lisää vähintään yksi tiedosto.");
    return std::nullopt;
  }
  if (api_key.empty()) {
    send_error(res, 400, "missing_api_key", legacy ? "" : "OpenAI API-avain puuttuu.");
    return std::nullopt;
  }
  auto run = begin_run_folder(legacy ? legacy_run_id() : new_run_id());
  if (!run) {
    send_error(res, 500, "internal_error");
    return std::nullopt;
  }
  SavedUpload saved{*run, {}, 0};
  std::vector<fs::path> written;  // where each asset's bytes are until publishing
  for (UploadedFile& file : form.files) {
    std::string name = file.name.empty() ? "file" : file.name;
    // Unsupported files are skipped without notice. The request is refused only when no supported
    // file remains.
    if (!is_supported_extension(lower_extension(name))) continue;
    std::string stored = unique_file_name(saved.run.dir / "inputs", name);
    fs::path path = saved.run.dir / "inputs" / stored;
    bool written_ok = write_bytes(path, file.data);
    std::string().swap(file.data);  // the file is on disk now; its bytes need no memory
    if (!written_ok) {
      discard_run_folder(saved.run);
      send_error(res, 500, "internal_error");
      return std::nullopt;
    }
    // written stays index-aligned with saved.assets, because the extraction loop below pairs them
    // by index.
    written.push_back(path);
    SourceAsset asset;
    asset.name = stored;
    // The bytes live under run.dir for now, but the asset records the path under final_dir, where
    // they will be once the folder is published. Extraction meanwhile reads the written paths.
    asset.path = (saved.run.final_dir / "inputs" / stored).string();
    asset.mime = mime_type_for(stored);
    saved.assets.push_back(std::move(asset));
  }
  if (saved.assets.empty()) {
    discard_run_folder(saved.run);
    send_error(res, 400, "no_supported_files",
               legacy ? "" : "Yhtään tuettua tiedostoa ei löytynyt (DOCX, PDF, TXT, MD, RTF, CSV, PPTX, XLSX).");
    return std::nullopt;
  }
  const Settings& s = settings();
  size_t text_bytes = 0;
  // text_bytes is a running total, so the request fails on the first file that pushes the sum past
  // max_upload_text_bytes. With a limit of 100 and texts of 60 and 50 bytes, the second file fails
  // with source_text_too_large. A single file past max_document_text_bytes comes back from the
  // extractor as too_large, and the answer names that file.
  for (size_t i = 0; i < saved.assets.size(); ++i) {
    SourceAsset& asset = saved.assets[i];
    ExtractedText read = extract_document_text(written[i].string(), static_cast<size_t>(s.max_document_text_bytes));
    text_bytes += read.text.size();
    if (read.too_large || text_bytes > static_cast<size_t>(s.max_upload_text_bytes)) {
      discard_run_folder(saved.run);
      Json body = read.too_large
                      ? error_body("document_too_large", "Tiedosto " + asset.name + " on liian suuri käsiteltäväksi.")
                      : error_body("source_text_too_large", "Aineistosta saatu teksti on liian laaja käsiteltäväksi.");
      if (read.too_large) body["file"] = asset.name;
      send_json(res, 413, body);
      return std::nullopt;
    }
    asset.extracted_text = std::move(read.text);
    asset.word_count = static_cast<long long>(count_words(asset.extracted_text));
    saved.words += asset.word_count;
  }
  // The 40-word minimum applies to the sum over all files, e.g. 25 + 20 words pass. Falling short
  // is refused with 422 only after all extraction is done, and the folder is discarded.
  if (saved.words < 40) {
    discard_run_folder(saved.run);
    send_error(res, 422, "insufficient_source_text",
               "Aineistosta ei saatu riittävästi tekstiä tarjousluonnoksen tuottamiseen.");
    return std::nullopt;
  }
  return saved;
}

// Missing fields default to "fi" and to the configured draft and polish models. The language is
// passed on raw, and callers normalize it themselves.
RunRequestInfo request_info(const UploadForm& form, const SourceAssets& assets) {
  RunRequestInfo info;
  info.instruction = form_value(form, "instruction", "");
  info.language = form_value(form, "language", "fi");
  info.draft_model = form_value(form, "draft_model", settings().default_draft_model);
  info.polish_model = form_value(form, "polish_model", settings().default_polish_model);
  info.source_assets = assets;
  return info;
}

void create_run(const Request& req, Response& res, const httplib::ContentReader& reader) {
  UploadForm form;
  if (!read_upload(req, reader, form, res)) return;
  std::string api_key = api_key_of(req);
  auto saved = save_upload(form, api_key, false, res);
  if (!saved) return;
  // The texts go into the manifest from the saved assets, uncopied.
  RunRequestInfo info = request_info(form, {});
  // The raw language string goes to the worker, while the state and the manifest receive the
  // normalized code.
  std::string language_received = info.language;
  info.language = normalize_language_code(language_received);

  const std::string& run_id = saved->run.run_id;
  Json state = default_run_state(run_id);
  state["stage"] = "queued";
  state["progress"] = 1;
  state["language"] = info.language;
  state["draft_model"] = info.draft_model;
  state["polish_model"] = info.polish_model;
  Json queued = Json::object();
  queued["files"] = saved->assets.size();
  queued["words"] = saved->words;
  // The run becomes visible whole, state and manifest written, and is
  // queued right after: it is never queued without a worker.
  const std::vector<std::string> manifest = creation_manifest_text(run_id, now_iso_utc(), info, saved->assets);
  // The string_views point into manifest, which lives until the end of this function.
  if (!publish_run(saved->run, state, queued, std::vector<std::string_view>(manifest.begin(), manifest.end()))) {
    return send_error(res, 500, "internal_error");
  }

  // The API key is passed only to the worker. None of the arguments given to publish_run carry it.
  OfferRunRequest run;
  run.run_id = run_id;
  run.api_key = api_key;
  run.draft_model = info.draft_model;
  run.polish_model = info.polish_model;
  // The assets are moved here, so saved->assets is empty afterwards. The file count in queued was
  // taken above, before the move.
  run.source_assets = std::move(saved->assets);
  run.instruction = info.instruction;
  run.language = language_received;
  submit_offer_run(std::move(run));

  Json body = Json::object();
  body["ok"] = true;
  body["run_id"] = run_id;
  body["status"] = "queued";
  body["stage"] = "queued";
  body["progress"] = 1;
  body["poll_after_ms"] = 1500;
  send_json(res, 200, body);
}

// Legacy synchronous path: the whole draft is produced inside the request, then finalized and
// published. If drafting throws, the folder is discarded and the exception text, with the key
// masked, becomes the error code.
void generate_offer_draft(const Request& req, Response& res, const httplib::ContentReader& reader) {
  UploadForm form;
  if (!read_upload(req, reader, form, res)) return;
  std::string api_key = api_key_of(req);
  auto saved = save_upload(form, api_key, true, res);
  if (!saved) return;
  RunRequestInfo info = request_info(form, saved->assets);
  OfferDraftResult draft;
  try {
    draft = create_offer_draft(api_key, info.draft_model, info.polish_model, saved->assets, info.instruction,
                               info.language);
  } catch (const std::exception& e) {
    discard_run_folder(saved->run);
    std::string message = e.what();
    // Only keys of 4 or more characters are masked; a 3-character key leaves the message
    // unchanged.
    if (api_key.size() >= 4) message = replace_all(message, api_key, "[hidden]");
    send_error(res, 500, message.empty() ? "internal_error" : message);
    return;
  }
  // Drafting received the raw language value. It is normalized only now, before the manifest
  // records it.
  info.language = normalize_language_code(info.language);
  FinalizedDraft done = finalize_draft(std::move(draft), saved->assets, info.instruction);
  const std::string& run_id = saved->run.run_id;
  // The folder appears once its draft is recorded in the manifest.
  if (!publish_synchronous_run(saved->run, completed_manifest(run_id, now_iso_utc(), info, done))) {
    return send_error(res, 500, "internal_error");
  }
  send_json(res, 200, result_record(run_id, done));
}

// A 404 is sent unless both a state and the run directory exist. When a result file exists but the
// state lacks result_ready, the flag is set. If that update fails, the older state is answered.
void run_status(const std::string& run_id, Response& res) {
  if (!is_valid_run_id(run_id)) return send_error(res, 400, "invalid_run_id");
  fs::path dir = run_dir_for(run_id);
  auto state = get_run_state(run_id);
  if (!state || !is_dir(dir)) return send_error(res, 404, "run_not_found");
  if (!json_bool(*state, "result_ready") && is_file(run_result_file(dir))) {
    Json patch = Json::object();
    patch["result_ready"] = true;
    if (auto updated = set_run_state(run_id, patch)) state = updated;
  }
  Json body = Json::object();
  body["ok"] = true;
  body["run"] = *state;
  body["last_event"] = last_run_event(dir);
  send_json(res, 200, body);
}

// A non-empty result object is answered directly, without reading the state. Otherwise the status
// decides: queued or running gives 409 run_not_completed, and cancelled gives 409 run_cancelled.
// Anything else gives 500 run_failed, including a completed run whose result file is missing.
void run_result(const std::string& run_id, Response& res) {
  if (!is_valid_run_id(run_id)) return send_error(res, 400, "invalid_run_id");
  Json result = read_json_or_null(run_result_file(run_dir_for(run_id)));
  if (result.is_object() && !result.empty()) return send_json(res, 200, result);
  auto state = get_run_state(run_id);
  if (!state) return send_error(res, 404, "run_not_found");
  std::string status = json_text(*state, "status");
  Json body;
  int code = 500;
  if (status == "queued" || status == "running") {
    code = 409;
    body = error_body("run_not_completed", "Generointi on vielä käynnissä.");
  } else if (status == "cancelled") {
    code = 409;
    body = error_body("run_cancelled", "Generointi peruttiin.");
  } else {
    body = error_body("run_failed", "Generointi epäonnistui.");
  }
  body["run"] = *state;
  send_json(res, code, body);
}

void cancel_run(const std::string& run_id, Response& res) {
  if (!is_valid_run_id(run_id)) return send_error(res, 400, "invalid_run_id");
  auto state = get_run_state(run_id);
  if (!state) return send_error(res, 404, "run_not_found");
  std::string status = json_text(*state, "status");
  Json body = Json::object();
  body["ok"] = true;
  body["run_id"] = trim(run_id);
  // A finished run gets 200 with its own status, and no cancel is requested.
  if (status == "failed" || status == "cancelled" || status == "completed") {
    body["status"] = status;
    body["message"] = "Run on jo päättynyt.";
    return send_json(res, 200, body);
  }
  request_run_cancel(run_id);
  append_run_event(run_id, "cancel_requested");
  // The state is re-read so the answer shows what the store now holds. Empty fields fall back to
  // "running" and "cancelling", which also covers a state that has vanished meanwhile.
  Json now = get_run_state(run_id).value_or(Json::object());
  std::string new_status = json_text(now, "status");
  std::string stage = json_text(now, "stage");
  body["status"] = new_status.empty() ? "running" : new_status;
  body["stage"] = stage.empty() ? "cancelling" : stage;
  body["cancel_requested"] = true;
  send_json(res, 200, body);
}

// Blank means null, text that is empty after white-space normalization, false, zero, or an empty
// array or object. For example, a price of 0 or "  " both count as missing.
bool value_is_blank(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return normalize_whitespace(value.get<std::string>()).empty();
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  return value.empty();
}

// Keys of REQUIRED_PRICING_KEYS whose value is absent or blank; all three
// when the record is absent or not an object.
Json missing_pricing_keys(const Json& payload) {
  Json missing = Json::array();
  const Json* pricing = payload.contains("pricing_placeholders") ? &payload["pricing_placeholders"] : nullptr;
  // Only the key of each REQUIRED_PRICING_KEYS entry is used here; the paired placeholder is
  // ignored.
  for (const auto& [key, placeholder] : REQUIRED_PRICING_KEYS) {
    std::string k(key);
    if (!pricing || !pricing->is_object() || !pricing->contains(k) || value_is_blank((*pricing)[k])) {
      missing.push_back(k);
    }
  }
  return missing;
}

// Validated export input: the trimmed run id, the approved payload, and the trimmed
// template_variant, which is empty when absent.
struct ExportRequest {
  std::string run_id;
  Json approved;  // object
  std::string template_variant;
};

// Renders and records the export; the manifest is touched only on success.
void export_docx(const ExportRequest& ex, const Json& normalized, bool v2, Response& res) {
  fs::path dir = run_dir_for(ex.run_id);
  // Held to the end: a deletion waits for the export, and an export that
  // comes after a deletion finds no run.
  RunFolderLock folder_lock(ex.run_id);
  if (!run_exists(ex.run_id)) return send_error(res, 404, "run_not_found");
  // Failure is either an error text or an empty docx_path. The latter is reported as
  // docx_generation_failed.
  DocxExport out = export_offer_docx(dir, normalized);
  if (!out.error.empty() || out.docx_path.empty()) {
    std::string error = out.error.empty() ? "docx_generation_failed" : out.error;
    // A work plan over the page limit: the answer carries the check's record.
    Json v = v2 ? read_json_or_null(dir / "work_plan_page_validation.json") : Json();
    // The validation record is attached only when its status is failed and its message equals the
    // export error. Otherwise a plain error answer is sent.
    if (json_text(v, "status") == "failed" && json_text(v, "message") == error) {
      Json body = error_body(error);
      body["work_plan_page_validation"] = v;
      return send_json(res, 500, body);
    }
    return send_error(res, 500, error);
  }
  // validation stays JSON null unless this is v2 and a non-empty record exists. The manifest
  // record gets it either way, and v2 answers include it even when null.
  Json validation = nullptr;
  if (v2) {
    Json v = read_json_or_null(dir / "work_plan_page_validation.json");
    if (v.is_object() && !v.empty()) validation = v;
  }
  Json record = offer_export_manifest_record(ex.run_id, out.docx_path, settings().template_path.string(),
                                             ex.template_variant, v2 ? "v2" : "", validation);
  set_run_manifest_member(ex.run_id, "export", record);
  Json body = Json::object();
  body["ok"] = true;
  body["run_id"] = ex.run_id;
  body["docx_path"] = out.docx_path;
  body["default_file_name"] = fs::path(out.docx_path).filename().string();
  // A fixed label, independent of template_path and template_variant.
  body["template_used"] = "tarjouspohja_v1";
  if (v2) body["work_plan_page_validation"] = validation;
  send_json(res, 200, body);
}

// Checks run in this order: run id, approved_payload being an object, then review_approved being
// exactly true. A missing approved_payload becomes {}, so it fails the review check rather than
// the object check. The string "true" is also refused.
std::optional<ExportRequest> export_request(const std::string& run_id, const Json& body, Response& res) {
  if (!is_valid_run_id(run_id)) {
    send_error(res, 400, "invalid_run_id");
    return std::nullopt;
  }
  ExportRequest ex;
  ex.run_id = trim(run_id);
  ex.approved = body.contains("approved_payload") ? body["approved_payload"] : Json::object();
  if (!ex.approved.is_object()) {
    send_error(res, 400, "approved_payload_required");
    return std::nullopt;
  }
  if (!ex.approved.contains("review_approved") || ex.approved["review_approved"] != true) {
    send_error(res, 400, "review_not_approved", "Tarjousluonnos pitää hyväksyä review-vaiheessa ennen vientiä.");
    return std::nullopt;
  }
  ex.template_variant = trim(json_text(body, "template_variant"));
  return ex;
}

// v2 order: the content of the normalized payload is checked first, then the pricing keys of the
// approved payload as sent. The legacy route checks the two in reverse order and uses its own
// codes.
void export_run_docx(const std::string& run_id, const Request& req, Response& res) {
  auto ex = export_request(run_id, json_body(req), res);
  if (!ex) return;
  Json normalized = to_json(normalize_offer_payload(ex->approved, EXPORT_FALLBACK_TITLE));
  if (!payload_has_content_sections(normalized)) {
    return send_error(res, 400, "empty_offer_payload", "Hyväksytyssä payloadissa ei ole sisältöä vietäväksi Wordiin.");
  }
  Json missing = missing_pricing_keys(ex->approved);
  if (!missing.empty()) {
    Json body = error_body("pricing_placeholders_missing",
                           "Pakolliset hinnoittelun placeholder-kentät puuttuvat hyväksytystä payloadista.");
    body["missing_keys"] = missing;
    return send_json(res, 400, body);
  }
  export_docx(*ex, normalized, true, res);
}

void export_offer_docx_legacy(const Request& req, Response& res) {
  Json body = json_body(req);
  // The legacy route takes the run id from the body's run_id rather than from the path.
  auto ex = export_request(trim(json_text(body, "run_id")), body, res);
  if (!ex) return;
  Json missing = missing_pricing_keys(ex->approved);
  if (!missing.empty()) {
    Json answer = error_body("missing_pricing_placeholders");
    answer["missing_keys"] = missing;
    return send_json(res, 400, answer);
  }
  Json normalized = to_json(normalize_offer_payload(ex->approved, EXPORT_FALLBACK_TITLE));
  if (!payload_has_content_sections(normalized)) {
    return send_error(res, 400, "empty_offer_payload",
                      "Hyvaksytty luonnos on tyhja. Luo uusi luonnos tai taydenna sisalto ennen vientia.");
  }
  export_docx(*ex, normalized, false, res);
}

void delete_run_data(const Request& req, Response& res) {
  // A refused erasure maps to 400 invalid_run_id. Any other error text becomes the code of a 500.
  RunErasure erasure = erase_run_data(trim(json_text(json_body(req), "run_id")));
  if (erasure.refused) return send_error(res, 400, "invalid_run_id");
  if (!erasure.error.empty()) return send_error(res, 500, erasure.error);
  Json body = Json::object();
  body["ok"] = true;
  body["deleted"] = erasure.deleted;
  send_json(res, 200, body);
}

void health_live(Response& res) {
  Json body = Json::object();
  body["ok"] = true;
  body["service"] = "quor-sales";
  body["alive"] = true;
  body["time"] = now_iso_utc();
  send_json(res, 200, body);
}

// The status is always 200, and readiness is carried in ok, ready and template_ok. A caller must
// read the body, not the status.
void health_ready(Response& res) {
  TemplateReadiness check = check_template_placeholders(settings().template_path);
  Json body = Json::object();
  body["ok"] = check.ok();
  body["service"] = "quor-sales";
  body["ready"] = check.ok();
  body["template_ok"] = check.ok();
  body["details"] = template_details(check);
  send_json(res, 200, body);
}

void health_with_probe(const Request& req, Response& res) {
  TemplateReadiness check = check_template_placeholders(settings().template_path);
  std::string api_key = api_key_of(req);
  ModelProbe probe;
  // Without a key the model probe is skipped, and the detail says missing_api_key. Masking applies
  // only to keys of 4 or more characters.
  if (api_key.empty()) {
    probe.detail = "missing_api_key";
  } else {
    probe = probe_chat_model(api_key);
    if (probe.ok) {
      probe.detail = "ok";
    } else {
      if (api_key.size() >= 4) probe.detail = replace_all(probe.detail, api_key, "[hidden]");
      if (probe.detail.empty()) probe.detail = "error";
    }
  }
  Json body = Json::object();
  body["ok"] = check.ok();
  body["openai_ok"] = probe.ok;
  body["template_ok"] = check.ok();
  Json details = template_details(check);
  details["openai_detail"] = probe.detail;
  body["details"] = details;
  send_json(res, 200, body);
}

// Fills the body of an error answer that no handler wrote.
void fill_error_answer(Response& res) {
  // A body a handler already wrote is kept. Otherwise the status picks the code: an unmatched
  // path's 404 becomes not_found, any 5xx such as 502 becomes 500 internal_error, and other
  // statuses like 405 keep their status with request_failed.
  if (!res.body.empty()) return;
  switch (res.status) {
    case 404:
      return send_error(res, 404, "not_found");
    case 413:
      return send_error(res, 413, "payload_too_large");
    case 501:
      return send_error(res, 501, "not_implemented");
    case 400:
      return send_error(res, 400, "bad_request");
    default:
      if (res.status >= 500) return send_error(res, 500, "internal_error");
      return send_error(res, res.status, "request_failed");
  }
}

// Every handler answers 500 internal_error, without paths or traces, on an
// unexpected failure.
void answer_internal_error(Response& res) {
  // A handler may have set a content type before throwing. Erasing it leaves only the JSON type
  // set by send_error.
  res.headers.erase("Content-Type");
  send_error(res, 500, "internal_error");
}

// The catch-all covers any thrown value, not only std::exception.
httplib::Server::Handler guarded(std::function<void(const Request&, Response&)> fn) {
  return [fn](const Request& req, Response& res) {
    try {
      fn(req, res);
    } catch (...) {
      answer_internal_error(res);
    }
  };
}

httplib::Server::HandlerWithContentReader guarded_upload(
    std::function<void(const Request&, Response&, const httplib::ContentReader&)> fn) {
  return [fn](const Request& req, Response& res, const httplib::ContentReader& reader) {
    // Reading, storing and extracting an upload is bulk work, like a run:
    // it yields to the requests that only read.
    lower_thread_priority(BACKGROUND_NICE);
    try {
      fn(req, res, reader);
    } catch (...) {
      answer_internal_error(res);
    }
  };
}

// The run id of /v2/runs/<run_id><suffix>, when the path has that form.
std::optional<std::string> run_id_in_path(const std::string& path, const std::string& suffix) {
  const std::string prefix = "/v2/runs/";
  if (!starts_with(path, prefix) || !ends_with(path, suffix)) return std::nullopt;
  // Guards against a prefix and suffix that overlap. "/v2/runs/cancel" starts with the prefix and
  // ends with "/cancel", but at 15 characters it is shorter than 9 + 7, so there is no id.
  if (path.size() < prefix.size() + suffix.size()) return std::nullopt;
  std::string id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  // An id with surrounding spaces is refused rather than trimmed.
  if (id != trim(id) || !is_valid_run_id(id)) return std::nullopt;
  return id;
}

// A POST that announces no body (no Content-Length, not chunked) is answered
// here with an empty body, instead of waiting for a body that never comes.
void answer_bodiless_post(const Request& req, Response& res) {
  const std::string& path = req.path;
  if (path == "/v2/runs") return send_error(res, 400, "files_required", "Lisää vähintään yksi tiedosto.");
  if (path == "/generate-offer-draft") return send_error(res, 400, "files_required");
  // Routes that take a JSON body run their usual handler, and json_body reads the empty body as
  // {}. Upload routes answer files_required at once.
  if (path == "/export-offer-docx") return export_offer_docx_legacy(req, res);
  if (path == "/health") return health_with_probe(req, res);
  if (path == "/delete-run-data") return delete_run_data(req, res);
  if (auto id = run_id_in_path(path, "/cancel")) return cancel_run(*id, res);
  if (auto id = run_id_in_path(path, "/export-docx")) return export_run_docx(*id, req, res);
  // Integration POST routes receive an empty object as their input.
  for (const IntegrationRoute& route : integration_routes()) {
    if (route.method == "POST" && route.path == path) return send_answer(res, route.answer(Json::object()));
  }
  send_error(res, 404, "not_found");
}

// Requests a web page may have sent are refused before anything happens;
// a web page's reads get no CORS headers, so its browser keeps the answer
// from it.
bool refused_at_door(const Request& req, Response& res) {
  // The allow headers are also stripped when the check passes but an Origin header is not allowed.
  // A foreign page's GET then proceeds, but without the default CORS headers.
  DoorCheck check = check_at_door(req, listening_port(), settings().allowed_origins);
  if (check == DoorCheck::HOST_NOT_ALLOWED || check == DoorCheck::ORIGIN_NOT_ALLOWED ||
      (req.has_header("Origin") && !is_allowed_origin(req.get_header_value("Origin"), settings().allowed_origins))) {
    for (const char* name : {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                             "Access-Control-Allow-Headers"}) {
      res.headers.erase(name);
    }
  }
  switch (check) {
    case DoorCheck::PASS:
      return false;
    case DoorCheck::HOST_NOT_ALLOWED:
      send_error(res, 403, "host_not_allowed", "Palvelu vastaa vain paikallisiin osoitteisiin.");
      return true;
    case DoorCheck::ORIGIN_NOT_ALLOWED:
      send_error(res, 403, "origin_not_allowed", "Verkkosivu ei voi käyttää paikallista palvelua.");
      return true;
    case DoorCheck::COMPRESSED_BODY:
      send_error(res, 415, "unsupported_content_encoding", "Pakattua pyyntöä ei tueta.");
      return true;
  }
  // Reached only for a check value outside the listed cases, which lets the request through.
  return false;
}

// The door check comes before the method check, so a foreign page is refused with 403 whatever its
// method. Only POSTs with neither Content-Length nor chunked encoding are answered here.
// Everything else, OPTIONS included, goes on to routing.
httplib::Server::HandlerResponse pre_route(const Request& req, Response& res) {
  if (refused_at_door(req, res)) return httplib::Server::HandlerResponse::Handled;
  if (req.method != "GET" && req.method != "POST" && req.method != "OPTIONS") {
    send_error(res, 501, "not_implemented");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (req.method == "POST" && !req.has_header("Content-Length") &&
      to_lower(req.get_header_value("Transfer-Encoding")).find("chunked") == std::string::npos) {
    // Pre-routing is not wrapped by guarded, so exceptions are caught here instead.
    try {
      answer_bodiless_post(req, res);
    } catch (...) {
      answer_internal_error(res);
    }
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void openapi_document(const Request&, Response& res) {
  res.status = 200;
  res.set_content(std::string(offer_openapi_document()), "application/json");
}

using PlainHandler = void (*)(const Request&, Response&);
using UploadHandler = void (*)(const Request&, Response&, const httplib::ContentReader&);

// One table entry. Each entry sets exactly one of plain or upload, and install registers upload
// entries as content-reader POSTs.
struct Route {
  ApiRoute api;
  PlainHandler plain = nullptr;    // GET, and POST with a JSON body
  UploadHandler upload = nullptr;  // POST with a multipart body
};

// The handler's own routes; "{run_id}" is a run id (kRunIdPattern).
const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {{"GET", "/openapi.json"}, openapi_document},
      {{"GET", "/health/live"}, [](const Request&, Response& res) { health_live(res); }},
      {{"GET", "/health/ready"}, [](const Request&, Response& res) { health_ready(res); }},
      {{"GET", "/v2/runs/{run_id}/result"},
       [](const Request& req, Response& res) { run_result(req.matches[1].str(), res); }},
      {{"GET", "/v2/runs/{run_id}"}, [](const Request& req, Response& res) { run_status(req.matches[1].str(), res); }},
      {{"POST", "/v2/runs"}, nullptr,
       [](const Request& req, Response& res, const httplib::ContentReader& reader) {
         // The memory call runs after the handler returns normally, whether it answered success or
         // a refusal.
         create_run(req, res, reader);
         return_free_memory_when_quiet();
       }},
      {{"POST", "/v2/runs/{run_id}/cancel"},
       [](const Request& req, Response& res) { cancel_run(req.matches[1].str(), res); }},
      {{"POST", "/v2/runs/{run_id}/export-docx"},
       [](const Request& req, Response& res) { export_run_docx(req.matches[1].str(), req, res); }},
      {{"POST", "/generate-offer-draft"}, nullptr,
       [](const Request& req, Response& res, const httplib::ContentReader& reader) {
         generate_offer_draft(req, res, reader);
         return_free_memory_when_quiet();
       }},
      {{"POST", "/export-offer-docx"}, export_offer_docx_legacy},
      {{"POST", "/health"}, health_with_probe},
      {{"POST", "/delete-run-data"}, delete_run_data},
  };
  return table;
}

// The server's pattern of a route path: points are literal and "{run_id}"
// becomes kRunIdPattern.
std::string route_pattern(std::string_view path) {
  return replace_all(replace_all(std::string(path), ".", "\\."), "{run_id}", kRunIdPattern);
}

}  // namespace

// Scans by lead byte: below 0x80 is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4. A
// complete sequence that passes is_valid_utf8 is kept whole. Otherwise only the lead byte is
// dropped and scanning resumes at the next byte. A stray continuation byte such as 0x80 gets
// length 0 and is dropped, and so is a lead byte with too few bytes left after it.
std::string drop_invalid_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len > 0 && i + len <= bytes.size()) {
      std::string_view seq(bytes.data() + i, len);
      if (is_valid_utf8(seq)) {
        out.append(seq);
        i += len;
        continue;
      }
    }
    ++i;
  }
  return out;
}

// Lists the table routes, then the integration routes, then OPTIONS *, in the same order install
// registers them.
std::vector<ApiRoute> offer_api_routes() {
  std::vector<ApiRoute> out;
  for (const Route& route : routes()) out.push_back(route.api);
  for (const IntegrationRoute& route : integration_routes()) out.push_back({route.method, route.path});
  out.push_back({"OPTIONS", "*"});
  return out;
}

void Handler::install(httplib::Server& server) const {
  server.set_default_headers({
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "Content-Type, X-OpenAI-Key"},
  });
  // Each connection serves a single request and is then closed.
  server.set_keep_alive_max_count(1);
  // Bodies past this limit are refused by the server with 413. read_upload and fill_error_answer
  // turn that into payload_too_large.
  server.set_payload_max_length(static_cast<size_t>(settings().max_request_body_bytes));
  serve_connections_on_own_threads(server, settings().read_timeout_seconds);

  // Upload entries need the content-reader form of Post. Other entries are registered by their
  // method.
  for (const Route& route : routes()) {
    std::string pattern = route_pattern(route.api.path);
    if (route.upload) {
      server.Post(pattern, guarded_upload(route.upload));
    } else if (route.api.method == "GET") {
      server.Get(pattern, guarded(route.plain));
    } else {
      server.Post(pattern, guarded(route.plain));
    }
  }
  for (const IntegrationRoute& route : integration_routes()) {
    std::string path(route.path);
    // GET integration routes always receive an empty object as input, while POST routes receive
    // the parsed body.
    if (route.method == "GET") {
      server.Get(path, guarded([&route](const Request&, Response& res) {
                   send_answer(res, route.answer(Json::object()));
                 }));
    } else {
      server.Post(path, guarded([&route](const Request& req, Response& res) {
                    send_answer(res, route.answer(json_body(req)));
                  }));
    }
  }

  // OPTIONS on any path answers 204 with no body. It carries the default CORS headers unless
  // refused_at_door removed them.
  server.Options(".*", [](const Request&, Response& res) {
    res.status = 204;
    res.set_header("Content-Type", "application/json");
  });
  server.set_pre_routing_handler(pre_route);

  server.set_error_handler([](const Request&, Response& res) { fill_error_answer(res); });
  // The exception handler clears any partly written body before sending the plain 500 answer.
  server.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
    res.body.clear();
    send_error(res, 500, "internal_error");
  });
}

}  // namespace quor
