/*
 * Tests the chunked offer-draft pipeline against fixed inputs. It covers word targets derived from
 * source length, the grouping of section specs into generation batches, outline decisions and
 * token budgets, and outline text parsing. It also checks the prompts built for each batch and the
 * generation loop run against a fake chat backend. The ChunkLoop fixture installs the fake chat
 * through use() and drafts the batches computed from 800 source words. TearDown then restores the
 * real clock and the earlier settings. Helpers build a single source asset of an exact word count,
 * and they map batch titles back to canonical keys so expectations read as key lists.
 */
#include "offer/generation/chunked_draft.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offer/generation/chat_client.h"
#include "offer/sources/clock.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "tests/support/draft_fake_rules.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

// Builds one plain-text asset whose text repeats one word the given number of times and records
// that same figure as its word count, so each test controls the total source words exactly.
SourceAssets sources_of_words(long long words) {
  return {SourceAsset{"tarjouspyynto.txt", "/tmp/x", "text/plain", test::words_of(static_cast<int>(words), "arviointi"),
                      words}};
}

// Specs come from empty signals, brief and plan, so only the language argument changes the
// resulting titles.
SectionSpecs default_specs(std::string_view language = "fi") {
  ProcurementBrief brief;
  OfferPlan plan;
  return build_offer_section_specs({}, ProcurementSignals{}, &brief, &plan, language);
}

// Canonical keys of the batch's titles, "1.summary" style, for readable expectations.
std::vector<std::vector<std::string>> batch_keys(const std::vector<SectionSpecs>& batches) {
  std::vector<std::vector<std::string>> out;
  for (const SectionSpecs& batch : batches) {
    std::vector<std::string> keys;
    for (const SectionSpec& s : batch) {
      std::string key;
      // Scans every canonical key and keeps the last one whose Finnish title equals the spec's
      // title; a spec with no match yields an empty key, so only Finnish-titled specs give
      // readable keys here.
      for (std::string_view k : CANONICAL_SECTION_KEYS) {
        if (section_title("fi", k) == s.title) key = std::string(k);
      }
      keys.push_back(key);
    }
    out.push_back(keys);
  }
  return out;
}

TEST(DraftTargets, TargetWordCountFollowsSourceLength) {
  SectionSpecs specs = default_specs();
  long long minimum = 0;
  for (const SectionSpec& s : specs) minimum += s.minimum_words;
  // The default chapters' minimum words add up to 2710, and no target in the table below falls
  // under it.
  ASSERT_EQ(minimum, 2710);
  // Up to 1869 source words the target stays at the 2710 minimum, 2000 words give 2900, and both
  // 2207 and 9000 words give 3200.
  for (auto [words, target] : std::vector<std::pair<long long, int>>{
           {0, 2710}, {800, 2710}, {1869, 2710}, {2000, 2900}, {2207, 3200}, {9000, 3200}}) {
    EXPECT_EQ(target_offer_word_count(sources_of_words(words), specs), target) << words;
  }
  // With one spec whose minimum is only 100, the minimum no longer dominates, so 500, 1000 and
  // 1300 words show the length-driven targets 1400, 1800 and 1885.
  SectionSpecs small = {SectionSpec{"A", "", 100, 2, {}}};
  EXPECT_EQ(target_offer_word_count(sources_of_words(500), small), 1400);
  EXPECT_EQ(target_offer_word_count(sources_of_words(1000), small), 1800);
  EXPECT_EQ(target_offer_word_count(sources_of_words(1300), small), 1885);
}

