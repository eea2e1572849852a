/*
 * Recognises recurring kinds of tender by lower-cased keyword substrings in chosen brief fields,
 * and picks the one plan case an offer follows. Each detector builds its text with case_text from
 * a list of fields. It then tests token lists with has_any (any token present) or count_present
 * (how many distinct tokens are present). select_plan_case runs the detectors in a fixed order and
 * returns the first hit, so that order and the exclusions inside some detectors decide overlaps.
 * survey_research_signal_map reads the same kind of text to set the finer flags that the survey
 * work plan uses.
 */
#include "offer/planning/case_profiles.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "offer/analysis/brief_items.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

using Words = std::initializer_list<std::string_view>;

// Brief fields by the letters the detectors use.
enum Field { T, O, B, S, D, G, R, C, M };

// Normalizes each item's whitespace and joins the non-blank ones with single blanks. {"  a   b ",
// "", "c"} gives "a b c"; an empty or all-blank list gives an empty string.
std::string join_list(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    const std::string normalized = normalize_whitespace(item);
    if (normalized.empty()) continue;
    if (!out.empty()) out += ' ';
    out += normalized;
  }
  return out;
}

// Maps each Field letter to its brief text as the cases show: T title, O object, B background, S
// scope items, D deliverables, G client goals, R submission requirements, C scored criteria, M the
// texts of the source map entries. Single fields are whitespace-normalized; lists go through
// join_list.
std::string field_text(const ProcurementBrief& brief, Field field) {
  switch (field) {
    case T:
      return normalize_whitespace(brief.procurement_title);
    case O:
      return normalize_whitespace(brief.procurement_object);
    case B:
      return normalize_whitespace(brief.background);
    case S:
      return join_list(brief.service_scope_items);
    case D:
      return join_list(brief.deliverables);
    case G:
      return join_list(brief.client_goals);
    case R:
      return join_list(brief.offer_submission_requirements);
    case C:
      return join_list(brief.scored_criteria);
    case M: {
      std::vector<std::string> texts;
      for (const auto& entry : brief.source_map) texts.push_back(entry.text);
      return join_list(texts);
    }
  }
  // Reached only by a Field value outside the enumerators, which then reads as an empty field.
  return {};
}

// Joins the non-empty field texts with one blank, in the order given, and lower-cases the whole
// once at the end. Fields are separated only by a blank, so a token that itself holds a blank can
// match across the end of one field and the start of the next.
std::string case_text(const ProcurementBrief& brief, std::initializer_list<Field> fields) {
  std::string out;
  for (Field field : fields) {
    const std::string text = field_text(brief, field);
    if (text.empty()) continue;
    if (!out.empty()) out += ' ';
    out += text;
  }
  return to_lower(out);
}

// Plain substring search, so a short token such as "laki" also matches inside longer words; an
// empty token list gives false.
bool has_any(std::string_view text, Words words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

template <typename Range>
int count_present(std::string_view text, const Range& words) {
  int count = 0;
  // Counts how many distinct tokens occur, not how often. Overlapping tokens each count, so the
  // single word "toimivuusarviointi" contributes 3 from ASSESSMENT_SIGNALS: itself, "toimivuus"
  // and "arviointi".
  for (auto w : words) count += text.find(w) != std::string_view::npos ? 1 : 0;
  return count;
}

// "väestöryh" is a prefix of "väestöryhm", so one word containing the longer token already counts
// 2 and meets the strong >= 2 test on its own.
constexpr std::array<std::string_view, 11> SURVEY_STRONG = {"tunnettuus",        "vapaa sivistysty", "väestöryh",     "väestöryhm",
                                 "kieliryh",          "hakeutumisen este", "otantatutkim",  "paneelikysely",
                                 "väestöraken",       "oppilaitosmuoto",  "päätöksentekijöiden keskuudessa"};
constexpr std::array<std::string_view, 5> SURVEY_FIELDWORK = {"kysely", "haastattel", "otanta", "paneeli", "tiedonkeruu"};
constexpr std::array<std::string_view, 14> ASSESSMENT_SIGNALS = {"arviointi", "arvioida",    "toimivuusarviointi", "toimivuus",  "vaikuttavu",
                                      "vaikutus",  "nykytila",    "kehittämistar",      "muutostar",  "sääntely",
                                      "lainsäädäntö", "laki",     "vertailu",           "selvitys"};
constexpr std::array<std::string_view, 16> IMPACT_SIGNALS = {"aluetalous",      "kokonaisvaikut", "työllisy",      "elinvoima",
                                  "huoltovarmu",     "poikkeusolo",    "häiriötilan",   "suuronnettomu",
                                  "investoint",      "muuttoliike",    "kerrannaisvaikut", "skenaariopohj",
                                  "saavutettavu",    "toimintakyky",   "hyvinvointialue", "sairaalaverk"};
constexpr std::array<std::string_view, 12> REGULATORY_SIGNALS = {"laki",       "lainsäädä",     "säännös",     "sääntely",
                                      "oikeuskäytäntö", "toimivalt", "muutoksenhaku", "valvonta",
                                      "viranomain", "esitö",         "normi",       "soveltamiskäytäntö"};

}  // namespace

