// The offer service drafting the Finnish tender fixture against the local
// fake chat-completions server: a well-behaved model, failing models, an
// English run with chapters written in Finnish, a chapter the model dropped,
// a cancel during generation, the export of the drafted offer, and (in
// process, with a clock that moves per model request) a budget that runs out
// mid-way.
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "offer/composition/offer_payload.h"
#include "offer/frame/run_worker.h"
#include "offer/generation/generation_context.h"
#include "offer/generation/chat_client.h"
#include "offer/sources/languages.h"
#include "offer_service_process.h"
#include "tests/frame/run_fixture.h"
#include "tests/support/draft_fake_rules.h"
#include "tests/support/fake_chat.h"
#include "tests/support/tender_fixture.h"
#include "tests/support/work_package_checks.h"
#include "offer/rendering/docx_document.h"
#include "offer/rendering/work_plan_page_validation.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/text_utils.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The key goes on every upload as the X-OpenAI-Key header and into the in-process request.
// FixtureDraftedBatchByBatch checks that each request recorded by the fake chat server carries it
// as "Bearer " followed by this key.
constexpr const char* kKey = "sk-draft-integration-7";
// The fake chat server records a "task" string for each request. Tests compare it with these
// constants to tell first-batch draft calls, translation calls and polish calls apart. The cancel
// and time-out tests also use kFirstChunkTask as a rule match.
const char* const kFirstChunkTask = "Generate the first chunk of a detailed offer draft including title and summary";
const char* const kTranslateTask = "Translate mixed-language offer content into the target language";
const char* const kPolishTask = "Light language polish only";
// The translator rule replies with this text. The English run then expects every paragraph of the
// two chapters written in Finnish to equal it exactly, which shows those chapters went through
// translation.
const char* const kTranslatorText = "This chapter was written in English by the translator.";

// Collects the section titles in the order the payload lists them.
std::vector<std::string> titles_of(const Json& payload) {
  std::vector<std::string> out;
  for (const Json& s : json_array(payload, "sections")) out.push_back(json_text(s, "title"));
  return out;
}

// A linear search over the titles. It tests presence only, so a title that appears twice still
// counts once.
bool has_title(const Json& payload, const std::string& title) {
  std::vector<std::string> titles = titles_of(payload);
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// Needs an exact whole-string match and skips entries that are not strings, so a warning passes
// only if it equals the text, not if it merely contains it.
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
  // Every canonical chapter must be there under its Finnish title, whatever the model returned.
  for (std::string_view key : CANONICAL_SECTION_KEYS) {
    EXPECT_TRUE(has_title(payload, section_title("fi", key))) << key;
  }
  // The package count expected is the larger of the fallback's own four and the plan's count. For
  // example, a plan of 6 packages expects 6, and a plan of 3 expects 4.
  const size_t plan_packages = test::plan_package_count(test::tender_fixture_assets(), "fi");
  test::expect_complete_work_packages(payload, "fi", std::max<size_t>(4, plan_packages));
}

