/*
 * Builds the schedule chapter for impact-assessment tenders as four paragraphs. The first
 * describes the five-step chain and splices in up to two schedule constraints from the brief. The
 * other three are the opening, middle and closing phases, naming slots 0–1, 2–3 and 4. Each slot's
 * title and schedule come from the matching operational work package when its text fits the offer
 * language; otherwise they come from SLOT_DEFAULTS. A schedule that does not fit may still be
 * shown as a numeric month range.
 */
#include "offer/composition/impact_schedule_section.h"

#include <array>
#include <string>
#include <vector>

#include "offer/composition/work_plan_sections.h"
#include "offer/planning/case_profiles.h"
#include "offer/sources/languages.h"
#include "offer/sources/month_keys.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Fallback wording for one slot, applied field by field. A package may supply its own title yet
// take the default schedule, or the reverse.
struct SlotDefaults {
  LocalizedText title;
  LocalizedText schedule;
};

// Indexed by slot, so entry i backs the i-th operational work package. Each LocalizedText lists
// its Finnish, English and Swedish text in that order.
constexpr std::array<SlotDefaults, 5> SLOT_DEFAULTS = {{
    {{"käynnistysvaihe", "the framing package", "inramningspaketet"},
     {"sovitun käynnistysjakson aikana", "according to the agreed opening window", "enligt den avtalade inledningen"}},
    {{"nykytila-analyysi", "the current-state analysis package", "nulagesanalysen"},
     {"heti käynnistysvaiheen jälkeen", "immediately after the opening phase", "omedelbart efter inledningen"}},
    {{"sidosryhmävalidointi", "stakeholder validation", "intressentevalideringen"},
     {"toimeksiannon keskivaiheessa", "in the middle of the assignment", "mitt i uppdraget"}},
    {{"skenaariovertailu", "scenario comparison", "scenariojamforelsen"},
     {"validoinnin jälkeen", "after the validation phase", "efter valideringsfasen"}},
    {{"johtopäätökset ja raportointi", "reporting and recommendations", "rapportering och rekommendationer"},
     {"toimeksiannon lopussa", "towards the end of the assignment", "mot slutet av uppdraget"}},
}};

constexpr LocalizedText CHAIN_OPENING = {
    "Aikataulu on rakennettu viiden toisiaan seuraavan työpaketin ketjuksi, joka etenee analyysikehikosta "
    "nykytilan ja vaikutusketjujen kuvaamiseen, sidosryhmävalidointiin, skenaarioiden vertailuun ja "
    "johtopäätöksiin.",
    "The schedule is built as a five-step implementation chain that runs from the analytical frame through the "
    "current state and impact chains, stakeholder validation and scenario comparison to the conclusions.",
    "Tidsplanen ar uppbyggd som en genomforandekedja i fem steg som gar fran analysramen via nulaget och "
    "effektkedjorna, intressentvalideringen och scenariojamforelsen till slutsatserna."};
constexpr LocalizedText CHAIN_CLOSING = {
    "Jokainen vaihe valmistelee seuraavaa, eikä loppuraportointia käynnistetä ennen kuin vertailukelpoinen näyttö "
    "on koossa.",
    "Each step prepares the next one.",
    "Varje steg forbereder nasta."};
constexpr LocalizedText OPENING_PHASE = {
    "Alkuvaiheessa lukitaan tietopohja, skenaariologiikka ja arviointimatriisi sekä rakennetaan nykytilamalli.",
    "It fixes the evidence base, the scenario logic and the evaluation matrix and builds the current-state model.",
    "Den faststaller kunskapsunderlaget, scenariologiken och utvarderingsmatrisen och bygger upp "
    "nulagesmodellen."};
constexpr LocalizedText MIDDLE_PHASE = {
    "Tällöin havainnot testataan sidosryhmiltä saatavaa näyttöä vasten ja vaihtoehtoiset kehityspolut vertaillaan "
    "yhdessä matriisissa.",
    "In this phase the findings are tested against stakeholder evidence and the alternative paths are compared in "
    "one matrix.",
    "Da provas iakttagelserna mot intressenternas underlag och de alternativa utvecklingsvagarna jamfors i en "
    "gemensam matris."};
constexpr LocalizedText CLOSING_PHASE = {
    "Siinä kootaan pääraportti, päätöksenteon tiivistelmä ja suositukset.",
    "It assembles the main report, the decision summary and the recommendations.",
    "I den sammanstalls huvudrapporten, beslutssammanfattningen och rekommendationerna."};

