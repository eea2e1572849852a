// The offer service drafting the Finnish tender fixture against the local
// fake chat-completions server: a well-behaved model, failing models, a
// cancel during generation, and (in process, with a clock that moves per
// model request) a budget that runs out mid-way.
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "offer/composition/offer_payload.h"
#include "offer/frame/run_worker.h"
#include "offer/generation/chat_client.h"
#include "offer/sources/languages.h"
#include "offer_service_process.h"
#include "tests/frame/run_fixture.h"
#include "tests/support/draft_fake_rules.h"
#include "tests/support/fake_chat.h"
#include "tests/support/tender_fixture.h"
#include "tests/support/work_package_checks.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kKey = "sk-draft-integration-7";
const char* const kFirstChunkTask = "Generate the first chunk of a detailed offer draft including title and summary";

std::vector<std::string> titles_of(const Json& payload) {
  std::vector<std::string> out;
  for (const Json& s : json_array(payload, "sections")) out.push_back(json_text(s, "title"));
  return out;
}

bool has_title(const Json& payload, const std::string& title) {
  std::vector<std::string> titles = titles_of(payload);
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

bool contains_text(const Json& list, const std::string& text) {
  for (const Json& v : list) {
    if (v.is_string() && v.get<std::string>() == text) return true;
  }
  return false;
}

// The chapters and work packages of the deterministic fallback draft: its
// own four packages and, from the section guarantees that run on every path,
// the plan's further ones.
void expect_fallback_content(const Json& payload) {
  for (std::string_view key : CANONICAL_SECTION_KEYS) {
    EXPECT_TRUE(has_title(payload, section_title("fi", key))) << key;
  }
  const size_t plan_packages = test::plan_package_count(test::tender_fixture_assets(), "fi");
  test::expect_complete_work_packages(payload, "fi", std::max<size_t>(4, plan_packages));
}

class OfferDraftService : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quor_draft_it_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "res");
  }
  void TearDown() override {
    service_.reset();
    fs::remove_all(root_);
  }

  void start(const test::FakeChat& chat) {
    service_ = std::make_unique<OfferServiceProcess>(root_);
    service_->env["QUOR_SALES_OPENAI_BASE_URL"] = chat.base_url();
    service_->env["QUOR_SALES_OPENAI_LOG_ENABLED"] = "1";
    service_->env.erase("QUOR_SALES_DRAFT_HOLD_FILE");
    ASSERT_TRUE(service_->start()) << service_->start_line();
  }

  std::string upload_fixture() {
    httplib::MultipartFormDataItems items;
    for (const SourceAsset& asset : test::tender_fixture_assets()) {
      std::ifstream in(asset.path, std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      items.push_back({"files", content, fs::path(asset.path).filename().string(), "text/plain"});
    }
    items.push_back({"language", "fi", "", ""});
    items.push_back({"draft_model", "test-draft", "", ""});
    items.push_back({"polish_model", "test-polish", "", ""});
    auto r = service_->client().Post("/v2/runs", {{"X-OpenAI-Key", kKey}}, items);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    return r ? json_text(body_of(r), "run_id") : "";
  }

  Json run_state(const std::string& id) {
    return json_object(body_of(service_->client().Get("/v2/runs/" + id)), "run");
  }

  Json wait_for(const std::string& id, const std::function<bool(const Json&)>& pred) {
    Json last;
    for (int i = 0; i < 3000; ++i) {
      last = run_state(id);
      if (pred(last)) return last;
      std::this_thread::sleep_for(40ms);
    }
    ADD_FAILURE() << "run " << id << " never reached the awaited state: " << last.dump();
    return last;
  }
  Json wait_for_status(const std::string& id, const std::string& status) {
    return wait_for(id, [&](const Json& run) { return json_text(run, "status") == status; });
  }

  Json result_of(const std::string& id) { return body_of(service_->client().Get("/v2/runs/" + id + "/result")); }

  fs::path root_;
  std::unique_ptr<OfferServiceProcess> service_;
};

