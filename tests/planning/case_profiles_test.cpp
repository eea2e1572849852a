/*
 * Checks how a procurement brief is sorted into a plan case and what each case then yields. The
 * tests cover the boolean case detectors and the first-match order of select_plan_case. They also
 * cover the impact, regulatory or general profile of a generic assessment, and the survey signal
 * map. Finally they check the work packages, opening section, narrative points and service areas
 * that build_offer_plan and the case builders produce. Briefs come from brief_with, which takes a
 * list of items and optionally a second text. Some tests edit fields of the returned brief and
 * call again to see the result move.
 */
#include "offer/planning/case_profiles.h"

#include <gtest/gtest.h>

#include "offer/planning/case_work_packages.h"
#include "offer/planning/offer_plan.h"
#include "offer/planning/service_decomposition.h"
#include "tests/support/brief_fixture.h"

namespace quor {
namespace {

using test::brief_with;

// Each detector is checked on a brief built to hit it or to miss it. The "materials" brief shows
// that one brief can carry survey words and still be refused by the survey detector when it
// matches another case.
TEST(CaseDetectors, TableOfBriefs) {
  // A single "väestöryhmissä" holds two strong survey signals.
  const auto population = brief_with({"Tunnettuutta mitataan eri väestöryhmissä."});
  EXPECT_TRUE(is_survey_research_case(population));
  // "tarjouskysely" is the tender's own form, not a survey.
  EXPECT_FALSE(is_survey_research_case(brief_with({"Tunnettuus selvitetään.", "Tarjouskysely ja tarjouskyselyyn"})));
  // Without "väestöryhmissä", the word "Tunnettuus" in one item and "Kysely" in another are
  // together enough for a survey.
  EXPECT_TRUE(is_survey_research_case(brief_with({"Tunnettuus", "Kysely ja haastattelut"})));
  // A materials delivery is never a survey.
  const auto materials = brief_with({"Tunnettuutta eri väestöryhmissä", "Koulutusmateriaalin testaus"});
  EXPECT_TRUE(is_materials_delivery_case(materials));
  // The same brief passes the materials detector and fails the survey one, so survey words alone
  // do not settle the case.
  EXPECT_FALSE(is_survey_research_case(materials));

  // The item list is empty here, so only the second argument of brief_with carries the housing
  // advice signal.
  EXPECT_TRUE(is_housing_advice_assessment_case(brief_with({}, "Selvitys asumisneuvonnan tuesta kunnille")));
  EXPECT_TRUE(is_resilience_training_materials_case(
      brief_with({"Elinkeinoelämän varautuminen", "Varautumisohjeen laatiminen"})));
  EXPECT_TRUE(is_industrial_parks_mapping_case(brief_with({"Teollisuuspuistojen kartoitus"})));
  EXPECT_TRUE(is_orthodox_governance_assessment_case(
      brief_with({"Kirkon keskushallinnon ja palvelukeskustoiminnan arviointi", "Seurakuntien tarpeet"})));
  EXPECT_TRUE(is_service_production_assessment_case(brief_with({"Palvelutuotanto ja sen kustannukset"})));
  // A second shape of service production brief: three "name: description" items, none of which
  // mentions production.
  EXPECT_TRUE(is_service_production_assessment_case(
      brief_with({"Neuvonta: kaupunki tarjoaa neuvontaa", "Ohjaamo: toimii nuorille", "Kotoutumisen tuki"})));

  const auto assessment = brief_with({"Lain toimivuuden arviointi", "Nykytila ja kehittämistarpeet"});
  EXPECT_TRUE(is_generic_assessment_case(assessment));
  // The same words as in "assessment", held in one item instead of two, fail the generic detector.
  EXPECT_FALSE(is_generic_assessment_case(brief_with({"Lain toimivuuden arviointi ja nykytila"})));  // one item
  // A generic assessment brief must not be mistaken for a survey.
  EXPECT_FALSE(is_survey_research_case(assessment));
}

// Several rows hold words of more than one case, so the expected value pins the order in which
// select_plan_case tries the cases. For example, the first row is a survey by its items but is
// chosen as housing advice.
TEST(PlanCaseSelection, FirstMatchingCaseInPlanOrder) {
  // One row of the table: "name" is printed when the row fails.
  struct Case {
    const char* name;
    ProcurementBrief brief;
    PlanCase expected;
  };
  const std::vector<Case> cases = {
      // Housing advice comes before a survey, and a survey before the impact profile.
      {"housing advice with survey words", brief_with({"Tunnettuus", "Kysely ja haastattelut"},
                                                      "Selvitys asumisneuvonnan tuesta kunnille"),
       PlanCase::housing_advice_assessment},
      {"survey with impact words", brief_with({"Tunnettuus eri väestöryhmissä", "Aluetalous, työllisyys, elinvoima"}),
       PlanCase::survey_research},
      {"preparedness materials", brief_with({"Elinkeinoelämän varautuminen", "Varautumisohjeen laatiminen"}),
       PlanCase::resilience_training_materials},
      {"industrial parks", brief_with({"Teollisuuspuistojen kartoitus"}), PlanCase::industrial_parks_mapping},
      {"church governance", brief_with({"Kirkon keskushallinnon ja palvelukeskustoiminnan arviointi",
                                        "Seurakuntien tarpeet"}),
       PlanCase::orthodox_governance_assessment},
      {"impact profile", brief_with({"Aluetalous ja työllisyys", "Elinvoima ja investoinnit"}),
       PlanCase::impact_assessment},
      {"nothing particular", brief_with({"Lain toimivuuden arviointi", "Nykytila ja kehittämistarpeet"}),
       PlanCase::generic},
  };
  // Streaming the name into the failure message tells which row broke, since the loop runs in a
  // single test.
  for (const Case& c : cases) EXPECT_EQ(select_plan_case(c.brief), c.expected) << c.name;
}

// The first brief names three impact words against "Laki ja sääntely", and the profile is
// "impact". The edits below add "Valvonta" text to the background and client goals, which turns it
// to "regulatory".
TEST(AssessmentProfile, ImpactNeedsOneMoreSignalThanRegulatory) {
  auto brief = brief_with({"Aluetalous, työllisyys ja elinvoima", "Laki ja sääntely"});
  EXPECT_EQ(generic_assessment_profile(brief), "impact");
  brief.background = "Valvonta kuuluu viranomaiselle.";  // "viranomai" is not "viranomain"
  brief.client_goals = {"Valvonta"};
  EXPECT_EQ(generic_assessment_profile(brief), "regulatory");
  // A brief with neither impact nor regulatory words falls back to "general".
  EXPECT_EQ(generic_assessment_profile(brief_with({"Museon näyttely"})), "general");
}

// The source map entry holds the only decision-maker word, so decision_makers turning true shows
// that the map reads source map texts as well as the items.
TEST(SurveySignalMap, ReadsSourceMapTexts) {
  auto brief = brief_with({"Paneelikysely otantakehikolla"});
  SourceMapEntry entry;
  entry.category = "background";
  entry.text = "Päätöksentekijöiden näkemykset";
  brief.source_map = {entry};
  const SurveySignalMap map = survey_research_signal_map(brief);
  EXPECT_TRUE(map.panel_sampling);
  EXPECT_TRUE(map.decision_makers);
  // Neither text mentions interviews or structure, so these flags stay false.
  EXPECT_FALSE(map.interviews);
  EXPECT_FALSE(map.structural);
}

// A survey brief that also names decision makers builds a chain of five packages. Package 4
// depends on package 3 by its title, and the last package takes the communication and legislation
// items.
TEST(CaseWorkPackages, SurveyChainWithDecisionMakers) {
  const auto brief = brief_with({"Tunnettuus eri väestöryhmissä", "Kysely väestölle", "Haastattelut",
                                 "Poliittisten päätöksentekijöiden näkemykset", "Viestintä ja saavutettavuus",
                                 "Lainsäädännölliset toimet"});
  const OfferPlan plan = build_offer_plan(brief);
  const auto& packages = plan.operational_work_packages;
  ASSERT_EQ(packages.size(), 5u);
  EXPECT_EQ(packages[0].title, "Työpaketti 1: Tutkimusasetelman täsmennys ja otannan määrittely");
  EXPECT_EQ(packages[2].title, "Työpaketti 3: Toimijahaastattelut ja päätöksentekijäkysely");
  // Dependencies are stored as the titles of earlier packages, so renaming a package title changes
  // every dependency that points to it.
  EXPECT_EQ(packages[3].dependencies, std::vector<std::string>{packages[2].title});
  EXPECT_EQ(packages[4].service_components,
            (std::vector<std::string>{"Viestintä ja saavutettavuus", "Lainsäädännölliset toimet"}));
  // Package 4 carries six components, the same count as the six items of the brief.
  EXPECT_EQ(packages[3].service_components.size(), 6u);

  // In English the packages get the generic titles, not translations of the Finnish survey titles.
  const OfferPlan english = build_offer_plan(brief, {}, "en");
  EXPECT_EQ(english.operational_work_packages[0].title,
            "Work package 1: Kick-off, scoping and implementation alignment");
  EXPECT_EQ(english.operational_work_packages[2].title, "Work package 3: Core analysis phase 2");
  EXPECT_EQ(english.operational_work_packages[4].title, "Work package 5: Analysis, conclusions and reporting");
  // Dependencies keep the Finnish titles.
  EXPECT_EQ(english.operational_work_packages[3].dependencies,
            std::vector<std::string>{"Työpaketti 3: Toimijahaastattelut ja päätöksentekijäkysely"});
}

// Checks that a brief matching two fixed-list cases takes the lists of the first case in plan
// order, in packages, opening section and narrative points alike.
TEST(CaseWorkPackages, FixedListsOfTheFirstMatchingCase) {
  // Industrial parks and church governance at once: the industrial parks win.
  auto brief = brief_with({"Teollisuuspuistojen kartoitus", "Kirkon keskushallinnon ja palvelukeskustoiminnan "
                                                            "taloushallinnon arviointi"});
  const OfferPlan plan = build_offer_plan(brief);
  ASSERT_EQ(plan.operational_work_packages.size(), 5u);
  EXPECT_EQ(plan.operational_work_packages[1].title, "Työpaketti 2: Teollisuuspuistojen rajaus ja yritysprofiili");
  // The industrial parks case fills five service content lines and two goals in the opening
  // section.
  EXPECT_EQ(plan.opening_section.service_content.size(), 5u);
  EXPECT_EQ(plan.opening_section.goals.size(), 2u);
  // The fourth narrative section opens with the industrial parks mapping point.
  EXPECT_EQ(plan.narrative_sections[3].required_points.front(),
            "Kartoitus Suomen teollisuuspuistoista ja teollisista keskittymistä.");
  // A brief that matches no fixed-list case gets an empty result, which converts to false.
  EXPECT_FALSE(case_fixed_lists(brief_with({"Museo"})));
}

// In the impact profile, the service decomposition pairs a heading item with a following
// "Arvioidaan" item into one area, using the second as its detail.
TEST(CaseWorkPackages, ImpactProfilePairsAreasAndUsesDescriptionsAsDetails) {
  const auto brief =
      brief_with({"Aluetalouden ja työllisyyden vaikutukset.", "Arvioidaan vaikutukset yrityksiin ja työpaikkoihin.",
                  "Elinvoima", "Arvioidaan muuttoliike.", "Saavutettavuus ja toimintakyky alueella"},
                 "Sairaalaverkon muutoksen vaikutusten arviointi");
  ASSERT_TRUE(is_generic_assessment_case(brief));
  ASSERT_EQ(generic_assessment_profile(brief), "impact");
  // The brief's own scope items are passed as the items to decompose.
  const auto areas = build_service_decomposition_items(brief, brief.service_scope_items);
  ASSERT_EQ(areas.size(), 4u);  // one pair, then a one-word heading that is not paired
  // The trailing period of the heading item is gone from the title. The detail keeps its period,
  // and merged_description joins title and detail with one space.
  EXPECT_EQ(areas[0].title, "Aluetalouden ja työllisyyden vaikutukset");
  EXPECT_EQ(areas[0].detail, "Arvioidaan vaikutukset yrityksiin ja työpaikkoihin.");
  EXPECT_EQ(areas[0].merged_description,
            "Aluetalouden ja työllisyyden vaikutukset Arvioidaan vaikutukset yrityksiin ja työpaikkoihin.");
  // "Elinvoima" is not paired, so the "Arvioidaan muuttoliike." item after it stays an area of its
  // own. That is how five items become four areas.
  EXPECT_TRUE(areas[1].detail.empty());

  // An area built by hand with a title that differs from its description, to show which field each
  // package reads.
  ServiceArea plain;
  plain.number = 1;
  plain.title = "Elinvoima";
  plain.description = "Elinvoiman muutokset";
  const auto packages = build_impact_assessment_work_packages(brief, {plain}, {"A", "B", "C"});
  ASSERT_EQ(packages.size(), 5u);
  // The scenario package quotes the area description after the colon.
  EXPECT_EQ(packages[3].scope_bullets.front(),
            "Rakennetaan vaihtoehtoisten skenaarioiden vertailu eri vaikutusulottuvuuksille: Elinvoiman muutokset");
  // The modelling package quotes the area title after the colon.
  EXPECT_EQ(packages[1].scope_bullets.front(), "Mallinnetaan nykytila ja vaikutusketjut vaikutusalueille: Elinvoima");
  // Of the three resource names, the first package lists the first two and the second package
  // lists all three.
  EXPECT_EQ(packages[0].resources, "A, B");
  EXPECT_EQ(packages[1].resources, "A, B, C");
}

}  // namespace
}  // namespace quor
