/*
 * Tests the stylizer generation pipeline against a fake chat server. It covers the helpers that
 * normalize paragraphs and payloads, the draft, polish and grounding passes with their warnings
 * and fatal errors, and translation of assets in batches. StylizerChat installs settings that
 * point the client at the fake server and puts the earlier settings back when it is destroyed, so
 * a test holds one for its whole scope. Fake rules match requests by task text or by user content,
 * and a rule without match answers the rest.
 */
#include <gtest/gtest.h>

#include "stylizer/desktop_generation_engine.h"
#include "stylizer/document_writer.h"
#include "stylizer/generation_passes.h"
#include "stylizer/stylizer_settings.h"
#include "tests/stylizer/stylizer_fixtures.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

// Points the stylizer's client at a fake server for one test.
struct StylizerChat {
  test::FakeChat chat;
  // Members initialize before the constructor body runs, so this captures the settings in force
  // before the swap, and the destructor can put them back.
  StylizerSettings old = stylizer_settings();
  explicit StylizerChat(const Json& rules) : chat(rules) {
    StylizerSettings s = old;
    s.openai_base_url = chat.base_url();
    s.ca_bundle.clear();
    install_stylizer_settings(s);
  }
  ~StylizerChat() { install_stylizer_settings(old); }
};

Json doc_json(const std::string& title, const std::vector<std::vector<std::string>>& sections) {
  Json list = Json::array();
  int i = 0;
  // Sections are titled "Osa 1", "Osa 2" and so on, in order.
  for (const auto& paragraphs : sections) list.push_back(Json{{"title", "Osa " + std::to_string(++i)}, {"paragraphs", paragraphs}});
  return Json{{"title", title}, {"summary", "Tiivistelmä."}, {"sections", list}};
}

// word_count, not the text itself, decides the too-little-text failure: 119 words fails and 120
// passes in the tests below.
std::vector<StylizerSourceAsset> assets_with_words(long long words) {
  StylizerSourceAsset a;
  a.id = "A1";
  a.name = "lahde.txt";
  a.extracted_text = "Kunta tilasi selvityksen.";
  a.word_count = words;
  return {a};
}

TEST(ParagraphRules, LeadAndRationale) {
  // The paragraph is cut after seven sentences.
  EXPECT_EQ(normalize_point_rationale_paragraph("Yksi. Kaksi! Kolme? Neljä. Viisi. Kuusi. Seitsemän. Kahdeksan. Yhdeksän."),
            "Yksi. Kaksi! Kolme? Neljä. Viisi. Kuusi. Seitsemän.");
  // Line breaks do not split sentences.
  EXPECT_EQ(stylizer_split_sentences("Ensimmäinen\nrivi jatkuu. Toinen."),
            (std::vector<std::string>{"Ensimmäinen rivi jatkuu.", "Toinen."}));
  // A lone sentence is repeated to reach two paragraphs. A single paragraph of several sentences
  // is split into its first sentence and the rest. Blank input yields nothing.
  EXPECT_EQ(ensure_min_paragraphs({"Ainoa lause."}), (std::vector<std::string>{"Ainoa lause.", "Ainoa lause."}));
  EXPECT_EQ(ensure_min_paragraphs({"Yksi. Kaksi. Kolme."}), (std::vector<std::string>{"Yksi.", "Kaksi. Kolme."}));
  EXPECT_EQ(ensure_min_paragraphs({"A.", "B."}).size(), 2u);
  EXPECT_TRUE(ensure_min_paragraphs({" ", ""}).empty());

  Json raw = Json{{"title", "  "},
                  {"sections", Json::array({Json{{"title", ""}, {"paragraphs", {" Teksti\x01 ", ""}}},
                                            Json{{"title", "Tyhjä"}, {"paragraphs", Json::array()}}, "ei osio"})}};
  // A blank title falls back to the given default. A section without a title gets a numbered name.
  // Sections left empty and entries that are not objects are dropped. Control characters and blank
  // paragraphs are removed.
  GeneratedDocument d = normalize_document_payload(raw, "Stylvane");
  EXPECT_EQ(d.title, "Stylvane");
  ASSERT_EQ(d.sections.size(), 1u);
  EXPECT_EQ(d.sections[0].title, "Osio 1");
  EXPECT_EQ(d.sections[0].paragraphs, (std::vector<std::string>{"Teksti"}));
}

