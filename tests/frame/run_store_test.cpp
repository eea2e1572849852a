/*
 * Tests the run store on a temporary data folder. It covers id rules and the error payload, then
 * the state file, its patches and the event log. It also covers the manifest writers, staged
 * creation and publishing of run folders, deletion with its folder lock, and startup recovery of
 * runs an earlier process left unfinished. Most tests start from the fixture's make_run, which
 * leaves a queued run whose state file and created event already exist. Values written through the
 * store are checked both through its readers and directly on disk.
 */
#include "offer/frame/run_store.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "run_fixture.h"

namespace quor {
namespace {

using StoreTest = RunFolderTest;

// Ids may have surrounding spaces. Apart from that, only the lower-case run_ prefix followed by
// the digit groups shown is accepted; letters, dots, slashes and an empty tail are refused.
TEST(RunIds, Validation) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"run_20250131_142501_123456", true}, {"  run_20250131_142501 ", true}, {"run_1", true},
      {"run_", false}, {"run_12a", false}, {"run_1/../x", false}, {"run_1.2", false},
      {"RUN_1", false}, {"", false}, {"x_run_1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_run_id(c.text), c.valid) << c.text;
}

TEST(RunIds, Shapes) {
  // The clock is pinned so the id is predictable; the fractional seconds .123456 become the id's
  // last six digits.
  set_clock_for_tests([] { return 1738333501.123456; });
  std::string id = new_run_id();
  // Reset at once: this is a plain TEST, so no fixture TearDown restores the clock.
  set_clock_for_tests(nullptr);
  ASSERT_EQ(id.size(), std::string("run_20250131_142501_123456").size()) << id;
  EXPECT_TRUE(is_valid_run_id(id));
  EXPECT_EQ(id.substr(id.size() - 6), "123456");
  EXPECT_TRUE(is_valid_run_id(legacy_run_id()));
  // The legacy form has no microsecond group, so it is seven characters shorter than a new id yet
  // still valid.
  EXPECT_EQ(legacy_run_id().size(), std::string("run_20250131_142501").size());
}

TEST(RunErrorPayload, FieldsAndDetail) {
  // With no arguments every field takes its default, and the keys come out in this fixed order.
  Json e = run_error_payload();
  EXPECT_EQ(e.dump(),
            R"({"error_code":"RUN_FAILED","error_stage":"unknown","user_message_fi":"Generointi epäonnistui.","detail":"","retryable":false})");
  std::string long_detail = "a\n\n  b ";
  for (int i = 0; i < 5000; ++i) long_detail += "ä";
  Json d = run_error_payload("X", "generation", "m", long_detail, true);
  std::string detail = d["detail"];
  // Runs of whitespace, newlines included, collapse to one space, so "a\n\n  b " becomes "a b ".
  EXPECT_EQ(detail.substr(0, 4), "a b ");
  // The detail is cut at 4000 code points. The first four are one byte each and the rest are the
  // two-byte ä, so 4 + 3996 × 2 = 7996 bytes.
  EXPECT_EQ(d["detail"].get<std::string>().size(), 4 + (4000 - 4) * 2u);  // 4000 code points
}

TEST_F(StoreTest, StateRecordOrderAndPatches) {
  std::string id = make_run();
  Json s = state_file(id);
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  // The state file keeps this fixed key order, with the cancel flag, flags and error after the
  // timestamps.
  EXPECT_EQ(keys, (std::vector<std::string>{"run_id", "status", "stage", "progress", "created_at", "updated_at",
                                            "cancel_requested", "result_ready", "warning_count",
                                            "fallback_detected", "error"}));
  // Registering a run writes exactly one created event, and its data carries the queued status.
  EXPECT_EQ(event_names(id), std::vector<std::string>{"created"});
  EXPECT_EQ(events_of(id)[0]["data"]["status"], "queued");

  // A cancel on a queued run sets the flag and moves the stage to cancelling, while the status
  // stays queued.
  ASSERT_TRUE(request_run_cancel(id));
  EXPECT_TRUE(run_cancel_requested(id));
  // A patch that does not name the flag keeps it; new fields go last.
  auto next = set_run_state(id, Json{{"progress", 30}, {"generation_step", "draft"}});
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["cancel_requested"], true);
  EXPECT_EQ((*next)["stage"], "cancelling");
  EXPECT_EQ((*next)["status"], "queued");
  // The returned state equals the file, so the patch was written to disk and not only kept in
  // memory.
  EXPECT_EQ(state_file(id), *next);
  EXPECT_EQ(std::prev(next->end()).key(), "generation_step");
}

