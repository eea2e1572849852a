/*
 * End-to-end tests start the real offer service for each test and drive it over HTTP: health and
 * routing, refused and oversized uploads, the full run life cycle, cancelling, recovery after a
 * hard kill, deletion, concurrent polling, export checks and export, and the synchronous draft
 * route. Tests that need a run to stay in progress create the hold file first, so the worker stops
 * before the draft step, and remove it later to let the run go on. Model calls go to a dead
 * loopback port, so every run that completes here does so without any model answer. Most
 * expectations compare whole JSON bodies, so any extra or missing field fails a test.
 */
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "offer/generation/generation_context.h"
#include "offer_service_fixture.h"

namespace quor {
namespace {

TEST_F(OfferServiceTest, HealthRoutingAndCommonHeaders) {
  start();
  EXPECT_EQ(service_->start_line(), "Quor-Sales API running on http://127.0.0.1:" + std::to_string(service_->port()));
  auto c = service_->client();
  // A query string does not change routing, so the run path with a query still reaches the run
  // lookup and gives run_not_found, while an extra path segment gives the generic not_found.
  struct Case {
    std::string method, path;
    int status;
    std::string error;
  } cases[] = {
      {"GET", "/health/live", 200, ""},
      {"GET", "/health/ready", 200, ""},
      {"GET", "/v2/runs/run_1?x=1", 404, "run_not_found"},
      {"GET", "/v2/runs/run_1/extra", 404, "not_found"},
      {"GET", "/nothing", 404, "not_found"},
      {"POST", "/nothing", 404, "not_found"},
      {"POST", "/v2/runs/run_1/cancel", 404, "run_not_found"},
      {"GET", "/v2/runs/run_1/result", 404, "run_not_found"},
      {"OPTIONS", "/anything/at/all", 204, ""},
      {"PUT", "/v2/runs", 501, ""},
      {"DELETE", "/v2/runs/run_1", 501, ""},
  };
  for (const Case& k : cases) {
    httplib::Request req;
    req.method = k.method;
    req.path = k.path;
    // A hand-built request lets OPTIONS, PUT and DELETE go through the same call as GET and POST.
    auto r = c.send(req);
    ASSERT_TRUE(r) << k.method << " " << k.path;
    EXPECT_EQ(r->status, k.status) << k.method << " " << k.path;
    // Every answer carries the JSON content type and the CORS headers, including errors and the
    // empty 204 preflight answer.
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << k.path;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "Content-Type, X-OpenAI-Key");
    if (k.status == 204) EXPECT_TRUE(r->body.empty());
    if (!k.error.empty()) {
      EXPECT_EQ(body_of(r), (Json{{"ok", false}, {"error", k.error}})) << k.path;
    }
  }

  Json live = body_of(c.Get("/health/live"));
  EXPECT_EQ(live["service"], "quor-sales");
  EXPECT_EQ(live["alive"], true);
  // The time must carry a UTC offset.
  EXPECT_NE(json_text(live, "time").find("+00:00"), std::string::npos);

  // No template in the resources folder: not ready, nothing reported missing.
  Json ready = body_of(c.Get("/health/ready"));
  EXPECT_EQ(ready["ready"], false);
  EXPECT_EQ(ready["template_ok"], false);
  EXPECT_EQ(ready["details"]["template_exists"], false);
  EXPECT_EQ(ready["details"]["missing_placeholders"], Json::array());

