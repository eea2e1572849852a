/*
 * Tests `build_offer_plan`, which derives an `OfferPlan` from a `ProcurementBrief`. The plan holds
 * numbered service areas, a start-up, core and final chain of work packages, compliance and
 * scoring matrices, eight narrative sections and an opening section. A fixture pins the clock
 * through `set_clock_for_tests` so output that depends on the date repeats. Further tests pin the
 * first-match rule tables for response locations and strategies, the package-chain summary, the
 * coverage-ratio thresholds, and JSON round-trips with key order and tolerant reads. The last test
 * checks, over several briefs, that package names and purposes never repeat and that names are
 * noun phrases.
 */
#include "offer/planning/offer_plan.h"

#include <set>

#include <gtest/gtest.h>

#include "offer/planning/finnish_phrasing.h"
#include "offer/sources/clock.h"
#include "offer/sources/text_utils.h"

namespace quor {
namespace {

// Five scope items, three requirements that each trigger a different response rule, two scored
// criteria and no schedule constraints. The test below relies on these counts.
ProcurementBrief small_brief() {
  ProcurementBrief brief;
  brief.procurement_title = "Kirjastopalvelujen arviointi";
  brief.procurement_object = "Arvioidaan kaupungin kirjastopalvelujen toimivuus ja kehittämistarpeet.";
  brief.background = "Kaupungin kirjastoverkko on muuttunut.";
  brief.service_scope_items = {
      "Kartoittaa kirjastojen nykyiset palvelut ja aukioloajat.",
      "Selvitetään asukkaiden käyttötottumukset kyselyllä.",
      "Haastatellaan kirjastojen henkilöstöä ja sidosryhmiä.",
      "Vertaillaan kirjastojen kustannuksia muihin kaupunkeihin.",
      "Laaditaan kehittämissuositukset ja loppuraportti.",
  };
  brief.client_goals = {"Kirjastopalvelujen saatavuuden parantaminen", "Kustannustehokas palveluverkko"};
  brief.deliverables = {"Loppuraportti", "Esitysmateriaali"};
  brief.mandatory_requirements = {"Tarjoukseen liitetään vastuuasiantuntijan CV.",
                                  "Toteutussuunnitelma ja menetelmät kuvataan; hinta ilmoitetaan erikseen.",
                                  "Aikataulu esitetään kuukausittain."};
  brief.scored_criteria = {"Hinta 40 %", "Menetelmien laatu 60 %"};
  brief.schedule_constraints = {};
  return brief;
}

// `TearDown` passes `nullptr` to restore the normal clock, so the pinned time cannot leak into
// tests that run later.
class OfferPlanTest : public ::testing::Test {
 protected:
  void SetUp() override { set_clock_for_tests([] { return 1773532800.0; }); }  // 15.3.2026
  void TearDown() override { set_clock_for_tests(nullptr); }
};

// The brief is copied before the call and compared as JSON afterwards; this is how the test
// detects any mutation of the input.
TEST_F(OfferPlanTest, SmallBriefGivesAChainOfFivePackages) {
  const ProcurementBrief brief = small_brief();
  const ProcurementBrief copy = brief;
  const OfferPlan plan = build_offer_plan(brief);
  EXPECT_EQ(to_json(brief), to_json(copy));  // the brief is not changed

  ASSERT_EQ(plan.service_decomposition.size(), 5u);
  EXPECT_EQ(plan.service_decomposition[0].number, 1);
  EXPECT_EQ(plan.service_decomposition[4].number, 5);
  EXPECT_EQ(plan.service_decomposition[1].description, brief.service_scope_items[1]);

  // Five core items in groups of 2, 2 and 1: start-up, three core packages, final.
  const auto& packages = plan.operational_work_packages;
  // The three middle titles are checked only by their numbered prefix, since their names come from
  // the grouped items.
  ASSERT_EQ(packages.size(), 5u);
  EXPECT_EQ(packages[0].title, "Työpaketti 1: Käynnistys, rajaus ja toteutuksen täsmennys");
  EXPECT_EQ(packages[4].title, "Työpaketti 5: Analyysi, johtopäätökset ja raportointi");
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(packages[i].title.rfind("Työpaketti " + std::to_string(i + 1) + ": ", 0), 0u) << packages[i].title;
  }
  // Each package depends exactly on the title of the one before it, and the first has no
  // dependencies, forming a single chain.
  EXPECT_TRUE(packages[0].dependencies.empty());
  for (size_t i = 1; i < packages.size(); ++i) {
    EXPECT_EQ(packages[i].dependencies, std::vector<std::string>{packages[i - 1].title});
  }
  EXPECT_EQ(packages[1].service_components,
            (std::vector<std::string>{brief.service_scope_items[0], brief.service_scope_items[1]}));
  EXPECT_EQ(packages[3].service_components, std::vector<std::string>{brief.service_scope_items[4]});
  // The start-up package takes the first two scope items and the final one the last two,
  // overlapping the core groups. The final package's scope bullets are the brief's deliverables.
  EXPECT_EQ(packages[0].service_components,
            (std::vector<std::string>{brief.service_scope_items[0], brief.service_scope_items[1]}));
  EXPECT_EQ(packages[4].service_components,
            (std::vector<std::string>{brief.service_scope_items[3], brief.service_scope_items[4]}));
  EXPECT_EQ(packages[4].scope_bullets, brief.deliverables);

