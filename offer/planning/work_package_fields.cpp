/*
 * Turns a procurement brief and the plan's work packages into the text fields of each package:
 * resource roles with their Finnish duty sentences, a schedule per package, English or Swedish
 * titles, dependency references and a one-sentence package overview. A package's schedule comes
 * first from month ranges in the brief's dated constraints, split by package_month_window into one
 * run of months per package; failing that, from a constraint sentence picked by keywords for the
 * package's position; failing that, from a default window starting at the given start month or the
 * current month. The overview sentence scores fragments from the package's purpose, scope bullets,
 * method details and methods, and ties the best one to the title with a phrase that fits its
 * grammar. Roles are inferred from Finnish signal words in the lower-cased requirement lists.
 */
#include "offer/planning/work_package_fields.h"

#include "offer/planning/finnish_phrasing.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <initializer_list>
#include <utility>

#include "offer/planning/finnish_phrasing.h"
#include "offer/sources/clock.h"
#include "offer/sources/month_keys.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Items are joined with single spaces and lower-cased once, so one substring search covers the
// whole list; an empty list gives an empty string.
std::string joined_lower(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ' ';
    out += item;
  }
  return lower_normalized(out);
}

// A plain substring test, so a stem such as "analy" also matches longer words; it is
// case-sensitive and callers pass lower-cased text.
bool has_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// One row per known Finnish package name; the Swedish forms are written without å, ä and ö.
struct TitleTranslation {
  std::string_view finnish;
  std::string_view english;
  std::string_view swedish;
};

// Rows are looked up by exact equality with the name left after the "Työpaketti N:" prefix, so any
// other wording falls back to the positional titles.
constexpr std::array<TitleTranslation, 15> TITLE_TRANSLATIONS = {{
    {"Käynnistys, rajaus ja toteutuksen täsmennys", "Kick-off, scoping and implementation alignment",
     "Start, avgransning och precisering av genomforandet"},
    {"Analyysi, johtopäätökset ja raportointi", "Analysis, conclusions and reporting",
     "Analys, slutsatser och rapportering"},
    {"Nykytila- ja taloushallintoanalyysi", "Current-state and financial administration analysis",
     "Nulages- och ekonomiforvaltningsanalys"},
    {"Toimintamallien ja palvelukeskuksen arviointi", "Assessment of operating models and the service centre",
     "Bedomning av verksamhetsmodeller och servicecentret"},
    {"Palvelukeskuksen toimivuus ja seurakuntatarpeet", "Service-centre performance and parish needs",
     "Servicecentrets funktion och forsamlingarnas behov"},
    {"Toimintamallivaihtoehdot, johtopäätökset ja raportointi", "Operating model options, conclusions and reporting",
     "Alternativa verksamhetsmodeller, slutsatser och rapportering"},
    {"Teollisuuspuistojen rajaus ja yritysprofiili", "Industrial park delimitation and company profile",
     "Avgransning av industriparker och foretagsprofil"},
    {"Taloudellinen profiili ja kasvuedellytykset", "Economic profile and growth prerequisites",
     "Ekonomisk profil och tillvaxtforutsattningar"},
    {"Infrastruktuuri, työvoima ja yhteistyöverkostot", "Infrastructure, workforce and cooperation networks",
     "Infrastruktur, arbetskraft och samarbetsnatverk"},
    {"Käynnistys ja tutkimussuunnittelu", "Kick-off and research planning", "Start och forskningsplanering"},
    {"Tiedonkeruu ja kohderyhmäkohtainen aineistonkeruu", "Data collection and target-group-specific fieldwork",
     "Datainsamling och malgruppsspecifik insamling"},
    {"Päätöksentekijöiden näkökulma ja syventävät haastattelut", "Decision-maker perspective and in-depth interviews",
     "Beslutsfattares perspektiv och fordjupade intervjuer"},
    {"Lain toimivuuden, vaikuttavuuden ja tukimallin arviointi",
     "Assessment of the law's effectiveness, impacts and support model",
     "Bedomning av lagens funktion, effekter och stodmodell"},
    {"Kuntien, kohderyhmien ja toimintaympäristön vertailu",
     "Comparison of municipalities, target groups and operating environment",
     "Jamforelse av kommuner, malgrupper och verksamhetsmiljo"},
    {"Toimintamalli, asumisneuvonnan rooli ja jatkovaihtoehdot",
     "Operating model, role of housing advice and future options",
     "Verksamhetsmodell, boenderadgivningens roll och framtida alternativ"},
}};