// Each test runs its own service process in a fresh folder. start() must come after the fake chat
// exists, because the chat's base URL goes into the service's environment before launch.
class OfferDraftService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the folder unique across tests and across test
    // binaries running at the same time.
    root_ = fs::temp_directory_path() / ("quor_draft_it_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left behind by an earlier run that had the same process id and test name.
    fs::remove_all(root_);
    // The "res" folder exists before start; the export test puts the offer template there.
    fs::create_directories(root_ / "res");
  }
  void TearDown() override {
    // The service is destroyed before its folder is removed, so the folder is not deleted under a
    // running service.
    service_.reset();
    fs::remove_all(root_);
  }

  // Points the service's model calls at the fake chat, turns model-call logging on and drops any
  // draft hold-file setting from the environment it passes on.
  void start(const test::FakeChat& chat) {
    service_ = std::make_unique<OfferServiceProcess>(root_);
    service_->env["QUOR_SALES_OPENAI_BASE_URL"] = chat.base_url();
    service_->env["QUOR_SALES_OPENAI_LOG_ENABLED"] = "1";
    service_->env.erase("QUOR_SALES_DRAFT_HOLD_FILE");
    // An ASSERT inside a void helper returns only from this helper. The calling test carries on,
    // and its later checks report the broken start.
    ASSERT_TRUE(service_->start()) << service_->start_line();
  }

  // Posts each fixture file as a "files" part under its own file name, together with the language
  // and the two model names. Returns the run id, or an empty string when the service gives no
  // answer.
  std::string upload_fixture(const std::string& language = "fi") {
    httplib::MultipartFormDataItems items;
    for (const SourceAsset& asset : test::tender_fixture_assets()) {
      std::ifstream in(asset.path, std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      items.push_back({"files", content, fs::path(asset.path).filename().string(), "text/plain"});
    }
    items.push_back({"language", language, "", ""});
    items.push_back({"draft_model", "test-draft", "", ""});
    items.push_back({"polish_model", "test-polish", "", ""});
    auto r = service_->client().Post("/v2/runs", {{"X-OpenAI-Key", kKey}}, items);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    return r ? json_text(body_of(r), "run_id") : "";
  }

  // The "run" object of the status endpoint, which carries fields such as status, generation_step
  // and error.
  Json run_state(const std::string& id) {
    return json_object(body_of(service_->client().Get("/v2/runs/" + id)), "run");
  }

  // Polls up to 3000 times, 40 ms apart, which is about two minutes, and returns the first state
  // for which pred holds. On time-out it records a failure but still returns the last state, so
  // the caller's checks run and show what the run was doing.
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
  // Compares the status exactly. A run that ends "failed" while "completed" is awaited keeps being
  // polled until the time-out.
  Json wait_for_status(const std::string& id, const std::string& status) {
    return wait_for(id, [&](const Json& run) { return json_text(run, "status") == status; });
  }

  // The finished run's result, with draft_payload, warnings, reports and matrices.
  Json result_of(const std::string& id) { return body_of(service_->client().Get("/v2/runs/" + id + "/result")); }

  fs::path root_;
  std::unique_ptr<OfferServiceProcess> service_;
};