TEST_F(StoreTest, RunsOfEarlierProcessesLoadLazily) {
  std::string id = create_run_folder("run_1");
  ASSERT_EQ(id, "run_1");
  // A folder without a state file reads as a default queued run.
  auto state = get_run_state(id);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["status"], "queued");

  std::string other = create_run_folder("run_2");
  Json saved = default_run_state(other);
  saved["status"] = "running";
  saved["cancel_requested"] = true;
  // Written directly, not through the store, as a state left by an earlier process; the reads
  // below must load it from disk.
  write_json_atomic(run_state_file(run_dir_for(other)), saved);
  EXPECT_EQ((*get_run_state(other))["status"], "running");
  EXPECT_TRUE(run_cancel_requested(other));

  // A missing folder and an id that fails validation both give no state rather than a default one.
  EXPECT_FALSE(get_run_state("run_3"));  // no folder
  EXPECT_FALSE(get_run_state("../x"));
}

TEST_F(StoreTest, NewRunsAppearOnlyWhole) {
  auto a = begin_run_folder("run_20250131_142501");
  // The same id is still being staged, so the second begin receives the _2 suffix.
  auto b = begin_run_folder("run_20250131_142501");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->run_id, "run_20250131_142501");
  EXPECT_EQ(b->run_id, "run_20250131_142501_2");
  EXPECT_TRUE(std::filesystem::is_directory(a->dir / "inputs"));
  EXPECT_EQ(a->final_dir, run_dir_for(a->run_id));
  // Nothing of a run under construction is visible.
  EXPECT_FALSE(std::filesystem::exists(a->final_dir));
  EXPECT_FALSE(get_run_state(a->run_id));

  std::ofstream(a->dir / "inputs" / "tarjous.txt") << "teksti";
  Json state = default_run_state(a->run_id);
  state["progress"] = 1;
  // Publishing moves the staged folder to its final name, writes the state and manifest, and
  // appends a queued event after created, carrying the given data.
  ASSERT_TRUE(publish_run(*a, state, Json{{"files", 1}, {"words", 1}}, Json{{"run_id", a->run_id}}));
  EXPECT_FALSE(std::filesystem::exists(a->dir));
  EXPECT_TRUE(std::filesystem::exists(a->final_dir / "inputs" / "tarjous.txt"));
  EXPECT_EQ(state_file(a->run_id)["progress"], 1);
  EXPECT_EQ(event_names(a->run_id), (std::vector<std::string>{"created", "queued"}));
  EXPECT_EQ(events_of(a->run_id)[1]["data"]["files"], 1);
  EXPECT_EQ(read_run_manifest(a->final_dir)["run_id"], a->run_id);
  EXPECT_EQ((*get_run_state(a->run_id))["progress"], 1);

  // A refused upload leaves nothing; a published id is never given again.
  discard_run_folder(*b);
  EXPECT_FALSE(std::filesystem::exists(b->dir));
  // Discarding b freed _2, so c gets it again, while the base id stays taken by the published run.
  auto c = begin_run_folder("run_20250131_142501");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->run_id, "run_20250131_142501_2");

  // A synchronous run is published with a manifest and no state file; the recovery test below
  // treats such a folder as finished.
  ASSERT_TRUE(publish_synchronous_run(*c, Json{{"run_id", c->run_id}, {"draft_payload", Json::object()}}));
  EXPECT_TRUE(std::filesystem::exists(run_manifest_file(c->final_dir)));
  EXPECT_FALSE(std::filesystem::exists(run_state_file(c->final_dir)));
}