// Only constraints with a calendar reference are kept, since only these are parsed for month
// ranges.
std::vector<std::string> dated_constraints(const ProcurementBrief& brief) {
  std::vector<std::string> out;
  for (const auto& constraint : brief.schedule_constraints) {
    if (has_calendar_reference_text(constraint)) out.push_back(constraint);
  }
  return out;
}

// tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 before building the key.
std::string current_month_key() {
  const std::time_t now = static_cast<std::time_t>(now_seconds());
  std::tm local{};
  localtime_r(&now, &local);
  return month_key(local.tm_year + 1900, local.tm_mon + 1);
}

}  // namespace

// Each signal adds one role, in a fixed order, so a text naming only "haastattelu" and "kustannus"
// yields the interview role followed by the analysis role and no lead role. With no signal at all
// the three default roles are used; at most four roles are returned.
std::vector<std::string> infer_resource_roles(const ProcurementBrief& brief) {
  const std::string text = joined_lower(brief.supplier_requirements) + " " + joined_lower(brief.mandatory_requirements) +
                           " " + joined_lower(brief.scored_criteria);
  std::vector<std::string> roles;
  if (has_any(text, {"vastuuasiantunt"})) roles.emplace_back("Päävastuullinen asiantuntija");
  if (has_any(text, {"haastattelu", "sidosryhmä"})) roles.emplace_back("Tutkimus- ja haastatteluasiantuntija");
  if (has_any(text, {"analy", "talous", "vaikutus", "kustannus"})) {
    roles.emplace_back("Analyysi- ja arviointiasiantuntija");
  }
  if (has_any(text, {"viestintä", "saavutettavuus", "julkaisu"})) {
    roles.emplace_back("Viestintä- ja raportointiasiantuntija");
  }
  if (roles.empty()) {
    roles = {"Päävastuullinen asiantuntija", "Sisältöasiantuntija", "Analyysi- ja raportointiasiantuntija"};
  }
  if (roles.size() > 4) roles.resize(4);
  return roles;
}

// Takes roles in order up to count, joined with ", "; a count of zero gives an empty string.
std::string join_resource_roles(const std::vector<std::string>& roles, size_t count) {
  std::string out;
  for (size_t i = 0; i < roles.size() && i < count; ++i) {
    if (!out.empty()) out += ", ";
    out += roles[i];
  }
  return out;
}

// The first matching rule wins, so order matters: "Analyysi- ja raportointiasiantuntija" gets the
// analysis sentence, not the reporting one. A role matching no rule gets the generic sentence with
// its own whitespace-normalized name.
std::string resource_role_detail(std::string_view role) {
  const std::string lower = lower_normalized(role);
  if (has_any(lower, {"päävastuullinen"})) {
    return "Päävastuullinen asiantuntija koordinoi työpaketin etenemistä ja vastaa tilaajayhteistyöstä.";
  }
  if (has_any(lower, {"haastattelu", "tutkimus-"})) {
    return "Tutkimus- ja haastatteluasiantuntija vastaa tiedonkeruun suunnittelusta ja toteutuksesta.";
  }
  if (has_any(lower, {"analyysi", "arviointi"})) {
    return "Analyysi- ja arviointiasiantuntija vastaa aineiston jäsentämisestä, tulkinnasta ja raportoinnista.";
  }
  if (has_any(lower, {"viestintä", "raportointi"})) {
    return "Viestintä- ja raportointiasiantuntija vastaa tulosten kokoamisesta selkeiksi tuotoksiksi ja "
           "esitysmateriaaleiksi.";
  }
  if (has_any(lower, {"sisältöasiantuntija"})) {
    return "Sisältöasiantuntija osallistuu sisältöjen analyysiin, tulkintaan ja suositusten muotoiluun.";
  }
  return normalize_whitespace(role) + " osallistuu työpaketin toteutukseen sovitun työnjaon mukaisesti.";
}