  Json health = body_of(c.Post("/health"));
  // Without a key header the model check fails as missing_api_key.
  EXPECT_EQ(health["openai_ok"], false);
  EXPECT_EQ(health["details"]["openai_detail"], "missing_api_key");
  // With a key the probe goes to the (dead, loopback) model host and fails.
  auto probed = c.Post("/health", {{"X-OpenAI-Key", kKey}}, "", "application/json");
  Json with_key = body_of(probed);
  EXPECT_EQ(with_key["openai_ok"], false);
  EXPECT_FALSE(json_text(with_key["details"], "openai_detail").empty());
  // The key must not appear in the probe's answer, not even inside the error detail.
  EXPECT_EQ(probed->body.find(kKey), std::string::npos);
}

TEST_F(OfferServiceTest, ReadinessWithTheOfferTemplate) {
  // QUOR_BINARY_DIR points to the build folder holding the real offer template, which is copied
  // into this test's resource folder before start.
  fs::copy_file(fs::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx", root_ / "res" / "Tarjouspohja.docx");
  start();
  Json ready = body_of(service_->client().Get("/health/ready"));
  EXPECT_EQ(ready["ok"], true);
  EXPECT_EQ(ready["ready"], true);
  // The reported template path is the file in this test's resource folder.
  EXPECT_EQ(ready["details"]["template_path"], (root_ / "res" / "Tarjouspohja.docx").string());
  EXPECT_EQ(ready["details"]["template_exists"], true);
}

TEST_F(OfferServiceTest, RefusedUploadsAnswerInFinnishAndLeaveNothingOnDisk) {
  start();
  auto c = service_->client();
  // The key is sent as given, so the blank key shows that whitespace counts as missing; "too
  // little text" totals 39 words over two files and is refused with 422, while uploads of 45 words
  // or more elsewhere are accepted.
  struct Case {
    const char* what;
    httplib::MultipartFormDataItems items;
    std::string key;
    int status;
    std::string error, message;
    bool legacy_keeps_message;
  } cases[] = {
      {"no file", upload({}, {{"instruction", "x"}}), kKey, 400, "files_required", "Lisää vähintään yksi tiedosto.",
       false},
      {"no key", upload({{"a.txt", words(60)}}), "  ", 400, "missing_api_key", "OpenAI API-avain puuttuu.", false},
      {"unsupported only", upload({{"a.odt", words(60)}}), kKey, 400, "no_supported_files",
       "Yhtään tuettua tiedostoa ei löytynyt (DOCX, PDF, TXT, MD, RTF, CSV, PPTX, XLSX).", false},
      {"too little text", upload({{"a.txt", words(39)}, {"b.md", ""}}), kKey, 422, "insufficient_source_text",
       "Aineistosta ei saatu riittävästi tekstiä tarjousluonnoksen tuottamiseen.", true},
  };
  for (const Case& k : cases) {
    for (const char* path : {"/v2/runs", "/generate-offer-draft"}) {
      bool legacy = std::string(path) == "/generate-offer-draft";
      auto r = c.Post(path, {{"X-OpenAI-Key", k.key}}, k.items);
      ASSERT_TRUE(r) << k.what;
      EXPECT_EQ(r->status, k.status) << k.what << " " << path;
      Json want = {{"ok", false}, {"error", k.error}};
      // The legacy route leaves out the Finnish message for every case except the 422 one.
      if (!legacy || k.legacy_keeps_message) want["message"] = k.message;
      EXPECT_EQ(body_of(r), want) << k.what << " " << path;
      // A refused upload must leave no run folder, not even one set aside under a dot folder.
      EXPECT_EQ(run_folder_count(), 0u) << k.what << " " << path;
    }
  }
  // No multipart body at all counts as no files.
  auto r = c.Post("/v2/runs", {{"X-OpenAI-Key", kKey}}, "{}", "application/json");
  EXPECT_EQ(json_text(body_of(r), "error"), "files_required");
}

TEST_F(OfferServiceTest, OversizedRequestsGet413) {
  // The limit is set in the environment before start; each repeated word is 14 characters, so 5000
  // words is about 70 KB, far above 20000 bytes, while 60 words stays under 1 KB.
  service_->env["QUOR_SALES_MAX_REQUEST_BYTES"] = "20000";
  start();
  auto r = create_run(words(5000));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(body_of(r), (Json{{"ok", false}, {"error", "payload_too_large"}}));
  // A request refused for size creates no run folder.
  EXPECT_EQ(run_folder_count(), 0u);
  EXPECT_EQ(create_run(words(60))->status, 200);  // below the limit
}

TEST_F(OfferServiceTest, RunGoesFromUploadToCompleted) {
  start();
  auto c = service_->client();
  // The upload mixes an upper-case .TXT file, an unsupported .odt file and a .md file, a padded
  // language code and an empty draft_model field.
  auto r = c.Post("/v2/runs", {{"X-OpenAI-Key", kKey}},
                  upload({{"Notes.TXT", words(50)}, {"kuva.odt", "x"}, {"liite.md", words(10)}},
                         {{"language", " sv "}, {"instruction", "Painota laatua"}, {"draft_model", ""}}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json created = body_of(r);
  std::string id = json_text(created, "run_id");
  EXPECT_EQ(created, (Json{{"ok", true}, {"run_id", id}, {"status", "queued"}, {"stage", "queued"},
                           {"progress", 1}, {"poll_after_ms", 1500}}));
  // Only the length of the id is compared with the sample id, not its digits.
  EXPECT_EQ(id.size(), std::string("run_20250131_142501_123456").size());

  Json run = wait_for_status(id, "completed");
  EXPECT_EQ(run["progress"], 100);
  EXPECT_EQ(run["result_ready"], true);
  // The language is trimmed to "sv" and the empty draft_model field gives way to a default model
  // name.
  EXPECT_EQ(run["language"], "sv");
  EXPECT_EQ(run["draft_model"], "gpt-5.4");
  EXPECT_EQ(json_text(status_of(id)["last_event"], "event"), "completed");
  std::vector<std::string> names = event_names(id);
  ASSERT_GE(names.size(), 5u);
  // The event log must begin with created, queued, stage, hold at least five events and end with
  // completed.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"created", "queued", "stage"}));
  EXPECT_EQ(names.back(), "completed");

  fs::path dir = service_->runs_dir() / id;
  // The stored name gets a lower-case extension, so Notes.TXT is kept as Notes.txt; the .odt file
  // is neither stored nor listed, which leaves two source assets.
  EXPECT_TRUE(fs::exists(dir / "inputs" / "Notes.txt"));
  EXPECT_TRUE(fs::exists(dir / "inputs" / "liite.md"));
  EXPECT_FALSE(fs::exists(dir / "inputs" / "kuva.odt"));
  Json manifest = *read_json_file(dir / "run_manifest.json");
  EXPECT_EQ(manifest["language"], "sv");
  EXPECT_EQ(manifest["instruction"], "Painota laatua");
  EXPECT_EQ(manifest["source_assets"].size(), 2u);
  // The first asset is Notes.txt with its 50 words, in upload order.
  EXPECT_EQ(manifest["source_assets"][0]["word_count"], 50);

  auto result = c.Get("/v2/runs/" + id + "/result");
  ASSERT_EQ(result->status, 200);
  // The result route returns exactly the stored result.json.
  EXPECT_EQ(body_of(result), *read_json_file(dir / "result.json"));
  EXPECT_EQ(body_of(result)["draft_payload"]["review_approved"], false);

  // The key is in no file of the data folder.
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "data")) {
    if (entry.is_regular_file()) {
      // value_or("") treats a file that cannot be read as empty, so it passes the key check.
      EXPECT_EQ(read_file(entry.path()).value_or("").find(kKey), std::string::npos) << entry.path();
    }
  }

  // Cancelling a finished run answers ok with its status and a message, and the run stays
  // completed.
  Json again = body_of(c.Post("/v2/runs/" + id + "/cancel"));
  EXPECT_EQ(again, (Json{{"ok", true}, {"run_id", id}, {"status", "completed"}, {"message", "Run on jo päättynyt."}}));
  EXPECT_EQ(json_text(status_of(id)["run"], "status"), "completed");
}

// With the hold in place the first run reaches running and waits there, while the second stays
// queued.
TEST_F(OfferServiceTest, CancelBeforeStartAndAfterGeneration) {
  start();
  hold();
  std::string running = start_run();
  wait_for_status(running, "running");
  std::string queued = start_run();
  auto c = service_->client();

  Json cancel_queued = body_of(c.Post("/v2/runs/" + queued + "/cancel"));
  // Cancelling a queued run answers at once: the status stays queued and only the stage turns to
  // cancelling.
  EXPECT_EQ(cancel_queued, (Json{{"ok", true}, {"run_id", queued}, {"status", "queued"}, {"stage", "cancelling"},
                                 {"cancel_requested", true}}));
  Json cancel_running = body_of(c.Post("/v2/runs/" + running + "/cancel", "", "application/json"));
  EXPECT_EQ(cancel_running["status"], "running");
  EXPECT_EQ(cancel_running["stage"], "cancelling");
  // Asking for a result while the run is still running gives 409 with a Finnish message.
  auto not_done = c.Get("/v2/runs/" + running + "/result");
  EXPECT_EQ(not_done->status, 409);
  EXPECT_EQ(json_text(body_of(not_done), "error"), "run_not_completed");
  EXPECT_EQ(json_text(body_of(not_done), "message"), "Generointi on vielä käynnissä.");

  // After release the running run finishes its generation and is then cancelled without writing
  // result.json, while the queued run is cancelled before it starts.
  release();
  Json a = wait_for_status(running, "cancelled");
  Json b = wait_for_status(queued, "cancelled");
  EXPECT_EQ(a["error"]["error_code"], "RUN_CANCELLED");
  EXPECT_EQ(a["error"]["error_stage"], "generation");
  // A cancelled run still reports progress 100.
  EXPECT_EQ(a["progress"], 100);
  EXPECT_FALSE(fs::exists(service_->runs_dir() / running / "result.json"));
  EXPECT_EQ(event_names(running).back(), "cancelled_after_generation");
  EXPECT_EQ(b["error"]["error_stage"], "queued");
  EXPECT_EQ(event_names(queued),
            (std::vector<std::string>{"created", "queued", "cancel_requested", "cancelled_before_start"}));
  auto cancelled = c.Get("/v2/runs/" + running + "/result");
  EXPECT_EQ(cancelled->status, 409);
  EXPECT_EQ(json_text(body_of(cancelled), "error"), "run_cancelled");
  EXPECT_EQ(json_text(body_of(cancelled), "message"), "Generointi peruttiin.");
}

// The service is killed while the run is held in running; the hold is only removed after the kill,
// and the restarted service on the same root has to report the run as failed.
TEST_F(OfferServiceTest, KilledServiceReportsInterruptedRunAfterRestart) {
  start();
  hold();
  std::string id = start_run();
  wait_for_status(id, "running");
  service_->kill_hard();
  release();
  restart();
  // Status is read right after the restart without polling, so the interrupted run is expected to
  // be marked failed before the service announces it is running.
  Json run = json_object(status_of(id), "run");
  EXPECT_EQ(run["status"], "failed");
  EXPECT_EQ(run["stage"], "failed");
  // Progress keeps the value the run had stored when it was held, and the error is marked
  // retryable.
  EXPECT_EQ(run["progress"], 12);
  EXPECT_EQ(run["error"]["error_code"], "RUN_INTERRUPTED");
  EXPECT_EQ(run["error"]["error_stage"], "generation");
  EXPECT_EQ(run["error"]["retryable"], true);
  EXPECT_EQ(json_text(status_of(id)["last_event"], "event"), "recovered_as_failed");
  auto result = service_->client().Get("/v2/runs/" + id + "/result");
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(json_text(body_of(result), "error"), "run_failed");
  EXPECT_EQ(json_text(body_of(result), "message"), "Generointi epäonnistui.");
}

// Deleting a held running run answers deleted true, and the status route gives 404 at once, while
// the worker is still waiting.
TEST_F(OfferServiceTest, DeletedRunningRunStaysGone) {
  start();
  hold();
  std::string id = start_run();
  wait_for_status(id, "running");
  auto c = service_->client();
  Json body = {{"run_id", id}};
  EXPECT_EQ(body_of(c.Post("/delete-run-data", body.dump(), "application/json")),
            (Json{{"ok", true}, {"deleted", true}}));
  EXPECT_EQ(c.Get("/v2/runs/" + id)->status, 404);
  release();
  // The next run completes only after the worker has left the deleted one.
  std::string next = start_run();
  wait_for_status(next, "completed");
  // Once the next run has completed, the deleted run's folder is gone and stays unknown.
  EXPECT_FALSE(fs::exists(service_->runs_dir() / id));
  EXPECT_EQ(c.Get("/v2/runs/" + id)->status, 404);
  // A second delete of the same id still answers ok, with deleted false.
  EXPECT_EQ(body_of(c.Post("/delete-run-data", body.dump(), "application/json")),
            (Json{{"ok", true}, {"deleted", false}}));
  // An id holding a path step is refused as invalid and never used as a folder name.
  EXPECT_EQ(body_of(c.Post("/delete-run-data", R"({"run_id": "../x"})", "application/json")),
            (Json{{"ok", false}, {"error", "invalid_run_id"}}));
}

// Eight threads, each with its own client, poll 25 times each while the run is held, so all 200
// answers must be 200 with the status running.
TEST_F(OfferServiceTest, ManyConcurrentStatusPolls) {
  start();
  hold();
  std::string id = start_run();
  wait_for_status(id, "running");
  std::atomic<int> good{0};
  std::vector<std::thread> pollers;
  for (int t = 0; t < 8; ++t) {
    pollers.emplace_back([&] {
      auto c = service_->client();
      for (int i = 0; i < 25; ++i) {
        auto r = c.Get("/v2/runs/" + id);
        Json b = body_of(r);
        if (r && r->status == 200 && json_text(json_object(b, "run"), "status") == "running") ++good;
      }
    });
  }
  for (auto& t : pollers) t.join();
  EXPECT_EQ(good.load(), 200);
  release();
  wait_for_status(id, "completed");
}

// A payload that passes every export check: approved, one section with text, and all three pricing
// placeholders filled.
Json approved_payload() {
  return Json{{"title", "Tarjous"},
              {"review_approved", true},
              {"sections", Json::array({Json{{"key", "background"},
                                             {"title", "1. Tausta"},
                                             {"paragraphs", Json::array({"Tausta ja tavoitteet."})}}})},
              {"pricing_placeholders",
               Json{{"total", "[[HINTA_YHTEENSA]]"},
                    {"breakdown", "[[HINNOITTELURAKENNE]]"},
                    {"terms", "[[KAUPALLISET_EHDOT]]"}}}};
}

TEST_F(OfferServiceTest, ExportValidation) {
  start();
  std::string id = start_run();
  wait_for_status(id, "completed");
  auto c = service_->client();
  // Each case copies the valid payload and applies one change to it.
  auto with = [](std::function<void(Json&)> change) {
    Json p = approved_payload();
    change(p);
    return p;
  };
  // A non-object payload is refused as approved_payload_required without a message, while a
  // missing one counts as not approved; the two routes use different error names and messages for
  // empty content and missing pricing keys, and both list the missing keys.
  struct Case {
    const char* what;
    Json approved;  // null: leave approved_payload out
    int status;
    Json v2;
    Json legacy;
  } cases[] = {
      {"not an object", "teksti", 400, {{"ok", false}, {"error", "approved_payload_required"}},
       {{"ok", false}, {"error", "approved_payload_required"}}},
      {"absent", nullptr, 400,
       {{"ok", false}, {"error", "review_not_approved"},
        {"message", "Tarjousluonnos pitää hyväksyä review-vaiheessa ennen vientiä."}},
       {{"ok", false}, {"error", "review_not_approved"},
        {"message", "Tarjousluonnos pitää hyväksyä review-vaiheessa ennen vientiä."}}},
      {"not approved", with([](Json& p) { p["review_approved"] = false; }), 400,
       {{"ok", false}, {"error", "review_not_approved"},
        {"message", "Tarjousluonnos pitää hyväksyä review-vaiheessa ennen vientiä."}},
       {{"ok", false}, {"error", "review_not_approved"},
        {"message", "Tarjousluonnos pitää hyväksyä review-vaiheessa ennen vientiä."}}},
      {"empty", with([](Json& p) { p["sections"] = Json::array({Json{{"title", "x"}, {"paragraphs", {"  "}}}}); }),
       400,
       {{"ok", false}, {"error", "empty_offer_payload"},
        {"message", "Hyväksytyssä payloadissa ei ole sisältöä vietäväksi Wordiin."}},
       {{"ok", false}, {"error", "empty_offer_payload"},
        {"message", "Hyvaksytty luonnos on tyhja. Luo uusi luonnos tai taydenna sisalto ennen vientia."}}},
      {"blank total", with([](Json& p) { p["pricing_placeholders"]["total"] = " \n "; }), 400,
       {{"ok", false}, {"error", "pricing_placeholders_missing"},
        {"message", "Pakolliset hinnoittelun placeholder-kentät puuttuvat hyväksytystä payloadista."},
        {"missing_keys", {"total"}}},
       {{"ok", false}, {"error", "missing_pricing_placeholders"}, {"missing_keys", {"total"}}}},
      {"no pricing", with([](Json& p) { p.erase("pricing_placeholders"); }), 400,
       {{"ok", false}, {"error", "pricing_placeholders_missing"},
        {"message", "Pakolliset hinnoittelun placeholder-kentät puuttuvat hyväksytystä payloadista."},
        {"missing_keys", {"total", "breakdown", "terms"}}},
       {{"ok", false}, {"error", "missing_pricing_placeholders"}, {"missing_keys", {"total", "breakdown", "terms"}}}},
  };
  for (const Case& k : cases) {
    Json body = Json::object();
    // The v2 route takes the run id from the path; the same body then gets run_id added for the
    // legacy route, which reads it from the body.
    if (!k.approved.is_null()) body["approved_payload"] = k.approved;
    auto v2 = c.Post("/v2/runs/" + id + "/export-docx", body.dump(), "application/json");
    EXPECT_EQ(v2->status, k.status) << k.what;
    EXPECT_EQ(body_of(v2), k.v2) << k.what;
    body["run_id"] = id;
    auto legacy = c.Post("/export-offer-docx", body.dump(), "application/json");
    EXPECT_EQ(legacy->status, k.status) << k.what;
    EXPECT_EQ(body_of(legacy), k.legacy) << k.what;
  }
  // "run_" alone is refused as an invalid id, while run_999 has a valid form but no run behind it
  // and gives 404.
  Json good = {{"approved_payload", approved_payload()}, {"run_id", "run_"}};
  EXPECT_EQ(body_of(c.Post("/export-offer-docx", good.dump(), "application/json")),
            (Json{{"ok", false}, {"error", "invalid_run_id"}}));
  auto missing = c.Post("/v2/runs/run_999/export-docx", good.dump(), "application/json");
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(json_text(body_of(missing), "error"), "run_not_found");

  // Without a template the renderer fails; the manifest keeps no export.
  auto failed = c.Post("/v2/runs/" + id + "/export-docx", good.dump(), "application/json");
  EXPECT_EQ(failed->status, 500);
  EXPECT_FALSE(json_text(body_of(failed), "error").empty());
  // After a failed render the manifest holds no export record.
  EXPECT_FALSE(read_json_file(service_->runs_dir() / id / "run_manifest.json")->contains("export"));
}

TEST_F(OfferServiceTest, ExportRecordsTheDocumentInTheManifest) {
  fs::copy_file(fs::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx", root_ / "res" / "Tarjouspohja.docx");
  start();
  std::string id = start_run();
  wait_for_status(id, "completed");
  auto c = service_->client();
  // The body carries a different run_id and a template variant; the run id from the path is used,
  // and the variant is only recorded.
  Json body = {{"approved_payload", approved_payload()}, {"run_id", "run_1"}, {"template_variant", "v"}};
  auto r = c.Post("/v2/runs/" + id + "/export-docx", body.dump(), "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  Json answer = body_of(r);
  EXPECT_EQ(answer["run_id"], id);  // the path wins over the body
  // The answer names the same template even though the variant "v" was asked for.
  EXPECT_EQ(answer["template_used"], "tarjouspohja_v1");
  fs::path docx = json_text(answer, "docx_path");
  EXPECT_TRUE(fs::exists(docx));
  // The document is written into the run's own folder, and its file name is offered as the
  // default.
  EXPECT_EQ(docx.parent_path(), service_->runs_dir() / id);
  EXPECT_EQ(answer["default_file_name"], docx.filename().string());
  EXPECT_TRUE(answer.contains("work_plan_page_validation"));
  Json manifest = *read_json_file(service_->runs_dir() / id / "run_manifest.json");
  EXPECT_EQ(manifest["export"]["api_variant"], "v2");
  EXPECT_EQ(manifest["export"]["template_variant"], "v");
  EXPECT_EQ(manifest["run_id"], id);  // the rest stays
  EXPECT_TRUE(manifest.contains("draft_payload"));

  // The legacy export with the run id in the body replaces the export record with one that has no
  // api_variant, and its answer has no page validation.
  body["run_id"] = id;
  auto legacy = c.Post("/export-offer-docx", body.dump(), "application/json");
  ASSERT_EQ(legacy->status, 200) << legacy->body;
  EXPECT_FALSE(body_of(legacy).contains("work_plan_page_validation"));
  manifest = *read_json_file(service_->runs_dir() / id / "run_manifest.json");
  EXPECT_FALSE(manifest["export"].contains("api_variant"));
}

// The synchronous route answers with the result record itself; its run id has a shorter form than
// a v2 run id.
TEST_F(OfferServiceTest, SynchronousDraftAnswersWithTheResultRecord) {
  start();
  auto r = service_->client().Post("/generate-offer-draft", {{"X-OpenAI-Key", kKey}},
                                   upload({{"a.csv", words(45)}}, {{"language", "en"}}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json result = body_of(r);
  std::string id = json_text(result, "run_id");
  EXPECT_EQ(id.size(), std::string("run_20250131_142501").size());
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["draft_payload"]["review_approved"], false);
  EXPECT_TRUE(result.contains("fallback_reasons"));
  fs::path dir = service_->runs_dir() / id;
  EXPECT_TRUE(fs::exists(dir / "inputs" / "a.csv"));
  Json manifest = *read_json_file(dir / "run_manifest.json");
  EXPECT_EQ(json_text(manifest, "language"), "en");
  // Only the inputs and the manifest are written; no state, event log or result file.
  for (const char* absent : {"state.json", "events.jsonl", "result.json"}) EXPECT_FALSE(fs::exists(dir / absent));
  // Finalized as a run is: the Finnish analysis of the stored sources and
  // both reports, in the answer and the manifest alike.
  const GenerationContext context = build_generation_context({read_source_asset(dir / "inputs" / "a.csv")}, "fi");
  EXPECT_EQ(result["procurement_brief"], to_json(context.procurement_brief));
  EXPECT_EQ(result["offer_plan"], to_json(context.offer_plan));
  EXPECT_EQ(result["quality_report"]["source_word_count"], 45);
  // The second quality report has 12 entries.
  EXPECT_EQ(result["quality_report_v2"].size(), 12u);
  for (const char* key : {"quality_report", "quality_report_v2", "procurement_brief", "offer_plan"}) {
    EXPECT_EQ(manifest[key], result[key]) << key;
  }
}

}  // namespace
}  // namespace quor
