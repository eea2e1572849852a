/*
 * Tests for the offer DOCX editing helpers: title classification, inserting styled paragraphs,
 * removing blank, placeholder and ranged body content, section and page breaks, table cell
 * formatting and in-document text replacement. Most tests build a small body with doc_with_body
 * and para_xml, run one helper and inspect the resulting WordprocessingML nodes through pugixml.
 * The patch tests work only on raw ZipEntry lists. They check that text content changes while
 * entry names, order and compression stay as they were.
 */
#include "offer/rendering/offer_docx_editing.h"

#include <gtest/gtest.h>

#include "offer/rendering/docx_package.h"
#include "tests/rendering/docx_fixtures.h"

namespace quor {
namespace {

using test::doc_with_body;
using test::para_xml;
using test::TempDir;

// Collects the visible text of each paragraph that body_paragraphs returns, in order, for
// whole-body comparisons.
std::vector<std::string> texts(DocxDocument& doc) {
  std::vector<std::string> out;
  for (Paragraph p : body_paragraphs(doc)) out.push_back(paragraph_text(p));
  return out;
}

// Each title goes through all three classifiers and the display form. A single number with a
// trailing point counts as top level; the point is dropped and the spaces collapsed. "2.3" is a
// subsection, but "2.3." fits neither class and stays unchanged. Package titles need a number and
// match regardless of case, so "3. TYÖPAKETTI 3" is both top level and a package, while the plural
// "Työpaketit" is neither.
TEST(OfferTitles, ClassesAndDisplayForm) {
  struct Case {
    std::string title;
    bool top, sub, package;
    std::string display;
  };
  std::vector<Case> cases = {
      {"4. Aikataulu", true, false, false, "4 Aikataulu"},
      {"  4.   Aikataulu ", true, false, false, "4 Aikataulu"},
      {"2.3 Menetelmät", false, true, false, "2.3 Menetelmät"},
      {"2.3. Menetelmät", false, false, false, "2.3. Menetelmät"},
      {"Lähteet", false, false, false, "Lähteet"},
      {"Työpaketti 2: Kysely", false, false, true, "Työpaketti 2: Kysely"},
      {"3. TYÖPAKETTI 3", true, false, true, "3 TYÖPAKETTI 3"},
      {"Work package 1", false, false, true, "Work package 1"},
      {"Työpaketit", false, false, false, "Työpaketit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_top_level_offer_title(c.title), c.top) << c.title;
    EXPECT_EQ(is_subsection_offer_title(c.title), c.sub) << c.title;
    EXPECT_EQ(is_work_package_offer_title(c.title), c.package) << c.title;
    EXPECT_EQ(display_offer_title(c.title), c.display) << c.title;
  }
}

TEST(OfferParagraphs, KindsSetSpacingFontsAndLabelRuns) {
  auto doc = doc_with_body(para_xml("ankkuri"));
  pugi::xml_node anchor = body_paragraphs(*doc)[0].node;
  // Each paragraph is inserted directly before the same anchor, so they end up in insertion order
  // ahead of "ankkuri".
  Paragraph heading = insert_offer_paragraph_before(*doc, anchor, "4. Aikataulu", ParagraphKind::display_heading, "Normal");
  Paragraph label = insert_offer_paragraph_before(*doc, anchor, "Tavoite :  kerätä  aineisto", ParagraphKind::body, "Normal");
  Paragraph ingress = insert_offer_paragraph_before(*doc, anchor, "Tavoitteena on selvitys.", ParagraphKind::ingress, "Normal");
  // The heading kind applies display_offer_title, and a body label line loses the space before its
  // colon and the doubled spaces between words.
  EXPECT_EQ(texts(*doc), (std::vector<std::string>{"4 Aikataulu", "Tavoite: kerätä aineisto",
                                                   "Tavoitteena on selvitys.", "ankkuri"}));
  // Spacing is in twentieths of a point: 360 before is 18 pt, and 160 after is 8 pt.
  pugi::xml_node spacing = heading.node.child("w:pPr").child("w:spacing");
  EXPECT_STREQ(spacing.attribute("w:before").value(), "360");
  EXPECT_STREQ(spacing.attribute("w:after").value(), "160");
  EXPECT_STREQ(paragraph_runs(heading)[0].node.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(),
               "Mark Offc Extra Light");
  // A "Label:" body line splits into a bold, medium-font label run that keeps one trailing space,
  // plus a body run at 10 pt (w:sz 20 half-points).
  std::vector<quor::Run> runs = paragraph_runs(label);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(run_text(runs[0]), "Tavoite: ");
  EXPECT_STREQ(runs[0].node.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Mark Offc Pro Medium");
  EXPECT_TRUE(runs[0].node.child("w:rPr").child("w:b"));
  EXPECT_EQ(run_text(runs[1]), "kerätä aineisto");
  EXPECT_STREQ(runs[1].node.child("w:rPr").child("w:sz").attribute("w:val").value(), "20");
  // An ingress that is no label line keeps its own font; spacing before inherits.
  EXPECT_STREQ(paragraph_runs(ingress)[0].node.child("w:rPr").child("w:sz").attribute("w:val").value(), "26");
  EXPECT_FALSE(ingress.node.child("w:pPr").child("w:spacing").attribute("w:before"));
  // Label matching is case-sensitive.
  Paragraph lower = insert_offer_paragraph_before(*doc, anchor, "tavoite: x", ParagraphKind::body, "Normal");
  EXPECT_EQ(paragraph_runs(lower).size(), 1u);
}

// A paragraph holding only a picture is content, not an empty line.
TEST(OfferCleanup, BlankParagraphsGoButPicturesAndBreaksStay) {
  // A paragraph with only a drawing and one with only a page break; neither has text, and both
  // must survive blank removal.
  const std::string picture = "<w:p><w:r><w:drawing><wp:inline/></w:drawing></w:r></w:p>";
  const std::string page_break = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  // Body order: A, empty, picture, whitespace-only text, empty, B.
  auto doc = doc_with_body(para_xml("A") + "<w:p/>" + picture + "<w:p><w:r><w:t xml:space=\"preserve\">  </w:t></w:r></w:p>" +
                           "<w:p/>" + para_xml("B"));
  Paragraph b = body_paragraphs(*doc).back();
  EXPECT_TRUE(is_blank_paragraph(body_paragraphs(*doc)[1]));
  EXPECT_FALSE(is_blank_paragraph(body_paragraphs(*doc)[2]));
  // Scanning back from B removes the empty and whitespace-only paragraphs. The empty paragraph
  // after A survives, leaving A, empty, picture and B.
  remove_empty_body_paragraphs_before(*doc, b.node);
  // Stops at the picture paragraph.
  ASSERT_EQ(body_paragraphs(*doc).size(), 4u);
  EXPECT_TRUE(paragraph_has_drawing(body_paragraphs(*doc)[2]));

  // Between A and B lie an empty paragraph, the picture, another empty one, the page break, a
  // table and a last empty one; only the three empty paragraphs may go.
  doc = doc_with_body(para_xml("A") + "<w:p/>" + picture + "<w:p/>" + page_break + "<w:tbl/><w:p/>" + para_xml("B"));
  std::vector<Paragraph> all = body_paragraphs(*doc);
  remove_empty_body_paragraphs_between(*doc, all.front().node, all.back().node);
  std::vector<std::string> names;
  for (pugi::xml_node c : body_children(*doc)) names.push_back(c.name());
  // The trailing w:sectPr is the body's own section properties, which the range never touches.
  EXPECT_EQ(names, (std::vector<std::string>{"w:p", "w:p", "w:p", "w:tbl", "w:p", "w:sectPr"}));
  EXPECT_TRUE(paragraph_has_drawing(body_paragraphs(*doc)[1]));
  EXPECT_TRUE(paragraph_has_break(body_paragraphs(*doc)[2]));

  doc = doc_with_body("<w:p/>" + picture + "<w:p/><w:p/>");
  // Four paragraphs go down to two with the picture first: the leading empty paragraph goes and
  // only one empty paragraph is left after the picture.
  prune_empty_paragraphs(body_paragraphs(*doc), true);
  EXPECT_EQ(body_paragraphs(*doc).size(), 2u);
  EXPECT_TRUE(paragraph_has_drawing(body_paragraphs(*doc)[0]));
}

TEST(OfferCleanup, PlaceholderParagraphsAndBodyRanges) {
  auto doc = doc_with_body(para_xml("A") + para_xml(" [[HINTA_YHTEENSA]] ") + para_xml("[[KAUPALLISET_EHDOT]] ja muuta") +
                           para_xml("[[HINNOITTELURAKENNE]]") + para_xml("B") + para_xml("C"));
  // Paragraphs whose trimmed text is just a [[...]] marker are removed; one where the marker is
  // followed by more text stays.
  remove_placeholder_paragraphs(*doc);
  EXPECT_EQ(texts(*doc), (std::vector<std::string>{"A", "[[KAUPALLISET_EHDOT]] ja muuta", "B", "C"}));
  std::vector<Paragraph> ps = body_paragraphs(*doc);
  remove_body_elements_between(*doc, ps[3].node, ps[1].node);  // wrong order: nothing
  EXPECT_EQ(body_paragraphs(*doc).size(), 4u);
  // Removing from "[[KAUPALLISET_EHDOT]] ja muuta" to "C" removes both ends and "B", so the range
  // is inclusive at both ends and leaves A and C.
  remove_body_elements_between(*doc, ps[1].node, ps[3].node);
  EXPECT_EQ(texts(*doc), (std::vector<std::string>{"A", "C"}));
}

TEST(OfferBreaks, SectionBreakCopiesTheFinalSection) {
  auto doc = doc_with_body(para_xml("kansi") + para_xml("sisältö"));
  // A header goes onto the final section first, so the test can show it is not copied into the
  // break's section.
  add_section_header(*doc, final_section(*doc));
  Paragraph content = body_paragraphs(*doc)[1];
  // The map overrides only the top, left and gutter margins; the right margin (1080) and page
  // width (11906) come from the copied final section.
  Paragraph br = insert_section_break_before(*doc, content.node, {{"top", 0}, {"left", 0}, {"gutter", 0}}, "nextPage", true);
  pugi::xml_node sect = br.node.child("w:pPr").child("w:sectPr");
  ASSERT_TRUE(sect);
  EXPECT_STREQ(sect.child("w:type").attribute("w:val").value(), "nextPage");
  EXPECT_STREQ(sect.child("w:pgMar").attribute("w:top").value(), "0");
  EXPECT_STREQ(sect.child("w:pgMar").attribute("w:right").value(), "1080");
  EXPECT_STREQ(sect.child("w:pgSz").attribute("w:w").value(), "11906");
  EXPECT_FALSE(sect.child("w:headerReference"));
  // The body's own section keeps its header.
  EXPECT_TRUE(final_section(*doc).node.child("w:headerReference"));
  EXPECT_TRUE(paragraph_has_break(br));
  // The break paragraph counts as blank even though it holds a w:sectPr.
  EXPECT_TRUE(is_blank_paragraph(br));
  Paragraph pb = insert_page_break_before(*doc, content.node, "Normal");
  EXPECT_TRUE(paragraph_has_break(pb));
  // Before this call the body holds the cover, the section break, the page break and the content.
  dedupe_section_break_paragraphs_before(*doc, content.node, pugi::xml_node());
  EXPECT_EQ(texts(*doc).size(), 3u);  // the section break paragraph went, the page break stayed
}

TEST(OfferCells, TextBulletsAndFormatting) {
  auto doc = DocxDocument::create_empty();
  // One row and two columns, positioned with a default (null) pugi node.
  Table t = insert_table_before(*doc, pugi::xml_node(), 1, 2);
  set_table_borders(t, "D9E0EC");
  Cell cell = table_cell(t, 0, 0);
  // In bullet mode ordinary lines get a "• " prefix, the List Paragraph style and a 280-twip (14
  // pt) left indent. A lone "-" and an empty line keep their text as is, yet each input line still
  // becomes its own paragraph.
  set_cell_multiline_text(*doc, cell, {"Haastattelut", "-", "", "Kysely"}, CellTextFormat{}, true);
  std::vector<Paragraph> ps = cell_paragraphs(cell);
  ASSERT_EQ(ps.size(), 4u);
  EXPECT_EQ(paragraph_text(ps[0]), "• Haastattelut");
  EXPECT_EQ(paragraph_text(ps[1]), "-");
  EXPECT_EQ(paragraph_text(ps[2]), "");
  EXPECT_EQ(paragraph_text(ps[3]), "• Kysely");
  EXPECT_EQ(paragraph_style_name(*doc, ps[0]), "List Paragraph");
  EXPECT_STREQ(ps[0].node.child("w:pPr").child("w:ind").attribute("w:left").value(), "280");

  Cell other = table_cell(t, 0, 1);
  // Surrounding and repeated spaces in the text collapse to single spaces.
  set_cell_text(*doc, other, "  Budjetti  yhteensä ",
                CellTextFormat{OFFER_FONT_MEDIUM, 10, true, "FFFFFF", "Normal"});
  set_cell_shading(other, "FF6633");
  // The width is given in inches and stored in twips: 1.35 × 1440 = 1944.
  set_cell_width(other, 1.35);
  // Sides given as std::nullopt get no margin element, as the missing w:left below shows.
  set_cell_margins(other, 90, std::nullopt, 90, std::nullopt);
  ASSERT_EQ(cell_paragraphs(other).size(), 1u);
  EXPECT_EQ(paragraph_text(cell_paragraphs(other)[0]), "Budjetti yhteensä");
  pugi::xml_node tcpr = other.node.child("w:tcPr");
  EXPECT_STREQ(tcpr.child("w:tcW").attribute("w:w").value(), "1944");
  EXPECT_STREQ(tcpr.child("w:shd").attribute("w:fill").value(), "FF6633");
  EXPECT_STREQ(tcpr.child("w:tcMar").child("w:top").attribute("w:w").value(), "90");
  EXPECT_FALSE(tcpr.child("w:tcMar").child("w:left"));
  // Every border edge gets a single line in the given colour.
  for (pugi::xml_node edge : table_properties(t).child("w:tblBorders").children()) {
    EXPECT_STREQ(edge.attribute("w:val").value(), "single");
    EXPECT_STREQ(edge.attribute("w:color").value(), "D9E0EC");
  }
  // Removing borders marks the edges "nil" rather than deleting them.
  set_table_no_borders(t);
  EXPECT_STREQ(table_properties(t).child("w:tblBorders").child("w:insideV").attribute("w:val").value(), "nil");
}

TEST(OfferReplace, ReachesBodyCellsAndHeadersButNotNestedTables) {
  // The body holds a plain paragraph, then a table cell with its own paragraph, a nested table and
  // an empty paragraph, then a bold paragraph.
  auto doc = doc_with_body(para_xml("Asiakkaan nimi") + "<w:tbl><w:tr><w:tc>" + para_xml("Hei Asiakkaan nimi") +
                           "<w:tbl><w:tr><w:tc>" + para_xml("Asiakkaan nimi") + "</w:tc></w:tr></w:tbl>" +
                           para_xml("") + "</w:tc></w:tr></w:tbl>" +
                           "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>muu</w:t></w:r></w:p>");
  add_run(child_paragraphs(add_section_header(*doc, final_section(*doc)))[0], "Asiakkaan nimi");
  // Pairs apply in order and act on earlier results: "Asiakkaan nimi" becomes "Kunta & Co", and
  // the second pair then turns that into "Kaupunki & Co".
  replace_text_everywhere(*doc, {{"Asiakkaan nimi", "Kunta & Co"}, {"Kunta", "Kaupunki"}});
  std::vector<Paragraph> all = all_paragraphs(doc->body());
  EXPECT_EQ(paragraph_text(all[0]), "Kaupunki & Co");
  EXPECT_EQ(paragraph_text(all[1]), "Hei Kaupunki & Co");
  // The nested table's paragraph keeps the original text.
  EXPECT_EQ(paragraph_text(all[2]), "Asiakkaan nimi");
  EXPECT_EQ(paragraph_text(child_paragraphs(section_header(*doc, final_section(*doc)))[0]), "Kaupunki & Co");
  // An unchanged paragraph keeps its run formatting.
  EXPECT_TRUE(body_paragraphs(*doc).back().node.child("w:r").child("w:rPr").child("w:b"));
}

// The package patches: text nodes only, fully escaped, entry order and
// compression kept.
TEST(OfferPatches, DocumentPatchTouchesTextNodesOnly) {
  // The name appears in an attribute, a comment and a text node; only the text node may change.
  // The price placeholder fills a text node of its own.
  const std::string document =
      "<?xml version=\"1.0\"?><w:document xmlns:w=\"x\"><w:body>"
      "<w:p w:rsid=\"Asiakkaan nimi\"><w:r><w:t>Hei Asiakkaan nimi &amp; muut</w:t></w:r></w:p>"
      "<!-- Asiakkaan nimi --><w:p><w:r><w:t>[[HINTA_YHTEENSA]]</w:t></w:r></w:p></w:body></w:document>";
  // The third field is the zip compression method: 8 is deflate, 0 is stored.
  std::vector<ZipEntry> entries = {ZipEntry{"[Content_Types].xml", "<Types>Asiakkaan nimi</Types>", 8},
                                   ZipEntry{"word/document.xml", document, 8},
                                   ZipEntry{"word/media/a.xml.png", "Asiakkaan nimi", 0},
                                   ZipEntry{"word/header1.xml", "<w:hdr xmlns:w=\"x\"><w:t>Asiakkaan nimi</w:t></w:hdr>", 0},
                                   // A field written with a character reference; a part without fields.
                                   ZipEntry{"word/footer1.xml", "<w:ftr><w:t>Asiakkaan&#x20;nimi</w:t></w:ftr>", 8},
                                   ZipEntry{"word/footer2.xml", "<w:ftr><w:t>a &amp;&#32; b &amp</w:t></w:ftr>", 8}};
  // The replacement value must be XML-escaped when written. The placeholder is replaced with an
  // empty string, and the empty search key leaves footer2 as it was.
  patch_docx_entries_text(entries, {{"", "tyhjä"}, {"Asiakkaan nimi", "A \"&\" <B> 'C'"}, {"[[HINTA_YHTEENSA]]", ""}});
  std::vector<std::string> names;
  for (const ZipEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "word/media/a.xml.png",
                                             "word/header1.xml", "word/footer1.xml", "word/footer2.xml"}));
  EXPECT_EQ(entries[0].data, "<Types>Asiakkaan nimi</Types>");  // not a word/ part
  // The media entry stays unchanged even though its name contains ".xml".
  EXPECT_EQ(entries[2].data, "Asiakkaan nimi");
  EXPECT_EQ(entries[2].compression, 0);
  EXPECT_EQ(entries[3].compression, 0);
  const std::string& patched = entries[1].data;
  EXPECT_NE(patched.find("w:rsid=\"Asiakkaan nimi\""), std::string::npos);
  EXPECT_NE(patched.find("<!-- Asiakkaan nimi -->"), std::string::npos);
  // The whole text node is rewritten with every special character escaped, including the "&amp;"
  // that was already there.
  EXPECT_NE(patched.find("<w:t>Hei A &quot;&amp;&quot; &lt;B&gt; &apos;C&apos; &amp; muut</w:t>"), std::string::npos)
      << patched;
  EXPECT_NE(patched.find("<w:t></w:t>"), std::string::npos);
  pugi::xml_document xml;
  // Parsing the patch back shows that the output is well-formed and decodes to the intended text.
  ASSERT_TRUE(xml.load_string(patched.c_str()));
  EXPECT_STREQ(xml.select_node("//w:t").node().text().get(), "Hei A \"&\" <B> 'C' & muut");
  EXPECT_EQ(entries[3].data, "<w:hdr xmlns:w=\"x\"><w:t>A &quot;&amp;&quot; &lt;B&gt; &apos;C&apos;</w:t></w:hdr>");
  // The character reference &#x20; decodes to a space, so the name still matches and the node is
  // rewritten in plain escaped form.
  EXPECT_EQ(entries[4].data, "<w:ftr><w:t>A &quot;&amp;&quot; &lt;B&gt; &apos;C&apos;</w:t></w:ftr>");
  // Footer2 holds no key, so its bytes stay exactly as they were.
  EXPECT_EQ(entries[5].data, "<w:ftr><w:t>a &amp;&#32; b &amp</w:t></w:ftr>");
}

TEST(OfferPatches, DateValueParts) {
  struct Case {
    std::string value;
    std::vector<std::string> parts;
  };
  std::vector<Case> cases = {
      {"1.2.2026", {"1.2", ".20", "26"}},
      {"Helsinki 01.02.2026", {"1.2", ".20", "26"}},
      {"31.2.2026", {"31.2", ".20", "26"}},  // no calendar date: cut at the last point
      {"kesäkuu.2026", {"kesäkuu", ".20", "26"}},
      {"15.8.26", {"15.8", "", "26"}},
      {"1.2.x", {"1.2", ".x", ""}},
      {"heti", {"heti", "", ""}},
      {"heti.", {"heti.", "", ""}},
  };
  // Each value is split into three run texts: day.month, the century as ".20", and the last two
  // year digits. Leading text and leading zeros go, so "Helsinki 01.02.2026" gives "1.2". A
  // two-digit year leaves the middle part empty, and text with no date stays whole in the first
  // part.
  for (const Case& c : cases) EXPECT_EQ(date_value_run_parts(c.value), c.parts) << c.value;
}

TEST(OfferPatches, CoverDatesLookOnlyWithinTheLabelsParagraph) {
  // Wraps text in a single-run w:r so the fixtures read as run sequences.
  auto t = [](const std::string& s) { return "<w:r><w:t>" + s + "</w:t></w:r>"; };
  const std::string document =
      std::string("<w:document xmlns:w=\"x\"><w:body>") +
      // Three-element date after the label.
      "<w:p>" + t("Päivämäärä:") + "<w:r><w:tab/></w:r>" + t("15.5") + t(".20") + t("20") + "</w:p>" +
      // A label whose paragraph holds only one more element: the next
      // paragraph's texts are not its date.
      "<w:p>" + t("Voimassa:") + t("15.8.2020") + "</w:p>" + "<w:p>" + t("Muu") + t("teksti") + t("tässä") + "</w:p>" +
      "</w:body></w:document>";
  const std::string other =
      std::string("<w:hdr xmlns:w=\"x\"><w:p>") + t("Voimassa:") + "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>" +
      t("15.8") + t(".2020") + "</w:p></w:hdr>";
  std::vector<ZipEntry> entries = {ZipEntry{"word/document.xml", document, 8}, ZipEntry{"word/header1.xml", other, 8}};
  // "Päivämäärä:" has three runs after it in its own paragraph, so "1.2.2026" fills them as "1.2",
  // ".20" and "26". "Voimassa:" has only one run after it, so neither its paragraph nor the next
  // one changes.
  patch_docx_entries_cover_dates(entries, {{"Päivämäärä:", "1.2.2026"}, {"Voimassa:", "1.5.2026"}, {"", "x"}});
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(entries[0].data.c_str()));
  std::vector<std::string> values;
  for (pugi::xpath_node n : xml.select_nodes("//w:t")) values.push_back(n.node().text().get());
  EXPECT_EQ(values, (std::vector<std::string>{"Päivämäärä:", "1.2", ".20", "26", "Voimassa:", "15.8.2020", "Muu",
                                              "teksti", "tässä"}));
  // Two plain elements after the label (the blank has an attribute).
  pugi::xml_document header;
  // parse_ws_pcdata_single keeps the whitespace-only text of the blank run, which is why " "
  // appears among the values.
  ASSERT_TRUE(header.load_string(entries[1].data.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single));
  values.clear();
  for (pugi::xpath_node n : header.select_nodes("//w:t")) values.push_back(n.node().text().get());
  // With two runs after the label, the last two parts of "1.5.2026" are joined: ".20" + "26" gives
  // ".2026".
  EXPECT_EQ(values, (std::vector<std::string>{"Voimassa:", " ", "1.5", ".2026"}));
}

}  // namespace
}  // namespace quor
