/*
 * Tests the offer front matter: the intro page copy built from template texts and the payload, and
 * the full export that puts a cover, a contents table and the intro before the chapters. Payloads
 * are JSON in the shape the front end returns. intro_payload carries only a summary, sections and
 * document_meta, while export_payload is a full reviewed draft with three chapters and two
 * mandatory requirements. Export tests write into a TempDir, open the saved file again and check
 * body order, section properties, outline levels and header and footer text, using the template
 * that the build places in the binary folder.
 */
#include "offer/rendering/front_matter.h"

#include <gtest/gtest.h>

#include "offer/rendering/cover_page.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/rendering/offer_export.h"
#include "offer/rendering/page_header_footer.h"
#include "offer/sources/languages.h"
#include "offer/sources/unicode.h"
#include "tests/rendering/docx_fixtures.h"

namespace quor {
namespace {

using test::built_template;
using test::TempDir;
using test::offer_section;

Json intro_payload(const std::string& language, const std::string& client = "", Json sections = Json::array(),
                   const std::string& summary = "") {
  // The language and the client name go under document_meta, and an empty client stands for an
  // unknown one.
  return Json{{"summary", summary},
              {"sections", sections},
              {"document_meta", {{"language", language}, {"client_name", client}}}};
}

// The opening is matched by its start only, because the sentence goes on past this prefix.
const char* FI_OPENING_START = "Kiitämme mahdollisuudesta tarjota Zentrel Group Oy:n asiantuntijapalveluita";
const char* FI_CONTACT = "Annamme mielellämme lisätietoja tarjouksestamme. Yhteyshenkilönä toimii: Zentrel Group, "
                         "tarjoukset@zentrelgroup.fi.";

TEST(FrontMatter, IntroParagraphsByLanguageAndSource) {
  // Nothing but the opening and the contact sentence.
  std::vector<std::string> bare = build_intro_page_paragraphs({}, intro_payload("fi"));
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_TRUE(starts_with(bare[0], FI_OPENING_START));
  EXPECT_EQ(bare[1], FI_CONTACT);

  // English without a client thanks "your organisation"; with one, names it.
  std::vector<std::string> en = build_intro_page_paragraphs({}, intro_payload("en"));
  EXPECT_NE(en[0].find("in support of your organisation."), std::string::npos);
  EXPECT_EQ(en.back(),
            "We are happy to provide further information on our offer. Contact: Zentrel Group, "
            "tarjoukset@zentrelgroup.fi.");
  // A known client is named in the Swedish opening in place of the generic wording.
  EXPECT_NE(build_intro_page_paragraphs({}, intro_payload("sv", "Esbo stad"))[0].find("utvecklingen av Esbo stad."),
            std::string::npos);

  // Template texts: boilerplate, the old opening and the contact phrase go.
  std::vector<std::string> kept = build_intro_page_paragraphs(
      {"Zentrel Group Oy:n erikoisalaa ovat arvioinnit.", "  TYÖSSÄMME yhdistyvät tutkimuksen ja käytännön ",
       "Kiitämme mahdollisuudesta tarjota Zentrel Group Oy:n asiantuntijapalveluita.",
       "Annamme mielellämme lisätietoja tarjouksestamme.", "Zentrel Analytics tekee kyselyt.",
       "Toteutamme työn   huolella.", ""},
      intro_payload("fi", "", Json::array(), "Yhteenveto."));
  ASSERT_EQ(kept.size(), 4u);
  // Runs of spaces collapse into one.
  EXPECT_EQ(kept[1], "Toteutamme työn huolella.");
  // The payload summary follows the kept template texts, and the contact sentence always closes
  // the list.
  EXPECT_EQ(kept[2], "Yhteenveto.");
  EXPECT_EQ(kept[3], FI_CONTACT);

  // The summary chapter's first two paragraphs stand in for template texts;
  // with three paragraphs standing the payload summary is left out.
  Json sections = Json::array({offer_section("1. Tarjouksen yhteenveto", {"Eka.", "eka", "Toka.", "Kolmas."})});
  std::vector<std::string> from_summary =
      build_intro_page_paragraphs({}, intro_payload("fi", "", sections, "Payloadin yhteenveto."));
  // Index 0 is the opening. The payload summary is absent because the chapter paragraphs fill its
  // place.
  EXPECT_EQ(std::vector<std::string>(from_summary.begin() + 1, from_summary.end()),
            (std::vector<std::string>{"Eka.", "Toka.", FI_CONTACT}));
  // The summary chapter is also found by its Swedish title.
  Json sv_sections = Json::array({offer_section("1. Sammanfattning", {"Forsta."})});
  EXPECT_EQ(build_intro_page_paragraphs({}, intro_payload("sv", "", sv_sections))[1], "Forsta.");
}

TEST(FrontMatter, TemplateIntroOnlyInAFinnishOffer) {
  auto doc = DocxDocument::open(built_template());
  ASSERT_TRUE(doc);
  // A Finnish offer takes the sign-off and three paragraphs from the template's own intro.
  IntroPageCopy fi = extract_intro_page_copy(*doc, intro_payload("fi"));
  EXPECT_EQ(fi.signoff, "Yhteistyöterveisin, Zentrel Group Oy");
  ASSERT_EQ(fi.paragraphs.size(), 3u);
  EXPECT_EQ(fi.paragraphs[1],
            "Kiitämme mahdollisuudesta tarjota palveluitamme. Tarjouksemme kuvaa, miten toteutamme työn ja mitä se "
            "maksaa.");
  // Other languages use a localized sign-off and get only two paragraphs, with no template text.
  for (const char* language : {"en", "sv"}) {
    IntroPageCopy other = extract_intro_page_copy(*doc, intro_payload(language));
    EXPECT_EQ(other.signoff, language == std::string("en") ? "Kind regards," : "Vanliga halsningar,");
    ASSERT_EQ(other.paragraphs.size(), 2u);
  }
  // A template whose sign-off comes before the heading has no intro.
  auto reversed = test::doc_with_body(test::para_xml("Yhteistyöterveisin") + test::para_xml("Tarjouksemme") +
                                      test::para_xml("Teksti"));
  // When the sign-off comes before the heading, no intro is taken from the template, and the
  // sign-off is that line followed by a comma.
  EXPECT_EQ(extract_intro_page_copy(*reversed, intro_payload("fi")).signoff, "Yhteistyöterveisin,");
}

// A reviewed draft, as the front end sends it back.
Json export_payload(const std::string& language, const std::string& client = "Oulun kaupunki",
                    const std::string& title = "Kotona asumista tukevien palvelujen arviointi") {
  return Json{{"title", "Tarjous"},
              {"review_approved", true},
              {"summary", "Arvioimme palvelut."},
              {"document_meta",
               {{"procurement_title", title}, {"client_name", client}, {"language", language}}},
              {"procurement_brief", {{"mandatory_requirements", {"Alustava aikataulu", "Raportointi"}}}},
              {"sections", Json::array({offer_section("1. Tiivistelmä", {"Ensimmäinen lause. Toinen lause."}),
                                        offer_section("2.3 Menetelmät", {"Haastattelut."}),
                                        offer_section("4. Aikataulu", {"Kuusi kuukautta."})})}};
}

// Only top-level body paragraphs are read, so cell and text-box text is left out.
std::vector<std::string> texts_of(DocxDocument& doc) {
  std::vector<std::string> out;
  for (Paragraph p : body_paragraphs(doc)) out.push_back(paragraph_text(p));
  return out;
}

TEST(FrontMatter, ExportOpensWithTheCoverSectionThenContentsAndIntro) {
  for (const std::string language : {"fi", "en", "sv"}) {
    TempDir run("front_matter_" + language);
    // On success the result carries the output path; otherwise it carries an error message, which
    // is printed here.
    OfferExportResult result = generate_offer_docx_with_template(run.path, export_payload(language), built_template());
    ASSERT_TRUE(result.path) << result.error.value_or("");
    auto doc = DocxDocument::open(*result.path);
    ASSERT_TRUE(doc);
    const LocalizedFixedTexts& texts = localized_fixed_texts(language);

    // Page 1: the picture alone; its paragraph closes a section without
    // margins, header or footer; the contents heading follows directly.
    std::vector<pugi::xml_node> children = body_children(*doc);
    Paragraph cover{children[0]};
    ASSERT_TRUE(paragraph_has_drawing(cover)) << language;
    // The cover section ends with a w:sectPr inside the cover paragraph's properties.
    pugi::xml_node sect = cover.node.child("w:pPr").child("w:sectPr");
    ASSERT_TRUE(sect) << language;
    EXPECT_FALSE(sect.child("w:headerReference"));
    EXPECT_FALSE(sect.child("w:footerReference"));
    EXPECT_FALSE(sect.child("w:titlePg"));
    for (const char* edge : {"w:top", "w:right", "w:bottom", "w:left", "w:header", "w:footer", "w:gutter"})
      EXPECT_EQ(sect.child("w:pgMar").attribute(edge).as_int(-1), 0) << edge;
    EXPECT_EQ(paragraph_text(Paragraph{children[1]}), texts.toc_title) << language;
    EXPECT_TRUE(body_tables(*doc).size() >= 1);
    // There are two sections: the cover, then everything else.
    EXPECT_EQ(document_sections(*doc).size(), 2u);

    std::vector<std::string> body = texts_of(*doc);
    // at returns body.size() for a missing text, so order checks on absent texts can mislead; the
    // ASSERT below makes sure the intro title exists.
    auto at = [&](const std::string& t) { return std::find(body.begin(), body.end(), t) - body.begin(); };
    ASSERT_LT(at(texts.offer_intro_title), long(body.size())) << language;
    EXPECT_LT(at(texts.toc_title), at(texts.offer_intro_title));
    // The payload title "1. Tiivistelmä" is rendered as "1 Tiivistelmä", without the dot after the
    // number.
    EXPECT_LT(at(texts.offer_intro_title), at("1 Tiivistelmä"));
    // Finnish keeps the template's sign-off, and other languages use the localized one.
    std::string signoff = language == "fi" ? "Yhteistyöterveisin, Zentrel Group Oy" : texts.signoff;
    EXPECT_LT(at(texts.offer_intro_title), at(signoff)) << language;
    EXPECT_LT(at(signoff), at("1 Tiivistelmä")) << language;
    if (language != "fi") {
      // No Finnish front matter from the template.
      for (const char* finnish : {"Tarjouksen sisältö", "Tarjouksemme", "Tarjouksen yhteenveto",
                                  "Yhteistyöterveisin, Zentrel Group Oy", "Tähän tulee tarjouksen lyhyt yhteenveto.",
                                  "Alla on lueteltu tarjouspyynnön vaatimukset ja kohdat, joissa tarjouksemme vastaa "
                                  "niihin."})
        EXPECT_EQ(at(finnish), long(body.size())) << language << ": " << finnish;
      for (const std::string& t : body) EXPECT_EQ(t.find("Kiitämme"), std::string::npos) << t;
    }
    // The contents table: header row and one row per demanded item.
    Table toc = body_tables(*doc).front();
    // One header row plus the two mandatory requirements gives three rows.
    EXPECT_EQ(table_rows(toc).size(), 3u);
  }
}

TEST(FrontMatter, ChaptersCarryOutlineLevels) {
  TempDir run("outline_levels");
  OfferExportResult result = generate_offer_docx_with_template(run.path, export_payload("fi"), built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  auto doc = DocxDocument::open(*result.path);
  ASSERT_TRUE(doc);
  for (Paragraph p : body_paragraphs(*doc)) {
    std::string text = paragraph_text(p);
    if (text == "1 Tiivistelmä" || text == "4 Aikataulu") {
      EXPECT_EQ(paragraph_style_name(*doc, p), "Chapter Title");
      // Whole-number chapters get outline level 0, while "2.3 Menetelmät" below gets level 1.
      EXPECT_EQ(p.node.child("w:pPr").child("w:outlineLvl").attribute("w:val").as_int(-1), 0);
      // The display look stays on the run.
      EXPECT_EQ(std::string(p.node.select_node(".//w:rFonts").node().attribute("w:ascii").value()),
                "Mark Offc Extra Light");
    }
    if (text == "2.3 Menetelmät") {
      EXPECT_EQ(p.node.child("w:pPr").child("w:outlineLvl").attribute("w:val").as_int(-1), 1);
    }
  }
  // The template's chapter style is a first-level heading.
  pugi::xml_node style = doc->part_xml("word/styles.xml")
                             ->child("w:styles")
                             .find_child_by_attribute("w:style", "w:styleId", "ChapterTitle");
  // The template's ChapterTitle style is itself outline level 0.
  EXPECT_EQ(style.child("w:pPr").child("w:outlineLvl").attribute("w:val").as_int(-1), 0);
}

std::string header_or_footer_text(DocxDocument& doc, bool header) {
  Section s = final_section(doc);
  // Reads the final section's header or footer root and returns the text of its first paragraph.
  pugi::xml_node root = header ? section_header(doc, s) : section_footer(doc, s);
  return paragraph_text(child_paragraphs(root).front());
}

TEST(FrontMatter, HeaderAndFooterTextsFitTheirLine) {
  TempDir run("header_footer");
  std::string long_title;
  // Eight repetitions make a title far longer than the header line can hold.
  for (int i = 0; i < 8; ++i) long_title += "Kotona asumista tukevien palvelujen vaikuttavuuden arviointi ";
  OfferExportResult result =
      generate_offer_docx_with_template(run.path, export_payload("fi", "", long_title), built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  auto doc = DocxDocument::open(*result.path);
  ASSERT_TRUE(doc);
  std::string header = header_or_footer_text(*doc, true);
  // The header is the company name, two tabs, then the title.
  EXPECT_TRUE(starts_with(header, "Zentrel Group Oy\t\tKotona asumista")) << header;
  EXPECT_TRUE(ends_with(header, "…")) << header;
  // Lengths are counted in code points, because "…" and "ä" take several bytes in UTF-8.
  EXPECT_LT(cp_length(header), cp_length(long_title)) << header;
  // An unknown client is left out of the footer rather than a placeholder.
  std::string footer = header_or_footer_text(*doc, false);
  // With an empty client the client slot stays empty, but both tabs remain.
  EXPECT_EQ(footer, "\t\tZentrel Group, tarjoukset@zentrelgroup.fi");
  std::string xml = *doc->part_bytes("word/footer1.xml");
  // The template's client placeholder must not remain anywhere in the footer XML.
  EXPECT_EQ(xml.find("Asiakkaan nimi"), std::string::npos);

  // A short title and a known client stand whole, in the run's own format.
  TempDir run2("header_footer_short");
  result = generate_offer_docx_with_template(run2.path, export_payload("fi"), built_template());
  ASSERT_TRUE(result.path) << result.error.value_or("");
  doc = DocxDocument::open(*result.path);
  EXPECT_EQ(header_or_footer_text(*doc, true), "Zentrel Group Oy\t\tKotona asumista tukevien palvelujen arviointi");
  EXPECT_EQ(header_or_footer_text(*doc, false), "Oulun kaupunki\t\tZentrel Group, tarjoukset@zentrelgroup.fi");

  // The width in points is the first value in twips divided by 20, minus the second value, minus
  // 18: 9746 / 20 − 100 − 18 = 369.3.
  EXPECT_EQ(header_field_width_pt(9746, 100), 9746 / 20.0 - 100 - 18);
  // 2000 / 20 − 500 − 18 would be negative, so the result is held at a floor of 72.
  EXPECT_EQ(header_field_width_pt(2000, 500), 72);
}

TEST(FrontMatter, TableCoverIsFollowedByOnePageBreak) {
  TempDir dir("front_matter_legacy");
  auto doc = DocxDocument::open(built_template());
  ASSERT_TRUE(doc);
  Json payload = export_payload("en");
  // The anchor is the paragraph that holds the total-price placeholder.
  Paragraph anchor = find_body_paragraph(*doc, [](const std::string& t) { return contains(t, "[[HINTA_YHTEENSA]]"); });
  rebuild_offer_front_matter(*doc, payload, anchor, "Normal", Paragraph{});
  std::vector<pugi::xml_node> children = body_children(*doc);
  // On this path the cover is a table, not a picture paragraph.
  ASSERT_TRUE(is_table(children[0]));
  // The cover table, one page break, the contents heading.
  Paragraph page_break{children[1]};
  EXPECT_TRUE(paragraph_has_break(page_break));
  // The English contents heading comes right after the single page break.
  EXPECT_EQ(paragraph_text(Paragraph{children[2]}), "Offer contents");
  // Without an anchor nothing happens.
  auto untouched = DocxDocument::open(built_template());
  size_t before = body_children(*untouched).size();
  // A null anchor leaves the body unchanged, as the child count shows.
  rebuild_offer_front_matter(*untouched, payload, Paragraph{}, "Normal", Paragraph{});
  EXPECT_EQ(body_children(*untouched).size(), before);
}

}  // namespace
}  // namespace quor