bool is_housing_advice_assessment_case(const ProcurementBrief& brief) {
  return has_any(case_text(brief, {T, O, S, D}),
                 {"asumisneuvontalainsäädännön arviointi", "asumisneuvonnan tuesta kunnille", "asumisneuvonnan tuesta"});
}

// Needs one token from each list: something produced and a step that tests or hands it over. Many
// tokens are stems, so "testa" already covers "testaus".
bool is_materials_delivery_case(const ProcurementBrief& brief) {
  const std::string text = case_text(brief, {T, O, S, D});
  return has_any(text, {"materiaal", "material", "koulutus", "training", "opas", "guide", "ohje"}) &&
         has_any(text, {"testaus", "testa", "skenaario", "harjoitus", "workshop", "käyttöönotto", "luovutus"});
}

bool is_survey_research_case(const ProcurementBrief& brief) {
  std::string text = case_text(brief, {T, O, S, D, G});
  // Blanks out these words before counting because they contain the fieldwork token "kysely". The
  // replacement leaves a blank in their place, so the neighbouring words stay apart.
  text = replace_all(text, "tarjouskyselyyn", " ");
  text = replace_all(text, "tarjouskysely", " ");
  const int strong = count_present(text, SURVEY_STRONG);
  const int fieldwork = count_present(text, SURVEY_FIELDWORK);
  // Passes with two strong tokens, or with one strong and two fieldwork tokens. A text whose only
  // hit is "paneelikysely" passes, because that word also holds the fieldwork tokens "paneeli" and
  // "kysely". "otantatutkim" alone gives 1 strong and 1 fieldwork ("otanta") and fails.
  if (!(strong >= 2 || (strong >= 1 && fieldwork >= 2))) return false;
  // Checked after the counts: any brief that is_materials_delivery_case accepts is not a survey,
  // whatever its counts.
  return !is_materials_delivery_case(brief);
}

bool is_service_production_assessment_case(const ProcurementBrief& brief) {
  if (is_survey_research_case(brief) || is_materials_delivery_case(brief)) return false;
  const std::string text = case_text(brief, {T, O, S, D, G, R, C});
  if (has_any(text, {"tuotantoselvitys", "palvelutuotanto"})) return true;
  int headed = 0;
  for (const auto& item : brief.service_scope_items) {
    const auto [heading, body] = split_scope_item_heading_and_body(item);
    // Counts scope items that split into a non-empty heading and a body holding one of the verb
    // tokens. The body is lower-cased here because the raw item does not pass through case_text.
    if (!heading.empty() && has_any(to_lower(body), {"tuottaa", "tarjoaa", "vastaa", "toimii"})) ++headed;
  }
  // Two such headed items are needed, plus one context token from the wider text, which also
  // covers submission requirements and scored criteria.
  return headed >= 2 && has_any(text, {"tuotantomalli", "taloudelliset reunaehdot", "kotoutum", "työllistym"});
}

// Returns false whenever any of the five other detectors holds, so it only classifies briefs they
// leave unclaimed; it then needs two non-blank scope items and three assessment hits.
bool is_generic_assessment_case(const ProcurementBrief& brief) {
  if (is_survey_research_case(brief) || is_materials_delivery_case(brief) ||
      is_service_production_assessment_case(brief) || is_housing_advice_assessment_case(brief) ||
      is_orthodox_governance_assessment_case(brief)) {
    return false;
  }
  size_t scope_items = 0;
  for (const auto& item : brief.service_scope_items) scope_items += normalize_whitespace(item).empty() ? 0 : 1;
  if (scope_items < 2) return false;
  return count_present(case_text(brief, {T, O, S, D, G, R, C}), ASSESSMENT_SIGNALS) >= 3;
}

