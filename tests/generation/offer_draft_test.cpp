/*
 * Tests create_offer_draft from end to end against a fake chat model or an unreachable endpoint,
 * and build_generation_context on its own. The OfferDraftRun fixture holds the tender fixture
 * sources. It installs the fake chat through use() and restores the settings and test clock in
 * TearDown. draft() passes a draft model, a polish model, an optional deadline and a progress
 * callback. Most tests build fake rules from the draft plan's specs and batches, sometimes edit
 * single replies, then check the warnings, progress steps, requests and resulting sections. This
 * includes the deterministic fallback and the chapters and work packages still guaranteed when
 * model passes fail or the budget runs out.
 */
#include "offer/generation/offer_draft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "offer/composition/offer_payload.h"
#include "offer/composition/work_package_section_fields.h"
#include "offer/composition/service_decomposition_section.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/generation/generation_context.h"
#include "offer/generation/light_language_polish.h"
#include "offer/generation/method_references.h"
#include "offer/sources/clock.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "tests/support/draft_fake_rules.h"
#include "tests/support/fake_chat.h"
#include "tests/support/tender_fixture.h"
#include "tests/support/work_package_checks.h"

namespace quor {
namespace {

// Builds an in-memory text source whose word count comes from count_words on the same text.
SourceAsset text_asset(const std::string& name, const std::string& text) {
  return SourceAsset{name, "/tmp/" + name, "text/plain", text, static_cast<long long>(count_words(text))};
}

std::vector<std::string> section_titles(const Json& payload) {
  std::vector<std::string> out;
  for (const Json& s : payload["sections"]) out.push_back(json_text(s, "title"));
  return out;
}

// Checks only that each key's localized title appears somewhere among the titles; order and
// duplicates are not checked.
void expect_sections(const Json& payload, const std::string& language, const std::vector<std::string_view>& keys) {
  std::vector<std::string> titles = section_titles(payload);
  for (std::string_view key : keys) {
    std::string title = section_title(language, key);
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  }
}

void expect_every_canonical_section(const Json& payload, const std::string& language) {
  expect_sections(payload, language, std::vector<std::string_view>(CANONICAL_SECTION_KEYS.begin(), CANONICAL_SECTION_KEYS.end()));
}

// The chapters and work packages of the deterministic fallback draft: its
// own four packages, and after the section guarantees also the plan's
// further ones.
void expect_fallback_sections(const Json& payload, const std::string& language, size_t packages = 4) {
  expect_every_canonical_section(payload, language);
  test::expect_complete_work_packages(payload, language, packages);
}

// The tender says 5 pages and a 60 000 euro cap; the instruction says 3 pages and an 80 000 euro
// price. The page limit takes the instruction's 3 everywhere, but the cap and target stay at 60
// 000, so a higher instructed price does not lift the tender's cap.
TEST(GenerationContext, InstructionLimitsCombineWithTheTender) {
  SourceAssets sources = {text_asset(
      "tarjouspyynto.txt",
      "Tarjouspyyntö: Kotihoidon palvelujen arviointi.\n"
      "Hankinnan kohteena on kotihoidon palvelujen vaikuttavuuden arviointi vuosina 2026-2027.\n"
      "Työsuunnitelman enimmäispituus on 5 sivua.\n"
      "Hankinnan enimmäishinta on 60 000 euroa (alv 0 %).\n"
      "Tarjouksessa tulee kuvata menetelmät, aikataulu ja resursointi.\n")};
  GenerationContext ctx = build_generation_context(
      sources, "fi", "Tarjouksen hinta on 80 000 euroa. Työsuunnitelma saa olla enintään 3 sivua.");
  EXPECT_EQ(ctx.work_plan_page_limit, 3);
  EXPECT_EQ(ctx.procurement_brief.work_plan_page_limit, 3);
  EXPECT_EQ(ctx.instruction_overrides.work_plan_page_limit, 3);
  EXPECT_EQ(ctx.document_meta.work_plan_page_limit, 3);
  EXPECT_EQ(ctx.pricing_cap_amount, 60000.0);
  EXPECT_EQ(ctx.pricing_target_amount, 60000.0);
  EXPECT_EQ(ctx.document_meta.pricing_target_amount, 60000.0);
  EXPECT_FALSE(ctx.document_meta.offer_structure.empty());

  // with_document_meta puts the limits at top level and inside document_meta, procurement_brief
  // and instruction_overrides. The model's title is replaced only when a procurement title was
  // recognized, hence the conditional check.
  Json wrapped = to_json(with_document_meta(Json{{"title", "Mallin otsikko"}}, ctx));
  EXPECT_EQ(wrapped["work_plan_page_limit"], 3);
  EXPECT_EQ(wrapped["document_meta"]["work_plan_page_limit"], 3);
  EXPECT_EQ(wrapped["procurement_brief"]["work_plan_page_limit"], 3);
  EXPECT_EQ(wrapped["pricing_target_amount"], 60000.0);
  EXPECT_EQ(wrapped["instruction_overrides"]["work_plan_page_limit"], 3);
  if (!ctx.document_meta.procurement_title.empty()) EXPECT_EQ(wrapped["title"], ctx.document_meta.procurement_title);

  // Without an instruction nothing is overridden and the tender's limit holds.
  GenerationContext plain = build_generation_context(sources);
  EXPECT_EQ(plain.work_plan_page_limit, 5);
  // Without an instruction no pricing target is set, even though the tender has a cap.
  EXPECT_FALSE(plain.pricing_target_amount);
  EXPECT_TRUE(json_object(to_json(with_document_meta(Json::object(), plain)), "instruction_overrides").empty());
}

class OfferDraftRun : public ::testing::Test {
 protected:
  void TearDown() override {
    set_clock_for_tests(nullptr);
    if (old_) install_settings(*old_);
  }
  void use(test::FakeChat& chat) { old_ = test::use_fake_chat(chat, 5, "", false); }
  // "test-draft" serves the draft passes and "test-polish" the polish and translation passes, as
  // the request checks below confirm.
  OfferDraftResult draft(const std::string& language, std::optional<double> deadline = std::nullopt,
                         const ProgressCallback& progress = {}) {
    return create_offer_draft("sk-test", "test-draft", "test-polish", sources_, "", language, deadline, progress);
  }

