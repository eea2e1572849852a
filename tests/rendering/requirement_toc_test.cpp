/*
 * Tests the requirement table of contents: label normalisation, chapter references by language,
 * number-prefix stripping, and row building from the brief, the compliance matrix, a demanded
 * offer structure or the default chapters. One test checks that only the price line matching the
 * pricing cap stays, and the last inserts the page before an anchor and checks its heading, intro,
 * table cells, widths and shading.
 */
#include "offer/rendering/requirement_toc.h"

#include <gtest/gtest.h>

#include "offer/rendering/offer_docx_editing.h"
#include "tests/rendering/docx_fixtures.h"

namespace quor {
namespace {

// Always writes the language into the meta, so each call sets it even when the caller passes meta.
Json payload(const std::string& language, Json brief = Json::object(), Json matrix = Json::array(),
             Json meta = Json::object()) {
  meta["language"] = language;
  return Json{{"document_meta", meta}, {"procurement_brief", brief}, {"compliance_matrix", matrix}};
}

using Rows = std::vector<TocRow>;

TEST(RequirementToc, LabelsReferencesAndNumberPrefixes) {
  struct Label {
    std::string text, language, expected;
  };
  // Labels lose trailing dots and ellipses and are folded to topic names in the requested
  // language; lines matching no topic stay as written.
  std::vector<Label> labels = {
      {"Tarjoajan on esitettävä toteutussuunnitelma.", "fi", "Toteutussuunnitelma"},
      {"Tavoiteltavat lopputulokset kuvataan.", "fi", "Tavoiteltavat lopputulokset"},
      {"Alustava aikataulu...", "fi", "Aikataulu"},
      {"Nimetyt henkilöt ja heidän CV:nsä", "fi", "Henkilöstö"},
      {"Riskienhallinta ja raportointi", "fi", "Raportointi, laadunvarmistus ja riskienhallinta"},
      {"Riskienhallinta ja raportointi", "en", "Reporting, quality assurance and risk management"},
      {"Alustava aikataulu", "sv", "Tidsplan"},
      {"  Tarjous on voimassa 3 kk.  ", "fi", "Tarjous on voimassa 3 kk"},
  };
  for (const Label& l : labels)
    EXPECT_EQ(normalize_requirement_label(l.text, l.language), l.expected) << l.text << " " << l.language;
  // Without a language the Finnish topic name comes back.
  EXPECT_EQ(normalize_requirement_label("Alustava aikataulu"), "Aikataulu");

  struct Reference {
    std::string requirement, language, expected;
  };
  std::vector<Reference> references = {
      {"Toteutussuunnitelma", "fi", "Luvut 2-2.5"}, {"Lopputulokset", "sv", "Kapitel 3"},
      {"Aikataulu", "en", "Chapter 4"},             {"Resursointi", "fi", "Luku 5"},
      {"Laadunvarmistus", "fi", "Luku 6"},          {"Nimetyt asiantuntijat", "fi", "Luku 5"},
      {"Kokonaishinta ja sen erittely", "fi", "Luku 7"}, {"Hinnat ilman arvonlisäveroa", "sv", "Kapitel 7"},
      {"Tarjoajan kuvaus", "fi", "Ks. tarjousdokumentin pääluvut"},
      {"Referenser", "en", "See the main chapters of the offer"},
  };
  for (const Reference& r : references)
    EXPECT_EQ(section_reference_for_requirement(r.requirement, r.language), r.expected) << r.requirement;

  // Only a number ending in a dot is stripped; "2.2 " without a dot stays.
  EXPECT_EQ(strip_section_number_prefix("2. Hankinnan kohde"), "Hankinnan kohde");
  EXPECT_EQ(strip_section_number_prefix("2.2. Palvelun osat"), "Palvelun osat");
  EXPECT_EQ(strip_section_number_prefix("2.2 Palvelun jäsennys"), "2.2 Palvelun jäsennys");
  EXPECT_EQ(strip_section_number_prefix("Aikataulu"), "Aikataulu");
}

TEST(RequirementToc, RowsFoldRequirementsIntoTopicsWithTheirChapters) {
  Json brief = {{"mandatory_requirements",
                 {"Tarjouksessa on esitettävä aikataulu.", "Raportointi tilaajalle kuukausittain.",
                  "Nimetyn henkilöstön pätevyys."}},
                {"supplier_requirements", {"Aikataulun on oltava realistinen.", "Tarjoaja on rekisteröity."}},
                {"offer_submission_requirements", {"Tarjoaja on rekisteröity;"}}};
  // Duplicates fold in order of first appearance: both schedule lines give one row, and the
  // registration line met in two lists, once with a semicolon, gives one.
  EXPECT_EQ(build_offer_toc_rows(payload("fi", brief)),
            (Rows{{"Aikataulu", "Luku 4"},
                  {"Raportointi, laadunvarmistus ja riskienhallinta", "Luku 6"},
                  {"Henkilöstö", "Luku 5"},
                  {"Tarjoaja on rekisteröity", "Ks. tarjousdokumentin pääluvut"}}));
  // English: the topics and references in English, the quoted line as the tender has it.
  EXPECT_EQ(build_offer_toc_rows(payload("en", brief)),
            (Rows{{"Schedule", "Chapter 4"},
                  {"Reporting, quality assurance and risk management", "Chapter 6"},
                  {"Staff", "Chapter 5"},
                  {"Tarjoaja on rekisteröity", "See the main chapters of the offer"}}));

  // The compliance matrix gives a requirement its location; matrix rows no
  // requirement used follow; a later matrix row replaces the response.
  Json matrix = Json::array({
      {{"requirement", "Aikataulu ja vaiheistus"}, {"response_location", "Luku 4"}, {"attachment_reference", ""}},
      {{"requirement", "Alustava aikataulu"}, {"response_location", "Luvut 3 ja 4"},
       {"attachment_reference", "Liite: Gantt"}},
      {{"requirement", "Referenssit"}, {"response_location", "Luku 5 / Liitteet"}, {"attachment_reference", ""}},
      {{"requirement", "Ilman vastausta"}, {"response_location", ""}},
  });
  Json one = {{"mandatory_requirements", {"Tarjouksessa on esitettävä aikataulu."}}};
  // The later matrix row replaces the response, joining location and attachment with " / "; unused
  // "Referenssit" follows, and the row without a location is dropped.
  EXPECT_EQ(build_offer_toc_rows(payload("fi", one, matrix)),
            (Rows{{"Aikataulu", "Luvut 3 ja 4 / Liite: Gantt"}, {"Referenssit", "Luku 5 / Liitteet"}}));
  // Matrix locations and attachment words are translated as well.
  EXPECT_EQ(build_offer_toc_rows(payload("en", one, matrix)),
            (Rows{{"Schedule", "Chapters 3 and 4 / Appendix: Gantt"}, {"Referenssit", "Chapter 5 / Appendices"}}));
  EXPECT_EQ(build_offer_toc_rows(payload("sv", one, matrix)).front().response, "Kapitel 3 och 4 / Bilaga: Gantt");
}

TEST(RequirementToc, OnlyThePriceLineMatchingTheCapStays) {
  Json brief = {{"mandatory_requirements",
                 {"Hankinnan enimmäishinta on 60 000 euroa.", "Tilaaja on varannut hankintaan budjetin 50 000 €.",
                  "Päivähinta enintään 900 euroa/htp.", "Aikataulu on sitova."}},
                {"offer_submission_requirements", {"Hankinnan enimmäishinta on 60 000 euroa."}}};
  Json with_cap = payload("fi", brief);
  // The 50 000 budget line matches the cap, so the 60 000 line, given twice, is removed.
  with_cap["pricing_cap_amount"] = 50000;
  with_cap["pricing_cap_kind"] = "budget";
  Rows rows = build_offer_toc_rows(with_cap);
  // The per-person-day price is not a top-level price, so it stays alongside the schedule line.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].requirement, "Tilaaja on varannut hankintaan budjetin 50 000 €");
  EXPECT_EQ(rows[1].requirement, "Päivähinta enintään 900 euroa/htp");
  EXPECT_EQ(rows[2].requirement, "Aikataulu");

  EXPECT_TRUE(looks_like_top_level_price_requirement("Kattohinta 40 000 €"));
  EXPECT_FALSE(looks_like_top_level_price_requirement("Budjetti 900 euroa/htp"));
  // A price word with no amount is not a top-level price line.
  EXPECT_FALSE(looks_like_top_level_price_requirement("Kattohinta ilmoitetaan myöhemmin"));
  // No line matches the cap closely enough: all stay.
  with_cap["pricing_cap_amount"] = 55000;
  EXPECT_EQ(build_offer_toc_rows(with_cap).size(), 4u);
}

TEST(RequirementToc, FallsBackToTheDemandedStructureThenTheChapters) {
  // With no requirements, the demanded offer structure gives the rows.
  Json meta = {{"offer_structure", {"Toteutussuunnitelma", "Hinta."}}};
  EXPECT_EQ(build_offer_toc_rows(payload("fi", Json::object(), Json::array(), meta)),
            (Rows{{"Toteutussuunnitelma", "Luvut 2-2.5"}, {"Hinta", "Luku 7"}}));
  // With neither, the default chapters give the rows.
  EXPECT_EQ(build_offer_toc_rows(payload("fi")), (Rows{{"2.2 Palvelun jäsennys", "Ks. tarjousdokumentin pääluvut"},
                                                       {"Lopputulokset ja tuotokset", "Luku 3"},
                                                       {"Aikataulu", "Luku 4"},
                                                       {"Henkilöstö ja resurssit", "Luku 5"}}));
  // The chapters are referenced by their place, whatever their language.
  EXPECT_EQ(build_offer_toc_rows(payload("en")), (Rows{{"2.2 Service structure", "See the main chapters of the offer"},
                                                       {"Outputs and deliverables", "Chapter 3"},
                                                       {"Schedule", "Chapter 4"},
                                                       {"Team and resources", "Chapter 5"}}));
}

TEST(RequirementToc, PageHoldsHeadingIntroAndTable) {
  auto doc = test::doc_with_body(test::para_xml("Hinta"));
  Paragraph anchor = body_paragraphs(*doc).front();
  Json p = payload("en", {{"mandatory_requirements", {"Aikataulu", "Raportointi"}}});
  // The page goes before the anchor, so the anchor paragraph remains third.
  insert_offer_toc_before(*doc, anchor.node, p);
  std::vector<Paragraph> paragraphs = body_paragraphs(*doc);
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_EQ(paragraph_text(paragraphs[0]), "Offer contents");
  pugi::xml_node spacing = paragraphs[0].node.child("w:pPr").child("w:spacing");
  // Spacing before the heading only, no after attribute.
  EXPECT_EQ(spacing.attribute("w:before").as_int(), 360);
  EXPECT_FALSE(spacing.attribute("w:after"));
  EXPECT_NE(paragraph_text(paragraphs[1]).find("requirements"), std::string::npos);
  std::vector<Table> tables = body_tables(*doc);
  ASSERT_EQ(tables.size(), 1u);
  std::vector<Row> rows = table_rows(tables[0]);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::vector<std::string>> texts;
  for (Row r : rows) {
    std::vector<std::string> line;
    for (Cell c : row_cells(r)) line.push_back(all_text_elements(c.node));
    texts.push_back(line);
  }
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"Tender requirement", "Offer response"},
                                                           {"Schedule", "Chapter 4"},
                                                           {"Reporting, quality assurance and risk management",
                                                            "Chapter 6"}}));
  Cell header = row_cells(rows[0])[0];
  EXPECT_EQ(std::string(header.node.child("w:tcPr").child("w:shd").attribute("w:fill").value()), "FF6632");
  // Column widths 4032 and 5472 give a fixed table 9504 wide.
  EXPECT_EQ(header.node.child("w:tcPr").child("w:tcW").attribute("w:w").as_int(), 4032);
  EXPECT_EQ(row_cells(rows[2])[1].node.child("w:tcPr").child("w:tcW").attribute("w:w").as_int(), 5472);
  EXPECT_EQ(std::string(tables[0].node.child("w:tblPr").child("w:tblLayout").attribute("w:type").value()), "fixed");
  // The table stands before the anchor.
  EXPECT_EQ(tables[0].node.next_sibling(), anchor.node);
}

}  // namespace
}  // namespace quor
