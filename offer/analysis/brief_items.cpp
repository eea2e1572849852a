/*
 * Turns raw brief items taken from a tender into short, separate items for one category (scope,
 * goals, deliverables, criteria, offer_submission, schedule and others). normalize_brief_items is
 * the entry point. A scope item goes through normalize_scope_item_for_service_decomposition, which
 * drops process, budget, contact and question text and rewrites task phrasings into noun phrases.
 * Items of other categories are cut apart by split_compound_brief_item at cue words, bullets and
 * semicolons. The result is then filtered by category, continuation fragments are joined to the
 * item before them, and the list goes through dedupe_strings and is capped. The phrase tables hold
 * lower-case Finnish substrings matched against lower-cased text, and each regex is compiled once
 * in a function-local static.
 */
#include "offer/analysis/brief_items.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "offer/analysis/evidence_index.h"
#include "offer/analysis/noise_filters.h"
#include "offer/analysis/tender_segments.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Each phrase is matched as a substring of the item's lower_normalized form, and any hit drops an
// offer_submission item.
constexpr std::array<std::string_view, 5> OFFER_SUBMISSION_DROP_PHRASES = {
    "liikesalais",
    "tämä asiakirja on julkinen hankintapäätöksen jälkeen",
    "dokumentit tulee olla pdf-tiedostomuodossa",
    "jos tarjouksessa ei ole liikesalaisuuksia",
    "sisältävät osuudet on oltava omassa dokumentissaan",
};

// An item whose lowered text starts with one of these is appended to the previous kept item. The
// trailing space keeps "ja " from matching a word such as "jatko".
constexpr std::array<std::string_view, 6> CONTINUATION_OPENINGS = {
    "suhteessa ", "mukaan lukien ", "ottaen huomioon ", "sekä ", "ja ", "kuitenkin ",
};

// Compared with a schedule item stripped of '-', '.', ':', ';' and spaces, so "Aikataulu:" becomes
// "aikataulu" and is dropped as a bare heading.
constexpr std::array<std::string_view, 4> SCHEDULE_HEADING_WORDS = {"schedule", "tidsplan",
                                                                    "timeline", "aikataulu"};

// When the text before the first colon contains one of these, everything up to and including that
// colon is cut away, so only the listed content remains.
constexpr std::array<std::string_view, 5> COLON_LEAD_MARKERS = {
    "seuraavat osa-alueet", "joka sisältää", "sisältää", "kattaa vähintään", "toimeksianto sisältää",
};

// Tested with starts_with on the lowered scope text after trailing '.' and '?' are removed; a hit
// drops the item.
constexpr std::array<std::string_view, 7> SCOPE_DROP_OPENINGS = {
    "hankinnan tavoite:",
    "selvitys koskien",
    "tehtävän selvityksen tulee kattaa vähintään seuraavat osa-alueet",
    "hankinnan kohteena on",
    "tarjouksessa tulee olla määriteltyinä seuraavat seikat",
    "asiakirjasta tulee käydä ilmi vähintään",
    "viite:",
};

constexpr std::array<std::string_view, 10> SCOPE_DROP_CONTAINS = {
    "tarjouspyyntö |", "kelloportinkatu", " y-tunnus",          " www.",
    " @",              "hansel oy",       "liite 1",            "liite 2",
    "tarjouksessa tulee", "tarjouksessa on ilmoitettava",
};

constexpr std::array<std::string_view, 3> SCOPE_DROP_LISTS = {
    "toimivuusarvioinnissa on otettava huomioon seuraavia näkökulmia",
    "kuultavien tahojen luetteloa täydennetään",
    "alla on alustava esimerkkiluettelo tahoista",
};

// These drop a scope item only when parse_euro_amount also finds an amount in it.
constexpr std::array<std::string_view, 8> BUDGET_WORDS = {
    "sitoumukseton", "enimmäisarvo", "enimmäishinta", "kattohinta",
    "maksimihinta",  "budjetti",     "kokonaishinta", "työmääräarvio",
};

