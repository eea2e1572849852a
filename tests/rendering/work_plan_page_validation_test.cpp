/*
 * Tests the work-plan page check: reading the page limit from a payload, counting chapter 2's
 * pages in per-page text, normalising heading text, and running the whole check through the
 * converter programs named in the settings. Record building is tested directly on hand-made page
 * lists. The converter path is tested with small shell scripts installed as soffice and pdftotext
 * through ConverterSettings, which restores the previous settings when it leaves scope. A last
 * test renders a real document with LibreOffice and skips itself when either program cannot be
 * resolved.
 */
#include "offer/rendering/work_plan_page_validation.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "offer/rendering/offer_export.h"
#include "offer/sources/settings.h"
#include "offer/sources/subprocess.h"
#include "tests/rendering/docx_fixtures.h"
#include "tests/rendering/work_package_payloads.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::payload_section;
using test::payload_with;
using test::TempDir;

// Builds a payload with one section per title, in the given order and with the same one-line body,
// so the section that follows chapter 2 decides where the count ends.
Json chapters(const std::vector<std::string>& titles) {
  Json sections = Json::array();
  for (const std::string& t : titles) sections.push_back(payload_section(t, {"Teksti."}));
  return payload_with(sections);
}

// Chapter 2 is followed by a "2.1" subheading and a work-package heading before "3.", and the
// tests expect "3." as the end title, so neither of those ends chapter 2.
Json standard_chapters() {
  return chapters({"1. Tarjouksen yhteenveto", "2. Hankinnan kohde ja tavoitteet", "2.1 Tausta",
                   "Työpaketti 1: Aloitus", "3. Lopputulokset ja tuotokset", "4. Aikataulu"});
}

// Eight pages; headings "2 Hankinnan kohde ja tavoitteet" on page `start`,
// "3 Lopputulokset ja tuotokset" on `chapter_3` and "4 Aikataulu" on
// `chapter_4` (0: nowhere).
std::vector<std::string> pages(int start, int chapter_3, int chapter_4, const std::string& chapter_2 =
                                                                            "2 Hankinnan kohde ja tavoitteet") {
  // The filler holds a run of spaces and the chapter 2 heading gets two leading spaces, so
  // matching has to tolerate extra whitespace. The headings here lack the dot that the payload
  // titles carry.
  std::vector<std::string> out(8, "Tekstiä   sivulla.\n");
  // Page numbers are 1-based and start has no zero case: it must lie in 1..8 or the index falls
  // outside the vector.
  out[start - 1] += "  " + chapter_2 + "\n";
  if (chapter_3) out[chapter_3 - 1] += "3 Lopputulokset ja tuotokset\n";
  if (chapter_4) out[chapter_4 - 1] += "4 Aikataulu\n";
  return out;
}

TEST(WorkPlanPageValidation, PageLimitFromThePayloadTheBriefOrTheInstruction) {
  struct Case {
    const char* what;
    Json change;
    std::optional<int> limit;
  } cases[] = {
      {"none", Json::object(), std::nullopt},
      {"payload", {{"work_plan_page_limit", 5.9}}, 5},
      {"document_meta", {{"document_meta", {{"work_plan_page_limit", 4}}}}, 4},
      {"zero falls through", {{"work_plan_page_limit", 0}}, std::nullopt},
      {"text is no number", {{"work_plan_page_limit", "6"}}, std::nullopt},
      {"brief", {{"procurement_brief", {{"work_plan_page_limit", 8}}}}, 8},
      {"instruction", {{"instruction_overrides", {{"work_plan_page_limit", 3}}}}, 3},
      {"smaller of brief and instruction",
       {{"procurement_brief", {{"work_plan_page_limit", 8}}}, {"instruction_overrides", {{"work_plan_page_limit", 3}}}},
       3},
  };
  // Each case starts from an empty document_meta, and update() replaces top-level keys whole. The
  // cases show that 5.9 is truncated to 5, that zero or a text value gives no limit, and that
  // brief 8 with instruction 3 yields the smaller, 3.
  for (const Case& c : cases) {
    Json payload = payload_with(Json::array());
    payload["document_meta"] = Json::object();
    payload.update(c.change);
    EXPECT_EQ(work_plan_page_limit_from_payload(payload), c.limit) << c.what;
  }
}