  SourceAssets sources_ = test::tender_fixture_assets();
  std::optional<Settings> old_;
};

// The model answers in English per batch, and a translator rule handles the plan's Finnish-derived
// work packages. The only warning expected is the mixed-language translation note.
TEST_F(OfferDraftRun, WellBehavedModelGivesACompleteGroundedDraft) {
  test::DraftPlanForTests plan = test::draft_plan_for(sources_, "en");
  Json rules = test::english_draft_fake_rules(plan.specs, plan.batches);
  rules["rules"].push_back(test::translator_rule("Translated into English."));
  test::FakeChat chat(rules);
  use(chat);
  std::vector<std::string> steps;
  OfferDraftResult result = draft("en", std::nullopt, [&](const std::string& step, int value, const std::string&) {
    steps.push_back(step + ":" + std::to_string(value));
  });
  const Json& p = result.draft_payload;
  // The model writes English; the work packages come from the plan of a
  // Finnish tender and are translated.
  EXPECT_EQ(result.warnings, std::vector<std::string>{"Sekakieliset osiot käännettiin kohdekielelle ennen vientiä."});
  expect_every_canonical_section(p, "en");
  EXPECT_EQ(p["document_meta"]["language"], "en");
  GenerationContext ctx = build_generation_context(sources_, "en");
  if (!ctx.document_meta.procurement_title.empty()) EXPECT_EQ(p["title"], ctx.document_meta.procurement_title);
  EXPECT_EQ(p["summary"], "Mallin tiivistelmä tarjouksesta.");
  EXPECT_FALSE(p["offer_plan"].empty());
  // The English text shares no words with the Finnish tender, so no claim
  // maps to its evidence; the Finnish runs below check the mapping.
  EXPECT_FALSE(result.evidence_index.empty());
  EXPECT_TRUE(detect_fallback_reasons(result.warnings, p).empty());
  // The model writes the chapters; the plan supplies the work packages and
  // their overview, in English.
  test::expect_complete_work_packages(p, "en", ctx.offer_plan.operational_work_packages.size());
  for (const WorkPackage& package : ctx.offer_plan.operational_work_packages) {
    const std::vector<std::string> titles = section_titles(p);
    EXPECT_NE(std::find(titles.begin(), titles.end(), package.title), titles.end()) << package.title;
    EXPECT_TRUE(package.title.starts_with("Work package ")) << package.title;
  }
  // The work-packages chapter must equal, paragraph for paragraph, the overview built from the
  // plan.
  const auto overview = build_work_package_overview_section_from_plan(ctx.offer_plan, "en", &ctx.procurement_brief);
  ASSERT_TRUE(overview);
  for (const Json& section : p["sections"]) {
    if (json_text(section, "title") == section_title("en", "2.4.work_packages")) {
      EXPECT_EQ(json_string_list(section, "paragraphs"), overview->paragraphs);
    }
  }
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps[0], "draft_prepare:20");
  EXPECT_EQ(steps[1], "draft_model:30");
  EXPECT_EQ(steps[2], "draft_model:24");
  // Only the first three and last six steps are fixed; the number of per-batch steps between them
  // depends on the plan, so the tail is taken from the end.
  std::vector<std::string> tail(steps.end() - 6, steps.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"draft_done:45", "section_review:60", "language_polish:80", "grounding:82",
                                            "references:84", "generation_done:86"}));
  // One draft call per batch, no expansion call; then the polish with the
  // polish model (refused here, so the text stays as drafted).
  size_t draft_calls = 0;
  std::vector<std::string> polish_models;
  // Translation requests are skipped, polish requests are collected by model, and outline requests
  // are excluded. Every other request counts as a draft call, and that count must equal the number
  // of batches, which rules out any expansion call.
  for (const Json& r : chat.requests()) {
    std::string task = json_text(r, "task");
    EXPECT_NE(task, "Expand thin or missing sections only");
    if (task == "Translate mixed-language offer content into the target language") continue;
    if (task == "Light language polish only") {
      polish_models.push_back(json_text(r, "model"));
    } else if (task != "Create compact section outlines") {
      ++draft_calls;
    }
  }
  EXPECT_EQ(draft_calls, plan.batches.size());
  ASSERT_FALSE(polish_models.empty());
  EXPECT_EQ(polish_models[0], "test-polish");
  // The method references close the offer.
  EXPECT_EQ(p["sections"].back()["title"], "References");
  EXPECT_FALSE(p["sections"].back()["paragraphs"].empty());
}