// The output is the normalized list followed by a period, then a duty sentence for at most the
// first two non-empty comma-separated roles. For "Päävastuullinen asiantuntija,
// Sisältöasiantuntija, Muu" the third role is listed but not described. Empty input or "-" gives
// "-".
std::string expand_work_package_resources(const WorkPackage&, std::string_view resources) {
  const std::string text = normalize_whitespace(resources);
  if (text.empty() || text == "-") return "-";
  std::vector<std::string> details;
  size_t taken = 0;
  size_t start = 0;
  while (start <= text.size() && taken < 2) {
    const size_t comma = text.find(',', start);
    const std::string role = normalize_whitespace(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                                : comma - start));
    // Empty pieces from doubled or trailing commas are skipped and do not count toward the two
    // roles.
    if (!role.empty()) {
      details.push_back(resource_role_detail(role));
      ++taken;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::string out = text + ".";
  for (const auto& detail : dedupe_strings(details)) out += " " + detail;
  return out;
}

// Steps back months - 1 from the end month, borrowing years: end month 2 with months 4 gives month
// -1, turned into month 11 of the previous year, so the window runs November to February.
std::vector<std::string> expand_month_window_backwards(std::string_view end_key, int months) {
  const auto parsed = parse_month_key(end_key);
  if (!parsed || months < 1) return {};
  int year = parsed->first;
  int month = parsed->second - (months - 1);
  while (month < 1) {
    month += 12;
    --year;
  }
  return expand_month_window(month_key(year, month), months);
}

// Empty keys are dropped and duplicates removed; count <= 1 returns every remaining key. A single
// key is treated as the last month and widened backwards to count months; fewer keys than packages
// are filled into every month of their span.
std::vector<std::string> package_month_window(int number, int count, const std::vector<std::string>& month_keys) {
  std::vector<std::string> keys;
  for (const auto& key : month_keys) {
    if (!key.empty()) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.empty()) return {};
  if (count <= 1) return keys;
  if (keys.size() == 1) {
    keys = expand_month_window_backwards(keys.front(), count);
    if (keys.empty()) return {};
  } else if (keys.size() < static_cast<size_t>(count)) {
    const auto first = parse_month_key(keys.front());
    const auto last = parse_month_key(keys.back());
    if (first && last) {
      // The span counts months inclusively: keys for months 3 and 8 of one year give 6, which
      // exceeds the 2 keys, so all six months are filled in.
      const int span = (last->first - first->first) * 12 + (last->second - first->second) + 1;
      if (span > static_cast<int>(keys.size())) {
        auto filled = expand_month_window(keys.front(), span);
        if (!filled.empty()) keys = std::move(filled);
      }
    }
  }
  // The months are cut into count consecutive segments, the first remainder segments one month
  // longer: 7 months and 3 packages give lengths 3, 2 and 2.
  const size_t n = static_cast<size_t>(count);
  const size_t base = keys.size() / n;
  const size_t remainder = keys.size() % n;
  // An out-of-range package number is clamped to 1..count rather than rejected.
  const size_t wanted = static_cast<size_t>(std::clamp(number, 1, count));
  size_t position = 0;
  for (size_t segment = 1; segment <= n; ++segment) {
    const size_t length = base + (segment <= remainder ? 1 : 0);
    std::vector<std::string> window;
    // With fewer months than packages some segments are empty; they reuse the month at the current
    // position, clamped to the last. Two months and three packages give month 1, month 2, then
    // month 2 again.
    if (length == 0) {
      window.push_back(keys[std::min(position, keys.size() - 1)]);
    } else {
      window.assign(keys.begin() + static_cast<long>(position), keys.begin() + static_cast<long>(position + length));
      position += length;
    }
    if (segment == wanted) return window;
  }
  return {};
}

// The default window starts at the start date's month, else the current month, and is at least six
// months long, or count + 1 when that is longer.
std::vector<std::string> default_schedule_month_keys(int count, const std::optional<Date>& start) {
  std::string first = start ? month_key(start->year, start->month) : std::string();
  if (first.empty()) first = current_month_key();
  return expand_month_window(first, std::max(6, count + 1));
}

std::string default_schedule_label_for_package(int number, int count, const std::optional<Date>& start) {
  return format_month_range_label(
      package_month_window(number, count, default_schedule_month_keys(count, start)));
}

// Returns the first constraint, in list order, containing any keyword; keywords must be lower-case
// to match. Without a match it returns the constraint at fallback_position clamped to the list,
// and an empty string for an empty list.
std::string select_schedule_constraint(const ProcurementBrief& brief, const std::vector<std::string>& keywords,
                                       int fallback_position) {
  const auto& constraints = brief.schedule_constraints;
  for (const auto& constraint : constraints) {
    const std::string lower = lower_normalized(constraint);
    for (const auto& keyword : keywords) {
      if (contains(lower, keyword)) return normalize_whitespace(constraint);
    }
  }
  if (constraints.empty()) return {};
  const size_t index = std::min(static_cast<size_t>(std::max(0, fallback_position)), constraints.size() - 1);
  return normalize_whitespace(constraints[index]);
}

std::string schedule_text_for_package(int number, int count, const ProcurementBrief& brief,
                                      const std::optional<Date>& start) {
  std::vector<std::string> keys;
  for (const auto& constraint : dated_constraints(brief)) {
    for (auto& key : parse_month_ranges(constraint)) keys.push_back(std::move(key));
  }
  if (!keys.empty()) {
    std::string label = format_month_range_label(package_month_window(number, count, keys));
    if (!label.empty()) return label;
  }
  if (!brief.schedule_constraints.empty()) {
    std::string sentence;
    // A package is in the middle when it is neither the first nor the last of several; a single
    // package counts as first. With four packages, 2 and 3 are middle and fall back to constraints
    // 0 and 1.
    const bool middle = number != 1 && !(number == count && count > 1);
    if (number == 1) {
      sentence = select_schedule_constraint(brief, {"käynnist", "aloitus", "huhtikuu"}, 0);
    } else if (!middle) {
      sentence = select_schedule_constraint(brief, {"raport", "luovut", "valmis", "esittelem", "mennessä"},
                                            static_cast<int>(brief.schedule_constraints.size()) - 1);
    } else {
      sentence = select_schedule_constraint(brief, {"tiedonkeruu", "haastattel", "analyysi", "elokuu", "syyskuu"},
                                            number - 2);
    }
    // A chosen sentence is used only if it names a calendar period, and a middle one only up to 28
    // words; otherwise the default month window labels the package.
    if (!sentence.empty() && has_calendar_reference_text(sentence) && (!middle || count_words(sentence) <= 28)) {
      return sentence;
    }
  }
  return default_schedule_label_for_package(number, count, start);
}

// Titles in languages other than English and Swedish, and titles without the "package N: name"
// form, are returned whitespace-normalized. The number is kept as written; own_number reads it
// only when it has at most six digits and otherwise uses the caller's number.
std::string localized_work_package_title(std::string_view finnish_title, int number, std::string_view language,
                                         std::optional<int> total) {
  const std::string title = normalize_whitespace(finnish_title);
  const std::string lang = lower_normalized(language);
  if (title.empty() || (lang != "en" && lang != "sv")) return title;
  static const Regex FORM("^(?:ty[öo]paketti|work package|arbetspaket)\\s*(\\d+)\\s*:\\s*(.*)$", Regex::CASELESS);
  const auto match = FORM.find(title);
  if (!match) return title;
  const std::string digits = match->str(1);
  const std::string name = normalize_whitespace(match->str(2));
  const int own_number = digits.size() <= 6 ? ascii_to_int(digits) : number;
  const bool english = lang == "en";
  std::string translated;
  for (const auto& row : TITLE_TRANSLATIONS) {
    if (row.finnish == name) translated = std::string(english ? row.english : row.swedish);
  }
  // An unknown name is titled by position: package 1 as the kick-off, the package equal to total
  // as reporting, any other as a core analysis phase numbered one lower. "Työpaketti 3: Muu" with
  // total 4 becomes "Work package 3: Core analysis phase 2" in English.
  if (translated.empty()) {
    if (own_number == 1) {
      translated = english ? "Kick-off, scoping and implementation alignment"
                           : "Start, avgransning och precisering av genomforandet";
    } else if (total && own_number == *total) {
      translated = english ? "Analysis, conclusions and reporting" : "Analys, slutsatser och rapportering";
    } else {
      translated = std::string(english ? "Core analysis phase " : "Karnanalysfas ") +
                   std::to_string(std::max(1, own_number - 1));
    }
  }
  return std::string(english ? "Work package " : "Arbetspaket ") + digits + ": " + translated;
}

}  // namespace quor

