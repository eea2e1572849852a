/*
 * Turns the plan's scope items into service areas and provides the wording helpers the paragraph
 * builders use for them: headings, scope sentences and expected-result sentences.
 * build_service_decomposition_items makes at most eight areas. Under the impact profile it merges
 * a short heading item with a following detail item. Headings come from ordered keyword tables and
 * then from stripping a leading verb. Finnish scope sentences rewrite the item's ending or opening
 * verb into a sentence, while English and Swedish ones only add a prefix. The expected result is
 * the brief deliverable or goal sharing the most tokens with the area, falling back to fixed
 * sentences in each language.
 */
#include "offer/planning/service_decomposition.h"

#include <array>
#include <initializer_list>
#include <set>
#include <utility>

#include "offer/analysis/brief_items.h"
#include "offer/planning/case_profiles.h"
#include "offer/planning/work_package_synthesis.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// trim_chars removes the periods before the final trim, so text such as "Kuntien vertailu." loses
// its period before word counts and prefix tests.
std::string without_trailing_periods(std::string_view text) {
  return trim(trim_chars(normalize_whitespace(text), "."));
}

// Each verb carries its trailing blank so only a whole first word matches; "mitenkään" does not
// match "miten ". A title starting with one of these reads as a sentence, and
// clean_service_area_heading then works from the description instead.
constexpr std::array<std::string_view, 11> LEADING_VERBS_WITH_SPACE = {
    "miten ",      "määritellään ", "hyödynnetään ", "tuotetaan ",      "testataan ",           "päivitetään ",
    "arvioidaan ", "selvitetään ",  "kootaan ",      "tarkastellaan ", "hankkeessa arvioidaan "};

// A rule matches only when every word in it occurs in the text as a substring.
struct LabelRule {
  std::initializer_list<std::string_view> words;
  std::string_view heading;
};

// Rules are tried in this order and the first full match wins, so rule order decides overlaps.
// Words are substrings, so a stem like "kunn" or "erot" matches inside longer words too.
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

// True when the `length` bytes at `at` of the text are not part of a longer
// word.
bool stands_alone(std::string_view text, size_t at, size_t length) {
  // Both sides are converted to UTF-32 so the neighbouring character is tested as one code point.
  // A multi-byte letter such as "ä" next to the match therefore counts as part of a longer word.
  const std::u32string before = to_u32(text.substr(0, at));
  const std::u32string after = to_u32(text.substr(at + length));
  return (before.empty() || !is_alnum_cp(before.back())) && (after.empty() || !is_alnum_cp(after.front()));
}

// True when `word` occurs in the text as a whole word (case-insensitive).
bool has_word(std::string_view text, std::string_view word) {
  // Example: "tunnetaanko" does not count as "tunnetaan", because the following "k" is a letter.
  const std::string lower = to_lower(text);
  const std::string wanted = to_lower(word);
  for (size_t at = lower.find(wanted); at != std::string::npos; at = lower.find(wanted, at + wanted.size())) {
    if (stands_alone(lower, at, wanted.size())) return true;
  }
  return false;
}

// Replaces every whole-word occurrence of `from` (case-insensitive); a text
// whose lower-cased form changes length is returned unchanged.
std::string replace_word(std::string_view text, std::string_view from, std::string_view to) {
  // The lower-cased copy is rebuilt on every pass because each replacement shifts later positions
  // in out. If lower-casing changes the byte length, positions in lower would not line up with
  // out, so the text is returned untouched. Example: "lain toimivuus" with "toimivuus" to
  // "toimivuutta" becomes "lain toimivuutta". The search then resumes after the inserted text, so
  // the replacement itself is never matched again.
  std::string out(text);
  const std::string wanted = to_lower(from);
  for (size_t at = 0;;) {
    const std::string lower = to_lower(out);
    if (lower.size() != out.size()) return out;
    at = lower.find(wanted, at);
    if (at == std::string::npos) return out;
    if (stands_alone(lower, at, wanted.size())) {
      out.replace(at, wanted.size(), to);
      at += to.size();
    } else {
      at += wanted.size();
    }
  }
}

// `text` with `from` at its end replaced by `to`.
std::string replace_ending(std::string_view text, std::string_view from, std::string_view to) {
  // Text without the ending comes back unchanged, so callers can apply it without testing first.
  if (!ends_with(text, from)) return std::string(text);
  return std::string(text.substr(0, text.size() - from.size())) + std::string(to);
}

