/*
 * Tests translate_mixed_language_sections. It finds sections whose text reads as Finnish in an
 * offer with another target language, sends them to a fake chat model in batches, and writes each
 * answer back only into a section it sent. The fixture builds a five-section English payload.
 * use() installs a test::FakeChat, and TearDown restores the previous settings and the test clock,
 * so each test must call use() before translate(). The tests check the request fields, how answers
 * are matched to sections, and the notes returned for finished, leftover, failed and timed-out
 * work. They also check that a Finnish target, or an offer with no Finnish text, makes no request.
 */
#include "offer/generation/mixed_language_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offer/sources/clock.h"
#include "offer/sources/languages.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

// The fake chat's rules match on this task string; translate_rule puts it into every rule so a
// rule answers only translation requests.
const char* const kTranslateTask = "Translate mixed-language offer content into the target language";
// The tests compare paragraphs against these exact strings to tell an untouched section (kFinnish
// or kEnglish) from a translated one.
const char* const kFinnish = "Tämän selvityksen aineisto kerätään kyselyllä ja tiedonkeruu toteutetaan keväällä.";
const char* const kEnglish = "The material of this study is collected through a survey in spring.";

// Every section carries evidence_refs ["E1"], so a test can check that translation keeps the
// fields other than paragraphs.
Json section(const std::string& title, const std::vector<std::string>& paragraphs) {
  return Json{{"title", title}, {"paragraphs", paragraphs}, {"evidence_refs", Json::array({"E1"})}};
}

// Returns the paragraphs of the first section with exactly this title, or an empty list when no
// title matches.
std::vector<std::string> paragraphs_of(const Json& payload, const std::string& title) {
  for (const Json& s : json_array(payload, "sections")) {
    if (json_text(s, "title") == title) return json_string_list(s, "paragraphs");
  }
  return {};
}

// Wraps sections in the content_json reply the fake chat hands back as the model's answer; the
// summary defaults to empty.
Json reply_sections(const std::vector<Json>& sections, const std::string& summary = "") {
  return Json{{"content_json", {{"summary", summary}, {"sections", sections}}}};
}

// match is taken by value so callers can add further keys; the task key is always overwritten with
// kTranslateTask.
Json translate_rule(const Json& reply, Json match = Json::object()) {
  match["task"] = kTranslateTask;
  return Json{{"match", match}, {"reply", reply}};
}

class MixedLanguageTranslation : public ::testing::Test {
 protected:
  // Resets the test clock and, only when use() ran, reinstalls the settings that use_fake_chat
  // replaced, so one test's fake model and clock never reach the next.
  void TearDown() override {
    set_clock_for_tests(nullptr);
    if (old_) install_settings(*old_);
  }
  void use(test::FakeChat& chat) { old_ = test::use_fake_chat(chat, 5, "", false); }
  // A deadline of 0 is passed when a test wants no time budget; "test-polish" is the model name
  // the requests are checked against.
  std::pair<Json, std::vector<std::string>> translate(const std::string& language = "en", double deadline = 0) {
    return translate_mixed_language_sections("sk-test", "test-polish", payload_, language, deadline);
  }

  // An English offer: "3. Outputs" and the four sections after it read as
  // Finnish, "2. Scope" does not.
  Json payload_ = Json{{"title", "Offer"},
                       {"summary", "The offer covers the evaluation of home care."},
                       {"document_meta", {{"language", "en"}}},
                       {"sections", Json::array({section("2. Scope", {kEnglish}), section("3. Outputs", {kFinnish}),
                                                 section("4. Schedule", {kFinnish}), section("5. Staff", {kFinnish}),
                                                 section("6. Governance", {kFinnish})})}};
  std::optional<Settings> old_;
};

