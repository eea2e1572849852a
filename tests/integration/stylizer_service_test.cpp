/*
 * Runs the real stylizer program as a child process and drives its HTTP endpoints with multipart
 * uploads, checking the JSON answers, the run folders it writes and the DOCX files it produces.
 * The fixture starts a fresh process on a new temporary root before each test, so run-folder
 * counts start at zero. Tests that need model answers restart it pointed at a FakeChat whose rules
 * pick a reply by task or system text; the others leave model calls aimed at a closed port.
 * Formatting is checked by reading each run's font, size and colour from the DOCX XML, and the
 * final step of most tests opens the documents in python-docx and LibreOffice.
 */
#include <gtest/gtest.h>

#include "offer/rendering/docx_document.h"
#include "offer/sources/unicode.h"
#include "tests/integration/stylizer_service_process.h"
#include "tests/stylizer/stylizer_fixtures.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// A title line, a blank line and one long paragraph with a trailing newline. It is long enough for
// generation to go ahead, unlike the one-sentence text that gets a 500 in
// HttpErrorsAndRunDeletion.
const std::string FINNISH_TEXT =
    "Kunnan hyvinvointiselvitys\n\n"
    "Kunta tilasi selvityksen asukkaiden hyvinvoinnista vuonna 2024. Selvitys perustuu kyselyyn ja "
    "haastatteluihin, joihin osallistui yhteensä 420 asukasta eri puolilta kuntaa. Tulosten mukaan asukkaat "
    "arvostavat lähipalveluja ja toivovat parempia liikenneyhteyksiä. Erityisesti nuoret perheet korostivat "
    "varhaiskasvatuksen saatavuutta ja joustavuutta. Ikääntyneet vastaajat nostivat esiin terveyspalvelujen "
    "jonot ja asioinnin vaikeuden. Selvityksen mukaan kirjaston ja liikuntapaikkojen käyttö on kasvanut "
    "selvästi edellisestä kyselystä. Kunta aikoo hyödyntää tuloksia talousarvion valmistelussa ja "
    "palveluverkon suunnittelussa. Seuraava kysely toteutetaan kahden vuoden kuluttua samalla menetelmällä, "
    "jotta tuloksia voidaan verrata. Selvityksen teki ulkopuolinen tutkimuslaitos kunnan toimeksiannosta. "
    "Raportti esiteltiin valtuustolle joulukuussa ja se on kaikkien luettavissa kunnan verkkosivuilla. "
    "Valtuusto päätti, että tulokset otetaan huomioon myös hyvinvointisuunnitelmassa. Asukkaille järjestetään "
    "keväällä tilaisuus, jossa tuloksista keskustellaan yhdessä päättäjien kanssa. Kyselyn vastausprosentti oli "
    "edellistä kertaa korkeampi, mikä lisää tulosten luotettavuutta. Kunnan hallitus seuraa toimenpiteiden "
    "etenemistä puolivuosittain ja raportoi niistä valtuustolle.\n";

// The content_json a fake model returns: a title, a fixed summary and one section titled
// "havainnot". That lowercase title comes back capitalised as the "Havainnot" heading checked in
// the memo test.
Json doc_json(const std::string& title, const std::vector<std::string>& paragraphs) {
  return Json{{"title", title},
              {"summary", "Kunta selvitti asukkaiden hyvinvointia."},
              {"sections", Json::array({Json{{"title", "havainnot"}, {"paragraphs", paragraphs}}})}};
}

// Draft, polish and grounding answers; the grounded document carries the
// given paragraphs.
Json memo_rules(const std::vector<std::string>& grounded) {
  // Each rule matches a request by its task text. Only the grounding reply's title and paragraphs
  // reach the response and the DOCX. The memo's "HYVINVOINTISELVITYS" title is the grounding title
  // in capitals, not the draft or polish title.
  return Json{{"rules",
               Json::array({
                   Json{{"match", {{"task", "Create a structured draft document from raw source materials."}}},
                        {"reply", {{"content_json", doc_json("Luonnos", {"Kunta tilasi selvityksen."})}}}},
                   Json{{"match", {{"task", "Polish draft content to match brand tone of voice."}}},
                        {"reply", {{"content_json", doc_json("Hiottu", {"Kunta tilasi selvityksen."})}}}},
                   Json{{"match", {{"task", "Ground candidate document strictly to source material."}}},
                        {"reply", {{"content_json", doc_json("Hyvinvointiselvitys", grounded)}}}},
               })}};
}