TEST(GenerationPasses, DraftPolishGroundAndWarnings) {
  Json grounded = doc_json("Kunnan selvitys", {{"Kunta tilasi selvityksen. Se valmistui ajallaan."}});
  // The draft answers with JSON and the polish fails with HTTP 500. The grounding pass answers
  // with JSON after a text prefix, so its reply must be read from inside the prose.
  StylizerChat fake(Json{{"rules",
                          Json::array({
                              Json{{"match", {{"task", "Create a structured draft document from raw source materials."}}},
                                   {"reply", {{"content_json", doc_json("Luonnos", {{"Kunta tilasi selvityksen."}})}}}},
                              Json{{"match", {{"task", "Polish draft content to match brand tone of voice."}}},
                                   {"reply", {{"status", 500}, {"body", "{\"error\": {\"message\": \"boom\"}}"}}}},
                              Json{{"match", {{"task", "Ground candidate document strictly to source material."}}},
                                   {"reply", {{"content", "Tässä: " + dump_json(grounded, -1)}}}},
                          })}});
  // The recorded requests show that the first model name serves the draft and the second serves
  // the polish. The language 'de' is unknown and falls back to Finnish.
  GenerationPayload p = create_generation_payload("k", "gpt-4.1", "gpt-5.2", assets_with_words(120), "memo",
                                                  "deep_rewrite", "", "de");
  EXPECT_EQ(p.document.title, "Kunnan selvitys");
  // The polish failure is only a warning. It comes after the language warning, and the run still
  // finishes.
  ASSERT_EQ(p.warnings.size(), 2u);
  EXPECT_EQ(p.warnings[0], "Tuntematon kieli 'de', käytetään 'fi'.");
  EXPECT_EQ(p.warnings[1].rfind("Polish-vaiheessa virhe: OpenAI HTTP virhe: ", 0), 0u) << p.warnings[1];

  std::vector<Json> seen = fake.chat.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]["model"], "gpt-4.1");
  // The draft request uses temperature 0 and a 3600-token limit.
  EXPECT_EQ(seen[0]["body"]["temperature"], 0.0);
  EXPECT_EQ(seen[0]["body"]["max_tokens"], 3600);
  EXPECT_TRUE(seen[0]["system"].get<std::string>().find("Target output language is Finnish (code: fi).") !=
              std::string::npos);
  // A gpt-5 model gets no temperature and its token limit as max_completion_tokens.
  EXPECT_FALSE(seen[1]["body"].contains("temperature"));
  EXPECT_EQ(seen[1]["body"]["max_completion_tokens"], 4200);
  // The grounding user message is itself JSON text, so it is parsed before its fields are checked.
  Json ground_user = *parse_json(seen[2]["user"].get<std::string>());
  EXPECT_EQ(ground_user["unsupported_statement_rewrite"],
            "Aineisto ei sisällä riittävästi yksityiskohtaista tietoa tämän kohdan tueksi.");
  // The polish failed, so the candidate is the draft.
  EXPECT_EQ(ground_user["candidate"]["title"], "Luonnos");
}

TEST(GenerationPasses, FailuresEndTheRunWithTheirMessage) {
  EXPECT_THROW(
      {
        try {
          // 119 words is under the minimum, so the run fails on its message before the draft pass.
          create_generation_payload("k", "m", "m", assets_with_words(119), "memo", "deep_rewrite", "", "fi");
        } catch (const GenerationError& e) {
          EXPECT_EQ(std::string(e.what()).rfind("Aineistosta poimittiin liian vähän tekstiä", 0), 0u);
          throw;
        }
      },
      GenerationError);

  // A single catch-all rule makes every reply non-JSON. The draft then fails, and memo and report
  // modes allow no fallback.
  StylizerChat fake(Json{{"rules", Json::array({Json{{"reply", {{"content", "ei JSONia"}}}}})}});
  try {
    create_generation_payload("k", "m", "m", assets_with_words(500), "report", "deep_rewrite", "", "fi");
    FAIL() << "expected a failure";
  } catch (const GenerationError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Draft-vaihe epäonnistui, fallback estetty memo/report-tilassa. Syy: Draft-vaiheen JSON-rakenne puuttuu.");
  }

  // Draft fine, polish unreadable (kept with a warning), grounding empty.
  fake.chat.set_rules(Json{{"rules", Json::array({
      Json{{"match", {{"task", "Create a structured draft document from raw source materials."}}},
           {"reply", {{"content_json", doc_json("D", {{"A."}})}}}},
      Json{{"match", {{"task", "Ground candidate document strictly to source material."}}},
           {"reply", {{"content_json", Json{{"title", "T"}, {"sections", Json::array()}}}}}},
      Json{{"reply", {{"content", "ei JSONia"}}}},
  })}});
  try {
    create_generation_payload("k", "m", "m", assets_with_words(500), "report", "deep_rewrite", "", "fi");
    FAIL() << "expected a failure";
  } catch (const GenerationError& e) {
    // Even when the draft succeeds, a grounding result without sections is fatal in report mode.
    EXPECT_EQ(std::string(e.what()), "Grounding-vaihe tuotti tyhjän rakenteen memo/report-tilassa.");
  }
}