// An empty list counts as all present.
bool contains_all(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto word : words) {
    if (!contains(text, word)) return false;
  }
  return true;
}

bool contains_any_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto word : words) {
    if (contains(text, word)) return true;
  }
  return false;
}

// Fields are in the order Finnish, English, Swedish; in(language) picks one. This set is chosen
// for materials, training, guidance, scenario and exercise signals.
constexpr LocalizedText MATERIALS_RESULT = {
    "Osa-alueesta syntyy tilaajalle käyttöön soveltuva, testattu ja selkeästi jäsennetty kokonaisuus.",
    "This area produces a tested, clearly structured package that is ready for practical use.",
    "Detta delomrade ger bestallaren en testad och tydligt strukturerad helhet som ar redo att anvandas i "
    "praktiken."};
constexpr LocalizedText ANALYSIS_RESULT = {
    "Osa-alueesta syntyy tilaajalle jäsennetty analyysi, jonka pohjalta voidaan tehdä perusteltuja johtopäätöksiä "
    "ja ratkaisuja.",
    "This area produces a structured analysis that supports well-founded conclusions and decisions.",
    "Detta delomrade ger bestallaren en strukturerad analys som gor det mojligt att dra valgrundade slutsatser och "
    "fatta beslut."};
constexpr LocalizedText GENERAL_RESULT = {
    "Osa-alueesta syntyy tilaajalle jäsennetty välitulos, joka tukee päätöksentekoa ja työn seuraavia vaiheita.",
    "This area produces a structured intermediate output that supports decision-making and the next steps of the "
    "work.",
    "Detta delomrade ger bestallaren ett strukturerat mellanresultat som stodjer beslutsfattandet och arbetets "
    "foljande steg."};

// Parts of a result list that do not describe a result.
constexpr std::array<std::string_view, 13> RESULT_CANDIDATE_NOISE = {
    "tuloksia voidaan käyttää",         "varautuu myös",           "taustatiedoksi",
    "eivät ole tämän hankinnan kohteena", "hankinnan kohteena on",   "myöhemmin vuonna",
    "hankinnan kohteena on yksinomaan", "hankinnan kokonaishinta", "konsulttipäivän hinta",
    "työmääräarvio",                    "vertailuperusteisiin",    "hankinnan kuvaus",
    "liite 1"};

// A client goal joins the result candidates only if it contains one of these stems; deliverables
// need no such test.
constexpr std::array<std::string_view, 10> RESULT_GOAL_WORDS = {
    "analyysi", "selvitys", "suosit", "johtopäät", "raport", "esitys", "materiaal", "koulutus", "toimenpide",
    "vaihtoehto"};

// Runs of letters and hyphens.
size_t letter_word_count(std::string_view text) {
  // Digits and punctuation break runs. Example: "Loppuraportti ja esitys" counts 3, while a lone
  // "Raportti" counts 1.
  static const Regex WORD(R"([\p{L}-]+)");
  return WORD.find_all(text).size();
}

// A value that split_compound_brief_item cannot split is kept whole. Parts that are empty, longer
// than 220 code points or under two letter words are dropped, as is any part whose lower-cased
// form contains a noise phrase. Repeats are removed at the end.
std::vector<std::string> cleaned_result_candidates(const std::vector<std::string>& values) {
  std::vector<std::string> parts;
  for (const std::string& value : values) {
    std::vector<std::string> split = split_compound_brief_item(value, "deliverables");
    if (split.empty()) split.push_back(value);
    for (std::string& part : split) {
      part = normalize_whitespace(part);
      if (part.empty() || cp_length(part) > 220 || letter_word_count(part) < 2) continue;
      const std::string lower = to_lower(part);
      bool noise = false;
      for (auto phrase : RESULT_CANDIDATE_NOISE) noise = noise || contains(lower, phrase);
      if (!noise) parts.push_back(std::move(part));
    }
  }
  return dedupe_strings(parts);
}