// The X-OpenAI-Key header is added only for a non-empty key, so the default "" sends a request
// with no key. The tests use this to reach the missing-key paths.
httplib::Result post_files(StylizerServiceProcess& service, const httplib::MultipartFormDataItems& items,
                           const std::string& key = "") {
  httplib::Headers headers;
  if (!key.empty()) headers.emplace("X-OpenAI-Key", key);
  return service.client().Post("/generate-document", headers, items);
}

// Every upload goes under the form field "files" with the given file name and the same generic
// content type, whatever the bytes are.
httplib::MultipartFormData file_item(const std::string& name, const std::string& bytes) {
  return {"files", bytes, name, "application/octet-stream"};
}
// A plain form field: no file name and no content type.
httplib::MultipartFormData field(const std::string& name, const std::string& value) { return {name, value, "", ""}; }

// Gives JSON null, rather than stopping the test, when the request failed or the body does not
// parse.
Json body_json(const httplib::Result& r) {
  if (!r) return nullptr;
  auto v = parse_json(r->body);
  return v ? *v : Json(nullptr);
}

// A missing or unreadable runs folder sets ec and ends the loop, so it counts as 0 instead of
// throwing.
size_t run_folder_count(const StylizerServiceProcess& service) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(service.runs_dir(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// Raw attribute text from a run's w:rPr; pugixml gives "" for an absent element or attribute.
// size_half_points is w:sz, so "26" means 13 pt.
struct RunFontSeen {
  std::string font;
  std::string size_half_points;
  std::string color;
};

// The run formatting of the first paragraph whose text equals text.
std::vector<RunFontSeen> runs_of_paragraph(const fs::path& docx, const std::string& text) {
  // If the file does not open, or no paragraph matches, the result is empty, which the callers'
  // size assertions then catch.
  auto doc = DocxDocument::open(docx);
  std::vector<RunFontSeen> out;
  if (!doc) return out;
  for (Paragraph p : body_paragraphs(*doc)) {
    if (paragraph_text(p) != text) continue;
    for (Run r : paragraph_runs(p)) {
      // Only w:ascii is read, so a font set only through other w:rFonts attributes shows as "".
      pugi::xml_node rpr = r.node.child("w:rPr");
      out.push_back({rpr.child("w:rFonts").attribute("w:ascii").value(), rpr.child("w:sz").attribute("w:val").value(),
                     rpr.child("w:color").attribute("w:val").value()});
    }
    // Only the first paragraph with that exact text is examined, even when later ones repeat it.
    break;
  }
  return out;
}

std::string file_bytes(const fs::path& p) { return read_whole_file(p); }

// Every document opens in python-docx and converts in LibreOffice, and
// both show the expected text.
void expect_readers_open(const std::vector<fs::path>& docs, const std::vector<std::string>& expected,
                         const fs::path& work) {
  // A missing python-docx or soffice is a fatal failure, not a skipped test.
  std::string python = python_with_docx();
  ASSERT_FALSE(python.empty()) << "python3-docx missing";
  for (const fs::path& d : docs) {
    auto text = python_docx_text(python, d, work);
    ASSERT_TRUE(text) << "python-docx cannot open " << d;
    // Each expected string only has to occur somewhere in the newline-joined paragraph texts.
    for (const std::string& e : expected) EXPECT_NE(text->find(e), std::string::npos) << d << ": " << e;
  }
  ASSERT_EQ(run_shell("command -v soffice >/dev/null 2>&1"), 0) << "soffice missing";
  // All documents go through one soffice call; texts[i] belongs to docs[i]. Here only a successful
  // conversion is required, not any content.
  auto texts = libreoffice_texts(docs, work);
  for (size_t i = 0; i < docs.size(); ++i) {
    ASSERT_TRUE(texts[i]) << "LibreOffice cannot convert " << docs[i];
  }
}

// root is declared before service, so its folder exists when service is built from root.path().
// restart_with_chat has to stop the process before changing the environment, because the model
// base URL only takes effect on start.
class StylizerService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.start()); }
  void restart_with_chat(const test::FakeChat& chat) {
    service.stop();
    service.env["STYLVANE_OPENAI_BASE_URL"] = chat.base_url();
    ASSERT_TRUE(service.start());
  }
  test::TempDir root{"stylizer_service"};
  StylizerServiceProcess service{root.path()};
};

