/*
 * Tests recover_missing_sections, which asks the chat model for spec sections absent from the
 * payload in batches of two and merges only answers whose title matches a section asked for in
 * that batch. Each batch adds a note and a progress callback, and each later request carries the
 * sections filled so far. The fixture has six specs of which one already exists, so five are
 * missing and three batches are needed. Tests also cover error replies, a section emptied by
 * normalization, and a deadline checked before each batch.
 */
#include "offer/generation/missing_section_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offer/generation/chunked_draft.h"
#include "offer/sources/clock.h"
#include "offer/sources/text_utils.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

// FakeChat rules match on this task string to answer recovery requests.
const char* const kExpandTask = "Expand thin or missing sections only";

// Each spec asks for 40 words in at least one paragraph, yet the short answers below are still
// merged.
SectionSpec spec(const std::string& title) {
  SectionSpec s;
  s.title = title;
  s.minimum_words = 40;
  s.minimum_paragraphs = 1;
  return s;
}

Json section(const std::string& title, const std::vector<std::string>& paragraphs) {
  return Json{{"title", title}, {"paragraphs", paragraphs}};
}

Json answer(const std::vector<Json>& sections) { return Json{{"content_json", {{"sections", sections}}}}; }

// Returns a pointer into payload, or null when no title matches; it stays valid only while payload
// lives.
const Json* find_section(const Json& payload, const std::string& title) {
  for (const Json& s : json_array(payload, "sections")) {
    if (json_text(s, "title") == title) return &s;
  }
  return nullptr;
}

class MissingSectionRecovery : public ::testing::Test {
 protected:
  void TearDown() override {
    set_clock_for_tests(nullptr);
    if (old_) install_settings(*old_);
  }
  void use(test::FakeChat& chat) { old_ = test::use_fake_chat(chat, 5, "", false); }

  // The callback records each progress event as "step:value:detail" for exact comparison.
  std::pair<Json, std::vector<std::string>> recover(double deadline = 0) {
    return recover_missing_sections("sk-test", "test-draft", payload_, specs_, sources_, "", "fi", brief_, plan_,
                                    deadline, [this](const std::string& step, int value, const std::string& detail) {
                                      progress_.push_back(step + ":" + std::to_string(value) + ":" + detail);
                                    });
  }

  // "Nykyinen osio" is there; the five Greek-letter sections are missing.
  SectionSpecs specs_ = {spec("Nykyinen osio"), spec("Osio Alfa"),  spec("Osio Beeta"),
                         spec("Osio Gamma"),    spec("Osio Delta"), spec("Osio Epsilon")};
  Json payload_ = Json{{"title", "Tarjous"},
                       {"summary", "Tiivistelmä."},
                       {"document_meta", {{"language", "fi"}}},
                       {"sections", Json::array({section("Nykyinen osio", {"Alkuperäinen teksti pysyy."})})}};
  SourceAssets sources_ = {SourceAsset{"tarjouspyynto.txt", "/tmp/tarjouspyynto.txt", "text/plain",
                                       "Hankinnan kohteena on kotihoidon arviointi.", 6}};
  ProcurementBrief brief_;
  OfferPlan plan_;
  std::vector<std::string> progress_;
  std::optional<Settings> old_;
};

TEST_F(MissingSectionRecovery, PairsAnswersWithWhatWasAskedInBatchesOfTwo) {
  // Rules also match on the call number, so each batch gets its own reply.
  Json rules = Json::array({
      // Batch 1 answers in the other order.
      Json{{"match", {{"task", kExpandTask}, {"call", 1}}},
           {"reply",
            answer({section("Osio Beeta", {"Beeta palautettu."}), section("Osio Alfa", {"Alfa palautettu."})})}},
      // Batch 2: one answer under a title nobody asked for, one renamed, one
      // claiming the section that is already there.
      Json{{"match", {{"task", kExpandTask}, {"call", 2}}},
           {"reply",
            answer({section("Nykyinen osio", {"Kaapattu teksti."}), section("Gamma (uusi nimi)", {"Gamma palautettu."}),
                    section("Osio Delta", {"Delta palautettu."})})}},
      // Batch 3: nothing usable.
      Json{{"match", {{"task", kExpandTask}, {"call", 3}}}, {"reply", answer({section("Osio Epsilon", {"  "})})}},
  });
  test::FakeChat chat(Json{{"rules", rules}});
  use(chat);
  auto [payload, notes] = recover();
  // Five missing minus two per batch leaves 3 and then 1; the third batch's blank paragraph gives
  // nothing usable.
  EXPECT_EQ(notes, (std::vector<std::string>{"Puuttuvien osioiden erä 1 palautettu, jäljellä 3.",
                                             "Puuttuvien osioiden erä 2 palautettu, jäljellä 1.",
                                             "Puuttuvien osioiden erä 3 ei tuottanut käytettävää sisältöä."}));
  struct Expected {
    const char* title;
    std::vector<std::string> paragraphs;
  };
  for (const Expected& e : std::vector<Expected>{{"Nykyinen osio", {"Alkuperäinen teksti pysyy."}},
                                                 {"Osio Alfa", {"Alfa palautettu."}},
                                                 {"Osio Beeta", {"Beeta palautettu."}},
                                                 {"Osio Gamma", {"Gamma palautettu."}},
                                                 {"Osio Delta", {"Delta palautettu."}}}) {
    const Json* s = find_section(payload, e.title);
    ASSERT_TRUE(s) << e.title;
    EXPECT_EQ(json_string_list(*s, "paragraphs"), e.paragraphs) << e.title;
  }
  EXPECT_FALSE(find_section(payload, "Osio Epsilon"));
  EXPECT_FALSE(find_section(payload, "Gamma (uusi nimi)"));
  EXPECT_EQ(json_array(payload, "sections").size(), 5u);
  // The progress value rises by 3 per batch, from 64 to 70.
  EXPECT_EQ(progress_, (std::vector<std::string>{"section_recover:64:Palautetaan puuttuvia osioita (1/3)",
                                                 "section_recover:67:Palautetaan puuttuvia osioita (2/3)",
                                                 "section_recover:70:Palautetaan puuttuvia osioita (3/3)"}));
  std::vector<Json> requests = chat.requests();
  ASSERT_EQ(requests.size(), 3u);
  SectionSpecs first = {specs_[1], specs_[2]};
  // max_tokens is the chunk estimate for the batch's two specs plus 600, capped at 4800.
  EXPECT_EQ(requests[0]["body"]["max_tokens"], std::min(4800, estimate_chunk_max_tokens(first) + 600));
  EXPECT_EQ(requests[0]["body"]["temperature"], 0.1);
  EXPECT_EQ(requests[0]["model"], "test-draft");
  // The second batch is asked with the first one's sections already in place.
  Json context = Json::parse(json_text(requests[1], "user"))["current_payload_context"];
  // Three titles are the existing section plus Alfa and Beeta from batch 1.
  EXPECT_EQ(context["existing_section_titles"].size(), 3u);
}