TEST_F(StoreTest, PublishingNeverReplacesARun) {
  auto a = begin_run_folder("run_5");
  ASSERT_TRUE(a);
  // A bare folder under the same final name appears after staging began.
  create_run_folder("run_5");  // appeared meanwhile
  // The publish fails, removes its staged folder and leaves the other folder without a state file.
  EXPECT_FALSE(publish_run(*a, default_run_state("run_5"), Json::object(), Json::object()));
  EXPECT_FALSE(std::filesystem::exists(a->dir));
  EXPECT_FALSE(std::filesystem::exists(run_state_file(run_dir_for("run_5"))));
}

TEST_F(StoreTest, ConditionalWriteSeesTheCurrentState) {
  std::string id = make_run();
  set_run_state(id, Json{{"status", "completed"}});
  // The predicate sees the current state, completed, and returns false, so the patch is never
  // applied and nothing is written.
  auto written = set_run_state_if(
      id, [](const Json& s) { return json_text(s, "status") == "running"; },
      [](const Json&) { return Json{{"status", "running"}}; });
  EXPECT_FALSE(written);
  EXPECT_EQ(state_file(id)["status"], "completed");
}

TEST_F(StoreTest, LastEvent) {
  std::string id = make_run();
  // A blank name is replaced by the generic name event.
  append_run_event(id, "  ", Json{{"x", 1}});
  Json last = last_run_event(run_dir_for(id));
  EXPECT_EQ(last["event"], "event");
  EXPECT_EQ(last["data"]["x"], 1);
  append_run_event(id, "plain");
  // An event appended without data has no data member at all.
  EXPECT_FALSE(last_run_event(run_dir_for(id)).contains("data"));
  {
    std::ofstream out(run_events_file(run_dir_for(id)), std::ios::app);
    // Trailing lines that are not JSON, blank ones included, make the last event read as null; no
    // earlier valid line is used instead.
    out << "not json\n\n   \n";
  }
  EXPECT_TRUE(last_run_event(run_dir_for(id)).is_null());
  // A run with no folder also reads as null.
  EXPECT_TRUE(last_run_event(run_dir_for("run_9")).is_null());
}

TEST_F(StoreTest, ManifestUpdatesKeepOtherFields) {
  std::string id = make_run();
  ASSERT_TRUE(save_run_manifest(id, Json{{"run_id", id}, {"warnings", Json::array()}}));
  // The callback edits the manifest in place; members it leaves alone survive.
  ASSERT_TRUE(update_run_manifest(id, [](Json& m) { m["export"] = Json{{"ok", true}}; }));
  Json m = read_run_manifest(run_dir_for(id));
  EXPECT_EQ(m["run_id"], id);
  EXPECT_EQ(m["export"]["ok"], true);
  // No temporary sibling file is left after the write.
  EXPECT_FALSE(std::filesystem::exists(run_manifest_file(run_dir_for(id)).string() + ".tmp"));
}

