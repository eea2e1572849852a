// The plan-derived summary, context, service-decomposition and schedule
// chapters.
#include <gtest/gtest.h>

#include "offer/composition/context_section.h"
#include "offer/composition/impact_schedule_section.h"
#include "offer/composition/service_decomposition_section.h"
#include "offer/composition/summary_section.h"
#include "offer/planning/case_profiles.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "tests/support/brief_fixture.h"

namespace quor {
namespace {

using test::brief_with;

// A survey tender on the awareness of liberal adult education, with
// decision-makers and structural measures.
ProcurementBrief survey_brief() {
  // The four scope items become the brief's service_scope_items in this order, and the
  // decomposition test reads them back by index. The procurement text names the panel survey and
  // the legislative, structural and economic measures that the survey chapters pick up.
  ProcurementBrief brief = brief_with(
      {"Vapaan sivistystyön tunnettuus eri väestöryhmissä", "Tunnettuuden alueelliset ja kielikohtaiset erot",
       "Koulutukseen hakeutumisen esteet", "Tunnettuus päätöksentekijöiden keskuudessa"},
      "Selvitys vapaan sivistystyön tunnettuudesta: paneelikysely ja haastattelut. Esitetään lainsäädännöllisiä, "
      "rakenteellisia ja taloudellisia kehittämistoimia.");
  return brief;
}

// Three impact dimensions and an impact-assessment procurement text. The summary and schedule
// tests expect these dimensions, lowercased, in the default lists when the plan has no areas of
// its own.
ProcurementBrief impact_brief() {
  ProcurementBrief brief = brief_with({"Aluetalous ja työllisyys", "Väestön toimintakyky ja huoltovarmuus",
                                       "Elinvoima, muuttoliike ja investoinnit"},
                                      "Sairaalaverkon muutoksen kokonaisvaikutusten arviointi");
  // The Finnish schedule paragraph quotes both sentences verbatim and in this order, between its
  // opening sentence and the next one. The English and Swedish schedules leave them out because
  // they are Finnish.
  brief.schedule_constraints = {"Työ alkaa maaliskuussa 2027. Tarkempi aikataulu sovitaan.",
                                "Loppuraportti valmistuu syyskuussa 2027."};
  return brief;
}

// Builds a package titled "Työpaketti N: name". The summaries list only the part after the colon,
// so package(2, "Nykytila") appears as "2) Nykytila". The default empty schedule makes the
// schedule chapter use its slot's default timing phrase.
WorkPackage package(int number, std::string name, std::string schedule = "") {
  WorkPackage p;
  p.title = "Työpaketti " + std::to_string(number) + ": " + name;
  p.schedule = std::move(schedule);
  return p;
}

// Sets only the operational packages and leaves service_decomposition empty, so the summary falls
// back to the default dimension list.
OfferPlan plan_with_packages(std::vector<WorkPackage> packages) {
  OfferPlan plan;
  plan.operational_work_packages = std::move(packages);
  return plan;
}

// Ten plan areas give nine paragraphs: one intro plus at most eight numbered areas. That is why
// the last paragraph starts "8) ". The second half checks that a survey brief adds one structural
// area after its own areas.
TEST(DecompositionSection, PlanAreasCappedAtEightSurveyAddsTheStructuralArea) {
  OfferPlan plan;
  for (int i = 1; i <= 10; ++i) {
    // The first field is the area number and the third the area text, as the survey loop below
    // fills them too. The other fields stay empty.
    plan.service_decomposition.push_back({i, "", "Arvioidaan palvelualue " + std::to_string(i), "", ""});
  }
  // brief_with({}) has no scope items, so every numbered paragraph comes from the plan areas.
  const auto section = build_service_decomposition_section_from_plan(brief_with({}), plan, "fi");
  ASSERT_TRUE(section);
  EXPECT_EQ(section->title, "2.2 Palvelun jäsennys");
  ASSERT_EQ(section->paragraphs.size(), 9u);
  EXPECT_TRUE(starts_with(section->paragraphs[0], "Jäsennämme tässä luvussa"));
  EXPECT_TRUE(starts_with(section->paragraphs[8], "8) ")) << section->paragraphs[8];

  // The survey's text names legislative, structural and economic measures that no area names.
  const ProcurementBrief survey = survey_brief();
  OfferPlan survey_plan;
  for (int i = 0; i < 4; ++i) {
    survey_plan.service_decomposition.push_back({i + 1, "", survey.service_scope_items[i], "", ""});
  }
  // Four survey areas plus the intro plus one added area give six paragraphs. This survey intro
  // differs from the generic "Jäsennämme" opening.
  const auto surveyed = build_service_decomposition_section_from_plan(survey, survey_plan, "fi");
  ASSERT_TRUE(surveyed);
  ASSERT_EQ(surveyed->paragraphs.size(), 6u);
  EXPECT_TRUE(starts_with(surveyed->paragraphs[0], "Tarjottava palvelu jäsennetään toisiaan täydentäviin"));
  // The added fifth area takes up the legislative, structural and economic measures from the
  // procurement text, because none of the four scope items names them.
  EXPECT_TRUE(starts_with(surveyed->paragraphs[5], "5) Rakenteelliset ja taloudelliset kehittämistoimet. Tässä "
                                                   "osa-alueessa tarkastellaan, millaisilla lainsäädännöllisillä"))
      << surveyed->paragraphs[5];
}

// With an empty plan the brief's scope items are used instead. The blank second item is dropped,
// so four items give the intro plus three areas, numbered 1) to 3) with no gap.
TEST(DecompositionSection, BriefScopeItemsWithoutPlanAreasAndTheLanguages) {
  const ProcurementBrief brief = brief_with({"Asiakasohjauksen toimivuus", "", "Kotihoidon kustannukset", "Regional demand"});
  struct Case {
    std::string language;
    std::string title;
    std::string intro_opening;
  };
  // Each language brings its own title and intro opening. The expected Swedish text is written
  // without diacritics.
  for (const Case& c : std::vector<Case>{{"fi", "2.2 Palvelun jäsennys", "Jäsennämme tässä luvussa"},
                                         {"en", "2.2 Service structure", "In this chapter, we structure the service"},
                                         {"sv", "2.2 Tjanstens struktur", "I detta kapitel strukturerar vi"}}) {
    const auto section = build_service_decomposition_section_from_plan(brief, OfferPlan{}, c.language);
    ASSERT_TRUE(section) << c.language;
    EXPECT_EQ(section->title, c.title);
    ASSERT_EQ(section->paragraphs.size(), 4u) << c.language;
    EXPECT_TRUE(starts_with(section->paragraphs[0], c.intro_opening));
    // Paragraphs 1 to 3 must carry consecutive numbers and must pass fits_offer_language for the
    // section's language.
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_TRUE(starts_with(section->paragraphs[i], std::to_string(i) + ") ")) << section->paragraphs[i];
      EXPECT_TRUE(fits_offer_language(section->paragraphs[i], c.language)) << section->paragraphs[i];
    }
  }
  // The Finnish template repeats the item with its first letter lowercased inside the sentence
  // ("tarkastellaan asiakasohjauksen toimivuus"). It then closes with the fixed
  // intermediate-output sentence.
  EXPECT_EQ(build_service_decomposition_section_from_plan(brief, OfferPlan{}, "fi")->paragraphs[1],
            "1) Asiakasohjauksen toimivuus. Tässä osa-alueessa tarkastellaan asiakasohjauksen toimivuus. Osa-alueesta "
            "syntyy tilaajalle jäsennetty välitulos, joka tukee päätöksentekoa ja työn seuraavia vaiheita.");
  // "Regional demand" is the fourth brief item but appears as 3), because the blank item was
  // skipped. The English template lowercases it the same way.
  EXPECT_EQ(build_service_decomposition_section_from_plan(brief, OfferPlan{}, "en")->paragraphs[3],
            "3) Regional demand. This service area focuses on making sure that regional demand. This area produces a "
            "structured intermediate output that supports decision-making and the next steps of the work.");
  // A brief whose only scope item is whitespace yields no section at all, rather than an intro
  // with no areas.
  EXPECT_FALSE(build_service_decomposition_section_from_plan(brief_with({" "}), OfferPlan{}, "fi"));
}

// A two-page work-plan limit compacts each area paragraph. The first area may then hold at most
// two sentences as counted by split_sentences.
TEST(DecompositionSection, CompactedUnderAPageLimit) {
  ProcurementBrief brief = brief_with({"Lain säännösten vaikutukset toimijoihin", "Nykytila ja kehittämistarpeet",
                                       "Vertailu muihin maihin"});
  brief.work_plan_page_limit = 2;
  const auto section = build_service_decomposition_section_from_plan(brief, OfferPlan{}, "fi");
  ASSERT_TRUE(section);
  ASSERT_GE(section->paragraphs.size(), 2u);
  EXPECT_LE(split_sentences(section->paragraphs[1]).size(), 2u) << section->paragraphs[1];
}

// With no plan areas and no usable packages the summary uses default lists. Paragraph 0 lists the
// brief's dimensions lowercased, and paragraph 2 lists the default phase chain.
TEST(ImpactSummary, DefaultsInTheOfferLanguageAndPlanPhases) {
  const ProcurementBrief brief = impact_brief();
  const OfferPlan no_areas = plan_with_packages({});
  const auto fi = build_summary_section_from_plan(brief, no_areas, "fi");
  ASSERT_TRUE(fi);
  EXPECT_EQ(fi->title, "1. Tarjouksen yhteenveto");
  ASSERT_EQ(fi->paragraphs.size(), 4u);
  EXPECT_NE(fi->paragraphs[0].find("vaikutusulottuvuuksiin: 1) aluetalous ja työllisyys; 2) väestön toimintakyky"),
            std::string::npos);
  EXPECT_NE(fi->paragraphs[2].find("toteutusketjun: 1) käynnistys ja analyysikehikon lukitus, 2)"), std::string::npos);
  EXPECT_TRUE(ends_with(fi->paragraphs[3], "Työn lopputulokset sisältävät selkeä pääraportti, päätöksenteon "
                                           "tiivistelmä sekä teemakohtaiset analyysit vaikutusalueittain."));

  // English keeps to English: its own default lists and deliverable phrase.
  const auto en = build_summary_section_from_plan(brief, no_areas, "en");
  ASSERT_TRUE(en);
  EXPECT_EQ(en->title, "1. Executive summary");
  // Every English paragraph must pass the English language check, so no Finnish default text may
  // leak in.
  for (const std::string& paragraph : en->paragraphs) EXPECT_TRUE(fits_offer_language(paragraph, "en")) << paragraph;
  EXPECT_NE(en->paragraphs[0].find("impact dimensions: 1) regional economy and employment;"), std::string::npos);

  // Package 1 has a trailing period and package 3 an empty name. Area 1 has a name; area 2 has
  // only text, which ends in a period.
  OfferPlan plan = plan_with_packages({package(1, "Käynnistys."), package(2, "Nykytila"), package(3, "")});
  plan.service_decomposition = {{1, "Aluetalous ja työllisyys", "Aluetalous ja työllisyys.", "", ""},
                                {2, "", "Väestön toimintakyky.", "", ""}};
  const auto listed = build_summary_section_from_plan(brief, plan, "fi");
  ASSERT_TRUE(listed);
  // Area 1 is listed by its name and area 2 by its text, whose period then closes the list.
  EXPECT_NE(listed->paragraphs[0].find("vaikutusulottuvuuksiin: 1) Aluetalous ja työllisyys; 2) Väestön "
                                       "toimintakyky."),
            std::string::npos)
      << listed->paragraphs[0];
  // The package name "Käynnistys." loses its period inside the list, and the nameless package 3 is
  // left out, so the chain ends after 2) with ". ".
  EXPECT_NE(listed->paragraphs[2].find("toteutusketjun: 1) Käynnistys, 2) Nykytila. "), std::string::npos)
      << listed->paragraphs[2];
  // The closing deliverable sentence lists the same areas in parentheses with the final period
  // stripped, replacing the default deliverable phrase.
  EXPECT_TRUE(ends_with(listed->paragraphs[3], "vaikutusalueittaiset analyysit (Aluetalous ja työllisyys; Väestön "
                                               "toimintakyky)."))
      << listed->paragraphs[3];
}

TEST(SurveySummary, SignalsPhasesAndSubcontracting) {
  const ProcurementBrief brief = survey_brief();
  OfferPlan plan = plan_with_packages({package(1, "Tutkimusasetelma."), package(2, "Paneelikysely")});
  const auto fi = build_summary_section_from_plan(brief, plan, "fi");
  ASSERT_TRUE(fi);
  ASSERT_EQ(fi->paragraphs.size(), 4u);
  // Paragraph 0 ends on the decision-maker group, which comes from the fourth scope item.
  EXPECT_TRUE(ends_with(fi->paragraphs[0], "poliittisten päätöksentekijöiden keskuudessa."));
  EXPECT_NE(fi->paragraphs[1].find("sekä poliittisille päättäjille suunnattu erillinen kysely. Määrällinen"),
            std::string::npos)
      << "no subcontracting sentence without a note";
  // Here the package names keep their trailing period ("Tutkimusasetelma.") and are joined with ",
  // ". This differs from the impact summary above.
  EXPECT_EQ(fi->paragraphs[2], "Työpakettirakenne koostuu viidestä toisiaan täydentävästä vaiheesta: 1) "
                               "Tutkimusasetelma., 2) Paneelikysely.");
  EXPECT_TRUE(ends_with(fi->paragraphs[3], "lainsäädännölliset, rakenteelliset ja taloudelliset jatkotoimet."));

  // A note on the panel-survey package (index 1) adds a sentence about subcontracted panel-survey
  // fieldwork to paragraph 1.
  plan.operational_work_packages[1].subcontracting_note = "Kenttätyö alihankintana.";
  const auto subcontracted = build_summary_section_from_plan(brief, plan, "fi");
  EXPECT_NE(subcontracted->paragraphs[1].find("Paneelikyselyn kenttätyö voidaan toteuttaa alihankintakumppanin "
                                              "avulla"),
            std::string::npos);
  // The subcontracting sentence can also be built on its own, for English, from the same plan.
  EXPECT_EQ(survey_subcontracting_summary_sentence(plan, "en"),
            "The subcontracted fieldwork is carried out under Zentrel Group's method lead and analytical control.");

  const auto sv = build_summary_section_from_plan(brief, plan, "sv");
  ASSERT_TRUE(sv);
  EXPECT_EQ(sv->title, "1. Sammanfattning");
  EXPECT_TRUE(starts_with(sv->paragraphs[0], "Uppdraget syftar till att ge en aktuell och analytiskt hallbar bild"));
  EXPECT_NE(sv->paragraphs[1].find(" och en separat enkät till beslutsfattare. Det underlevererade"),
            std::string::npos);
  // The Finnish phase titles cannot stand in Swedish: the fixed progression sentence instead.
  EXPECT_EQ(sv->paragraphs[2], "Arbetet gar fran avgransning av studien och urvalet via datainsamling, fordjupning "
                               "och analys till rapportering och rekommendationer.");
  // Titles with a Swedish "Arbetspaket N: " prefix can be listed in Swedish. The Swedish list
  // joins entries with "; ", and the trailing period of the last title closes the sentence.
  OfferPlan swedish = plan_with_packages({package(1, "Inramning"), package(2, "Datainsamling")});
  swedish.operational_work_packages[0].title = "Arbetspaket 1: Inramning";
  swedish.operational_work_packages[1].title = "Arbetspaket 2: Datainsamling.";
  EXPECT_EQ(build_summary_section_from_plan(brief, swedish, "sv")->paragraphs[2],
            "Arbetspaketsstrukturen bestar av fem efterfoljande faser: 1) Inramning; 2) Datainsamling.");
}

TEST(CaseChapters, OnlyTheCaseTheSelectionSays) {
  // A housing-advice tender with survey and impact words: the plan follows the
  // housing-advice case, so no survey or impact chapter describes it.
  ProcurementBrief housing = survey_brief();
  // The appended text makes select_plan_case pick the housing-advice case, even though the survey
  // check still holds. All three plan chapters must then return nothing.
  housing.procurement_object += " Selvitys asumisneuvonnan tuesta kunnille. Aluetalous, työllisyys, elinvoima.";
  ASSERT_TRUE(is_survey_research_case(housing));
  ASSERT_EQ(select_plan_case(housing), PlanCase::housing_advice_assessment);
  const OfferPlan plan = plan_with_packages({package(1, "Käynnistys")});
  EXPECT_FALSE(build_summary_section_from_plan(housing, plan, "fi"));
  EXPECT_FALSE(build_context_section_from_brief(housing, plan, "fi"));
  EXPECT_FALSE(build_impact_schedule_section_from_plan(housing, plan, "fi"));

  // A survey that also carries the impact profile gets the survey summary.
  ProcurementBrief survey = survey_brief();
  survey.procurement_object += " Aluetalous, työllisyys ja elinvoima.";
  // This brief has the impact profile but stays in the survey case. It gets the survey summary
  // ("Hankinnan kohteena on selvitys") and no impact schedule.
  ASSERT_EQ(generic_assessment_profile(survey), "impact");
  const auto summary = build_summary_section_from_plan(survey, plan, "fi");
  ASSERT_TRUE(summary);
  EXPECT_TRUE(starts_with(summary->paragraphs[0], "Hankinnan kohteena on selvitys"));
  EXPECT_FALSE(build_impact_schedule_section_from_plan(survey, plan, "fi"));

  // A survey on another subject follows the survey work plan, but the texts
  // written about liberal adult education do not describe it.
  const ProcurementBrief home_care = brief_with({"Kotihoidon palvelujen tunnettuus eri väestöryhmissä",
                                                 "Paneelikysely ja haastattelut"});
  // A survey on another subject still selects the survey case, but its summary and context are
  // withheld. Its decomposition uses the generic intro and mentions no "sivistystyö".
  ASSERT_EQ(select_plan_case(home_care), PlanCase::survey_research);
  EXPECT_FALSE(build_summary_section_from_plan(home_care, plan, "fi"));
  EXPECT_FALSE(build_context_section_from_brief(home_care, plan, "fi"));
  const auto decomposition = build_service_decomposition_section_from_plan(home_care, OfferPlan{}, "fi");
  ASSERT_TRUE(decomposition);
  EXPECT_TRUE(starts_with(decomposition->paragraphs[0], "Jäsennämme tässä luvussa"));
  for (const std::string& paragraph : decomposition->paragraphs) {
    EXPECT_EQ(paragraph.find("sivistystyö"), std::string::npos) << paragraph;
  }

  // A generic tender gets none of them.
  const ProcurementBrief generic = brief_with({"Lain toimivuuden arviointi", "Nykytila ja kehittämistarpeet"});
  // A brief matching no case gets none of the three case chapters.
  EXPECT_FALSE(build_summary_section_from_plan(generic, plan, "fi"));
  EXPECT_FALSE(build_context_section_from_brief(generic, plan, "fi"));
  EXPECT_FALSE(build_impact_schedule_section_from_plan(generic, plan, "fi"));
}

TEST(ContextSection, FlagsChooseTheClausesInEachLanguage) {
  ProcurementBrief brief = survey_brief();
  // A background naming the working group turns on the clause in paragraph 3 that says the results
  // support that group's work.
  brief.background = "Vapaan sivistystyön tulevaisuustyöryhmä valmistelee linjauksia.";
  const auto fi = build_context_section_from_brief(brief, OfferPlan{}, "fi");
  ASSERT_TRUE(fi);
  EXPECT_EQ(fi->title, "2.1 Tausta ja toimintaympäristö");
  ASSERT_EQ(fi->paragraphs.size(), 4u);
  EXPECT_TRUE(starts_with(fi->paragraphs[0], "Selvityksen taustalla on tilaajan tarve saada nykyistä täsmällisempi "
                                             "kuva"));
  EXPECT_NE(fi->paragraphs[2].find("millaiset tiedolliset, osallistumista estävät, kielelliset"), std::string::npos);
  EXPECT_NE(fi->paragraphs[3].find("Ne tukevat vapaan sivistystyön tulevaisuustyöryhmän työtä"), std::string::npos);
  EXPECT_TRUE(ends_with(fi->paragraphs[3], "lainsäädännöllistä, rakenteellista tai taloudellista valmistelua."));

  // Without a background the English and Swedish contexts still build, each with its own fixed
  // paragraph openings.
  const ProcurementBrief plain = brief_with({"Vapaan sivistystyön tunnettuus eri väestöryhmissä", "Kysely"});
  const auto en = build_context_section_from_brief(plain, OfferPlan{}, "en");
  ASSERT_TRUE(en);
  EXPECT_EQ(en->title, "2.1 Background and operating environment");
  EXPECT_TRUE(starts_with(en->paragraphs[0], "The assignment sits in a policy environment"));
  EXPECT_NE(en->paragraphs[2].find("what kinds of information deficits, linguistic"), std::string::npos);
  EXPECT_TRUE(ends_with(en->paragraphs[3], "solutions that need longer structural preparation."));
  const auto sv = build_context_section_from_brief(plain, OfferPlan{}, "sv");
  ASSERT_TRUE(sv);
  EXPECT_TRUE(starts_with(sv->paragraphs[0], "Uppdraget placerar sig i en verksamhetsmiljo"));
  EXPECT_TRUE(starts_with(sv->paragraphs[1], "Verksamhetsmiljon ar kravande"));
}

TEST(ImpactSchedule, SlotsDefaultsAndContractWindow) {
  const ProcurementBrief brief = impact_brief();
  // Package 2 has an empty schedule and package 3 a title ending in a period. Packages 1 and 2
  // fill the opening slot and package 3 the middle slot. The closing slot, which no package fills,
  // uses its default title and timing.
  const OfferPlan plan = plan_with_packages({package(1, "Käynnistys ja skenaariot", "Maaliskuu 2027 - Huhtikuu 2027"),
                                             package(2, "Nykytila-analyysi", ""), package(3, "Kuulemiset.", "Kesäkuu 2027")});
  const auto fi = build_impact_schedule_section_from_plan(brief, plan, "fi");
  ASSERT_TRUE(fi);
  EXPECT_EQ(fi->title, "4. Aikataulu");
  ASSERT_EQ(fi->paragraphs.size(), 4u);
  // The brief's schedule constraints are spliced into paragraph 0 right after the chain
  // description.
  EXPECT_NE(fi->paragraphs[0].find("johtopäätöksiin. Työ alkaa maaliskuussa 2027. Loppuraportti valmistuu syyskuussa "
                                   "2027. Jokainen vaihe"),
            std::string::npos)
      << fi->paragraphs[0];
  EXPECT_TRUE(starts_with(fi->paragraphs[1], "Työn alkuvaiheen muodostavat Käynnistys ja skenaariot (Maaliskuu 2027 - "
                                             "Huhtikuu 2027) ja Nykytila-analyysi (heti käynnistysvaiheen jälkeen)."));
  // The middle slot adds a default scenario-comparison step after the package, with its own
  // default timing phrase.
  EXPECT_TRUE(starts_with(fi->paragraphs[2], "Keskivaiheessa toteutetaan Kuulemiset (Kesäkuu 2027) ja "
                                             "skenaariovertailu (validoinnin jälkeen)."));
  EXPECT_TRUE(starts_with(fi->paragraphs[3], "Loppuvaihe muodostuu työpaketista johtopäätökset ja raportointi "
                                             "(toimeksiannon lopussa)."));

  // English: Finnish titles give way to the slot defaults, Finnish month
  // ranges become numeric, Finnish constraints stay out.
  const auto en = build_impact_schedule_section_from_plan(brief, plan, "en");
  ASSERT_TRUE(en);
  EXPECT_EQ(en->title, "4. Schedule");
  EXPECT_EQ(en->paragraphs[0],
            "The schedule is built as a five-step implementation chain that runs from the analytical frame through "
            "the current state and impact chains, stakeholder validation and scenario comparison to the "
            "conclusions. Each step prepares the next one.");
  EXPECT_TRUE(starts_with(en->paragraphs[1], "The opening phase consists of the framing package (3/2027-4/2027) and "
                                             "the current-state analysis package (immediately after the opening "
                                             "phase)."))
      << en->paragraphs[1];
  EXPECT_TRUE(starts_with(en->paragraphs[3], "The closing phase is reporting and recommendations (towards the end "
                                             "of the assignment)."));
  // A plan without operational packages gives no schedule section.
  EXPECT_FALSE(build_impact_schedule_section_from_plan(brief, OfferPlan{}, "fi")) << "no packages";
}

TEST(SummaryExcerpt, FirstSentencesOfTheFirstThreeParagraphs) {
  // The fields are title, paragraphs and an empty third member. The whitespace-only second
  // paragraph does not count as one of the three, so the excerpt reaches "Neljäs.".
  OfferSection section{"1. Yhteenveto", {"Eka lause. Toka lause.", " ", "Kolmas kappale.  Jatko.", "Neljäs.", "Viides."}, {}};
  // From each kept paragraph only the first sentence is taken. The double space before "Jatko."
  // does not leak into the result.
  EXPECT_EQ(summary_excerpt_from_section(section), "Eka lause. Kolmas kappale. Neljäs.");
  section.paragraphs = {"Yksi. Kaksi.", "Kolme."};
  // With only two paragraphs the excerpt has two sentences, and an empty section yields an empty
  // string.
  EXPECT_EQ(summary_excerpt_from_section(section), "Yksi. Kolme.");
  EXPECT_EQ(summary_excerpt_from_section(OfferSection{}), "");
}

// Every chapter that builds from a Finnish plan in English or Swedish must pass the language check
// for each paragraph. Chapters that return nothing are skipped.
TEST(CaseChapters, EnglishAndSwedishHoldNoFinnishText) {
  // Finnish plan titles, areas and schedules, as the plan of a Finnish tender has them.
  OfferPlan plan = plan_with_packages({package(1, "Käynnistys ja skenaariot", "Maaliskuu 2027"),
                                       package(2, "Nykytila-analyysi", "Huhtikuu 2027 - Toukokuu 2027")});
  plan.service_decomposition = {{1, "Aluetalous ja työllisyys", "Aluetalous ja työllisyys.", "", ""},
                                {2, "Väestön toimintakyky", "Arvioidaan väestön toimintakyky.", "", ""}};
  ProcurementBrief survey = survey_brief();
  survey.background = "Vapaan sivistystyön tulevaisuustyöryhmä.";
  // The language is taken by value from each string literal, so the builders receive a
  // std::string.
  for (const std::string language : {"en", "sv"}) {
    for (const ProcurementBrief& brief : {survey, impact_brief()}) {
      for (const std::optional<OfferSection>& section :
           {build_summary_section_from_plan(brief, plan, language), build_context_section_from_brief(brief, plan, language),
            build_service_decomposition_section_from_plan(brief, plan, language),
            build_impact_schedule_section_from_plan(brief, plan, language)}) {
        if (!section) continue;
        for (const std::string& paragraph : section->paragraphs) {
          EXPECT_TRUE(fits_offer_language(paragraph, language)) << language << " / " << section->title << ": "
                                                                << paragraph;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quor