TEST(DraftTargets, BatchesByTotalSourceWords) {
  SectionSpecs specs = default_specs();
  using Keys = std::vector<std::vector<std::string>>;
  // At 800 words most batches hold two sections; keys appear in the order each batch holds them,
  // with price before governance.
  EXPECT_EQ(batch_keys(build_generation_batches(specs, sources_of_words(800))),
            (Keys{{"1.summary", "2.scope"},
                  {"2.1.context", "2.2.decomposition"},
                  {"2.3.methods", "2.4.work_packages"},
                  {"3.outputs", "4.schedule", "5.staff"},
                  {"7.price", "6.governance"}}));
  EXPECT_EQ(batch_keys(build_generation_batches(specs, sources_of_words(1000))),
            (Keys{{"1.summary", "2.scope"},
                  {"2.1.context", "2.2.decomposition"},
                  {"2.3.methods"},
                  {"2.4.work_packages", "3.outputs"},
                  {"4.schedule", "5.staff"},
                  {"7.price", "6.governance"}}));
  // At 1300 words the six opening chapters each get a batch of their own, while outputs, schedule
  // and staff still share one.
  EXPECT_EQ(batch_keys(build_generation_batches(specs, sources_of_words(1300))),
            (Keys{{"1.summary"},
                  {"2.scope"},
                  {"2.1.context"},
                  {"2.2.decomposition"},
                  {"2.3.methods"},
                  {"2.4.work_packages"},
                  {"3.outputs", "4.schedule", "5.staff"},
                  {"7.price", "6.governance"}}));
  // At 1700 words outputs also stands alone, and price moves in with schedule and staff, leaving
  // governance alone.
  EXPECT_EQ(batch_keys(build_generation_batches(specs, sources_of_words(1700))),
            (Keys{{"1.summary"},
                  {"2.scope"},
                  {"2.1.context"},
                  {"2.2.decomposition"},
                  {"2.3.methods"},
                  {"2.4.work_packages"},
                  {"3.outputs"},
                  {"4.schedule", "5.staff", "7.price"},
                  {"6.governance"}}));
  // A heavy spec forms a batch of its own even above the maximum.
  SectionSpecs heavy = {SectionSpec{"A", "", 900, 2, {}}, SectionSpec{"B", "", 0, 2, {}}, SectionSpec{"", "", 10, 1, {}}};
  // With arguments 600 and 3, two groups and B heading the second mean the 900-word spec A sits
  // alone in the first group, and B and the untitled spec share the second.
  std::vector<SectionSpecs> grouped = chunk_section_specs_by_weight(heavy, 600, 3);
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped[1][0].title, "B");
}

