/*
 * Tests the DOCX writers by reading their output back. Memo and report documents are checked for
 * paragraph texts and run fonts. Stylized documents are checked for the empty-source text, blank
 * lines, page breaks, run styling and page setup. Each test writes into its own TempDir.
 * run_fonts_by_paragraph opens the written file and collects the ascii font name of every run in
 * each body paragraph.
 */
#include <gtest/gtest.h>

#include "stylizer/document_writer.h"
#include "tests/stylizer/stylizer_fixtures.h"
#include "tests/support/fake_chat.h"

namespace quor {
namespace {

std::vector<std::vector<std::string>> run_fonts_by_paragraph(const std::filesystem::path& path) {
  std::vector<std::vector<std::string>> out;
  auto doc = DocxDocument::open(path);
  if (!doc) return out;
  for (Paragraph p : body_paragraphs(*doc)) {
    std::vector<std::string> fonts;
    // pugixml gives an empty string when the run has no font setting, so runs without one still
    // get an entry.
    for (Run r : paragraph_runs(p)) fonts.push_back(r.node.child("w:rPr").child("w:rFonts").attribute("w:ascii").value());
    out.push_back(fonts);
  }
  return out;
}

TEST(DocumentWriter, ShortMemoAndOneSentenceSections) {
  test::TempDir dir("stylizer_writer");
  GeneratedDocument memo;
  memo.sections.push_back({"tausta", {"Kunta tilasi selvityksen. Se valmistui.", "Toinen lyhyt kappale tässä.",
                                      "Kolmas kappale.", "Neljäs kappale."}});
  // The check depends on the kind: the same content is a short memo for "memo" but not for
  // "report".
  ASSERT_TRUE(is_short_memo_with_short_paragraphs(memo, "memo"));
  EXPECT_FALSE(is_short_memo_with_short_paragraphs(memo, "report"));
  DocxWriteResult m = generate_docx(dir.path(), memo, "memo", dir.path());
  ASSERT_TRUE(m.path) << m.error.value_or("");
  std::vector<std::string> texts = test::docx_paragraph_texts(*m.path);
  // Six paragraphs: the default title in capitals, the section title capitalized, and the four
  // body paragraphs.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "STYLVANE");
  EXPECT_EQ(texts[1], "Tausta");
  auto fonts = run_fonts_by_paragraph(*m.path);
  // Without bold leads: every memo paragraph is one regular run.
  EXPECT_EQ(fonts[2], (std::vector<std::string>{"Mark Offc Pro"}));

  GeneratedDocument report;
  report.title = "Raportti";
  report.sections.push_back({"Osa", {"Vain yksi lause."}});
  DocxWriteResult r = generate_docx(dir.path(), report, "report", dir.path());
  ASSERT_TRUE(r.path) << r.error.value_or("");
  texts = test::docx_paragraph_texts(*r.path);
  // A section with a single sentence is written out twice. The title is upper-cased.
  EXPECT_EQ(texts, (std::vector<std::string>{"RAPORTTI", "Osa", "Vain yksi lause.", "Vain yksi lause."}));
  // In the report, the first body paragraph's run uses the medium weight, where the memo used the
  // regular face.
  EXPECT_EQ(run_fonts_by_paragraph(*r.path)[2], (std::vector<std::string>{"Mark Offc Pro Medium"}));
}

TEST(DocumentWriter, StylizedBlocksAndEmptySources) {
  test::TempDir dir("stylizer_stylized_writer");
  // A source whose only line is empty yields the single fallback paragraph. The file name embeds
  // the given stamp.
  DocxWriteResult empty = generate_stylized_docx(dir.path(), {{}, {{"", 0}}}, "20250101_000000_000001", dir.path());
  ASSERT_TRUE(empty.path) << empty.error.value_or("");
  EXPECT_EQ(std::filesystem::path(*empty.path).filename(), "stylvane_stylized_20250101_000000_000001.docx");
  EXPECT_EQ(test::docx_paragraph_texts(*empty.path),
            (std::vector<std::string>{"Aineistosta ei löytynyt tekstisisältöä."}));

  DocxWriteResult two = generate_stylized_docx(
      dir.path(), {{{"Eka", 1}, {"", 0}, {"teksti", 0}}, {{"Toka", 1}}}, "20250101_000000_000002", dir.path());
  ASSERT_TRUE(two.path);
  auto doc = DocxDocument::open(*two.path);
  ASSERT_TRUE(doc);
  std::vector<Paragraph> ps = body_paragraphs(*doc);
  // The two sources are separated by a paragraph that holds a page break.
  ASSERT_EQ(ps.size(), 5u);  // three lines, the page break, one line
  EXPECT_TRUE(paragraph_runs(ps[1]).empty());
  EXPECT_TRUE(ps[3].node.find_node([](pugi::xml_node n) {
    return std::string_view(n.name()) == "w:br" && std::string_view(n.attribute("w:type").value()) == "page";
  }));
  pugi::xml_node rpr = paragraph_runs(ps[0])[0].node.child("w:rPr");
  EXPECT_STREQ(rpr.child("w:color").attribute("w:val").value(), "FF6633");
  EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), "26");

  // The house page setup.
  PageSetup setup = section_page_setup(final_section(*doc));
  // DOCX page values are in twentieths of a point.
  EXPECT_EQ(setup.top, 2304);
  EXPECT_EQ(setup.header, 864);
}

}  // namespace
}  // namespace quor
