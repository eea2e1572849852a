/*
 * Builds DOCX documents in memory, edits their paragraphs, tables, styles, pictures and sections
 * through the free functions of the document model, and often saves and reopens them to see what
 * survives. The reopen helper does each round trip: save_to_memory, then open_from_memory on the
 * bytes. Fixtures build bodies from raw XML strings that end in a section. Many checks compare the
 * order of child element names, because the writer must keep properties in schema order and keep
 * the final w:sectPr last in the body. Package helpers for relationship part names and target
 * paths are tested on their own, and a corpus test runs only when its folder exists.
 */
#include "offer/rendering/docx_document.h"

#include <gtest/gtest.h>

#include <fstream>

#include "offer/rendering/docx_package.h"
#include "tests/rendering/docx_fixtures.h"

namespace quor {
namespace {

using test::doc_with_body;
using test::para_xml;

std::string small_png() {
  // 1 x 1 transparent PNG.
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D,
      0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // Building the string from a pointer and a length keeps the zero bytes, which a C-string
  // constructor would stop at.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// EXPECT is used instead of ASSERT because ASSERT cannot return from a helper with a value. If
// saving fails, opening an empty string is expected to give null, and callers ASSERT on that
// result.
std::unique_ptr<DocxDocument> reopen(DocxDocument& doc) {
  std::string error;
  std::optional<std::string> bytes = doc.save_to_memory(&error);
  EXPECT_TRUE(bytes) << error;
  auto again = DocxDocument::open_from_memory(bytes ? *bytes : std::string(), &error);
  EXPECT_TRUE(again) << error;
  return again;
}

// Collects paragraph_text for each paragraph in order. Each Paragraph is taken by value, which
// copies only the handle.
std::vector<std::string> texts(const std::vector<Paragraph>& paragraphs) {
  std::vector<std::string> out;
  for (Paragraph p : paragraphs) out.push_back(paragraph_text(p));
  return out;
}

TEST(DocxDocument, EmptyDocumentRoundTripsParagraphsTablesAndText) {
  auto doc = DocxDocument::create_empty();
  add_paragraph(*doc, "Otsikko", "heading 1");
  // The expected text matches this string exactly, so leading and trailing spaces, the newline and
  // the tab must all survive the save.
  add_paragraph(*doc, " alku ja loppu \nrivi\tsarake");
  Table t = add_table(*doc, 2, 3);
  // table_cell takes the row, then the column, so (1, 2) is the last cell of this 2 x 3 table.
  add_run(cell_paragraphs(table_cell(t, 1, 2)).front(), "solu");

  auto again = reopen(*doc);
  ASSERT_TRUE(again);
  // body_paragraphs lists only top-level paragraphs, so the cell text "solu" is not in this list.
  EXPECT_EQ(texts(body_paragraphs(*again)),
            (std::vector<std::string>{"Otsikko", " alku ja loppu \nrivi\tsarake"}));
  // The style is reported by the name given when it was applied, not by its id.
  EXPECT_EQ(paragraph_style_name(*again, body_paragraphs(*again)[0]), "heading 1");
  ASSERT_EQ(body_tables(*again).size(), 1u);
  EXPECT_EQ(paragraph_text(cell_paragraphs(table_cell(body_tables(*again)[0], 1, 2)).front()), "solu");
  // Everything stays before the final section properties.
  std::vector<pugi::xml_node> children = body_children(*again);
  EXPECT_STREQ(children.back().name(), "w:sectPr");
}

TEST(DocxDocument, InsertionGoesBeforeTheAnchorOrBeforeTheFinalSection) {
  auto doc = doc_with_body(para_xml("A") + para_xml("C"));
  Paragraph c = body_paragraphs(*doc)[1];
  add_run(new_paragraph_before(*doc, c.node), "B");
  // A null anchor appends the paragraph just before the final w:sectPr, so D lands after C.
  add_run(new_paragraph_before(*doc, pugi::xml_node()), "D");
  // The second argument is the anchor and the third is the node that gets copied. C is copied
  // before paragraph 0 (A), which turns A, B, C, D into C, A, B, C, D.
  copy_node_before(*doc, body_paragraphs(*doc)[0].node, c.node);
  EXPECT_EQ(texts(body_paragraphs(*doc)), (std::vector<std::string>{"C", "A", "B", "C", "D"}));
  // Only the copy at the front goes away; the original C stays third.
  delete_node(body_paragraphs(*doc)[0].node);
  EXPECT_EQ(texts(body_paragraphs(*doc)), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_STREQ(body_children(*doc).back().name(), "w:sectPr");
}

TEST(DocxDocument, ParagraphTextReadsRunsHyperlinksAndBreaksButNotTextBoxes) {
  auto doc = doc_with_body(
      "<w:p><w:r><w:t>Tar</w:t></w:r><w:hyperlink><w:r><w:t>jous</w:t></w:r></w:hyperlink>"
      "<w:r><w:br/><w:t>rivi</w:t></w:r>"
      "<w:r><w:pict><w:txbxContent><w:p><w:r><w:t>laatikko</w:t></w:r></w:p></w:txbxContent></w:pict></w:r></w:p>");
  Paragraph p = body_paragraphs(*doc)[0];
  // Run and hyperlink text are joined, w:br becomes "\n", and text inside the text box is skipped.
  EXPECT_EQ(paragraph_text(p), "Tarjous\nrivi");
  // all_text_elements joins every w:t below the node, including the text box, and adds nothing for
  // the break.
  EXPECT_EQ(all_text_elements(p.node), "Tarjousrivilaatikko");
  EXPECT_TRUE(paragraph_has_drawing(p));
  // all_paragraphs descends into the text box, so the outer paragraph and the inner one make two.
  EXPECT_EQ(all_paragraphs(doc->body()).size(), 2u);
}

TEST(DocxDocument, StylesAreFoundByNameIgnoringCase) {
  auto doc = DocxDocument::create_empty();
  // The lookup matches w:name without regard to case and returns the w:styleId of the styles the
  // empty document ships with.
  EXPECT_EQ(style_id_for_name(*doc, "Heading 2").value_or(""), "Heading2");
  EXPECT_EQ(style_id_for_name(*doc, "heading 2").value_or(""), "Heading2");
  EXPECT_EQ(style_id_for_name(*doc, "List Paragraph").value_or(""), "ListParagraph");
  EXPECT_FALSE(has_style(*doc, "Otsikko 2"));
  Paragraph p = add_paragraph(*doc, "x");
  // An unknown style name makes the call return false and writes no w:pStyle.
  EXPECT_FALSE(set_paragraph_style(*doc, p, "Otsikko 2"));
  EXPECT_FALSE(p.node.child("w:pPr").child("w:pStyle"));

  // A style's own font goes after its paragraph properties.
  ASSERT_TRUE(set_style_font(*doc, "heading 1", RunFont{"Mark Offc Pro", 10.0, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(set_style_font(*doc, "Otsikko 2", RunFont{}));
  pugi::xml_node style = doc->part_xml("word/styles.xml")->select_node("//w:style[@w:styleId='Heading1']").node();
  std::vector<std::string> children;
  for (pugi::xml_node c : style.children()) children.push_back(c.name());
  // The new w:rPr is appended after the existing w:pPr, and the style's other children keep their
  // order.
  EXPECT_EQ(children, (std::vector<std::string>{"w:name", "w:basedOn", "w:next", "w:qFormat", "w:pPr", "w:rPr"}));
  EXPECT_STREQ(style.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Mark Offc Pro");
  EXPECT_STREQ(style.child("w:rPr").child("w:sz").attribute("w:val").value(), "20");
}

TEST(DocxDocument, FormattingWritesSchemaOrderedProperties) {
  auto doc = DocxDocument::create_empty();
  Paragraph p = add_paragraph(*doc, "", "List Paragraph");
  set_paragraph_alignment(p, "center");
  // The values are in points and are stored as twentieths: left 14 × 20 = 280, and the negative
  // first line of -10 becomes w:hanging 10 × 20 = 200.
  set_paragraph_indent(p, 14, -10);
  set_paragraph_spacing(p, 18, 8);
  quor::Run r = add_run(p, "teksti");
  // A size of 10.5 pt becomes w:sz 21. Bold writes both w:b and w:bCs, and the colour is stored in
  // upper case.
  set_run_font(r, RunFont{"Mark Offc Pro", 10.5, true, std::nullopt, std::string("ff6633")});
  // The colour stays FF6633 afterwards, so an invalid colour is dropped, and fields left unset do
  // not clear earlier properties.
  set_run_font(r, RunFont{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string("not-a-colour")});

  std::vector<std::string> ppr;
  for (pugi::xml_node c : p.node.child("w:pPr").children()) ppr.push_back(c.name());
  // Alignment was set first, yet w:jc comes last: elements are placed by schema order, not by call
  // order.
  EXPECT_EQ(ppr, (std::vector<std::string>{"w:pStyle", "w:spacing", "w:ind", "w:jc"}));
  pugi::xml_node ind = p.node.child("w:pPr").child("w:ind");
  EXPECT_STREQ(ind.attribute("w:left").value(), "280");
  EXPECT_STREQ(ind.attribute("w:hanging").value(), "200");
  pugi::xml_node rpr = r.node.child("w:rPr");
  std::vector<std::string> rprs;
  for (pugi::xml_node c : rpr.children()) rprs.push_back(c.name());
  EXPECT_EQ(rprs, (std::vector<std::string>{"w:rFonts", "w:b", "w:bCs", "w:color", "w:sz", "w:szCs"}));
  // The one font name fills all four script slots of w:rFonts.
  for (const char* slot : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"})
    EXPECT_STREQ(rpr.child("w:rFonts").attribute(slot).value(), "Mark Offc Pro");
  EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), "21");
  EXPECT_STREQ(rpr.child("w:color").attribute("w:val").value(), "FF6633");
  // Clearing spacing leaves no empty element behind.
  set_paragraph_spacing(p, std::nullopt, std::nullopt);
  EXPECT_FALSE(p.node.child("w:pPr").child("w:spacing"));
}

TEST(DocxDocument, PictureIsEmbeddedWithRelationshipAndContentType) {
  auto doc = DocxDocument::create_empty();
  quor::Run r = add_run(add_paragraph(*doc));
  // Bytes that are not a PNG are refused with false and nothing is embedded.
  EXPECT_FALSE(add_picture(*doc, r, "not a png", 100, 100));
  ASSERT_TRUE(add_picture(*doc, r, small_png(), 7560310, 10692130));
  ASSERT_TRUE(add_picture(*doc, add_run(add_paragraph(*doc)), small_png(), 914400, 914400));

  auto again = reopen(*doc);
  ASSERT_TRUE(again);
  std::vector<std::string> embeds;
  // Each a:blip refers to its image through a relationship id of the main part.
  for (pugi::xpath_node n : again->body().select_nodes(".//a:blip")) embeds.push_back(n.node().attribute("r:embed").value());
  ASSERT_EQ(embeds.size(), 2u);
  // Each picture gets its own relationship, even when the bytes are identical.
  EXPECT_NE(embeds[0], embeds[1]);
  for (const std::string& id : embeds) {
    // related_part follows the id through the main part's relationships to the part name of the
    // image.
    std::string part = again->related_part(again->main_part_name(), id);
    EXPECT_TRUE(again->has_part(part)) << part;
    EXPECT_EQ(again->content_type_of(part), "image/png");
    EXPECT_EQ(again->part_bytes(part).value_or(""), small_png());
  }
  std::set<std::string> ids;
  for (pugi::xpath_node n : again->body().select_nodes(".//wp:docPr")) ids.insert(n.node().attribute("id").value());
  // Both w:docPr ids must differ; two equal ids would collapse into one set entry.
  EXPECT_EQ(ids.size(), 2u);
  pugi::xml_node extent = again->body().select_node(".//wp:extent").node();
  // The extent stores the cx and cy passed to add_picture unchanged.
  EXPECT_STREQ(extent.attribute("cx").value(), "7560310");
  EXPECT_STREQ(extent.attribute("cy").value(), "10692130");
  // png_size reads the width and height from the image header.
  EXPECT_EQ(png_size(small_png()), std::make_pair(1, 1));
}

TEST(DocxDocument, TablesMergeCellsAndAddRows) {
  auto doc = DocxDocument::create_empty();
  Table t = add_table(*doc, 2, 3);
  add_run(cell_paragraphs(table_cell(t, 0, 1)).front(), "keski");
  // The column range is inclusive, so columns 0 to 2 fold into one cell with w:gridSpan 3.
  Cell merged = merge_row_cells(table_rows(t)[0], 0, 2);
  EXPECT_EQ(row_cells(table_rows(t)[0]).size(), 1u);
  EXPECT_STREQ(merged.node.child("w:tcPr").child("w:gridSpan").attribute("w:val").value(), "3");
  // Cells are found by grid column, so column 2 now maps to the merged cell.
  EXPECT_EQ(table_cell(t, 0, 2), merged);
  // The text of the absorbed cell moved; its empty paragraph did not.
  EXPECT_EQ(texts(cell_paragraphs(merged)), (std::vector<std::string>{"", "keski"}));
  // A column past the three grid columns gives a null cell.
  EXPECT_FALSE(table_cell(t, 0, 3));
  Row added = add_table_row(t);
  // The new row gets one cell per grid column, not one per cell of the merged row above it.
  EXPECT_EQ(row_cells(added).size(), 3u);
  EXPECT_EQ(table_rows(t).size(), 3u);

  set_table_fixed_layout(t);
  set_table_border(t, "insideV", "single", 8, "d9e0ec");
  set_table_border(t, "top", "single", 8, "d9e0ec");
  std::vector<std::string> edges;
  for (pugi::xml_node e : table_properties(t).child("w:tblBorders").children()) edges.push_back(e.name());
  // insideV was set before top, but the edges are stored in schema order.
  EXPECT_EQ(edges, (std::vector<std::string>{"w:top", "w:insideV"}));
  Table nested = add_cell_table(*doc, table_cell(t, 1, 0), 1, 2, 2880);
  EXPECT_EQ(row_cells(table_rows(nested)[0]).size(), 2u);
  // A paragraph follows the nested table, so the cell still ends with a paragraph.
  EXPECT_TRUE(is_paragraph(table_cell(t, 1, 0).node.last_child()));
}

TEST(DocxDocument, SectionsHeadersAndFooters) {
  auto doc = DocxDocument::create_empty();
  Section s = final_section(*doc);
  // The text width is the page width minus the left and right margins: 11906 − 2 × 1440 = 9026
  // twips for the empty document's page.
  EXPECT_EQ(section_text_width(s), 11906 - 2 * 1440);
  EXPECT_FALSE(section_header(*doc, s));
  // A new header or footer comes with one paragraph to write into.
  add_run(child_paragraphs(add_section_header(*doc, s))[0], "ylä");
  add_run(child_paragraphs(add_section_footer(*doc, s))[0], "ala");

  auto again = reopen(*doc);
  ASSERT_TRUE(again);
  Section s2 = final_section(*again);
  EXPECT_EQ(paragraph_text(child_paragraphs(section_header(*again, s2))[0]), "ylä");
  EXPECT_EQ(paragraph_text(child_paragraphs(section_footer(*again, s2))[0]), "ala");
  // One header and one footer give two roots.
  EXPECT_EQ(header_footer_roots(*again).size(), 2u);
  EXPECT_EQ(again->content_type_of("word/header1.xml"),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
  // References come first in the section properties.
  EXPECT_STREQ(s2.node.first_child().name(), "w:headerReference");
}

TEST(DocxDocument, OpenFailuresAreReportedNotThrown) {
  test::TempDir dir("docx_open");
  std::string error;
  // A missing file gives null and a non-empty message instead of an exception.
  EXPECT_FALSE(DocxDocument::open(dir.path / "puuttuu.docx", &error));
  EXPECT_FALSE(error.empty());
  std::ofstream(dir.path / "roska.docx") << "not a zip";
  error.clear();
  EXPECT_FALSE(DocxDocument::open(dir.path / "roska.docx", &error));
  EXPECT_FALSE(error.empty());
  // A ZIP without a document part.
  ASSERT_EQ(write_zip_entries(dir.path / "tyhja.docx", {ZipEntry{"a.txt", "x", 8}}), "");
  error.clear();
  EXPECT_FALSE(DocxDocument::open(dir.path / "tyhja.docx", &error));
  // The message names the missing main document part.
  EXPECT_NE(error.find("word/document.xml"), std::string::npos);
}

TEST(DocxPackage, RelativeTargetsResolveAgainstTheSourcePart) {
  // The relationships part sits in a _rels folder beside its source and adds .rels to the name. An
  // empty source means the package root.
  EXPECT_EQ(relationships_part_name("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(relationships_part_name(""), "_rels/.rels");
  // Relative targets resolve from the source part's folder, and ".." climbs one level. A leading
  // slash means the path is from the package root, and the slash is dropped.
  EXPECT_EQ(resolve_part_target("word/document.xml", "media/image1.png"), "word/media/image1.png");
  EXPECT_EQ(resolve_part_target("word/document.xml", "../customXml/item1.xml"), "customXml/item1.xml");
  EXPECT_EQ(resolve_part_target("word/document.xml", "/word/header1.xml"), "word/header1.xml");
  EXPECT_EQ(resolve_part_target("", "word/document.xml"), "word/document.xml");
}

// Real documents from other writers: each either opens, or is refused with
// a reason; one that opens survives a save and reopen with its text intact.
TEST(DocxDocument, CorpusDocumentsRoundTrip) {
  // The path is relative to the working directory, so the test is skipped when it is run from
  // elsewhere.
  std::filesystem::path corpus = "../shared/corpus/office";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "corpus not present";
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".docx") continue;
    std::string error;
    auto doc = DocxDocument::open(entry.path(), &error);
    if (!doc) {
      EXPECT_FALSE(error.empty()) << entry.path();
      continue;
    }
    ++opened;
    // all_paragraphs includes nested paragraphs, so text inside tables and text boxes is compared
    // as well.
    std::vector<std::string> before = texts(all_paragraphs(doc->body()));
    auto again = reopen(*doc);
    ASSERT_TRUE(again) << entry.path();
    EXPECT_EQ(texts(all_paragraphs(again->body())), before) << entry.path();
    // Every part must survive the round trip, including parts the model does not edit.
    EXPECT_EQ(again->part_names().size(), doc->part_names().size()) << entry.path();
  }
  // If every corpus file were refused, the test would still fail here.
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace quor
