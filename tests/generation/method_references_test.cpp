/*
 * Tests curated method references: the tables of sources and phrases, recognition of
 * reference-list titles, selection of sources from signal words in the payload text, the fragment
 * cap on that text, and add_reference_layer. The layer appends one method paragraph to the first
 * methods section and replaces any reference list with a new one at the end; the selected sources
 * drive both the paragraph's clauses and the citation list. Running the layer twice still yields
 * one method paragraph and one list, and a payload with no signal words comes back unchanged with
 * no note.
 */
#include "offer/generation/method_references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor {
namespace {

// Collects source ids in selection order, so comparisons also check the order.
std::vector<std::string> ids(const std::vector<CuratedReferenceSource>& sources) {
  std::vector<std::string> out;
  for (const CuratedReferenceSource& s : sources) out.emplace_back(s.id);
  return out;
}

Json section(const std::string& title, const std::vector<std::string>& paragraphs) {
  return Json{{"title", title}, {"paragraphs", paragraphs}, {"evidence_refs", Json::array()}};
}

Json payload_with(const std::vector<Json>& sections) {
  return Json{{"title", "Tarjous"}, {"summary", ""}, {"sections", sections}};
}

// Passed for both JSON arguments besides the payload, so only the payload's text supplies signals.
const Json kEmpty = Json::object();

// Later tests index the tables by position (citations 1, 2, 4 and 5, phrases 0 to 2), so these
// checks pin the order those tests depend on.
TEST(MethodReferences, TablesHoldTheCuratedSources) {
  ASSERT_EQ(CURATED_REFERENCE_SOURCES.size(), 9u);
  EXPECT_EQ(CURATED_REFERENCE_SOURCES[0].id, "oecd_dac_2019");
  EXPECT_EQ(CURATED_REFERENCE_SOURCES[3].signals[7], "statfin");
  EXPECT_EQ(CURATED_REFERENCE_SOURCES[8].id, "case_study_research");
  EXPECT_EQ(METHOD_REFERENCE_PHRASES.size(), 7u);
  EXPECT_EQ(METHOD_REFERENCE_PHRASES[0].id, "tailored_design_surveys");
  EXPECT_EQ(METHOD_REFERENCE_PHRASES[5].sv, "tolkningen beaktar relationen mellan kontext, mekanism och resultat");
  for (const CuratedReferenceSource& s : CURATED_REFERENCE_SOURCES) EXPECT_FALSE(s.citation.empty()) << s.id;
}

TEST(MethodReferences, ReferenceListTitles) {
  struct Case {
    const char* title;
    bool list;
  };
  // Case, surrounding blanks and missing diacritics are ignored, and a leading number with or
  // without a blank is allowed; "9.Källor ja liitteet" counts while "Lähteet ja viitteet" does
  // not, and a longer word that starts with a list title does not count.
  for (const Case& c : std::vector<Case>{{"Lähteet", true},
                                         {" lahteet ", true},
                                         {"References", true},
                                         {"Kallor", true},
                                         {"7. Lähteet", true},
                                         {"8 References", true},
                                         {"9.Källor ja liitteet", true},
                                         {"Lähteet ja viitteet", false},
                                         {"7. Lähteetön arvio", false},
                                         {"2.3 Menetelmät", false},
                                         {"", false}}) {
    EXPECT_EQ(is_reference_section_title(c.title), c.list) << c.title;
  }
  // An unknown language falls back to the Finnish title.
  EXPECT_EQ(reference_section_title("en"), "References");
  EXPECT_EQ(reference_section_title("sv"), "Källor");
  EXPECT_EQ(reference_section_title("de"), "Lähteet");
}

TEST(MethodReferences, SelectionFollowsTheSignalWords) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
  };
  // Survey and interview words pick three sources, a report word alone picks one, and no signal
  // picks none; the fourth case shows a signal can match inside longer words.
  std::vector<Case> cases = {
      {"survey and interviews",
       "Toteutamme kyselyn ja haastattelut.",
       {"tailored_design_surveys", "mixed_methods_design", "content_analysis_methodology"}},
      {"a report only", "Selvitys laaditaan kevään aikana.", {"utilization_focused_evaluation"}},
      {"nothing", "Tarjous laaditaan kevään aikana.", {}},
      {"a plain substring", "Pirkkalan kuntayhtymä.", {"tilastokeskus_statfin"}},
      {"interviewing and a survey",
       "Kysely ja haastatteluaineisto",  // haastattel + kysely
       {"tailored_design_surveys", "mixed_methods_design", "content_analysis_methodology"}},
  };
  for (const Case& c : cases) {
    Json payload = payload_with({section("2.3 Menetelmät", {c.text})});
    EXPECT_EQ(ids(select_curated_references(payload, kEmpty, kEmpty, "fi")), c.ids) << c.name;
  }
  // An interviewing stem is no interview signal of its own.
  Json stems = payload_with({section("Osio", {"kysely ja haastattelemalla"})});
  // Here the content-analysis source drops out while the survey and mixed-methods sources stay.
  EXPECT_EQ(ids(select_curated_references(stems, kEmpty, kEmpty, "fi")),
            (std::vector<std::string>{"tailored_design_surveys", "mixed_methods_design"}));
}