// Four Finnish sections at three per batch give two requests, the first with three sections and
// the second with one; the echo_sections rule answers every sent section with one fixed paragraph.
TEST_F(MixedLanguageTranslation, TranslatesFinnishSectionsInBatchesOfThree) {
  test::FakeChat chat(
      Json{{"rules", Json::array({translate_rule({{"echo_sections", {{"paragraph", "Translated into English."}}}})})}});
  use(chat);
  auto [payload, notes] = translate();
  EXPECT_EQ(notes, std::vector<std::string>{std::string(TRANSLATION_DONE_NOTE)});
  EXPECT_EQ(paragraphs_of(payload, "2. Scope"), std::vector<std::string>{kEnglish});
  for (const char* title : {"3. Outputs", "4. Schedule", "5. Staff", "6. Governance"}) {
    EXPECT_EQ(paragraphs_of(payload, title), std::vector<std::string>{"Translated into English."}) << title;
  }
  // Translation replaces paragraphs but leaves the section's evidence_refs in place.
  EXPECT_EQ(payload["sections"][1]["evidence_refs"], Json::array({"E1"}));
  // The summary is English, so it comes back unchanged.
  EXPECT_EQ(payload["summary"], payload_["summary"]);

  std::vector<Json> requests = chat.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const Json& r : requests) {
    EXPECT_EQ(r["model"], "test-polish");
    EXPECT_EQ(r["body"]["temperature"], 0.0);
    EXPECT_EQ(r["body"]["max_tokens"], 3200);
  }
  // The user message is itself JSON text and is parsed to see what the translator was given.
  Json first = Json::parse(json_text(requests[0], "user"));
  EXPECT_EQ(first["target_language"], "en");
  // The summary is sent for context even when it is not to be translated.
  EXPECT_EQ(first["translate_summary"], false);
  EXPECT_EQ(first["summary"], payload_["summary"]);
  EXPECT_EQ(first["sections"].size(), 3u);
  EXPECT_EQ(first["required_work_package_labels"], Json(work_package_labels_for_language("en")));
  EXPECT_EQ(Json::parse(json_text(requests[1], "user"))["sections"].size(), 1u);
}

// Only the summary is Finnish; the single Swedish section matches the target "sv". One request
// goes out with an empty sections array and translate_summary true, and the reply's summary
// replaces the payload's.
TEST_F(MixedLanguageTranslation, SummaryAloneMakesOneCallWithNoSections) {
  payload_["sections"] = Json::array({section("2. Omfattning", {"Uppdraget gäller utvärdering av hemvården."})});
  payload_["summary"] = kFinnish;
  test::FakeChat chat(
      Json{{"rules", Json::array({translate_rule(reply_sections({}, "Sammanfattningen på svenska om hemvården."))})}});
  use(chat);
  auto [payload, notes] = translate("sv");
  EXPECT_EQ(payload["summary"], "Sammanfattningen på svenska om hemvården.");
  EXPECT_EQ(notes, std::vector<std::string>{std::string(TRANSLATION_DONE_NOTE)});
  ASSERT_EQ(chat.request_count(), 1u);
  Json user = Json::parse(json_text(chat.requests()[0], "user"));
  EXPECT_EQ(user["sections"], Json::array());
  EXPECT_EQ(user["translate_summary"], true);
}

