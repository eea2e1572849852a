/*
 * Tests and rewrites Finnish task phrases using a fixed infinitive/passive verb table plus word
 * lists of finite verbs, clause-opening pronouns and conjunctions, and demonstratives. Every
 * lookup goes through word_key, so capitals and surrounding punctuation do not block a match. The
 * public functions map between the two verb forms while keeping the input's leading capital, turn
 * a fragment that opens with a table infinitive into a passive clause, and accept a name as a
 * title only if it reads as a finished noun phrase with no verb in it.
 */
#include "offer/planning/finnish_phrasing.h"

#include <utility>
#include <vector>

#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Verbs of the tenders' task lists: infinitive and passive.
constexpr std::pair<std::string_view, std::string_view> VERB_FORMS[] = {
    {"analysoida", "analysoidaan"},   {"annostella", "annostellaan"},     {"antaa", "annetaan"},
    {"arvioida", "arvioidaan"},       {"dokumentoida", "dokumentoidaan"}, {"edistää", "edistetään"},
    {"ehdottaa", "ehdotetaan"},       {"esittää", "esitetään"},           {"haastatella", "haastatellaan"},
    {"hankkia", "hankitaan"},         {"havainnollistaa", "havainnollistetaan"},
    {"hyödyntää", "hyödynnetään"},    {"jäsentää", "jäsennetään"},        {"järjestää", "järjestetään"},
    {"kartoittaa", "kartoitetaan"},   {"kehittää", "kehitetään"},         {"kerätä", "kerätään"},
    {"koota", "kootaan"},             {"kouluttaa", "koulutetaan"},       {"kuvailla", "kuvaillaan"},
    {"kuvata", "kuvataan"},           {"käsitellä", "käsitellään"},       {"laatia", "laaditaan"},
    {"laskea", "lasketaan"},          {"luoda", "luodaan"},               {"mitata", "mitataan"},
    {"muodostaa", "muodostetaan"},    {"muotoilla", "muotoillaan"},       {"määritellä", "määritellään"},
    {"ohjata", "ohjataan"},           {"osallistaa", "osallistetaan"},    {"ottaa", "otetaan"},
    {"parantaa", "parannetaan"},      {"pilotoida", "pilotoidaan"},       {"priorisoida", "priorisoidaan"},
    {"raportoida", "raportoidaan"},   {"seurata", "seurataan"},           {"selvittää", "selvitetään"},
    {"suunnitella", "suunnitellaan"}, {"tarjota", "tarjotaan"},           {"tarkastella", "tarkastellaan"},
    {"tehdä", "tehdään"},             {"testata", "testataan"},           {"toteuttaa", "toteutetaan"},
    {"tukea", "tuetaan"},             {"tunnistaa", "tunnistetaan"},      {"tuottaa", "tuotetaan"},
    {"vahvistaa", "vahvistetaan"},    {"valmistella", "valmistellaan"},   {"varmistaa", "varmistetaan"},
    {"verrata", "verrataan"},         {"vertailla", "vertaillaan"},       {"yhdistää", "yhdistetään"},
    {"ylläpitää", "ylläpidetään"},    {"koordinoida", "koordinoidaan"},   {"mallintaa", "mallinnetaan"},
    {"simuloida", "simuloidaan"},
};

// Finite verbs that make a clause of a phrase.
constexpr std::string_view FINITE_VERBS[] = {
    "on",      "ovat",     "oli",        "olivat",    "ei",         "eivät",      "tulee",  "tulisi",
    "tulevat", "voi",      "voivat",     "pitää",     "täytyy",     "saa",        "saavat", "sisältää",
    "sisältävät", "kattaa", "edellyttää", "koostuu",  "perustuu",   "liittyy",    "kuuluu", "tarvitaan",
    "pyytää",  "hankkii",  "kilpailuttaa", "valitsee", "tarkoittaa", "muodostuu",
};