  // The requirements cue only the responsible expert.
  EXPECT_EQ(packages[0].resources, "Päävastuullinen asiantuntija");
  EXPECT_EQ(packages[2].resources, "Päävastuullinen asiantuntija");
  // These bounds hold for every package: methods are capped at 4 and method details at 5.
  for (const auto& package : packages) {
    EXPECT_FALSE(package.purpose.empty());
    EXPECT_FALSE(package.deliverable.empty());
    EXPECT_FALSE(package.methods.empty());
    EXPECT_LE(package.methods.size(), 4u);
    EXPECT_LE(package.method_details.size(), 5u);
    EXPECT_FALSE(package.schedule.empty());
  }

  // There is one compliance row per mandatory requirement, in brief order. The CV requirement gets
  // both an appendix location and a CV attachment reference; the schedule requirement gets chapter
  // 4 and no attachment.
  ASSERT_EQ(plan.compliance_matrix.size(), 3u);
  EXPECT_EQ(plan.compliance_matrix[0].requirement, brief.mandatory_requirements[0]);
  EXPECT_EQ(plan.compliance_matrix[0].response_location, "Luku 5 / Liitteet");
  EXPECT_EQ(plan.compliance_matrix[0].attachment_reference, "Liite: CV");
  EXPECT_EQ(plan.compliance_matrix[2].attachment_reference, "");
  EXPECT_EQ(plan.compliance_matrix[1].response_location, "Luvut 2-2.4");
  EXPECT_EQ(plan.compliance_matrix[2].response_location, "Luku 4");
  ASSERT_EQ(plan.scoring_matrix.size(), 2u);
  // The price criterion maps to the pricing chapter and a fixed pricing strategy; the method
  // criterion maps to the method chapters.
  EXPECT_EQ(plan.scoring_matrix[0].criterion, "Hinta 40 %");
  EXPECT_EQ(plan.scoring_matrix[0].response_strategy,
            "Hinnoittelu esitetään läpinäkyvästi ja työn rakenteeseen sidottuna.");
  EXPECT_EQ(plan.scoring_matrix[0].response_location, "Luku 7");
  EXPECT_EQ(plan.scoring_matrix[1].response_location, "Luvut 2-2.4");

  ASSERT_EQ(plan.narrative_sections.size(), 8u);
  EXPECT_EQ(plan.narrative_sections[0].title, "Hankinnan kohde, palvelun sisältö ja tavoitteet");
  EXPECT_EQ(plan.narrative_sections[0].focus, brief.procurement_object);
  EXPECT_EQ(plan.narrative_sections[0].required_points.size(), 6u);  // 4 scope items + 2 goals
  EXPECT_EQ(plan.narrative_sections[2].focus, brief.background);
  EXPECT_EQ(plan.narrative_sections[5].required_points, std::vector<std::string>{"Päävastuullinen asiantuntija"});
  // Section 5 lists only the responsible expert, matching the package resources derived from the
  // requirements.
  EXPECT_EQ(plan.narrative_sections[6].required_points.size(), 5u);  // 3 requirements + 2 criteria
  EXPECT_EQ(plan.narrative_sections[7].title, "Ohjaus, raportointi ja laadunvarmistus");

