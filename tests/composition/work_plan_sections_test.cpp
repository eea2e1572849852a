/*
 * Tests the work-plan builders and compactors. They cut paragraphs to whole leading sentences
 * under limits that depend on the page count, compact sections under the brief's page limit, and
 * trim chapter-2 sections at export. They also cover the five-field work package section and the
 * generic and case-specific forms of the 2.4 overview. The sentences helper makes ASCII sentences
 * of known length, so byte counts equal code-point counts and the limits can be worked out by
 * hand. Page limits from 1 to 4 cut text, while none, 0, 5 and above leave it whole.
 */
#include "offer/composition/work_plan_sections.h"

#include <gtest/gtest.h>

#include "offer/planning/case_work_packages.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "tests/support/brief_fixture.h"

namespace quor {
namespace {

// n sentences of about `length` characters each.
std::string sentences(int n, size_t length = 100) {
  // With the default length of 100, "Lause 1 kertoo" (14 chars) grows by " asiaa" until size + 1
  // >= 100. That takes 15 steps, reaching 104, and the period makes 105. Sentences are joined by
  // single spaces.
  std::string out;
  for (int i = 1; i <= n; ++i) {
    std::string sentence = "Lause " + std::to_string(i) + " kertoo";
    while (sentence.size() + 1 < length) sentence += " asiaa";
    if (!out.empty()) out += ' ';
    out += sentence + ".";
  }
  return out;
}

size_t sentence_count(const std::string& text) { return split_sentences(text).size(); }

// Intro paragraphs get tighter character limits than body paragraphs, for example 360 against 460
// at three pages. With 105-character sentences, three of them fill 317 code points, which fits
// 360, while four (423) would not.
TEST(WorkPlanCompaction, ParagraphLimitsByPageCount) {
  const std::string text = sentences(6);
  struct Case {
    std::optional<int> pages;
    bool intro;
    size_t max_sentences;
    size_t max_chars;
  };
  for (const Case& c : std::vector<Case>{{1, false, 2, 260},
                                         {2, true, 2, 220},
                                         {3, true, 3, 360},
                                         {3, false, 3, 460},
                                         {4, false, 4, 560},
                                         {4, true, 4, 420}}) {
    // All pages values in this table are set, so *c.pages is defined.
    SCOPED_TRACE(testing::Message() << "pages " << *c.pages << " intro " << c.intro);
    const std::string out = compact_paragraph_for_work_plan(text, c.pages, c.intro);
    EXPECT_LE(sentence_count(out), c.max_sentences);
    EXPECT_LE(cp_length(out), c.max_chars);
    // The result must be a prefix of the input made of whole sentences, and at least two are
    // always kept.
    EXPECT_EQ(text.rfind(out, 0), 0u) << "whole sentences from the start";
    EXPECT_GE(sentence_count(out), 2u);
  }
  // Without a limit in the 1 to 4 range the paragraph is only trimmed of the surrounding
  // whitespace.
  for (std::optional<int> none : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{5},
                                  std::optional<int>{12}}) {
    EXPECT_EQ(compact_paragraph_for_work_plan("  " + text + "\n", none, true), text);
  }
  // A long first sentence stays whole; only what follows is dropped.
  const std::string long_first = sentences(1, 600) + " Toinen lause.";
  // The first sentence alone is over 600 characters, far past the 260 limit, yet it is kept whole
  // and only the second sentence is dropped.
  EXPECT_EQ(compact_paragraph_for_work_plan(long_first, 2, false), sentences(1, 600));
}

// At three pages the empty paragraph is dropped. The first paragraph gets the 360 intro limit and
// the second keeps three sentences (317 characters, under 460). Evidence refs are carried over.
TEST(WorkPlanCompaction, SectionFollowsTheBriefsLimit) {
  OfferSection section{"2.3 Menetelmät", {sentences(5), "", sentences(5)}, {"E1"}};
  ProcurementBrief brief;
  brief.work_plan_page_limit = 3;
  OfferSection compacted = compact_section_for_work_plan(section, &brief);
  ASSERT_EQ(compacted.paragraphs.size(), 2u);
  EXPECT_LE(cp_length(compacted.paragraphs[0]), 360u);
  EXPECT_EQ(sentence_count(compacted.paragraphs[1]), 3u);
  EXPECT_EQ(compacted.evidence_refs, section.evidence_refs);

  brief.work_plan_page_limit = 5;
  // At five pages, or with no brief, the section comes back unchanged, empty paragraph included.
  EXPECT_EQ(compact_section_for_work_plan(section, &brief), section);
  EXPECT_EQ(compact_section_for_work_plan(section, nullptr), section);
}

// The whitespace-only paragraph is always dropped, so untouched titles keep four paragraphs.
// Titles from "2." to "2.4" keep fewer paragraphs and sentences as the page count falls. Work
// package sections, chapter 3, five pages and no limit leave the sentences whole.
TEST(WorkPlanCompaction, ExportCutsChapterTwoOnly) {
  const std::vector<std::string> paragraphs = {sentences(4), "  ", sentences(4), sentences(4), sentences(4)};
  struct Case {
    std::string title;
    std::optional<int> pages;
    size_t kept;
    size_t max_sentences;  // 0: untouched
  };
  for (const Case& c : std::vector<Case>{{"2. Toteutussuunnitelma", 3, 1, 2},
                                         {"2.1 Lähtökohdat", 4, 2, 4},
                                         {"2.2 Palvelun jäsennys", 3, 2, 2},
                                         {"2.2 Palvelun jäsennys", 4, 3, 4},
                                         {"2.3 Menetelmät", 2, 2, 2},
                                         {"2.4 Työpaketit", 4, 1, 4},
                                         {"Työpaketti 2: Tiedonkeruu", 2, 4, 0},
                                         {"3. Lopputulokset", 2, 4, 0},
                                         {"2.2 Palvelun jäsennys", 5, 4, 0},
                                         {"2.2 Palvelun jäsennys", std::nullopt, 4, 0}}) {
    SCOPED_TRACE(c.title);
    const auto out = compact_export_work_plan_section_paragraphs(c.title, paragraphs, c.pages);
    ASSERT_EQ(out.size(), c.kept);
    for (const std::string& p : out) {
      if (c.max_sentences) {
        EXPECT_LE(sentence_count(p), c.max_sentences);
      } else {
        EXPECT_EQ(p, sentences(4));
      }
    }
  }
  // Under 3 pages the first paragraph has the 2-page intro limit.
  const auto out = compact_export_work_plan_section_paragraphs("2.3 Menetelmät", {sentences(4, 150)}, 3);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(sentence_count(out[0]), 1u);
}

WorkPackage package(std::string title, std::vector<std::string> bullets = {}) {
  WorkPackage p;
  p.title = std::move(title);
  p.purpose = "selvittää palvelujen nykytilan";
  p.scope_bullets = std::move(bullets);
  p.deliverable = "nykytilaraportti";
  p.schedule = "Maaliskuu 2027 - Huhtikuu 2027";
  p.resources = "Projektipäällikkö, Tutkija";
  return p;
}

// The double space in the title collapses. A bullet that has its own "•" keeps it, and the others
// get "- ". The purpose and deliverable are put into fixed Finnish sentences ending with a period,
// and the schedule is copied as is.
TEST(WorkPackageSection, FiveFieldLayout) {
  const OfferSection s = build_work_package_section_from_plan(
      package("Työpaketti 2:  Tiedonkeruu", {"• Haastattelut", "Kysely kotihoidon asiakkaille"}), "fi",
      std::nullopt);
  EXPECT_EQ(s.title, "Työpaketti 2: Tiedonkeruu");
  ASSERT_EQ(s.paragraphs.size(), 7u);
  EXPECT_EQ(s.paragraphs[0], "Tavoite: Työpaketin tavoitteena on selvittää palvelujen nykytilan.");
  EXPECT_EQ(s.paragraphs[1], "Sisältö:");
  EXPECT_EQ(s.paragraphs[2], "• Haastattelut");
  EXPECT_EQ(s.paragraphs[3], "- Kysely kotihoidon asiakkaille");
  EXPECT_EQ(s.paragraphs[4], "Tuotos: Työpaketin konkreettinen tuotos on nykytilaraportti.");
  EXPECT_EQ(s.paragraphs[5], "Aikataulu: Maaliskuu 2027 - Huhtikuu 2027");
  EXPECT_EQ(s.paragraphs[6].rfind("Resurssit: Projektipäällikkö, Tutkija", 0), 0u);
  EXPECT_TRUE(s.evidence_refs.empty());

  // No bullets, no fields: dashes; labels of the language.
  WorkPackage empty;
  empty.title = "Work package 1: Start";
  const OfferSection en = build_work_package_section_from_plan(empty, "en", std::nullopt);
  EXPECT_EQ(en.paragraphs, (std::vector<std::string>{"Objective: -", "Content: -", "Deliverable: -",
                                                     "Schedule: -", "Resources: -"}));
  const OfferSection sv = build_work_package_section_from_plan(empty, "sv", std::nullopt);
  EXPECT_EQ(sv.paragraphs.front(), "Mal: -");
}

// A limit of 4 keeps two of the five bullets, while 5 or no limit keeps all five. Bullets are
// counted by their "- " prefix.
TEST(WorkPackageSection, PageLimitKeepsTwoBullets) {
  const WorkPackage p = package("Työpaketti 1: Aloitus", {"Yksi", "Kaksi", "Kolme", "Neljä", "Viisi"});
  auto bullets = [](const OfferSection& s) {
    size_t n = 0;
    for (const std::string& para : s.paragraphs) n += starts_with(para, "- ");
    return n;
  };
  EXPECT_EQ(bullets(build_work_package_section_from_plan(p, "fi", 4)), 2u);
  EXPECT_EQ(bullets(build_work_package_section_from_plan(p, "fi", 5)), 5u);
  EXPECT_EQ(bullets(build_work_package_section_from_plan(p, "fi", std::nullopt)), 5u);
}

OfferPlan plan_of(std::vector<WorkPackage> packages) {
  OfferPlan plan;
  plan.operational_work_packages = std::move(packages);
  return plan;
}

using test::brief_with;

// An empty plan yields no overview. The generic form is an opening, one paragraph per package and
// a closing, so four packages give six. The first package names no predecessor, package 3 builds
// on package 2, and package 4 names its listed dependency, package 1, in place of its predecessor.
TEST(WorkPackageOverview, GenericChainRefersToThePredecessor) {
  EXPECT_FALSE(build_work_package_overview_section_from_plan(OfferPlan{}, "fi", nullptr));

  WorkPackage third = package("Työpaketti 3: Analyysi");
  WorkPackage fourth = package("Työpaketti 4: Raportointi");
  fourth.dependencies = {"Työpaketti 1: Aloitus", "Työpaketti 1: Aloitus"};
  const OfferPlan plan =
      plan_of({package("Työpaketti 1: Aloitus"), package("Työpaketti 2: Aineistot"), third, fourth});
  const auto section = build_work_package_overview_section_from_plan(plan, "fi", nullptr);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->title, section_title("fi", "2.4.work_packages"));
  ASSERT_EQ(section->paragraphs.size(), 6u);
  EXPECT_EQ(section->paragraphs[0].rfind("Olemme jäsentäneet toimeksiannon peräkkäisiksi työpaketeiksi", 0), 0u);
  EXPECT_EQ(section->paragraphs[1].find("Se rakentuu"), std::string::npos);
  EXPECT_TRUE(ends_with(section->paragraphs[3], "Se rakentuu Työpaketti 2:n tuottaman perustan varaan."));
  EXPECT_TRUE(ends_with(section->paragraphs[4], "Se rakentuu Työpaketti 1:n tuottaman perustan varaan."));
  EXPECT_EQ(section->paragraphs[5].rfind("Työpakettiketju tekee päätöspisteet", 0), 0u);