TEST(DraftTargets, OutlineDecisionAndTokenEstimates) {
  SectionSpecs specs = default_specs();
  std::vector<SectionSpecs> batches = build_generation_batches(specs, sources_of_words(800));
  std::vector<int> tokens;
  for (const SectionSpecs& b : batches) tokens.push_back(estimate_chunk_max_tokens(b));
  // Four batches of the 800-word split get 1800 tokens, and the methods and work-package batch
  // gets 1896.
  EXPECT_EQ(tokens, (std::vector<int>{1800, 1800, 1896, 1800, 1800}));
  SectionSpecs huge(6, SectionSpec{"X", "", 400, 2, {}});
  // Six specs of 400 words each raise the estimate to 4200.
  EXPECT_EQ(estimate_chunk_max_tokens(huge), 4200);

  // No outline call is made for a lone summary, a lone work-package spec or an empty batch, but
  // one is made for two specs or for the methods spec (specs[4]) alone.
  EXPECT_FALSE(should_call_model_outline({specs[0]}));  // 1. summary alone
  EXPECT_FALSE(should_call_model_outline({specs[5]}));  // 2.4 alone
  EXPECT_FALSE(should_call_model_outline({}));
  EXPECT_TRUE(should_call_model_outline({specs[0], specs[1]}));
  EXPECT_TRUE(should_call_model_outline({specs[4]}));
  // The outline token budget grows with the spec count: 1 gives 450, 3 give 780 and 6 give 1200.
  EXPECT_EQ(estimate_outline_max_tokens({specs[0]}), 450);
  EXPECT_EQ(estimate_outline_max_tokens(SectionSpecs(3, specs[0])), 780);
  EXPECT_EQ(estimate_outline_max_tokens(SectionSpecs(6, specs[0])), 1200);

  SectionSpecs fallback_input = {SectionSpec{"A", "Fokus", 10, 1, {"p1", " ", "p2", "p3", "p4", "p5"}},
                                 SectionSpec{"B", "Fokus B", 10, 1, {}}, SectionSpec{"C", " ", 10, 1, {}}};
  // The fallback outline keeps a spec's non-blank key points, at most four of them, so "p5" is
  // dropped. Without points it uses the focus text, and when the focus is blank too it uses a
  // fixed Finnish phrase.
  std::vector<SectionOutline> outlines = fallback_outline_sections(fallback_input);
  ASSERT_EQ(outlines.size(), 3u);
  EXPECT_EQ(outlines[0].key_points, (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(outlines[1].key_points, std::vector<std::string>{"Fokus B"});
  EXPECT_EQ(outlines[2].key_points, std::vector<std::string>{"Toteutuksen kuvaus"});
}

TEST(OutlineParsing, LinesToOutlines) {
  std::vector<std::string> titles = {"2.1 Tausta", "2.2 Palvelun osa-alueet", "3. Tulokset"};
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> parsed;  // titles in result order
  };
  // Each line is "title || points" with points split on ";;" and blank points dropped, and titles
  // match despite extra spaces. A line with no space before the bars parses in a later pass, so
  // its outline comes last. Lines without usable points and lines with unknown titles yield
  // nothing.
  std::vector<Case> cases = {
      {"all three", "2.1 Tausta || a ;; b\n2.2 Palvelun osa-alueet || c\n3. Tulokset || d ;; ;; e",
       {"2.1 Tausta", "2.2 Palvelun osa-alueet", "3. Tulokset"}},
      {"no blank before the bars: second pass after the others",
       "2.1 Tausta||a ;; b\n2.2 Palvelun osa-alueet || c\n  3.  Tulokset   || d",
       {"2.2 Palvelun osa-alueet", "3. Tulokset", "2.1 Tausta"}},
      {"a title without points gets nothing", "2.1 Tausta\n2.2 Palvelun osa-alueet || ;;\n3. Tulokset || d",
       {"3. Tulokset"}},
      {"unknown titles ignored", "Muu || x\n3. Tulokset || d", {"3. Tulokset"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const SectionOutline& o : parse_outline_text(c.text, titles)) got.push_back(o.title);
    EXPECT_EQ(got, c.parsed) << c.name;
  }
  // Parsed key points are capped at five, while the fallback outline keeps at most four.
  std::vector<SectionOutline> many = parse_outline_text("3. Tulokset || 1;;2;;3;;4;;5;;6", {"3. Tulokset"});
  ASSERT_EQ(many.size(), 1u);
  EXPECT_EQ(many[0].key_points, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(ChunkPrompts, EnvelopeOnlyInTheFirstBatch) {
  SectionSpecs specs = default_specs("en");
  ProcurementBrief brief;
  brief.work_plan_page_limit = 5;
  ProcurementSignals signals;
  signals.scope_requirements = {"Arviointi"};
  std::vector<SectionOutline> outlines = fallback_outline_sections({specs[0]});
  // This is the first batch (true, 1 of 5) with a target of 2710 words and a brief that limits the
  // work plan to 5 pages.
  ChunkMessages first = build_chunked_draft_messages(sources_of_words(50), {}, "Ohje", "en", signals, {specs[0]},
                                                     outlines, brief, OfferPlan{}, true, 1, 5, 2710);
  // The system text must begin with the fixed persona sentence that names English as the output
  // language.
  EXPECT_EQ(first.system_text.rfind("You are a senior public-procurement proposal writer for Zentrel Group. Write in English.", 0), 0u);
  EXPECT_NE(first.system_text.find("keys: title, summary, sections, pricing_placeholders"), std::string::npos);
  EXPECT_NE(first.system_text.find("limits the work plan to 5 pages"), std::string::npos);
  EXPECT_EQ(first.output_contract["pricing_placeholders"]["total"], "[[HINTA_YHTEENSA]]");
  Json user = Json::parse(first.user_text);
  std::vector<std::string> keys;
  for (auto it = user.begin(); it != user.end(); ++it) keys.push_back(it.key());
  // The expected key list is not alphabetical, so the Json type must keep insertion order for this
  // comparison to pass.
  EXPECT_EQ(keys, (std::vector<std::string>{"task", "instruction", "chunk_index", "chunk_count", "target_total_words",
                                            "procurement_brief", "offer_plan", "chapter_constraints",
                                            "mandatory_offer_structure", "mandatory_scope_requirements",
                                            "section_specs_to_generate", "required_section_titles",
                                            "section_outlines", "chunk_context_hints",
                                            "work_package_operational_rules", "sources", "evidence_index",
                                            "output_contract"}));
  EXPECT_EQ(user["task"], "Generate the first chunk of a detailed offer draft including title and summary");
  EXPECT_EQ(user["target_total_words"], 2710);
  EXPECT_EQ(user["mandatory_scope_requirements"], Json::array({"Arviointi"}));
  EXPECT_EQ(user["section_outlines"][0]["title"], specs[0].title);
  // The five-page limit in the brief yields a work-plan word budget of 1300.
  EXPECT_EQ(user["chapter_constraints"]["approx_work_plan_word_budget"], 1300);

  // A later batch (false, 2 of 5) with no instruction or brief asks only for sections. It gets no
  // pricing placeholders and no page-limit sentence, and its output contract shrinks to the
  // sections array.
  ChunkMessages later = build_chunked_draft_messages(sources_of_words(50), {}, "", "en", signals, {specs[1]},
                                                     outlines, ProcurementBrief{}, OfferPlan{}, false, 2, 5, 2710);
  EXPECT_NE(later.system_text.find("Return strictly valid JSON with key sections only."), std::string::npos);
  EXPECT_EQ(later.system_text.find("pricing_placeholders"), std::string::npos);
  EXPECT_EQ(later.system_text.find("limits the work plan"), std::string::npos);
  EXPECT_EQ(later.output_contract, Json::parse(R"({"sections": [{"title": "string", "paragraphs": ["string"]}]})"));
  EXPECT_EQ(Json::parse(later.user_text)["task"], "Generate only the requested offer sections");
}

class ChunkLoop : public ::testing::Test {
 protected:
  // Passing nullptr restores the real clock. Settings are reinstalled only if use() saved them, so
  // a test that never installed a fake leaves them untouched.
  void TearDown() override {
    set_clock_for_tests(nullptr);
    if (old_) install_settings(*old_);
  }
  // use_fake_chat returns the settings it replaced; TearDown puts them back.
  void use(test::FakeChat& chat) { old_ = test::use_fake_chat(chat); }

  // The default deadline of 0 lets every batch run, as the first loop test gets a full payload
  // with it.
  ChunkedDraft run(double deadline = 0, DraftProgressReporter progress = {}) {
    return generate_chunked_offer_payload("sk-test", "test-draft", "test-polish", sources_, {}, "", "fi",
                                          ProcurementSignals{}, specs_, 2710, &brief_, &plan_, deadline, progress);
  }

  SourceAssets sources_ = sources_of_words(800);
  SectionSpecs specs_ = default_specs();
  // Declared after sources_ and specs_, so those are initialized first. It yields the five
  // 800-word batches that the fake rules answer.
  std::vector<SectionSpecs> batches_ = build_generation_batches(specs_, sources_);
  ProcurementBrief brief_;
  OfferPlan plan_;
  std::optional<Settings> old_;
};

TEST_F(ChunkLoop, ConcatenatesBatchesWithOutlinesAndProgress) {
  test::FakeChat chat(test::draft_fake_rules(specs_, batches_));
  use(chat);
  std::vector<std::pair<int, std::string>> reports;
  // The reporter throws on every call, yet the draft still completes, so the loop must catch
  // reporter exceptions and go on.
  ChunkedDraft draft = run(0, [&](const std::string& step, int value, const std::string& detail) {
    EXPECT_EQ(step, "draft_model");
    reports.push_back({value, detail});
    throw std::runtime_error("reporter failures are ignored");
  });
  ASSERT_TRUE(draft.payload) << ::testing::PrintToString(draft.notes);
  EXPECT_TRUE(draft.notes.empty()) << ::testing::PrintToString(draft.notes);
  const Json& p = *draft.payload;
  EXPECT_EQ(p["title"], "Mallin otsikko");
  EXPECT_EQ(p["summary"], "Mallin tiivistelmä tarjouksesta.");
  ASSERT_EQ(p["sections"].size(), specs_.size());
  for (size_t i = 0; i < specs_.size(); ++i) EXPECT_EQ(p["sections"][i]["title"], specs_[i].title);
  EXPECT_EQ(p["assumptions"], (Json{"Oletus 2", "Oletus 3"}));
  // Each batch reports once with a rising percentage and its "(i/5)" position.
  EXPECT_EQ(reports, (std::vector<std::pair<int, std::string>>{
                         {24, "Generoidaan tarjousluonnosta osioissa (1/5)"},
                         {27, "Generoidaan tarjousluonnosta osioissa (2/5)"},
                         {31, "Generoidaan tarjousluonnosta osioissa (3/5)"},
                         {34, "Generoidaan tarjousluonnosta osioissa (4/5)"},
                         {38, "Generoidaan tarjousluonnosta osioissa (5/5)"}}));

  // Every batch of two or more sections had an outline call, then its draft call.
  std::vector<std::string> tasks;
  for (const Json& r : chat.requests()) tasks.push_back(json_text(r, "task"));
  // Ten requests means an outline call plus a draft call for each of the five batches, since every
  // 800-word batch holds two or more sections.
  ASSERT_EQ(tasks.size(), 10u);
  EXPECT_EQ(tasks[0], "Create compact section outlines");
  EXPECT_EQ(tasks[1], "Generate the first chunk of a detailed offer draft including title and summary");
  EXPECT_EQ(tasks[3], "Generate only the requested offer sections");
  // The outline call uses the draft model at temperature 0 with 520 tokens and no JSON response
  // format, because outlines come back as "title || points" lines.
  Json outline_body = chat.requests()[0]["body"];
  EXPECT_EQ(outline_body["model"], "test-draft");
  EXPECT_EQ(outline_body["temperature"], 0.0);
  EXPECT_EQ(outline_body["max_tokens"], 520);
  EXPECT_FALSE(outline_body.contains("response_format"));
  // The first draft call asks for JSON output at temperature 0.1, with the 1800-token estimate of
  // its batch.
  Json draft_body = chat.requests()[1]["body"];
  EXPECT_EQ(draft_body["temperature"], 0.1);
  EXPECT_EQ(draft_body["max_tokens"], 1800);
  EXPECT_EQ(draft_body["response_format"]["type"], "json_object");
  // The batch's outline is what the draft call is given.
  Json user = Json::parse(json_text(chat.requests()[1], "user"));
  // The draft request carries the key points parsed from the fake outline reply, not the fallback
  // outline.
  EXPECT_EQ(user["section_outlines"][0]["key_points"][0], "ensimmäinen kohta");
}

TEST_F(ChunkLoop, OutlineFallbackMissingSectionRepairAndBlankPlaceholder) {
  Json first = test::batch_answer(batches_[0], true);
  // The first batch's answer drops the scope chapter and leaves the total placeholder blank, which
  // triggers the repair and placeholder paths.
  first["sections"].erase(1);  // the scope chapter is left out
  first["pricing_placeholders"]["total"] = " ";
  first["pricing_placeholders"]["terms"] = "Maksuehto 14 pv";
  Json rules = test::draft_fake_rules(specs_, batches_);
  // The outline reply names a title outside the batch, so zero of two sections parse on both
  // attempts and the fallback outline is used.
  rules["rules"][0] = Json{{"match", {{"task", "Create compact section outlines"}}},
                           {"reply", {{"content", "2. Väärä otsikko || a ;; b"}}}};
  rules["rules"][1]["reply"] = {{"content_json", first}};
  rules["rules"].push_back(Json{{"match", {{"task", "Expand thin or missing sections only"}}},
                                {"reply", {{"content_json", {{"sections", test::sections_for({batches_[0][1]})}}}}}});
  test::FakeChat chat(rules);
  use(chat);
  ChunkedDraft draft = run();
  ASSERT_TRUE(draft.payload);
  const Json& p = *draft.payload;
  EXPECT_EQ(p["sections"][1]["title"], specs_[1].title);
  // The blank total falls back to its marker and the missing breakdown is filled in, while the
  // non-blank terms are kept as given.
  EXPECT_EQ(p["pricing_placeholders"], (Json{{"total", "[[HINTA_YHTEENSA]]"},
                                             {"breakdown", "[[HINNOITTELURAKENNE]]"},
                                             {"terms", "Maksuehto 14 pv"}}));
  ASSERT_FALSE(draft.notes.empty());
  // The second candidate for the draft model is the retry model named in the note's second
  // attempt.
  std::string fallback_model = draft_model_candidates("test-draft").at(1);
  EXPECT_EQ(draft.notes[0], "Osioerä 1 outline: outline test-draft yritys 1: 0/2 osiota jäsentyi | outline " +
                                fallback_model + " yritys 2: 0/2 osiota jäsentyi | outline fallback käytössä");
  // The repair call asked for the missing chapter only.
  bool repaired = false;
  for (const Json& r : chat.requests()) {
    if (json_text(r, "task") != "Expand thin or missing sections only") continue;
    repaired = true;
    Json user = Json::parse(json_text(r, "user"));
    // The repair request lists only the scope spec that the first answer left out.
    EXPECT_EQ(user["section_specs_to_expand"].size(), 1u);
    EXPECT_EQ(user["section_specs_to_expand"][0]["title"], specs_[1].title);
  }
  EXPECT_TRUE(repaired);
}

TEST_F(ChunkLoop, FailedBatchOrDeadlineEndsWithoutPayload) {
  {
    Json rules = test::draft_fake_rules(specs_, batches_);
    rules["rules"].erase(3);  // batch 3 falls to the default HTTP 500
    test::FakeChat chat(rules);
    use(chat);
    ChunkedDraft draft = run();
    // One failed batch discards the whole draft, and the last note names that batch.
    EXPECT_FALSE(draft.payload);
    ASSERT_FALSE(draft.notes.empty());
    EXPECT_EQ(draft.notes.back(), "Osioerä 3 epäonnistui.");
  }
  {
    // Time moves one second per model request; the budget ends after the six
    // requests of the first three batches.
    test::FakeChat chat(test::draft_fake_rules(specs_, batches_));
    use(chat);
    // The fake clock reads 1000 plus the number of requests made so far.
    set_clock_for_tests([&chat] { return 1000.0 + static_cast<double>(chat.request_count()); });
    ChunkedDraft draft = run(1006.0);
    EXPECT_FALSE(draft.payload);
    // Exactly six requests show that the deadline is checked before each batch, so batch 4's
    // requests are never sent.
    EXPECT_EQ(chat.request_count(), 6u);
    EXPECT_EQ(draft.notes, std::vector<std::string>{"Generoinnin aikabudjetti täyttyi ennen seuraavaa osioerää."});
  }
}

}  // namespace
}  // namespace quor