constexpr std::array<std::string_view, 5> SCOPE_DROP_DATA_COLLECTION = {
    "otantatutkimuksella",       "kysely- ja haastattelututkim", "aineistonkeruun toteutustapa",
    "konsulttipäivän hinta",     "tuntihinta/päivähinta",
};

// Only the first code point is lower-cased. cp_byte_offset(text, 1) is its byte length, so a
// two-byte letter such as "Ä" is handled whole.
std::string lower_first_char(std::string_view text) {
  if (text.empty()) return {};
  size_t second = cp_byte_offset(text, 1);
  return to_lower(text.substr(0, second)) + std::string(text.substr(second));
}

// First letter upper-case, every other letter lower-case.
std::string capitalized(std::string_view text) { return upper_first(to_lower(text)); }

// Only trailing characters found in chars are removed. For example "Raportti. ;" with " .;" gives
// "Raportti".
std::string rstrip_chars(std::string_view text, std::string_view chars) {
  size_t end = text.size();
  while (end > 0 && chars.find(text[end - 1]) != std::string_view::npos) --end;
  return std::string(text.substr(0, end));
}

// At most one prefix is removed, and the "sisältö" form is tried before "toteutus". The character
// classes also accept the spelling without ä and ö.
std::string strip_goal_and_content_prefix(std::string_view text) {
  static const Regex content(R"(^tavoite ja sis[aä]lt[oö]\s*)", Regex::CASELESS);
  static const Regex implementation(R"(^tavoite ja toteutus\s*)", Regex::CASELESS);
  std::string s(text);
  if (std::optional<RegexMatch> m = content.find(s)) {
    s.erase(0, m->end);
  } else if (std::optional<RegexMatch> m2 = implementation.find(s)) {
    s.erase(0, m2->end);
  }
  return s;
}

// Every white space directly before one of the cues becomes " | ".
const std::vector<Regex>& cue_patterns(std::string_view which) {
  // Each cue is wrapped in \Q...\E so its characters match literally. The lookahead leaves the cue
  // itself in the text and replaces only the white space before it.
  auto build = [](auto& cues) {
    std::vector<Regex> out;
    for (std::string_view cue : cues) {
      out.emplace_back("\\s(?=\\Q" + std::string(cue) + "\\E)", Regex::CASELESS);
    }
    return out;
  };
  static const std::vector<Regex> offer = build(OFFER_SUBMISSION_SPLIT_CUES);
  static const std::vector<Regex> criteria = build(SCORED_CRITERIA_SPLIT_CUES);
  static const std::vector<Regex> scope = build(INLINE_SCOPE_CUES);
  // Any name other than offer_submission or criteria gets the scope list.
  if (which == "offer_submission") return offer;
  if (which == "criteria") return criteria;
  return scope;
}

// Each pattern runs on the output of the one before it, and the inserted bars are later the split
// points.
std::string separate_with(std::string text, const std::vector<Regex>& patterns) {
  for (const Regex& re : patterns) text = re.replace(text, " | ");
  return text;
}

// Parts with fewer words than this are dropped during splitting: offer_submission keeps one-word
// parts, criteria needs 2 words, and all other categories need 3.
size_t minimum_words(std::string_view category) {
  if (category == "offer_submission") return 1;
  if (category == "criteria") return 2;
  return 3;
}

// The code-point cap passed to compact_requirement_item for each part split from an item.
size_t compact_limit(std::string_view category) {
  if (category == "scope" || category == "deliverables") return 420;
  if (category == "criteria" || category == "offer_submission") return 220;
  return 280;
}

bool ends_sentence(std::string_view text) {
  return ends_with(text, ".") || ends_with(text, "!") || ends_with(text, "?");
}