TEST_F(OfferDraftService, FixtureDraftedBatchByBatch) {
  // The plan comes from the same fixture and language as the upload, so the fake rules answer
  // exactly the batches the service will request.
  test::DraftPlanForTests plan = test::draft_plan_for(test::tender_fixture_assets(), "fi");
  test::FakeChat chat(test::draft_fake_rules(plan.specs, plan.batches));
  start(chat);
  std::string id = upload_fixture();
  Json run = wait_for_status(id, "completed");
  // The status record itself must report no fallback, not only the result.
  EXPECT_EQ(run["fallback_detected"], false);

  Json result = result_of(id);
  const Json& payload = result["draft_payload"];
  for (std::string_view key : CANONICAL_SECTION_KEYS) {
    EXPECT_TRUE(has_title(payload, section_title("fi", key))) << key;
  }
  EXPECT_EQ(payload["document_meta"]["language"], "fi");
  // The plan's work packages, each with its five fields.
  test::expect_complete_work_packages(payload, "fi", test::plan_package_count(test::tender_fixture_assets(), "fi"));
  // A well-behaved model leaves no warnings and no fallback reasons.
  EXPECT_EQ(result["warnings"], Json::array());
  EXPECT_EQ(result["fallback_detected"], false);
  EXPECT_EQ(result["fallback_reasons"], Json::array());
  EXPECT_FALSE(result["evidence_index"].empty());
  ASSERT_FALSE(result["evidence_map"].empty());
  // Evidence map claim ids begin with "S".
  EXPECT_TRUE(json_text(result["evidence_map"][0], "claim_id").starts_with("S"));

  // The recorded requests: one draft call per batch in order, each batch of
  // several sections (and every single one but the summary and the
  // work-package overview) after its outline, with the run's key and models;
  // then the language polish with the polish model.
  std::vector<Json> requests = chat.requests();
  // Requests fall into three groups: polish calls, outline calls ("Create compact section
  // outlines") and draft calls. Draft calls are kept in order so drafts[i] pairs with
  // plan.batches[i].
  std::vector<Json> drafts;
  size_t outlines = 0;
  std::vector<std::string> polish_models;
  for (const Json& r : requests) {
    EXPECT_EQ(json_text(r, "authorization"), std::string("Bearer ") + kKey);
    // Polish calls use the polish model, so they skip the draft-model check below.
    if (json_text(r, "task") == kPolishTask) {
      polish_models.push_back(json_text(r["body"], "model"));
      continue;
    }
    EXPECT_EQ(json_text(r["body"], "model"), "test-draft");
    // Outline calls run at temperature 0 and ask for no JSON response format, unlike draft calls.
    if (json_text(r, "task") == "Create compact section outlines") {
      ++outlines;
      EXPECT_EQ(r["body"]["temperature"], 0.0);
      EXPECT_FALSE(r["body"].contains("response_format"));
    } else {
      drafts.push_back(r);
    }
  }
  // One draft call per batch. If there were more, for example from retries, the pairing with
  // batches would be off.
  ASSERT_EQ(drafts.size(), plan.batches.size());
  size_t expected_outlines = 0;
  for (size_t i = 0; i < plan.batches.size(); ++i) {
    // The expected outline count comes from the same library rule the service applies to each
    // batch.
    if (should_call_model_outline(plan.batches[i])) ++expected_outlines;
    // The user message is itself JSON. Its chunk_index counts from 1, so batch i is chunk i + 1 of
    // chunk_count.
    Json user = Json::parse(json_text(drafts[i], "user"));
    EXPECT_EQ(user["chunk_index"], i + 1);
    EXPECT_EQ(user["chunk_count"], plan.batches.size());
    EXPECT_EQ(user["required_section_titles"].size(), plan.batches[i].size());
    // Only the first batch uses the task that also asks for title and summary.
    EXPECT_EQ(json_text(drafts[i], "task"), i == 0 ? kFirstChunkTask : "Generate only the requested offer sections");
    EXPECT_EQ(drafts[i]["body"]["temperature"], 0.1);
    // The token limit for each batch must match the library's estimate for that batch's sections.
    EXPECT_EQ(drafts[i]["body"]["max_tokens"], estimate_chunk_max_tokens(plan.batches[i]));
    EXPECT_EQ(drafts[i]["body"]["response_format"]["type"], "json_object");
  }
  EXPECT_EQ(outlines, expected_outlines);
  // At least one batch skips its outline, so there are fewer outline calls than batches.
  EXPECT_LT(outlines, plan.batches.size());
  // The first polish call names the polish model given in the upload.
  ASSERT_FALSE(polish_models.empty());
  EXPECT_EQ(polish_models[0], "test-polish");
}

