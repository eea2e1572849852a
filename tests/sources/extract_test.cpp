/*
 * Tests text extraction from DOCX, PPTX, XLSX, plain text, RTF and PDF, along with dispatch by
 * file extension, limits on output size and XML parse cost, and the source asset built from a
 * stored file. Packages are built on the fly with write_zip and PDFs with make_pdf, so every
 * expected string traces back to the bytes written here. ExtractTest gives each test a fresh
 * temporary folder and removes it afterwards. PdfTest also saves the settings at construction and
 * reinstalls them in TearDown, because its tests point pdftotext at a missing program to force the
 * in-process reader.
 */
#include "offer/sources/extract.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "offer/sources/ooxml_xml.h"
#include "offer/sources/settings.h"
#include "offer/sources/source_asset.h"
#include "offer/sources/subprocess.h"
#include "tests/sources/zip_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using testing::write_zip;

// Elements are matched by this namespace URI, whatever prefix a part binds it to.
constexpr const char* W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Binary mode writes bytes such as CR LF and 0x00 exactly as given.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_temp_dir("extract"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Binds the chosen prefix to the WordprocessingML namespace and declares the markup-compatibility
// namespace that AlternateContent needs.
std::string docx_body(const std::string& body, const std::string& prefix = "w") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + prefix +
         ":document xmlns:" + prefix + "=\"" + W_NS +
         "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">\n<" +
         prefix + ":body>" + body + "</" + prefix + ":body></" + prefix + ":document>";
}

std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

TEST_F(ExtractTest, DocxParagraphsTablesAndTextBoxes) {
  std::string body =
      para("Tarjouspyyntö") +
      // Runs concatenate without separator; tabs and breaks add nothing;
      // a run holding a single blank keeps it.
      "<w:p><w:r><w:t>Hinta</w:t><w:tab/></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
      "<w:r><w:br/><w:t>950 €</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>   </w:t></w:r></w:p>"  // blank paragraph: no line
      "<w:tbl><w:tr><w:tc>" + para("Solu A") + "</w:tc><w:tc>" + para("Solu B") +
      "</w:tc></w:tr></w:tbl>"
      // A text box: the Choice branch is read, its Fallback copy is not.
      "<w:p><w:r><w:t>Ennen </w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
      "<w:drawing><w:txbxContent>" + para("Laatikko") + "</w:txbxContent></w:drawing>"
      "</mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + para("Laatikko") +
      "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
      "<w:r><w:t>jälkeen</w:t></w:r></w:p>"
      "<w:p><w:r><w:delText>poistettu</w:delText><w:instrText>PAGE</w:instrText></w:r></w:p>";
  ASSERT_TRUE(write_zip(path("a.docx"), {{"[Content_Types].xml", "<Types/>"},
                                         {"word/document.xml", docx_body(body)},
                                         {"word/header1.xml", docx_body(para("Ylätunniste"))}}));
  // Tab and break add nothing, while the preserved blank gives the single space in "Hinta 950 €".
  // The blank paragraph, deleted text, field instructions and the header part add nothing. The
  // text box text appears joined inside its paragraph and once more as the last line.
  EXPECT_EQ(extract_docx_text(path("a.docx")),
            "Tarjouspyyntö\nHinta 950 €\nSolu A\nSolu B\nEnnen Laatikkojälkeen\nLaatikko");
  // extract_text dispatches .docx to extract_docx_text.
  EXPECT_EQ(extract_text(path("a.docx")), extract_docx_text(path("a.docx")));
}

