/*
 * Tests turning a free-text instruction into overrides for an offer, and applying those overrides
 * to a plan. `parse_instruction_overrides` reads three things from the instruction: a pricing
 * target, the components named as subcontracted, and a work-plan page limit.
 * `apply_instruction_overrides_to_offer_plan` returns a pair of the changed plan copy and those
 * parsed overrides. It marks at most the one package that best matches each component, and the
 * caller's plan stays equal to a freshly built one. Other tests cover resolving the page limit
 * against a `ProcurementBrief`, reading package numbers from titles, and JSON that tolerates bad
 * fields.
 */
#include "offer/planning/instruction_overrides.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

// Each row is one instruction with the three results expected from it. When several amounts
// appear, the row decides which one wins: a capped amount ("enintään") beats a stated total, and a
// per-day or per-hour rate never wins. An amount with no price word at all, such as travel costs,
// gives no target.
TEST(ParseInstructionOverrides, TableOfInstructions) {
  struct Case {
    const char* instruction;
    std::optional<double> target;
    std::vector<std::string> components;
    std::optional<int> pages;
  };
  // The component rows show that the captured name is the text before the subcontracting word,
  // kept as written ("Kenttätyö annetaan", "The survey is"). Two mentions of the same component
  // produce one entry. The page rows expect 6 when the instruction gives both 8 and 6. They expect
  // no limit for 25 pages, or when the sentence names no work plan.
  const Case cases[] = {
      {"", std::nullopt, {}, std::nullopt},
      {"Kokonaishinta 40 000 €.\nHinta saa olla enintään 35 000 €.", 35000.0, {}, std::nullopt},
      // A day or hourly rate is never the target of the whole offer.
      {"Kokonaishinta 40 000 €. Päivähinta 950 €.", 40000.0, {}, std::nullopt},
      {"Kokonaishinta 40 000 €, tuntihinta 120 €.", 40000.0, {}, std::nullopt},
      {"Hinnoitellaan 30 000 euroon; veloitus 950 €/pv.", 30000.0, {}, std::nullopt},
      // "tilaajalle" holds "alle" but names no price.
      {"Toimitetaan raportti tilaajalle 5 000 € kuluissa.", std::nullopt, {}, std::nullopt},
      {"Pysytään alle 25 000 €.", 25000.0, {}, std::nullopt},
      {"Optimaalinen hinta 42 000 €.", 42000.0, {}, std::nullopt},
      {"Hinta 950 euroa päivältä tai 39 000 € yhteensä.", 39000.0, {}, std::nullopt},
      {"Matkakuluja arvioidaan kertyvän 2 000 €.", std::nullopt, {}, std::nullopt},
      {"Otantatutkimus toteutetaan alihankintana.", std::nullopt, {"Otantatutkimus"}, std::nullopt},
      {"Tässä tarjouksessa haastattelut tehdään alihankkijan toimesta. Haastattelut alihankkijalle.",
       std::nullopt, {"haastattelut"}, std::nullopt},
      {"Alihankintana toteutetaan paneelikysely kokonaan.", std::nullopt, {"paneelikysely"}, std::nullopt},
      {"Kenttätyö annetaan alihankintaan, tarvittaessa.", std::nullopt, {"Kenttätyö annetaan"}, std::nullopt},
      {"The survey is subcontracted.", std::nullopt, {"The survey is"}, std::nullopt},
      {"Työsuunnitelma saa olla enintään viisi (5) sivua.", std::nullopt, {}, 5},
      {"Työsuunnitelma enintään 8 sivua.\nWork plan at most 6 pages.", std::nullopt, {}, 6},
      {"Työsuunnitelma enintään 25 sivua.", std::nullopt, {}, std::nullopt},
      {"Enintään 5 sivua.", std::nullopt, {}, std::nullopt},
  };
  // Streaming the instruction into each failure message identifies which row failed, since the
  // loop itself has no row index.
  for (const auto& c : cases) {
    const InstructionOverrides o = parse_instruction_overrides(c.instruction);
    EXPECT_EQ(o.pricing_target_amount, c.target) << c.instruction;
    EXPECT_EQ(o.subcontract_components, c.components) << c.instruction;
    EXPECT_EQ(o.work_plan_page_limit, c.pages) << c.instruction;
  }
}

// The split drops empty pieces and trims whitespace. It also drops a sentence that only repeats an
// earlier one in another case and without the period, so "eka lause" vanishes. Component names
// lose leading filler words and trailing qualifiers or dashes, but a phrase with no known filler
// stays unchanged. One component expands into a family of related keywords, while input of only
// one-letter words yields none.
TEST(InstructionHelpers, SentencesNamesAndKeywords) {
  EXPECT_EQ(instruction_sentences("Eka lause. Toka lause.\n\n  eka lause \nKolmas"),
            (std::vector<std::string>{"Eka lause.", "Toka lause.", "Kolmas"}));
  EXPECT_EQ(normalize_instruction_component_name("Määritellään osin haastattelut -"), "haastattelut");
  EXPECT_EQ(normalize_instruction_component_name("Siten, että kysely"), "kysely");
  EXPECT_EQ(normalize_instruction_component_name("sovitaan että kysely mahdollisuuksien mukaan."), "kysely");
  EXPECT_EQ(normalize_instruction_component_name("määrittelemme kyselyn"), "määrittelemme kyselyn");

  const auto keywords = instruction_component_keywords("Otantatutkimus");
  for (const char* word : {"otantatutkimus", "paneelikysely", "kenttätyö", "kysely", "otanta", "paneeli"}) {
    EXPECT_TRUE(keywords.count(word)) << word;
  }
  EXPECT_TRUE(instruction_component_keywords("a b").empty());
}

