/*
 * Exercises the offer export end to end: each test builds a reviewed-draft JSON payload, exports
 * it into a temporary run folder against a template, then reopens the saved .docx through
 * DocxDocument or the raw zip entries. It checks chapter order and headings, bold label runs,
 * placeholder removal, the cover picture, header text and the page-validation JSON written beside
 * the file. Other tests cover refusals with their Finnish messages, a template without an anchor,
 * concurrent exports, the fallback template found through settings and the manifest record. The
 * last two tests hand the file to LibreOffice with pdftotext and to python-docx, and skip when
 * those tools are absent.
 */
#include "offer/rendering/offer_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"
#include "offer/rendering/docx_document.h"
#include "offer/rendering/docx_package.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/sources/extract.h"
#include "offer/sources/languages.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "tests/rendering/docx_fixtures.h"

namespace quor {
namespace {

using test::built_template;
using test::TempDir;
using test::offer_section;

// A reviewed draft as the front end sends it back.
Json offer_payload() {
  // The sections mix numbered top-level headings, a sub-level "2.3" heading, a work-package title
  // and an unnumbered "Lähteet". One paragraph carries a date other than document_date, and the
  // procurement title holds quotes, an ampersand and angle brackets, so each rendering rule the
  // tests check has input to act on.
  return Json{
      {"title", "Tarjous"},
      {"language", "fi"},
      {"review_approved", true},
      {"document_meta",
       {{"procurement_title", "Selvitys \"A & B\" <asumisesta>"},
        {"client_name", "Kaupunki & Kunta Oy"},
        {"document_date", "1.2.2026"},
        {"valid_until", "1.5.2026"},
        {"language", "fi"}}},
      {"sections",
       Json::array({
           offer_section("1. Tiivistelmä", {"Toteutamme selvityksen kuudessa kuukaudessa. Työ alkaa heti.",
                                      "Toinen kappale päivätty 15.5.2020."}),
           offer_section("2. Hankinnan kohde ja tavoitteet", {"Hankinnan kohteena on asumisen selvitys."}),
           offer_section("2.3 Menetelmät", {"Tavoite: kerätä aineisto haastatteluin.", "Kyselyt ja työpajat."}),
           offer_section("2.4 Työpaketit", {"Työ jakautuu kolmeen työpakettiin."}),
           offer_section("Työpaketti 1: Aloitus", {"Tavoite: käynnistää työ.", "Sisältö: aloituskokous."}),
           offer_section("4. Aikataulu", {"Työ kestää kuusi kuukautta.", "Loppuraportti valmistuu kesäkuussa."}),
           offer_section("7. Hinta ja muut ehdot", {"Maksuehto 14 päivää netto."}),
           offer_section("Lähteet", {"Tilastokeskus 2024."}),
       })},
  };
}

// Paragraph texts in the order body_paragraphs yields them; the ordering checks compare indexes
// into this vector.
std::vector<std::string> body_texts(DocxDocument& doc) {
  std::vector<std::string> out;
  for (Paragraph p : body_paragraphs(doc)) out.push_back(paragraph_text(p));
  return out;
}

// Matches a whole paragraph exactly, not a substring, so "1 Tiivistelmä" must be the entire
// paragraph text.
bool has_text(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Every word/*.xml part of the saved file, as text.
std::string all_word_xml(const std::filesystem::path& path) {
  // Concatenating the document, header and footer parts lets a single find cover every place a
  // placeholder or fixed field could survive.
  std::string out;
  for (const ZipEntry& e : read_zip_entries(path).entries)
    if (e.name.rfind("word/", 0) == 0 && e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".xml") out += e.data;
  return out;
}

// Full export on the built template, then checks on the file name, the body, the runs, the raw
// XML, the media part, the header and the validation file.
TEST(OfferExport, RendersTheChaptersOnTheTemplate) {
  TempDir run("export_run");
  OfferExportResult result = generate_offer_docx_with_template(run.path, offer_payload(), built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  EXPECT_FALSE(result.error);
  std::filesystem::path path = *result.path;
  EXPECT_EQ(path.parent_path(), run.path);
  // rfind with position 0 is a starts-with test: the file name must begin with the prefix.
  EXPECT_EQ(path.filename().string().rfind("quor-sales_offer_", 0), 0u);
  EXPECT_EQ(path.extension(), ".docx");
  // No ".part" file may be left beside the result once the export has returned.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));

  std::string error;
  auto doc = DocxDocument::open(path, &error);
  ASSERT_TRUE(doc) << error;
  std::vector<std::string> texts = body_texts(*doc);
  // Headings: top level without the point, others as written; ingress split.
  for (const char* expected : {"1 Tiivistelmä", "Toteutamme selvityksen kuudessa kuukaudessa.", "Työ alkaa heti.",
                               "2.3 Menetelmät", "Kyselyt ja työpajat.", "4 Aikataulu", "7 Hinta ja muut ehdot",
                               "Maksuehto 14 päivää netto.", "Lähteet", "Tilastokeskus 2024."})
    EXPECT_TRUE(has_text(texts, expected)) << expected;
  // Work-package sections are not written as chapters; sample content is gone.
  EXPECT_FALSE(has_text(texts, "Työpaketti 1: Aloitus"));
  // "1 Otsikko" and the sample paragraph below come from the template and must be removed.
  EXPECT_FALSE(has_text(texts, "1 Otsikko"));
  EXPECT_FALSE(has_text(texts, "Esimerkkikappale, jonka tilalle tulee tarjouksen varsinainen sisältö."));
  // Chapters come in payload order, after the front matter.
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  // "Tarjouksemme" belongs to the front matter and must precede the first chapter.
  EXPECT_LT(at("Tarjouksemme"), at("1 Tiivistelmä"));
  EXPECT_LT(at("1 Tiivistelmä"), at("2.3 Menetelmät"));
  EXPECT_LT(at("2.3 Menetelmät"), at("4 Aikataulu"));
  EXPECT_LT(at("4 Aikataulu"), at("Lähteet"));
  // The chapter 7 price block stands before the chapter's own paragraphs.
  EXPECT_LT(at("7 Hinta ja muut ehdot"), at("Maksuehto 14 päivää netto."));
  // A gap above 2 means at least two paragraphs of the price block lie between them; with the
  // heading at index 40 the payment line must sit at 43 or later.
  EXPECT_GT(at("Maksuehto 14 päivää netto.") - at("7 Hinta ja muut ehdot"), 2);

  // A label line is a bold label run and a plain run.
  Paragraph label;
  // Keeps the last matching paragraph; a default Paragraph tests false, so the ASSERT catches a
  // missing line.
  for (Paragraph p : body_paragraphs(*doc))
    if (paragraph_text(p) == "Tavoite: kerätä aineisto haastatteluin.") label = p;
  ASSERT_TRUE(label);
  std::vector<quor::Run> runs = paragraph_runs(label);
  // Exactly two runs: the label up to and including ": " and the rest of the line.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(run_text(runs[0]), "Tavoite: ");
  EXPECT_TRUE(runs[0].node.child("w:rPr").child("w:b"));
  EXPECT_FALSE(runs[1].node.child("w:rPr").child("w:b"));

  // Fixed fields, placeholders and cover dates in every part of the file.
  std::string xml = all_word_xml(path);
  // The price placeholders, the template's sample texts and the draft's own date 15.5.2020 must
  // not appear in any word part.
  for (const char* gone : {"[[HINTA_YHTEENSA]]", "[[HINNOITTELURAKENNE]]", "[[KAUPALLISET_EHDOT]]",
                           "Tarjouksen otsikko tässä", "Asiakkaan nimi", "nimi, puhelin email", "15.5.2020"})
    EXPECT_EQ(xml.find(gone), std::string::npos) << gone;
  EXPECT_NE(xml.find("Zentrel Group, tarjoukset@zentrelgroup.fi"), std::string::npos);
  // The old date inside the paragraph is replaced by document_date 1.2.2026.
  EXPECT_NE(xml.find("Toinen kappale päivätty 1.2.2026."), std::string::npos);
  // The cover is the picture drawn into the run folder, stored whole in the file.
  std::optional<std::string> picture = read_file(run.path / "cover_page.png");
  ASSERT_TRUE(picture);
  const ZipReadResult package = read_zip_entries(path);
  const ZipEntry* media = find_zip_entry(package.entries, "word/media/image1.png");
  ASSERT_TRUE(media);
  EXPECT_EQ(media->data, *picture);

  // Header keeps the title as text, whatever characters it holds.
  Section s = final_section(*doc);
  // Text of the first paragraph in the final section's header.
  std::string header = paragraph_text(child_paragraphs(section_header(*doc, s))[0]);
  // The raw quotes, ampersand and angle brackets read back unchanged, so the escaping round-trips.
  EXPECT_NE(header.find("Selvitys \"A & B\" <asumisesta>"), std::string::npos) << header;

  // The validation file is written even when no page limit applies; this payload gives status
  // "not_applicable".
  std::optional<Json> validation = read_json_file(run.path / "work_plan_page_validation.json");
  ASSERT_TRUE(validation);
  EXPECT_EQ(json_text(*validation, "status"), "not_applicable");
}

// No picture can be drawn (its file's place is taken by a folder): the
// export still succeeds, with the table cover and no picture part.
TEST(OfferExport, TableCoverWhenThePictureCannotBeDrawn) {
  TempDir run("export_table_cover");
  // A directory with a child at the picture's path makes writing cover_page.png impossible.
  std::filesystem::create_directories(run.path / "cover_page.png" / "taken");
  OfferExportResult result = generate_offer_docx_with_template(run.path, offer_payload(), built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  auto doc = DocxDocument::open(*result.path);
  ASSERT_TRUE(doc);
  // The cover table is expected as the first body table.
  std::vector<Table> tables = body_tables(*doc);
  ASSERT_FALSE(tables.empty());
  std::string cover = all_text_elements(tables.front().node);
  EXPECT_NE(cover.find("Zentrel Group Oy"), std::string::npos);
  EXPECT_NE(cover.find("Vastaanottaja"), std::string::npos);
  // No image part may be packaged when the picture could not be drawn.
  for (const ZipEntry& e : read_zip_entries(*result.path).entries) EXPECT_NE(e.name, "word/media/image1.png");
  std::vector<std::string> texts = body_texts(*doc);
  EXPECT_TRUE(has_text(texts, "1 Tiivistelmä"));
  EXPECT_TRUE(has_text(texts, "Maksuehto 14 päivää netto."));
}

// The body as a reader walks it: paragraph texts, and "[table] " with the
// first cell's text for each table.
std::vector<std::string> body_outline(DocxDocument& doc) {
  // Walks the body's direct children in order, so tables and paragraphs share one index space.
  std::vector<std::string> out;
  for (pugi::xml_node child : body_children(doc)) {
    if (is_paragraph(child)) out.push_back(paragraph_text(Paragraph{child}));
    else if (is_table(child)) out.push_back("[table] " + all_text_elements(table_cell(Table{child}, 0, 0).node));
  }
  return out;
}

// The payload is rebuilt so packages come last with their resources, chapter 7 carries its own
// amount, and a 30 000 cap is set.
TEST(OfferExport, WorkPackagesBudgetAndGanttStandAtTheirPlaces) {
  TempDir run("export_body");
  Json payload = offer_payload();
  Json sections = Json::array();
  // Drops the original package section and replaces chapter 7; every other section keeps its
  // place.
  for (const Json& s : payload["sections"]) {
    if (json_text(s, "title") == "Työpaketti 1: Aloitus") continue;
    if (json_text(s, "title") == "7. Hinta ja muut ehdot") {
      sections.push_back(offer_section("7. Hinta ja muut ehdot", {"Kokonaishinta on 50 000 €.", "Maksuehto 14 päivää netto."}));
      continue;
    }
    sections.push_back(s);
  }
  sections.push_back(offer_section("Työpaketti 1: Aloitus", {"Tavoite: Käynnistää työ.", "Sisältö:", "- Aloituskokous",
                                                      "Resurssit: 10 htp. Tutkija"}));
  sections.push_back(offer_section("Työpaketti 2: Aineisto", {"Tavoite: Koota aineisto.", "Resurssit: 12 htp. Tutkija"}));
  sections.push_back(offer_section("Työpaketti 3: Raportti", {"Tavoite: Raportoida.", "Resurssit: 14 htp"}));
  payload["sections"] = sections;
  payload["pricing_cap_amount"] = 30000;

  OfferExportResult result = generate_offer_docx_with_template(run.path, payload, built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  auto doc = DocxDocument::open(*result.path);
  ASSERT_TRUE(doc);
  std::vector<std::string> outline = body_outline(*doc);
  // Records a failure, not just an index past the end, when a text is absent.
  auto at = [&](const std::string& t) {
    auto it = std::find(outline.begin(), outline.end(), t);
    EXPECT_NE(it, outline.end()) << t;
    return it - outline.begin();
  };
  // One full table per package after the 2.4 paragraphs, in package order.
  EXPECT_EQ(at("[table] Työpaketti 1: Aloitus"), at("Työ jakautuu kolmeen työpakettiin.") + 1);
  EXPECT_EQ(at("[table] Työpaketti 2: Aineisto"), at("[table] Työpaketti 1: Aloitus") + 1);
  EXPECT_EQ(at("[table] Työpaketti 3: Raportti"), at("[table] Työpaketti 2: Aineisto") + 1);
  // The Gantt table after the first body paragraph of chapter 4.
  EXPECT_EQ(at("[table] Työvaihe"), at("Loppuraportti valmistuu kesäkuussa.") + 1);
  // The price block: total, cap note, budget table, then only the
  // chapter's paragraphs without amounts.
  long total = at("Tarjouksen kokonaishinta on 29 925 €.");
  EXPECT_EQ(at("Tarjouspyynnössä esitetty kattohinta on 30 000 €, ja hinnoittelumme on sovitettu tämän raamin sisään."),
            total + 1);
  EXPECT_EQ(at("[table] Työpaketti"), total + 2);
  EXPECT_LT(at("[table] Työpaketti"), at("Maksuehto 14 päivää netto."));
  // The draft's own total of 50 000 € must not survive into the chapter.
  EXPECT_EQ(std::find(outline.begin(), outline.end(), "Kokonaishinta on 50 000 €."), outline.end());

  // Returns the first table whose top-left cell matches, or a default Table that tests false.
  auto table_opening = [&](const std::string& text) {
    for (Table t : body_tables(*doc))
      if (all_text_elements(table_cell(t, 0, 0).node) == text) return t;
    return Table{};
  };
  Table budget = table_opening("Työpaketti");
  ASSERT_TRUE(budget);
  std::vector<std::string> cells;
  for (Row r : table_rows(budget))
    for (Cell c : row_cells(r)) cells.push_back(all_text_elements(c.node));
  // Cells flattened row by row: one header row, then one row per package.
  EXPECT_EQ(cells, (std::vector<std::string>{"Työpaketti", "htp", "Budjetti", "Työpaketti 1: Aloitus", "8,7", "8 265 €",
                                             "Työpaketti 2: Aineisto", "10,5", "9 975 €", "Työpaketti 3: Raportti",
                                             "12,3", "11 685 €"}));
  // The package tables show the same person-days.
  Table first = table_opening("Työpaketti 1: Aloitus");
  ASSERT_TRUE(first);
  // The package table shows the scaled 8,7 person-days rather than the draft's 10.
  EXPECT_EQ(all_text_elements(table_cell(first, 5, 1).node), "8,7 htp. Tutkija");
}

TEST(OfferExport, EmptyClientAndTitleLeaveNoPlaceholders) {
  TempDir run("export_empty_meta");
  Json payload = offer_payload();
  // Replacing the whole meta drops client, dates and language, leaving only an empty procurement
  // title.
  payload["document_meta"] = Json{{"procurement_title", ""}};
  OfferExportResult result = generate_offer_docx_with_template(run.path, payload, built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  std::string xml = all_word_xml(*result.path);
  // An unknown client leaves no placeholder in the footer.
  EXPECT_EQ(xml.find("Asiakkaan nimi"), std::string::npos);
  // The payload title stands in for the missing procurement title.
  EXPECT_EQ(xml.find("Tarjouksen otsikko tässä"), std::string::npos);
  // The payload title "Tarjous" is written as a preserved-space text element.
  EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">Tarjous</w:t>"), std::string::npos);
}

// A template of our own making with the given body.
std::filesystem::path write_template(const std::filesystem::path& dir, const std::string& body_xml) {
  auto doc = test::doc_with_body(body_xml);
  std::filesystem::path path = dir / "pohja.docx";
  // save returns an empty string on success.
  EXPECT_EQ(doc->save(path), "");
  return path;
}

TEST(OfferExport, RefusesWithTheFinnishErrorTexts) {
  TempDir dir("export_errors");
  // HINNOITTELURAKENNE is split across two runs, so the placeholder check must join run texts.
  const std::string all_three = test::para_xml("Hinta") + test::para_xml("[[HINTA_YHTEENSA]]") +
                                "<w:p><w:r><w:t>[[HINNOITTELU</w:t></w:r><w:r><w:t>RAKENNE]]</w:t></w:r></w:p>" +
                                test::para_xml("[[KAUPALLISET_EHDOT]]");
  std::filesystem::path partial = write_template(dir.path, test::para_xml("[[HINTA_YHTEENSA]]"));
  // Renamed because write_template always writes pohja.docx and the next call would overwrite it.
  std::filesystem::rename(partial, dir.path / "osittainen.docx");
  std::filesystem::path good = write_template(dir.path, all_three);
  // Placeholders present, but a main part that is no document.
  std::filesystem::path broken = dir.path / "rikki.docx";
  // A zip holding placeholders in word/document.xml but nothing else a document needs, so opening
  // fails after the placeholder check.
  ASSERT_EQ(write_zip_entries(broken, {ZipEntry{"word/document.xml",
                                                 std::string("<w:document ") + test::W_NAMESPACES + ">" + all_three +
                                                     "</w:document>",
                                                 8}}),
            "");
  // A regular file used as run folder makes the save step fail.
  std::ofstream(dir.path / "tiedosto") << "x";

  Json empty = offer_payload();
  // The only chapter holds just whitespace and an empty string, which count as no text paragraph.
  empty["sections"] = Json::array({offer_section("1. Tiivistelmä", {" ", ""})});

  struct Case {
    std::filesystem::path template_path;
    Json payload;
    std::filesystem::path run_dir;
    std::string error_prefix;
    // Whether the whole message must match or only its start, for messages that end with a system
    // error.
    bool exact;
  };
  std::vector<Case> cases = {
      {dir.path / "osittainen.docx", offer_payload(), dir.path / "run1",
       "Tarjouspohjasta puuttuu pakollisia placeholder-kenttiä: [[HINNOITTELURAKENNE]], [[KAUPALLISET_EHDOT]]", true},
      {dir.path / "puuttuu.docx", offer_payload(), dir.path / "run2",
       "Tarjouspohjasta puuttuu pakollisia placeholder-kenttiä: [[HINTA_YHTEENSA]], [[HINNOITTELURAKENNE]], "
       "[[KAUPALLISET_EHDOT]]",
       true},
      {broken, offer_payload(), dir.path / "run3", "Tarjouspohjan avaus epäonnistui: ", false},
      {good, empty, dir.path / "run4", "Tarjoussisalto puuttuu: luonnoksessa ei ole yhtaan tekstikappaletta.", true},
      {good, offer_payload(), dir.path / "tiedosto", "DOCX tallennus epäonnistui: ", false},
  };
  for (const Case& c : cases) {
    OfferExportResult result = generate_offer_docx_with_template(c.run_dir, c.payload, c.template_path);
    EXPECT_FALSE(result.path) << c.error_prefix;
    ASSERT_TRUE(result.error) << c.error_prefix;
    if (c.exact) EXPECT_EQ(*result.error, c.error_prefix);
    else EXPECT_EQ(result.error->rfind(c.error_prefix, 0), 0u) << *result.error;
  }
  // Nothing was written for the refused exports.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "run1"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "run4"));

  // The placeholder split over two runs still passes the check.
  TemplateCheck check = template_has_required_placeholders(good);
  EXPECT_TRUE(check.ok);
  EXPECT_TRUE(check.missing.empty());
}

TEST(OfferExport, TemplateWithoutAnchorAppendsAtTheEnd) {
  TempDir dir("export_no_anchor");
  // The only paragraph outside the table is "Alku"; the placeholders sit inside a table cell.
  std::filesystem::path tpl =
      write_template(dir.path, test::para_xml("Alku") + "<w:tbl><w:tr><w:tc>" + test::para_xml("[[HINTA_YHTEENSA]]") +
                                   test::para_xml("[[HINNOITTELURAKENNE]] ja [[KAUPALLISET_EHDOT]]") +
                                   "</w:tc></w:tr></w:tbl>");
  OfferExportResult result = generate_offer_docx_with_template(dir.path / "run", offer_payload(), tpl);
  ASSERT_TRUE(result.path) << result.error.value_or("");
  auto doc = DocxDocument::open(*result.path);
  ASSERT_TRUE(doc);
  std::vector<std::string> texts = body_texts(*doc);
  // The cover picture stands before the template's first paragraph.
  EXPECT_TRUE(paragraph_has_drawing(body_paragraphs(*doc).front()));
  EXPECT_EQ(texts[1], "Alku");
  // With no anchor the chapters end the body, the last source line last.
  EXPECT_EQ(texts.back(), "Tilastokeskus 2024.");
}

// Three threads export into the same run folder at once; each must get its own complete file.
TEST(OfferExport, ConcurrentExportsOfOneRunKeepSeparateFiles) {
  TempDir run("export_concurrent");
  std::vector<OfferExportResult> results(3);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&r, &run] { r = generate_offer_docx_with_template(run.path, offer_payload(), built_template()); });
  for (auto& t : threads) t.join();
  std::set<std::string> paths;
  for (const auto& r : results) {
    ASSERT_TRUE(r.path) << r.error.value_or("");
    paths.insert(*r.path);
    EXPECT_TRUE(DocxDocument::open(*r.path)) << *r.path;
  }
  // Three distinct paths show no export overwrote another.
  EXPECT_EQ(paths.size(), 3u);
}

TEST(OfferExport, MissingTemplateFallsBackToTheReportTemplate) {
  TempDir base("export_fallback");
  // The resources folder holds only the report template, so the settings must fall back to it.
  std::filesystem::copy_file(built_template(), base.path / "Raporttipohja.docx");
  std::map<std::string, std::string> env = {{"QUOR_SALES_RESOURCES_DIR", base.path.string()},
                                            {"QUOR_SALES_DATA_DIR", (base.path / "data").string()}};
  // Environment lookups are served from the map, so nothing from the real environment leaks in.
  SettingsResult loaded = load_settings(
      [&](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional(it->second);
      },
      base.path);
  ASSERT_TRUE(loaded.settings) << loaded.error;
  EXPECT_EQ(loaded.settings->template_path.filename(), "Raporttipohja.docx");

  Settings previous = settings();
  install_settings(*loaded.settings);
  OfferExportResult result = generate_offer_docx(base.path / "run", offer_payload());
  // Restored before asserting, so a failed export cannot leave the test settings installed for
  // later tests.
  install_settings(previous);
  ASSERT_TRUE(result.path) << result.error.value_or("");
}

TEST(OfferExport, ManifestRecordCarriesTheExport) {
  Json validation = {{"status", "ok"}, {"page_limit", 5}};
  Json v2 = offer_export_manifest_record("run_1", "/x/a.docx", "/r/Tarjouspohja.docx", "", "v2", validation);
  std::vector<std::string> keys;
  for (auto it = v2.begin(); it != v2.end(); ++it) keys.push_back(it.key());
  // The expected key order is not alphabetical, so the record must keep the order it is built in.
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "run_id", "exported_at", "docx_path", "template_path",
                                            "template_variant", "api_variant", "work_plan_page_validation"}));
  // An empty variant argument becomes "default".
  EXPECT_EQ(v2["template_variant"], "default");
  EXPECT_EQ(v2["work_plan_page_validation"], validation);
  // With no api variant and an empty validation object, both keys are left out.
  Json legacy = offer_export_manifest_record("run_1", "/x/a.docx", "/r/T.docx", "tarjous", "", Json::object());
  EXPECT_FALSE(legacy.contains("api_variant"));
  EXPECT_FALSE(legacy.contains("work_plan_page_validation"));
  EXPECT_EQ(legacy["template_variant"], "tarjous");
}

// ---- The exported file in other readers ------------------------------------------

// A draft of the tender fixture: its brief and plan, every canonical chapter
// with text drawn from them, and the plan's work packages.
Json tender_fixture_draft() {
  SourceAssets assets;
  // A relative path, so the tests must run from the repository root.
  for (const auto& entry : std::filesystem::directory_iterator("tests/fixtures/tender")) {
    SourceAsset asset;
    asset.name = entry.path().filename().string();
    asset.path = entry.path().string();
    asset.extracted_text = extract_text(asset.path);
    asset.word_count = count_words(asset.extracted_text);
    assets.push_back(asset);
  }
  const ProcurementBrief brief = extract_procurement_brief(assets);
  const OfferPlan plan = build_offer_plan(brief, assets, "fi");
  std::vector<std::string> material = brief.client_goals;
  material.insert(material.end(), brief.service_scope_items.begin(), brief.service_scope_items.end());
  material.insert(material.end(), brief.deliverables.begin(), brief.deliverables.end());
  // Keeps the modulo below from dividing by zero when the brief yields nothing.
  if (material.empty()) material.push_back("Toteutamme arvioinnin tarjouspyynnön mukaisesti.");
  Json sections = Json::array();
  size_t next = 0;
  // next runs on across chapters, so each chapter takes the next four material lines, wrapping
  // round.
  for (std::string_view key : CANONICAL_SECTION_KEYS) {
    std::vector<std::string> paragraphs = {"Luku " + std::string(key) + " kuvaa tarjouksen tämän osan. " +
                                           material[next++ % material.size()]};
    for (int i = 0; i < 3; ++i) paragraphs.push_back(material[next++ % material.size()]);
    sections.push_back(offer_section(section_title("fi", key), paragraphs));
  }
  for (const WorkPackage& package : plan.operational_work_packages)
    sections.push_back(offer_section(package.title, {"Tavoite: " + package.purpose, "Aikataulu: " + package.schedule}));
  return Json{{"title", "Kotona asumista tukevien palvelujen arviointi"},
              {"review_approved", true},
              {"sections", sections},
              {"document_meta",
               {{"procurement_title", brief.procurement_title + " \"A & B\" <C>"},
                {"client_name", brief.client_name.empty() ? "Kaupunki & Kunta Oy" : brief.client_name},
                {"document_date", "10.6.2026"},
                {"valid_until", "10.9.2026"},
                {"language", "fi"}}},
              {"procurement_brief", to_json(brief)},
              {"offer_plan", to_json(plan)}};
}

// What a reader of the exported document must find in it: every chapter
// heading as displayed, the opening sentence, the title and the client.
std::vector<std::string> expected_texts(const Json& payload) {
  std::vector<std::string> out;
  for (const Json& s : json_array(payload, "sections")) {
    std::string title = json_text(s, "title");
    // Work-package titles are not chapters and so are not expected as headings.
    if (!is_work_package_offer_title(title)) out.push_back(display_offer_title(title));
  }
  // Matches the opening sentence built for the first canonical key.
  out.push_back("Luku 1.summary kuvaa tarjouksen tämän osan.");
  out.push_back(json_text(payload["document_meta"], "procurement_title"));
  out.push_back(json_text(payload["document_meta"], "client_name"));
  return out;
}

// Nonzero status means the command failed or was not found.
int run_command(const std::string& command) { return std::system(command.c_str()); }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(OfferExportReaders, LibreOfficeRendersTheChapters) {
  if (run_command("command -v soffice >/dev/null 2>&1") != 0 || run_command("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "soffice or pdftotext not installed";
  TempDir run("export_soffice");
  Json draft = tender_fixture_draft();
  OfferExportResult result = generate_offer_docx_with_template(run.path, draft, built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  // The tender limits the work plan to eight pages: the export has rendered
  // the document to check it.
  std::optional<Json> validation = read_json_file(run.path / "work_plan_page_validation.json");
  ASSERT_TRUE(validation);
  ASSERT_EQ(json_text(*validation, "status"), "ok") << validation->dump();
  EXPECT_EQ((*validation)["page_limit"], 8);
  EXPECT_LE((*validation)["chapter_page_count"].get<int>(), 8);
  std::filesystem::path pdf = json_text(*validation, "pdf_path");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  ASSERT_EQ(run_command("pdftotext '" + pdf.string() + "' '" + (run.path / "out.txt").string() + "'"), 0);
  // Lines wrap where the page ends them.
  std::string text = normalize_whitespace(read_text(run.path / "out.txt"));
  for (const std::string& expected : expected_texts(draft))
    EXPECT_NE(text.find(normalize_whitespace(expected)), std::string::npos) << expected;
}

TEST(OfferExportReaders, PythonDocxReadsTheDocument) {
  // The Debian package installs into the system interpreter, which a user's
  // PATH may shadow.
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (run_command(std::string(candidate) + " -c 'import docx' >/dev/null 2>&1") == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) GTEST_SKIP() << "python3-docx not installed";
  TempDir run("export_python_docx");
  // The page-limit check is not what this test reads: a converter that
  // gives up at once keeps it quick.
  std::ofstream(run.path / "soffice") << "#!/bin/sh\nexit 1\n";
  std::filesystem::permissions(run.path / "soffice", std::filesystem::perms::owner_all);
  Settings previous = settings();
  Settings quick = previous;
  quick.soffice_path = (run.path / "soffice").string();
  install_settings(quick);
  Json draft = tender_fixture_draft();
  OfferExportResult result = generate_offer_docx_with_template(run.path, draft, built_template());
  install_settings(previous);
  ASSERT_TRUE(result.path) << result.error.value_or("");
  // A failing converter makes the page check "unavailable" without failing the export.
  EXPECT_EQ(json_text(*read_json_file(run.path / "work_plan_page_validation.json"), "status"), "unavailable");
  std::filesystem::path out = run.path / "paragraphs.txt";
  // Reads body paragraphs, table cells, and header and footer paragraphs, since the title and
  // client may sit in any of them.
  std::string script =
      "import docx,sys\n"
      "d = docx.Document(sys.argv[1])\n"
      "lines = [p.text for p in d.paragraphs]\n"
      "lines += [c.text for t in d.tables for r in t.rows for c in r.cells]\n"
      "lines += [p.text for s in d.sections for p in s.header.paragraphs]\n"
      "lines += [p.text for s in d.sections for p in s.footer.paragraphs]\n"
      "open(sys.argv[2], 'w', encoding='utf-8').write('\\n'.join(lines))\n";
  std::ofstream(run.path / "read.py") << script;
  ASSERT_EQ(run_command(python + " '" + (run.path / "read.py").string() + "' '" + *result.path + "' '" + out.string() + "'"), 0);
  std::string text = read_text(out);
  for (const std::string& expected : expected_texts(draft)) EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace quor
