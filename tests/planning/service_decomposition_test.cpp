/*
 * Tests the helpers that describe service areas. They recognize a decomposition section title,
 * turn a scope item into a scope sentence, and match an area to a deliverable or goal for its
 * expected-result sentence. They also derive a heading and build area paragraphs for the survey,
 * service-assessment, impact, generic and scope-and-result cases. Finnish input is rewritten
 * grammatically into fixed sentence frames. English and Swedish use templates and refuse Finnish
 * source text, falling back to numbered generic wording. The paragraph tests pin the "N) heading."
 * opening and the number of sentences.
 */
#include "offer/planning/service_decomposition.h"

#include <gtest/gtest.h>

#include "offer/planning/service_area_paragraphs.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "tests/support/brief_fixture.h"

namespace quor {
namespace {

using test::brief_with;

// Every area built here has number 1; the paragraph builders take their display number as a
// separate argument.
ServiceArea area(std::string title, std::string description, std::string detail = "") {
  ServiceArea a;
  a.number = 1;
  a.title = std::move(title);
  a.description = std::move(description);
  a.detail = std::move(detail);
  return a;
}

// A title counts by a known section number or a decomposition name in Finnish, English or Swedish,
// with leading numbering and spaces ignored. A different number, a bare "Palvelu" or an empty
// title does not count.
TEST(DecompositionTitle, NumberOrNameInAnyLanguage) {
  for (std::string_view title : {"2.2 Lopputulokset", "Palvelun jäsennys", "3. Service decomposition",
                                 "Tjanstens uppdelning", " 2.2  Tjanstens struktur"}) {
    EXPECT_TRUE(is_decomposition_section_title(title)) << title;
  }
  for (std::string_view title : {"2.3 Menetelmät", "2. Palvelu", "Service structure", ""}) {
    EXPECT_FALSE(is_decomposition_section_title(title)) << title;
  }
}

// Finnish items lose a leading bullet and verb such as "Arvioidaan". A clause item gets a "miten"
// frame, and an object noun phrase is put into the partitive, with a verb chosen from its head
// word ("esteet" gives "tunnistetaan"). English and Swedish wrap the item in a template, and
// Finnish text in those languages gives an empty sentence, as does a lone dash.
TEST(ScopeSentence, FinnishRulesAndLocalizedTemplates) {
  struct Case {
    std::string text;
    std::string language;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Tuen kohdentaminen Eri Kunnissa.", "fi", "Tässä osa-alueessa tarkastellaan, miten tuki kohdentuu eri kunnissa."},
      {"Tunnettuuden alueelliset ja kielikohtaiset erot", "fi",
       "Tässä osa-alueessa tarkastellaan tunnettuuden alueellisia ja kielikohtaisia eroja."},
      {"Vapaan sivistystyön mahdollisuudet tunnetaan eri väestöryhmissä", "fi",
       "Tässä osa-alueessa tarkastellaan, miten hyvin vapaan sivistystyön mahdollisuudet tunnetaan eri "
       "väestöryhmissä."},
      {"Vapaan sivistystyön tunnettuus päätöksentekijöiden keskuudessa", "fi",
       "Tässä osa-alueessa tarkastellaan vapaan sivistystyön tunnettuutta päätöksentekijöiden keskuudessa."},
      {"Koulutukseen hakeutumisen esteet", "fi", "Tässä osa-alueessa tunnistetaan koulutukseen hakeutumisen esteitä."},
      {"Kuntien kehittämisen toimet", "fi", "Tässä osa-alueessa jäsennetään kuntien kehittämisen toimia."},
      {"- Arvioidaan Lain Toimivuutta.", "fi", "Tässä osa-alueessa tarkastellaan lain toimivuutta."},
      {"Selvitetään asiakasmäärät", "fi", "Tässä osa-alueessa tarkastelun kohteena on asiakasmäärät."},
      {"Perehdytään aineistoon", "fi", "Tässä osa-alueessa syvennytään aineistoon."},
      {"Kotihoidon nykytila", "fi", "Tässä osa-alueessa tarkastellaan kotihoidon nykytila."},
      {"• Regional demand is mapped.", "en", "This service area focuses on making sure that regional demand is mapped."},
      {"Regional demand is mapped", "sv", "I detta delomrade ligger tyngdpunkten pa att regional demand is mapped."},
      // A Finnish tender item never enters an English or Swedish sentence.
      {"Arvioidaan lain toimivuutta", "en", ""},
      {"Arvioidaan lain toimivuutta", "sv", ""},
      {" - ", "fi", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service_area_scope_sentence(c.text, c.language), c.expected) << c.text << " / " << c.language;
  }
}

// A deliverable or goal matches when it shares more than one token with the area; the match is
// lower-cased into the sentence. An "analyysi:" deliverable is rewritten to the elative plural.
// Without a match, signal words in the description pick a themed fallback, such as analysis, guide
// or network.
TEST(ExpectedResultSentence, MatchedDeliverablesAndFallbacks) {
  ProcurementBrief brief;
  brief.deliverables = {"Loppuraportti kotihoidon palvelujen vaikuttavuudesta ja kehittämistarpeista",
                        "Kirjallinen analyysi: tunnettuuden alueelliset ja kielikohtaiset erot",
                        "Hankinnan kokonaishinta kotihoidon palvelujen arvioinnista"};
  brief.client_goals = {"Tavoitteena on vahvistaa yhteistyötä", "Kehittämissuositukset asiakasohjauksen toimivuudesta"};
  struct Case {
    ServiceArea area;
    std::string language;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {area("Kotihoito", "Kotihoidon palvelujen vaikuttavuus"), "fi",
       "Tilaaja saa tästä osa-alueesta loppuraportti kotihoidon palvelujen vaikuttavuudesta ja kehittämistarpeista."},
      {area("Erot", "Tunnettuuden alueelliset ja kielikohtaiset erot"), "fi",
       "Tilaaja saa vertailukelpoisen analyysin tunnettuuden alueellisista ja kielikohtaisista eroista."},
      {area("Ohjaus", "Asiakasohjauksen toimivuudesta"), "fi",
       "Tilaaja saa tästä osa-alueesta kehittämissuositukset asiakasohjauksen toimivuudesta."},
      // One shared token is not a match; the themed fallbacks follow the signal words.
      {area("Kotihoito", "Kotihoidon arviointi"), "fi",
       "Osa-alueesta syntyy tilaajalle jäsennetty analyysi, jonka pohjalta voidaan tehdä perusteltuja "
       "johtopäätöksiä ja ratkaisuja."},
      {area("Opas", "Ohjeen laatiminen"), "fi",
       "Osa-alueesta syntyy tilaajalle käyttöön soveltuva, testattu ja selkeästi jäsennetty kokonaisuus."},
      {area("Yhteistyö", "Toimijaverkoston kokoaminen"), "sv",
       "Detta delomrade ger bestallaren ett strukturerat mellanresultat som stodjer beslutsfattandet och arbetets "
       "foljande steg."},
      // The Finnish deliverable matches but cannot stand in English: the English fallback.
      {area("Kotihoito", "Kotihoidon palvelujen vaikuttavuus"), "en",
       "This area produces a structured analysis that supports well-founded conclusions and decisions."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service_area_expected_result_sentence(c.area, brief, c.language, 1), c.expected)
        << c.area.description << " / " << c.language;
  }

  // English deliverables may stand in both English and Swedish sentences, unlike Finnish ones.
  ProcurementBrief english;
  english.deliverables = {"A final report on regional service demand"};
  EXPECT_EQ(service_area_expected_result_sentence(area("Demand", "Regional service demand"), english, "en", 1),
            "The client receives from this area a final report on regional service demand.");
  EXPECT_EQ(service_area_expected_result_sentence(area("Demand", "Regional service demand"), english, "sv", 1),
            "Som resultat av detta delomrade far bestallaren a final report on regional service demand.");
}

// The theme after "Kirjallinen analyysi:" decides the wording. "esteet" becomes elative
// "esteistä", and "toimet" switches the noun to a development proposal. "nykytila" is left in its
// original form.
TEST(ExpectedResultSentence, WrittenAnalysisRewrites) {
  struct Case {
    std::string deliverable;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Kirjallinen analyysi: koulutukseen hakeutumisen esteet",
       "Osa-alueesta syntyy tilaajalle kirjallinen analyysi koulutukseen hakeutumisen esteistä."},
      {"Kirjallinen analyysi: kotoutumispalvelujen kehittämisen toimet",
       "Osa-alueesta syntyy tilaajalle kehittämisesitys kotoutumispalvelujen kehittämisen toimista."},
      {"Kirjallinen analyysi: kotoutumispalvelujen kehittämisen nykytila.",
       "Osa-alueesta syntyy tilaajalle kirjallinen analyysi kotoutumispalvelujen kehittämisen nykytila."},
  };
  for (const Case& c : cases) {
    ProcurementBrief brief;
    brief.deliverables = {c.deliverable};
    const ServiceArea a = area("Palvelut", "Kotoutumispalvelujen kehittämisen esteet ja toimet hakeutumisen nykytila");
    EXPECT_EQ(service_area_expected_result_sentence(a, brief, "fi", 1), c.expected) << c.deliverable;
  }
}

// A themed summary such as law effects or regulatory interfaces maps to a fixed label. Otherwise a
// noun-phrase title is used, and a title ending in a bare genitive falls back to the summary.
TEST(GenericAssessmentHeading, ThemedLabelsTitleOrSummary) {
  EXPECT_EQ(generic_assessment_heading("x", "Lain säännösten vaikutukset toimijoihin"),
            "Lain säännösten toimivuus ja vaikutukset");
  EXPECT_EQ(generic_assessment_heading("x", "Rajapinta rakentamislakiin ja alueidenkäyttölakiin"),
            "Sääntelyn rajapinnat ja soveltaminen");
  EXPECT_EQ(generic_assessment_heading("Kuntien ja järjestöjen yhteistyön muodot", "Yhteistyö"),
            "Kuntien ja järjestöjen yhteistyön muodot");
  // A bare genitive title is not a heading.
  EXPECT_EQ(generic_assessment_heading("Kuntien ja järjestöjen eri velvollisuuksien", "Yhteistyön muodot"),
            "Yhteistyön muodot");
  // The object phrase is the summary lower-cased, put into the partitive word by word, and
  // stripped of its final period.
  EXPECT_EQ(generic_assessment_object_phrase("Suojelun toteutumisen haasteet ja lain toimivuus."),
            "suojelun toteutumisen haasteita ja lain toimivuutta");
  EXPECT_EQ(generic_assessment_object_phrase("Sääntelyn selkeys, rajapinta ja soveltaminen"),
            "sääntelyn selkeyttä, rajapintaa ja soveltamista");
}

// Counts sentences with the shared `split_sentences` helper.
size_t sentence_count(const std::string& paragraph) { return split_sentences(paragraph).size(); }

// The Finnish survey paragraph derives a heading from the description's theme and has four
// sentences. In English it drops both the Finnish heading and the description, leaving only the
// numbered generic form.
TEST(AreaParagraphs, FinnishThemesAndShortLocalizedTemplates) {
  const ServiceArea survey = area("Päätöksentekijät", "Vapaan sivistystyön tunnettuus päätöksentekijöiden keskuudessa");
  const std::string fi = build_survey_service_area_paragraph(survey, 3, "fi");
  EXPECT_TRUE(starts_with(fi, "3) Tunnettuus päätöksentekijöiden keskuudessa. Tässä osa-alueessa tarkastellaan, "
                              "millainen kuva vapaan sivistystyön"))
      << fi;
  EXPECT_EQ(sentence_count(fi), 4u);
  // The Finnish label heading and the Finnish description stay out of English.
  EXPECT_EQ(build_survey_service_area_paragraph(survey, 3, "en"),
            "3) Service area 3. This area produces a structured intermediate output that supports decision-making "
            "and the next steps of the work.");

  const ServiceArea service = area("Ohjaamo", "Ohjaamo: matalan kynnyksen palvelu alle 30-vuotiaille");
  const std::string youth = build_service_assessment_area_paragraph(service, 2, "fi");
  EXPECT_TRUE(starts_with(youth, "2) Ohjaamo. Ohjaamo-toiminnan osalta")) << youth;
  EXPECT_EQ(sentence_count(youth), 5u);
  EXPECT_EQ(build_service_assessment_area_paragraph(area("Youth guidance", "Low-threshold guidance"), 1, "en"),
            "1) Youth guidance. This service area assesses the current operating model, target groups and role of "
            "youth guidance within the broader service system. This area produces a structured analysis of Youth "
            "guidance and the related development needs.");
  // A description with no recognized theme still produces the default service-assessment wording
  // around the area name.
  const std::string fallback_default = build_service_assessment_area_paragraph(area("Kotihoito", "Kotihoito"), 1, "fi");
  EXPECT_NE(fallback_default.find("Tässä osa-alueessa arvioidaan kotihoito nykyinen palvelulupaus"), std::string::npos);

  // An impact paragraph has six sentences, and a non-empty detail adds a seventh that names the
  // detail lower-cased.
  const ServiceArea impact = area("Aluetalous ja työllisyys.", "Aluetalous ja työllisyys.");
  EXPECT_EQ(sentence_count(build_impact_assessment_area_paragraph(impact, 1, "fi")), 6u);
  ServiceArea detailed = impact;
  detailed.detail = "Vaikutukset yritysten toimintaedellytyksiin.";
  const std::string seven = build_impact_assessment_area_paragraph(detailed, 1, "fi");
  EXPECT_EQ(sentence_count(seven), 7u);
  EXPECT_NE(seven.find("seuraavaan vaikutusulottuvuuteen: vaikutukset yritysten toimintaedellytyksiin."),
            std::string::npos);
  EXPECT_EQ(build_impact_assessment_area_paragraph(impact, 1, "sv"),
            "1) Delomrade 1. I detta delomrade bedoms delomradet som en central effektdimension i uppdraget. "
            "Analysen gor synligt hur de granskade forandringarna paverkar regionen, servicesystemet och de "
            "langsiktiga utvecklingsforutsattningarna.");

  const ServiceArea law = area("x", "Lain soveltamiseen liittyvät haasteet");
  const std::string generic = build_generic_assessment_area_paragraph(law, 1, "fi", nullptr);
  EXPECT_TRUE(starts_with(generic, "1) Lain soveltamisen haasteet. Tässä osa-alueessa tarkastellaan lain "
                                   "soveltamiseen liittyviä haasteita."))
      << generic;
  EXPECT_EQ(sentence_count(generic), 5u);
  // Given the brief from `brief_with` with two impact themes, the generic builder returns exactly
  // the impact paragraph; with `nullptr` it uses the generic five-sentence form.
  const ProcurementBrief impact_brief = brief_with({"Aluetalous ja työllisyys", "Elinvoima ja investoinnit"});
  EXPECT_EQ(build_generic_assessment_area_paragraph(law, 1, "fi", &impact_brief),
            build_impact_assessment_area_paragraph(law, 1, "fi"));
}

// The scope-and-result paragraph is the heading, then the scope sentence, then the expected-result
// sentence. In English the Finnish scope is dropped and only the fallback result remains.
TEST(AreaParagraphs, ScopeAndResultForm) {
  ProcurementBrief brief;
  brief.deliverables = {"Raportti asiakasohjauksen toimivuutta ja kehittämistarpeita koskevista havainnoista"};
  const ServiceArea a = area("Asiakasohjaus", "Arvioidaan asiakasohjauksen toimivuutta ja kehittämistarpeita");
  EXPECT_EQ(build_scope_and_result_area_paragraph(a, 2, "fi", brief),
            "2) Asiakasohjaus. Tässä osa-alueessa tarkastellaan asiakasohjauksen toimivuutta ja kehittämistarpeita. "
            "Tilaaja saa tästä osa-alueesta raportti asiakasohjauksen toimivuutta ja kehittämistarpeita koskevista "
            "havainnoista.");
  EXPECT_EQ(build_scope_and_result_area_paragraph(a, 2, "en", brief),
            "2) Service area 2. This area produces a structured analysis that supports well-founded conclusions and "
            "decisions.");
}

}  // namespace
}  // namespace quor