TEST_F(ExtractTest, DocxNamespacesAndMainPartLocation) {
  // Any prefix bound to the WordprocessingML namespace counts; another
  // namespace's "p" and "t" do not.
  std::string prefixed =
      "<x:document xmlns:x=\"" + std::string(W_NS) +
      "\" xmlns:w=\"urn:other\"><x:body><x:p><x:r><x:t>Oikea</x:t></x:r></x:p>"
      "<w:p><w:t>Väärä</w:t></w:p><p xmlns=\"" + W_NS + "\"><r><t>Oletus</t></r></p>"
      "</x:body></x:document>";
  ASSERT_TRUE(write_zip(path("prefixed.docx"), {{"word/document.xml", prefixed}}));
  // The default-namespace paragraph also counts, while "Väärä" under urn:other is dropped.
  EXPECT_EQ(extract_docx_text(path("prefixed.docx")), "Oikea\nOletus");

  std::string strict =
      "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body>"
      "<w:p><w:r><w:t>Tiukka</w:t></w:r></w:p></w:body></w:document>";
  // The package relationship points the main document at /word/document2.xml, so the main part is
  // found through _rels/.rels rather than a fixed name. That part also uses the strict namespace.
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"/word/document2.xml\"/></Relationships>";
  ASSERT_TRUE(write_zip(path("moved.docx"), {{"_rels/.rels", rels}, {"word/document2.xml", strict}}));
  EXPECT_EQ(extract_docx_text(path("moved.docx")), "Tiukka");
}

// Each slide has two runs in one paragraph, which join into "<text> osa 2", plus an empty
// paragraph that gives no line.
std::string slide(const std::string& text) {
  return "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>"
         "<p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text + "</a:t></a:r><a:r><a:t> osa 2</a:t>"
         "</a:r></a:p><a:p><a:endParaRPr/></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

TEST_F(ExtractTest, PptxSlidesInNumberOrder) {
  ASSERT_TRUE(write_zip(path("deck.pptx"),
                        {{"ppt/slides/slide10.xml", slide("Kymmenes")},
                         {"ppt/slides/slide2.xml", slide("Toinen")},
                         {"ppt/slides/_rels/slide1.xml.rels", "<Relationships/>"},
                         {"ppt/notesSlides/notesSlide1.xml", slide("Muistiinpano")},
                         {"ppt/slideLayouts/slideLayout1.xml", slide("Asettelu")},
                         {"ppt/slides/slide1.xml", slide("Ensimmäinen")},
                         {"ppt/slides/slideX.xml", slide("Numeroton")}}));
  // Slides sort by their number, so slide10 follows slide2, and the one without a number comes
  // first. Relationship, notes and layout parts give no text.
  EXPECT_EQ(extract_pptx_text(path("deck.pptx")),
            "Numeroton osa 2\nEnsimmäinen osa 2\nToinen osa 2\nKymmenes osa 2");
}

std::string sheet(const std::string& rows) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData>" + rows + "</sheetData></worksheet>";
}

TEST_F(ExtractTest, XlsxSharedStringsAndSheets) {
  std::string shared =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>Hinta</t></si>"
      "<si><r><t>Rikas</t></r><r><t xml:space=\"preserve\"> teksti</t></r></si>"
      "<si><t>Päivä</t></si></sst>";
  std::string sheet1 = sheet(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>950</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>1</v></c>"
      "<c r=\"C2\"><f>SUM(B1)</f><v>950</v></c><c r=\"D2\"/><c r=\"E2\"><v></v></c></row>"
      "<row r=\"3\"/>"
      "<row r=\"4\"><c t=\"s\"><v>7</v></c><c t=\"s\"><v>x</v></c></row>");
  std::string sheet2 = sheet(
      "<row><c t=\"inlineStr\"><is><t>Sisäinen</t></is></c><c t=\"s\"><v>2</v></c></row>");
  std::string sheet10 = sheet("<row><c><v>10</v></c></row>");
  ASSERT_TRUE(write_zip(path("book.xlsx"), {{"xl/sharedStrings.xml", shared},
                                            {"xl/worksheets/sheet2.xml", sheet2},
                                            {"xl/worksheets/sheet10.xml", sheet10},
                                            {"xl/worksheets/sheet1.xml", sheet1},
                                            {"xl/worksheets/_rels/sheet1.xml.rels", "<r/>"}}));
  // Sheets in plain name order (sheet10 before sheet2), an empty line after
  // each sheet, the whole text trimmed; out-of-range and non-numeric shared
  // indexes keep the raw value.
  EXPECT_EQ(extract_xlsx_text(path("book.xlsx")),
            "Hinta | 950\nRikas teksti | 1 | 950\n7 | x\n\n10\n\nSisäinen | Päivä");

  ASSERT_TRUE(write_zip(path("empty_first.xlsx"),
                        {{"xl/worksheets/sheet1.xml", sheet("")},
                         {"xl/worksheets/sheet2.xml", sheet("<row><c><v>5</v></c></row>")}}));
  // An empty first sheet adds no leading blank line.
  EXPECT_EQ(extract_xlsx_text(path("empty_first.xlsx")), "5");
}

