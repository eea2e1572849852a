/*
 * Tests the light language polish pass and the guardrails it relies on: currency amount
 * extraction, detection of figures a rewrite adds, word-count bounds on polished paragraphs, and
 * which section titles count as prose. The fixture holds one Finnish offer payload, routes chat
 * calls to a FakeChat whose rule answers the polish task, and calls light_language_polish_payload
 * with a key, model name, language and deadline. The tests check that only the summary and prose
 * paragraphs change, that a rejected rewrite keeps the original text, and that errors, a blank key
 * or a passed deadline return the payload unchanged with no notes.
 */
#include "offer/generation/light_language_polish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offer/generation/polish_guardrails.h"
#include "offer/sources/clock.h"
#include "offer/sources/text_utils.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

// FakeChat rules match on this task string, so rules_answering only answers the polish request.
const char* const kPolishTask = "Light language polish only";

// Joins n copies of word with single blanks, so words(3) gives "sana sana sana"; tests use it to
// hit exact word counts, and n of zero gives an empty string.
std::string words(int n, const std::string& word = "sana") {
  std::string out;
  // The blank is prepended to every word but the first, so the result has no leading or trailing
  // blank.
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + word;
  return out;
}

TEST(PolishGuardrails, CurrencyAmountsUseWholeUnitWords) {
  struct Case {
    const char* text;
    std::vector<std::string> amounts;
  };
  // Amounts keep their written form, blank-separated digit groups are read as one number, and a
  // word that merely starts like the currency name, as in the third case, is not a unit.
  std::vector<Case> cases = {
      {"Kokonaishinta on 45 000 € ja lisätyö 1 200 euroa.", {"45 000 €", "1 200 euroa"}},
      {"Hinta 12 500 EUR, varaus 300 euron verran.", {"12 500 EUR", "300 euron"}},
      {"Työhön osallistuu 2024 eurooppalaista kuntaa.", {}},
      {"Budjetti 5 000 eurot kattaa matkat; 7 euro.", {"5 000 eurot", "7 euro"}},
      {"vuonna 2025 50 000 € käytettävissä", {"2025 50 000 €"}},  // blanks fuse neighbouring numbers
      {"Q2 500 €", {"500 €"}},                                    // the digit must open a word
  };
  for (const Case& c : cases) EXPECT_EQ(extract_currency_amounts(c.text), c.amounts) << c.text;
  // amount_key drops the blanks and the unit, so amounts written with "€", "EUR" or an inflected
  // word compare equal.
  EXPECT_EQ(amount_key("12 500 €"), "12500");
  EXPECT_EQ(amount_key("45 000 euroa"), amount_key("45 000 €"));
}