TEST_F(StylizerService, MemoAndReportFromFinnishSources) {
  const std::string lead = "Asukkaat arvostavat lähipalveluja.";
  // The second grounded paragraph carries a \x01 control byte, which the response is expected to
  // drop. lead is the first sentence of the first paragraph and is later looked for in both
  // readers.
  test::FakeChat chat(memo_rules({lead + " Kysely kattoi 420 asukasta. Tulokset ohjaavat talousarviota. "
                                         "Seuraava kysely tehdään kahden vuoden päästä. Valtuusto käsitteli tulokset.",
                                  "Yksi\x01 lause vain."}));
  restart_with_chat(chat);

  auto memo = post_files(service, {file_item("selvitys.txt", FINNISH_TEXT), field("output_kind", "memo"),
                                   field("language", "fi")},
                         "test-key");
  ASSERT_TRUE(memo);
  ASSERT_EQ(memo->status, 200) << memo->body;
  Json m = body_json(memo);
  EXPECT_EQ(m["resolved_output_kind"], "memo");
  EXPECT_EQ(m["template_used"], "minimal_brand_layout_v1");
  // The grounded "Yksi\x01 lause vain." comes back with the control byte removed.
  EXPECT_EQ(m["sections"][0]["paragraphs"][1], "Yksi lause vain.");
  EXPECT_EQ(memo->get_header_value("Access-Control-Allow-Origin"), "*");
  fs::path memo_docx = m["docx_path"].get<std::string>();
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_TRUE(m["default_file_name"].get<std::string>().rfind("stylvane_memo_", 0) == 0);
  EXPECT_TRUE(fs::exists(fs::path(m["run_dir"].get<std::string>()) / "run_manifest.json"));
  EXPECT_TRUE(fs::exists(fs::path(m["run_dir"].get<std::string>()) / "inputs" / "selvitys.txt"));
  // The manifest in the run folder records one input asset and the same DOCX path as the response.
  Json manifest = *parse_json(file_bytes(fs::path(m["run_dir"].get<std::string>()) / "run_manifest.json"));
  EXPECT_EQ(manifest["input"]["asset_count"], 1);
  EXPECT_EQ(manifest["result"]["docx_path"], m["docx_path"]);

  // Title in capitals and the accent colour; lead sentence in the medium cut.
  auto title = runs_of_paragraph(memo_docx, "HYVINVOINTISELVITYS");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].font, "Mark Offc Pro Bold");
  // 26 half-points is 13 pt.
  EXPECT_EQ(title[0].size_half_points, "26");
  EXPECT_EQ(title[0].color, "FF6633");
  auto heading = runs_of_paragraph(memo_docx, "Havainnot");
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_EQ(heading[0].font, "Mark Offc Pro Medium");
  // The logo sits in the header.
  auto doc = DocxDocument::open(memo_docx);
  ASSERT_TRUE(doc);
  bool logo = false;
  // Scans every header and footer part and passes if any paragraph in them holds a drawing.
  for (pugi::xml_node h : header_footer_roots(*doc)) {
    for (Paragraph p : child_paragraphs(h)) logo = logo || paragraph_has_drawing(p);
  }
  EXPECT_TRUE(logo);

  // A report from a DOCX source.
  test::TempDir work("stylizer_memo_work");
  std::vector<std::string> paragraphs;
  size_t start = 0;
  // Splits on '\n' the way a reader would: "a\n\nb\n" yields "a", "", "b". The trailing newline
  // adds no final empty entry because the loop ends when start reaches the size.
  while (start < FINNISH_TEXT.size()) {
    size_t nl = FINNISH_TEXT.find('\n', start);
    if (nl == std::string::npos) nl = FINNISH_TEXT.size();
    paragraphs.push_back(FINNISH_TEXT.substr(start, nl - start));
    start = nl + 1;
  }
  ASSERT_TRUE(test::make_docx(work.path() / "lahde.docx", paragraphs));
  // The upload name "lähde.docx" is non-ASCII even though the file on disk is lahde.docx. This
  // request sets no language field.
  auto report = post_files(service, {file_item("lähde.docx", file_bytes(work.path() / "lahde.docx")),
                                     field("output_kind", "report")},
                           "test-key");
  ASSERT_TRUE(report);
  ASSERT_EQ(report->status, 200) << report->body;
  Json r = body_json(report);
  EXPECT_EQ(r["resolved_output_kind"], "report");
  fs::path report_docx = r["docx_path"].get<std::string>();
  // The report's paragraphs have a medium lead run and a regular rest.
  auto lead_runs = runs_of_paragraph(report_docx, r["sections"][0]["paragraphs"][0].get<std::string>());
  ASSERT_EQ(lead_runs.size(), 2u);
  EXPECT_EQ(lead_runs[0].font, "Mark Offc Pro Medium");
  EXPECT_EQ(lead_runs[1].font, "Mark Offc Pro");

  expect_readers_open({memo_docx, report_docx}, {"HYVINVOINTISELVITYS", lead}, work.path());
}