// The Finnish survey result sentence for a lower-cased signal text, or empty.
std::string survey_result_sentence(std::string_view signal) {
  // Tests run from the most specific phrase down to the whole-word "tunnetaan"/"tunnettuus" check.
  // An empty return tells callers to use the generic fallback instead.
  if (contains(signal, "alueelliset ja kielikohtaiset erot")) {
    return "Tilaaja saa vertailukelpoisen analyysin tunnettuuden alueellisista ja kielikohtaisista eroista.";
  }
  if (contains(signal, "hakeutumisen este")) {
    return "Tilaaja saa erittelyn koulutukseen hakeutumisen esteistä sekä niiden taustalla vaikuttavista "
           "tekijöistä.";
  }
  if (contains(signal, "päätöksentekijöiden keskuudessa")) {
    return "Tilaaja saa analyysin päätöksentekijöiden tunnettuudesta, näkemyksistä ja tiedontarpeista.";
  }
  if (contains(signal, "viestintä- ja saavutettavuustoimet") ||
      (contains(signal, "viestintä") && contains(signal, "saavutettavu"))) {
    return "Tilaaja saa priorisoidun ehdotuksen kohderyhmäkohtaisista viestintä- ja saavutettavuustoimista.";
  }
  if (has_word(signal, "tunnetaan") || has_word(signal, "tunnettuus")) {
    return "Tilaaja saa väestöryhmittäisen analyysin tunnettuuden tasosta sekä keskeisistä eroista eri "
           "kohderyhmien välillä.";
  }
  return {};
}

// "Kirjallinen analyysi: <rest>" rewritten into a Finnish result sentence.
std::string written_analysis_sentence(std::string_view rest_in) {
  // The rest loses trailing periods and its initial capital, so it can follow the fixed opening.
  // Example: "Koulutukseen hakeutumisen esteet" matches no earlier test and ends in " esteet". It
  // becomes "Osa-alueesta syntyy tilaajalle kirjallinen analyysi koulutukseen hakeutumisen
  // esteistä" before sentence_from_fragment.
  const std::string opening = "Osa-alueesta syntyy tilaajalle kirjallinen analyysi ";
  const std::string rest = lower_initial(without_trailing_periods(rest_in));
  const std::string lower = to_lower(rest);
  if (has_word(lower, "tunnetaan")) {
    return sentence_from_fragment("Osa-alueesta syntyy tilaajalle kirjallinen analyysi siitä, miten hyvin " + rest);
  }
  // Only the adjectives are rewritten, and only where a blank precedes and follows them, i.e. not
  // as the first word.
  if (starts_with(lower, "tunnettuuden ") && ends_with(lower, " erot")) {
    std::string text = replace_all(rest, " alueelliset ", " alueellisista ");
    text = replace_all(text, " kielikohtaiset ", " kielikohtaisista ");
    return sentence_from_fragment(opening + replace_ending(text, " erot", " eroista"));
  }
  if (ends_with(lower, " esteet")) {
    return sentence_from_fragment(opening + replace_ending(rest, " esteet", " esteistä"));
  }
  if (contains(lower, "päätöksentekijöiden keskuudessa")) {
    return "Osa-alueesta syntyy tilaajalle kirjallinen analyysi päätöksentekijöiden tunnettuudesta ja näkemyksistä.";
  }
  if (contains(lower, "saavutettavuustoimet")) {
    return "Osa-alueesta syntyy tilaajalle priorisoitu ehdotus kohderyhmäkohtaisista viestintä- ja "
           "saavutettavuustoimista.";
  }
  if (ends_with(lower, " toimet")) {
    return sentence_from_fragment("Osa-alueesta syntyy tilaajalle kehittämisesitys " +
                                  replace_ending(rest, " toimet", " toimista"));
  }
  // Reached when no ending or phrase matched; the rest is appended as is.
  return sentence_from_fragment(opening + rest);
}

}  // namespace

// The opening words carry a trailing blank, so a lone word such as "Vaikutukset" is not a detail
// item.
bool is_assessment_scope_detail_item(std::string_view text) {
  const std::string lower = to_lower(without_trailing_periods(text));
  for (auto opening : {"vaikutukset ", "arvioidaan ", "tarkastellaan ", "selvitetään "}) {
    if (starts_with(lower, opening)) return true;
  }
  return false;
}

// Example: "Taloudelliset vaikutukset alueelle" has 3 words and no detail opening, so it
// qualifies. "Vaikutukset talouteen" starts like a detail item and does not.
bool is_assessment_scope_heading_candidate(std::string_view text) {
  const std::string cleaned = without_trailing_periods(text);
  if (cleaned.empty() || is_assessment_scope_detail_item(cleaned)) return false;
  const size_t words = count_words(cleaned);
  return words >= 2 && words <= 8;
}

// The description replaces the title when the title is blank or opens with a listed verb. The
// label rules test the description whenever it is non-empty, even if the title is kept, and fall
// back to the candidate only for an empty description.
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
  // The two-word opening is removed before the single verb. Otherwise "hankkeessa arvioidaan x"
  // would keep "hankkeessa" and the verb strip would not reach "arvioidaan".
  std::string rest = PROJECT_ASSESSES.replace(candidate, "");
  rest = LEADING_VERB.replace(trim(rest), "");
  return summarize_scope_item_for_title(rest);
}