TEST(MethodReferences, SignalTextSharesOneFragmentLimit) {
  Json payload = payload_with({});
  // Two hundred titled sections fill the shared fragment limit before the brief is read, so
  // "kysely" from the brief is absent; with no sections it appears.
  for (int i = 0; i < 200; ++i) payload["sections"].push_back(section("Osio " + std::to_string(i), {}));
  Json brief = {{"procurement_object", "kysely"}};
  EXPECT_EQ(reference_signal_text(payload, brief, kEmpty).find("kysely"), std::string::npos);
  EXPECT_NE(reference_signal_text(payload_with({}), brief, kEmpty).find("kysely"), std::string::npos);
  std::vector<std::string> fragments;
  // Fragments are trimmed with inner blanks collapsed, arrays are walked, and numbers, booleans
  // and empty strings are skipped.
  collect_reference_signal_fragments(Json{{"a", " Yksi  kaksi "}, {"b", {1, true, "", "Kolme"}}}, fragments);
  EXPECT_EQ(fragments, (std::vector<std::string>{"Yksi kaksi", "Kolme"}));
}

TEST(MethodReferences, LayerAddsOneParagraphAndOneFreshList) {
  // The old list comes first and the methods section holds a blank paragraph, so the test sees
  // removal, reordering and cleanup at once.
  Json payload = payload_with({section("9. Lähteet", {"Vanha lähde."}), section("1. Yhteenveto", {"Yhteenveto."}),
                               section("2.3 Menetelmät", {"Kysely ja haastattelut toteutetaan.", " "}),
                               section("2.3.1 Menetelmien tarkennus", {"Lisää menetelmistä."})});
  auto [once, notes] = add_reference_layer(payload, kEmpty, kEmpty, "fi");
  // The note reports how many sources were selected.
  EXPECT_EQ(notes, std::vector<std::string>{"Kuratoitu lähdekerros lisättiin (3 lähdettä)."});
  const Json& sections = once["sections"];
  ASSERT_EQ(sections.size(), 4u);
  // The old list is removed, so the remaining sections shift up by one.
  EXPECT_EQ(sections[0]["title"], "1. Yhteenveto");
  EXPECT_EQ(sections[1]["title"], "2.3 Menetelmät");
  // The blank paragraph is gone and the new one follows the existing text, joining the first three
  // phrases with semicolons and ending with a period.
  EXPECT_EQ(sections[1]["paragraphs"],
            Json::array({"Kysely ja haastattelut toteutetaan.",
                         "Menetelmävalintojen teoreettinen perusta tehdään näkyväksi, jotta tilaaja voi arvioida "
                         "paitsi mitä tehdään, myös miksi valitut ratkaisut soveltuvat juuri tähän toimeksiantoon. "
                         "Käytännössä tämä tarkoittaa, että " +
                             std::string(METHOD_REFERENCE_PHRASES[0].fi) + "; " +
                             std::string(METHOD_REFERENCE_PHRASES[1].fi) + "; " +
                             std::string(METHOD_REFERENCE_PHRASES[2].fi) + "."}));
  EXPECT_EQ(sections[2]["paragraphs"], Json::array({"Lisää menetelmistä."}));  // later methods sections untouched
  // The fresh list goes last and holds the citations of the selected sources in table order, with
  // an empty evidence_refs list.
  EXPECT_EQ(sections[3]["title"], "Lähteet");
  EXPECT_EQ(sections[3]["paragraphs"],
            Json::array({CURATED_REFERENCE_SOURCES[2].citation, CURATED_REFERENCE_SOURCES[4].citation,
                         CURATED_REFERENCE_SOURCES[5].citation}));
  EXPECT_EQ(sections[3]["evidence_refs"], Json::array());

  // Again: still one method paragraph and one list.
  auto [twice, again] = add_reference_layer(once, kEmpty, kEmpty, "fi");
  size_t method_paragraphs = 0;
  size_t lists = 0;
  for (const Json& s : twice["sections"]) {
    if (is_reference_section_title(json_text(s, "title"))) ++lists;
    for (const Json& p : s["paragraphs"]) {
      // A paragraph that starts with the first marker is the method paragraph, which is how the
      // count detects duplicates.
      if (p.get<std::string>().starts_with(METHOD_REFERENCE_MARKERS[0])) ++method_paragraphs;
    }
  }
  EXPECT_EQ(method_paragraphs, 1u);
  EXPECT_EQ(lists, 1u);
  EXPECT_EQ(twice["sections"].size(), 4u);
}