TEST_F(OfferDraftService, EnglishRunEndsWithTheFinnishSectionsInEnglish) {
  test::DraftPlanForTests plan = test::draft_plan_for(test::tender_fixture_assets(), "en");
  // These two chapter titles are the ones the fake model writes in Finnish although the run is
  // English.
  const std::vector<std::string> finnish = {section_title("en", "3.outputs"), section_title("en", "6.governance")};
  // The model writes English, except for two chapters.
  Json rules = test::english_draft_fake_rules(plan.specs, plan.batches, finnish);
  // The translator rule answers translation requests with kTranslatorText.
  rules["rules"].push_back(test::translator_rule(kTranslatorText));
  test::FakeChat chat(rules);
  start(chat);
  std::string id = upload_fixture("en");
  wait_for_status(id, "completed");
  Json result = result_of(id);
  const Json& payload = result["draft_payload"];
  EXPECT_EQ(payload["document_meta"]["language"], "en");
  // No paragraph may still need translation into English. The two Finnish chapters must hold the
  // translator's text exactly.
  for (const Json& s : json_array(payload, "sections")) {
    std::string title = json_text(s, "title");
    bool from_finnish = std::find(finnish.begin(), finnish.end(), title) != finnish.end();
    for (const Json& p : json_array(s, "paragraphs")) {
      if (from_finnish) {
        EXPECT_EQ(json_as_text(p), kTranslatorText) << title;
      }
      EXPECT_FALSE(text_needs_translation(json_as_text(p), "en")) << title << ": " << json_as_text(p);
    }
  }
  // The run warns the user that mixed-language sections were translated before export.
  EXPECT_TRUE(contains_text(result["warnings"], "Sekakieliset osiot käännettiin kohdekielelle ennen vientiä."))
      << result["warnings"].dump();
  // Translation calls use the polish model, and the sections they send must include both Finnish
  // chapter titles.
  std::vector<std::string> translated;
  for (const Json& r : chat.requests()) {
    if (json_text(r, "task") != kTranslateTask) continue;
    EXPECT_EQ(json_text(r["body"], "model"), "test-polish");
    Json user = Json::parse(json_text(r, "user"));
    for (const Json& sent : user["sections"]) translated.push_back(json_text(sent, "title"));
  }
  for (const std::string& title : finnish) {
    EXPECT_NE(std::find(translated.begin(), translated.end(), title), translated.end()) << title;
  }
}

TEST_F(OfferDraftService, ChapterTheModelDroppedIsRecovered) {
  test::DraftPlanForTests plan = test::draft_plan_for(test::tender_fixture_assets(), "fi");
  const std::string dropped = section_title("fi", "6.governance");
  // drop_section removes the governance chapter from the batch replies, so the draft at first
  // lacks it.
  Json rules = test::draft_fake_rules_editing(plan.specs, plan.batches, {dropped}, test::drop_section);
  // The batch's own repair gets nothing; the recovery pass gets the chapter.
  const Json recovered = Json::array({"Hallinnointi ja laadunvarmistus palautettiin erillisellä pyynnöllä. " +
                                          test::words_of(70, "laadunvarmistus") + ".",
                                      "Ohjausryhmä kokoontuu kuukausittain. " + test::words_of(50, "ohjaus") + "."});
  // The recovering rule gives the two paragraphs only to the recovery request. The batch's own
  // repair still gets nothing.
  rules["rules"].push_back(test::recovering_rule(dropped, recovered));
  test::FakeChat chat(rules);
  start(chat);
  std::string id = upload_fixture();
  wait_for_status(id, "completed");
  Json result = result_of(id);
  bool found = false;
  for (const Json& s : json_array(result["draft_payload"], "sections")) {
    if (json_text(s, "title") != dropped) continue;
    found = true;
    // The recovered paragraphs are kept exactly as the model sent them.
    EXPECT_EQ(s["paragraphs"], recovered);
  }
  EXPECT_TRUE(found) << dropped;
  // The recovery completed, so neither its report nor the draft's note on
  // the missing chapter is left for the user.
  for (const Json& w : json_array(result, "warnings")) {
    EXPECT_EQ(json_as_text(w).find("puuttui edelleen"), std::string::npos) << json_as_text(w);
    EXPECT_EQ(json_as_text(w).find("Puuttuvien osioiden palautus"), std::string::npos) << json_as_text(w);
  }
  // A recovered chapter does not count as a fallback.
  EXPECT_EQ(result["fallback_detected"], false);
}