// Matches a "2.2" numbering prefix or the chapter name in Finnish, English or Swedish, after
// lower_normalized.
bool is_decomposition_section_title(std::string_view title) {
  const std::string lower = lower_normalized(title);
  return starts_with(lower, "2.2") || contains(lower, "palvelun jäsennys") ||
         contains(lower, "service decomposition") || contains(lower, "tjanstens uppdelning");
}

// Leading bullet marks are removed first, and a text that is empty after that yields an empty
// sentence. For other codes the text is kept as written behind a prefix, and is returned empty
// when it does not fit the language.
std::string service_area_scope_sentence(std::string_view text_in, std::string_view language) {
  const std::string stripped = strip_known_prefixes(text_in, {"-", "•", "·"});
  if (stripped.empty()) return {};
  const std::string code = normalize_language_code(language);
  if (code != "fi") {
    if (!fits_offer_language(stripped, code)) return {};
    return sentence_from_fragment(stripped, code == "en" ? "This service area focuses on making sure that "
                                                         : "I detta delomrade ligger tyngdpunkten pa att ");
  }
  const std::string base = without_trailing_periods(stripped);
  const std::string lower = to_lower(base);
  const std::string text = lower_initial(base);
  const std::string look = "Tässä osa-alueessa tarkastellaan ";
  // The remainder is taken from the lower-cased text, so its original capitals are lost.
  if (starts_with(lower, "tuen kohdentaminen ")) {
    return sentence_from_fragment("Tässä osa-alueessa tarkastellaan, miten tuki kohdentuu " +
                                  lower.substr(std::string_view("tuen kohdentaminen ").size()));
  }
  if (contains(lower, "alueelliset ja kielikohtaiset erot")) {
    return "Tässä osa-alueessa tarkastellaan tunnettuuden alueellisia ja kielikohtaisia eroja.";
  }
  if (contains(lower, "viestintä- ja saavutettavuustoimet")) {
    return "Tässä osa-alueessa jäsennetään, millaisilla viestintä- ja saavutettavuustoimilla eri kohderyhmät "
           "tavoitetaan nykyistä paremmin.";
  }
  // Whole-word "tunnetaan" is tested before the "tunnettuuden … erot" pattern, so a text with both
  // gets the "miten hyvin" form.
  if (has_word(lower, "tunnetaan")) {
    return sentence_from_fragment("Tässä osa-alueessa tarkastellaan, miten hyvin " + text);
  }
  if (starts_with(lower, "tunnettuuden ") && ends_with(lower, " erot")) {
    std::string rewritten = replace_all(text, " alueelliset ", " alueellisia ");
    rewritten = replace_all(rewritten, " kielikohtaiset ", " kielikohtaisia ");
    return sentence_from_fragment(look + rewritten);
  }
  if (has_word(lower, "tunnettuus")) {
    return sentence_from_fragment(look + replace_word(text, "tunnettuus", "tunnettuutta"));
  }
  if (ends_with(lower, " erot")) return sentence_from_fragment(look + text);
  if (ends_with(lower, " esteet")) {
    return sentence_from_fragment("Tässä osa-alueessa tunnistetaan " + replace_ending(text, " esteet", " esteitä"));
  }
  if (ends_with(lower, " toimet")) {
    return sentence_from_fragment("Tässä osa-alueessa jäsennetään " + replace_ending(text, " toimet", " toimia"));
  }
  // The first opening that prefixes the lower-cased text wins, and its remainder is appended
  // lower-cased. "hankkeessa arvioidaan " gets its own entry because it does not begin with
  // "arvioidaan ".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> OPENINGS = {{
      {"miten ", "Tässä osa-alueessa keskeinen tarkastelukysymys on, miten "},
      {"hankkeessa arvioidaan ", "Tässä osa-alueessa arvioidaan "},
      {"arvioidaan ", "Tässä osa-alueessa tarkastellaan "},
      {"selvitetään ", "Tässä osa-alueessa tarkastelun kohteena on "},
      {"tarkastellaan ", "Tässä osa-alueessa tarkastelun kohteena on "},
      {"vertaillaan ", "Tässä osa-alueessa vertaillaan "},
      {"määritellään ", "Tässä osa-alueessa määritellään "},
      {"hyödynnetään ", "Tässä osa-alueessa hyödynnetään "},
      {"tuotetaan ", "Tässä osa-alueessa tuotetaan "},
      {"testataan ", "Tässä osa-alueessa testataan "},
      {"päivitetään ", "Tässä osa-alueessa päivitetään "},
      {"kootaan ", "Tässä osa-alueessa kootaan "},
      {"perehdytään ", "Tässä osa-alueessa syvennytään "},
      {"tutustutaan ", "Tässä osa-alueessa syvennytään "},
  }};
  for (const auto& [opening, replacement] : OPENINGS) {
    if (starts_with(lower, opening)) {
      return sentence_from_fragment(std::string(replacement) + lower.substr(opening.size()));
    }
  }
  // Text with no recognised ending or opening verb is appended as the object of "tarkastellaan".
  return sentence_from_fragment(look + text);
}