TEST_F(MissingSectionRecovery, SectionEmptyAfterNormalizationStillCountsAsMissing) {
  // Keeps the existing section, Alfa and Beeta, so one batch covers both.
  specs_.resize(3);  // Alfa and Beeta missing
  test::FakeChat chat(
      Json{{"rules", Json::array({Json{{"match", {{"task", kExpandTask}}},
                                       {"reply", answer({section("Osio Alfa", {"Alfa palautettu."}),
                                                         section("Osio Beeta", {"[E1]", "(E2, E3)"})})}}})}});
  use(chat);
  auto [payload, notes] = recover();
  EXPECT_EQ(notes, std::vector<std::string>{"Puuttuvien osioiden erä 1 palautettu, jäljellä 1."});
  // Beeta's paragraphs hold only citation markers; the note says one remains, and the count after
  // normalization agrees.
  EXPECT_EQ(missing_section_count_after_normalization(payload, specs_), 1u);
}

TEST_F(MissingSectionRecovery, FailuresAndMalformedAnswersLeaveThePayload) {
  struct Case {
    const char* name;
    Json reply;
  };
  for (const Case& c : std::vector<Case>{
           {"http 500", {{"status", 500}, {"body", "{\"error\": {\"message\": \"boom\"}}"}}},
           {"malformed json", {{"content", "Tässä osiot: {\"sections\": [ei jsonia"}}},
           {"no sections", {{"content_json", {{"notes", "ei osioita"}}}}},
       }) {
    SCOPED_TRACE(c.name);
    // Leaves one missing section, so each case makes exactly one batch.
    specs_.resize(2);
    test::FakeChat chat(Json{{"rules", Json::array()}, {"default", c.reply}});
    use(chat);
    auto [payload, notes] = recover();
    EXPECT_EQ(payload, payload_);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "Puuttuvien osioiden erä 1 ei tuottanut käytettävää sisältöä.");
    // Transport and parse failures add an attempt note before the batch note, while a well-formed
    // reply without sections adds only the batch note.
    if (std::string(c.name) != "no sections") {
      ASSERT_EQ(notes.size(), 2u);
      EXPECT_TRUE(notes[0].starts_with("Puuttuvat osiot erä 1: test-draft yritys 1: ")) << notes[0];
    }
  }
}

TEST_F(MissingSectionRecovery, DeadlineStopsBeforeTheNextBatch) {
  // One second per model request: the budget ends after the first batch.
  test::FakeChat chat(
      Json{{"rules", Json::array({Json{{"match", {{"task", kExpandTask}}},
                                       {"reply", answer({section("Osio Alfa", {"Alfa palautettu."})})}}})}});
  use(chat);
  // The clock reads 1000 before the first request and 1001 after it, which reaches the deadline,
  // so the second batch is skipped and the budget note is added.
  set_clock_for_tests([&chat] { return 1000.0 + static_cast<double>(chat.request_count()); });
  auto [payload, notes] = recover(1001.0);
  EXPECT_EQ(notes, (std::vector<std::string>{"Puuttuvien osioiden erä 1 palautettu, jäljellä 4.",
                                             std::string(RECOVERY_BUDGET_NOTE)}));
  EXPECT_TRUE(find_section(payload, "Osio Alfa"));
  EXPECT_EQ(chat.request_count(), 1u);

  // Nothing missing: nothing asked.
  specs_.resize(1);
  // Only the existing spec remains, so no request is made and the count stays at 1.
  auto [unchanged, none] = recover();
  EXPECT_EQ(unchanged, payload_);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(chat.request_count(), 1u);
}

}  // namespace
}  // namespace quor