// Keys in the order the Json object iterates them. Comparing against a fixed list therefore checks
// both which keys exist and their order.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The analysis of the tender reaches the client: the result and the manifest
// carry the brief, the plan and its matrices as the library builds them from
// the stored sources in Finnish, and the two reports of the stored draft.
TEST_F(OfferDraftService, ResultCarriesTheTenderAnalysisAndBothReports) {
  test::DraftPlanForTests plan = test::draft_plan_for(test::tender_fixture_assets(), "fi");
  test::FakeChat chat(test::draft_fake_rules(plan.specs, plan.batches));
  start(chat);
  std::string id = upload_fixture();
  wait_for_status(id, "completed");
  Json result = result_of(id);

  std::vector<fs::path> inputs;
  // Inputs are sorted by path so the rebuilt context sees the sources in a fixed order.
  for (const auto& entry : fs::directory_iterator(service_->runs_dir() / id / "inputs")) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  SourceAssets stored;
  for (const fs::path& file : inputs) stored.push_back(read_source_asset(file));
  // The context is built again from the stored inputs in Finnish. The result must equal the
  // library's own serialisation of its brief, plan and matrices.
  const GenerationContext context = build_generation_context(stored, "fi", "");

  EXPECT_FALSE(context.procurement_brief.mandatory_requirements.empty());
  EXPECT_EQ(result["procurement_brief"], to_json(context.procurement_brief));
  EXPECT_EQ(result["offer_plan"], to_json(context.offer_plan));
  ASSERT_FALSE(context.offer_plan.compliance_matrix.empty());
  ASSERT_FALSE(context.offer_plan.scoring_matrix.empty());
  EXPECT_EQ(result["compliance_matrix"], compliance_matrix_to_json(context.offer_plan.compliance_matrix));
  EXPECT_EQ(result["scoring_matrix"], scoring_matrix_to_json(context.offer_plan.scoring_matrix));

  // The exact field lists of the two reports. An added, missing or reordered key fails the test.
  const std::vector<std::string> completeness_keys = {
      "ok", "issues", "section_count", "paragraph_count", "word_count", "source_word_count", "work_package_count",
      "complete_work_package_count", "targets", "offer_structure_coverage", "scope_coverage",
      "procurement_process_contamination_count"};
  const std::vector<std::string> quality_keys = {
      "opening_present", "service_decomposition_coverage", "mandatory_requirement_coverage",
      "scored_criteria_coverage", "method_specificity_score", "work_package_operationality_score",
      "contextual_understanding_score", "deduplication_score", "procurement_process_contamination_count",
      "fatal_issues", "nonfatal_warnings", "ok"};
  const Json& completeness = result["quality_report"];
  EXPECT_EQ(keys_of(completeness), completeness_keys);
  EXPECT_EQ(keys_of(completeness["targets"]),
            (std::vector<std::string>{"min_sections", "min_paragraphs", "min_words", "min_work_packages"}));
  EXPECT_EQ(keys_of(result["quality_report_v2"]), quality_keys);
  // The draft stored its own report as well, scored during generation.
  EXPECT_EQ(keys_of(result["draft_payload"]["quality_report_v2"]), quality_keys);

  // The stored draft as the reports see it: every plan package has its
  // section with all five fields.
  long long words = 0;
  // The source word count is the sum of the stored assets' word counts.
  for (const SourceAsset& a : stored) words += a.word_count;
  const long long packages = static_cast<long long>(context.offer_plan.operational_work_packages.size());
  EXPECT_EQ(completeness["source_word_count"], words);
  EXPECT_EQ(completeness["section_count"], result["draft_payload"]["sections"].size());
  EXPECT_EQ(completeness["work_package_count"], packages);
  // Every plan package is complete here, so the operationality score is exactly 1.0.
  EXPECT_EQ(completeness["complete_work_package_count"], packages);
  EXPECT_EQ(result["quality_report_v2"]["work_package_operationality_score"], 1.0);

  // The manifest must mirror the result for these five keys. The dereference assumes the manifest
  // file was written.
  Json manifest = *read_json_file(service_->runs_dir() / id / "run_manifest.json");
  for (const char* key : {"draft_payload", "quality_report", "quality_report_v2", "procurement_brief", "offer_plan"}) {
    EXPECT_EQ(manifest[key], result[key]) << key;
  }
}