std::string service_area_result_fallback(std::string_view signal_text, std::string_view language) {
  const std::string signal = to_lower(signal_text);
  // Materials stems are tested before analysis stems. Example: "koulutusmateriaalin arviointi"
  // contains both "koulutus" and "arvio" and gets MATERIALS_RESULT.
  if (contains_any_of(signal, {"materiaali", "koulutus", "ohje", "skenaario", "harjoitus"})) {
    return MATERIALS_RESULT.in(language);
  }
  if (contains_any_of(signal, {"arvio", "vaikut", "analyysi", "vertail", "toimintamalli", "laki", "nykytila"})) {
    return ANALYSIS_RESULT.in(language);
  }
  return GENERAL_RESULT.in(language);
}

// Candidates are the cleaned deliverables followed by the qualifying client goals, so at equal
// scores a deliverable wins.
std::string service_area_expected_result_sentence(const ServiceArea& area, const ProcurementBrief& brief,
                                                  std::string_view language, int /*position*/) {
  const std::string code = normalize_language_code(language);
  std::vector<std::string> candidates = cleaned_result_candidates(brief.deliverables);
  std::vector<std::string> goals;
  for (const std::string& goal : cleaned_result_candidates(brief.client_goals)) {
    const std::string lower = to_lower(goal);
    for (auto word : RESULT_GOAL_WORDS) {
      if (contains(lower, word)) {
        goals.push_back(goal);
        break;
      }
    }
  }
  candidates.insert(candidates.end(), goals.begin(), goals.end());

  const std::string description = normalize_whitespace(area.description);
  const std::set<std::string> area_tokens = normalize_tokens(description.empty() ? area.title : description);
  std::string match;
  // Starting at 1 with a strict comparison means a candidate needs at least two shared tokens, and
  // the earliest candidate keeps ties. Example: area tokens {tunnettuus, alueellinen, ero};
  // candidate A shares 2 and becomes the match, and a later B also sharing 2 does not replace it.
  size_t best = 1;
  for (const std::string& candidate : candidates) {
    size_t shared = 0;
    for (const std::string& token : normalize_tokens(candidate)) shared += area_tokens.count(token);
    if (shared > best) {
      best = shared;
      match = candidate;
    }
  }

  // Without a match, or with one that is not in the offer language, the signal widens to title,
  // description and procurement object. Finnish first tries the survey sentences, then the keyword
  // fallback.
  if (match.empty() || !fits_offer_language(match, code)) {
    const std::string signal = to_lower(normalize_whitespace(area.title + " " + area.description + " " +
                                                             brief.procurement_object));
    if (code == "fi") {
      std::string survey = survey_result_sentence(signal);
      if (!survey.empty()) return survey;
    }
    return service_area_result_fallback(signal, code);
  }
  if (code == "en") return sentence_from_fragment(match, "The client receives from this area ");
  if (code == "sv") return sentence_from_fragment(match, "Som resultat av detta delomrade far bestallaren ");

  const std::string lower = to_lower(match);
  static constexpr std::string_view LABEL = "kirjallinen analyysi:";
  // The label is matched on the lower-cased text but cut from the original, so the rest keeps its
  // casing. A survey sentence from the area's own title and description is preferred over
  // rewriting the rest.
  if (starts_with(lower, LABEL)) {
    std::string survey = survey_result_sentence(to_lower(area.title + " " + area.description));
    if (!survey.empty()) return survey;
    return written_analysis_sentence(trim(match.substr(LABEL.size())));
  }
  const std::string description_lower = to_lower(description);
  // A planning or content-definition match yields the material-outline sentence only when the area
  // description itself is about materials, guidance, training or a guide.
  if (contains_any_of(lower, {"suunnittelu", "sisällön määrittely", "sisällön maarittely"}) &&
      contains_any_of(description_lower, {"materiaali", "ohje", "koulutus", "opas"})) {
    return "Osa-alueesta syntyy tilaajalle hyväksyttävä materiaalirunko ja selkeä sisällöllinen määrittely.";
  }
  if (contains_any_of(lower, {"koulutusmateriaal", "opas", "varautumisohje", "harjoitusmateria"})) {
    return "Osa-alueesta syntyy tilaajalle käyttöön soveltuva, testattu ja selkeästi jäsennetty "
           "materiaalikokonaisuus.";
  }
  return sentence_from_fragment(match, "Tilaaja saa tästä osa-alueesta ");
}