TEST(MethodReferences, ParagraphLimitsAndSourcesWithoutClauses) {
  // Every signal at once: eight sources, five clauses.
  std::string all;
  for (const CuratedReferenceSource& s : CURATED_REFERENCE_SOURCES) all += std::string(s.signals[0]) + " ";
  Json payload = payload_with({section("2.3 Methods", {all})});
  std::vector<CuratedReferenceSource> selected = select_curated_references(payload, kEmpty, kEmpty, "en");
  EXPECT_EQ(selected.size(), 8u);
  EXPECT_EQ(method_reference_phrases(selected, "en").size(), 5u);
  auto [layered, notes] = add_reference_layer(payload, kEmpty, kEmpty, "en");
  EXPECT_EQ(layered["sections"].back()["title"], "References");
  EXPECT_EQ(layered["sections"].back()["paragraphs"].size(), 8u);
  // Index 1 is the added method paragraph, after the section's original text.
  std::string paragraph = layered["sections"][0]["paragraphs"][1].get<std::string>();
  EXPECT_TRUE(paragraph.starts_with("The theoretical basis for the methodological choices is made explicit"));

  // A report alone: one citation and no method paragraph.
  Json report = payload_with({section("2.3 Menetelmät", {"Selvitys tehdään."})});
  auto [plain, plain_notes] = add_reference_layer(report, kEmpty, kEmpty, "sv");
  EXPECT_EQ(plain["sections"][0]["paragraphs"], Json::array({"Selvitys tehdään."}));
  EXPECT_EQ(plain["sections"][1]["title"], "Källor");
  EXPECT_EQ(plain["sections"][1]["paragraphs"], Json::array({CURATED_REFERENCE_SOURCES[1].citation}));
  // Source 1 alone has no clause, so the builder returns an empty string and the layer adds only
  // the citation list.
  EXPECT_EQ(build_method_reference_paragraph({CURATED_REFERENCE_SOURCES[1]}, "fi"), "");

  // Nothing selected: unchanged, no note.
  Json quiet = payload_with({section("2.3 Menetelmät", {"Tarjous."})});
  auto [same, none] = add_reference_layer(quiet, kEmpty, kEmpty, "fi");
  // With nothing selected the payload compares equal and no note is added.
  EXPECT_EQ(same, quiet);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quor