// The tables of a document whose first cell holds the text.
std::vector<Table> tables_opening_with(DocxDocument& doc, const std::function<bool(const std::string&)>& first_cell) {
  std::vector<Table> out;
  // Tables are copied by value. Each is tested on the text of its first cell, row 0 column 0.
  for (Table t : body_tables(doc))
    if (first_cell(all_text_elements(table_cell(t, 0, 0).node))) out.push_back(t);
  return out;
}

// The concatenated text of one cell.
std::string cell_text(Table t, int row, int column) { return all_text_elements(table_cell(t, row, column).node); }

TEST_F(OfferDraftService, ExportedOfferShowsWorkPackagesBudgetAndGantt) {
  // The offer template is copied into the service's res folder before the service starts.
  fs::copy_file(fs::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx", root_ / "res" / "Tarjouspohja.docx");
  test::DraftPlanForTests plan = test::draft_plan_for(test::tender_fixture_assets(), "fi");
  test::FakeChat chat(test::draft_fake_rules(plan.specs, plan.batches));
  start(chat);
  std::string id = upload_fixture();
  wait_for_status(id, "completed");
  const Json draft = result_of(id)["draft_payload"];
  // The reviewer trims the work plan's prose (the fake model's filler would
  // fill nine pages) to the first sentence of each chapter-2 section.
  Json approved = draft;
  // Only an approved payload is exported. Package sections are collected in order, and each
  // chapter-2 section is cut to the first sentence of its first paragraph.
  approved["review_approved"] = true;
  std::vector<std::string> packages;
  for (Json& s : approved["sections"]) {
    std::string title = json_text(s, "title");
    if (title.starts_with("Työpaketti ")) packages.push_back(title);
    else if (title.starts_with("2") && !s["paragraphs"].empty())
      s["paragraphs"] = Json::array({split_sentences(json_as_text(s["paragraphs"][0])).front()});
  }
  // The fallback alone has four packages, so fewer than four means packages were lost.
  ASSERT_GE(packages.size(), 4u);

  auto r = service_->client().Post("/v2/runs/" + id + "/export-docx", Json{{"approved_payload", approved}}.dump(),
                                   "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  Json answer = body_of(r);
  const Json& validation = answer["work_plan_page_validation"];
  // Page checking needs both soffice and pdftotext. Without them validation reports "unavailable"
  // and still states the limit of 8.
  const bool renderer = resolve_soffice_binary() && resolve_pdftotext_binary();
  if (renderer) {
    // The tender allows the work plan eight pages.
    ASSERT_EQ(validation["status"], "ok") << validation.dump();
    EXPECT_EQ(validation["page_limit"], 8);
    EXPECT_GE(validation["chapter_page_count"].get<int>(), 1);
    EXPECT_LE(validation["chapter_page_count"].get<int>(), 8);
    // The page range is inclusive: start page 3 and end page 5 make 3 pages.
    EXPECT_EQ(validation["end_page"].get<int>() - validation["start_page"].get<int>() + 1,
              validation["chapter_page_count"].get<int>());
    EXPECT_EQ(validation["start_title"], "2. Hankinnan kohde ja tavoitteet");
    EXPECT_EQ(validation["end_title"], "3. Lopputulokset ja tuotokset");
    EXPECT_TRUE(fs::exists(json_text(validation, "pdf_path")));
  } else {
    EXPECT_EQ(validation, (Json{{"status", "unavailable"}, {"reason", "missing_renderer"}, {"page_limit", 8}}));
  }
  // The same validation record is also written into the run folder.
  EXPECT_EQ(*read_json_file(service_->runs_dir() / id / "work_plan_page_validation.json"), validation);

  auto doc = DocxDocument::open(json_text(answer, "docx_path"));
  ASSERT_TRUE(doc);
  // A table for every work package, with its five fields filled.
  for (const std::string& title : packages) {
    std::vector<Table> found = tables_opening_with(*doc, [&](const std::string& t) { return t == title; });
    ASSERT_EQ(found.size(), 1u) << title;
    // Six rows: the title row followed by one row per field, in the order of the labels below.
    ASSERT_EQ(table_rows(found[0]).size(), 6u) << title;
    int r = 1;
    for (const char* label : {"Tavoite", "Sisältö", "Tuotos", "Aikataulu", "Resurssit"}) {
      EXPECT_EQ(cell_text(found[0], r, 0), label) << title;
      // The value cell is neither empty nor a lone dash.
      EXPECT_NE(cell_text(found[0], r, 1), "-") << title << " " << label;
      EXPECT_FALSE(cell_text(found[0], r++, 1).empty()) << title << " " << label;
    }
  }
  // The budget: one row per package, adding up to the total shown, under
  // the tender's ceiling of 48 000 €.
  std::vector<Table> budgets = tables_opening_with(*doc, [](const std::string& t) { return t == "Työpaketti"; });
  ASSERT_EQ(budgets.size(), 1u);
  // One header row plus one row per package, in the order the packages appear in the sections.
  ASSERT_EQ(table_rows(budgets[0]).size(), packages.size() + 1);
  double sum = 0;
  for (size_t row = 1; row <= packages.size(); ++row) {
    EXPECT_EQ(cell_text(budgets[0], int(row), 0), packages[row - 1]);
    // An amount that cannot be parsed adds -1e9, so the sum can no longer match the total.
    sum += parse_euro_amount(cell_text(budgets[0], int(row), 2)).value_or(-1e9);
  }
  std::optional<double> total;
  // If several paragraphs start with the total-price phrase, the last one wins.
  for (Paragraph p : body_paragraphs(*doc))
    if (paragraph_text(p).starts_with("Tarjouksen kokonaishinta on ")) total = parse_euro_amount(paragraph_text(p));
  ASSERT_TRUE(total);
  // Exact equality: the package prices must add up to the shown total with no rounding gap.
  EXPECT_EQ(sum, *total);
  EXPECT_LE(*total, 48000.0);
  EXPECT_GT(*total, 0.0);
  // The Gantt table: one row per package.
  std::vector<Table> gantt = tables_opening_with(*doc, [](const std::string& t) { return t == "Työvaihe"; });
  ASSERT_EQ(gantt.size(), 1u);
  EXPECT_EQ(table_rows(gantt[0]).size(), packages.size() + 1);
  // The Gantt rows start with "TP1: " for the first package.
  EXPECT_TRUE(cell_text(gantt[0], 1, 0).starts_with("TP1: ")) << cell_text(gantt[0], 1, 0);

  // A one-page limit from the user's instruction: the work plan runs over
  // and the answer carries the violation record.
  if (!renderer) return;
  Json too_long_plan = draft;
  too_long_plan["review_approved"] = true;
  // A user instruction lowers the work plan's limit to one page.
  too_long_plan["instruction_overrides"]["work_plan_page_limit"] = 1;
  auto too_long = service_->client().Post("/v2/runs/" + id + "/export-docx",
                                          Json{{"approved_payload", too_long_plan}}.dump(), "application/json");
  // An export that breaks the limit is refused with status 500. The body carries the violation
  // record.
  ASSERT_EQ(too_long->status, 500) << too_long->body;
  Json refused = body_of(too_long);
  const Json& violation = refused["work_plan_page_validation"];
  EXPECT_EQ(violation["status"], "failed");
  EXPECT_EQ(violation["page_limit"], 1);
  const int pages = violation["chapter_page_count"].get<int>();
  EXPECT_GE(pages, 2);
  // The error names the measured page count, and the record's message repeats it word for word.
  EXPECT_EQ(refused["error"], "Työsuunnitelman pituus ylittää tarjouspyynnön rajan: luku 2 vie " +
                                  std::to_string(pages) + " sivua, sallittu enintään 1.");
  EXPECT_EQ(violation["message"], refused["error"]);
  EXPECT_EQ(*read_json_file(service_->runs_dir() / id / "work_plan_page_validation.json"), violation);
}

// Three ways the model can fail. Each must end with a completed run that holds the deterministic
// fallback draft.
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
    // With no rules, every request gets the case's default reply.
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
    // The first warning starts with the note on batch 1.
    EXPECT_TRUE(json_as_text(warnings[0]).starts_with("Draft-vaiheen huomioita: Osioerä 1"));
    expect_fallback_content(result["draft_payload"]);
    EXPECT_FALSE(result["evidence_map"].empty());
    // Each case starts a new service in the same folder, so the previous one is destroyed first.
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
  // The first draft call is held for 2.5 s, so the run is caught in the draft_model step before
  // the cancel is sent.
  wait_for(id, [](const Json& run) { return json_text(run, "generation_step") == "draft_model"; });
  Json cancel = body_of(service_->client().Post("/v2/runs/" + id + "/cancel"));
  // The cancel answer reports the "cancelling" stage at once; the run reaches "cancelled" later.
  EXPECT_EQ(cancel["stage"], "cancelling");
  Json run = wait_for_status(id, "cancelled");
  EXPECT_EQ(run["error"]["error_code"], "RUN_CANCELLED");
  // A cancelled run writes no result.json.
  EXPECT_FALSE(fs::exists(service_->runs_dir() / id / "result.json"));
}

// In process: the worker's budget is three seconds of a clock that moves one
// second per model request, and the model times out before answering.
class OfferDraftBudget : public RunFolderTest {
 protected:
  // Worker options go back to their defaults, so later tests do not inherit a budget or heartbeat
  // period.
  void TearDown() override {
    set_worker_options({});
    RunFolderTest::TearDown();
  }
  // Builds in process the same request an upload of the fixture would make.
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
  // The clock reads 1000 plus the number of requests so far. With a budget of 3 seconds, the clock
  // reaches 1003 after the third request, and the deadline passes there.
  set_clock_for_tests([&chat] { return 1000.0 + static_cast<double>(chat.request_count()); });
  std::string id = make_run();
  WorkerOptions options;
  options.budget_seconds = 3;
  options.heartbeat_period = std::chrono::milliseconds(50);
  // Runs the whole job synchronously in this thread; the state and result files are complete when
  // it returns.
  execute_offer_run(request(id), options);

  Json state = state_file(id);
  EXPECT_EQ(state["status"], "completed");
  Json result = read_json_or_null(run_dir_for(id) / "result.json");
  std::vector<std::string> warnings = json_string_list(result, "warnings");
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Generoinnin aikabudjetti täyttyi ennen seuraavaa osioerää."), std::string::npos)
      << warnings[0];
  EXPECT_EQ(warnings.back(), "Generoinnin aikabudjetti täyttyi draft-vaiheen jälkeen. Säilytettiin draft-sisältö.");
  // Exactly three requests reach the model before the budget stops further calls.
  EXPECT_EQ(chat.request_count(), 3u);
  // The budget ran out before every batch was drafted, so the result holds the fallback draft.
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
  // Default worker options here; only the model time-out and the delayed reply drive the outcome.
  execute_offer_run(request(id), WorkerOptions{});
  Json result = read_json_or_null(run_dir_for(id) / "result.json");
  EXPECT_EQ(state_file(id)["status"], "completed");
  EXPECT_EQ(result["fallback_detected"], true);
  std::vector<std::string> warnings = json_string_list(result, "warnings");
  ASSERT_FALSE(warnings.empty());
  // The first warning notes what went wrong in batch 1.
  EXPECT_TRUE(warnings[0].starts_with("Draft-vaiheen huomioita: Osioerä 1: ")) << warnings[0];
  expect_fallback_content(result["draft_payload"]);
}

}  // namespace
}  // namespace quor