#include "offer/analysis/brief_items.h"
#include "offer/planning/work_package_synthesis.h"

namespace quor {
namespace {

// Where one opening extends another, the longer comes first in the list, for example "is to"
// before "is".
const std::vector<std::string>& purpose_openings() {
  static const std::vector<std::string> openings = {
      "Työpaketin tavoitteena on",
      "Työpaketin tavoite on",
      "Työpaketissa",
      "Tavoitteena on",
      "The objective of the work package is to",
      "The objective of the work package is",
      "The purpose of the work package is to",
      "The purpose of the work package is",
      "The work package aims to",
      "The work package aims at",
      "Arbetspaketets mål är att",
      "Målet med arbetspaketet är att",
      "Syftet med arbetspaketet är att",
      "Arbetspaketets syfte är att",
  };
  return openings;
}

// Only the prefix and number must match; a colon and name may follow or not.
std::optional<std::string> numbered_reference_digits(std::string_view title) {
  static const Regex NUMBERED("^(?:ty[öo]paketti|work package|arbetspaket)\\s*(\\d+)", Regex::CASELESS);
  const auto match = NUMBERED.find(normalize_whitespace(title));
  if (!match) return std::nullopt;
  return match->str(1);
}

}  // namespace

// A numbered title is cut to the package word and number in the target language: "Työpaketti 2:
// Analyysi" in English becomes "Work package 2". An unnumbered title passes through normalized, an
// empty one gives an empty string, and any language but "en" or "sv" uses the Finnish word.
std::string work_package_dependency_reference(std::string_view title, std::string_view language) {
  const std::string normalized = normalize_whitespace(title);
  if (normalized.empty()) return {};
  const auto digits = numbered_reference_digits(normalized);
  if (!digits) return normalized;
  const std::string lang = lower_normalized(language);
  const std::string word = lang == "en" ? "Work package" : lang == "sv" ? "Arbetspaket" : "Työpaketti";
  return word + " " + *digits;
}

std::string localized_dependency_foundation_phrase(std::string_view reference, std::string_view language) {
  const std::string ref = normalize_whitespace(reference);
  if (ref.empty()) return {};
  const std::string lang = lower_normalized(language);
  if (lang == "en") return "It builds on the outputs of " + ref + ".";
  if (lang == "sv") return "Det bygger pa resultaten fran " + ref + ".";
  // The anchored, case-sensitive pattern matches only a bare "Työpaketti N", which then takes the
  // genitive ending ":n"; any other reference is inserted unchanged.
  static const Regex FINNISH_NUMBERED("^Työpaketti\\s+(\\d+)$");
  if (const auto match = FINNISH_NUMBERED.find(ref)) {
    return "Se rakentuu Työpaketti " + match->str(1) + ":n tuottaman perustan varaan.";
  }
  return "Se rakentuu " + ref + " tuottaman perustan varaan.";
}

// Keeps the first sentence, strips a known purpose opening, then removes periods from both ends
// and surrounding spaces.
std::string overview_purpose_fragment(std::string_view text, std::string_view) {
  std::string fragment = strip_known_prefixes(first_sentence(text), purpose_openings());
  return trim(trim_chars(fragment, "."));
}

namespace {

// A focus whose main clause (the words before a comma or a relative
// pronoun) carries its own finite or passive verb after its first word.
bool focus_is_clause(const std::string& focus) {
  static const Regex space(R"(\s+)");
  static constexpr std::string_view RELATIVES[] = {"joka", "jotka", "jossa", "joissa", "jonka", "joiden", "jota",
                                                   "joita", "mikä",  "mitkä", "missä",  "mistä"};
  // Only the first 12 words are examined, and the first word itself never counts as the verb.
  size_t seen = 0;
  for (const std::string& word : space.split(normalize_whitespace(focus))) {
    if (++seen > 12) break;
    const std::string key = to_lower(trim_chars(word, ",.;:"));
    if (std::find(std::begin(RELATIVES), std::end(RELATIVES), key) != std::end(RELATIVES)) break;
    if (seen > 1 && (is_finnish_finite_verb(key) || finnish_infinitive_of(key).has_value())) return true;
    // A word ending in a comma is still tested before the scan stops, whereas a relative pronoun
    // stops it first.
    if (ends_with(word, ",")) break;
  }
  return false;
}

// Infinitive endings that nouns do not share: -oida, -ttaa, -staa.
bool looks_like_infinitive(const std::string& word) {
  for (auto ending : {"oida", "öidä", "ttaa", "ttää", "staa", "stää"}) {
    if (ends_with(word, ending)) return true;
  }
  return false;
}

}  // namespace

// Candidates carry a base score by source: purpose 50, scope bullets 30, method details 20,
// methods 10; each list is deduplicated before its entries are added.
std::string concise_overview_package_sentence(const WorkPackage& package, std::string_view language,
                                              std::string_view dependency_reference) {
  const std::string lang = lower_normalized(language);
  struct Candidate {
    std::string text;
    int base;
    bool purpose;
  };
  std::vector<Candidate> candidates;
  // An English or Swedish sentence takes no Finnish fragment (the plan's
  // texts are Finnish); without one it is the title alone. A fragment of one
  // or two words says too little of its language, so the package's texts
  // together must fit as well.
  std::string package_text = package.purpose;
  for (const auto* list : {&package.scope_bullets, &package.method_details, &package.methods}) {
    for (const std::string& text : *list) package_text += " " + text;
  }
  const bool package_fits = fits_offer_language(package_text, lang);
  auto add = [&](const std::string& raw, int base, bool purpose) {
    std::string fragment = trim(trim_chars(overview_purpose_fragment(raw, lang), "."));
    if (!fits_offer_language(fragment, lang) || (count_words(fragment) <= 2 && !package_fits)) return;
    candidates.push_back({std::move(fragment), base, purpose});
  };
  std::string purpose = normalize_whitespace(package.purpose);
  // A missing purpose is replaced by the expanded purpose, whose "-" means there is none.
  if (purpose.empty()) {
    purpose = expand_work_package_purpose(package);
    if (purpose == "-") purpose.clear();
  }
  add(purpose, 50, true);
  for (const auto& text : dedupe_strings(package.scope_bullets)) add(text, 30, false);
  for (const auto& text : dedupe_strings(package.method_details)) add(text, 20, false);
  for (const auto& text : dedupe_strings(package.methods)) add(text, 10, false);

  static constexpr std::array<std::string_view, 15> GENERIC_FRAGMENTS = {
      "kysely",  "analyysi", "raportointi", "haastattelut", "aloituspalaveri",
      "survey",  "analysis", "reporting",   "interviews",   "kick-off meeting",
      "analys",  "intervjuer", "rapportering", "enkät",     "uppstartsmöte"};
  // A 12-word purpose starting lower-case scores 50 + 20 + 3 = 73; a 20-word purpose scores 50 -
  // 25 = 25 and loses to a 10-word scope bullet at 50. A lone generic word such as "kysely" scores
  // 30 - 25 = 5, and any text with a colon or a brief-level phrase scores -1000.
  auto score = [&](const Candidate& c) {
    const std::string lower = to_lower(c.text);
    if (c.text.empty() || contains(lower, ":") || contains(lower, "hankinnan tavoite") ||
        contains(lower, "tehtävän selvityksen")) {
      return -1000;
    }
    int value = c.base;
    const size_t words = count_words(c.text);
    if (words >= 3 && words <= 18) value += 20;
    if (words == 2) value += 10;
    if (words > 22) value -= 10;
    if (c.purpose && words > 18) value -= 25;
    if (std::find(GENERIC_FRAGMENTS.begin(), GENERIC_FRAGMENTS.end(), lower) != GENERIC_FRAGMENTS.end()) value -= 25;
    const std::u32string first = to_u32(cp_substr(c.text, 0, 1));
    if (!first.empty() && is_lower_cp(first[0])) value += 3;
    return value;
  };
  // The highest score wins, the earliest candidate on ties.
  std::string focus;
  int best = 0;
  // The first candidate seeds best whatever its score, so a later candidate must strictly exceed
  // it to win.
  for (size_t i = 0; i < candidates.size(); ++i) {
    const int value = score(candidates[i]);
    if (i == 0 || value > best) {
      best = value;
      focus = candidates[i].text;
    }
  }
  const std::string title = normalize_whitespace(package.title);
  std::string sentence;
  // Without any accepted fragment the sentence is the title alone, in every language.
  if (focus.empty()) {
    sentence = sentence_from_fragment(title);
  } else if (lang == "en") {
    sentence = sentence_from_fragment(title + ": the phase focuses on " + lower_initial(focus));
  } else if (lang == "sv") {
    sentence = sentence_from_fragment(title + ": fasen fokuserar på " + focus);
  } else {
    // The first word chooses the Finnish link: a passive ending or a clause with its own verb
    // takes "että", an infinitive takes "tehtävänä on", and anything else is read as a noun after
    // "painopiste on". "Kartoitetaan nykytila" ends in -taan and so gets the "että" form.
    std::string first_word = first_word_lower(focus);
    std::string link = "vaiheen painopiste on ";
    bool passive = false;
    for (auto ending : {"taan", "tään", "daan", "dään", "aan", "ään"}) passive = passive || ends_with(first_word, ending);
    // "että" takes a whole clause: a passive opening, or a focus that holds
    // its own verb ("hankintayksikkö valitsee ..."); "tehtävänä on" takes an
    // infinitive, never a noun that merely ends in -a or -ä.
    if (passive || focus_is_clause(focus)) {
      link = "vaiheessa keskeistä on, että ";
    } else if (is_finnish_infinitive_verb(first_word) || looks_like_infinitive(first_word)) {
      link = "vaiheen tehtävänä on ";
    }
    sentence = sentence_from_fragment(title + ": " + link + lower_initial(focus));
  }
  // The foundation phrase is added only when a non-empty dependency reference is given.
  const std::string foundation = localized_dependency_foundation_phrase(dependency_reference, lang);
  return foundation.empty() ? sentence : sentence + " " + foundation;
}

}  // namespace quor