  EXPECT_EQ(plan.opening_section.procurement_title, "Kirjastopalvelujen arviointi");
  EXPECT_EQ(plan.opening_section.service_content.size(), 5u);
  EXPECT_EQ(plan.opening_section.goals, brief.client_goals);
}

// With no scope items a single fallback area is made, its title and description equal. Three core
// packages need two core groups, so the second group repeats that area as filler. Resources grow
// with each package.
TEST_F(OfferPlanTest, EmptyBriefFallsBackToOneAreaAndFourPackages) {
  const OfferPlan plan = build_offer_plan(ProcurementBrief{});
  ASSERT_EQ(plan.service_decomposition.size(), 1u);
  EXPECT_EQ(plan.service_decomposition[0].number, 1);
  EXPECT_EQ(plan.service_decomposition[0].title, "Hankinnan kohteen toteutus ja raportointi");
  EXPECT_EQ(plan.service_decomposition[0].description, "Hankinnan kohteen toteutus ja raportointi");
  ASSERT_EQ(plan.operational_work_packages.size(), 4u);
  EXPECT_EQ(plan.operational_work_packages[3].title, "Työpaketti 4: Analyysi, johtopäätökset ja raportointi");
  // The second core group is a filler made of the same area.
  EXPECT_EQ(plan.operational_work_packages[2].service_components,
            std::vector<std::string>{"Hankinnan kohteen toteutus ja raportointi"});
  EXPECT_EQ(plan.operational_work_packages[0].resources, "Päävastuullinen asiantuntija, Sisältöasiantuntija");
  EXPECT_EQ(plan.operational_work_packages[1].resources,
            "Päävastuullinen asiantuntija, Sisältöasiantuntija, Analyysi- ja raportointiasiantuntija");
  // Without deliverables the final package falls back to three fixed scope bullets. With no
  // requirements or criteria both matrices stay empty.
  EXPECT_EQ(plan.operational_work_packages[3].scope_bullets,
            (std::vector<std::string>{"Tulosten kokoaminen yhtenäiseksi raportiksi",
                                      "Johtopäätösten ja toimenpide-ehdotusten viimeistely",
                                      "Tulosten esittely tilaajalle"}));
  EXPECT_TRUE(plan.compliance_matrix.empty());
  EXPECT_TRUE(plan.scoring_matrix.empty());
  EXPECT_EQ(plan.narrative_sections[0].focus, "Kuvataan hankinnan kohde, palvelun sisältö ja päätavoitteet.");
}

// The language argument changes package titles and the dependencies that copy them; purposes and
// other text stay Finnish, as the `"Varmistaa"` prefix shows.
TEST_F(OfferPlanTest, EnglishTitlesAndDependenciesFollowTheLanguage) {
  const OfferPlan plan = build_offer_plan(small_brief(), {}, "en");
  const auto& packages = plan.operational_work_packages;
  ASSERT_EQ(packages.size(), 5u);
  EXPECT_EQ(packages[0].title, "Work package 1: Kick-off, scoping and implementation alignment");
  EXPECT_EQ(packages[4].title, "Work package 5: Analysis, conclusions and reporting");
  EXPECT_EQ(packages[4].dependencies, std::vector<std::string>{packages[3].title});
  EXPECT_EQ(packages[0].purpose.rfind("Varmistaa", 0), 0u);  // the rest stays Finnish
}

// Setting the optional fields on one package and one area proves they are written where set and
// omitted where empty, and that the round trip still yields an equal plan.
TEST_F(OfferPlanTest, JsonRoundTripKeepsKeysAndOrder) {
  OfferPlan plan = build_offer_plan(small_brief());
  plan.operational_work_packages[1].subcontracted_component = "Kysely";
  plan.operational_work_packages[1].subcontracting_note = "Huom.";
  plan.service_decomposition[0].detail = "Arvioidaan vaikutukset.";
  const Json json = to_json(plan);
  EXPECT_EQ(offer_plan_from_json(json), plan);
  // Collecting the `items()` keys checks the serialized key order, not just the presence of each
  // key.
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"opening_section", "service_decomposition", "operational_work_packages",
                                            "compliance_matrix", "scoring_matrix", "narrative_sections"}));
  EXPECT_FALSE(json["operational_work_packages"][0].contains("subcontracted_component"));
  EXPECT_TRUE(json["operational_work_packages"][1].contains("subcontracting_note"));
  EXPECT_FALSE(json["service_decomposition"][1].contains("detail"));

  // Tolerant reading: wrong types and stray entries read as empty.
  const Json messy = {{"service_decomposition", {1, {{"number", "x"}, {"title", 5}}}},
                      {"operational_work_packages", "no"}};
  const OfferPlan read = offer_plan_from_json(messy);
  ASSERT_EQ(read.service_decomposition.size(), 1u);
  EXPECT_EQ(read.service_decomposition[0].number, 0);
  EXPECT_TRUE(read.operational_work_packages.empty());
  EXPECT_EQ(offer_plan_from_json(Json("text")), OfferPlan{});
}