// `rfind(prefix, 0) == 0` is a starts-with check, so only the opening words of each note are
// pinned. The component's keywords pick the note's theme. A language code without its own text
// ("de") gets the Finnish note, while "sv" gets a full Swedish sentence.
TEST(SubcontractingNotes, ByLanguageAndComponent) {
  EXPECT_EQ(subcontracting_note_for_component("Otantatutkimus", "fi").rfind("Paneelikyselyn kenttätyö", 0), 0u);
  EXPECT_EQ(subcontracting_note_for_component("haastattelut", "fi").rfind("Haastattelukeruu", 0), 0u);
  EXPECT_EQ(subcontracting_note_for_component("taitto", "de").rfind("Tässä vaiheessa", 0), 0u);
  EXPECT_EQ(subcontracting_note_for_component("kysely", "en").rfind("The panel survey fieldwork", 0), 0u);
  EXPECT_EQ(subcontracting_note_for_component("interviews", "sv"),
            "Intervjufaltarbetet genomfors med en underleverantor under Zentrel Groups tematiska inramning, "
            "dokumentationsmodell och analytiska kontroll.");
}

// Three packages where only the middle one names the panel survey. Its resources hold an empty
// entry between two commas, which the apply step must drop. The start-up package has resources but
// no purpose, and the last one has a purpose but no resources. Calling it again yields an equal
// fresh plan, used to prove the input was not mutated.
OfferPlan survey_plan() {
  OfferPlan plan;
  WorkPackage start;
  start.title = "Työpaketti 1: Käynnistys";
  start.resources = "Päävastuullinen asiantuntija, Sisältöasiantuntija";
  WorkPackage survey;
  survey.title = "Työpaketti 2: Paneelikyselyn toteutus";
  survey.purpose = "Kerätään kyselyaineisto.";
  survey.resources = "Päävastuullinen asiantuntija, , Analyysi- ja arviointiasiantuntija";
  survey.method_details = {"Kenttätyö seurataan."};
  WorkPackage report;
  report.title = "Työpaketti 3: Raportointi";
  report.purpose = "Kootaan raportti.";
  plan.operational_work_packages = {start, survey, report};
  return plan;
}

// "Otantatutkimus" expands to keywords including "paneelikysely", so package 2, titled with the
// panel survey, scores highest. Its resources lose the empty entry and gain a partner label with
// the lower-cased component in Finnish. The note is also appended as the last method detail.
TEST(ApplyInstructionOverrides, SubcontractedComponentGoesToTheBestPackage) {
  const OfferPlan plan = survey_plan();
  const auto [changed, overrides] = apply_instruction_overrides_to_offer_plan(
      ProcurementBrief{}, plan, "Otantatutkimus toteutetaan alihankintana.", "fi");
  EXPECT_EQ(plan, survey_plan());  // the input is not modified
  EXPECT_EQ(overrides.subcontract_components, std::vector<std::string>{"Otantatutkimus"});
  const WorkPackage& survey = changed.operational_work_packages[1];
  EXPECT_EQ(survey.resources,
            "Päävastuullinen asiantuntija, Analyysi- ja arviointiasiantuntija, Alihankintakumppani (otantatutkimus)");
  EXPECT_EQ(survey.subcontracted_component, "Otantatutkimus");
  EXPECT_EQ(survey.subcontracting_note, subcontracting_note_for_component("Otantatutkimus", "fi"));
  EXPECT_EQ(survey.method_details.back(), survey.subcontracting_note);
  EXPECT_EQ(changed.operational_work_packages[0], plan.operational_work_packages[0]);
  EXPECT_EQ(changed.operational_work_packages[2], plan.operational_work_packages[2]);

  // With "en" the resources get a plain partner label without the component name; the rest of the
  // marking is the same.
  const auto english = apply_instruction_overrides_to_offer_plan(
      ProcurementBrief{}, plan, "Otantatutkimus toteutetaan alihankintana.", "en");
  EXPECT_EQ(english.first.operational_work_packages[1].resources,
            "Päävastuullinen asiantuntija, Analyysi- ja arviointiasiantuntija, Subcontracting partner");
}

