/*
 * Builds the service-decomposition chapter from the plan. areas_of collects up to eight service
 * areas from the plan's decomposition, or from the brief's scope items when none survive. The
 * builder then picks a case form from the brief and, for the liberal adult education survey, may
 * append a structural-measures area. It emits one intro chosen by language and case, then one
 * paragraph per area from the builder matching that case. The finished section passes through
 * compact_section_for_work_plan with the brief.
 */
#include "offer/composition/service_decomposition_section.h"

#include <string>
#include <vector>

#include "offer/composition/work_plan_sections.h"
#include "offer/planning/case_profiles.h"
#include "offer/planning/service_area_paragraphs.h"
#include "offer/planning/work_package_synthesis.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Caps the areas from either source: plan entries past the eighth are never read, and scope-item
// collection stops once eight are kept.
constexpr size_t MAX_AREAS = 8;

// The general Finnish intro; the survey and impact variants below are used only for Finnish, since
// English and Swedish each have a single intro whatever the case.
constexpr std::string_view INTRO_FI =
    "Jäsennämme tässä luvussa hankittavan palvelun osa-alueisiin, jotta tilaajan on helppo nähdä, mitä "
    "kokonaisuus sisältää, miksi kukin osa-alue kuuluu toimeksiantoon ja mitä tuloksia siitä tavoitellaan.";
constexpr std::string_view INTRO_EN =
    "In this chapter, we structure the service into clear components so that the client can easily see what the "
    "assignment contains, why each component belongs to the whole and what results are expected from it.";
constexpr std::string_view INTRO_SV =
    "I detta kapitel strukturerar vi tjansten i tydliga delomraden sa att bestallaren enkelt kan se vad uppdraget "
    "innehaller, varfor varje delomrade hor till helheten och vilka resultat som efterstravas.";
constexpr std::string_view INTRO_FI_SURVEY =
    "Tarjottava palvelu jäsennetään toisiaan täydentäviin osa-alueisiin, jotka muodostavat yhden "
    "tutkimuksellisesti etenevän kokonaisuuden. Tilaaja näkee tästä luvusta, mitä selvityksessä tarkastellaan, "
    "miksi kukin osa-alue on välttämätön kokonaiskuvan muodostamiseksi ja millaista päätöksenteon kannalta "
    "käyttökelpoista tulosta kustakin osa-alueesta syntyy.";
constexpr std::string_view INTRO_FI_IMPACT =
    "Selvitystyö jäsennetään tässä luvussa vaikutusalueisiin, jotta tilaaja näkee, mitkä päätöksenteon kannalta "
    "olennaiset ulottuvuudet arvioidaan ja millaisiin johtopäätöksiin kukin niistä johtaa. Tavoitteena on tehdä "
    "näkyväksi se vaikutusketju, jonka kautta muutokset heijastuvat aluetalouteen, väestön arkeen, kriisiajan "
    "toimintakykyyn ja alueen pitkän aikavälin kehitysnäkymiin.";

// Title of the area appended in the survey form; its description is the same text followed by a
// period.
constexpr std::string_view STRUCTURAL_AREA = "Lainsäädännölliset, rakenteelliset ja taloudelliset kehittämistoimet";

std::vector<ServiceArea> areas_of(const ProcurementBrief& brief, const OfferPlan& plan) {
  std::vector<ServiceArea> items;
  for (size_t i = 0; i < plan.service_decomposition.size() && i < MAX_AREAS; ++i) {
    const ServiceArea& entry = plan.service_decomposition[i];
    const std::string description = normalize_whitespace(entry.description);
    const std::string title = normalize_whitespace(entry.title);
    // An entry is dropped only when both title and description are blank. Each kept entry keeps
    // the plan's own number, so the numbers may skip values.
    if (description.empty() && title.empty()) continue;
    ServiceArea item;
    item.number = entry.number;
    item.description = description.empty() ? title : description;
    item.title = title.empty() ? summarize_scope_item_for_title(item.description) : title;
    item.detail = normalize_whitespace(entry.detail);
    item.merged_description = normalize_whitespace(entry.merged_description);
    items.push_back(std::move(item));
  }
  // Scope items are used only when no plan entry survived, so the two sources are never mixed.
  // Scope items are numbered among the kept items: for "A", "", "B", the items are numbered 1 and
  // 2.
  if (!items.empty()) return items;
  for (const std::string& scope : brief.service_scope_items) {
    const std::string text = normalize_whitespace(scope);
    if (text.empty()) continue;
    ServiceArea item;
    item.number = static_cast<int>(items.size()) + 1;
    item.title = summarize_scope_item_for_title(text);
    item.description = text;
    items.push_back(std::move(item));
    if (items.size() == MAX_AREAS) break;
  }
  return items;
}

