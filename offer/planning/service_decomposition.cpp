#include "offer/planning/service_decomposition.h"

#include <array>
#include <initializer_list>

#include "offer/planning/case_profiles.h"
#include "offer/planning/work_package_synthesis.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

std::string without_trailing_periods(std::string_view text) {
  return trim(trim_chars(normalize_whitespace(text), "."));
}

constexpr std::array<std::string_view, 11> LEADING_VERBS_WITH_SPACE = {
    "miten ",      "määritellään ", "hyödynnetään ", "tuotetaan ",      "testataan ",           "päivitetään ",
    "arvioidaan ", "selvitetään ",  "kootaan ",      "tarkastellaan ", "hankkeessa arvioidaan "};

struct LabelRule {
  std::initializer_list<std::string_view> words;
  std::string_view heading;
};

const std::array<LabelRule, 17>& label_rules() {
  static const std::array<LabelRule, 17> rules = {{
      {{"tunnetaan", "ikä-", "kieliryh"}, "Tunnettuus eri väestöryhmissä"},
      {{"alueelliset", "kielikohtaiset", "erot"}, "Alueelliset ja kielikohtaiset erot"},
      {{"hakeutumisen", "esteet"}, "Koulutukseen hakeutumisen esteet"},
      {{"päätöksentekijöiden", "tunnettuus"}, "Tunnettuus päätöksentekijöiden keskuudessa"},
      {{"viestintä-", "saavutettavuustoimet"}, "Viestintä- ja saavutettavuustoimet"},
      {{"lainsäädännölliset", "rakenteelliset", "taloudelliset"}, "Rakenteelliset ja taloudelliset kehittämistoimet"},
      {{"lain", "toimivuus", "vaikuttavuus"}, "Lain toimivuus ja vaikuttavuus"},
      {{"toimintaympäristö"}, "Toimintaympäristön muutokset"},
      {{"avustus", "määräraha"}, "Avustukset ja resurssit"},
      {{"väestömäär", "väestökehity", "kunn"}, "Kuntien vertailu"},
      {{"asukasryhm"}, "Asukasryhmien tarpeet"},
      {{"kohdentaminen", "ulkoistaa", "asumismuoto"}, "Kohdentaminen ja järjestämistavat"},
      {{"sisältörakenne", "kohderyh"}, "Sisältörakenne ja kohderyhmät"},
      {{"tausta-aineisto", "verkkokysely", "haastattel"}, "Lähtöaineisto ja käyttäjätarpeet"},
      {{"varautumisohje", "koulutusmateriaal"}, "Materiaalien tuotanto"},
      {{"skenaariopohj", "harjoitus"}, "Skenaariopohjainen testaus"},
      {{"viimeistellään", "koulutuspäiv"}, "Viimeistely ja käyttöönotto"},
  }};
  return rules;
}

}  // namespace

bool is_assessment_scope_detail_item(std::string_view text) {
  const std::string lower = to_lower(without_trailing_periods(text));
  for (auto opening : {"vaikutukset ", "arvioidaan ", "tarkastellaan ", "selvitetään "}) {
    if (starts_with(lower, opening)) return true;
  }
  return false;
}

bool is_assessment_scope_heading_candidate(std::string_view text) {
  const std::string cleaned = without_trailing_periods(text);
  if (cleaned.empty() || is_assessment_scope_detail_item(cleaned)) return false;
  const size_t words = count_words(cleaned);
  return words >= 2 && words <= 8;
}

std::string clean_service_area_heading(std::string_view title, std::string_view description) {
  std::string candidate = normalize_whitespace(title);
  const std::string lower_candidate = to_lower(candidate);
  bool use_description = candidate.empty();
  for (auto verb : LEADING_VERBS_WITH_SPACE) use_description = use_description || starts_with(lower_candidate, verb);
  const std::string normalized_description = normalize_whitespace(description);
  if (use_description) candidate = normalized_description;

  const std::string label_text = to_lower(normalized_description.empty() ? candidate : normalized_description);
  for (const auto& rule : label_rules()) {
    bool all = true;
    for (auto word : rule.words) all = all && contains(label_text, word);
    if (all) return std::string(rule.heading);
  }

  static const Regex PROJECT_ASSESSES("^hankkeessa arvioidaan\\s*", Regex::CASELESS);
  static const Regex LEADING_VERB(
      "^(?:miten|määritellään|hyödynnetään|tuotetaan|testataan|päivitetään|arvioidaan|selvitetään|tarkastellaan|"
      "kootaan)\\s+",
      Regex::CASELESS);
  std::string rest = PROJECT_ASSESSES.replace(candidate, "");
  rest = LEADING_VERB.replace(trim(rest), "");
  return summarize_scope_item_for_title(rest);
}

std::vector<ServiceArea> build_service_decomposition_items(const ProcurementBrief& brief,
                                                           const std::vector<std::string>& scope_items) {
  std::vector<std::string> items;
  for (const auto& item : scope_items) {
    std::string normalized = normalize_whitespace(item);
    if (!normalized.empty()) items.push_back(std::move(normalized));
  }
  std::vector<ServiceArea> areas;
  const bool paired = !items.empty() && is_generic_assessment_case(brief) &&
                      generic_assessment_profile(brief) == "impact";
  for (size_t i = 0; i < items.size() && areas.size() < 8; ++i) {
    ServiceArea area;
    area.number = static_cast<int>(areas.size()) + 1;
    if (paired && i + 1 < items.size() && is_assessment_scope_heading_candidate(items[i]) &&
        is_assessment_scope_detail_item(items[i + 1])) {
      area.title = without_trailing_periods(items[i]);
      area.description = items[i];
      area.detail = items[i + 1];
      area.merged_description = area.title + " " + area.detail;
      ++i;
    } else {
      area.title = summarize_scope_item_for_title(items[i]);
      area.description = items[i];
    }
    areas.push_back(std::move(area));
  }
  return areas;
}

}  // namespace quor