TEST_F(MixedLanguageTranslation, AnswersArePairedByTitleAndNeverLandElsewhere) {
  // Dropping Governance leaves three Finnish sections, so each case below is a single batch.
  payload_["sections"].erase(payload_["sections"].end() - 1);  // one batch: Outputs, Schedule, Staff
  struct Case {
    const char* name;
    std::vector<Json> answer;
    std::vector<std::vector<std::string>> expected;  // Scope, Outputs, Schedule, Staff
    std::vector<std::string> notes;
  };
  const std::vector<std::string> fi = {kFinnish};
  const std::vector<std::string> en = {kEnglish};
  auto translated = [](const char* text) { return std::vector<std::string>{text}; };
  const std::string done(TRANSLATION_DONE_NOTE);
  // In order: answers with kept titles are placed by title; an unanswered section stays Finnish
  // and is counted by translation_left_note; all titles changed but count and order intact falls
  // back to position; one dropped and one renamed leaves only the title match usable; an answer
  // titled after an unsent section is ignored; answers still Finnish or empty are rejected, and
  // then no done note appears.
  std::vector<Case> cases = {
      {"reordered, titles kept",
       {section("5. Staff", {"Staff text."}), section("3. Outputs", {"Outputs text."}),
        section("4. Schedule", {"Schedule text."})},
       {en, translated("Outputs text."), translated("Schedule text."), translated("Staff text.")},
       {done}},
      {"two of three",
       {section("3. Outputs", {"Outputs text."}), section("4. Schedule", {"Schedule text."})},
       {en, translated("Outputs text."), translated("Schedule text."), fi},
       {done, translation_left_note(1)}},
      {"titles translated too, all in order: by position",
       {section("3. Results", {"Outputs text."}), section("4. Timetable", {"Schedule text."}),
        section("5. Team", {"Staff text."})},
       {en, translated("Outputs text."), translated("Schedule text."), translated("Staff text.")},
       {done}},
      {"one dropped and one renamed: the renamed one cannot be placed",
       {section("3. Results", {"Outputs text."}), section("5. Staff", {"Staff text."})},
       {en, fi, fi, translated("Staff text.")},
       {done, translation_left_note(2)}},
      {"a section not sent is never replaced",
       {section("2. Scope", {"Hijacked scope."}), section("3. Outputs", {"Outputs text."})},
       {en, translated("Outputs text."), fi, fi},
       {done, translation_left_note(2)}},
      {"still Finnish: nothing taken",
       {section("3. Outputs", {kFinnish}), section("4. Schedule", {"Aikataulu: tiedonkeruu toteutetaan keväällä."}),
        section("5. Staff", {""})},
       {en, fi, fi, fi},
       {translation_left_note(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeChat chat(Json{{"rules", Json::array({translate_rule(reply_sections(c.answer))})}});
    use(chat);
    auto [payload, notes] = translate();
    EXPECT_EQ(notes, c.notes);
    const char* titles[] = {"2. Scope", "3. Outputs", "4. Schedule", "5. Staff"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(paragraphs_of(payload, titles[i]), c.expected[i]) << titles[i];
    // Answers never add or remove sections.
    EXPECT_EQ(json_array(payload, "sections").size(), 4u);
  }
}

// An HTTP 500 and unparseable content both leave the payload unchanged and give three notes: one
// naming the model and attempt, a second with the same prefix, and the left note for all four
// sections.
TEST_F(MixedLanguageTranslation, FailuresAndTheDeadlineSaySoInsteadOfClaimingATranslation) {
  struct Case {
    const char* name;
    Json reply;
  };
  for (const Case& c : std::vector<Case>{
           {"http 500", {{"status", 500}, {"body", "{\"error\": {\"message\": \"boom\"}}"}}},
           {"malformed json", {{"content", "Here you go: {\"sections\": [broken"}}},
       }) {
    SCOPED_TRACE(c.name);
    // With no rules, the default reply answers every request, so every attempt fails.
    test::FakeChat chat(Json{{"rules", Json::array()}, {"default", c.reply}});
    use(chat);
    auto [payload, notes] = translate();
    EXPECT_EQ(payload, payload_);
    ASSERT_EQ(notes.size(), 3u) << ::testing::PrintToString(notes);
    EXPECT_TRUE(notes[0].starts_with("Käännöspassin huomioita: test-polish yritys 1: ")) << notes[0];
    EXPECT_TRUE(notes[1].starts_with("Käännöspassin huomioita: ")) << notes[1];
    EXPECT_EQ(notes[2], translation_left_note(4));
  }

  // One second per request: the second batch finds the budget spent.
  test::FakeChat chat(
      Json{{"rules", Json::array({translate_rule({{"echo_sections", {{"paragraph", "Translated into English."}}}})})}});
  use(chat);
  // The clock reads 1000 before the first request and 1001 after it, which reaches the deadline
  // 1001. The second batch is never sent. Staff, from the first batch, is translated; Governance
  // stays Finnish; the notes are budget, done and one left.
  set_clock_for_tests([&chat] { return 1000.0 + static_cast<double>(chat.request_count()); });
  auto [payload, notes] = translate("en", 1001.0);
  EXPECT_EQ(notes, (std::vector<std::string>{std::string(TRANSLATION_BUDGET_NOTE), std::string(TRANSLATION_DONE_NOTE),
                                             translation_left_note(1)}));
  EXPECT_EQ(paragraphs_of(payload, "5. Staff"), std::vector<std::string>{"Translated into English."});
  EXPECT_EQ(paragraphs_of(payload, "6. Governance"), std::vector<std::string>{kFinnish});

  // Finnish offers and offers without Finnish text make no call.
  chat.clear_requests();
  // With target "fi" the Finnish text is already in the target language, so the payload comes back
  // as it was.
  EXPECT_EQ(translate("fi").first, payload_);
  payload_["sections"] = Json::array({section("2. Scope", {kEnglish})});
  auto [english, none] = translate("en");
  EXPECT_EQ(english, payload_);
  // No notes are returned when nothing needed translating.
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(chat.request_count(), 0u);
}

}  // namespace
}  // namespace quor