// Offline: one Finnish warning for the passes whose model could not be
// reached, the transport's words only in the diagnostics for the event log.
TEST_F(OfferDraftRun, UnreachableModelGivesOneFinnishWarning) {
  // old_ is saved by hand because use() is not called here, so TearDown still restores the
  // settings.
  old_ = settings();
  Settings offline = *old_;
  offline.openai_base_url = "http://127.0.0.1:9";  // nothing listens there
  install_settings(offline);
  OfferDraftResult result = draft("fi");
  // Several passes fail to reach the model, yet the unreachable warning appears exactly once.
  EXPECT_EQ(std::count(result.warnings.begin(), result.warnings.end(), std::string(MODEL_UNREACHABLE_WARNING)), 1)
      << ::testing::PrintToString(result.warnings);
  // Transport details such as the service name, address or JSON belong only in model_diagnostics,
  // never in user-facing warnings.
  for (const std::string& warning : result.warnings) {
    EXPECT_EQ(warning.find("OpenAI"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("127.0.0.1"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("JSON"), std::string::npos) << warning;
  }
  ASSERT_FALSE(result.model_diagnostics.empty());
  EXPECT_EQ(result.model_diagnostics[0].pass, "draft");
  EXPECT_NE(result.model_diagnostics[0].detail.find("OpenAI virhe: "), std::string::npos);
  EXPECT_FALSE(detect_fallback_reasons(result.warnings, result.draft_payload).empty());
  // The fallback holds four packages or the plan's count, whichever is larger.
  expect_fallback_sections(result.draft_payload, "fi", std::max<size_t>(4, test::plan_package_count(sources_, "fi")));
}

// A brief without scope, title or client says what the user should check.
TEST_F(OfferDraftRun, EmptyBriefWarnsWhatToCheck) {
  // Every request fails, and the only source is 80 repeats of one word. No scope, title or client
  // is recognized, and the first three warnings report these in that order.
  test::FakeChat chat(Json{{"rules", Json::array()}, {"default", {{"status", 500}, {"body", "boom"}}}});
  use(chat);
  sources_ = {text_asset("__.txt", test::words_of(80, "sana") + ".")};
  OfferDraftResult result = draft("fi");
  ASSERT_GE(result.warnings.size(), 3u);
  EXPECT_TRUE(result.warnings[0].starts_with("Tarjousaineistosta ei tunnistettu hankinnan sisältöä")) << result.warnings[0];
  EXPECT_TRUE(result.warnings[1].starts_with("Hankinnan nimeä ei tunnistettu")) << result.warnings[1];
  EXPECT_TRUE(result.warnings[2].starts_with("Tilaajaorganisaation nimeä ei tunnistettu")) << result.warnings[2];
  // The fixture names all three: no such warning.
  sources_ = test::tender_fixture_assets();
  for (const std::string& warning : draft("fi").warnings) {
    EXPECT_EQ(warning.find("ei tunnistettu"), std::string::npos) << warning;
  }
}

TEST_F(OfferDraftRun, FailingModelFallsBackWithFinnishWarnings) {
  test::FakeChat chat(Json{{"rules", Json::array()}, {"default", {{"status", 500}, {"body", "boom"}}}});
  use(chat);
  OfferDraftResult result = draft("fi");
  ASSERT_GE(result.warnings.size(), 3u);
  // The fallback warnings come in a fixed order: the batch-1 note, the failure of sectioned
  // output, then the fallback substitution.
  EXPECT_TRUE(result.warnings[0].starts_with("Draft-vaiheen huomioita: Osioerä 1: ")) << result.warnings[0];
  EXPECT_NE(result.warnings[0].find("Osioerä 1 epäonnistui."), std::string::npos);
  EXPECT_EQ(result.warnings[1], "Draft-vaiheen osioitu JSON-tuotto epäonnistui useista yrityksistä huolimatta.");
  EXPECT_EQ(result.warnings[2], "Fallback-korvaus käytössä: draft-vaiheen tulos korvattiin fallback-sisällöllä.");
  expect_fallback_sections(result.draft_payload, "fi", std::max<size_t>(4, test::plan_package_count(sources_, "fi")));
  EXPECT_FALSE(detect_fallback_reasons(result.warnings, result.draft_payload).empty());
  // The evidence map is filled even when the text comes from the fallback.
  EXPECT_FALSE(result.evidence_map.empty());
}

// The payload's chapter of a canonical key, or null.
const Json* chapter(const Json& payload, const std::string& language, std::string_view key) {
  for (const Json& s : payload["sections"]) {
    if (json_text(s, "title") == section_title(language, key)) return &s;
  }
  return nullptr;
}

// The plan-derived service decomposition stands in the payload.
void expect_plan_decomposition(const Json& payload, const SourceAssets& sources, const std::string& language) {
  // Rebuilds the decomposition from the same sources and checks that the payload's chapter has
  // exactly those paragraphs.
  const GenerationContext ctx = build_generation_context(sources, language);
  const auto built = build_service_decomposition_section_from_plan(ctx.procurement_brief, ctx.offer_plan, language);
  ASSERT_TRUE(built);
  const Json* section = chapter(payload, language, "2.2.decomposition");
  ASSERT_TRUE(section);
  EXPECT_EQ(json_string_list(*section, "paragraphs"), built->paragraphs);
}

// The clock reads 1000 plus requests made, with deadline 1002. After two requests time is spent
// and no third is sent. The draft falls back with four warnings, the last saying the budget ran
// out after the draft phase. The deterministic chapters, packages and plan decomposition are still
// added.
TEST_F(OfferDraftRun, DeadlineDuringTheDraftEndsWithTheFallbackAndOnlyTheGuarantees) {
  test::DraftPlanForTests plan = test::draft_plan_for(sources_, "fi");
  test::FakeChat chat(test::draft_fake_rules(plan.specs, plan.batches));
  use(chat);
  // One second per model request: the budget ends after the second request.
  set_clock_for_tests([&chat] { return 1000.0 + static_cast<double>(chat.request_count()); });
  OfferDraftResult result = draft("fi", 1002.0);
  ASSERT_EQ(result.warnings.size(), 4u) << ::testing::PrintToString(result.warnings);
  EXPECT_TRUE(result.warnings[0].starts_with("Draft-vaiheen huomioita: ")) << result.warnings[0];
  EXPECT_NE(result.warnings[0].find("aikabudjetti"), std::string::npos);
  EXPECT_EQ(result.warnings[1], "Draft-vaiheen osioitu JSON-tuotto epäonnistui useista yrityksistä huolimatta.");
  EXPECT_EQ(result.warnings[2], "Fallback-korvaus käytössä: draft-vaiheen tulos korvattiin fallback-sisällöllä.");
  EXPECT_EQ(result.warnings[3], "Generoinnin aikabudjetti täyttyi draft-vaiheen jälkeen. Säilytettiin draft-sisältö.");
  EXPECT_EQ(chat.request_count(), 2u);
  // No model pass runs after the deadline, but the deterministic guarantees do.
  expect_fallback_sections(result.draft_payload, "fi", std::max<size_t>(4, test::plan_package_count(sources_, "fi")));
  expect_plan_decomposition(result.draft_payload, sources_, "fi");
  EXPECT_FALSE(result.evidence_map.empty());
}

TEST_F(OfferDraftRun, BudgetGoneBeforeDraftOrNoEvidenceNeedsNoModel) {
  test::FakeChat chat(Json{{"rules", Json::array()}});
  use(chat);
  // The clock at 5000 is already past the 4000 deadline, so no draft request is made. The Swedish
  // fallback still gets every chapter, the packages and the plan decomposition.
  set_clock_for_tests([] { return 5000.0; });
  OfferDraftResult late = draft("sv", 4000.0);
  EXPECT_EQ(late.warnings, std::vector<std::string>{
                               "Generoinnin aikabudjetti täyttyi ennen draft-vaihetta. Luonnos tehtiin fallback-tilassa."});
  expect_fallback_sections(late.draft_payload, "sv", std::max<size_t>(4, test::plan_package_count(sources_, "sv")));
  expect_plan_decomposition(late.draft_payload, sources_, "sv");

  // An empty source gives a different single warning and an empty evidence index; neither run
  // sends any request.
  sources_ = {text_asset("tyhja.txt", "")};
  OfferDraftResult empty = draft("fi");
  EXPECT_EQ(empty.warnings, std::vector<std::string>{"Lähdeaineistosta ei löydetty riittävästi analysoitavaa sisältöä. "
                                                     "Luonnos tehtiin fallback-tilassa."});
  EXPECT_TRUE(empty.evidence_index.empty());
  // Nothing to cut windows from: every chapter has its fixed text, and the
  // packages are there with their fields marked empty.
  expect_every_canonical_section(empty.draft_payload, "fi");
  size_t packages = 0;
  for (const Json& section : empty.draft_payload["sections"]) {
    if (is_work_package_section_title(json_text(section, "title"))) ++packages;
  }
  EXPECT_EQ(packages, std::max<size_t>(4, test::plan_package_count(sources_, "fi")));
  EXPECT_EQ(chat.request_count(), 0u);
}

// The last section of the last batch comes back with four words. The expansion answer has 4 +
// extra words. At 120 new words the expansion is rejected and the short text stays; at 121 it is
// adopted. The expansion request must use max_tokens 4600 and temperature 0.1.
TEST_F(OfferDraftRun, ExpansionIsAdoptedOnlyAboveOneHundredTwentyNewWords) {
  test::DraftPlanForTests plan = test::draft_plan_for(sources_, "fi");
  const SectionSpecs& last = plan.batches.back();
  std::string thin_title = last.back().title;
  for (int extra : {120, 121}) {
    Json rules = test::draft_fake_rules(plan.specs, plan.batches);
    // The last batch comes back with its last section cut to four words.
    Json answer = test::batch_answer(last, plan.batches.size() == 1);
    answer["sections"].back()["paragraphs"] = Json::array({"Lyhyt kappale vain tässä."});
    // Assumes the last rule from draft_fake_rules answers the last batch and replaces its reply.
    rules["rules"].back()["reply"] = {{"content_json", answer}};
    rules["rules"].push_back(
        Json{{"match", {{"task", "Expand thin or missing sections only"}}},
             {"reply",
              {{"content_json",
                {{"sections", Json::array({Json{{"title", thin_title},
                                                {"paragraphs", {test::words_of(4 + extra, "laajennus") + "."}}}})}}}}}});
    test::FakeChat chat(rules);
    use(chat);
    OfferDraftResult result = draft("fi");
    std::string paragraph;
    for (const Json& s : result.draft_payload["sections"]) {
      if (json_text(s, "title") == thin_title) paragraph = s["paragraphs"][0].get<std::string>();
    }
    if (extra == 120) {
      EXPECT_EQ(paragraph, "Lyhyt kappale vain tässä.") << extra;
    } else {
      EXPECT_TRUE(paragraph.starts_with("laajennus laajennus")) << extra;
    }
    Json expand = Json::object();
    // Keeps the last expansion request sent.
    for (const Json& r : chat.requests()) {
      if (json_text(r, "task") == "Expand thin or missing sections only") expand = r;
    }
    ASSERT_FALSE(expand.empty());
    EXPECT_EQ(expand["body"]["max_tokens"], 4600);
    EXPECT_EQ(expand["body"]["temperature"], 0.1);
  }
}

std::vector<std::string> paragraphs_of(const Json& payload, const std::string& title) {
  for (const Json& s : payload["sections"]) {
    if (json_text(s, "title") == title) return json_string_list(s, "paragraphs");
  }
  return {};
}

// The model writes two chapters in Finnish, and the polish appends " Polished." to each paragraph
// it touches. Each paragraph of those chapters must equal the translator's text plus that suffix,
// which shows translation runs before polish.
TEST_F(OfferDraftRun, EnglishRunTranslatesWhatTheModelWroteInFinnishThenPolishes) {
  test::DraftPlanForTests plan = test::draft_plan_for(sources_, "en");
  const std::vector<std::string> finnish = {section_title("en", "3.outputs"), section_title("en", "6.governance")};
  // A model that writes English, except for two chapters.
  Json rules = test::english_draft_fake_rules(plan.specs, plan.batches, finnish);
  rules["rules"].push_back(test::translator_rule("Written in English by the translator."));
  rules["rules"].push_back(Json{{"match", {{"task", "Light language polish only"}}},
                                {"reply", {{"echo_sections", {{"append", " Polished."}}}}}});
  test::FakeChat chat(rules);
  use(chat);
  std::vector<std::string> steps;
  OfferDraftResult result = draft("en", std::nullopt, [&](const std::string& step, int value, const std::string&) {
    steps.push_back(step + ":" + std::to_string(value));
  });
  const Json& p = result.draft_payload;
  EXPECT_EQ(result.warnings, std::vector<std::string>{"Sekakieliset osiot käännettiin kohdekielelle ennen vientiä."});
  for (const std::string& title : finnish) {
    std::vector<std::string> paragraphs = paragraphs_of(p, title);
    ASSERT_FALSE(paragraphs.empty()) << title;
    for (const std::string& paragraph : paragraphs) {
      EXPECT_EQ(paragraph, "Written in English by the translator. Polished.") << title;
    }
  }
  // The polish leaves work packages and the price chapter alone.
  for (const Json& s : p["sections"]) {
    std::string title = json_text(s, "title");
    // Sections for which is_light_language_polish_section is false, such as work packages and
    // price, must not be polished.
    bool polishable = is_light_language_polish_section(title, "en");
    for (const Json& paragraph : s["paragraphs"]) {
      std::string text = paragraph.get<std::string>();
      if (text.starts_with(METHOD_REFERENCE_MARKERS[1])) continue;  // added after the polish
      EXPECT_EQ(text.ends_with(" Polished."), polishable) << title << ": " << text;
    }
  }
  size_t translations = 0;
  std::vector<std::string> sent_titles;
  for (const Json& r : chat.requests()) {
    if (json_text(r, "task") != "Translate mixed-language offer content into the target language") continue;
    ++translations;
    // Translation uses the polish model, not the draft model.
    EXPECT_EQ(json_text(r, "model"), "test-polish");
    Json user = Json::parse(json_text(r, "user"));
    for (const Json& sent : user["sections"]) sent_titles.push_back(json_text(sent, "title"));
  }
  EXPECT_GE(translations, 1u);
  for (const std::string& title : finnish) {
    EXPECT_NE(std::find(sent_titles.begin(), sent_titles.end(), title), sent_titles.end()) << title;
  }
  EXPECT_NE(std::find(steps.begin(), steps.end(), "language_polish:80"), steps.end());
}

TEST_F(OfferDraftRun, ChapterTheModelDroppedIsRecovered) {
  // The staff chapter is removed from its batch answer. batch_of_dropped is the 1-based batch
  // number used in the expected warning.
  test::DraftPlanForTests plan = test::draft_plan_for(sources_, "fi");
  const std::string dropped = section_title("fi", "5.staff");
  SectionSpec dropped_spec;
  for (const SectionSpec& spec : plan.specs) {
    if (spec.title == dropped) dropped_spec = spec;
  }
  ASSERT_EQ(dropped_spec.title, dropped);
  size_t batch_of_dropped = 0;
  for (size_t b = 0; b < plan.batches.size(); ++b) {
    for (const SectionSpec& spec : plan.batches[b]) {
      if (spec.title == dropped) batch_of_dropped = b + 1;
    }
  }
  struct Case {
    const char* name;
    Json recovered_paragraphs;
    std::vector<std::string> warnings;
  };
  // When recovery returns real paragraphs, no warning remains. When it returns only "[E1]", the
  // chapter counts as still missing and stays empty, and two warnings remain. Both cases report
  // recovery progress at 56 and 70.
  std::vector<Case> cases = {
      {"recovered", test::paragraphs_for(dropped_spec), {}},
      {"recovered empty: still missing, the warnings stay",
       Json::array({"[E1]"}),
       {"Draft-vaiheen huomioita: Osioerä " + std::to_string(batch_of_dropped) +
            ": 1 pyydettyä osiota puuttui edelleen.",
        "Puuttuvien osioiden palautus: Puuttuvien osioiden erä 1 palautettu, jäljellä 1."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // drop_section removes the dropped chapter from the batch answer, and the batch's own repair
    // also comes back without it.
    Json rules = test::draft_fake_rules_editing(plan.specs, plan.batches, {dropped}, test::drop_section);
    // The batch's own repair comes back empty; the recovery pass gets the chapter.
    rules["rules"].push_back(test::recovering_rule(dropped, c.recovered_paragraphs));
    test::FakeChat chat(rules);
    use(chat);
    std::vector<std::string> steps;
    auto progress = [&](const std::string& step, int value, const std::string& detail) {
      steps.push_back(step + ":" + std::to_string(value) + ":" + detail);
    };
    OfferDraftResult result = draft("fi", std::nullopt, progress);
    EXPECT_EQ(result.warnings, c.warnings);
    std::vector<std::string> paragraphs = paragraphs_of(result.draft_payload, dropped);
    if (c.warnings.empty()) {
      EXPECT_EQ(Json(paragraphs), c.recovered_paragraphs);
    } else {
      EXPECT_TRUE(paragraphs.empty());
    }
    EXPECT_NE(std::find(steps.begin(), steps.end(), "section_recover:56:Palautetaan 1 puuttuvaa osiota"), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "section_recover:70:Palautetaan puuttuvia osioita (1/1)"),
              steps.end());
  }
}

// A procedure sentence is appended to every section of every answer, and the first answer also
// gets three complete work-package sections. Exactly three removal notes are expected. No
// work-plan paragraph may keep the sentence, while the scope chapter keeps it as its last
// paragraph.
TEST_F(OfferDraftRun, ProcedureTextLeavesTheWorkPlanWithAtMostThreeNotes) {
  // The model writes a question-round sentence into every section, its
  // work-package sections with all five fields filled.
  const std::string procedure = "Lisäkysymykset on esitettävä viimeistään 5.5.2026 Hilmassa.";
  test::DraftPlanForTests plan = test::draft_plan_for(sources_, "fi");
  Json rules = test::draft_fake_rules(plan.specs, plan.batches);
  bool first = true;
  for (Json& rule : rules["rules"]) {
    Json& answer = rule["reply"]["content_json"];
    // Rules whose reply has no object content_json, such as non-draft passes, are left alone.
    if (!answer.is_object()) continue;
    if (first) {
      for (int number : {1, 2, 3}) {
        answer["sections"].push_back(
            Json{{"title", "Työpaketti " + std::to_string(number) + ": Mallin vaihe"},
                 {"paragraphs", {"Tavoite: Mallin tavoite.", "Sisältö: Mallin sisältö.", "Tuotos: Mallin tuotos.",
                                 "Aikataulu: Syksy 2026.", "Resurssit: Mallin tiimi."}}});
      }
      first = false;
    }
    for (Json& section : answer["sections"]) section["paragraphs"].push_back(procedure);
  }
  test::FakeChat chat(rules);
  use(chat);
  OfferDraftResult result = draft("fi");

  std::vector<std::string> notes;
  for (const std::string& warning : result.warnings) {
    if (warning.starts_with("Procurement process -teksti poistettiin osiosta ")) notes.push_back(warning);
  }
  EXPECT_EQ(notes.size(), 3u) << ::testing::PrintToString(result.warnings);
  for (const Json& section : result.draft_payload["sections"]) {
    const std::string title = json_text(section, "title");
    // Work-plan sections are those titled 2.3 or 2.4, or any work-package title.
    const bool work_plan = title.starts_with("2.3") || title.starts_with("2.4") || is_work_package_section_title(title);
    for (const std::string& paragraph : json_string_list(section, "paragraphs")) {
      if (work_plan) EXPECT_EQ(paragraph.find("Hilmassa"), std::string::npos) << title;
    }
  }
  // Other chapters keep what the model wrote.
  const Json* scope = chapter(result.draft_payload, "fi", "2.scope");
  ASSERT_TRUE(scope);
  EXPECT_EQ(json_string_list(*scope, "paragraphs").back(), procedure);
}

}  // namespace
}  // namespace quor