// A component that matches no package is still reported in the overrides, but the plan comes back
// equal to its input.
TEST(ApplyInstructionOverrides, UnmatchedComponentsAndEmptyFieldsChangeNothing) {
  const OfferPlan plan = survey_plan();
  const auto [unchanged, overrides] =
      apply_instruction_overrides_to_offer_plan(ProcurementBrief{}, plan, "Taitto tehdään alihankintana.", "fi");
  EXPECT_EQ(overrides.subcontract_components, std::vector<std::string>{"Taitto"});
  EXPECT_EQ(unchanged, plan);

  // The start-up package has an empty purpose; an empty field must not
  // "contain" every keyword and outscore the package that names interviews.
  OfferPlan interviews = plan;
  // Renaming package 1 removes its keyword overlap, so only package 3's title can match
  // "Haastattelut". The test then confirms that package 1, with its empty purpose, is not picked.
  interviews.operational_work_packages[2].title = "Työpaketti 3: Haastattelut";
  interviews.operational_work_packages[2].purpose = "";
  interviews.operational_work_packages[0].title = "Työpaketti 1: Aloitus";
  const auto applied =
      apply_instruction_overrides_to_offer_plan(ProcurementBrief{}, interviews, "Haastattelut tehdään alihankintana.");
  EXPECT_EQ(applied.first.operational_work_packages[2].subcontracted_component, "Haastattelut");
  EXPECT_TRUE(applied.first.operational_work_packages[0].subcontracted_component.empty());

  // A price-only instruction fills `pricing_target_amount` but touches no package.
  const auto priced = apply_instruction_overrides_to_offer_plan(ProcurementBrief{}, plan, "Budjetti 20 000 €.");
  EXPECT_EQ(priced.first, plan);
  EXPECT_EQ(priced.second.pricing_target_amount, 20000.0);
}

// The brief has 10 pages in the submission requirements and 8 in the attachments, and the result
// is 10, so the submission requirement decides. An override can only lower that limit: 6 wins over
// 10, but 12 gives 10. Either pointer may be null, and with both null there is no limit.
TEST(PageLimits, EffectiveLimitAndSignalFromJson) {
  ProcurementBrief brief;
  brief.offer_submission_requirements = {"Työsuunnitelman enimmäispituus on 10 sivua."};
  brief.attachments_and_references = {"Liitteenä toteutussuunnitelma, enintään 8 sivua."};
  InstructionOverrides six;
  six.work_plan_page_limit = 6;
  InstructionOverrides twelve;
  twelve.work_plan_page_limit = 12;
  EXPECT_EQ(effective_work_plan_page_limit(&brief, nullptr), 10);
  EXPECT_EQ(effective_work_plan_page_limit(&brief, &six), 6);
  EXPECT_EQ(effective_work_plan_page_limit(&brief, &twelve), 10);
  EXPECT_EQ(effective_work_plan_page_limit(nullptr, &six), 6);
  EXPECT_EQ(effective_work_plan_page_limit(nullptr, nullptr), std::nullopt);

  // The signal is found both under a "procurement_brief" key and in a bare brief object. It also
  // reports which brief field supplied the number.
  const Json payload = {{"procurement_brief", to_json(brief)}};
  const auto signal = extract_work_plan_page_limit_signal(payload);
  ASSERT_TRUE(signal);
  EXPECT_EQ(signal->pages, 10);
  EXPECT_EQ(signal->category, "offer_submission_requirements");
  EXPECT_EQ(extract_work_plan_page_limit_signal(to_json(brief))->pages, 10);
  EXPECT_FALSE(extract_work_plan_page_limit_signal(Json::object()));
}

// The number must follow the package word, whatever the language, case or spacing. A number placed
// before the word, a trailing letter, or a value too large for an int all give `nullopt`.
TEST(WorkPackageNumberFromTitle, ReadsTheLeadingNumber) {
  EXPECT_EQ(work_package_number_from_title("Arbetspaket 3: Analys"), 3);
  EXPECT_EQ(work_package_number_from_title("  työpaketti   12 Raportointi"), 12);
  EXPECT_EQ(work_package_number_from_title("Work package 2"), 2);
  EXPECT_EQ(work_package_number_from_title("3. työpaketti"), std::nullopt);
  EXPECT_EQ(work_package_number_from_title("Työpaketti 2a"), std::nullopt);
  EXPECT_EQ(work_package_number_from_title("Työpaketti 99999999999"), std::nullopt);
}

// An infinite amount is written as JSON null rather than a non-finite number, and an unset page
// limit is also null. Reading skips array entries that are not strings, and a wrong-typed field
// reads as unset.
TEST(InstructionOverridesJson, NothingNonFiniteAndTolerantReads) {
  InstructionOverrides overrides;
  overrides.pricing_target_amount = std::numeric_limits<double>::infinity();
  overrides.subcontract_components = {"Kysely"};
  const Json json = to_json(overrides);
  EXPECT_TRUE(json["pricing_target_amount"].is_null());
  EXPECT_TRUE(json["work_plan_page_limit"].is_null());
  const auto read = instruction_overrides_from_json(
      {{"pricing_target_amount", 30000.5}, {"subcontract_components", {"Kysely", 3}}, {"work_plan_page_limit", "x"}});
  EXPECT_EQ(read.pricing_target_amount, 30000.5);
  EXPECT_EQ(read.subcontract_components, std::vector<std::string>{"Kysely"});
  EXPECT_EQ(read.work_plan_page_limit, std::nullopt);
}

}  // namespace
}  // namespace quor