TEST(WorkPlanPageValidation, CountsFromChapter2ToTheNextChapter) {
  Json payload = standard_chapters();
  // Chapter 2 starts on page 4 and chapter 3 on page 6. The page where chapter 3 starts is counted
  // too, giving 6 - 4 + 1 = 3, which equals the limit of 3 and so passes.
  EXPECT_EQ(page_validation_record_from_pages(pages(4, 6, 7), 3, payload, "/x/a.pdf"),
            (Json{{"status", "ok"},
                  {"page_limit", 3},
                  {"chapter_page_count", 3},
                  {"start_page", 4},
                  {"end_page", 6},
                  {"start_title", "2. Hankinnan kohde ja tavoitteet"},
                  {"end_title", "3. Lopputulokset ja tuotokset"},
                  {"pdf_path", "/x/a.pdf"}}));
  // Moving chapter 3 to page 7 gives 7 - 4 + 1 = 4 pages against a limit of 3, and the message
  // quotes both numbers.
  Json failed = page_validation_record_from_pages(pages(4, 7, 8), 3, payload, "/x/a.pdf");
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["message"], "Työsuunnitelman pituus ylittää tarjouspyynnön rajan: luku 2 vie 4 sivua, sallittu enintään 3.");
  EXPECT_EQ(failed["chapter_page_count"], 4);

  // end_title is the payload title of the heading that closed the count, or null when the count
  // ran to the last page.
  struct Case {
    const char* what;
    Json payload;
    std::vector<std::string> pages;
    int count;
    Json end_title;
  } cases[] = {
      {"soft hyphen in the heading", standard_chapters(),
       pages(2, 3, 0, "2 Hankin\u00ADnan kohde ja tavoitteet"), 2, "3. Lopputulokset ja tuotokset"},
      {"soft hyphen at a line break", standard_chapters(),
       pages(2, 3, 0, "2 Hankin\u00AD\n   nan kohde ja tavoitteet"), 2, "3. Lopputulokset ja tuotokset"},
      {"no chapter 3: to the last page",
       chapters({"2. Hankinnan kohde ja tavoitteet", "Liitteet"}), pages(4, 0, 0), 5, nullptr},
      {"chapter 3 renamed: ends at chapter 4",
       chapters({"2. Hankinnan kohde ja tavoitteet", "Lopputulokset", "4. Aikataulu"}), pages(4, 0, 6), 3,
       "4. Aikataulu"},
      {"chapter 3 heading not found: ends at chapter 4", standard_chapters(), pages(4, 0, 5), 2, "4. Aikataulu"},
  };
  // A limit of 10 lets every case pass, so only the page range is under test. Dumping the record
  // shows the whole result when a case fails.
  for (const Case& c : cases) {
    Json record = page_validation_record_from_pages(c.pages, 10, c.payload, "p.pdf");
    EXPECT_EQ(record["status"], "ok") << c.what << record.dump();
    EXPECT_EQ(record["chapter_page_count"], c.count) << c.what;
    EXPECT_EQ(record["end_title"], c.end_title) << c.what;
  }

  // With no pages at all the record carries only the limit, without titles or page numbers.
  EXPECT_EQ(page_validation_record_from_pages({}, 3, payload, "p.pdf"),
            (Json{{"status", "skipped"}, {"reason", "empty_rendered_pdf"}, {"page_limit", 3}}));
  // When no page holds the chapter 2 heading, the record still names both titles it searched for.
  EXPECT_EQ(page_validation_record_from_pages({"Kansi", "Muuta"}, 3, payload, "p.pdf"),
            (Json{{"status", "skipped"},
                  {"reason", "chapter_2_start_not_found"},
                  {"page_limit", 3},
                  {"start_title", "2. Hankinnan kohde ja tavoitteet"},
                  {"end_title", "3. Lopputulokset ja tuotokset"}}));
}