// "3/2026-6/2026" for the months a Finnish schedule text names; empty when
// it names none.
std::string numeric_month_range(std::string_view text) {
  // Only the first and last keys are labelled, so any gap between ranges is not shown. For
  // example, a text covering March to June 2026 gives "3/2026-6/2026", and one naming only March
  // gives "3/2026" because both labels match.
  const std::vector<std::string> keys = parse_month_ranges(text);
  if (keys.empty()) return {};
  const auto label = [](const std::string& key) {
    const auto parsed = parse_month_key(key);
    // Prints the pair's second member before its first, giving month/year. A key that fails to
    // parse yields an empty label.
    return parsed ? std::to_string(parsed->second) + "/" + std::to_string(parsed->first) : std::string();
  };
  const std::string first = label(keys.front());
  const std::string last = label(keys.back());
  return first == last ? first : first + "-" + last;
}

// The text as it can stand in the language, else empty.
std::string in_language(const std::string& text, std::string_view code, bool schedule) {
  // A title that does not fit becomes empty, so the slot default replaces it. A schedule gets a
  // second chance as a numeric month range and falls back to the default only if that range is
  // empty too.
  if (fits_offer_language(text, code)) return text;
  return schedule ? numeric_month_range(text) : std::string();
}

}  // namespace

std::optional<OfferSection> build_impact_schedule_section_from_plan(const ProcurementBrief& brief,
                                                                    const OfferPlan& plan,
                                                                    std::string_view language) {
  // Requires the impact-assessment plan case and at least one operational work package; anything
  // else yields nullopt.
  if (select_plan_case(brief) != PlanCase::impact_assessment || plan.operational_work_packages.empty()) {
    return std::nullopt;
  }
  const std::string code = normalize_language_code(language);
  std::array<std::string, 5> titles;
  std::array<std::string, 5> schedules;
  // Always fills five slots. Packages beyond the fifth are ignored, and missing ones leave their
  // slots empty until the defaults fill them. For example, a plan with two packages yields two
  // package-based slots and three default slots.
  for (size_t i = 0; i < 5; ++i) {
    if (i < plan.operational_work_packages.size()) {
      const WorkPackage& package = plan.operational_work_packages[i];
      titles[i] = in_language(stripped_work_package_title(package.title), code, false);
      schedules[i] = in_language(normalize_whitespace(package.schedule), code, true);
    }
    if (titles[i].empty()) titles[i] = SLOT_DEFAULTS[i].title.in(code);
    if (schedules[i].empty()) schedules[i] = SLOT_DEFAULTS[i].schedule.in(code);
  }

  std::string window;
  size_t taken = 0;
  for (const std::string& constraint : brief.schedule_constraints) {
    // At most two non-empty constraints are taken, and blank ones do not count. A constraint still
    // counts toward the two when its sentence is rejected for language, so a third constraint
    // never takes its place.
    if (taken == 2) break;
    const std::string text = normalize_whitespace(constraint);
    if (text.empty()) continue;
    ++taken;
    const std::string sentence = first_sentence(text);
    // Only the first sentence of each constraint is used. It is prefixed with a space so
    // consecutive sentences stay apart before the whole window is normalized.
    if (fits_offer_language(sentence, code)) window += " " + sentence;
  }
  window = normalize_whitespace(window);

  // Renders a slot as its title followed by its schedule in parentheses. For example, slot 2 on
  // English defaults reads "stakeholder validation (in the middle of the assignment)".
  const auto slot = [&](size_t i) { return titles[i] + " (" + schedules[i] + ")"; };
  std::string opening, middle, closing;
  // Codes other than "en" and "sv" get the Finnish sentence frames. The constants appended after
  // the frames are chosen separately through in(code).
  if (code == "en") {
    opening = "The opening phase consists of " + slot(0) + " and " + slot(1) + ".";
    middle = "The middle phase brings in " + slot(2) + " and " + slot(3) + ".";
    closing = "The closing phase is " + slot(4) + ".";
  } else if (code == "sv") {
    opening = "Inledningsfasen bestar av " + slot(0) + " och " + slot(1) + ".";
    middle = "I mellanfasen genomfors " + slot(2) + " och " + slot(3) + ".";
    closing = "Avslutningsfasen ar " + slot(4) + ".";
  } else {
    opening = "Työn alkuvaiheen muodostavat " + slot(0) + " ja " + slot(1) + ".";
    middle = "Keskivaiheessa toteutetaan " + slot(2) + " ja " + slot(3) + ".";
    closing = "Loppuvaihe muodostuu työpaketista " + slot(4) + ".";
  }

  OfferSection section;
  section.title = section_title(code, "4.schedule");
  // The window sits between the chain's opening and closing sentences. Because it may be empty,
  // the joined text is passed through normalize_whitespace.
  section.paragraphs = {
      normalize_whitespace(CHAIN_OPENING.in(code) + " " + window + " " + CHAIN_CLOSING.in(code)),
      opening + " " + OPENING_PHASE.in(code),
      middle + " " + MIDDLE_PHASE.in(code),
      closing + " " + CLOSING_PHASE.in(code),
  };
  return section;
}

}  // namespace quor