TEST_F(StylizerService, StylizedPptxAndPdf) {
  test::TempDir work("stylizer_stylized_work");
  std::vector<std::pair<int, std::vector<std::string>>> slides;
  // Ten slides, each with the single text "Dia N" paired with its number. After the swap the
  // vector holds Dia 10 second and Dia 2 last. The checks below expect Dia 9 and Dia 10 at the
  // end, so the output must follow the numbers rather than the vector order.
  for (int i = 1; i <= 10; ++i) slides.push_back({i, {"Dia " + std::to_string(i)}});
  std::swap(slides[1], slides[9]);
  ASSERT_TRUE(test::make_pptx(work.path() / "esitys.pptx", slides));
  const std::string running = "Luonnos 3.2.2025 - Kunta";
  // Every page repeats the same running line and ends in a "Sivu n / 3" line. The blank lines on
  // page one separate the title and the numbered heading from the body.
  ASSERT_TRUE(test::make_pdf(
      work.path() / "raportti.pdf",
      {{running, "Hankeraportti", "", "1.2 Tausta", "", "Kunta tilasi selvityksen vuonna 2024.", "Sivu 1 / 3"},
       {running, "Toinen sivu jatkuu tassa.", "Sivu 2 / 3"},
       {running, "Kolmas sivu loppuu tahan.", "Sivu 3 / 3"}}));

  // No key is needed for the stylized kinds.
  auto res = post_files(service, {file_item("esitys.pptx", file_bytes(work.path() / "esitys.pptx")),
                                  file_item("raportti.pdf", file_bytes(work.path() / "raportti.pdf")),
                                  field("output_kind", "Stilisoitu (1:1)"), field("language", "en")});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  Json j = body_json(res);
  EXPECT_EQ(j["resolved_output_kind"], "stylized");
  EXPECT_EQ(j["transformation_mode"], "style_only");
  EXPECT_EQ(j["template_used"], "zentrelgroup_typography_style_only_v1");
  EXPECT_EQ(j["sections"], Json::array());
  EXPECT_EQ(j["warnings"], Json::array({"Stilisoitu (1:1) säilyttää lähdekielen. Kielivalinnan mukainen käännös on "
                                        "käytössä Stilisoitu-tilassa."}));
  fs::path docx = j["docx_path"].get<std::string>();
  EXPECT_EQ(docx.filename().string().rfind("stylvane_stylized_", 0), 0u);

  std::vector<std::string> texts = test::docx_paragraph_texts(docx);
  std::vector<std::string> slide_lines;
  for (const std::string& t : texts) {
    if (t.rfind("Dia ", 0) == 0) slide_lines.push_back(t);
  }
  ASSERT_EQ(slide_lines.size(), 10u);
  EXPECT_EQ(slide_lines[8], "Dia 9");
  EXPECT_EQ(slide_lines[9], "Dia 10");
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  // Both the page-number lines and the repeated running line must be gone, while the third page's
  // body text stays.
  EXPECT_EQ(all.find("Sivu"), std::string::npos) << all;
  EXPECT_EQ(all.find("Luonnos"), std::string::npos) << all;
  EXPECT_NE(all.find("Kolmas sivu loppuu tahan."), std::string::npos) << all;
  // Headings: the first line of a source, a numbered line after a blank.
  auto first = runs_of_paragraph(docx, "Hankeraportti");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].font, "Mark Offc Pro Bold");
  auto numbered = runs_of_paragraph(docx, "1.2 Tausta");
  ASSERT_EQ(numbered.size(), 1u);
  EXPECT_EQ(numbered[0].font, "Mark Offc Pro Medium");
  auto body = runs_of_paragraph(docx, "Kunta tilasi selvityksen vuonna 2024.");
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].font, "Mark Offc Pro");

  // The same PPTX in a memo request is skipped; nothing usable is left.
  auto memo = post_files(service, {file_item("esitys.pptx", file_bytes(work.path() / "esitys.pptx")),
                                   field("output_kind", "memo")},
                         "test-key");
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->status, 400);
  EXPECT_EQ(body_json(memo), (Json{{"ok", false}, {"error", "no_supported_files"}}));
  EXPECT_EQ(run_folder_count(service), 1u);

  expect_readers_open({docx}, {"Hankeraportti", "Dia 10"}, work.path());
}