// Rewrites of task phrasings into noun sentences; the first pattern that
// covers the whole text wins.
struct Rewrite {
  // Compiled with CASELESS and DOTALL in rewrite_scope_task.
  const char* pattern;
  // Builds the rewritten phrase from the capture groups of the match.
  std::function<std::string(const RegexMatch&)> result;
};

// For example "alueellisia tai kielikohtaisia" becomes "alueelliset ja kielikohtaiset erot".
std::string differences(std::string x) {
  x = replace_all(x, "tunnettuudessa ", "Tunnettuuden ");
  x = replace_all(x, "alueellisia", "alueelliset");
  x = replace_all(x, "kielikohtaisia", "kielikohtaiset");
  x = replace_all(x, " tai ", " ja ");
  return x + " erot";
}

// Every rule is anchored with ^ and $, so it fires only when it covers the whole text. The rules
// are tried in order, so the two specific "kartoittaa" rules come before the general
// "tunnettuutta" one. For example "kartoittaa onko alueellisia tai kielikohtaisia eroja" matches
// the second rule and returns "alueelliset ja kielikohtaiset erot". A trailing space left by an
// empty second group is trimmed away.
std::optional<std::string> rewrite_scope_task(std::string_view text) {
  static const std::vector<Rewrite> rules = {
      {R"(^kartoittaa,?\s+kuinka\s+hyvin\s+(.+?)\s+tunnetaan(?:\s+(.*))?$)",
       [](const RegexMatch& m) { return capitalized(m.str(1)) + " tunnetaan " + m.str(2); }},
      {R"(^kartoittaa\s+onko\s+(.+?)\s+eroja$)",
       [](const RegexMatch& m) { return differences(m.str(1)); }},
      {R"(^kartoittaa\s+(.+?)\s+tunnettuutta\s+(.+)$)",
       [](const RegexMatch& m) { return capitalized(m.str(1)) + " tunnettuus " + m.str(2); }},
      {R"(^tunnistaa\s+esteitä\s+(.+)$)",
       [](const RegexMatch& m) {
         std::string x = replace_all(m.str(1), "koulutukseen hakeutumiselle", "koulutukseen hakeutumisen");
         x = replace_all(x, "koulutukseen hakeutumisessa", "koulutukseen hakeutumisen");
         return capitalized(x) + " esteet";
       }},
      {R"(^tuottaa\s+tietoa,\s+jonka\s+pohjalta\s+voidaan\s+kehittää\s+(.+)$)",
       [](const RegexMatch& m) {
         std::string x = replace_all(m.str(1), "kohderyhmäkohtaisia", "Kohderyhmäkohtaiset");
         return replace_all(x, "toimia", "toimet");
       }},
      {R"(^esittää\s+(.+?),?\s+joilla(?:\s.*)?$)",
       [](const RegexMatch& m) {
         std::string x = replace_all(m.str(1), "lainsäädännöllisiä", "Lainsäädännölliset");
         x = replace_all(x, "rakenteellisia", "rakenteelliset");
         x = replace_all(x, "taloudellisia", "taloudelliset");
         x = replace_all(x, " tai ", " ja ");
         x = replace_all(x, " toimenpiteitä", "");
         return x + " toimenpiteet";
       }},
      {R"(^onko\s+(.+?)\s+eroja$)", [](const RegexMatch& m) { return differences(m.str(1)); }},
  };
  // Built once, in the same order as rules, so compiled[i] belongs to rules[i].
  static const std::vector<Regex> compiled = [] {
    std::vector<Regex> out;
    for (const Rewrite& r : rules) out.emplace_back(r.pattern, Regex::CASELESS | Regex::DOTALL);
    return out;
  }();
  for (size_t i = 0; i < rules.size(); ++i) {
    if (std::optional<RegexMatch> m = compiled[i].find(text)) {
      return trim_chars(normalize_whitespace(rules[i].result(*m)), " ,.;:");
    }
  }
  return std::nullopt;
}

}  // namespace