TEST_F(ExtractTest, PlainTextEncodings) {
  write_bytes(path("utf8.txt"), "\xEF\xBB\xBFRivi 1\r\nRivi 2\rp\xC3\xA4iv\xC3\xA4\n");
  // The byte-order mark is dropped, and both CR LF and a lone CR become LF.
  EXPECT_EQ(extract_text_file(path("utf8.txt")), "Rivi 1\nRivi 2\npäivä\n");
  // Windows-1252: ä, the euro sign, typographic quotes; 0x81 is undefined
  // there and keeps its Latin-1 meaning.
  write_bytes(path("cp1252.csv"), "p\xE4iv\xE4;\x80 50;\x93lainaus\x94;\x81");
  EXPECT_EQ(extract_text(path("cp1252.csv")),
            "päivä;€ 50;“lainaus”;\xC2\x81");
  // The extension is matched without regard to case.
  write_bytes(path("notes.MD"), "# Otsikko\n");
  EXPECT_EQ(extract_text(path("notes.MD")), "# Otsikko\n");
  EXPECT_EQ(extract_text_file(path("missing.txt")), "");
}

TEST_F(ExtractTest, RtfBodyText) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"finnish hex escapes", "{\\rtf1\\ansi\\deff0 p\\'e4iv\\'e4 ja \\'d6\\'f6kk\\'f6\\par}", "päivä ja Öökkö"},
      {"skipped destinations",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
       "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Otsikko}}{\\*\\generator Kone;}"
       "{\\header Yläosa}{\\pict\\pngblip 89504e47}Runko{\\*\\bkmkstart b1}teksti\\par}",
       "Runkoteksti"},
      {"breaks tabs and symbols",
       "{\\rtf1 Yksi\\line Kaksi\\tab Kolme\\par Nelj\\u228?\\emdash \\{x\\}\\\\ \\~y\\par}",
       "Yksi\nKaksi\tKolme\nNeljä\u2014{x}\\ \u00A0y"},
      {"unicode skip counts",
       "{\\rtf1\\uc2 \\u8364\\'80\\'80 euro {\\uc0\\u8220 x\\u8221} {\\uc1\\u-10179?\\u-8644?} ok}",
       "€ euro “x” 😼 ok"},
      {"code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "Привет"},
      {"double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}", "日本"},
      // ICU knows 1215 only as an alias of a stateful Unicode encoding that
      // spins on these bytes; such a code page reads as Windows-1252.
      {"stateful code page", "{\\rtf1\\ansi\\ansicpg1215 \\'fc\\'fc\\'fc\\'fc\\'88\\'88\\'88}", "üüüüˆˆˆ"},
      {"unknown code page", "{\\rtf1\\ansi\\ansicpg77777 caf\\'e9}", "café"},
      {"font charset",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset161 Greek;}}\\f0 caf\\'e9 {\\f1 \\'e1\\'e2}}",
       "café αβ"},
      {"table cells", "{\\rtf1 \\trowd\\cellx100 A\\cell B\\cell\\row C\\cell\\row}", "A\tB\nC"},
      {"truncated", "{\\rtf1 Alku {\\b lihava", "Alku lihava"},
      {"not rtf", "Tavallinen teksti", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rtf_to_text(c.rtf), c.text) << c.name;
}