// The survey text names legislative, structural and economic measures that no
// area mentions.
bool lacks_structural_area(const ProcurementBrief& brief, const std::vector<ServiceArea>& items) {
  // Collects the object, the scope items and the source-map texts, each joined with a space so
  // that stems from adjacent pieces do not run together.
  std::string text = brief.procurement_object;
  for (const std::string& item : brief.service_scope_items) text += " " + item;
  for (const SourceMapEntry& entry : brief.source_map) text += " " + entry.text;
  text = lower_normalized(text);
  const auto names_all = [](const std::string& lower) {
    return contains(lower, "lainsäädännöll") && contains(lower, "rakenteell") && contains(lower, "taloudell");
  };
  // All three stems must appear in the combined brief text, but a single stem in any one area is
  // enough to suppress the extra area. An area is read by its description, or by its title when
  // the description is empty.
  if (!names_all(text)) return false;
  for (const ServiceArea& item : items) {
    const std::string lower = lower_normalized(item.description.empty() ? item.title : item.description);
    if (contains(lower, "lainsäädännöll") || contains(lower, "rakenteell") || contains(lower, "taloudell")) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<OfferSection> build_service_decomposition_section_from_plan(const ProcurementBrief& brief,
                                                                          const OfferPlan& plan,
                                                                          std::string_view language) {
  const std::string code = normalize_language_code(language);
  std::vector<ServiceArea> items = areas_of(brief, plan);
  // The extra structural area is never added on its own, so an empty area list always yields
  // nullopt.
  if (items.empty()) return std::nullopt;

  const PlanCase plan_case = select_plan_case(brief);
  // The survey form's texts describe a survey on liberal adult education; a
  // survey on another subject takes the general form.
  const bool survey = is_liberal_adult_education_survey(brief);
  // Service production is excluded under the survey_research plan case. The generic form applies
  // only when neither the survey nor the service-production form does, and impact additionally
  // needs the impact_assessment plan case.
  const bool service_production =
      plan_case != PlanCase::survey_research && is_service_production_assessment_case(brief);
  const bool generic_assessment = !survey && !service_production && is_generic_assessment_case(brief);
  const bool impact = generic_assessment && plan_case == PlanCase::impact_assessment;

  // The appended area is numbered one past the current count, which need not follow the plan's own
  // numbering.
  if (survey && lacks_structural_area(brief, items)) {
    ServiceArea extra;
    extra.number = static_cast<int>(items.size()) + 1;
    extra.title = std::string(STRUCTURAL_AREA);
    extra.description = std::string(STRUCTURAL_AREA) + ".";
    items.push_back(std::move(extra));
  }

  OfferSection section;
  section.title = section_title(code, "2.2.decomposition");
  if (code == "en") {
    section.paragraphs.emplace_back(INTRO_EN);
  } else if (code == "sv") {
    section.paragraphs.emplace_back(INTRO_SV);
  } else {
    // The survey intro wins over the impact intro. Because impact implies no survey, the two never
    // compete.
    section.paragraphs.emplace_back(survey ? INTRO_FI_SURVEY : impact ? INTRO_FI_IMPACT : INTRO_FI);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const ServiceArea& item = items[i];
    const int position = static_cast<int>(i) + 1;
    std::string paragraph;
    if (survey) {
      paragraph = build_survey_service_area_paragraph(item, position, code);
    } else if (service_production) {
      paragraph = build_service_assessment_area_paragraph(item, position, code);
    } else if (generic_assessment) {
      // Only the impact form hands the brief to the generic builder; the plain generic form passes
      // null.
      paragraph = build_generic_assessment_area_paragraph(item, position, code, impact ? &brief : nullptr);
    } else {
      paragraph = build_scope_and_result_area_paragraph(item, position, code, brief);
    }
    // A paragraph that is blank after normalization is dropped, but position still counts it, so
    // later paragraphs keep their area positions.
    paragraph = normalize_whitespace(paragraph);
    if (!paragraph.empty()) section.paragraphs.push_back(std::move(paragraph));
  }
  // Compaction receives the brief, which carries the work-plan page limit the header names.
  return compact_section_for_work_plan(section, &brief);
}

}  // namespace quor