TEST(Translation, BatchesFailuresAndMissingKey) {
  // Only the second file's request gets one line back for its three lines. Every other request
  // gets three lines, one of them blank.
  StylizerChat fake(Json{{"rules", Json::array({
      Json{{"match", {{"user_contains", "Toinen tiedosto"}}},
           {"reply", {{"content_json", Json{{"translated_lines", {"only one"}}}}}}},
      Json{{"reply", {{"content_json", Json{{"translated_lines", {"First line of text", "", "Second line"}}}}}}},
  })}});
  std::vector<StylizedAsset> assets(2);
  assets[0].file_name = "a.txt";
  assets[0].extracted_text = "Ensimmäinen rivi tekstiä\n\nToinen rivi";
  assets[1].file_name = "b.txt";
  assets[1].extracted_text = "Toinen tiedosto\n\nja sen rivi";
  // Each file is sent on its own. The blank line between paragraphs travels as an empty line and
  // comes back in place.
  TranslationOutcome t = translate_stylized_assets(assets, "k", "gpt-5.2", "en");
  EXPECT_TRUE(t.performed);
  // The failed file keeps its source text with a warning. performed stays true because the other
  // file was translated.
  EXPECT_EQ(t.failed, 1);
  EXPECT_EQ(t.assets[0].extracted_text, "First line of text\n\nSecond line");
  EXPECT_EQ(t.assets[1].extracted_text, "Toinen tiedosto\n\nja sen rivi");
  ASSERT_EQ(t.warnings.size(), 1u);
  EXPECT_EQ(t.warnings[0],
            "Käännös epäonnistui tiedostolle b.txt (syy: translation_line_count_mismatch). Käytetään lähdetekstiä.");

  // No key: nothing sent, one warning for all files, nothing performed.
  fake.chat.clear_requests();
  // With an empty key, no request is made for any file.
  TranslationOutcome none = translate_stylized_assets(assets, "", "gpt-5.2", "sv");
  EXPECT_FALSE(none.performed);
  EXPECT_TRUE(none.skipped_no_key);
  EXPECT_EQ(none.warnings, (std::vector<std::string>{
                               "Käännöstä ei voitu tehdä: OpenAI API-avain puuttuu. Sisältö pidettiin lähdekielellä."}));
  EXPECT_EQ(fake.chat.request_count(), 0u);

  // Unknown target: Finnish, no translation of Finnish text.
  TranslationOutcome de = translate_stylized_assets(assets, "k", "m", "de");
  // The unknown target falls back to Finnish. The source text is treated as Finnish too, so
  // nothing is translated.
  EXPECT_EQ(de.warnings, (std::vector<std::string>{"Tuntematon kohdekieli 'de', käytetään suomea."}));
  EXPECT_FALSE(de.performed);
}

TEST(Translation, LargeSourcesGoInBatchesOf140Lines) {
  // Every request fails with HTTP 500.
  StylizerChat fake(Json{{"rules", Json::array({Json{{"reply", {{"status", 500}, {"body", "{}"}}}}})}});
  std::vector<StylizedAsset> assets(1);
  assets[0].file_name = "iso.txt";
  // Three hundred lines need three batches of 140.
  for (int i = 0; i < 300; ++i) assets[0].extracted_text += "Rivi numero " + std::to_string(i) + " on tässä\n";
  TranslationOutcome t = translate_stylized_assets(assets, "k", "m", "en");
  // The first failing batch stops the file.
  EXPECT_EQ(fake.chat.request_count(), 1u);
  Json user = *parse_json(fake.chat.requests()[0]["user"].get<std::string>());
  // The first batch is exactly the batch size, 140 lines.
  EXPECT_EQ(user["lines"].size(), 140u);
  EXPECT_FALSE(t.performed);
  EXPECT_EQ(t.failed, 1);
}

}  // namespace
}  // namespace quor