// Files staged in the run folders while a write is under way.
std::vector<std::string> staged_files() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(settings().runs_dir)) {
    const std::string name = entry.path().filename().string();
    // Matches the suffixes of in-progress writes across every run folder, so a test can check that
    // none were left over.
    if (name.ends_with(".staged") || name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

TEST_F(StoreTest, ManifestMemberReadsAsAFullRewrite) {
  // Strings here hold brackets, quotes, commas, backslashes and the word export, and a nested
  // object has its own export key; only the top-level member may change.
  const Json tricky = Json{{"text", "a } ] { [ \"quoted\" \\ , \"export\": 1\n\ttab ä"},
                           {"list", Json::array({1, 2.5, nullptr, true, Json::object(), Json::array()})},
                           {"nested", {{"export", {{"old", true}}}}},
                           // Backslash runs before a quote: even (the string ends), odd (it goes on).
                           {"slashes", "a\\"},
                           {"slash_quote", "b\\\"c\\\\\"d"}};
  const Json record = {{"docx_path", "/x/y.docx"}, {"warnings", Json::array({"w"})}, {"ok", true}};
  struct Case {
    const char* name;
    std::string file;  // the manifest on disk before
  } cases[] = {
      {"added last", dump_json(Json{{"run_id", "r"}, {"source", tricky}, {"count", 3}}, 2)},
      {"replaced in place",
       dump_json(Json{{"run_id", "r"}, {"export", {{"old", Json::array({"x"})}}}, {"tail", tricky}}, 2)},
      {"replaced last", dump_json(Json{{"run_id", "r"}, {"export", "old"}}, 2)},
      {"empty object", "{}"},
      {"written compactly", dump_json(Json{{"run_id", "r"}, {"export", 1}, {"n", 2}}, -1)},
      {"not JSON", "{\"run_id\": \"r\", "},
      {"missing", ""},
  };
  for (const Case& c : cases) {
    std::string id = make_run();
    const std::filesystem::path file = run_manifest_file(run_dir_for(id));
    if (!c.file.empty()) {
      ASSERT_TRUE(write_file_atomic(file, c.file));
    }
    // The expectation is whatever the file read as before, with only the export member set. For
    // the unreadable and missing cases, that base is what read_run_manifest yields for them.
    Json expected = read_run_manifest(run_dir_for(id));
    expected["export"] = record;
    ASSERT_TRUE(set_run_manifest_member(id, "export", record)) << c.name;
    Json read = read_run_manifest(run_dir_for(id));
    EXPECT_EQ(read, expected) << c.name;
    // A compact file must still read back equal, but its bytes are not compared with the indented
    // dump.
    if (std::string(c.name) != "written compactly") {
      EXPECT_EQ(read_file(file).value_or(""), dump_json(expected, 2)) << c.name;
    }
  }
  // No case may leave a staged or temporary file behind.
  EXPECT_TRUE(staged_files().empty());
}

// The completed manifest keeps the stored source texts: the file must be
// what writing the whole manifest gives, with the value on disk.
TEST_F(StoreTest, ManifestKeepingAMemberReadsAsAFullRewrite) {
  // The stored values again mix brackets, quotes, backslashes and a non-ASCII letter inside
  // strings.
  const Json stored = Json::array({Json{{"file_name", "a.txt"}, {"extracted_text", "rivi } ] \"x\" \\\" ä\n"}},
                                   Json{{"file_name", "b\\"}, {"extracted_text", ""}}});
  const Json in_memory = Json::array({Json{{"file_name", "memory.txt"}}});
  const Json manifest = {{"run_id", "r"}, {"created_at", "later"}, {"source_assets", nullptr},
                         {"draft_payload", {{"sections", Json::array({"s"})}}}, {"warnings", Json::array()}};
  struct Case {
    const char* name;
    std::string file;      // the manifest on disk before
    Json expected_assets;  // what the file holds after
  } cases[] = {
      {"kept from the file",
       dump_json(Json{{"run_id", "r"}, {"created_at", "first"}, {"source_assets", stored}, {"v2_orchestrator", true}}, 2),
       stored},
      {"kept when last", dump_json(Json{{"run_id", "r"}, {"source_assets", stored}}, 2), stored},
      {"absent", dump_json(Json{{"run_id", "r"}}, 2), in_memory},
      {"written compactly", dump_json(Json{{"source_assets", stored}}, -1), in_memory},
      {"not JSON", "{\"source_assets\": [", in_memory},
      {"missing", "", in_memory},
  };
  for (const Case& c : cases) {
    std::string id = make_run();
    const std::filesystem::path file = run_manifest_file(run_dir_for(id));
    std::filesystem::remove(file);
    if (!c.file.empty()) {
      ASSERT_TRUE(write_file_atomic(file, c.file));
    }
    int asked = 0;
    // The callback supplies the member only when the file has no usable value for it. In the
    // compact, broken and missing cases the file is not used, and the in-memory list is written
    // instead.
    ASSERT_TRUE(save_run_manifest_keeping(id, manifest, "source_assets", [&] {
      ++asked;
      return in_memory;
    })) << c.name;
    Json expected = manifest;
    expected["source_assets"] = c.expected_assets;
    // The file must equal the two-space dump of the new manifest plus the chosen member. So
    // created_at comes from the new manifest, and v2_orchestrator from the old file is dropped.
    EXPECT_EQ(read_file(file).value_or(""), dump_json(expected, 2)) << c.name;
    // The callback runs exactly once when its list is used and never otherwise.
    EXPECT_EQ(asked, c.expected_assets == in_memory ? 1 : 0) << c.name;
  }
  EXPECT_TRUE(staged_files().empty());
}

TEST_F(StoreTest, DeletedRunIsNeverWrittenAgain) {
  std::string id = make_run();
  RunDeletion d = delete_run(id);
  EXPECT_TRUE(d.existed);
  EXPECT_TRUE(d.error.empty());
  // Each writer refuses once the run is deleted, instead of recreating the folder.
  EXPECT_FALSE(set_run_state(id, Json{{"status", "running"}}));
  EXPECT_FALSE(append_run_event(id, "stage"));
  EXPECT_FALSE(write_run_result(id, Json{{"ok", true}}));
  EXPECT_FALSE(save_run_manifest(id, Json::object()));
  EXPECT_FALSE(set_run_manifest_member(id, "export", Json::object()));
  EXPECT_TRUE(staged_files().empty());
  EXPECT_FALSE(get_run_state(id));
  EXPECT_FALSE(std::filesystem::exists(run_dir_for(id)));
  // The deletion leaves nothing in the area used for runs being removed.
  EXPECT_TRUE(std::filesystem::is_empty(deleted_runs_dir()));
  // A second deletion reports that the run did not exist.
  EXPECT_FALSE(delete_run(id).existed);
}

TEST_F(StoreTest, DeletionWaitsForTheFolderLock) {
  std::string id = make_run();
  std::atomic<bool> deleted{false};
  std::thread deleter;
  {
    RunFolderLock export_lock(id);  // an export in progress
    deleter = std::thread([&] {
      delete_run(id);
      deleted = true;
    });
    // The pause gives the deleter time to reach the lock; it must still be blocked and the run
    // still present.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(deleted.load());
    EXPECT_TRUE(run_exists(id));
    // The holder may delete the run itself.
    RunFolderLock again(id);
  }
  // Both locks are released at the end of the scope above; taking the lock twice on one thread did
  // not block. Only then can the waiting deletion finish.
  deleter.join();
  EXPECT_TRUE(deleted.load());
  EXPECT_FALSE(std::filesystem::exists(run_dir_for(id)));
  // An export that takes the lock afterwards finds no run.
  RunFolderLock late(id);
  // The lock can be taken after deletion, but the run is gone.
  EXPECT_FALSE(run_exists(id));
}

TEST_F(StoreTest, RecoveryMarksUnfinishedRunsInterrupted) {
  // Each seeded run has an input file; its state and result files are written only when asked.
  auto seed = [&](const std::string& id, const Json& state, bool with_result) {
    create_run_folder(id);
    std::ofstream(run_dir_for(id) / "inputs" / "a.txt") << "teksti";
    if (!state.is_null()) write_json_atomic(run_state_file(run_dir_for(id)), state);
    if (with_result) write_json_atomic(run_result_file(run_dir_for(id)), Json{{"ok", true}});
  };
  Json running = default_run_state("run_1");
  running["status"] = "running";
  running["stage"] = "generation";
  running["progress"] = 45;
  running["cancel_requested"] = true;
  seed("run_1", running, false);
  Json queued = default_run_state("run_2");
  // Spaces and capitals in the status are still read as queued, and the missing stage and progress
  // fall back to defaults.
  queued["status"] = " Queued ";
  queued.erase("stage");
  queued.erase("progress");
  seed("run_2", queued, true);
  Json done = default_run_state("run_3");
  done["status"] = "completed";
  seed("run_3", done, true);
  seed("run_4", nullptr, false);  // killed before its state was written
  seed("run_5", nullptr, false);  // state lost, manifest kept
  write_json_atomic(run_manifest_file(run_dir_for("run_5")), Json{{"run_id", "run_5"}});
  seed("run_6", nullptr, false);  // a finished synchronous draft
  write_json_atomic(run_manifest_file(run_dir_for("run_6")), Json{{"run_id", "run_6"}, {"draft_payload", {}}});
  seed("run_7", nullptr, false);  // a damaged state file
  std::ofstream(run_state_file(run_dir_for("run_7"))) << "{\"status\": \"run";
  // A run still being staged and a half-finished deletion; recovery removes both areas entirely.
  auto incoming = begin_run_folder("run_8");
  ASSERT_TRUE(incoming);
  std::filesystem::create_directories(deleted_runs_dir() / "run_9_1" / "inputs");  // a deletion cut short

  // Runs once over every folder seeded above.
  recover_incomplete_runs();

  Json r1 = state_file("run_1");
  EXPECT_EQ(r1["status"], "failed");
  EXPECT_EQ(r1["stage"], "failed");
  // The progress reached before the interruption is kept, while the cancel flag is cleared.
  EXPECT_EQ(r1["progress"], 45);
  EXPECT_EQ(r1["cancel_requested"], false);
  EXPECT_EQ(r1["result_ready"], false);
  EXPECT_EQ(r1["error"]["error_code"], "RUN_INTERRUPTED");
  EXPECT_EQ(r1["error"]["error_stage"], "generation");
  EXPECT_EQ(r1["error"]["retryable"], true);
  EXPECT_EQ(r1["error"]["user_message_fi"], "Generointi keskeytyi, koska paikallinen API käynnistyi uudelleen.");
  EXPECT_EQ(r1["error"]["detail"], "Aiempi run jäi kesken API-prosessin uudelleenkäynnistyksessä.");
  EXPECT_EQ(events_of("run_1").back()["data"]["reason"], "api_restart");

  Json r2 = state_file("run_2");
  // Missing progress reads as 0, the result already on disk sets result_ready, and with no stage
  // the error stage is generation.
  EXPECT_EQ(r2["progress"], 0);
  EXPECT_EQ(r2["result_ready"], true);
  EXPECT_EQ(r2["error"]["error_stage"], "generation");

  // A finished run is left alone and gains no event.
  EXPECT_EQ(state_file("run_3")["status"], "completed");
  EXPECT_TRUE(events_of("run_3").empty());
  // A folder with neither state nor manifest is removed.
  EXPECT_FALSE(std::filesystem::exists(run_dir_for("run_4")));
  // A lost or unreadable state is rebuilt as a failed run with the folder's id, logged by a single
  // recovery event.
  for (const char* id : {"run_5", "run_7"}) {
    Json r = state_file(id);
    EXPECT_EQ(r["status"], "failed") << id;
    EXPECT_EQ(r["error"]["error_code"], "RUN_INTERRUPTED") << id;
    EXPECT_EQ(r["error"]["error_stage"], "generation") << id;
    EXPECT_EQ(r["run_id"], id);
    EXPECT_EQ(event_names(id), std::vector<std::string>{"recovered_as_failed"}) << id;
  }
  // The manifest holding a draft payload marks a finished synchronous draft, so no state is
  // created for it.
  EXPECT_TRUE(state_file("run_6").is_null());
  EXPECT_FALSE(std::filesystem::exists(incoming_runs_dir()));
  EXPECT_FALSE(std::filesystem::exists(deleted_runs_dir()));
  // No run is left that reads as queued.
  for (const char* id : {"run_1", "run_2", "run_5", "run_7"}) {
    EXPECT_EQ((*get_run_state(id))["status"], "failed") << id;
  }
}

}  // namespace
}  // namespace quor
