/*
 * Tests the guarantees that patch a model-written offer payload against the offer plan. They cover
 * reading the five labelled work package fields from paragraphs, keeping one complete section for
 * each numbered plan package, the 2.4 overview, placing each plan chapter by its title prefix, and
 * the summary, context, decomposition and schedule chapters chosen by the brief's case. They also
 * cover the ordered run of all six chapters and the removal of procurement-process text. Each
 * guarantee takes the payload by const reference and returns a new one, so several tests compare
 * the input after the call. The helpers build numbered plan packages and model sections with all
 * five labels, which lets one test set complete, incomplete and missing sections side by side.
 */
#include "offer/composition/section_guarantees.h"

#include <gtest/gtest.h>

#include "offer/composition/service_decomposition_section.h"
#include "offer/composition/summary_section.h"
#include "offer/composition/work_package_section_fields.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/sources/languages.h"
#include "offer/sources/unicode.h"
#include "tests/support/brief_fixture.h"

namespace quor {
namespace {

// Keeps only the values, in the reader's field order, so each case lists its five expected texts
// without repeating the labels.
std::vector<std::string> values(const WorkPackageFields& fields) {
  std::vector<std::string> out;
  for (const auto& [label, value] : fields) out.push_back(value);
  return out;
}

// Every expected vector holds five entries in the order objective, content, deliverable, schedule,
// resources, and a field with no label reads as "-".
TEST(WorkPackageFieldReader, LabelsInAnyLanguageAndForm) {
  struct Case {
    std::string name;
    std::vector<std::string> paragraphs;
    std::string language;
    std::vector<std::string> expected;
  };
  // The first case shows several rules. The paragraph before the first label is ignored, and the
  // double space in the objective collapses to one. A bare "Sisältö:" collects the bullet lines
  // that follow it, joined by newlines, and an explicit "-" value is kept. In the second case a
  // bold label without a colon, and labels with a parenthesised remark, still count.
  for (const Case& c : std::vector<Case>{
           {"plain labels, bullets one per line",
            {"Johdanto ennen kenttiä.", "Tavoite: Selvittää  nykytila.", "Sisältö:", "- Haastattelut", "- Kysely",
             "Tuotos: Raportti", "Aikataulu: -", "Resurssit: Tutkija"},
            "fi",
            {"Selvittää nykytila.", "- Haastattelut\n- Kysely", "Raportti", "-", "Tutkija"}},
           {"other languages, bold and remarks; continuation joined with a blank",
            {"Objective: Map the field.", "Lisäksi kuvataan tausta.", "**Sisältö** Työpajat",
             "Deliverable (Tuotos): Raportti", "Schedule: Kevät 2027", "Resurssit (htp): 20"},
            "fi",
            {"Map the field. Lisäksi kuvataan tausta.", "Työpajat", "Raportti", "Kevät 2027", "20"}},
           {"Swedish labels with and without ring",
            {"Mål: Kartlägga", "Innehåll: Intervjuer", "Leverans: Rapport", "Tidsplan: Vår", "Resurser: Team"},
            "sv",
            {"Kartlägga", "Intervjuer", "Rapport", "Vår", "Team"}},
           {"a repeated label adds to its field; a missing label reads as a dash",
            {"Tavoite: Yksi.", "Tavoite: Kaksi.", "Tuotos: Raportti"},
            "fi",
            {"Yksi. Kaksi.", "-", "Raportti", "-", "-"}},
           {"no labels at all", {"Pelkkää tekstiä ilman kenttiä."}, "en", {"-", "-", "-", "-", "-"}},
       }) {
    SCOPED_TRACE(c.name);
    const WorkPackageFields fields = extract_work_package_fields(c.paragraphs, c.language);
    EXPECT_EQ(values(fields), c.expected);
    // The first label is always the requested language's own label, even when the paragraphs used
    // English labels as in the second case.
    EXPECT_EQ(fields[0].first, localized_fixed_texts(c.language).work_package_labels[0]);
  }
}

// The "Työpaketti N:" title prefix carries the number that the presence guarantee matches on, and
// all five fields are filled so a section built from this package is complete.
WorkPackage package(int number, std::string name) {
  WorkPackage p;
  p.title = "Työpaketti " + std::to_string(number) + ": " + name;
  p.purpose = "selvittää " + name;
  p.scope_bullets = {"Haastattelut", "Kysely", "Työpaja"};
  p.deliverable = "raportti";
  p.schedule = "Maaliskuu 2027";
  p.resources = "Tutkija";
  return p;
}

// Packages are numbered 1 to count in order, so plan_of(4) yields packages 1, 2, 3 and 4.
OfferPlan plan_of(int count) {
  OfferPlan plan;
  for (int i = 1; i <= count; ++i) plan.operational_work_packages.push_back(package(i, "Vaihe " + std::to_string(i)));
  return plan;
}

// The evidence ref "E3" sets a kept model section apart from a rebuilt one, because sections built
// from the plan carry no refs. Passing "-" as the schedule makes the section incomplete.
OfferSection model_package(int number, std::string schedule) {
  return {"Työpaketti " + std::to_string(number) + ": Mallin versio",
          {"Tavoite: Mallin tavoite.", "Sisältö: Mallin sisältö.", "Tuotos: Mallin tuotos.",
           "Aikataulu: " + schedule, "Resurssit: Mallin tiimi."},
          {"E3"}};
}

// The returned pointer points into payload.sections and is null when no title starts with the
// prefix.
const OfferSection* find_title_prefix(const OfferPayload& payload, std::string_view prefix) {
  for (const OfferSection& s : payload.sections) {
    if (starts_with(s.title, prefix)) return &s;
  }
  return nullptr;
}

// Package 2 is complete and stays. The first package 3 has a "-" schedule and is rebuilt in place
// at index 2. The second copy of package 3 is not looked at. Package 1 lacks its schedule line and
// is rebuilt at index 4. Package 4 is missing and is appended, which gives six sections.
TEST(WorkPackagePresence, KeepsCompleteModelSectionsReplacesIncompleteAddsMissing) {
  OfferPayload payload;
  payload.sections = {{"1. Tiivistelmä", {"Teksti."}, {}},
                      model_package(2, "Huhtikuu 2027"),
                      model_package(3, "-"),
                      model_package(3, "Toinen kopio"),
                      model_package(1, "")};
  payload.sections[4].paragraphs.erase(payload.sections[4].paragraphs.begin() + 3);  // no Aikataulu at all
  const OfferPlan plan = plan_of(4);

  auto [out, notes] = ensure_work_package_sections_present(payload, plan, "fi");
  EXPECT_TRUE(notes.empty());
  ASSERT_EQ(out.sections.size(), 6u);
  EXPECT_EQ(out.sections[1], payload.sections[1]) << "complete model section stays";
  // The rebuilt section equals the builder's output with no page limit, since this payload carries
  // no instruction overrides.
  EXPECT_EQ(out.sections[2], build_work_package_section_from_plan(plan.operational_work_packages[2], "fi", std::nullopt));
  EXPECT_EQ(out.sections[3], payload.sections[3]) << "only the first section of a number is examined";
  EXPECT_EQ(out.sections[4].title, "Työpaketti 1: Vaihe 1");
  EXPECT_EQ(out.sections[5].title, "Työpaketti 4: Vaihe 4");
  EXPECT_EQ(payload.sections[2].title, "Työpaketti 3: Mallin versio") << "input unchanged";

  // A plan package without a number is neither added nor examined; no plan, no change.
  OfferPlan unnumbered;
  // Renaming the package to "Aloitus" removes its number, so the guarantee has nothing to match
  // and leaves the payload as it was.
  unnumbered.operational_work_packages.push_back(package(9, "x"));
  unnumbered.operational_work_packages[0].title = "Aloitus";
  EXPECT_EQ(ensure_work_package_sections_present(payload, unnumbered, "fi").first.sections, payload.sections);
  EXPECT_EQ(ensure_work_package_sections_present(payload, OfferPlan{}, "fi").first.sections, payload.sections);
}

// The English model section is judged complete by English labels. The page limit comes from
// payload.instruction_overrides, and a limit of 4 cuts the four scope bullets of package 2 down to
// two.
TEST(WorkPackagePresence, LanguageAndPageLimitOfThePayload) {
  OfferPayload payload;
  payload.sections = {{"Work package 1: Start", {"Objective: Map.", "Content: Interviews.", "Deliverable: Report.",
                                                 "Schedule: Spring.", "Resources: Team."}, {}}};
  OfferPlan plan = plan_of(2);
  plan.operational_work_packages[1].scope_bullets = {"Yksi", "Kaksi", "Kolme", "Neljä"};
  payload.instruction_overrides = Json{{"work_plan_page_limit", 4}};
  auto [out, notes] = ensure_work_package_sections_present(payload, plan, "en");
  ASSERT_EQ(out.sections.size(), 2u);
  EXPECT_EQ(out.sections[0], payload.sections[0]);
  // The content field is a bare label paragraph, and its bullets follow as separate "- "
  // paragraphs.
  EXPECT_EQ(out.sections[1].paragraphs[1], "Content:");
  size_t bullets = 0;
  for (const std::string& p : out.sections[1].paragraphs) bullets += starts_with(p, "- ");
  EXPECT_EQ(bullets, 2u) << "the instruction's 4-page limit is in force";
}

// Only the first section titled "2.4" is replaced, in place. With no brief and two packages the
// overview has four paragraphs: an opening, one per package and a closing. The second "2.4"
// section is left as it was.
TEST(WorkPackageOverviewGuarantee, ReplacesTheFirstTwoFourSectionOrAppends) {
  const OfferPlan plan = plan_of(2);
  OfferPayload payload;
  payload.sections = {{"2.3 Menetelmät", {"M."}, {}}, {"2.4 Mallin yleiskuva", {"Mallin teksti."}, {"E1"}},
                      {"2.4 Toinen", {"T."}, {}}};
  const OfferPayload out = ensure_work_package_overview_section(payload, plan, "fi", nullptr);
  ASSERT_EQ(out.sections.size(), 3u);
  EXPECT_EQ(out.sections[1].title, section_title("fi", "2.4.work_packages"));
  EXPECT_EQ(out.sections[1].paragraphs.size(), 4u);
  EXPECT_EQ(out.sections[2].title, "2.4 Toinen");

  payload.sections.resize(1);
  // With no "2.4" section the overview is appended, and an empty plan builds nothing, so the
  // payload stays unchanged.
  const OfferPayload appended = ensure_work_package_overview_section(payload, plan, "fi", nullptr);
  ASSERT_EQ(appended.sections.size(), 2u);
  EXPECT_TRUE(find_title_prefix(appended, "2.4"));
  EXPECT_EQ(ensure_work_package_overview_section(payload, OfferPlan{}, "fi", nullptr).sections, payload.sections);
}

std::vector<std::string> titles(const OfferPayload& payload) {
  std::vector<std::string> out;
  for (const OfferSection& s : payload.sections) out.push_back(s.title);
  return out;
}

// Each case lists model titles and the titles expected afterwards. When a chapter's prefix is
// found, the first matching section is swapped for "NEW". Otherwise the summary is inserted at the
// front and the other chapters are appended.
TEST(PlanChapterPlacement, EachChapterReplacesItsFirstMatchOrIsAdded) {
  struct Case {
    PlanChapter chapter;
    std::vector<std::string> model_titles;
    std::vector<std::string> expected_titles;  // "NEW" marks the built section
  };
  // The prefix test is literal. "10. Liitteet" does not begin with "1." but "2.10 Liitteet" begins
  // with "2.1". A Swedish decomposition title without a number matches, and so does "2.3  Metoder"
  // with two spaces. "4.1 Välitavoitteet" matches the schedule chapter before "4. Schedule" does.
  // Unnumbered "Menetelmät" and "Aikataulu" do not match.
  const std::vector<Case> cases = {
      {PlanChapter::summary, {"2. Kohde", "1. Yhteenveto", "1. Toinen"}, {"2. Kohde", "NEW", "1. Toinen"}},
      {PlanChapter::summary, {"2. Kohde", "10. Liitteet"}, {"NEW", "2. Kohde", "10. Liitteet"}},
      {PlanChapter::context, {"2.10 Liitteet", "2.1 Tausta"}, {"NEW", "2.1 Tausta"}},  // begins "2.1" as written
      {PlanChapter::context, {"2. Kohde"}, {"2. Kohde", "NEW"}},
      {PlanChapter::service_decomposition, {"2.1 Tausta", "2.2 Lopputulokset"}, {"2.1 Tausta", "NEW"}},
      {PlanChapter::service_decomposition, {"Tjanstens uppdelning"}, {"NEW"}},
      {PlanChapter::service_decomposition, {"2.3 Methods"}, {"2.3 Methods", "NEW"}},
      {PlanChapter::methods, {"2.3  Metoder", "2.3 Menetelmät"}, {"NEW", "2.3 Menetelmät"}},
      {PlanChapter::methods, {"Menetelmät"}, {"Menetelmät", "NEW"}},
      {PlanChapter::work_package_overview, {"2.4 Oversikt"}, {"NEW"}},
      {PlanChapter::schedule, {"4.1 Välitavoitteet", "4. Schedule"}, {"NEW", "4. Schedule"}},
      {PlanChapter::schedule, {"Aikataulu"}, {"Aikataulu", "NEW"}},
  };
  const OfferSection built{"NEW", {"Koottu kappale."}, {}};
  for (const Case& c : cases) {
    OfferPayload payload;
    for (const std::string& title : c.model_titles) payload.sections.push_back({title, {"Mallin teksti."}, {"E1"}});
    const OfferPayload out = put_plan_chapter(payload, c.chapter, built);
    EXPECT_EQ(titles(out), c.expected_titles) << c.model_titles.front();
    // A chapter whose builder produced nothing (std::nullopt) leaves the payload unchanged.
    EXPECT_EQ(put_plan_chapter(payload, c.chapter, std::nullopt).sections, payload.sections);
    EXPECT_EQ(titles(payload), c.model_titles) << "input unchanged";
  }
}

TEST(ChapterGuarantees, SummaryReplacedAndExcerptedInEachLanguage) {
  const ProcurementBrief survey = test::brief_with({"Vapaan sivistystyön tunnettuus eri väestöryhmissä",
                                                    "Koulutukseen hakeutumisen esteet", "Kysely ja haastattelut"});
  const OfferPlan plan = plan_of(2);
  for (const std::string language : {"fi", "en", "sv"}) {
    SCOPED_TRACE(language);
    OfferPayload payload;
    payload.summary = "Mallin tiivistelmä.";
    payload.sections = {{"2. Kohde", {"K."}, {}}, {"1. Mallin yhteenveto", {"M."}, {"E2"}}};
    const OfferPayload out = ensure_summary_section(payload, survey, plan, language);
    // The builder returns an optional, and it holds a section for this brief.
    const auto built = build_summary_section_from_plan(survey, plan, language);
    ASSERT_TRUE(built);
    ASSERT_EQ(out.sections.size(), 2u);
    EXPECT_EQ(out.sections[1], *built);
    EXPECT_EQ(out.sections[1].title, section_title(language, "1.summary"));
    EXPECT_EQ(out.summary, summary_excerpt_from_section(*built));
    EXPECT_EQ(split_sentences(out.summary).size(), 3u) << out.summary;
    EXPECT_TRUE(fits_offer_language(out.summary, language)) << out.summary;

    // Without a "1." section the summary opens the offer.
    payload.sections.pop_back();
    EXPECT_EQ(ensure_summary_section(payload, survey, plan, language).sections.front(), *built);
  }
  // A tender of no case keeps the model's summary.
  OfferPayload payload;
  payload.summary = "Mallin tiivistelmä.";
  payload.sections = {{"1. Mallin yhteenveto", {"M."}, {}}};
  const OfferPayload kept = ensure_summary_section(payload, test::brief_with({"Kotihoito"}), plan, "fi");
  EXPECT_EQ(kept.sections, payload.sections);
  EXPECT_EQ(kept.summary, payload.summary);
}

// Each chapter depends on its own case. Context is rebuilt with four paragraphs for the survey
// brief and left unchanged for the impact brief. The schedule is rebuilt for the impact brief and
// left unchanged for the survey brief. Decomposition is rebuilt for the survey brief and matched
// at its "2.2" position.
TEST(ChapterGuarantees, ContextDecompositionAndScheduleInEachLanguage) {
  const ProcurementBrief survey = test::brief_with({"Vapaan sivistystyön tunnettuus eri väestöryhmissä",
                                                    "Koulutukseen hakeutumisen esteet", "Kysely ja haastattelut"});
  const ProcurementBrief impact = test::brief_with({"Aluetalous ja työllisyys", "Elinvoima ja investoinnit"});
  const OfferPlan plan = plan_of(3);
  for (const std::string language : {"fi", "en", "sv"}) {
    SCOPED_TRACE(language);
    OfferPayload payload;
    payload.sections = {{"2.1 Mallin tausta", {"T."}, {}}, {"2.2 Lopputulokset", {"L."}, {}}, {"4. Aikataulu", {"A."}, {}}};

    OfferPayload out = ensure_context_section(payload, survey, plan, language);
    EXPECT_EQ(out.sections[0].title, section_title(language, "2.1.context"));
    EXPECT_EQ(out.sections[0].paragraphs.size(), 4u);
    EXPECT_EQ(ensure_context_section(payload, impact, plan, language).sections, payload.sections);

    out = ensure_service_decomposition_section(payload, survey, plan, language);
    EXPECT_EQ(out.sections[1], *build_service_decomposition_section_from_plan(survey, plan, language));
    EXPECT_EQ(out.sections[1].title, section_title(language, "2.2.decomposition"));

    out = ensure_schedule_section(payload, impact, plan, language);
    EXPECT_EQ(out.sections[2].title, section_title(language, "4.schedule"));
    EXPECT_EQ(out.sections[2].paragraphs.size(), 4u);
    EXPECT_EQ(ensure_schedule_section(payload, survey, plan, language).sections, payload.sections);
    for (const std::string& paragraph : out.sections[2].paragraphs) {
      EXPECT_TRUE(fits_offer_language(paragraph, language)) << paragraph;
    }
  }
}

// The step callback runs once after each of the six chapter guarantees, so the count is 6.
// Returning the payload unchanged means the titles show only the guarantees' own work.
TEST(ChapterGuarantees, AllSixInOrderWithAStepBetween) {
  const ProcurementBrief impact = test::brief_with({"Aluetalous ja työllisyys", "Elinvoima ja investoinnit"});
  OfferPayload payload;
  payload.sections = {{"2. Kohde", {"K."}, {}}};
  int steps = 0;
  const OfferPayload out = ensure_plan_chapters(payload, impact, plan_of(5), "fi", [&](const OfferPayload& next) {
    ++steps;
    return next;
  });
  EXPECT_EQ(steps, 6);
  // Summary first, then the appended decomposition, overview and schedule
  // (and the methods chapter when its builder composes one).
  std::vector<std::string> got = titles(out);
  // The methods title is removed before comparing because the methods builder may not compose a
  // section. The impact brief adds no context chapter, which matches the previous test.
  std::erase(got, section_title("fi", "2.3.methods"));
  EXPECT_EQ(got, (std::vector<std::string>{"1. Tarjouksen yhteenveto", "2. Kohde", "2.2 Palvelun jäsennys",
                                                   "2.4 Työpakettien kokonaisuus", "4. Aikataulu"}));
}

// The procurement brief is read from payload.procurement_brief as JSON. The deadline sentence in
// "2. Hankinnan kohde" survives, so only some chapters are scanned. Each cleaned section gets one
// note naming its title.
TEST(ProcessContaminationSanitizer, StripsProcedureTextAndRebuilds) {
  OfferPayload payload;
  payload.procurement_brief = to_json(test::brief_with({"Kotihoidon nykytila", "Asiakasohjauksen toimivuus"}));
  payload.sections = {
      {"2.3 Menetelmät",
       {"Haastattelemme keskeiset toimijat.", "Lisäkysymykset on esitettävä viimeistään 5.3.2027 Hilmassa.", " "},
       {}},
      {"2. Hankinnan kohde", {"Tarjousten jättöaika päättyy 12.3.2027."}, {}},
      model_package(1, "Maaliskuu 2027"),
  };
  // This sixth, procedure-like paragraph is removed, leaving the five labelled fields, so the
  // cleaned model section is still complete and stays.
  payload.sections[2].paragraphs.push_back("Tarjousten avaamisen jälkeen tiimi käynnistää työn.");
  const OfferPlan plan = plan_of(1);
  auto [out, notes] = sanitize_procurement_process_contamination(payload, plan, "fi");

  const OfferSection* methods = find_title_prefix(out, "2.3");
  ASSERT_TRUE(methods);
  for (const std::string& paragraph : methods->paragraphs) {
    EXPECT_EQ(paragraph.find("Hilmassa"), std::string::npos) << paragraph;
  }
  EXPECT_EQ(find_title_prefix(out, "2. ")->paragraphs, payload.sections[1].paragraphs) << "other chapters untouched";
  const OfferSection* package = find_title_prefix(out, "Työpaketti 1");
  ASSERT_TRUE(package);
  EXPECT_EQ(package->paragraphs.size(), 5u) << "the complete model section stays, cleaned";
  EXPECT_EQ(notes, (std::vector<std::string>{"Procurement process -teksti poistettiin osiosta 2.3 Menetelmät.",
                                             "Procurement process -teksti poistettiin osiosta Työpaketti 1: Mallin "
                                             "versio."}));
  // The chapters were rebuilt: decomposition and overview are there.
  EXPECT_TRUE(find_title_prefix(out, "2.2 Palvelun jäsennys"));
  EXPECT_TRUE(find_title_prefix(out, "2.4 Työpakettien kokonaisuus"));

  // Nothing to strip: no notes.
  payload.sections.erase(payload.sections.begin());
  payload.sections[1].paragraphs.pop_back();
  EXPECT_TRUE(sanitize_procurement_process_contamination(payload, plan, "fi").second.empty());
}

// The cleaned model section lacks its schedule and is rebuilt from the plan, whose objective
// repeats the procedure sentence. Because the final section holds that text again, no note is
// made.
TEST(ProcessContaminationSanitizer, NoNoteWhenTheRebuiltSectionHoldsTheTextAgain) {
  // The model's package section loses its schedule line to the sanitizer; the
  // plan's section that replaces it carries the same procedure sentence.
  OfferPlan plan = plan_of(1);
  plan.operational_work_packages[0].purpose = "Lisäkysymykset esitetään Hilmassa.";
  OfferPayload payload;
  payload.sections = {{"Työpaketti 1: Malli",
                       {"Tavoite: Lisäkysymykset esitetään Hilmassa.", "Sisältö: S.", "Tuotos: T.",
                        "Aikataulu: Kysymysten vastaanotto päättyy 5.3.2027.", "Resurssit: R."},
                       {}}};
  auto [out, notes] = sanitize_procurement_process_contamination(payload, plan, "fi");
  EXPECT_TRUE(notes.empty()) << notes.front();
  EXPECT_EQ(find_title_prefix(out, "Työpaketti 1")->title, "Työpaketti 1: Vaihe 1");
}

}  // namespace
}  // namespace quor