TEST_F(StylizerService, StylizedPlusTranslatesAndReportsFailuresHonestly) {
  const std::string source = "Hankeraportti\n\nTausta\n\nKunta tilasi selvityksen ja se valmistui myös ajallaan.\n";
  // One translated line per source line, blanks included: the source splits into five lines, two
  // of them empty.
  const Json translated = Json{{"translated_lines",
                                {"Project report", "", "Background", "",
                                 "The municipality ordered a study and it was completed on time."}}};
  test::FakeChat chat(Json{{"rules", Json::array({Json{{"match", {{"system_prefix", "You are a strict translator"}}},
                                                        {"reply", {{"content_json", translated}}}}})}});
  restart_with_chat(chat);
  test::TempDir work("stylizer_plus_work");

  auto ok = post_files(service, {file_item("raportti.txt", source), field("output_kind", "stylized_plus"),
                                 field("language", "en")},
                       "test-key");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->status, 200) << ok->body;
  Json j = body_json(ok);
  EXPECT_EQ(j["resolved_output_kind"], "stylized_plus");
  EXPECT_EQ(j["transformation_mode"], "style_only_translate");
  EXPECT_EQ(j["warnings"], Json::array());
  fs::path translated_docx = j["docx_path"].get<std::string>();
  std::vector<std::string> texts = test::docx_paragraph_texts(translated_docx);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Project report"), texts.end());
  // The first recorded model request used gpt-5.2 and sent no temperature.
  Json request = chat.requests().at(0);
  EXPECT_EQ(request["model"], "gpt-5.2");
  EXPECT_FALSE(request["body"].contains("temperature"));

  // The model fails: the source stays, and nothing claims a translation.
  chat.set_rules(Json{{"rules", Json::array({Json{{"reply", {{"status", 500}, {"body", "{\"error\": {}}"}}}}})}});
  auto failed = post_files(service, {file_item("raportti.txt", source), field("output_kind", "stylized_plus"),
                                     field("language", "en")},
                           "test-key");
  ASSERT_TRUE(failed);
  // A failed translation still answers 200. It falls back to style_only, and both the summary and
  // the single warning name the file and start the reason with the HTTP error.
  ASSERT_EQ(failed->status, 200) << failed->body;
  Json f = body_json(failed);
  EXPECT_EQ(f["transformation_mode"], "style_only");
  EXPECT_NE(f["summary"].get<std::string>().find("Käännös epäonnistui"), std::string::npos);
  ASSERT_EQ(f["warnings"].size(), 1u);
  EXPECT_EQ(f["warnings"][0].get<std::string>().rfind("Käännös epäonnistui tiedostolle raportti.txt (syy: OpenAI HTTP virhe", 0),
            0u);
  fs::path failed_docx = f["docx_path"].get<std::string>();
  texts = test::docx_paragraph_texts(failed_docx);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Hankeraportti"), texts.end());

  // No key: one warning for all files, and the summary says why.
  auto no_key = post_files(service, {file_item("a.txt", source), file_item("b.txt", source),
                                     field("output_kind", "stilisoitu plus"), field("language", "sv")});
  ASSERT_TRUE(no_key);
  ASSERT_EQ(no_key->status, 200) << no_key->body;
  Json n = body_json(no_key);
  EXPECT_EQ(n["transformation_mode"], "style_only");
  EXPECT_EQ(n["warnings"], Json::array({"Käännöstä ei voitu tehdä: OpenAI API-avain puuttuu. Sisältö pidettiin "
                                        "lähdekielellä."}));
  EXPECT_NE(n["summary"].get<std::string>().find("API-avain puuttuu"), std::string::npos);

  // The empty expected list means these three documents only have to open and convert.
  expect_readers_open({translated_docx, failed_docx, fs::path(n["docx_path"].get<std::string>())},
                      {}, work.path());
}