TEST_F(OfferDraftService, FixtureDraftedBatchByBatch) {
  test::DraftPlanForTests plan = test::draft_plan_for(test::tender_fixture_assets(), "fi");
  test::FakeChat chat(test::draft_fake_rules(plan.specs, plan.batches));
  start(chat);
  std::string id = upload_fixture();
  Json run = wait_for_status(id, "completed");
  EXPECT_EQ(run["fallback_detected"], false);

  Json result = result_of(id);
  const Json& payload = result["draft_payload"];
  for (std::string_view key : CANONICAL_SECTION_KEYS) {
    EXPECT_TRUE(has_title(payload, section_title("fi", key))) << key;
  }
  EXPECT_EQ(payload["document_meta"]["language"], "fi");
  // The plan's work packages, each with its five fields.
  test::expect_complete_work_packages(payload, "fi", test::plan_package_count(test::tender_fixture_assets(), "fi"));
  EXPECT_EQ(result["warnings"], Json::array());
  EXPECT_EQ(result["fallback_detected"], false);
  EXPECT_EQ(result["fallback_reasons"], Json::array());
  EXPECT_FALSE(result["evidence_index"].empty());
  ASSERT_FALSE(result["evidence_map"].empty());
  EXPECT_TRUE(json_text(result["evidence_map"][0], "claim_id").starts_with("S"));

  // The recorded requests: one draft call per batch in order, each batch of
  // several sections (and every single one but the summary and the
  // work-package overview) after its outline, with the run's key and models.
  std::vector<Json> requests = chat.requests();
  std::vector<Json> drafts;
  size_t outlines = 0;
  for (const Json& r : requests) {
    EXPECT_EQ(json_text(r, "authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(json_text(r["body"], "model"), "test-draft");
    if (json_text(r, "task") == "Create compact section outlines") {
      ++outlines;
      EXPECT_EQ(r["body"]["temperature"], 0.0);
      EXPECT_FALSE(r["body"].contains("response_format"));
    } else {
      drafts.push_back(r);
    }
  }
  ASSERT_EQ(drafts.size(), plan.batches.size());
  size_t expected_outlines = 0;
  for (size_t i = 0; i < plan.batches.size(); ++i) {
    if (should_call_model_outline(plan.batches[i])) ++expected_outlines;
    Json user = Json::parse(json_text(drafts[i], "user"));
    EXPECT_EQ(user["chunk_index"], i + 1);
    EXPECT_EQ(user["chunk_count"], plan.batches.size());
    EXPECT_EQ(user["required_section_titles"].size(), plan.batches[i].size());
    EXPECT_EQ(json_text(drafts[i], "task"), i == 0 ? kFirstChunkTask : "Generate only the requested offer sections");
    EXPECT_EQ(drafts[i]["body"]["temperature"], 0.1);
    EXPECT_EQ(drafts[i]["body"]["max_tokens"], estimate_chunk_max_tokens(plan.batches[i]));
    EXPECT_EQ(drafts[i]["body"]["response_format"]["type"], "json_object");
  }
  EXPECT_EQ(outlines, expected_outlines);
  EXPECT_LT(outlines, plan.batches.size());
}

TEST_F(OfferDraftService, FailingModelEndsWithTheFallbackDraft) {
  struct Case {
    const char* name;
    Json reply;
  };
  std::vector<Case> cases = {
      {"http 500", {{"status", 500}, {"body", "{\"error\": {\"message\": \"boom\"}}"}}},
      {"malformed json", {{"content", "Tässä luonnos: {\"sections\": [ei jsonia"}}},
      {"connection closed", {{"fault", "close"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeChat chat(Json{{"rules", Json::array()}, {"default", c.reply}});
    start(chat);
    std::string id = upload_fixture();
    Json run = wait_for_status(id, "completed");
    EXPECT_EQ(run["fallback_detected"], true);
    Json result = result_of(id);
    EXPECT_EQ(result["fallback_detected"], true);
    EXPECT_FALSE(result["fallback_reasons"].empty());
    const Json& warnings = result["warnings"];
    EXPECT_TRUE(contains_text(warnings, "Draft-vaiheen osioitu JSON-tuotto epäonnistui useista yrityksistä huolimatta."));
    EXPECT_TRUE(
        contains_text(warnings, "Fallback-korvaus käytössä: draft-vaiheen tulos korvattiin fallback-sisällöllä."));
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(json_as_text(warnings[0]).starts_with("Draft-vaiheen huomioita: Osioerä 1"));
    expect_fallback_content(result["draft_payload"]);
    EXPECT_FALSE(result["evidence_map"].empty());
    service_.reset();
  }
}

TEST_F(OfferDraftService, CancelDuringGenerationEndsCancelled) {
  // The first draft call keeps the model busy for a while; everything else fails at once.
  test::FakeChat chat(Json{{"rules", Json::array({Json{{"match", {{"task", kFirstChunkTask}, {"call", 1}}},
                                                       {"reply", {{"delay_ms", 2500}, {"status", 500}, {"body", "x"}}}}})},
                           {"default", {{"status", 500}, {"body", "x"}}}});
  start(chat);
  std::string id = upload_fixture();
  wait_for(id, [](const Json& run) { return json_text(run, "generation_step") == "draft_model"; });
  Json cancel = body_of(service_->client().Post("/v2/runs/" + id + "/cancel"));
  EXPECT_EQ(cancel["stage"], "cancelling");
  Json run = wait_for_status(id, "cancelled");
  EXPECT_EQ(run["error"]["error_code"], "RUN_CANCELLED");
  EXPECT_FALSE(fs::exists(service_->runs_dir() / id / "result.json"));
}

// In process: the worker's budget is three seconds of a clock that moves one
// second per model request, and the model times out before answering.
class OfferDraftBudget : public RunFolderTest {
 protected:
  void TearDown() override {
    set_worker_options({});
    RunFolderTest::TearDown();
  }
  OfferRunRequest request(const std::string& id) {
    OfferRunRequest r;
    r.run_id = id;
    r.api_key = kKey;
    r.draft_model = "test-draft";
    r.polish_model = "test-polish";
    r.source_assets = test::tender_fixture_assets();
    r.language = "fi";
    return r;
  }
};

TEST_F(OfferDraftBudget, DeadlineMidWayFinishesWithBudgetNotesAndAUsableDraft) {
  test::DraftPlanForTests plan = test::draft_plan_for(test::tender_fixture_assets(), "fi");
  test::FakeChat chat(test::draft_fake_rules(plan.specs, plan.batches));
  test::use_fake_chat(chat, 5, "", false);
  set_clock_for_tests([&chat] { return 1000.0 + static_cast<double>(chat.request_count()); });
  std::string id = make_run();
  WorkerOptions options;
  options.budget_seconds = 3;
  options.heartbeat_period = std::chrono::milliseconds(50);
  execute_offer_run(request(id), options);

  Json state = state_file(id);
  EXPECT_EQ(state["status"], "completed");
  Json result = read_json_or_null(run_dir_for(id) / "result.json");
  std::vector<std::string> warnings = json_string_list(result, "warnings");
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Generoinnin aikabudjetti täyttyi ennen seuraavaa osioerää."), std::string::npos)
      << warnings[0];
  EXPECT_EQ(warnings.back(), "Generoinnin aikabudjetti täyttyi draft-vaiheen jälkeen. Säilytettiin draft-sisältö.");
  EXPECT_EQ(chat.request_count(), 3u);
  EXPECT_EQ(result["fallback_detected"], true);
  expect_fallback_content(result["draft_payload"]);
}

TEST_F(OfferDraftBudget, TimedOutModelCallsEndWithTheFallbackDraft) {
  // Every call of the first batch outlasts the one-second time-out.
  test::FakeChat chat(Json{{"rules", Json::array({Json{{"match", {{"task", kFirstChunkTask}}},
                                                       {"reply", {{"delay_ms", 1500}, {"content", "{}"}}}}})},
                           {"default", {{"status", 500}, {"body", "x"}}}});
  test::use_fake_chat(chat, 1, "", false);
  std::string id = make_run();
  execute_offer_run(request(id), WorkerOptions{});
  Json result = read_json_or_null(run_dir_for(id) / "result.json");
  EXPECT_EQ(state_file(id)["status"], "completed");
  EXPECT_EQ(result["fallback_detected"], true);
  std::vector<std::string> warnings = json_string_list(result, "warnings");
  ASSERT_FALSE(warnings.empty());
  EXPECT_TRUE(warnings[0].starts_with("Draft-vaiheen huomioita: Osioerä 1: ")) << warnings[0];
  expect_fallback_content(result["draft_payload"]);
}

}  // namespace
}  // namespace quor