// Relative and demonstrative pronouns: a clause begins at the former, and a
// title does not open with the latter.
constexpr std::string_view RELATIVE_PRONOUNS[] = {
    "joka",  "jotka", "jossa", "joissa", "jonka", "joiden", "jolla", "joilla", "jolle",  "joille",
    "johon", "joihin", "jota", "joita",  "mikä",  "mitkä",  "missä", "mistä",  "että",   "jotta",
    "koska", "kun",    "jos",  "mutta",
};
constexpr std::string_view DEMONSTRATIVES[] = {"ne", "se", "nämä", "tämä", "niiden", "sen", "näiden",
                                                            "tämän"};

// The key every list and table comparison below uses, so "Arvioida," and "arvioida" match the same
// entry.
std::string word_key(std::string_view word) { return to_lower(trim_chars(trim(word), ".,;:!?()\"'")); }

// Exact comparison only, so callers must pass an already lowered key.
bool in_list(std::string_view word, const auto& list) {
  for (std::string_view entry : list) {
    if (word == entry) return true;
  }
  return false;
}

std::vector<std::string> words_of(std::string_view text) {
  static const Regex space(R"(\s+)");
  std::vector<std::string> out;
  // Splitting can leave empty pieces at the ends, which are dropped so words.front() is a real
  // word.
  for (std::string& word : space.split(normalize_whitespace(text))) {
    if (!word.empty()) out.push_back(std::move(word));
  }
  return out;
}

// Only the first code point's case is copied; decoding to UTF-32 lets a capital such as "Ä" be
// tested as one character. An empty model leaves the word unchanged.
std::string with_case_of(std::string_view model, std::string_view word) {
  std::u32string m = to_u32(model);
  if (!m.empty() && is_upper_cp(m[0])) return upper_first(word);
  return std::string(word);
}

// A last word that leaves a phrase unfinished: a genitive, an essive or a
// translative ("Hankinnan tavoitteena", "päätöksenteon tueksi").
bool leaves_phrase_open(std::string_view word) {
  static constexpr std::string_view CONNECTIVES[] = {"ja", "sekä", "tai", "eli", "kuten", "osana"};
  // "-een" is a genitive as often as an illative ("hankkeen", "vaiheen"):
  // only "-seen" counts as the latter.
  static const Regex illative(R"((?:aa|ää|ii|oo|uu|yy|öö|see)n$)");
  const std::string key = word_key(word);
  // "hankkeen" ends in "een" but not "seen", so it counts as a genitive and leaves the phrase
  // open; "toimintaan" matches the illative pattern and does not.
  const bool genitive = ends_with(key, "n") && !illative.search(key);
  // The essive endings "na"/"nä" catch "tavoitteena", "ksi" catches "tueksi", and a trailing
  // connective also leaves the phrase open.
  return genitive || ends_with(key, "na") || ends_with(key, "nä") || ends_with(key, "ksi") ||
         in_list(key, CONNECTIVES);
}

// A passive of the verb table (never the ending rule: "toimintaan" and
// "työelämään" are nouns inside a title).
bool is_table_passive(std::string_view key) {
  for (const auto& [infinitive, passive] : VERB_FORMS) {
    if (key == passive) return true;
  }
  return false;
}

}  // namespace

std::string first_word_lower(std::string_view text) {
  std::vector<std::string> words = words_of(text);
  // Empty text gives an empty string rather than nullopt.
  return words.empty() ? std::string() : word_key(words.front());
}

bool is_finnish_passive_verb(std::string_view word) {
  const std::string key = word_key(word);
  for (const auto& [infinitive, passive] : VERB_FORMS) {
    if (key == passive) return true;
  }
  // Outside the table, any key of at least 6 characters (counted with cp_length, not bytes) ending
  // in "aan"/"ään" counts as a passive, so nouns such as "toimintaan" pass here too.
  return cp_length(key) >= 6 && (ends_with(key, "aan") || ends_with(key, "ään"));
}