TEST(PolishGuardrails, NewFiguresAreDetected) {
  struct Case {
    const char* candidate;
    const char* original;
    bool fresh;
  };
  // Percentages compare by value across "%" and the spelled word and across decimal comma and
  // point, dates compare across d.m.yyyy and ISO forms, and a month-and-year mention of a date the
  // original already had is not new; a changed value, or any figure the original lacked, is fresh.
  std::vector<Case> cases = {
      {"Kokonaishinta on 48 000 €.", "Kokonaishinta on 45 000 €.", true},
      {"Hinta on 45 000 euroa.", "Kokonaishinta on 45 000 €.", false},
      {"Hinta on 45 000 €.", "Hinnasta sovitaan erikseen.", true},  // the original had none
      {"Vastausprosentti nousee 40 %:iin.", "Vastausprosentti nousee 40 prosenttiin.", false},
      {"Vastausprosentti on 45 %.", "Vastausprosentti on 40 %.", true},
      {"Osuus on 12,5 prosenttia.", "Osuus on 12.5 %.", false},
      {"Raportti valmistuu 15.6.2026.", "Raportti valmistuu 2026-06-15.", false},
      {"Raportti valmistuu 16.6.2026.", "Raportti valmistuu 15.6.2026.", true},
      {"Raportti valmistuu kesäkuussa 2026.", "Raportti valmistuu 15.6.2026.", false},
      {"Työ alkaa vuonna 2027.", "Työ alkaa pian.", true},
      {"Aloitus 1.3. ja raportti 30.4.", "Aloitus 1.3. ja raportti 30.4.", false},
      {"Tekstissä ei ole lukuja.", "Ei lukuja.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(introduces_new_figures(c.candidate, c.original), c.fresh) << c.candidate;
}

TEST(PolishGuardrails, LengthBounds) {
  // The two original paragraphs total 100 words, so each case below tests the polished total
  // against that count.
  const std::vector<std::string> old = {words(60), words(40)};  // 100 words
  struct Case {
    int words;
    bool ok;
  };
  // With 100 original words, 64 and 226 are rejected while 65 and 225 are accepted, which pins
  // both edges of the allowed range.
  for (const Case& c : std::vector<Case>{{40, false}, {64, false}, {65, true}, {225, true}, {226, false}}) {
    EXPECT_EQ(polished_paragraphs_are_acceptable(old, {words(c.words)}), c.ok) << c.words;
  }
  // No original paragraphs, or a polished paragraph that is only blank, is always rejected.
  EXPECT_FALSE(polished_paragraphs_are_acceptable({}, {"teksti"}));
  EXPECT_FALSE(polished_paragraphs_are_acceptable({"teksti"}, {" "}));
  // A one-word original accepts three words but not two.
  EXPECT_TRUE(polished_paragraphs_are_acceptable({"Yksi"}, {"Yksi kaksi kolme"}));
  EXPECT_FALSE(polished_paragraphs_are_acceptable({"Yksi"}, {"Yksi kaksi"}));
}

TEST(LightLanguagePolish, OnlyProseSectionsArePolished) {
  struct Case {
    const char* title;
    const char* language;
    bool polish;
  };
  // Numbered prose titles pass; price, cost, work-package and reference-list titles fail in
  // Finnish, English and Swedish, and a blank title fails.
  std::vector<Case> cases = {
      {"2.3 Menetelmät", "fi", true},
      {"7. Hinta ja muut ehdot", "fi", false},
      {"7. Price and other terms", "en", false},
      {"Kustannukset ja hinta", "fi", false},
      {"Työpaketti 2: Tiedonkeruu", "fi", false},
      {"Work package 1: Start-up", "en", false},
      {"Lähteet", "fi", false},
      {"8 References", "en", false},
      {"Källor", "sv", false},
      {"  ", "fi", false},
      {"6. Governance and quality", "en", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_light_language_polish_section(c.title, c.language), c.polish) << c.title;
}

// Builds a section in the payload's shape with an empty evidence_refs list.
Json section(const std::string& title, const std::vector<std::string>& paragraphs) {
  return Json{{"title", title}, {"paragraphs", paragraphs}, {"evidence_refs", Json::array()}};
}

// Returns the paragraphs of the first section whose title matches exactly, or an empty list when
// none does, so an empty result also means the section is absent.
std::vector<std::string> paragraphs_of(const Json& payload, const std::string& title) {
  for (const Json& s : json_array(payload, "sections")) {
    if (json_text(s, "title") == title) return json_string_list(s, "paragraphs");
  }
  return {};
}

class LightLanguagePolishPass : public ::testing::Test {
 protected:
  // Resets the test clock and reinstalls the settings saved by use(), so the fake chat and fixed
  // time do not leak into later tests.
  void TearDown() override {
    set_clock_for_tests(nullptr);
    if (old_) install_settings(*old_);
  }
  // use_fake_chat returns the settings it replaced; keeping them in old_ is what lets TearDown
  // restore them.
  void use(test::FakeChat& chat) { old_ = test::use_fake_chat(chat, 5, "", false); }
  // The default deadline of 0 does not stop the call, as the first test shows; the failure test
  // passes a blank key and a deadline already past.
  std::pair<Json, std::vector<std::string>> polish(const std::string& key = "sk-test", double deadline = 0) {
    return light_language_polish_payload(key, "test-polish", payload_, "fi", deadline);
  }
  // Wraps a reply in one rule that matches only the polish task.
  Json rules_answering(const Json& reply) {
    return Json{{"rules", Json::array({Json{{"match", {{"task", kPolishTask}}}, {"reply", reply}}})}};
  }

  const std::string methods_a = "Menetelminä käytetään kyselyä ja haastatteluja " + words(10) + ".";
  const std::string methods_b = "Aineisto analysoidaan vaiheittain " + words(10) + ".";
  const std::string outputs = "Raportti luovutetaan tilaajalle ja tulokset esitellään " + words(10) + ".";
  // Two prose sections are the only ones the pass may edit; the work package, price and reference
  // sections, the placeholders, meta, target amount and review flag must pass through untouched.
  Json payload_ =
      Json{{"title", "Kotihoidon arviointi"},
           {"summary", "Tarjous kattaa kotihoidon arvioinnin " + words(8) + "."},
           {"sections",
            Json::array({section("2.3 Menetelmät", {methods_a, methods_b}), section("3. Lopputulokset", {outputs}),
                         section("Työpaketti 1: Käynnistys", {"Tavoite: käynnistys " + words(10) + "."}),
                         section("7. Hinta ja muut ehdot", {"Kokonaishinta on 45 000 €."}),
                         section("Lähteet", {"Tilastokeskus 2024."})})},
           {"pricing_placeholders", {{"total", "[[HINTA_YHTEENSA]]"}}},
           {"document_meta", {{"language", "fi"}}},
           {"pricing_target_amount", 45000.0},
           {"review_approved", false}};
  std::optional<Settings> old_;
};

TEST_F(LightLanguagePolishPass, PolishesProseAndLeavesTheRestExactly) {
  // The echo_sections reply returns the draft sections with " Sujuvasti." appended to each
  // paragraph and replaces the summary, as the assertions below expect.
  test::FakeChat chat(
      rules_answering({{"echo_sections",
                        {{"append", " Sujuvasti."},
                         {"summary", "Tarjous kattaa sujuvasti kotihoidon arvioinnin ja sen vaiheet selkeästi."}}}}));
  use(chat);
  auto [payload, notes] = polish();
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(payload["summary"], "Tarjous kattaa sujuvasti kotihoidon arvioinnin ja sen vaiheet selkeästi.");
  EXPECT_EQ(paragraphs_of(payload, "2.3 Menetelmät"),
            (std::vector<std::string>{methods_a + " Sujuvasti.", methods_b + " Sujuvasti."}));
  EXPECT_EQ(paragraphs_of(payload, "3. Lopputulokset"), std::vector<std::string>{outputs + " Sujuvasti."});
  // Everything but the summary and the prose paragraphs is as it was.
  Json expected = payload_;
  expected["summary"] = payload["summary"];
  // Indices 0 and 1 are the methods and outputs sections in payload_.
  expected["sections"][0]["paragraphs"] = payload["sections"][0]["paragraphs"];
  expected["sections"][1]["paragraphs"] = payload["sections"][1]["paragraphs"];
  EXPECT_EQ(payload, expected);

  ASSERT_EQ(chat.request_count(), 1u);
  Json request = chat.requests()[0];
  // The user message is JSON whose draft holds only the two prose sections, so the model never
  // sees the price, work-package or reference text.
  Json draft = Json::parse(json_text(request, "user"))["draft"];
  ASSERT_EQ(draft["sections"].size(), 2u);
  EXPECT_EQ(draft["sections"][0]["title"], "2.3 Menetelmät");
  EXPECT_EQ(draft["sections"][1]["title"], "3. Lopputulokset");
  EXPECT_EQ(request["model"], "test-polish");
  EXPECT_EQ(request["body"]["temperature"], 0.0);
  EXPECT_EQ(request["body"]["max_tokens"], 1600);  // a short draft gets the floor
}

TEST_F(LightLanguagePolishPass, InventedFiguresAndBadLengthsKeepTheOriginal) {
  struct Case {
    const char* name;
    Json sections;  // the answer's sections
    std::string summary;
    std::vector<std::string> methods;  // expected
    std::vector<std::string> outputs;  // expected
    std::string expected_summary;
  };
  const std::string base_summary = json_text(payload_, "summary");
  const std::string outputs_new = "Raportti luovutetaan ja tulokset esitellään selkeästi " + words(10) + ".";
  // When the paragraph count matches, each paragraph is checked alone, so the one with an invented
  // amount reverts while its sibling keeps the edit; a merged paragraph with a new date keeps both
  // originals; a summary with a new percentage reverts; too-short text, renamed, unasked and price
  // sections are ignored; an empty answer summary keeps the original.
  std::vector<Case> cases = {
      {"an invented amount in one paragraph of two",
       Json::array({section("2.3 Menetelmät", {methods_a + " Työn arvo on 48 000 €.", methods_b + " Hyvin."})}),
       "",
       {methods_a, methods_b + " Hyvin."},
       {outputs},
       base_summary},
      {"an invented date where the paragraph count changed",
       Json::array({section("2.3 Menetelmät", {methods_a + " " + methods_b + " Aloitus 1.3.2026."})}),
       "",
       {methods_a, methods_b},
       {outputs},
       base_summary},
      {"an invented percentage in the summary",
       Json::array(),
       "Tarjous kattaa kotihoidon arvioinnin ja 95 % asiakkaista.",
       {methods_a, methods_b},
       {outputs},
       base_summary},
      {"too short, renamed, invented sections",
       Json::array({section("2.3 Menetelmät", {"Lyhyt."}), section("3. Tulokset", {outputs_new}),
                    section("Uusi osio", {"Keksitty osio."}), section("7. Hinta ja muut ehdot", {"Hinta on 1 €."})}),
       "Liian lyhyt.",
       {methods_a, methods_b},
       {outputs},
       base_summary},
      {"a rewrite within the bounds is taken",
       Json::array({section("3. Lopputulokset", {outputs_new})}),
       "",
       {methods_a, methods_b},
       {outputs_new},
       base_summary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // content_json makes the answer's summary and sections the model's reply as given.
    test::FakeChat chat(rules_answering({{"content_json", {{"summary", c.summary}, {"sections", c.sections}}}}));
    use(chat);
    auto [payload, notes] = polish();
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(paragraphs_of(payload, "2.3 Menetelmät"), c.methods);
    EXPECT_EQ(paragraphs_of(payload, "3. Lopputulokset"), c.outputs);
    EXPECT_EQ(paragraphs_of(payload, "7. Hinta ja muut ehdot"), std::vector<std::string>{"Kokonaishinta on 45 000 €."});
    EXPECT_EQ(payload["summary"], c.expected_summary);
    EXPECT_TRUE(paragraphs_of(payload, "Uusi osio").empty());
    // The count stays at five, so sections the answer invents are never added.
    EXPECT_EQ(json_array(payload, "sections").size(), 5u);
  }
}

TEST_F(LightLanguagePolishPass, FailuresLeaveThePayloadExactly) {
  struct Case {
    const char* name;
    Json reply;
  };
  // A server error, unparseable content and a closed connection must each leave the payload as it
  // was and add no notes.
  for (const Case& c : std::vector<Case>{
           {"http 500", {{"status", 500}, {"body", "boom"}}},
           {"malformed json", {{"content", "Kiillotettu: {\"summary\": rikki"}}},
           {"connection closed", {{"fault", "close"}}},
       }) {
    SCOPED_TRACE(c.name);
    // With no rules, the default reply answers every request.
    test::FakeChat chat(Json{{"rules", Json::array()}, {"default", c.reply}});
    use(chat);
    auto [payload, notes] = polish();
    EXPECT_EQ(payload, payload_);
    EXPECT_TRUE(notes.empty());
  }

  test::FakeChat chat(rules_answering({{"echo_sections", {{"append", " Sujuvasti."}}}}));
  use(chat);
  // No key, or the budget already spent: no call, nothing changes.
  EXPECT_EQ(polish("  ").first, payload_);
  // The fixed clock reads 2000, already past the deadline of 1000 passed below.
  set_clock_for_tests([] { return 2000.0; });
  auto [late, notes] = polish("sk-test", 1000.0);
  EXPECT_EQ(late, payload_);
  EXPECT_TRUE(notes.empty());
  // Zero requests over both calls shows neither the blank key nor the spent budget reached the
  // chat.
  EXPECT_EQ(chat.request_count(), 0u);
}

}  // namespace
}  // namespace quor