  const auto english = build_work_package_overview_section_from_plan(plan, "en", nullptr);
  EXPECT_EQ(english->title, section_title("en", "2.4.work_packages"));
  EXPECT_TRUE(ends_with(english->paragraphs[3], "It builds on the outputs of Work package 2."));
}

// The brief's topics choose the case. The survey and impact forms give four paragraphs for three
// packages, against five for the generic form. The governance form applies only when there are at
// least five packages: six packages give seven paragraphs, four fall back to the generic six, and
// the orthodox builder returns nothing.
TEST(WorkPackageOverview, CaseVariants) {
  const ProcurementBrief survey = brief_with({"Tunnettuutta mitataan eri väestöryhmissä."});
  const ProcurementBrief impact = brief_with({"Aluetalous, työllisyys ja elinvoima", "Laki ja sääntely"});
  const ProcurementBrief governance =
      brief_with({"Kirkon keskushallinnon ja palvelukeskustoiminnan arviointi", "Seurakuntien tarpeet"});
  const OfferPlan three = plan_of({package("Työpaketti 1: Aloitus"), package("Työpaketti 2: Kotihoito."),
                                   package("Työpaketti 3: Raportointi")});

  struct Case {
    const ProcurementBrief* brief;
    std::string language;
    std::string opening;
  };
  for (const Case& c : std::vector<Case>{
           {&survey, "fi", "Työpaketit on rakennettu niin, että selvitys etenee yhteisen tutkimusasetelman täsmentämisestä"},
           {&survey, "en", "The work packages are designed to move from analytical framing to empirical evidence"},
           {&survey, "sv", "Arbetspaketen ar utformade sa att arbetet ror sig fran analytisk avgransning"},
           {&impact, "fi", "Työpaketit on rakennettu yhdeksi vaikutusarvioinnin toteutusketjuksi"},
           {&impact, "en", "The work packages are structured as one coherent impact-assessment chain"},
           {&impact, "sv", "Arbetspaketen ar strukturerade som en sammanhallen konsekvensbedomningskedja"},
       }) {
    SCOPED_TRACE(c.opening);
    const auto section = build_work_package_overview_section_from_plan(three, c.language, c.brief);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->paragraphs.size(), 4u);
    EXPECT_EQ(section->paragraphs[0].rfind(c.opening, 0), 0u);
  }
  // Without a brief the cases are not tested.
  EXPECT_EQ(build_work_package_overview_section_from_plan(three, "fi", nullptr)->paragraphs.size(), 5u);

  // Governance assessment: the five-package variant only from five packages.
  std::vector<WorkPackage> packages;
  for (int i = 1; i <= 6; ++i) packages.push_back(package("Työpaketti " + std::to_string(i) + ": Vaihe"));
  const auto five = build_work_package_overview_section_from_plan(plan_of(packages), "fi", &governance);
  ASSERT_EQ(five->paragraphs.size(), 7u);
  EXPECT_EQ(five->paragraphs[0].rfind("Olemme jäsentäneet toimeksiannon viiteen peräkkäiseen työpakettiin", 0), 0u);
  EXPECT_EQ(five->paragraphs[2],
            "Työpaketti 2: Vaihe muodostaa faktapohjan keskushallinnon ja taloushallinnon nykytilan arvioinnille.");
  packages.resize(4);
  const auto four = build_work_package_overview_section_from_plan(plan_of(packages), "fi", &governance);
  EXPECT_EQ(four->paragraphs.size(), 6u);
  EXPECT_EQ(four->paragraphs[0].rfind("Olemme jäsentäneet toimeksiannon peräkkäisiksi", 0), 0u);
  EXPECT_FALSE(build_orthodox_work_package_overview_section_from_plan(plan_of(packages), "fi"));
}