// Unlike the passive test, there is no ending rule: only table infinitives are recognized.
bool is_finnish_infinitive_verb(std::string_view word) {
  const std::string key = word_key(word);
  for (const auto& [infinitive, passive] : VERB_FORMS) {
    if (key == infinitive) return true;
  }
  return false;
}

bool is_finnish_finite_verb(std::string_view word) { return in_list(word_key(word), FINITE_VERBS); }

std::optional<std::string> finnish_passive_of(std::string_view infinitive) {
  const std::string key = word_key(infinitive);
  for (const auto& [inf, passive] : VERB_FORMS) {
    // "Laatia" gives "Laaditaan"; a verb outside the table gives nullopt.
    if (key == inf) return with_case_of(infinitive, passive);
  }
  return std::nullopt;
}

std::optional<std::string> finnish_infinitive_of(std::string_view passive) {
  const std::string key = word_key(passive);
  for (const auto& [inf, pass] : VERB_FORMS) {
    if (key == pass) return with_case_of(passive, inf);
  }
  return std::nullopt;
}

std::optional<std::string> as_passive_clause(std::string_view fragment) {
  std::vector<std::string> words = words_of(fragment);
  if (words.empty()) return std::nullopt;
  // A passive first word, including one accepted only by the ending rule, keeps the fragment as it
  // is, apart from whitespace normalization.
  if (is_finnish_passive_verb(words.front())) return normalize_whitespace(fragment);
  std::optional<std::string> passive = finnish_passive_of(words.front());
  if (!passive) return std::nullopt;
  // The whole first word is replaced, so punctuation attached to it is lost: "Laatia, raportti"
  // becomes "Laaditaan raportti".
  words.front() = *passive;
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::optional<std::string> noun_phrase_title(std::string_view name) {
  std::vector<std::string> words = words_of(name);
  while (!words.empty() && in_list(word_key(words.front()), DEMONSTRATIVES)) words.erase(words.begin());
  if (words.empty()) return std::nullopt;
  // A verb of any kind in first position, the ending-rule passive included, makes the name a
  // clause.
  if (is_finnish_passive_verb(words.front()) || is_finnish_infinitive_verb(words.front()) ||
      is_finnish_finite_verb(words.front())) {
    return std::nullopt;
  }
  // A clause boundary (a relative pronoun or a conjunction; a comma only
  // separates the nouns of a list) ends the phrase; a verb before it makes
  // the name a clause.
  size_t cut = words.size();
  // The search starts at the second word, so a pronoun or conjunction in first position never cuts
  // the name.
  for (size_t i = 1; i < words.size(); ++i) {
    if (in_list(word_key(words[i]), RELATIVE_PRONOUNS)) {
      cut = i;
      break;
    }
  }
  const bool shortened = cut < words.size();
  words.resize(cut);
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string key = word_key(words[i]);
    // Only table passives are checked past the first word, so nouns ending in "aan" inside a title
    // survive.
    if (is_finnish_finite_verb(key) || is_table_passive(key) || is_finnish_infinitive_verb(key)) {
      return std::nullopt;
    }
  }
  // "Raportti, joka kuvaa tulokset" is cut after "Raportti," and rejected, since one word left
  // over from a clause is not a title.
  if (shortened && words.size() < 2) return std::nullopt;
  // A single uncut word is exempt from the open-ending test; any longer or cut phrase must end on
  // a finished word.
  if ((shortened || words.size() > 1) && leaves_phrase_open(words.back())) return std::nullopt;
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  // Strips list punctuation left at the ends by the cut, such as the comma in "Raportti,".
  out = trim(trim_chars(out, ",;:-"));
  // A name made only of such punctuation ends up empty here and is rejected.
  if (out.empty()) return std::nullopt;
  return upper_first(out);
}

}  // namespace quor
