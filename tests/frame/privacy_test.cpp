/*
 * Tests the privacy side of the run store. It covers ISO time parsing, retention runs that delete
 * run folders older than a cutoff, how a run's creation time is found, refusal of symlinked run
 * folders, choice of DSAR bundle members and the shape of audit records. RetentionTest fixes the
 * clock at kNow and plants folders whose state file gives created_at as kNow minus an age, so each
 * cutoff falls exactly on a known value. The folder and settings helpers come from RunFolderTest.
 */
#include <fstream>

#include "offer/frame/dsar_bundle.h"
#include "offer/frame/privacy_audit_log.h"
#include "offer/frame/retention.h"
#include "run_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// The fractional half second checks that fractions survive both parsing and iso_from_seconds.
constexpr double kNow = 1738333501.5;  // 2025-01-31T14:25:01.5Z
constexpr double kDay = 86400.0;

// Offsets are converted to UTC, so "+02:00" at 16:25 equals 14:25Z, and "-0500" without a colon is
// accepted. Missing seconds give kNow - 1.5 and a bare date gives midnight UTC. Rejected inputs
// are Feb 29 in a non-leap year, hour 24, a dot with no digits, a one-digit offset, an unpadded
// month, day-first order and empty text.
TEST(IsoTimes, Parsing) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"2025-01-31T14:25:01.500000+00:00", kNow},
      {"2025-01-31T14:25:01.5Z", kNow},
      {" 2025-01-31 16:25:01.5+02:00 ", kNow},
      {"2025-01-31T09:25:01.5-0500", kNow},
      {"2025-01-31T14:25:01.5", kNow},  // no offset: UTC
      {"2025-01-31T14:25", kNow - 1.5},
      {"2025-01-31", kNow - (14 * 3600 + 25 * 60 + 1.5)},
      {"2024-02-29T00:00:00Z", 1709164800.0},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-01-31T24:00:00Z", std::nullopt},
      {"2025-01-31T14:25:01.Z", std::nullopt},
      {"2025-01-31T14:25:01+5", std::nullopt},
      {"2025-1-31", std::nullopt},
      {"31.1.2025", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto t = parse_iso_time(c.text);
    ASSERT_EQ(t.has_value(), c.seconds.has_value()) << c.text;
    if (t) {
      EXPECT_NEAR(*t, *c.seconds, 1e-6) << c.text;
    }
  }
}

class RetentionTest : public RunFolderTest {
 protected:
  void SetUp() override {
    RunFolderTest::SetUp();
    // Replacing the clock makes every age and cutoff relative to kNow, not to the real time.
    set_clock_for_tests([] { return kNow; });
  }
  // A run folder whose state says it was created `age` seconds before now.
  void plant(const std::string& id, double age) {
    fs::create_directories(run_dir_for(id));
    // Only created_at is written, so the state file is the source of the creation time.
    std::ofstream(run_state_file(run_dir_for(id))) << Json{{"created_at", iso_from_seconds(kNow - age)}}.dump();
  }
  // Installs settings with the given retention_days, which is used when a request gives no valid
  // period.
  void configure_days(std::optional<int> days) {
    Settings s = settings();
    s.retention_days = days;
    install_settings(s);
  }
};

// The cutoff is strict. A run 30 days plus 1 ms old is deleted, while one exactly 30 days old
// stays and becomes the oldest run in the status.
TEST_F(RetentionTest, CandidatesAreStrictlyOlderThanTheCutoff) {
  plant("run_1", 30 * kDay + 0.001);
  plant("run_2", 30 * kDay);  // exactly at the cutoff: kept
  plant("run_3", 29 * kDay);
  Json result = execute_retention_run(Json{{"retention_days", 30}, {"dry_run", false}});
  EXPECT_EQ(result["deleted_runs"], Json({"run_1"}));
  EXPECT_FALSE(fs::exists(run_dir_for("run_1")));
  EXPECT_TRUE(fs::exists(run_dir_for("run_2")));
  EXPECT_EQ(json_int(retention_status_payload(), "run_count"), 2);
  EXPECT_EQ(retention_status_payload()["oldest_run_at"], iso_from_seconds(kNow - 30 * kDay));
}