// The fixed headings need all their stems, checked in order on the description, or on the title
// when the description is empty. Otherwise a title of at least four words is kept unless it ends
// in "uksien" or "isuuden". Any other case summarizes the description.
std::string generic_assessment_heading(std::string_view title_in, std::string_view description) {
  const std::string title = normalize_whitespace(title_in);
  const std::string normalized_description = normalize_whitespace(description);
  const std::string text = to_lower(normalized_description.empty() ? title : normalized_description);
  if (contains_all(text, {"lain säännösten", "vaikutukset"})) return "Lain säännösten toimivuus ja vaikutukset";
  if (contains_all(text, {"soveltamiseen", "haaste"})) return "Lain soveltamisen haasteet";
  if (contains_all(text, {"suojelun toteutumisen", "haaste"})) return "Suojelun toteutumisen haasteet";
  if (contains_all(text, {"velvollisuuksien", "vastuiden", "tehtävien"})) return "Vastuut, tehtävät ja toimivaltuudet";
  if (contains_all(text, {"rajapinta", "rakentamislaki"}) || contains_all(text, {"rajapinta", "alueidenkäyttölaki"})) {
    return "Sääntelyn rajapinnat ja soveltaminen";
  }
  if (contains_all(text, {"lain", "toimivuus", "vaikut"})) return "Lain toimivuus ja vaikutukset";
  const std::string title_lower = to_lower(title);
  if (count_words(title) >= 4 && !ends_with(title_lower, "uksien") && !ends_with(title_lower, "isuuden") &&
      !ends_with(title_lower, "isuuden.")) {
    return title;
  }
  return summarize_scope_item_for_title(normalized_description);
}

// Whole words of the rules below are replaced, so "Lain toimivuus." becomes "lain toimivuutta".
// The multi-word entries come first, so "liittyvät haasteet" is rewritten as a pair.
std::string generic_assessment_object_phrase(std::string_view text) {
  std::string phrase = lower_initial(text);
  while (!phrase.empty() && phrase.back() == '.') phrase.pop_back();
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> PARTITIVES = {{
      {"liittyvät haasteet", "liittyviä haasteita"},
      {"toteutumisen haasteet", "toteutumisen haasteita"},
      {"selkeys", "selkeyttä"},
      {"toimivuus", "toimivuutta"},
      {"vaikutukset", "vaikutuksia"},
      {"soveltaminen", "soveltamista"},
      {"rajapinta", "rajapintaa"},
  }};
  for (const auto& [from, to] : PARTITIVES) phrase = replace_word(phrase, from, to);
  return trim(phrase);
}

std::vector<ServiceArea> build_service_decomposition_items(const ProcurementBrief& brief,
                                                           const std::vector<std::string>& scope_items) {
  std::vector<std::string> items;
  for (const auto& item : scope_items) {
    std::string normalized = normalize_whitespace(item);
    if (!normalized.empty()) items.push_back(std::move(normalized));
  }
  std::vector<ServiceArea> areas;
  // Pairing happens only for a generic-assessment case with the "impact" profile; every other case
  // gives one area per non-empty item.
  const bool paired = !items.empty() && is_generic_assessment_case(brief) &&
                      generic_assessment_profile(brief) == "impact";
  // The cap counts areas rather than items, so with pairing up to sixteen items can be used.
  // Numbers come from the area count, so they stay consecutive when a pair uses two items.
  for (size_t i = 0; i < items.size() && areas.size() < 8; ++i) {
    ServiceArea area;
    area.number = static_cast<int>(areas.size()) + 1;
    // Example: "Taloudelliset vaikutukset alueelle" followed by "Arvioidaan työllisyysvaikutukset"
    // form one area. The first item gives the title and description, the second the detail, and
    // the loop skips past both.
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