// In the assessment form the middle paragraph names the middle packages' themes. "Kotihoito" is
// taken from "työpaketti 2 : Kotihoito." with the lowercase prefix, the spaced colon and the final
// period removed. Two packages have no middle package, so a generic phrase is used in each
// language.
TEST(WorkPackageOverview, ThemedAssessmentMiddleSentence) {
  const ProcurementBrief assessment = brief_with({"Lain toimivuuden arviointi", "Nykytila ja kehittämistarpeet"});
  const OfferPlan three = plan_of({package("Työpaketti 1: Aloitus"), package("työpaketti 2 : Kotihoito."),
                                   package("Työpaketti 3: Raportointi")});
  const auto with_theme = build_work_package_overview_section_from_plan(three, "fi", &assessment);
  ASSERT_EQ(with_theme->paragraphs.size(), 4u);
  EXPECT_EQ(with_theme->paragraphs[0].rfind("Työpaketit on rakennettu vaiheittaiseksi toteutusketjuksi", 0), 0u);
  EXPECT_EQ(with_theme->paragraphs[2].rfind("Keskivaiheessa työ syvenee temaattisiin kokonaisuuksiin Kotihoito, "
                                            "jolloin tilaaja saa",
                                            0),
            0u);

  const OfferPlan two = plan_of({package("Työpaketti 1: Aloitus"), package("Työpaketti 2: Raportointi")});
  EXPECT_EQ(build_work_package_overview_section_from_plan(two, "fi", &assessment)
                ->paragraphs[2]
                .rfind("Keskivaiheessa työ syvenee toimeksiannon temaattisiin kokonaisuuksiin, jolloin", 0),
            0u);
  EXPECT_EQ(build_work_package_overview_section_from_plan(two, "en", &assessment)
                ->paragraphs[2]
                .rfind("In the middle phase, the work goes deeper into the thematic questions of the assignment so "
                       "that the client",
                       0),
            0u);
  EXPECT_EQ(build_work_package_overview_section_from_plan(two, "sv", &assessment)
                ->paragraphs[2]
                .rfind("I mellanfasen fordjupas arbetet i uppdragets tematiska fragor sa att", 0),
            0u);
}

// A brief with a two-page limit compacts the overview to the two-page limits: 220 code points for
// the opening and at most two sentences per paragraph.
TEST(WorkPackageOverview, CompactedUnderTheBriefsLimit) {
  ProcurementBrief brief;
  brief.work_plan_page_limit = 2;
  const OfferPlan plan = plan_of({package("Työpaketti 1: Aloitus"), package("Työpaketti 2: Aineistot")});
  const auto section = build_work_package_overview_section_from_plan(plan, "fi", &brief);
  ASSERT_TRUE(section);
  EXPECT_LE(cp_length(section->paragraphs[0]), 220u);
  for (const std::string& p : section->paragraphs) EXPECT_LE(sentence_count(p), 2u);
}

}  // namespace
}  // namespace quor