// Text that fits in max_chars code points is returned whole and normalized; empty input returns
// empty. Longer text is cut to its first sentence and then to max_chars, or cut as a whole when
// split_sentences finds no sentence.
std::string compact_requirement_item(std::string_view text, size_t max_chars) {
  std::string norm = normalize_whitespace(text);
  if (norm.empty() || cp_length(norm) <= max_chars) return norm;
  std::vector<std::string> sentences = split_sentences(norm);
  if (sentences.empty()) return cp_substr(norm, 0, max_chars);
  return cp_substr(sentences.front(), 0, max_chars);
}

// Trailing spaces, '.', ';' and ':' are removed, the prefix is put before a lower-cased first
// letter, and a period is added unless the text ends in '.', '!' or '?'. For example "Raportti;"
// with prefix "Tuotamme " gives "Tuotamme raportti.".
std::string sentence_from_fragment(std::string_view text, std::string_view prefix) {
  std::string s = rstrip_chars(normalize_whitespace(text), " .;:");
  if (s.empty()) return {};
  if (!prefix.empty()) s = std::string(prefix) + lower_first_char(s);
  if (!ends_sentence(s)) s += ".";
  return s;
}

// A heading is the 2 to 90 non-colon characters before a colon followed by white space, and it
// must have at most 10 words. Otherwise the heading is empty and the body is the whole normalized
// text. Empty input gives two empty strings.
std::pair<std::string, std::string> split_scope_item_heading_and_body(std::string_view text) {
  static const Regex shape(R"(^([^:]{2,90}):\s+(.+)$)", Regex::DOTALL);
  std::string norm = normalize_whitespace(text);
  if (norm.empty()) return {};
  if (std::optional<RegexMatch> m = shape.find(norm)) {
    std::string heading = m->str(1);
    if (count_words(heading) <= 10) return {heading, m->str(2)};
  }
  return {std::string(), norm};
}

std::string lower_initial(std::string_view text) {
  return lower_first_char(normalize_whitespace(text));
}