// "Menetelmä ja hinta" names both method and price yet gets the method chapters, so the method
// rule is checked before the price rule. Text matching no rule falls back to all chapters.
TEST(ResponseRules, FirstMatchWins) {
  struct Case {
    const char* text;
    const char* location;
  };
  const Case cases[] = {
      {"Menetelmä ja hinta kuvataan", "Luvut 2-2.4"},
      {"Loppuraportti toimitetaan", "Luvut 3 ja 7"},
      {"Aikataulu", "Luku 4"},
      {"Referenssit kahdesta hankkeesta", "Luku 5 / Liitteet"},
      {"Päivähinta ilmoitetaan", "Luku 7"},
      {"Riskienhallinta", "Luku 6"},
      {"Muuta", "Luvut 1-7"},
  };
  for (const auto& c : cases) EXPECT_EQ(response_location_for_requirement(c.text), c.location) << c.text;
  // An education mention counts as a CV cue; price text has no attachment. A criterion matching no
  // theme gets the generic strategy sentence.
  EXPECT_EQ(attachment_reference_for_requirement("Asiantuntijan koulutus"), "Liite: CV");
  EXPECT_EQ(attachment_reference_for_requirement("Hinta"), "");
  EXPECT_EQ(response_strategy_for_criterion("Tiimin osaaminen"),
            "Nostetaan esiin vastuuasiantuntijan ja tiimin relevantti kokemus sekä liiteviitteet.");
  EXPECT_EQ(response_strategy_for_criterion("Muu seikka"),
            "Arvioitava asia tuodaan eksplisiittisesti esiin omassa vastauskohdassaan ja sidotaan lähdeaineiston "
            "vaatimuksiin.");
}

// Each titled package becomes one point: its title, then the first sentence of its purpose, then
// "tuottaa:" with its deliverable when present. Dependencies follow "edellyttää:", and a repeat
// differing only in case and a trailing period is dropped. An untitled package yields no point,
// and three fixed points close the list.
TEST(WorkPackageChainRequiredPoints, SummarizesPackagesThenFixedPoints) {
  OfferPlan plan;
  WorkPackage first;
  first.title = "Työpaketti 1: Käynnistys";
  first.purpose = "Sovitaan työn rajaus. Toinen lause.";
  first.deliverable = "Suunnitelma";
  WorkPackage second;
  second.title = "Työpaketti 2: Analyysi";
  second.dependencies = {"Työpaketti 1: Käynnistys", "työpaketti 1: käynnistys.", "Muu"};
  WorkPackage untitled;
  untitled.purpose = "Ei otsikkoa";
  WorkPackage bare;
  bare.title = "Työpaketti 3: Raportti";
  plan.operational_work_packages = {first, second, untitled, bare};
  EXPECT_EQ(work_package_chain_required_points(plan),
            (std::vector<std::string>{"Työpaketti 1: Käynnistys - Sovitaan työn rajaus.; tuottaa: Suunnitelma",
                                      "Työpaketti 2: Analyysi - edellyttää: Työpaketti 1: Käynnistys, Muu",
                                      "Työpaketti 3: Raportti", "Riippuvuudet", "Välitulokset", "Päätöspisteet"}));
  // With 0 as the second argument the result has a single point.
  EXPECT_EQ(work_package_chain_required_points(plan, 0).size(), 1u);
}