TEST_F(StylizerService, HttpErrorsAndRunDeletion) {
  auto c = service.client();
  // OPTIONS: headers only.
  auto options = c.Options("/anything");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 204);
  EXPECT_EQ(options->get_header_value("Access-Control-Allow-Methods"), "POST, OPTIONS");
  EXPECT_EQ(options->get_header_value("Access-Control-Allow-Headers"), "Content-Type, X-OpenAI-Key");
  // Other methods: 501 without the CORS headers.
  auto get = c.Get("/health");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 501);
  EXPECT_FALSE(get->has_header("Access-Control-Allow-Origin"));
  auto unknown = c.Post("/nothing-here", "{}", "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(body_json(unknown), (Json{{"ok", false}, {"error", "not_found"}}));

  // A memo request with a key but no files fails files_required. Files without a key fail
  // missing_api_key. An .exe sent for the stylized kind, which needs no key, fails
  // no_supported_files.
  auto no_files = post_files(service, {field("output_kind", "memo")}, "k");
  ASSERT_TRUE(no_files);
  EXPECT_EQ(no_files->status, 400);
  EXPECT_EQ(body_json(no_files)["error"], "files_required");
  auto no_key = post_files(service, {file_item("a.txt", FINNISH_TEXT), field("output_kind", "memo")});
  ASSERT_TRUE(no_key);
  EXPECT_EQ(no_key->status, 400);
  EXPECT_EQ(body_json(no_key)["error"], "missing_api_key");
  auto unsupported = post_files(service, {file_item("a.exe", "MZ"), field("output_kind", "stylized")});
  ASSERT_TRUE(unsupported);
  EXPECT_EQ(unsupported->status, 400);
  EXPECT_EQ(body_json(unsupported)["error"], "no_supported_files");
  // A generation that fails answers 500 with its message and leaves nothing.
  auto too_short = post_files(service, {file_item("a.txt", "Liian lyhyt teksti."), field("output_kind", "memo")}, "k");
  ASSERT_TRUE(too_short);
  EXPECT_EQ(too_short->status, 500);
  EXPECT_EQ(body_json(too_short)["error"].get<std::string>().rfind("Aineistosta poimittiin liian vähän tekstiä", 0), 0u);
  EXPECT_EQ(run_folder_count(service), 0u);

  // Health without a key, and with a model host that does not answer.
  auto health = c.Post("/health", "", "application/json");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(body_json(health), (Json{{"ok", false}, {"error", "missing_api_key"}}));
  httplib::Headers key{{"X-OpenAI-Key", "k"}};
  auto health_down = c.Post("/health", key, "", "application/json");
  ASSERT_TRUE(health_down);
  EXPECT_EQ(health_down->status, 200);
  EXPECT_EQ(body_json(health_down)["ok"], false);

  // Deletion: refused ids, unknown ids, a real run.
  for (std::string_view bad : {"run_1/../x", "run_2024.1", "", "runx_1"}) {
    auto r = c.Post("/delete-run-data", dump_json(Json{{"run_id", bad}}, -1), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << bad;
    EXPECT_EQ(body_json(r)["error"], "invalid_run_id") << bad;
  }
  // A well-formed but unknown id, even padded with spaces, is accepted and reports deleted false.
  auto missing = c.Post("/delete-run-data", R"({"run_id": " run_20250101_000000_000001 "})", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(body_json(missing), (Json{{"ok", true}, {"deleted", false}}));
  // A stylized run needs no key and creates exactly one run folder, which deleting its run_id
  // removes.
  auto made = post_files(service, {file_item("a.txt", FINNISH_TEXT), field("output_kind", "stylized")});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200);
  std::string run_id = body_json(made)["run_id"];
  EXPECT_EQ(run_folder_count(service), 1u);
  auto deleted = c.Post("/delete-run-data", dump_json(Json{{"run_id", run_id}}, -1), "application/json");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(body_json(deleted), (Json{{"ok", true}, {"deleted", true}}));
  EXPECT_EQ(run_folder_count(service), 0u);
}

TEST_F(StylizerService, HealthAsksTheModel) {
  test::FakeChat chat(Json{{"rules", Json::array({Json{{"reply", {{"content", "ok and a very long answer indeed"}}}}})}});
  restart_with_chat(chat);
  httplib::Headers key{{"X-OpenAI-Key", "k"}};
  auto r = service.client().Post("/health", key, "", "application/json");
  ASSERT_TRUE(r);
  // The model's reply is cut to its first 20 characters: "ok and a very long answer indeed"
  // becomes "ok and a very long a".
  EXPECT_EQ(body_json(r), (Json{{"ok", true}, {"source", "openai"}, {"reply", "ok and a very long a"}}));
  Json seen = chat.requests().at(0);
  // The health probe uses gpt-4.1, a 5-token limit and a fixed one-line system prompt.
  EXPECT_EQ(seen["model"], "gpt-4.1");
  EXPECT_EQ(seen["body"]["max_tokens"], 5);
  EXPECT_EQ(seen["system"], "Answer with single token: ok");
}

}  // namespace
}  // namespace quor