// Case is lowered and whitespace runs, including newlines, collapse to one space. Spaces around a
// hyphen go. A dot that ends a number before a space is dropped ("3. luku" becomes "3 luku"),
// while a dot between digits ("2.4") stays.
TEST(WorkPlanPageValidation, ComparableText) {
  EXPECT_EQ(normalize_page_validation_text("2.  Hankinnan   KOHDE - ja\ntavoitteet"), "2 hankinnan kohde-ja tavoitteet");
  EXPECT_EQ(normalize_page_validation_text("Versio 2.4 ja 3. luku"), "versio 2.4 ja 3 luku");
}

// Settings with the converters replaced, restored at the end of the scope.
class ConverterSettings {
 public:
  // Copies the current settings before installing a changed copy. The destructor reinstalls that
  // copy, so any object of this class must outlive the calls that should see the replaced
  // converters.
  ConverterSettings(const std::string& soffice, const std::string& pdftotext) : previous_(settings()) {
    Settings s = previous_;
    s.soffice_path = soffice;
    s.pdftotext_path = pdftotext;
    install_settings(s);
  }
  ~ConverterSettings() { install_settings(previous_); }

 private:
  Settings previous_;
};

// owner_all sets read, write and execute for the owner only, so the script can be run directly by
// the path in the settings. The path is returned so calls can be nested.
fs::path write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(WorkPlanPageValidation, RecordsWithoutOrBeforeTheRenderer) {
  TempDir dir("page_validation_records");
  Json payload = standard_chapters();
  // No limit anywhere in the payload gives "not_applicable" before the DOCX is looked at, so the
  // missing file causes no other status.
  EXPECT_EQ(validate_work_plan_docx_page_limit(dir.path / "a.docx", payload, dir.path),
            (Json{{"status", "not_applicable"}}));
  // A limit with no chapter 2 section is skipped before any converter is looked for.
  Json no_chapter_2 = chapters({"1. Yhteenveto", "3. Lopputulokset"});
  no_chapter_2["work_plan_page_limit"] = 3;
  EXPECT_EQ(validate_work_plan_docx_page_limit(dir.path / "a.docx", no_chapter_2, dir.path),
            (Json{{"status", "skipped"}, {"reason", "chapter_2_heading_missing"}, {"page_limit", 3}}));

  // Neither configured nor on the search path.
  payload["work_plan_page_limit"] = 3;
  // PATH is saved and then pointed at the temporary folder, which holds no converter, so a lookup
  // on the search path fails as well as the configured paths.
  const char* old_path = std::getenv("PATH");
  std::string saved = old_path ? old_path : "";
  ::setenv("PATH", dir.path.c_str(), 1);
  {
    // The inner scope restores the settings before PATH is reset.
    ConverterSettings converters((dir.path / "no-soffice").string(), (dir.path / "no-pdftotext").string());
    EXPECT_EQ(validate_work_plan_docx_page_limit(dir.path / "a.docx", payload, dir.path),
              (Json{{"status", "unavailable"}, {"reason", "missing_renderer"}, {"page_limit", 3}}));
  }
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(WorkPlanPageValidation, ConverterRunsWithoutAShellInAPrivateProfile) {
  TempDir dir("page_validation_fake");
  // A converter that records its arguments and writes a PDF named after the
  // input into --outdir; a text reader that prints four pages.
  fs::path log = dir.path / "args.txt";
  // The fake converter logs each argument on its own line, takes the value after --outdir, treats
  // the last argument as the input and writes a small file named after it into that folder.
  fs::path soffice = write_script(dir.path / "soffice",
                                  "for a in \"$@\"; do echo \"$a\" >> '" + log.string() +
                                      "'; done\n"
                                      "while [ $# -gt 1 ]; do if [ \"$1\" = --outdir ]; then out=\"$2\"; fi; shift; done\n"
                                      "name=$(basename \"$1\" .docx)\n"
                                      "echo pdf > \"$out/$name.pdf\"\n");
  // The text reader prints form-feed-separated pages with chapter 2 on page 2 and chapter 3 on
  // page 4, so 4 - 2 + 1 = 3 pages against the limit of 2 fails.
  fs::path pdftotext = write_script(
      dir.path / "pdftotext",
      "printf 'Kansi\\f2 Hankinnan kohde ja tavoitteet\\fTekstiä\\f3 Lopputulokset ja tuotokset\\f\\f'\n");
  ConverterSettings converters(soffice.string(), pdftotext.string());
  Json payload = standard_chapters();
  payload["work_plan_page_limit"] = 2;
  // Quotes, spaces and "$(x)" in the name would be split or expanded if the path passed through a
  // shell, so finding the PDF under this exact name shows the argument arrived intact.
  fs::path docx = dir.path / "offer with 'quotes' $(x).docx";
  std::ofstream(docx) << "docx";

  Json record = validate_work_plan_docx_page_limit(docx, payload, dir.path / "run");
  EXPECT_EQ(record["status"], "failed") << record.dump();
  EXPECT_EQ(record["chapter_page_count"], 3);
  EXPECT_EQ(record["start_page"], 2);
  fs::path pdf = dir.path / "run" / "_render_validation" / "offer with 'quotes' $(x).pdf";
  EXPECT_EQ(record["pdf_path"], pdf.string());
  EXPECT_TRUE(fs::exists(pdf));
  // Only the PDF stays: the conversion folder is gone.
  size_t entries = 0;
  // Every entry beside the PDF counts, so a left-over conversion folder fails the check.
  for (const auto& e : fs::directory_iterator(pdf.parent_path())) entries += e.path() == pdf ? 0 : 1;
  EXPECT_EQ(entries, 0u);

  std::ifstream in(log);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  // Seven arguments: the profile option, four fixed flags, the output folder and the input.
  ASSERT_EQ(args.size(), 7u);
  // rfind with position 0 only matches at the start, so this is a prefix check.
  ASSERT_EQ(args[0].rfind("-env:UserInstallation=file:///", 0), 0u) << args[0];
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 5),
            (std::vector<std::string>{"--headless", "--convert-to", "pdf", "--outdir"}));
  // The converter writes into a separate new folder and the PDF is then moved, as the final folder
  // and its lack of other entries above show.
  EXPECT_NE(args[5], (dir.path / "run" / "_render_validation").string());  // a fresh folder
  EXPECT_EQ(args[6], fs::absolute(docx).string());
  // The profile folder is this user's alone, and the same on the next run.
  struct stat st;
  std::string profile = args[0].substr(std::string("-env:UserInstallation=file://").size());
  ASSERT_EQ(::stat(profile.c_str(), &st), 0) << profile;
  // No group or other permission bits may be set on the profile folder.
  EXPECT_EQ(st.st_mode & 077, 0u);
  // The same three pages against a limit of 3 now pass.
  payload["work_plan_page_limit"] = 3;
  EXPECT_EQ(validate_work_plan_docx_page_limit(docx, payload, dir.path / "run")["status"], "ok");
  std::ifstream again(log);
  std::vector<std::string> all;
  for (std::string line; std::getline(again, line);) all.push_back(line);
  // The log gains a second run of seven arguments, and its first argument matches the first run,
  // so the profile folder is reused.
  ASSERT_EQ(all.size(), 14u);
  EXPECT_EQ(all[7], args[0]);
}