// The ratio is the share of points counted as covered. Matching ignores case, and the number of
// shared tokens needed grows with point length: two-token points need both, a single long word
// needs itself, and nine-token points need three. Worked: "kunnat kirjastot" is covered but "muut
// asiat" is not, so 1 of 2 gives 0.5.
TEST(RequiredPointCoverageRatio, ThresholdsByPointLength) {
  const std::string text = "kunnat kirjastot palvelut kustannukset";
  // Two tokens need two shared tokens; one long word is not considered.
  EXPECT_DOUBLE_EQ(required_point_coverage_ratio(text, {"kunnat kirjastot", "Kustannukset"}), 1.0);
  EXPECT_DOUBLE_EQ(required_point_coverage_ratio(text, {"kunnat muut"}), 0.0);
  EXPECT_DOUBLE_EQ(required_point_coverage_ratio(text, {"Kustannukset"}), 1.0);
  EXPECT_DOUBLE_EQ(required_point_coverage_ratio("a b c", {"Kustannukset"}), 0.0);
  // Nine tokens need three shared.
  const std::string nine = "kunnat kirjastot aaaa bbbb cccc dddd eeee ffff gggg";
  // Only "kunnat" and "kirjastot" are shared here, 2 below the 3 required. Appending "aaaa" to the
  // text makes 3 shared tokens, so the point is covered.
  EXPECT_DOUBLE_EQ(required_point_coverage_ratio(text, {nine}), 0.0);
  EXPECT_DOUBLE_EQ(required_point_coverage_ratio(text + " aaaa", {nine}), 1.0);
  EXPECT_DOUBLE_EQ(required_point_coverage_ratio(text, {"kunnat kirjastot", "muut asiat"}), 0.5);
}

// No two packages share a name or a purpose, and every name is a noun
// phrase: a filler that repeats the only area, groups of one theme, and
// items that are clauses take the generic package of their place.
TEST_F(OfferPlanTest, PackagesNeverRepeatAndAreNamedWithNounPhrases) {
  ProcurementBrief survey;
  survey.service_scope_items = {"Kysely kuntalaisille palvelujen käytöstä.", "Kysely henkilöstölle työoloista.",
                                "Kyselyjen vastausten vertailu."};
  ProcurementBrief clauses;
  clauses.service_scope_items = {"Työn tulee tuottaa kunnalle perusteltu arvio palveluverkosta.",
                                 "Selvitetään.", "Hankinnan tavoitteena on tuottaa kaupungin päätöksenteon tueksi arvio."};
  // The four briefs cover a filler group, a single-theme survey list, clause-like items and the
  // normal case.
  for (const ProcurementBrief& brief : {ProcurementBrief{}, survey, clauses, small_brief()}) {
    const OfferPlan plan = build_offer_plan(brief);
    std::set<std::string> titles;
    std::set<std::string> purposes;
    for (const WorkPackage& package : plan.operational_work_packages) {
      // The name is the part after the first ": ". Uniqueness is checked on its lower-cased
      // normalized form, so a difference in case alone does not count as distinct.
      const std::string name = package.title.substr(package.title.find(": ") + 2);
      EXPECT_TRUE(titles.insert(lower_normalized(name)).second) << package.title;
      EXPECT_TRUE(purposes.insert(lower_normalized(package.purpose)).second) << package.purpose;
      EXPECT_TRUE(noun_phrase_title(name)) << package.title;
    }
  }
  const OfferPlan empty = build_offer_plan(ProcurementBrief{});
  ASSERT_EQ(empty.operational_work_packages.size(), 4u);
  // In the empty brief the filler package takes a generic analysis name and purpose instead of
  // repeating the fallback area. Clause items likewise yield the generic data-collection name.
  EXPECT_EQ(empty.operational_work_packages[1].title, "Työpaketti 2: Hankinnan kohteen toteutus ja raportointi");
  EXPECT_EQ(empty.operational_work_packages[2].title, "Työpaketti 3: Aineiston analyysi ja vaihtoehtojen arviointi");
  EXPECT_EQ(empty.operational_work_packages[2].purpose,
            "Analysoidaan kerätty aineisto ja arvioidaan toteutusvaihtoehdot tilaajan tavoitteiden kannalta.");
  const OfferPlan from_clauses = build_offer_plan(clauses);
  EXPECT_EQ(from_clauses.operational_work_packages[1].title, "Työpaketti 2: Tiedonkeruu ja nykytilan kartoitus");
}

}  // namespace
}  // namespace quor