std::vector<std::string> split_compound_brief_item(std::string_view text, std::string_view category) {
  // Every prefix is anchored, and each one is tried once in order against what the earlier ones
  // left.
  static const std::array<Regex, 4> leading = {
      Regex(R"(^hankinnan tavoite:\s*)", Regex::CASELESS),
      Regex(R"(^toimeksiannon tuloksena konsultin tulee laatia kirjallinen raportti, joka sisältää:\s*)",
            Regex::CASELESS),
      Regex(R"(^tehtävän selvityksen tulee kattaa vähintään seuraavat osa-alueet\s*)",
            Regex::CASELESS),
      Regex(R"(^toimeksianto sisältää seuraavilla osa-alueilla:\s*)", Regex::CASELESS),
  };
  static const Regex hilma_sentence(
      R"(\.?\s?tarjoukset toimitetaan hilmassa ilmoitettuun määräaikaan mennessä\.?)",
      Regex::CASELESS);
  static const Regex question_break(R"(\? )");
  // The lookahead requires a space and a letter after the ending, so a bar is added only inside
  // the text and never at its end.
  static const Regex scope_endings = [] {
    std::string alternatives;
    for (std::string_view ending : COMPOUND_SCOPE_ENDINGS) {
      if (!alternatives.empty()) alternatives += '|';
      alternatives += "\\Q" + std::string(ending) + "\\E";
    }
    return Regex("(?:" + alternatives + ")(?=\\s[A-Za-zåäöÅÄÖ])", Regex::CASELESS);
  }();

  std::string s = normalize_whitespace(text);
  if (s.empty()) return {};
  for (const Regex& re : leading) {
    if (std::optional<RegexMatch> m = re.find(s)) s.erase(0, m->end);
  }
  // Only the first colon decides whether a list lead-in is cut.
  size_t colon = s.find(':');
  if (colon != std::string::npos &&
      contains_any(to_lower(std::string_view(s).substr(0, colon)), COLON_LEAD_MARKERS)) {
    s = normalize_whitespace(std::string_view(s).substr(colon + 1));
  }
  if (category == "offer_submission") {
    s = hilma_sentence.replace(s, "");
    s = separate_with(std::move(s), cue_patterns("offer_submission"));
  } else if (category == "criteria") {
    s = separate_with(std::move(s), cue_patterns("criteria"));
  }
  // Bullet characters and "; " become bars for every category, after the category-specific cues.
  s = replace_all(s, "·", " | ");
  s = replace_all(s, "•", " | ");
  s = replace_all(s, "\xEF\x82\xB7", " | ");  // U+F0B7, the bullet of converted Word lists
  s = replace_all(s, "; ", " | ");
  if (category == "scope" || category == "deliverables") {
    if (contains(s, "?")) s = question_break.replace(s, "? | ");
    s = separate_with(std::move(s), cue_patterns("scope"));
    s = scope_endings.replace(s, [](const RegexMatch& m) { return m.str() + " |"; });
  }

  std::vector<std::string> parts;
  const size_t min_words = minimum_words(category);
  const size_t limit = compact_limit(category);
  size_t start = 0;
  // The loop runs while start <= s.size() so that the last segment is handled; when no bar is
  // left, bar equals the size and start passes the end. An empty trailing segment is skipped.
  while (start <= s.size()) {
    size_t bar = s.find('|', start);
    if (bar == std::string::npos) bar = s.size();
    std::string part = normalize_whitespace(trim_chars(std::string_view(s).substr(start, bar - start), " ,|"));
    start = bar + 1;
    if (part.empty() || is_noise_line(part) || count_words(part) < min_words) continue;
    parts.push_back(compact_requirement_item(part, limit));
  }
  return dedupe_strings(parts);
}

// Returns an empty string when the item is to be dropped. The steps are: strip the goal prefix,
// drop a generic heading, run the drop tests on the lowered text, then rewrite the text or make it
// a plain sentence.
std::string normalize_scope_item_for_service_decomposition(std::string_view text) {
  static const Regex toimivuus_word(R"(\btoimivuusarviointi\b)");
  std::string s = normalize_whitespace(text);
  if (s.empty()) return {};
  s = normalize_whitespace(strip_goal_and_content_prefix(s));
  auto [heading, body] = split_scope_item_heading_and_body(s);
  if (!heading.empty() && is_generic_service_heading(heading)) s = body;
  if (s.empty()) return {};

  const std::string low = rstrip_chars(to_lower(s), ".?");
  for (std::string_view opening : SCOPE_DROP_OPENINGS) {
    if (starts_with(low, opening)) return {};
  }
  if (contains_any(low, SCOPE_DROP_CONTAINS)) return {};
  if (is_supplier_requirement_scope_text(low)) return {};
  if (starts_with(low, "hankinnan kohteeseen sisältyy seuraavat työvaiheet") ||
      contains_any(low, SCOPE_DROP_LISTS)) {
    return {};
  }
  // The "hankkeessa toteutetaan" opening is dropped only when the word toimivuusarviointi follows
  // it.
  if (starts_with(low, "hankkeessa toteutetaan") &&
      toimivuus_word.search(low.substr(std::string_view("hankkeessa toteutetaan").size()))) {
    return {};
  }
  if (starts_with(low, "rakpl)") && contains(low, "monimuotoisuus")) return {};
  if (parse_euro_amount(s) && contains_any(low, BUDGET_WORDS)) return {};
  for (std::string_view opening : QUESTION_OPENINGS) {
    if (starts_with(low, opening)) return {};
  }
  if (contains_any(low, SCOPE_DROP_DATA_COLLECTION)) return {};

  // A rewrite that comes out empty falls through to the plain-sentence path below.
  if (std::optional<std::string> rewritten = rewrite_scope_task(s)) {
    if (!rewritten->empty()) return sentence_from_fragment(*rewritten);
  }
  std::string stripped = trim_chars(s, " ,.;:");
  std::string stripped_low = to_lower(stripped);
  // These lead-in phrases are tested only when no rewrite matched, and anywhere in the text.
  if (contains(stripped_low, "tulee kattaa") || contains(stripped_low, "hankinnan tavoite") ||
      contains(stripped_low, "selvitys koskien")) {
    return {};
  }
  return sentence_from_fragment(stripped);
}