bool is_resilience_training_materials_case(const ProcurementBrief& brief) {
  const std::string text = case_text(brief, {T, O, S, D});
  return has_any(text, {"elinkeinoelämän varautuminen"}) &&
         has_any(text, {"koulutusmateriaal", "varautumisohje", "skenaariopohjais", "harjoitustilaisuuks"});
}

bool is_industrial_parks_mapping_case(const ProcurementBrief& brief) {
  return has_any(case_text(brief, {T, O, S, B}), {"teollisuuspuisto", "teollinen keskitty"});
}

bool is_orthodox_governance_assessment_case(const ProcurementBrief& brief) {
  const std::string text = case_text(brief, {T, O, S, D, G});
  return has_any(text, {"kirkon keskushallinnon"}) && has_any(text, {"palvelukeskustoiminnan"}) &&
         has_any(text, {"taloushallinnon", "seurakuntien tarpe", "kirkolliskokouks"});
}

std::string generic_assessment_profile(const ProcurementBrief& brief) {
  const std::string text = case_text(brief, {T, O, B, S, G, D, R, C});
  const int impact = count_present(text, IMPACT_SIGNALS);
  const int regulatory = count_present(text, REGULATORY_SIGNALS);
  // Impact needs at least three hits and strictly more than the regulatory hits. 3 against 2 gives
  // "impact"; 3 against 3 falls through and gives "regulatory"; 2 against 0 gives "general".
  if (impact >= 3 && impact >= regulatory + 1) return "impact";
  if (regulatory >= 2) return "regulatory";
  return "general";
}

// The order decides overlaps: a brief passing both the housing-advice and the survey tests is
// housing advice. Service production and generic assessment are not cases here. The impact case
// comes from the profile alone, so "regulatory" and "general" both end in generic.
PlanCase select_plan_case(const ProcurementBrief& brief) {
  if (is_housing_advice_assessment_case(brief)) return PlanCase::housing_advice_assessment;
  if (is_survey_research_case(brief)) return PlanCase::survey_research;
  if (is_resilience_training_materials_case(brief)) return PlanCase::resilience_training_materials;
  if (is_industrial_parks_mapping_case(brief)) return PlanCase::industrial_parks_mapping;
  if (is_orthodox_governance_assessment_case(brief)) return PlanCase::orthodox_governance_assessment;
  if (generic_assessment_profile(brief) == "impact") return PlanCase::impact_assessment;
  return PlanCase::generic;
}

// Runs the full case selection first, so a brief claimed by housing advice is never this survey
// even if it names the field. The background is read here although is_survey_research_case does
// not read it.
bool is_liberal_adult_education_survey(const ProcurementBrief& brief) {
  return select_plan_case(brief) == PlanCase::survey_research &&
         has_any(case_text(brief, {T, O, B, S, D, G}), {"sivistysty"});
}

// Adds the source-map texts (M) to the survey fields and matches tokens in several languages. Each
// flag is set on its own, so any combination can result.
SurveySignalMap survey_research_signal_map(const ProcurementBrief& brief) {
  const std::string text = case_text(brief, {T, O, S, D, G, M});
  SurveySignalMap map;
  map.panel_sampling = has_any(text, {"panel", "otanta", "otantatutkim", "väestörakennetta simuloiva", "sampling",
                                      "sample survey", "urval"});
  map.interviews = has_any(text, {"haastattel", "interview", "intervju"});
  map.decision_makers = has_any(text, {"päätöksentekij", "decision-maker", "decision maker", "beslutsfatt",
                                       "poliittisten päättäjien"});
  map.barriers = has_any(text, {"hakeutumisen este", "hakeutumis", "barrier", "hinder"});
  map.regional = has_any(text, {"alueell", "regional", "region"});
  map.language_groups = has_any(text, {"kieliryh", "language group", "språkgrupp"});
  map.communications = has_any(text, {"viestintä", "saavutettavu", "communication", "communications",
                                      "kommunikation", "accessibility", "tillgänglighet"});
  map.structural = has_any(text, {"lainsäädänn", "rakenteell", "taloudell", "legislative", "structural", "economic",
                                  "lagstift", "ekonom"});
  return map;
}

Json to_json(const SurveySignalMap& signals) {
  Json out = Json::object();
  out["panel_sampling"] = signals.panel_sampling;
  out["interviews"] = signals.interviews;
  out["decision_makers"] = signals.decision_makers;
  out["barriers"] = signals.barriers;
  out["regional"] = signals.regional;
  out["language_groups"] = signals.language_groups;
  out["communications"] = signals.communications;
  out["structural"] = signals.structural;
  return out;
}

}  // namespace quor