// Numbers round down, so 30.99 gives 30. Text may have spaces and a sign but no decimals or
// letters. Booleans, zero, negatives and 1e300 give no period, which means mode manual_delete and
// no candidates. dry_run defaults to true: null, 0, "" and an empty array make it false, while
// non-empty text and 2 make it true.
TEST_F(RetentionTest, RequestFields) {
  plant("run_1", 40 * kDay);
  struct Case {
    Json body;
    Json days;  // the period used
    bool dry_run;
  } cases[] = {
      {Json::object(), nullptr, true},
      {{{"retention_days", 30}}, 30, true},
      {{{"retention_days", 30.99}}, 30, true},
      {{{"retention_days", " +30 "}}, 30, true},
      {{{"retention_days", "30.5"}}, nullptr, true},
      {{{"retention_days", "3O"}}, nullptr, true},
      {{{"retention_days", true}}, nullptr, true},
      {{{"retention_days", 0}}, nullptr, true},
      {{{"retention_days", -30}}, nullptr, true},
      {{{"retention_days", 1e300}}, nullptr, true},
      {{{"retention_days", 30}, {"dry_run", nullptr}}, 30, false},
      {{{"retention_days", 30}, {"dry_run", 0}}, 30, false},
      {{{"retention_days", 30}, {"dry_run", ""}}, 30, false},
      {{{"retention_days", 30}, {"dry_run", Json::array()}}, 30, false},
      {{{"retention_days", 30}, {"dry_run", "false"}}, 30, true},  // a non-empty text is true
      {{{"retention_days", 30}, {"dry_run", 2}}, 30, true},
  };
  for (const Case& c : cases) {
    // Dry runs only: the run stays for the next case.
    if (!c.dry_run) continue;
    Json result = execute_retention_run(c.body);
    EXPECT_EQ(result["retention_days"], c.days) << c.body;
    EXPECT_EQ(result["dry_run"], true) << c.body;
    EXPECT_EQ(result["mode"], c.days.is_null() ? "manual_delete" : "days_based") << c.body;
    EXPECT_EQ(result["candidate_count"], c.days.is_null() ? 0 : 1) << c.body;
  }
  // Every body that asks for a real run erases the old run.
  for (const Case& c : cases) {
    // Each real run deletes run_1, so the folder is planted again first.
    if (c.dry_run) continue;
    plant("run_1", 40 * kDay);
    Json result = execute_retention_run(c.body);
    EXPECT_EQ(result["dry_run"], false) << c.body;
    EXPECT_EQ(result["deleted_runs"], Json({"run_1"})) << c.body;
  }
  // Days that are not positive fall back to the configured period.
  configure_days(7);
  EXPECT_EQ(execute_retention_run(Json{{"retention_days", 0}})["retention_days"], 7);
  EXPECT_EQ(execute_retention_run(Json{{"retention_days", 50}})["candidate_count"], 0);
  EXPECT_EQ(retention_mode_fields(), (Json{{"mode", "days_based"}, {"retention_days", 7}}));
}

// The creation time is taken from the state file's created_at, else from the manifest's, else from
// the folder's modification time. A non-text created_at such as 5 is skipped. Each call resets the
// folder time, so the fallback is always 1700000000.
TEST_F(RetentionTest, CreationTimeComesFromStateThenManifestThenFolder) {
  fs::path dir = run_dir_for("run_1");
  fs::create_directories(dir);
  auto folder_time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
  auto created = [&] {
    fs::last_write_time(dir, folder_time);
    return run_created_at(dir);
  };
  EXPECT_EQ(created(), 1700000000.0);
  std::ofstream(run_manifest_file(dir)) << R"({"created_at": "2025-01-31T14:25:01.5Z"})";
  EXPECT_EQ(created(), kNow);
  std::ofstream(run_state_file(dir)) << R"({"created_at": "2025-01-30T14:25:01.5+00:00"})";
  EXPECT_EQ(created(), kNow - kDay);
  std::ofstream(run_state_file(dir)) << R"({"created_at": 5})";
  EXPECT_EQ(created(), kNow);
}

using PrivacyStoreTest = RunFolderTest;

// A symlink standing in for a run folder is refused, as is "run_1/..", while an absent id reads as
// missing. Every read, write, erase and export refuses it, it is not listed, and the target folder
// keeps its single file unchanged.
TEST_F(PrivacyStoreTest, ASymlinkInThePlaceOfARunFolderIsNeverARun) {
  fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "state.json") << R"({"status": "running"})";
  fs::create_directory_symlink(outside, settings().runs_dir / "run_1");
  EXPECT_EQ(locate_run_folder("run_1"), RunFolder::refused);
  EXPECT_EQ(locate_run_folder("run_1/.."), RunFolder::refused);
  EXPECT_EQ(locate_run_folder("run_2"), RunFolder::missing);
  EXPECT_FALSE(get_run_state("run_1"));
  EXPECT_FALSE(set_run_state("run_1", Json{{"status", "failed"}}));
  EXPECT_FALSE(append_run_event("run_1", "stage"));
  EXPECT_TRUE(erase_run_data("run_1").refused);
  EXPECT_EQ(export_dsar_bundle("run_1").error, "invalid_run_id");
  EXPECT_TRUE(list_run_ids().empty());
  EXPECT_EQ(read_file(outside / "state.json"), R"({"status": "running"})");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// State and events come first, then .docx files in name order. The other file types, the uppercase
// ".DOCX", the folder named sub.docx, the file under inputs and the symlink c.docx are all left
// out.
TEST_F(PrivacyStoreTest, BundleMembersAreTheRecordsThenTheDocumentsInNameOrder) {
  std::string id = make_run();  // state.json and events.jsonl
  fs::path dir = run_dir_for(id);
  for (const char* name : {"b.docx", "a.docx", "cover.png", "work_plan_page_validation.json", "x.DOCX"}) {
    std::ofstream(dir / name) << "x";
  }
  fs::create_directories(dir / "sub.docx");
  std::ofstream(dir / "inputs" / "tarjous.docx") << "x";
  fs::create_symlink(dir / "a.docx", dir / "c.docx");
  EXPECT_EQ(dsar_bundle_members(dir),
            (std::vector<std::string>{"state.json", "events.jsonl", "a.docx", "b.docx"}));
}

// The action is trimmed and a blank one becomes "privacy_event". An empty data object is omitted,
// and "at" holds a parseable ISO time.
TEST(PrivacyAuditRecord, Fields) {
  Json r = privacy_audit_record("  dsar_erase ", Json{{"run_id", "run_1"}});
  EXPECT_EQ(r["action"], "dsar_erase");
  EXPECT_EQ(r["data"], (Json{{"run_id", "run_1"}}));
  EXPECT_TRUE(parse_iso_time(json_text(r, "at")));
  Json bare = privacy_audit_record(" ", Json::object());
  EXPECT_EQ(bare["action"], "privacy_event");
  EXPECT_FALSE(bare.contains("data"));
}

}  // namespace
}  // namespace quor