TEST(WorkPlanPageValidation, FailingConvertersLeaveTheRecordUnavailable) {
  TempDir dir("page_validation_failing");
  fs::path ok_text = write_script(dir.path / "pdftotext", "printf '2 Hankinnan kohde ja tavoitteet'\n");
  // An empty soffice body means a converter that writes a PDF, and an empty pdftotext body means
  // the reader that prints only the chapter 2 heading. The cases show the converter's stderr
  // becoming the message, a converter that exits 0 without a file getting a fixed message, and a
  // failing reader reported as "pdf_text_extract_failed".
  struct Case {
    const char* what;
    std::string soffice;
    std::string pdftotext;
    Json expected;
  } cases[] = {
      {"converter fails", "echo 'Error: source file could not be loaded' >&2\nexit 1\n", "",
       {{"status", "unavailable"},
        {"reason", "pdf_render_failed"},
        {"message", "Error: source file could not be loaded"},
        {"page_limit", 3}}},
      {"converter writes nothing", "exit 0\n", "",
       {{"status", "unavailable"},
        {"reason", "pdf_render_failed"},
        {"message", "PDF-renderointi ei tuottanut tiedostoa."},
        {"page_limit", 3}}},
      {"text reader fails", "", "exit 2\n",
       {{"status", "unavailable"},
        {"reason", "pdf_text_extract_failed"},
        {"message", "PDF-tekstin purku epäonnistui."},
        {"page_limit", 3}}},
  };
  // Same output logic as the logging converter in the test above, without the log.
  const std::string writes_pdf =
      "while [ $# -gt 1 ]; do if [ \"$1\" = --outdir ]; then out=\"$2\"; fi; shift; done\n"
      "echo pdf > \"$out/$(basename \"$1\" .docx).pdf\"\n";
  Json payload = standard_chapters();
  payload["work_plan_page_limit"] = 3;
  std::ofstream(dir.path / "a.docx") << "docx";
  for (const Case& c : cases) {
    // The soffice script is overwritten at the same path in each case. A failing reader gets a
    // name of its own so ok_text stays usable for later cases.
    fs::path soffice = write_script(dir.path / "soffice", c.soffice.empty() ? writes_pdf : c.soffice);
    fs::path text = c.pdftotext.empty() ? ok_text : write_script(dir.path / "failing-pdftotext", c.pdftotext);
    ConverterSettings converters(soffice.string(), text.string());
    EXPECT_EQ(validate_work_plan_docx_page_limit(dir.path / "a.docx", payload, dir.path / "run"), c.expected) << c.what;
  }
}

