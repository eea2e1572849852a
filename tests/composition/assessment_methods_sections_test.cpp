/*
 * Tests the methods-chapter builders for assessment cases: the generic builder with its impact and
 * regulatory profiles, the service-production builder, and the church-governance builder that
 * needs five work packages. It also tests build_methods_section_from_plan, which picks one of
 * these or falls back to composed steps, and shortens argued chapters under a work-plan page
 * limit. Briefs come from test::brief_with and plans from plan_with_packages. expect_argued_steps
 * checks the layout every argued chapter shares: an introduction, numbered steps in order, and no
 * sentence repeated.
 */
#include "offer/composition/assessment_methods_sections.h"

#include <gtest/gtest.h>

#include <set>

#include "offer/composition/methods_section.h"
#include "offer/planning/case_profiles.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "tests/support/brief_fixture.h"

namespace quor {
namespace {

// Packages are numbered from 1, and all of them share the same method detail. A count of 0 gives a
// plan with no operational packages.
OfferPlan plan_with_packages(size_t count) {
  OfferPlan plan;
  for (size_t i = 1; i <= count; ++i) {
    WorkPackage package;
    package.title = "Työpaketti " + std::to_string(i) + ": Vaihe";
    package.method_details = {"Dokumenttiaineisto kootaan."};
    plan.operational_work_packages.push_back(package);
  }
  return plan;
}

// An introduction, then steps "1) ... ." to "<n>) ... ." in order, and no
// sentence twice.
void expect_argued_steps(const OfferSection& section, size_t steps) {
  // This fatal assertion returns only from this helper, not from the calling test. Later checks in
  // the caller still run, so they index paragraphs with care.
  ASSERT_EQ(section.paragraphs.size(), steps + 1);
  EXPECT_FALSE(starts_with(section.paragraphs[0], "1)"));
  for (size_t i = 1; i <= steps; ++i) {
    const std::string& paragraph = section.paragraphs[i];
    EXPECT_TRUE(starts_with(paragraph, std::to_string(i) + ") ")) << paragraph;
    // Only the first sentence of each step must end with a period. Later sentences are checked
    // only for repeats.
    EXPECT_TRUE(ends_with(split_sentences(paragraph).front(), ".")) << paragraph;
  }
  std::set<std::string> seen;
  for (const std::string& paragraph : section.paragraphs) {
    for (const std::string& sentence : split_sentences(paragraph)) {
      // Sentences are compared in lower case across every paragraph, the introduction included.
      // The same sentence in different casing still counts as a repeat.
      EXPECT_TRUE(seen.insert(to_lower(sentence)).second) << "repeated: " << sentence;
    }
  }
}

// The scope items carry impact and scenario wording, and the test asserts that they give the
// "impact" profile.
ProcurementBrief impact_brief() {
  return test::brief_with({"Sairaalaverkon muutoksen kokonaisvaikutukset arvioidaan",
                           "Skenaariopohjainen tarkastelu nykytilasta", "Selvitys laaditaan kevään aikana"});
}

ProcurementBrief regulatory_brief() {
  return test::brief_with(
      {"Lainsäädännön toimeenpanon arviointi", "Sääntelyn muutostarpeiden selvitys", "Viranomaisten haastattelut"});
}

// Paragraph 0 is the introduction, and paragraphs 1 to 5 hold steps 1 to 5.
TEST(AssessmentMethods, GenericImpactVariant) {
  const ProcurementBrief brief = impact_brief();
  ASSERT_TRUE(is_generic_assessment_case(brief));
  ASSERT_EQ(generic_assessment_profile(brief), "impact");
  const OfferSection section = build_generic_assessment_methods_section(brief, plan_with_packages(3), "fi");
  EXPECT_EQ(section.title, "2.3 Menetelmät");
  expect_argued_steps(section, 5);
  EXPECT_TRUE(starts_with(section.paragraphs[0],
                          "Tässä luvussa kuvaamme, miten toimeksianto toteutetaan vaikutusarviointina, jossa "
                          "alueelliset, toiminnalliset ja pitkän aikavälin kehitysvaikutukset arvioidaan samassa "
                          "analyysikehikossa."));
  // No impact-dimension word: the general dimension phrase in steps 2 and
  // 4, the general stakeholders in step 3; the scenario word picks the
  // scenario sentence of step 1.
  EXPECT_TRUE(contains(section.paragraphs[2], "miten toimeksiannon keskeiset vaikutusulottuvuudet rakentuvat"));
  EXPECT_TRUE(contains(section.paragraphs[2],
                       "Analyysi yhdistää toimeksiannon kannalta olennaiset nykytilatiedot samaan vaikutusketjuun."));
  EXPECT_TRUE(contains(section.paragraphs[4],
                       "vaikutuksia osa-alueisiin toimeksiannon keskeiset "
                       "vaikutusulottuvuudet."));
  EXPECT_TRUE(contains(section.paragraphs[3], "erityisesti toimeksiannon kannalta keskeisten sidosryhmien edustajat"));
  EXPECT_TRUE(contains(section.paragraphs[1], "nykytila-, muutos- ja herkkyysskenaariot"));

  // Dimension words name their dimensions in order, and both resilience and
  // accessibility widen the stakeholders.
  ProcurementBrief wider = brief;
  // This one added item brings three dimension words, and the profile must stay impact.
  wider.service_scope_items.push_back("Huoltovarmuus, saavutettavuus, aluetalous ja työllisyys muuttuvat");
  ASSERT_EQ(generic_assessment_profile(wider), "impact");
  const OfferSection named = build_generic_assessment_methods_section(wider, plan_with_packages(3), "fi");
  // The dimensions come out in a fixed order that differs from their order in the scope item.
  EXPECT_TRUE(contains(named.paragraphs[4],
                       "vaikutuksia osa-alueisiin aluetalous ja työllisyys; palvelujen saavutettavuus ja väestön "
                       "toimintakyky; huoltovarmuus ja kriisinkestävyys."));
  EXPECT_TRUE(contains(named.paragraphs[3],
                       "aluekehityksen, hyvinvointialueen, kuntien, elinkeinoelämän ja "
                       "varautumisen avaintoimijoiden edustajat"));
  expect_argued_steps(named, 5);
}

// The regulatory profile replaces the impact wording in every step, with five steps again.
TEST(AssessmentMethods, GenericRegulatoryVariant) {
  const ProcurementBrief brief = regulatory_brief();
  ASSERT_TRUE(is_generic_assessment_case(brief));
  ASSERT_EQ(generic_assessment_profile(brief), "regulatory");
  const OfferSection section = build_generic_assessment_methods_section(brief, plan_with_packages(3), "fi");
  expect_argued_steps(section, 5);
  EXPECT_TRUE(starts_with(section.paragraphs[2],
                          "2) Täydentävä tiedonkeruu ja kuulemiset. Dokumenttiaineiston havaintoja syvennetään "
                          "täydentävillä haastatteluilla ja muilla kohdennetuilla kuulemisilla, jotta"));
  EXPECT_TRUE(contains(section.paragraphs[1], "keskeinen lainsäädäntö, valmisteluaineisto"));
  EXPECT_TRUE(contains(section.paragraphs[5], "olennaisimmat kehittämis- ja muutostarpeet, mitä voidaan"));
  EXPECT_TRUE(contains(section.paragraphs[3], "tarkastellaan toimeenpanon käytännön toimivuutta, jotta"));

  struct Case {
    std::string scope;
    std::string phrase;
  };
  // Each case changes only the third scope item. Survey plus interviews, survey alone and neither
  // each pick a different data-collection phrase in step 2.
  for (const Case& c : std::vector<Case>{
           {"Kysely kunnille", "mahdollisilla kyselyillä, työpajoilla ja muilla täydentävillä aineistoilla"},
           {"Kysely ja haastattelut", "täydentävillä haastatteluilla, kyselyillä ja työpajamaisella työskentelyllä"},
           {"Aineiston kokoaminen", "täydentävillä kuulemisilla ja muulla kohdennetulla tiedonkeruulla"}}) {
    ProcurementBrief other =
        test::brief_with({"Lainsäädännön toimeenpanon arviointi", "Sääntelyn muutostarpeiden selvitys", c.scope});
    // The plan is empty, yet step paragraphs are still produced. Indexing paragraphs[2] relies on
    // this.
    const OfferSection variant = build_generic_assessment_methods_section(other, OfferPlan{}, "fi");
    EXPECT_TRUE(contains(variant.paragraphs[2], "syvennetään " + c.phrase + ", jotta")) << c.scope;
  }
}

TEST(AssessmentMethods, GenericEnglishAndSwedishAreFixed) {
  // English ignores the profile: both briefs give identical sections, each with four steps instead
  // of five.
  const OfferSection impact = build_generic_assessment_methods_section(impact_brief(), OfferPlan{}, "en");
  const OfferSection regulatory = build_generic_assessment_methods_section(regulatory_brief(), OfferPlan{}, "en");
  EXPECT_EQ(impact, regulatory);
  EXPECT_EQ(impact.title, "2.3 Methods");
  expect_argued_steps(impact, 4);
  EXPECT_TRUE(
      starts_with(impact.paragraphs[0],
                  "In this chapter, we describe how the assignment is carried out as a structured assessment."));
  EXPECT_TRUE(starts_with(impact.paragraphs[4], "4) Synthesis, change options and reporting."));

  // Swedish also has four steps, and the test checks step 3 of the impact brief.
  const OfferSection swedish = build_generic_assessment_methods_section(impact_brief(), OfferPlan{}, "sv");
  EXPECT_EQ(swedish.title, "2.3 Metoder");
  expect_argued_steps(swedish, 4);
  EXPECT_TRUE(starts_with(swedish.paragraphs[3], "3) Bedomning av genomforande, ansvar och regelverksgransytor."));
}

TEST(AssessmentMethods, ServiceProductionVariants) {
  // This brief passes the service-production check only after its title is set below.
  ProcurementBrief brief = test::brief_with({"Monikielisen neuvonnan nykytila", "Nuorten ohjauspisteen toiminta"});
  brief.procurement_title = "Kotoutumispalvelujen tuotantoselvitys";
  ASSERT_TRUE(is_service_production_assessment_case(brief));

  // Without a service decomposition or background wording, steps 1 and 2 use the general phrasing,
  // and the statistics sentence is left out.
  const OfferSection general = build_service_assessment_methods_section(brief, OfferPlan{}, "fi");
  expect_argued_steps(general, 5);
  EXPECT_TRUE(contains(general.paragraphs[1],
                       "Toimeksiannon palvelukokonaisuuksia tarkastellaan samojen "
                       "kysymysten kautta"));
  EXPECT_FALSE(contains(general.paragraphs[1], "Tilastoaineistosta"));
  // "ohjaus" and "neuvonta" call for the service-path sentence; without a
  // management word the hearings are phrased generally.
  EXPECT_TRUE(contains(general.paragraphs[2], "Asiakkaan palvelupolkua tarkastellaan"));
  EXPECT_TRUE(starts_with(general.paragraphs[2],
                          "2) Palvelupolkujen ja käytännön toteutuksen tarkentava "
                          "tiedonkeruu. Kuulemiset kohdennetaan"));

  OfferPlan plan;
  // A decomposition entry plus background words about statistics, staff views, costs and
  // comparison with other municipalities switch steps 1 to 3 to the named and targeted wording.
  plan.service_decomposition = {{1, "Monikielinen neuvonta", "Monikielisen neuvonnan nykytila", "", ""}};
  brief.background = "Tilastoaineisto ja henkilöstön näkemykset sekä kustannus ja muiden kuntien vertailu.";
  const OfferSection named = build_service_assessment_methods_section(brief, plan, "fi");
  expect_argued_steps(named, 5);
  EXPECT_TRUE(contains(named.paragraphs[1], "Monikielistä neuvontaa, nuorten ohjauspistettä"));
  EXPECT_TRUE(contains(named.paragraphs[1], "Tilastoaineistosta ja määrällisistä tavoitteista"));
  EXPECT_TRUE(starts_with(named.paragraphs[2],
                          "2) Palvelupolkujen ja käytännön toteutuksen tarkentava "
                          "tiedonkeruu. Haastattelut kohdennetaan johdolle"));
  EXPECT_TRUE(contains(named.paragraphs[3], "kuntatalouden reunaehdot"));
  EXPECT_TRUE(contains(named.paragraphs[3], "Vertailua peilataan muiden kuntien"));

  // English and Swedish give four steps for the same brief and plan.
  const OfferSection english = build_service_assessment_methods_section(brief, plan, "en");
  expect_argued_steps(english, 4);
  EXPECT_TRUE(starts_with(english.paragraphs[0],
                          "In this chapter, we describe how the assignment is carried out "
                          "as a service production assessment."));
  expect_argued_steps(build_service_assessment_methods_section(brief, plan, "sv"), 4);
}

TEST(AssessmentMethods, ChurchGovernanceNeedsFivePackages) {
  const ProcurementBrief brief = test::brief_with(
      {"Kirkon keskushallinnon palvelukeskustoiminnan arviointi", "Taloushallinnon prosessien nykytila"});
  ASSERT_TRUE(is_orthodox_governance_assessment_case(brief));
  // With four packages the builder returns no section, so the caller must fall back to another
  // chapter.
  EXPECT_FALSE(build_orthodox_methods_section_from_plan(brief, plan_with_packages(4), "fi"));

  // Five packages give a five-step chapter in each of the three languages.
  for (const char* language : {"fi", "en", "sv"}) {
    const auto section = build_orthodox_methods_section_from_plan(brief, plan_with_packages(5), language);
    ASSERT_TRUE(section);
    expect_argued_steps(*section, 5);
  }
  const auto finnish = build_orthodox_methods_section_from_plan(brief, plan_with_packages(5), "fi");
  EXPECT_TRUE(starts_with(finnish->paragraphs[0], "Toteutamme toimeksiannon menetelmäohjattuna arviointina"));
  EXPECT_TRUE(starts_with(finnish->paragraphs[5], "5) Johtopäätösten ja suositusten kokoaminen."));
  EXPECT_TRUE(contains(finnish->paragraphs[5], "kirkolliskokouksen"));

  // Through the builder: five packages give this chapter; four fall through
  // to the composed steps (the brief fits no other assessment case).
  EXPECT_EQ(build_methods_section_from_plan(brief, plan_with_packages(5), "fi"), finnish);
  const auto composed = build_methods_section_from_plan(brief, plan_with_packages(4), "fi");
  ASSERT_TRUE(composed);
  EXPECT_TRUE(starts_with(composed->paragraphs[0],
                          "Tässä luvussa kuvaamme, miten toimeksianto käytännössä "
                          "toteutetaan."));
}

// The argued chapters are shortened under a tight work-plan page limit; the
// composed ones are not.
TEST(AssessmentMethods, CompactedUnderTheWorkPlanPageLimit) {
  // Two packages are enough here, because the generic builder has no package minimum.
  ProcurementBrief brief = regulatory_brief();
  const OfferPlan plan = plan_with_packages(2);
  const auto full = build_methods_section_from_plan(brief, plan, "fi");
  ASSERT_TRUE(full);
  // The regulatory brief has no page limit set, so the dispatcher returns exactly the full generic
  // chapter.
  EXPECT_EQ(*full, build_generic_assessment_methods_section(brief, plan, "fi"));

  // A limit of 2 pages triggers compaction without changing the number of paragraphs.
  brief.work_plan_page_limit = 2;
  const auto compact = build_methods_section_from_plan(brief, plan, "fi");
  ASSERT_TRUE(compact);
  ASSERT_EQ(compact->paragraphs.size(), full->paragraphs.size());
  for (size_t i = 0; i < compact->paragraphs.size(); ++i) {
    EXPECT_LE(split_sentences(compact->paragraphs[i]).size(), 2u);
    // Each compact paragraph keeps at most two sentences and is a prefix of the full one.
    // Compaction cuts trailing sentences and does not rewrite any.
    EXPECT_TRUE(starts_with(full->paragraphs[i], compact->paragraphs[i]));
  }

  // A brief with only a title fits no assessment case, so the dispatcher composes its steps
  // instead.
  ProcurementBrief generic;
  generic.procurement_title = "Liikuntapalvelujen kehittämissuunnitelma";
  generic.work_plan_page_limit = 2;
  const auto composed = build_methods_section_from_plan(generic, plan, "fi");
  ASSERT_TRUE(composed);
  // Even with the same tight limit, the composed step keeps more than two sentences.
  EXPECT_GT(split_sentences(composed->paragraphs[1]).size(), 2u);
}

}  // namespace
}  // namespace quor