TEST_F(ExtractTest, RtfFileFallsBackToCrudeText) {
  write_bytes(path("real.rtf"), "{\\rtf1\\ansi Hyv\\'e4 \\b teksti\\b0\\par}");
  // Control words are dropped from the body and the hex escape is read in the default code page.
  EXPECT_EQ(extract_rtf_text(path("real.rtf")), "Hyvä teksti");
  // Nothing in the body: the raw text with control words and braces blanked.
  write_bytes(path("odd.rtf"), "Ei otsaketta \\b lihava\\b0 {ryhmä}\r\nrivi");
  EXPECT_EQ(extract_rtf_text(path("odd.rtf")), "Ei otsaketta  lihava  ryhmä \nrivi");
  // A lower-case control word with its numeric parameter and delimiter becomes one space, while
  // "\B" is left as is because control words are lower case.
  EXPECT_EQ(rtf_crude_text("\\par1 a\\B b"), " a\\B b");
  // Binary bytes are not text at all.
  write_bytes(path("binary.rtf"), std::string("\x00\x01\x02garbage\xFF", 11));
  // Binary content gives empty text instead of crude text.
  EXPECT_EQ(extract_rtf_text(path("binary.rtf")), "");
}

// A one-font PDF with a page per text; an empty text gives a page that only
// draws a rectangle (no text layer).
std::string make_pdf(const std::vector<std::string>& pages) {
  std::vector<std::string> objects;
  std::string kids;
  size_t n = pages.size();
  // Objects 1 to 3 are the catalog, the page tree and the font, so page i is object 4 + 2i and its
  // content stream is 5 + 2i.
  for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < n; ++i) {
    // An empty text draws a filled rectangle, which leaves the page with no text layer.
    std::string content = pages[i].empty()
                              ? "0 0 1 rg 72 72 200 200 re f"
                              : "BT /F1 18 Tf 72 700 Td (" + pages[i] + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(5 + 2 * i) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each object's byte offset is recorded for the cross-reference table.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // Entry 0 is the free-list head. The snprintf format below gives each entry the fixed 20 bytes
  // the table layout needs.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  // Size counts object 0 as well, and startxref gives the byte offset of the xref table.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

class PdfTest : public ExtractTest {
 protected:
  void TearDown() override {
    install_settings(saved_);
    ExtractTest::TearDown();
  }
  // Pointing pdftotext at a missing file makes extraction fall back to the in-process reader.
  void without_pdftotext() {
    Settings s = saved_;
    s.pdftotext_path = (dir_ / "no-such-program").string();
    install_settings(s);
  }
  Settings saved_ = settings();
};

TEST_F(PdfTest, TextLayerThroughConverterAndInProcess) {
  // The octal escapes are WinAnsi codes, which the expectations read as "Päivä ja €".
  write_bytes(path("two.pdf"), make_pdf({"Hinta 950 euroa", "P\\344iv\\344 ja \\200"}));
  std::string converted = extract_pdf_text(path("two.pdf"));
  // Converter output is only checked when pdftotext is on the search path. It separates pages with
  // form feeds.
  if (find_executable("pdftotext")) {
    EXPECT_NE(converted.find("Hinta 950 euroa"), std::string::npos) << converted;
    EXPECT_NE(converted.find("\f"), std::string::npos);  // page break of the converter
    EXPECT_NE(converted.find("Päivä ja €"), std::string::npos) << converted;
  }
  without_pdftotext();
  // The in-process reader joins pages with a blank line.
  EXPECT_EQ(extract_pdf_text(path("two.pdf")), "Hinta 950 euroa\n\nPäivä ja €");
}

TEST_F(PdfTest, TextPastTheLimitIsRefused) {
  write_bytes(path("two.pdf"), make_pdf({"Hinta 950 euroa", "Toinen sivu"}));
  for (bool converter : {true, false}) {
    if (!converter) without_pdftotext();
    bool too_large = false;
    // Text over the 10-byte limit is refused whole, not cut short. The flag is expected set in
    // process, and with the converter only when pdftotext is found on the search path.
    EXPECT_EQ(extract_pdf_text(path("two.pdf"), 10, &too_large), "") << converter;
    EXPECT_EQ(too_large, converter ? find_executable("pdftotext").has_value() : true) << converter;
  }
}

TEST_F(PdfTest, NoTextLayerAndBrokenFilesGiveNothing) {
  write_bytes(path("scan.pdf"), make_pdf({"", ""}));
  // Cutting the file to its first 60 bytes leaves the header but no objects or xref.
  write_bytes(path("cut.pdf"), make_pdf({"Hinta"}).substr(0, 60));
  write_bytes(path("junk.pdf"), "not a pdf at all");
  for (bool converter : {true, false}) {
    if (!converter) without_pdftotext();
    EXPECT_EQ(extract_pdf_text(path("scan.pdf")), "") << converter;
    EXPECT_EQ(extract_pdf_text(path("cut.pdf")), "") << converter;
    EXPECT_EQ(extract_pdf_text(path("junk.pdf")), "") << converter;
    EXPECT_EQ(extract_pdf_text(path("missing.pdf")), "") << converter;
  }
  // In process (the converter is still switched off): a page without text
  // between two with text leaves no gap.
  write_bytes(path("gap.pdf"), make_pdf({"Yksi", "", "Kolme"}));
  EXPECT_EQ(extract_pdf_text(path("gap.pdf")), "Yksi\n\nKolme");
}

TEST_F(ExtractTest, MalformedPackagesGiveEmptyText) {
  std::string good_docx = docx_body(para("Teksti"));
  ASSERT_TRUE(write_zip(path("good.docx"), {{"word/document.xml", good_docx}}));
  std::ifstream in(path("good.docx"), std::ios::binary);
  // The bytes of a valid package are kept so a half-length copy can be written for each format.
  std::string zip_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Paragraphs nested deep, each with a letter of its own: the text is not
  // multiplied by the depth (which would make hundreds of megabytes from a
  // small part), and nesting past the bound is refused unparsed.
  auto nested = [](int depth) {
    // Opens depth paragraphs, each holding a run with "x", before closing them all, so they nest
    // rather than follow one another.
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<w:p><w:r><w:t>x</w:t></w:r>";
    for (int i = 0; i < depth; ++i) xml += "</w:p>";
    return xml;
  };
  constexpr int DEPTH = 200;
  // Declares an internal entity built from another, and an external one that names a local file.
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">"
      "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]><w:document xmlns:w=\"" + std::string(W_NS) +
      "\"><w:body><w:p><w:r><w:t>x&b;&ext;y</w:t></w:r></w:p></w:body></w:document>";

  // Each format gets non-archive bytes behind a zip signature, a truncated valid package, unclosed
  // XML in every format's main part, a package without a main part, and a path that does not
  // exist. All of them must give empty text.
  for (const char* ext : {".docx", ".pptx", ".xlsx"}) {
    SCOPED_TRACE(ext);
    write_bytes(path("random" + std::string(ext)), "PK\x03\x04 this is no archive \xFF\xFE");
    write_bytes(path("truncated" + std::string(ext)), zip_bytes.substr(0, zip_bytes.size() / 2));
    ASSERT_TRUE(write_zip(path("badxml" + std::string(ext)),
                          {{"word/document.xml", "<w:document><w:body><w:p>"},
                           {"ppt/slides/slide1.xml", "<p:sld><a:p>"},
                           {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}}));
    ASSERT_TRUE(write_zip(path("nopart" + std::string(ext)), {{"other.xml", "<x/>"}}));
    EXPECT_EQ(extract_text(path("random" + std::string(ext))), "");
    EXPECT_EQ(extract_text(path("truncated" + std::string(ext))), "");
    EXPECT_EQ(extract_text(path("badxml" + std::string(ext))), "");
    EXPECT_EQ(extract_text(path("nopart" + std::string(ext))), "");
    EXPECT_EQ(extract_text(path("absent" + std::string(ext))), "");
  }
  ASSERT_TRUE(write_zip(path("deep.docx"), {{"word/document.xml", docx_body(nested(DEPTH))}}));
  std::string deep_text = extract_docx_text(path("deep.docx"));
  // 200 nested paragraphs give 200 lines, so 199 newlines, in under 20 bytes per level.
  EXPECT_EQ(std::count(deep_text.begin(), deep_text.end(), '\n'), DEPTH - 1);
  EXPECT_LT(deep_text.size(), 20u * DEPTH);
  ASSERT_TRUE(write_zip(path("deeper.docx"), {{"word/document.xml", docx_body(nested(20000))}}));
  bool too_large = false;
  // 20000 levels pass the nesting bound, so the part is refused with the flag set even at the
  // default output limit.
  EXPECT_EQ(extract_docx_text(path("deeper.docx"), MAX_EXTRACTED_TEXT_BYTES, &too_large), "");
  EXPECT_TRUE(too_large);
  // Declared entities are never expanded and external ones never fetched.
  ASSERT_TRUE(write_zip(path("laughs.docx"), {{"word/document.xml", laughs}}));
  std::string text = extract_docx_text(path("laughs.docx"));
  EXPECT_EQ(text.find("aaaa"), std::string::npos) << text;
  EXPECT_EQ(text.find("root:"), std::string::npos) << text;
}

TEST_F(ExtractTest, MultipliedTextIsRefused) {
  // One shared string referenced by many cells multiplies a small part.
  constexpr size_t LIMIT = 100000;
  std::string shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<si><t>" + std::string(10000, 'a') + "</t></si></sst>";
  auto rows = [](int n) {
    std::string out;
    for (int r = 0; r < n; ++r) out += "<row><c t=\"s\"><v>0</v></c></row>";
    return out;
  };
  ASSERT_TRUE(write_zip(path("few.xlsx"), {{"xl/sharedStrings.xml", shared},
                                           {"xl/worksheets/sheet1.xml", sheet(rows(5))}}));
  ASSERT_TRUE(write_zip(path("many.xlsx"), {{"xl/sharedStrings.xml", shared},
                                            {"xl/worksheets/sheet1.xml", sheet(rows(50))}}));
  // Five cells of the 10000-character string plus four newlines make 50004 bytes, under the 100000
  // limit. Fifty cells make about 500000 and are refused whole.
  EXPECT_EQ(extract_xlsx_text(path("few.xlsx"), LIMIT).size(), 5u * 10000 + 4);
  EXPECT_EQ(extract_xlsx_text(path("many.xlsx"), LIMIT), "");

  std::string docx_xml = docx_body(para(std::string(30000, 'b')) + para(std::string(30000, 'c')));
  ASSERT_TRUE(write_zip(path("long.docx"), {{"word/document.xml", docx_xml}}));
  // Two 30000-character paragraphs and one newline make 60001 bytes, which fits 100000 but not
  // 50000.
  EXPECT_EQ(extract_docx_text(path("long.docx"), LIMIT).size(), 60001u);
  EXPECT_EQ(extract_docx_text(path("long.docx"), 50000), "");
  ASSERT_TRUE(write_zip(path("long.pptx"), {{"ppt/slides/slide1.xml", slide(std::string(60000, 'd'))}}));
  // The 60000 characters plus " osa 2" exceed 50000, so nothing is returned.
  EXPECT_EQ(extract_pptx_text(path("long.pptx"), 50000), "");
}

TEST_F(ExtractTest, DocumentsPastTheLimitsAreRefused) {
  constexpr size_t LIMIT = 1000;
  std::string long_text(1200, 'a');
  write_bytes(path("long.txt"), long_text);
  write_bytes(path("long.rtf"), "{\\rtf1 " + long_text + "}");
  ASSERT_TRUE(write_zip(path("long.docx"), {{"word/document.xml", docx_body(para(long_text))}}));
  ASSERT_TRUE(write_zip(path("long.xlsx"), {{"xl/worksheets/sheet1.xml",
                                             sheet("<row><c t=\"inlineStr\"><is><t>" + long_text + "</t></is></c></row>")}}));
  ASSERT_TRUE(write_zip(path("long.pptx"), {{"ppt/slides/slide1.xml", slide(long_text)}}));
  write_bytes(path("short.txt"), "lyhyt teksti");
  for (const char* name : {"long.txt", "long.rtf", "long.docx", "long.xlsx", "long.pptx"}) {
    // 1200 characters exceed the 1000-byte limit in every format, while the default limit accepts
    // them.
    ExtractedText read = extract_document_text(path(name), LIMIT);
    EXPECT_TRUE(read.too_large) << name;
    EXPECT_EQ(read.text, "") << name;
    EXPECT_FALSE(extract_document_text(path(name)).too_large) << name;
  }
  ExtractedText fine = extract_document_text(path("short.txt"), LIMIT);
  EXPECT_EQ(fine.text, "lyhyt teksti");
  EXPECT_FALSE(fine.too_large);
  // Damaged is not too large.
  write_bytes(path("junk.docx"), "not a zip");
  // Unreadable input gives empty text with the flag clear.
  EXPECT_FALSE(extract_document_text(path("junk.docx"), LIMIT).too_large);

  // A part larger than any XML part may be is refused before it is inflated
  // whole; so is a small part whose parse tree would be huge.
  std::string empty_paragraphs;
  empty_paragraphs.reserve(MAX_XML_PART_BYTES + 64);
  while (empty_paragraphs.size() <= MAX_XML_PART_BYTES) empty_paragraphs += "<w:p/>";
  ASSERT_TRUE(write_zip(path("huge.docx"), {{"word/document.xml", docx_body(empty_paragraphs)}}));
  EXPECT_TRUE(extract_document_text(path("huge.docx")).too_large);
  // At half the bound the part is small enough, but its roughly MAX_XML_PART_BYTES / 12 elements
  // at 128 estimated bytes each make the parse tree far larger than the part.
  empty_paragraphs.resize(MAX_XML_PART_BYTES / 2);
  ASSERT_TRUE(write_zip(path("bushy.docx"), {{"word/document.xml", docx_body(empty_paragraphs)}}));
  EXPECT_TRUE(extract_document_text(path("bushy.docx")).too_large);
}

TEST(XmlShape, CountsAndDepth) {
  // The comment, the CDATA section and the ">" inside an attribute value add no elements.
  XmlShape shape = measure_xml(
      "<?xml version=\"1.0\"?><a x=\"1\" y='>'><b/><!-- <c><c><c> --><d z=\"2\"><![CDATA[<e><e>]]>"
      "<f/></d></a>");
  EXPECT_EQ(shape.elements, 4u);    // a, b, d, f
  EXPECT_EQ(shape.attributes, 3u);  // x, y, z
  EXPECT_EQ(shape.max_depth, 2u);   // a > d
  // Estimate: 100 input bytes plus 128 per element and 40 per attribute, so 100 + 512 + 120 = 732.
  EXPECT_EQ(shape.tree_bytes(100), 100u + 4 * 128 + 3 * 40);
}

TEST_F(ExtractTest, SourceAssetOfStoredFile) {
  ASSERT_TRUE(write_zip(path("Tarjous.docx"),
                        {{"word/document.xml", docx_body(para("Hinta: 950 €") + para("Loppu"))}}));
  // The ".." step is resolved, so the stored path has no "sub" part.
  SourceAsset asset = read_source_asset(dir_ / "sub" / ".." / "Tarjous.docx");
  EXPECT_EQ(asset.name, "Tarjous.docx");
  EXPECT_EQ(asset.path, (dir_ / "Tarjous.docx").string());
  EXPECT_EQ(asset.mime, "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_EQ(asset.extracted_text, "Hinta: 950 €\nLoppu");
  // Splitting on whitespace gives four words: "Hinta:", "950", "€" and "Loppu".
  EXPECT_EQ(asset.word_count, 4);
  EXPECT_EQ(to_json(asset).begin().key(), "name");
  // A missing file gives an asset with a word count of 0.
  EXPECT_EQ(read_source_asset(dir_ / "absent.pdf").word_count, 0);
}

TEST_F(ExtractTest, DispatchByExtension) {
  write_bytes(path("a.txt"), "teksti");
  write_bytes(path("a.TXT"), "iso");
  write_bytes(path("a.html"), "<p>ei</p>");
  fs::create_directories(dir_ / "kansio.txt");
  write_bytes((dir_ / "kansio.txt" / "README").string(), "ei tunnistettu");
  EXPECT_EQ(extract_text(path("a.txt")), "teksti");
  EXPECT_EQ(extract_text(path("a.TXT")), "iso");
  // .html is not a handled extension, so it gives nothing.
  EXPECT_EQ(extract_text(path("a.html")), "");
  // README has no extension, and the folder's ".txt" name does not count, so nothing is read.
  EXPECT_EQ(extract_text((dir_ / "kansio.txt" / "README").string()), "");
}

}  // namespace
}  // namespace quor