// ---- With LibreOffice itself --------------------------------------------------

fs::path built_template() { return fs::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx"; }

TEST(WorkPlanPageValidation, LibreOfficeCountsTheWorkPlanPages) {
  if (!resolve_soffice_binary() || !resolve_pdftotext_binary()) GTEST_SKIP() << "soffice or pdftotext not installed";
  TempDir run("page_validation_soffice");
  // Forty packages in a one-page limit: the compact table alone runs over.
  Json sections = Json::array({payload_section("1. Tarjouksen yhteenveto", {"Tarjoamme arvioinnin."}),
                               payload_section("2. Hankinnan kohde ja tavoitteet", {"Hankinnan kohteena on arviointi."}),
                               payload_section("2.4 Työpakettien kokonaisuus", {"Työ etenee vaiheittain."})});
  // Forty work-package sections under chapter 2 make the rendered chapter longer than the one-page
  // limit.
  for (int n = 1; n <= 40; ++n)
    sections.push_back(test::work_package_section(n, "Vaihe " + std::to_string(n), "Edistää arviointia.", {"Työtä"},
                                                  "Muistio", "", "Tutkija"));
  sections.push_back(payload_section("3. Lopputulokset ja tuotokset", {"Loppuraportti."}));
  sections.push_back(payload_section("7. Hinta ja muut ehdot", {"Maksuehto 14 päivää."}));
  Json payload = payload_with(sections);
  payload["review_approved"] = true;
  payload["work_plan_page_limit"] = 1;

  OfferExportResult result = generate_offer_docx_with_template(run.path, payload, built_template());
  // Exceeding the limit makes the export return an error, and the record is still written into the
  // run folder.
  ASSERT_TRUE(result.error);
  std::optional<Json> record = read_json_file(run.path / "work_plan_page_validation.json");
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["status"], "failed") << record->dump();
  // The export error is the record's message word for word.
  EXPECT_EQ(*result.error, json_text(*record, "message"));
  EXPECT_GE((*record)["chapter_page_count"].get<int>(), 2);
  EXPECT_EQ((*record)["page_limit"], 1);
  EXPECT_TRUE(fs::exists(json_text(*record, "pdf_path")));
  // The DOCX stays for the user to shorten.
  size_t docx = 0;
  // Exactly one .docx is left in the run folder after the failed check.
  for (const auto& e : fs::directory_iterator(run.path)) docx += e.path().extension() == ".docx" ? 1 : 0;
  EXPECT_EQ(docx, 1u);
}

}  // namespace
}  // namespace quor
