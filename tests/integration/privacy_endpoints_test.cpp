/*
 * Exercises the service's integration and privacy endpoints over HTTP: health, metadata and
 * capabilities as shaped by the manifest file, retention status and the retention job, DSAR export
 * and erase, refusal of run ids that do not name a run inside the runs folder, and the privacy
 * audit log. Helpers write run folders straight into the runs folder, dated by the state file, the
 * manifest or only the folder's modification time, so the service meets runs it did not create.
 * Live runs come from the OfferServiceTest fixture, whose hold and release keep one run running
 * and later ones queued. Each privacy action is checked in its answer, on disk and in the audit
 * log read back line by line.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "offer/frame/integration_manifest.h"
#include "offer/sources/clock.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"
#include "offer/sources/zip_archive.h"
#include "offer_service_fixture.h"

namespace quor {
namespace {

// The creation time of a run made `days` ago, as the run store writes it.
std::string days_ago(double days) { return iso_from_seconds(now_seconds() - days * 86400.0); }

// Rewrites the UTC offset +00:00 as Z, the other spelling of the same instant; the status test
// plants a manifest time in this form and expects it back in the +00:00 form.
std::string with_z(std::string iso) { return replace_all(iso, "+00:00", "Z"); }

// Binary mode and truncation, so the file holds exactly text with no newline translation.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class PrivacyEndpointsTest : public OfferServiceTest {
 protected:
  // Sends the JSON as the raw request body; callers read status and body from the result
  // themselves.
  httplib::Result post(const std::string& path, const Json& body) {
    return service_->client().Post(path, body.dump(), "application/json");
  }
  Json get(const std::string& path) { return body_of(service_->client().Get(path)); }

  // The path the privacy metadata reports and the tests read back.
  fs::path audit_log() const { return root_ / "data" / "audit" / "privacy-audit.jsonl"; }

  // Every line of the audit log; each must be one whole JSON object.
  std::vector<Json> audit_lines() {
    std::vector<Json> lines;
    std::ifstream in(audit_log());
    // Each line is parsed on its own, so a line torn by interleaved writes fails its expectation
    // and is left out of the result, which also changes the counts the tests check.
    for (std::string line; std::getline(in, line);) {
      auto v = parse_json(line);
      EXPECT_TRUE(v && v->is_object()) << "torn audit line: " << line;
      if (v) lines.push_back(*v);
    }
    return lines;
  }

  // A finished run of an earlier process: its folder with a state and a
  // manifest carrying the given creation times (null: no such file), and the
  // folder's modification time set `folder_age_days` back.
  fs::path plant_run(const std::string& id, const Json& state_created_at, const Json& manifest_created_at = nullptr,
                     std::optional<double> folder_age_days = std::nullopt) {
    // Writing under the runs folder directly, as an earlier process would have, bypasses the
    // service's run creation.
    fs::path dir = service_->runs_dir() / id;
    fs::create_directories(dir / "inputs");
    // A null time leaves that file out; any other JSON value, even text that is not a time, is
    // written as given.
    if (!state_created_at.is_null()) {
      Json state = {{"run_id", id}, {"status", "completed"}, {"stage", "completed"},
                    {"progress", 100},  {"created_at", state_created_at}};
      write_text(dir / "state.json", state.dump(2));
    }
    if (!manifest_created_at.is_null()) {
      write_text(dir / "run_manifest.json", Json{{"run_id", id}, {"created_at", manifest_created_at}}.dump(2));
    }
    // The folder time is set last, because creating the files above moves the folder's
    // modification time to now; 60 days puts it 5,184,000 seconds back.
    if (folder_age_days) {
      auto when = std::chrono::system_clock::now() -
                  std::chrono::duration_cast<std::chrono::system_clock::duration>(
                      std::chrono::duration<double>(*folder_age_days * 86400.0));
      fs::last_write_time(dir, std::chrono::file_clock::from_sys(when));
    }
    return dir;
  }

  // Backdates the creation time in the state file of a live run.
  void backdate_state(const std::string& id, double days) {
    fs::path file = service_->runs_dir() / id / "state.json";
    // The whole state file is read, edited and written back.
    Json state = *read_json_file(file);
    state["created_at"] = days_ago(days);
    write_text(file, state.dump(2));
  }

  // A folder outside the runs folder, reachable from it through a symbolic
  // link named like a run.
  fs::path plant_symlinked_run(const std::string& id) {
    fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    // The outside state carries a very old creation time, so following the link would make it a
    // retention candidate; secret.docx shows whether anything outside was removed.
    write_text(outside / "state.json", R"({"created_at": "2001-01-01T00:00:00+00:00"})");
    write_text(outside / "secret.docx", "keep me");
    // The link has a valid-looking run name, so only the service's check of where it leads keeps
    // it out.
    fs::create_directory_symlink(outside, service_->runs_dir() / id);
    return outside;
  }

  // The runs in dir; the service's own folders of runs being created or
  // deleted (.incoming, .deleted) are not runs.
  static std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      // Any name starting with a dot is skipped; symbolic links and plain files count as names.
      if (name.front() != '.') names.insert(name);
    }
    return names;
  }
};

// The six capabilities the metadata lists when no usable manifest sets them, in the order the
// answers give them.
Json default_capabilities() {
  return Json::array({"user_role_management_via_auth", "shared_openai_key", "release_feed_check", "docs_ingest",
                      "offer_generation", "docx_export"});
}

TEST_F(PrivacyEndpointsTest, IntegrationDescriptionsFollowTheManifestFile) {
  // The host is given with surrounding spaces; the expected feed URL below shows it trimmed.
  service_->env["QUOR_SALES_RELEASE_FEED_HOST"] = " feeds.example.test ";
  start();

  // Without the template file health is not ok; copying it in turns health ok on the next request
  // with no restart.
  Json health = get("/integration/health");
  EXPECT_EQ(health["ok"], false);
  EXPECT_EQ(health["service"], "quor-sales");
  EXPECT_NE(json_text(health, "time").find("+00:00"), std::string::npos);
  EXPECT_EQ(health["template_ok"], false);
  EXPECT_EQ(health["details"], (Json{{"template_path", (root_ / "res" / "Tarjouspohja.docx").string()},
                                     {"template_exists", false},
                                     {"missing_placeholders", Json::array()}}));
  fs::copy_file(fs::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx", root_ / "res" / "Tarjouspohja.docx");
  health = get("/integration/health");
  EXPECT_EQ(health["ok"], true);
  EXPECT_EQ(health["template_ok"], true);
  EXPECT_EQ(health["details"]["template_exists"], true);

  Json endpoints = supported_integration_endpoints();
  // Sixteen endpoints with health first; the expected answers below embed this same object.
  ASSERT_EQ(endpoints.size(), 16u);
  EXPECT_EQ(endpoints.begin().key(), "health");
  EXPECT_EQ(endpoints["v2_run_status"], "/v2/runs/<run_id>");
  EXPECT_EQ(endpoints["delete_run_data"], "/delete-run-data");

  // No manifest file: the defaults, with the release feed on the set host.
  Json metadata = {{"app_id", "quor-sales"},
                   {"display_name", "Quor-Sales"},
                   {"phase", "partial"},
                   {"capabilities", default_capabilities()},
                   {"release_feed", "https://feeds.example.test/quor-sales/latest-mac.yml"},
                   {"health_endpoint", "/integration/health"},
                   {"supported_endpoints", endpoints}};
  // Comparing dumps checks key order as well as values.
  EXPECT_EQ(get("/integration/metadata").dump(), metadata.dump());
  Json capabilities = {{"ok", true},
                       {"app_id", "quor-sales"},
                       {"display_name", "Quor-Sales"},
                       {"owner_team", "Quor Apps"},
                       {"phase", "partial"},
                       {"capabilities", default_capabilities()},
                       {"health_endpoint", "/integration/health"},
                       {"release_feed", "https://feeds.example.test/quor-sales/latest-mac.yml"},
                       {"docs_sources", {"README.md", "docs"}},
                       {"required_secrets", {"AUTH_BASE_URL", "OPENAI_API_KEY_SHARED"}},
                       {"supported_endpoints", endpoints}};
  EXPECT_EQ(get("/integration/capabilities").dump(), capabilities.dump());

  // The file is read afresh for every request; an unusable one gives the defaults.
  fs::path manifest = root_ / "res" / ".quor-admin" / "capabilities.json";
  fs::create_directories(manifest.parent_path());
  // An empty object, text that is not JSON, an array and a string each yield exactly the default
  // metadata.
  for (const char* unusable : {"{}", "not json", "[1, 2]", "\"text\""}) {
    write_text(manifest, unusable);
    EXPECT_EQ(get("/integration/metadata").dump(), metadata.dump()) << unusable;
  }
  // A usable manifest with wrong-typed fields: app_id is taken, display_name and owner_team keep
  // their defaults, the numeric phase falls back to partial, the non-list capabilities and absent
  // docs_sources become empty lists and the absent release_feed an empty string;
  // supported_endpoints stays the built-in list.
  write_text(manifest, R"({"app_id": "quor-sales-test", "capabilities": "not a list", "phase": 3})");
  Json partial = get("/integration/capabilities");
  EXPECT_EQ(partial["app_id"], "quor-sales-test");
  EXPECT_EQ(partial["display_name"], "Quor-Sales");
  EXPECT_EQ(partial["owner_team"], "Quor Apps");
  EXPECT_EQ(partial["phase"], "partial");
  EXPECT_EQ(partial["capabilities"], Json::array());
  EXPECT_EQ(partial["docs_sources"], Json::array());
  EXPECT_EQ(partial["release_feed"], "");
  EXPECT_EQ(partial["supported_endpoints"], endpoints);

  // The manifest this service ships describes it, endpoints included.
  fs::copy_file(fs::path(QUOR_BINARY_DIR) / "resources" / ".quor-admin" / "capabilities.json", manifest,
                fs::copy_options::overwrite_existing);
  // The shipped file's endpoints entry must equal the list the service builds, and each field the
  // service answers must match the file.
  Json shipped = *read_json_file(manifest);
  EXPECT_EQ(shipped["endpoints"], endpoints);
  Json answered = get("/integration/capabilities");
  for (const char* key : {"app_id", "display_name", "owner_team", "phase", "capabilities", "health_endpoint",
                          "release_feed", "docs_sources", "required_secrets"}) {
    EXPECT_EQ(answered[key], shipped[key]) << key;
  }
  // Every default capability must also be in the shipped list.
  for (const Json& c : default_capabilities()) {
    EXPECT_NE(std::find(shipped["capabilities"].begin(), shipped["capabilities"].end(), c),
              shipped["capabilities"].end())
        << c;
  }
}

TEST_F(PrivacyEndpointsTest, PrivacyMetadataAndRetentionStatusWithAConfiguredPeriod) {
  service_->env["QUOR_SALES_RETENTION_DAYS"] = "30";
  start();
  fs::path data = root_ / "data";
  Json expected = {
      {"ok", true},
      {"app_id", "quor-sales"},
      {"data_categories", {"auth_identity", "uploaded_rfp_material", "generated_offer_draft", "exported_docx",
                           "run_state_and_events", "audit_and_error_logs"}},
      {"storage",
       {{"local_paths", {(data / "inputs").string(), (data / "outputs").string(), (data / "outputs" / "runs").string()}},
        {"remote_processors", {"OpenAI API", "Auth service"}}}},
      {"retention",
       {{"mode", "days_based"}, {"retention_days", 30}, {"delete_ui_supported", true}, {"retention_job_supported", true}}},
      {"dsar", {{"export_supported", true}, {"erase_supported", true}}},
      {"audit",
       {{"run_events_logged", true}, {"state_logged", true}, {"privacy_audit_log", audit_log().string()}}}};
  // The expected storage paths all lie under the service's data folder, and the audit entry names
  // the log file.
  EXPECT_EQ(get("/integration/privacy/metadata").dump(), expected.dump());

  Json empty = {{"ok", true},
                {"mode", "days_based"},
                {"retention_days", 30},
                {"run_count", 0},
                {"oldest_run_at", nullptr},
                {"newest_run_at", nullptr},
                {"delete_ui_supported", true},
                {"retention_job_supported", true}};
  // With no runs the count is zero and both timestamps are null.
  EXPECT_EQ(get("/integration/privacy/retention/status").dump(), empty.dump());

  std::string newest = days_ago(2);
  // run_1 is dated by its state, run_2 only by a manifest in the Z form, run_3 only by its folder
  // time, and run_4 by a state time that is not a date beside a 10-day-old folder.
  plant_run("run_1", days_ago(40));
  plant_run("run_2", nullptr, with_z(newest));
  plant_run("run_3", nullptr, nullptr, 60.0);  // known only by its folder's time
  plant_run("run_4", "kesäkuussa", nullptr, 10.0);
  plant_symlinked_run("run_5");                // not a run: leads outside
  // The service does not take run_x as a run id, so the folder is not counted.
  fs::create_directories(service_->runs_dir() / "run_x");  // not a run id
  Json status = get("/integration/privacy/retention/status");
  // Four runs: neither the symbolic link nor run_x counts.
  EXPECT_EQ(status["run_count"], 4);
  // The oldest is run_3 at 60 days; only the first 16 characters, date, hour and minute, are
  // compared, since the folder time and days_ago(60) are computed at slightly different moments.
  EXPECT_EQ(json_text(status, "oldest_run_at").substr(0, 16), days_ago(60).substr(0, 16));
  // The newest is run_2's manifest time, given back in the +00:00 form in which newest was made.
  EXPECT_EQ(status["newest_run_at"], newest);

  // Days that are not positive fall back to the configured period.
  for (Json days : {Json(0), Json(-3), Json("x"), Json(nullptr)}) {
    auto r = post("/integration/jobs/retention/run", {{"retention_days", days}});
    ASSERT_EQ(r->status, 200) << days;
    Json result = body_of(r);
    EXPECT_EQ(result["retention_days"], 30) << days;
    EXPECT_EQ(result["dry_run"], true);
    EXPECT_EQ(result["candidate_runs"], Json({"run_1", "run_3"})) << days;
  }
}

TEST_F(PrivacyEndpointsTest, RetentionDryRunThenRealRunOverRunsOfKnownAges) {
  start();
  // No period configured and none asked: nothing is examined, yet the run is logged.
  auto manual = post("/integration/jobs/retention/run", Json::object());
  ASSERT_EQ(manual->status, 200);
  // This answer has no candidate_runs or errors fields, unlike the days-based answer below; the
  // dump comparison holds it to exactly these keys.
  EXPECT_EQ(body_of(manual).dump(), (Json{{"ok", true},
                                          {"mode", "manual_delete"},
                                          {"retention_days", nullptr},
                                          {"dry_run", true},
                                          {"candidate_count", 0},
                                          {"deleted_count", 0},
                                          {"deleted_runs", Json::array()}})
                                        .dump());
  // audit_lines re-reads the file on every call.
  ASSERT_EQ(audit_lines().size(), 1u);
  EXPECT_EQ(audit_lines()[0]["action"], "retention_run");
  EXPECT_EQ(audit_lines()[0]["data"].dump(),
            R"({"retention_days":null,"dry_run":true,"candidate_count":0,"deleted_count":0})");

  // Ages against 30 days: run_1 at 40 and run_2 at 31 by manifest are over, run_3 at 5 is under,
  // run_4 at 60 by folder is over, run_5 has an unreadable state time and a fresh folder, and
  // run_6 is 29.9 by state though 90 by manifest.
  plant_run("run_1", days_ago(40));
  plant_run("run_2", nullptr, with_z(days_ago(31)));
  plant_run("run_3", days_ago(5));
  plant_run("run_4", nullptr, nullptr, 60.0);
  plant_run("run_5", "not a time", nullptr, 0.0);
  plant_run("run_6", days_ago(29.9), days_ago(90));  // the state's time wins
  plant_symlinked_run("run_7");

  auto dry = post("/integration/jobs/retention/run", {{"retention_days", 30}});
  ASSERT_EQ(dry->status, 200) << dry->body;
  EXPECT_EQ(body_of(dry).dump(), (Json{{"ok", true},
                                       {"mode", "days_based"},
                                       {"retention_days", 30},
                                       {"dry_run", true},
                                       {"candidate_count", 3},
                                       {"deleted_count", 0},
                                       {"candidate_runs", {"run_1", "run_2", "run_4"}},
                                       {"deleted_runs", Json::array()},
                                       {"errors", Json::array()}})
                                     .dump());
  // A dry run deletes nothing: all seven names, the link included, remain.
  EXPECT_EQ(names_in(service_->runs_dir()).size(), 7u);

  // The days may come as a string with spaces, read here as 30.
  auto real = post("/integration/jobs/retention/run", {{"retention_days", " 30 "}, {"dry_run", false}});
  ASSERT_EQ(real->status, 200) << real->body;
  Json result = body_of(real);
  EXPECT_EQ(result["dry_run"], false);
  EXPECT_EQ(result["deleted_runs"], Json({"run_1", "run_2", "run_4"}));
  EXPECT_EQ(result["deleted_count"], 3);
  // The link and what it leads to survive the real run.
  EXPECT_EQ(names_in(service_->runs_dir()), (std::set<std::string>{"run_3", "run_5", "run_6", "run_7"}));
  EXPECT_EQ(names_in(root_ / "outside"), (std::set<std::string>{"secret.docx", "state.json"}));

  // A null dry_run counts as false; 4.9 days is truncated to 4.
  Json again = body_of(post("/integration/jobs/retention/run", {{"retention_days", 4.9}, {"dry_run", nullptr}}));
  // With 4 days, run_3 at 5 and run_6 at 29.9 go; run_5 stays.
  EXPECT_EQ(again["retention_days"], 4);
  EXPECT_EQ(again["deleted_runs"], Json({"run_3", "run_6"}));

  // Four lines: the manual dry run, the days-based dry run and both real runs, each with its
  // candidate and deleted counts.
  std::vector<Json> lines = audit_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1]["data"].dump(), R"({"retention_days":30,"dry_run":true,"candidate_count":3,"deleted_count":0})");
  EXPECT_EQ(lines[2]["data"].dump(), R"({"retention_days":30,"dry_run":false,"candidate_count":3,"deleted_count":3})");
  EXPECT_EQ(lines[3]["data"].dump(), R"({"retention_days":4,"dry_run":false,"candidate_count":2,"deleted_count":2})");
}

TEST_F(PrivacyEndpointsTest, RetentionCancelsQueuedAndRunningRunsItErases) {
  // No heartbeat during the test: the backdated state files stay as written.
  service_->env["QUOR_SALES_GENERATION_HEARTBEAT_SECONDS"] = "100000";
  start();
  // hold keeps the first run running so the second stays queued.
  hold();
  std::string running = start_run();
  wait_for_status(running, "running");
  std::string queued = start_run();
  // Only these two are made 40 days old; young is started afterwards with its current time.
  backdate_state(running, 40);
  backdate_state(queued, 40);
  std::string young = start_run();

  // Both backdated runs are deleted in the order they were started, whatever their status.
  auto r = post("/integration/jobs/retention/run", {{"retention_days", 30}, {"dry_run", false}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body_of(r)["deleted_runs"], Json({running, queued}));
  auto c = service_->client();
  EXPECT_EQ(c.Get("/v2/runs/" + running)->status, 404);
  EXPECT_EQ(c.Get("/v2/runs/" + queued)->status, 404);

  release();
  // The worker leaves both erased runs and goes on with the next one.
  wait_for_status(young, "completed");
  EXPECT_EQ(names_in(service_->runs_dir()), std::set<std::string>{young});
}

TEST_F(PrivacyEndpointsTest, DsarExportBundlesTheRunRecordsAndDocuments) {
  // The template lets the export-docx step below write a document into the run folder.
  fs::copy_file(fs::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx", root_ / "res" / "Tarjouspohja.docx");
  start();
  std::string id = start_run();
  wait_for_status(id, "completed");
  fs::path dir = service_->runs_dir() / id;
  Json approved = {{"title", "Tarjous"},
                   {"review_approved", true},
                   {"sections", Json::array({Json{{"key", "background"},
                                                  {"title", "1. Tausta"},
                                                  {"paragraphs", Json::array({"Tausta ja tavoitteet."})}}})},
                   {"pricing_placeholders",
                    {{"total", "[[HINTA_YHTEENSA]]"},
                     {"breakdown", "[[HINNOITTELURAKENNE]]"},
                     {"terms", "[[KAUPALLISET_EHDOT]]"}}}};
  auto exported = post("/v2/runs/" + id + "/export-docx", {{"approved_payload", approved}});
  ASSERT_EQ(exported->status, 200) << exported->body;
  std::string docx = json_text(body_of(exported), "default_file_name");
  // A stray file that is not a document; it is left out of the bundle.
  write_text(dir / "b.docx.bak", "not a document");

  // The run id is padded with spaces; the answer gives it trimmed.
  auto r = post("/integration/privacy/dsar/export", {{"run_id", " " + id + " "}});
  ASSERT_EQ(r->status, 200) << r->body;
  Json answer = body_of(r);
  // The expected members, in bundle order: four run records and the exported document.
  Json members = {"run_manifest.json", "state.json", "events.jsonl", "result.json", docx};
  std::string path = json_text(answer, "export_path");
  EXPECT_EQ(answer.dump(), (Json{{"ok", true}, {"run_id", id}, {"export_path", path}, {"included_files", members}}).dump());
  EXPECT_EQ(fs::path(path).parent_path(), dir);
  std::string name = fs::path(path).filename().string();
  // The bundle name ends in a time stamp that differs on every run, so only its length and prefix
  // are checked: dsar_export_, the id, an eight-digit date, an underscore, a six-digit time and
  // .zip.
  EXPECT_EQ(name.size(), ("dsar_export_" + id + "_20250131_142501.zip").size()) << name;
  EXPECT_EQ(name.rfind("dsar_export_" + id + "_", 0), 0u) << name;

  auto zip = ZipArchive::open(path);
  ASSERT_TRUE(zip);
  EXPECT_EQ(Json(zip->entry_names()), members);
  // Entries hold the files' bytes unchanged.
  EXPECT_EQ(zip->read("state.json"), read_file(dir / "state.json"));
  EXPECT_EQ(zip->read(docx), read_file(dir / docx));

  // The audit line is in the log as soon as the answer is.
  std::vector<Json> lines = audit_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["action"], "dsar_export");
  EXPECT_EQ(lines[0]["data"].dump(),
            (Json{{"run_id", id}, {"included_files", members}, {"export_path", path}}).dump());

  // A second export is a new bundle that leaves the first out.
  Json second = body_of(post("/integration/privacy/dsar/export", {{"run_id", id}}));
  // The second bundle has a new path but the same members, so the first zip is not in it, and the
  // first stays on disk.
  EXPECT_NE(second["export_path"], path);
  EXPECT_EQ(second["included_files"], members);
  EXPECT_TRUE(fs::exists(path));
  size_t bundles = 0;
  // Neither export leaves a .tmp or .part file behind, and exactly the two zips are in the folder.
  for (const std::string& n : names_in(dir)) {
    EXPECT_FALSE(ends_with(n, ".tmp") || ends_with(n, ".part")) << n;
    bundles += ends_with(n, ".zip");
  }
  EXPECT_EQ(bundles, 2u);

  // A run without documents or result holds only the records it has.
  plant_run("run_1", days_ago(1));
  // run_1 has only its state file and an empty inputs folder, so its bundle holds state.json
  // alone.
  Json state_only = body_of(post("/integration/privacy/dsar/export", {{"run_id", "run_1"}}));
  EXPECT_EQ(state_only["included_files"], Json({"state.json"}));
  EXPECT_EQ(Json(ZipArchive::open(json_text(state_only, "export_path"))->entry_names()), Json({"state.json"}));

  auto missing = post("/integration/privacy/dsar/export", {{"run_id", "run_404"}});
  // An unknown but well-formed id gives 404 and no audit line; the three lines are the two exports
  // of id and the one of run_1.
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(body_of(missing), (Json{{"ok", false}, {"error", "run_not_found"}}));
  EXPECT_EQ(audit_lines().size(), 3u);
}

TEST_F(PrivacyEndpointsTest, DsarEraseOfQueuedAndRunningRuns) {
  start();
  hold();
  std::string running = start_run();
  wait_for_status(running, "running");
  std::string queued = start_run();

  // Queued first, then running; each is gone from disk and from the run API as soon as the answer
  // comes.
  for (const std::string& id : {queued, running}) {
    auto r = post("/integration/privacy/dsar/erase", {{"run_id", id}});
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body_of(r).dump(), (Json{{"ok", true}, {"run_id", id}, {"erased", true}}).dump());
    EXPECT_FALSE(fs::exists(service_->runs_dir() / id));
    EXPECT_EQ(service_->client().Get("/v2/runs/" + id)->status, 404);
  }
  std::vector<Json> lines = audit_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["action"], "dsar_erase");
  EXPECT_EQ(lines[0]["data"].dump(), (Json{{"run_id", queued}, {"erased", true}}).dump());
  EXPECT_EQ(lines[1]["data"].dump(), (Json{{"run_id", running}, {"erased", true}}).dump());
  std::vector<std::string> keys;
  // Audit lines keep their keys in the order at, action, data.
  for (auto it = lines[0].begin(); it != lines[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"at", "action", "data"}));

  // After release the worker runs the next run to completion, and neither erased run reappears in
  // the runs folder.
  release();
  std::string next = start_run();
  wait_for_status(next, "completed");
  EXPECT_EQ(names_in(service_->runs_dir()), std::set<std::string>{next});

  // Erasing what is gone answers erased false and logs nothing.
  EXPECT_EQ(body_of(post("/integration/privacy/dsar/erase", {{"run_id", running}})).dump(),
            (Json{{"ok", true}, {"run_id", running}, {"erased", false}}).dump());
  EXPECT_EQ(audit_lines().size(), 2u);
}

TEST_F(PrivacyEndpointsTest, RunIdsThatLeadOutsideTheRunsFolderAreRefused) {
  start();
  plant_run("run_1", days_ago(1));
  fs::path outside = plant_symlinked_run("run_2");
  // Empty, bare prefix, traversal, absolute, percent-encoded, backslash, uppercase and non-string
  // ids, and run_2, a link leading outside; every endpoint must refuse each with 400.
  Json bad_ids[] = {"",        "run_",           "../outside", "run_1/..",     "/etc",   "%2e%2e",
                    "run_%2e", "run_1/../run_1", "run_1%2f..", "run_1\\..\\x", "RUN_1",  5,
                    nullptr,   Json::array(),    "run_2"};
  for (const char* path : {"/integration/privacy/dsar/export", "/integration/privacy/dsar/erase", "/delete-run-data"}) {
    for (const Json& id : bad_ids) {
      auto r = post(path, {{"run_id", id}});
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, 400) << path << " " << id;
      EXPECT_EQ(body_of(r), (Json{{"ok", false}, {"error", "invalid_run_id"}})) << path << " " << id;
    }
  }
  // An unreadable body reads as {}: no run id.
  auto garbled = service_->client().Post("/integration/privacy/dsar/erase", "{not json", "application/json");
  EXPECT_EQ(garbled->status, 400);
  // Nothing changed: the link is still there, the outside folder and run_1 are as planted, and no
  // audit log exists, since refusals are not logged.
  EXPECT_TRUE(fs::is_symlink(service_->runs_dir() / "run_2"));
  EXPECT_EQ(names_in(outside), (std::set<std::string>{"secret.docx", "state.json"}));
  EXPECT_EQ(names_in(service_->runs_dir() / "run_1"), (std::set<std::string>{"inputs", "state.json"}));
  EXPECT_FALSE(fs::exists(audit_log()));
}

TEST_F(PrivacyEndpointsTest, ConcurrentPrivacyRequestsWriteWholeAuditLines) {
  start();
  // Eight threads each erase three runs, export three others and start one retention run: 8 × (2 ×
  // 3 + 1) = 56 requests and audit lines.
  constexpr int kThreads = 8;
  constexpr int kEach = 3;
  std::set<std::string> to_erase, to_export;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      // Names are run_1 or run_2 followed by the thread and request digits, so thread 3, request 2
      // gives run_132 to erase and run_232 to export; single digits keep all 48 names distinct.
      std::string erase = "run_1" + std::to_string(t) + std::to_string(i);
      std::string keep = "run_2" + std::to_string(t) + std::to_string(i);
      plant_run(erase, days_ago(1));
      // Kept runs have a state and a manifest, so with the 40 documents each bundle lists 42
      // files.
      fs::path dir = plant_run(keep, days_ago(1), days_ago(1));
      // Long lines: many documents in every bundle.
      for (int d = 0; d < 40; ++d) write_text(dir / ("tarjous_liite_numero_" + std::to_string(d) + ".docx"), "x");
      to_erase.insert(erase);
      to_export.insert(keep);
    }
  }
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread uses its own client; ok counts only answers with status 200.
    threads.emplace_back([&, t] {
      auto c = service_->client();
      for (int i = 0; i < kEach; ++i) {
        std::string suffix = std::to_string(t) + std::to_string(i);
        Json erase = {{"run_id", "run_1" + suffix}};
        Json exp = {{"run_id", "run_2" + suffix}};
        ok += c.Post("/integration/privacy/dsar/erase", erase.dump(), "application/json")->status == 200;
        ok += c.Post("/integration/privacy/dsar/export", exp.dump(), "application/json")->status == 200;
      }
      // With 1000 days none of the one-day-old runs is a candidate, so each job only adds an audit
      // line.
      ok += c.Post("/integration/jobs/retention/run", R"({"retention_days": 1000})", "application/json")->status ==
            200;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kThreads * (2 * kEach + 1));

  std::map<std::string, std::set<std::string>> runs_by_action;
  std::map<std::string, int> count;
  std::vector<Json> lines = audit_lines();
  // One whole line per request; audit_lines flags any line that does not parse as an object.
  EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * (2 * kEach + 1)));
  for (const Json& line : lines) {
    std::string action = json_text(line, "action");
    ++count[action];
    // Retention lines carry no run id; every erased and exported run must appear in its action's
    // set.
    if (action != "retention_run") runs_by_action[action].insert(json_text(line["data"], "run_id"));
    if (action == "dsar_export") {
      EXPECT_EQ(line["data"]["included_files"].size(), 42u);
    }
  }
  EXPECT_EQ(count["retention_run"], kThreads);
  EXPECT_EQ(runs_by_action["dsar_erase"], to_erase);
  EXPECT_EQ(runs_by_action["dsar_export"], to_export);
}

TEST_F(PrivacyEndpointsTest, AnAuditLineThatCannotBeWrittenFailsTheAnswer) {
  start();
  // A directory at the log path makes every audit write fail.
  fs::create_directories(audit_log());  // a folder where the log should be
  fs::path kept = plant_run("run_1", days_ago(40));
  plant_run("run_2", days_ago(40));

  auto exported = post("/integration/privacy/dsar/export", {{"run_id", "run_1"}});
  EXPECT_EQ(exported->status, 500);
  EXPECT_EQ(body_of(exported), (Json{{"ok", false}, {"error", "audit_log_failed"}}));
  // The failed export leaves run_1's folder as planted, with no zip in it.
  EXPECT_EQ(names_in(kept), (std::set<std::string>{"inputs", "state.json"}));  // no bundle handed out

  auto erased = post("/integration/privacy/dsar/erase", {{"run_id", "run_2"}});
  EXPECT_EQ(erased->status, 500);
  EXPECT_EQ(body_of(erased), (Json{{"ok", false}, {"error", "audit_log_failed"}}));

  // A dry run by default; only run_1 is a candidate, so run_2, also 40 days old, is no longer
  // counted after the failed erase.
  auto retention = post("/integration/jobs/retention/run", {{"retention_days", 30}});
  EXPECT_EQ(retention->status, 500);
  EXPECT_EQ(body_of(retention)["ok"], false);
  EXPECT_EQ(body_of(retention)["error"], "audit_log_failed");
  EXPECT_EQ(body_of(retention)["candidate_runs"], Json({"run_1"}));
}

}  // namespace
}  // namespace quor