std::vector<std::string> normalize_brief_items(const std::vector<std::string>& items,
                                               std::string_view category, size_t max_count) {
  std::vector<std::string> expanded;
  for (const std::string& item : items) {
    std::string norm = normalize_whitespace(item);
    if (norm.empty()) continue;
    if (category == "scope") {
      std::string sentence = normalize_scope_item_for_service_decomposition(norm);
      if (!sentence.empty()) expanded.push_back(std::move(sentence));
      continue;
    }
    std::vector<std::string> parts = split_compound_brief_item(norm, category);
    // When splitting leaves no part, for example because each part was too short, the whole item
    // is kept, cut to 280 code points.
    if (parts.empty()) {
      expanded.push_back(compact_requirement_item(norm, 280));
    } else {
      for (std::string& p : parts) expanded.push_back(std::move(p));
    }
  }

  const bool substance = category == "goals" || category == "scope" || category == "deliverables";
  std::vector<std::string> kept;
  for (const std::string& item : expanded) {
    const std::string low = lower_normalized(item);
    if (category == "schedule") {
      if (is_submission_deadline_text(item) || looks_like_structural_heading(item)) continue;
      std::string bare;
      for (char c : low) {
        if (c != '-' && c != '.' && c != ':' && c != ';' && c != ' ') bare.push_back(c);
      }
      if (std::find(SCHEDULE_HEADING_WORDS.begin(), SCHEDULE_HEADING_WORDS.end(), bare) !=
          SCHEDULE_HEADING_WORDS.end()) {
        continue;
      }
    }
    if (substance && (is_procurement_process_item(item) || is_brief_scope_noise_text(item) ||
                      looks_like_stakeholder_group_item(item))) {
      continue;
    }
    if (category == "scope" && is_non_method_instruction_text(item)) continue;
    if (category == "offer_submission" && contains_any(low, OFFER_SUBMISSION_DROP_PHRASES)) continue;
    if (category == "scope") {
      std::string bare = trim_chars(low, " .;:");
      if (contains(low, "tehtävän selvityksen tulee kattaa vähintään seuraavat osa-alueet") ||
          bare == "selvitys koskien vapaan sivistystyön tunnettuutta" ||
          bare == "hankinnan tavoitteena on") {
        continue;
      }
    }
    // Short offer_submission fragments are glued together: both the previous kept item and this
    // one have at most 3 words, and the previous one has no end punctuation. For example "Hinta"
    // followed by "euroina" gives "Hinta euroina".
    if (category == "offer_submission" && !kept.empty() && count_words(kept.back()) <= 3 &&
        !ends_sentence(kept.back()) && count_words(item) <= 3) {
      kept.back() += " " + item;
      continue;
    }
    bool continuation = false;
    for (std::string_view opening : CONTINUATION_OPENINGS) {
      if (starts_with(low, opening)) continuation = true;
    }
    // A continuation that comes before any kept item is kept on its own.
    if (continuation && !kept.empty()) {
      kept.back() += " " + item;
      continue;
    }
    kept.push_back(item);
  }

  // Deduplication runs after joining. The cap keeps the first max_count items in input order, and
  // a max_count of zero gives an empty list.
  std::vector<std::string> out = dedupe_strings(kept);
  if (out.size() > max_count) out.resize(max_count);
  return out;
}

}  // namespace quor
