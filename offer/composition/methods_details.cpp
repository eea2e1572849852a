/*
 * Builds the candidate texts for the methods chapter and picks, polishes and thins them out.
 * methods_detail_pool gathers brief values, source-map texts, service areas and package lines, and
 * sends each one through rejected_candidate. find_details then matches the pool against a search's
 * keywords and drops texts already covered, checking both its own hits and the composition's
 * shared used_keys. Each kept text goes through polish_method_detail, which first tries the fixed
 * Finnish rewrite tables and otherwise uses the verb test to decide whether to add a
 * language-specific opening. prune_redundant_details and merge_detail_lists run afterwards on
 * lists that are already polished.
 */
#include "offer/composition/methods_details.h"

#include <algorithm>
#include <optional>

#include "offer/analysis/brief_items.h"
#include "offer/analysis/noise_filters.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Empty parts are skipped, so no double blanks appear, e.g. {"a", "", "b"} gives "a b".
std::string join_blank(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// The filters every candidate passes, on its normalized text.
bool rejected_candidate(const std::string& text, bool administrative_test) {
  // Empty text is rejected first, so the later tests never see it. The administrative test runs
  // only when the caller asks for it, and the skip phrases are matched on the lower-cased text.
  if (text.empty()) return true;
  if (is_procurement_process_item(text) || is_non_method_instruction_text(text) || is_header_line_text(text)) {
    return true;
  }
  if (administrative_test && is_administrative_detail(text)) return true;
  return contains_any(to_lower(text), POOL_SKIP_PHRASES);
}

// Each text is normalized before it is filtered, so the filters judge exactly the string that
// enters the pool.
void add_candidates(std::vector<std::string>& pool, const std::vector<std::string>& texts, bool administrative_test) {
  for (const std::string& raw : texts) {
    std::string text = normalize_whitespace(raw);
    if (!rejected_candidate(text, administrative_test)) pool.push_back(std::move(text));
  }
}

// An empty allowed list lets every category through.
bool category_allowed(std::string_view category, Keywords allowed) {
  if (allowed.empty()) return true;
  return std::find(allowed.begin(), allowed.end(), category) != allowed.end();
}

// The two single-string fields become one-element lists. An unknown category yields nothing, so
// its values add no candidates.
std::vector<std::string> brief_values(const ProcurementBrief& brief, std::string_view category) {
  if (category == "background") return {brief.background};
  if (category == "procurement_object") return {brief.procurement_object};
  if (category == "service_scope_items") return brief.service_scope_items;
  if (category == "client_goals") return brief.client_goals;
  if (category == "deliverables") return brief.deliverables;
  if (category == "mandatory_requirements") return brief.mandatory_requirements;
  if (category == "scored_criteria") return brief.scored_criteria;
  if (category == "offer_submission_requirements") return brief.offer_submission_requirements;
  if (category == "attachments_and_references") return brief.attachments_and_references;
  return {};
}

// The compound parts of a text, or the text itself when it has none.
std::vector<std::string> compound_parts_or_whole(std::string_view text, std::string_view category) {
  // Falling back to the whole text guarantees at least one part, so a text that does not split is
  // still used.
  std::vector<std::string> parts = split_compound_brief_item(text, category);
  if (parts.empty()) parts.emplace_back(text);
  return parts;
}

// Leading marks are stripped one at a time, with a trim after each, so "- • item" becomes "item".
// The bullet is several bytes long in UTF-8, so its width comes from the literal rather than being
// 1.
std::string strip_list_marks(std::string_view text) {
  std::string s = trim(text);
  while (true) {
    if (starts_with(s, "-")) {
      s = trim(std::string_view(s).substr(1));
    } else if (starts_with(s, "•")) {
      s = trim(std::string_view(s).substr(std::string_view("•").size()));
    } else {
      return s;
    }
  }
}

// Sorted tokens joined by blanks.
std::string token_key(const std::set<std::string>& tokens) {
  // std::set iterates in sorted order, so texts with the same words in any order get the same key,
  // e.g. {"b","a"} gives "a b".
  std::string key;
  for (const std::string& token : tokens) {
    if (!key.empty()) key += ' ';
    key += token;
  }
  return key;
}

// std::includes needs both ranges sorted, which std::set guarantees.
bool is_subset(const std::set<std::string>& small, const std::set<std::string>& large) {
  return std::includes(large.begin(), large.end(), small.begin(), small.end());
}

// Finnish questions that stand for a method, by the first stem they hold.
struct QuestionRewrite {
  // An empty second stem marks a rule with a single stem; finnish_rewrite skips empty stems.
  std::array<std::string_view, 2> stems;
  std::string_view sentence;
};

// The rules are tried in order and the first stem found in the text decides the sentence.
constexpr std::array<QuestionRewrite, 5> QUESTION_REWRITES = {{
    {{"asukasryhm", ""}, "Vaikutuksia tarkastellaan eri asukasryhmien näkökulmasta."},
    {{"verrokkimai", ""}, "Vaihtoehtoja peilataan valittuihin verrokkimaihin."},
    {{"väestömäärält", "väestökehity"}, "Havaintoja verrataan väestömäärältään ja kehitykseltään erilaisiin kuntiin."},
    {{"määräraho", "avustusten"},
     "Arvioimme, miten määrärahojen taso ja tukimallin muutokset ovat vaikuttaneet toimeenpanoon ja tuloksiin."},
    {{"lain tavoitte", "toimintamallilla"},
     "Arvioimme, miten toimintamalli ja sen toimeenpano ovat tukeneet tavoitteiden saavuttamista."},
}};

// Known tender phrasings and the method sentence that replaces them; every
// phrase of a rule must be present.
struct PhraseRewrite {
  std::array<std::string_view, 2> phrases;
  std::string_view sentence;
};

// An empty phrase counts as present, so a one-phrase rule needs only its first phrase. The first
// rule whose phrases are all found wins.
constexpr std::array<PhraseRewrite, 12> PHRASE_REWRITES = {{
    {{"otantatutkimuksella", ""},
     "Tunnettuutta mitataan Suomen väestörakennetta simuloivalla otantatutkimuksella, jotta tuloksia voidaan "
     "vertailla eri väestöryhmien välillä."},
    {{"tunnetaan eri ikä-", ""},
     "Tunnettuutta tarkastellaan eri ikä-, koulutus- ja kieliryhmissä sekä muissa erityisryhmissä."},
    {{"alueelliset ja kielikohtaiset erot", ""},
     "Tuloksia verrataan alueittain ja kieliryhmittäin, jotta tunnettuuden erot voidaan tunnistaa täsmällisesti."},
    {{"koulutukseen hakeutumisen esteet", ""},
     "Aineistosta eritellään, mitkä tiedolliset, rakenteelliset, taloudelliset tai saavutettavuuteen liittyvät "
     "tekijät estävät hakeutumista koulutukseen."},
    {{"poliittisten päätöksentekijöiden keskuudessa", ""},
     "Päätöksentekijöiden näkemyksiä tarkastellaan omana kokonaisuutenaan, jotta tunnettuuden taso ja "
     "kehittämistarpeet näkyvät myös päätöksenteon näkökulmasta."},
    {{"viestintä- ja saavutettavuustoimet", ""},
     "Havaintojen perusteella tunnistetaan, millaiset viestintä- ja saavutettavuusratkaisut tavoittavat eri "
     "kohderyhmät tehokkaimmin."},
    {{"lainsäädännölliset, rakenteelliset ja taloudelliset toimenpiteet", ""},
     "Vaihtoehtoja jäsennetään lainsäädännöllisinä, rakenteellisina ja taloudellisina toimenpiteinä, jotta niiden "
     "vaikutuksia ja toteuttamiskelpoisuutta voidaan vertailla."},
    {{"vaikutusmekanismien", "toimivuuden analyysi"},
     "Analyysissa tarkastellaan vaikutusmekanismeja ja tukimallin toimivuutta."},
    {{"toimintaympäristömuutosten vaikutusarvio", ""},
     "Arvioimme, miten toimintaympäristön muutokset ovat vaikuttaneet tavoitteiden saavuttamiseen."},
    {{"koulutusmateriaalikokonaisuus", "voi sisältää"},
     "Koulutusmateriaalikokonaisuus rakennetaan kirjallisista ohjeista, esitysmateriaalista ja käytännön "
     "työvälineistä kohderyhmän tarpeen mukaan."},
    {{"harjoitusmateriaalit ja/tai sähköisessä muodossa toteutettavia koulutussisältöjä", ""},
     "Materiaalikokonaisuuteen sisällytetään harjoitusmateriaaleja ja tarvittaessa sähköisessä muodossa "
     "toteutettavia koulutussisältöjä."},
    {{"toimenpidekortit", ""},
     "Materiaalikokonaisuuteen voidaan sisällyttää esimerkiksi toimenpidekortteja erilaisiin häiriötilanteisiin."},
}};

// These are compared with whole tokens, exactly.
constexpr std::array<std::string_view, 19> FINNISH_METHOD_VERBS = {
    "kootaan",     "otetaan",     "kuullaan",     "laaditaan",    "muodostaa",    "verrataan",     "arvioidaan",
    "koostetaan",  "rakennetaan", "toteutetaan",  "analysoidaan", "kartoitetaan", "tarkastellaan", "selvitetään",
    "jäsennetään", "käsitellään", "hyödynnetään", "täsmennetään", "täydennetään",
};
// Any token ending in one of these counts as a verb, so the test is deliberately broad, e.g. a
// token ending in "aan".
constexpr std::array<std::string_view, 9> FINNISH_VERB_ENDINGS = {"taan", "tään", "daan", "dään", "aan",
                                                                  "ään",  "vat",  "vät",  "tiin"};
constexpr std::array<std::string_view, 11> ENGLISH_METHOD_VERBS = {
    "is", "are", "can", "uses", "will", "builds", "defines", "analyses", "collects", "compares", "supports"};
constexpr std::array<std::string_view, 8> SWEDISH_METHOD_VERBS = {"sker",       "byggs", "samlas",  "analyseras",
                                                                  "definieras", "är",    "jämförs", "genomförs"};

// Lower-cased runs of a-z, å, ä, ö, hyphens and backslashes.
std::vector<std::string> verb_test_tokens(std::string_view text) {
  // The pattern is compiled once. Tokens are lower-cased so they match the lower-case verb lists.
  static const Regex WORD(R"([a-zåäö\-\\]+)", Regex::CASELESS);
  std::vector<std::string> out;
  for (const RegexMatch& m : WORD.find_all(text)) out.push_back(to_lower(m.str()));
  return out;
}

// For "en" and "sv" only the exact verb list counts. Every other code takes the Finnish path: the
// standalone word "on", then the listed verbs, then the verb endings.
bool has_method_verb(std::string_view text, std::string_view language) {
  const std::vector<std::string> tokens = verb_test_tokens(text);
  auto any_token = [&](auto&& pred) { return std::any_of(tokens.begin(), tokens.end(), pred); };
  auto listed = [](const auto& list, const std::string& token) {
    return std::find(list.begin(), list.end(), token) != list.end();
  };
  if (language == "en") return any_token([&](const std::string& t) { return listed(ENGLISH_METHOD_VERBS, t); });
  if (language == "sv") return any_token([&](const std::string& t) { return listed(SWEDISH_METHOD_VERBS, t); });
  // Padding with blanks lets "on" match at the very start or end of the text, while still refusing
  // it inside a word.
  if (contains(" " + to_lower(text) + " ", " on ")) return true;
  return any_token([&](const std::string& t) {
    if (listed(FINNISH_METHOD_VERBS, t)) return true;
    return std::any_of(FINNISH_VERB_ENDINGS.begin(), FINNISH_VERB_ENDINGS.end(),
                       [&](std::string_view ending) { return ends_with(t, ending); });
  });
}

// "... X analyysi" -> "Analyysissa tarkastellaan x." (and the same for
// "vaikutusarvio"), unless the text already says " tehdään ".
std::optional<std::string> closing_noun_rewrite(const std::string& text) {
  // Pairs each closing-noun pattern with the opening that replaces it.
  struct Closing {
    const Regex* pattern;
    std::string_view opening;
  };
  static const Regex ANALYSIS(R"((?:^|\s)analyysi[.!?]?$)", Regex::CASELESS);
  static const Regex IMPACT(R"((?:^|\s)vaikutusarvio[.!?]?$)", Regex::CASELESS);
  static const std::array<Closing, 2> closings = {
      {{&ANALYSIS, "Analyysissa tarkastellaan "}, {&IMPACT, "Vaikutusarviossa tarkastellaan "}}};
  // Text that already contains " tehdään " is left alone and yields no rewrite.
  if (contains(to_lower(text), " tehdään ")) return std::nullopt;
  for (const Closing& closing : closings) {
    std::optional<RegexMatch> m = closing.pattern->find(text);
    if (!m) continue;
    // rest is the text before the closing noun, trimmed of blanks and punctuation. For example,
    // "Kustannusten analyysi." leaves "Kustannusten", which is then placed after "Analyysissa
    // tarkastellaan ".
    std::string rest = trim_chars(trim(std::string_view(text).substr(0, m->begin)), " .,:;");
    // A text that is nothing but the noun leaves rest empty and moves on to the next pattern.
    if (rest.empty()) continue;
    return sentence_from_fragment(rest, closing.opening);
  }
  return std::nullopt;
}

// The checks run in a fixed order and the first hit wins: question rules, phrase rules, the
// "tarkoittaa esimerkiksi" prefix, two fixed phrasings, and finally the closing nouns.
std::optional<std::string> finnish_rewrite(const std::string& text) {
  // The \b after the word means a longer word such as "onkohan" does not count as a question
  // opener.
  static const Regex QUESTION(R"(^(?:miten|millaista|millainen|onko|olisiko|mitä)\b)", Regex::CASELESS);
  static const Regex MEANS_FOR_EXAMPLE(R"(^tarkoittaa esimerkiksi sitä, että\s*)", Regex::CASELESS);
  const std::string low = to_lower(text);
  // The question test reads the original text without regard to case; the stems are searched in
  // the lower-cased copy.
  if (QUESTION.search(text)) {
    for (const QuestionRewrite& rule : QUESTION_REWRITES) {
      for (std::string_view stem : rule.stems) {
        if (!stem.empty() && contains(low, stem)) return std::string(rule.sentence);
      }
    }
  }
  for (const PhraseRewrite& rule : PHRASE_REWRITES) {
    const bool all = std::all_of(rule.phrases.begin(), rule.phrases.end(),
                                 [&](std::string_view p) { return p.empty() || contains(low, p); });
    if (all) return std::string(rule.sentence);
  }
  // m->end is where the prefix ends; only what follows it is kept, as a fragment for the fixed
  // opening.
  if (std::optional<RegexMatch> m = MEANS_FOR_EXAMPLE.find(text)) {
    const std::string rest = normalize_whitespace(std::string_view(text).substr(m->end));
    if (!rest.empty()) return sentence_from_fragment(rest, "Materiaalikokonaisuuteen voidaan sisällyttää esimerkiksi ");
  }
  if (contains(low, "elinkeinoelämän varautumisohje") && contains(low, "sisällöllisesti valmis")) {
    return std::string(
        "Varautumisohje viimeistellään sisällöllisesti valmiiksi ja käytännössä toimivaksi kokonaisuudeksi.");
  }
  if (contains(low, "skenaariopohjaisissa harjoituksissa testatut skenaariot")) {
    return std::string(
        "Skenaariopohjaisissa harjoituksissa testatut skenaariot ja niihin liittyvät ohjeistukset viedään osaksi "
        "lopullista materiaalikokonaisuutta.");
  }
  return closing_noun_rewrite(text);
}

}  // namespace

// The brief is stored by pointer, so it must outlive the composition. The language is normalized
// here once, and packages are copied as they are.
MethodsComposition start_methods_composition(const ProcurementBrief& brief, const OfferPlan& plan,
                                             std::string_view language) {
  MethodsComposition composition;
  composition.brief = &brief;
  composition.language = normalize_language_code(language);
  for (const ServiceArea& area : plan.service_decomposition) {
    const std::string description = normalize_whitespace(area.description);
    // An area is dropped only when both its description and its title are blank after normalizing
    // whitespace.
    if (!description.empty() || !normalize_whitespace(area.title).empty()) composition.service_items.push_back(area);
  }
  composition.packages = plan.operational_work_packages;
  return composition;
}

// An exact token match is tried first. Partial matching needs at least 4 code points and tests
// containment both ways, e.g. keyword "vaikutus" matches token "vaikutusarvio", and keyword
// "vaikutusarvio" matches token "arvio".
bool keyword_match(const std::set<std::string>& tokens, Keywords keywords, bool partial) {
  for (std::string_view raw : keywords) {
    const std::string keyword = lower_normalized(raw);
    // A keyword that normalizes to empty is ignored rather than matching everything.
    if (keyword.empty()) continue;
    if (tokens.count(keyword)) return true;
    if (!partial || cp_length(keyword) < 4) continue;
    for (const std::string& token : tokens) {
      if (contains(token, keyword) || contains(keyword, token)) return true;
    }
  }
  return false;
}

// All the fields are joined before tokenizing, so one token set covers the whole package.
std::set<std::string> package_tokens(const WorkPackage& package) {
  std::vector<std::string> parts = {package.title, package.purpose};
  parts.insert(parts.end(), package.methods.begin(), package.methods.end());
  parts.insert(parts.end(), package.method_details.begin(), package.method_details.end());
  parts.insert(parts.end(), package.scope_bullets.begin(), package.scope_bullets.end());
  return normalize_tokens(join_blank(parts));
}

// Matching here uses the partial default. When no package matches, the fallback is returned, which
// may itself be empty.
std::vector<WorkPackage> matching_packages(const std::vector<WorkPackage>& packages, Keywords keywords,
                                           const std::vector<WorkPackage>& fallback) {
  std::vector<WorkPackage> out;
  for (const WorkPackage& package : packages) {
    if (keyword_match(package_tokens(package), keywords)) out.push_back(package);
  }
  return out.empty() ? fallback : out;
}

// A hard phrase is administrative by itself. A soft phrase counts only when no substantive marker
// appears, so "sopiminen" alone is administrative, while "aineiston sopiminen" is not, because it
// contains "aineisto".
bool is_administrative_detail(std::string_view text) {
  const std::string low = lower_normalized(text);
  if (contains_any(low, ADMINISTRATIVE_HARD_PHRASES)) return true;
  if (!contains_any(low, ADMINISTRATIVE_SOFT_EXTRA_PHRASES)) return false;
  return !contains_any(low, SUBSTANTIVE_MARKERS);
}

bool is_header_line_text(std::string_view text) {
  // Business ID (1234567-8), notice number (2026-057856), CPV code.
  static const Regex CODES(R"(\b\d{7}-\d\b|\b(?:19|20)\d{2}-\d{6}\b|\bcpv\b)", Regex::CASELESS);
  // Postal code and town ("00100 Helsinki"), street and number, post box.
  static const Regex ADDRESS(
      R"(\b\d{5}\s+\p{Lu}\p{L}+|\b\p{L}+(?:katu|gatan|vägen)\s+\d{1,3}\b|\b(?:PL|PB|PO Box)\s+\d+)");
  // Web and e-mail addresses, phone numbers.
  static const Regex CONTACT(R"(https?://|\bwww\.|[\w.+-]+@[\w-]+\.\w|\+358|\bpuh\.?\s*[:+\d])", Regex::CASELESS);
  // Labels are found anywhere in the lower-cased text; "nimi:" counts only at the start.
  static constexpr std::array<std::string_view, 12> LABELS = {
      "y-tunnus",           "fo-nummer",         "business id",      "organisaation virallinen nimi",
      "ilmoituksen numero", "ilmoituksen viite", "julkaisupäivä",    "tarjousten vastaanottamisen määräaika",
      "julkaistu:",         "määräaika:",        "hankintayksikkö:", "ilmoitus:",
  };
  const std::string normalized = normalize_whitespace(text);
  // Blank text is not treated as a header line.
  if (normalized.empty()) return false;
  const std::string low = to_lower(normalized);
  if (contains_any(low, LABELS) || starts_with(low, "nimi:")) return true;
  // ADDRESS is case-sensitive, because it relies on an upper-case letter after the postal code;
  // the other two patterns ignore case.
  return CODES.search(normalized) || ADDRESS.search(normalized) || CONTACT.search(normalized);
}

// Each category has its own splitting rule. Anything not listed is returned whole as a single
// text.
std::vector<std::string> expand_brief_value(std::string_view text, std::string_view category) {
  std::vector<std::string> out;
  if (category == "background" || category == "client_goals" || category == "procurement_object") {
    const std::vector<std::string> sentences = split_sentences(text);
    // With zero or one sentence, the sentence list is returned as it is, without compound
    // splitting.
    if (sentences.size() <= 1) return sentences;
    // A procurement object is split as scope; background and client goals are split as
    // deliverables.
    const std::string_view split_as = category == "procurement_object" ? "scope" : "deliverables";
    for (const std::string& sentence : sentences) {
      for (std::string& part : compound_parts_or_whole(sentence, split_as)) out.push_back(std::move(part));
    }
    return dedupe_strings(out);
  }
  if (category == "service_scope_items") {
    for (const std::string& part : compound_parts_or_whole(text, "scope")) {
      // Scope parts that normalize to empty are dropped.
      std::string normalized = normalize_scope_item_for_service_decomposition(part);
      if (!normalized.empty()) out.push_back(std::move(normalized));
    }
    return dedupe_strings(out);
  }
  if (category == "deliverables") {
    std::vector<std::string> sentences = split_sentences(text);
    // A deliverable text that yields no sentences is still used whole.
    if (sentences.empty()) sentences.emplace_back(text);
    for (const std::string& sentence : sentences) {
      for (std::string& part : compound_parts_or_whole(sentence, "deliverables")) out.push_back(std::move(part));
    }
    return dedupe_strings(out);
  }
  // These category branches return the parts directly, without de-duplication.
  if (category == "offer_submission_requirements") return compound_parts_or_whole(text, "offer_submission");
  if (category == "scored_criteria" || category == "mandatory_requirements") {
    return compound_parts_or_whole(text, "criteria");
  }
  return {std::string(text)};
}

// The order of the pool matters, because find_details keeps the first hits up to its limit.
std::vector<std::string> methods_detail_pool(const MethodsComposition& composition,
                                             const std::vector<WorkPackage>& packages, bool with_service_items,
                                             bool with_brief_items, Keywords brief_categories) {
  std::vector<std::string> pool;
  // Without a brief, only service areas and packages can supply candidates.
  if (with_brief_items && composition.brief) {
    const ProcurementBrief& brief = *composition.brief;
    for (std::string_view category : METHODS_BRIEF_CATEGORIES) {
      if (!category_allowed(category, brief_categories)) continue;
      for (const std::string& value : brief_values(brief, category)) {
        add_candidates(pool, expand_brief_value(value, category), true);
      }
    }
    for (const SourceMapEntry& entry : brief.source_map) {
      const std::string category = normalize_whitespace(entry.category);
      // A source-map entry with a blank category is always taken and expanded as background. A
      // named category must be in the allowed list.
      if (!category.empty() && !category_allowed(category, brief_categories)) continue;
      // Source-map texts skip the administrative test.
      add_candidates(pool, expand_brief_value(entry.text, category.empty() ? "background" : category), false);
    }
  }
  if (with_service_items) {
    for (const ServiceArea& area : composition.service_items) {
      // Service areas restate scope items; only the administrative test is
      // left out for them.
      add_candidates(pool, {area.description, area.title}, false);
    }
  }
  for (const WorkPackage& package : packages) {
    std::vector<std::string> texts;
    // Within a package, method details come first, then methods, then scope bullets, each with its
    // list marks stripped.
    for (const auto* list : {&package.method_details, &package.methods, &package.scope_bullets}) {
      for (const std::string& value : *list) texts.push_back(strip_list_marks(value));
    }
    add_candidates(pool, texts, true);
  }
  return dedupe_strings(pool);
}

std::vector<std::string> find_details(MethodsComposition& composition, const DetailSearch& search) {
  // Packages given in the search replace the plan's packages for this search only.
  const std::vector<WorkPackage>& packages = search.packages.empty() ? composition.packages : search.packages;
  // Brief items enter the pool only when the search names brief categories.
  const std::vector<std::string> pool = methods_detail_pool(composition, packages, search.with_service_items,
                                                            !search.brief_categories.empty(), search.brief_categories);
  std::vector<std::string> out;
  std::set<std::string> search_keys;
  std::vector<std::set<std::string>> taken_tokens;
  for (const std::string& item : pool) {
    // The limit is checked before each candidate, so a limit of 0 returns nothing.
    if (out.size() >= search.limit) break;
    if (contains_any(to_lower(item), search.exclude_phrases)) continue;
    const std::set<std::string> tokens = normalize_tokens(item);
    if (tokens.empty() || !keyword_match(tokens, search.keywords)) continue;
    // Exclusion uses exact token matches only, unlike the partial matching used for the keywords.
    if (!search.exclude_keywords.empty() && keyword_match(tokens, search.exclude_keywords, false)) continue;
    // A candidate whose tokens all appear in an earlier hit is skipped, e.g. {a, b} after {a, b,
    // c}. The reverse case, a candidate that adds tokens, is kept.
    const bool covered = std::any_of(taken_tokens.begin(), taken_tokens.end(),
                                     [&](const std::set<std::string>& taken) { return is_subset(tokens, taken); });
    if (covered) continue;
    const std::string key = token_key(tokens);
    // used_keys is shared by every search of the chapter, so a detail taken once is never taken
    // again.
    if (search_keys.count(key) || composition.used_keys.count(key)) continue;
    search_keys.insert(key);
    // The key is recorded before polishing, so a candidate whose polished form is empty still uses
    // up its key.
    composition.used_keys.insert(key);
    taken_tokens.push_back(tokens);
    std::string polished = polish_method_detail(item, composition.language);
    if (!polished.empty()) out.push_back(std::move(polished));
  }
  return out;
}

std::string polish_method_detail(std::string_view text, std::string_view language) {
  static const Regex TENDER_WORD(R"(\btarjouspyyntö\b\.?)", Regex::CASELESS);
  const std::string code = normalize_language_code(language);
  // The word is removed first and whitespace normalized afterwards, which closes the gap it leaves
  // behind.
  std::string s = normalize_whitespace(TENDER_WORD.replace(normalize_whitespace(text), ""));
  if (s.empty()) return s;
  if (code == "fi") {
    // A Finnish rewrite is returned as a finished sentence and skips the verb test.
    if (std::optional<std::string> rewritten = finnish_rewrite(s)) return *rewritten;
  }
  // Text that already has a method verb is only made into a sentence; otherwise it gets the
  // language's phase opening.
  if (has_method_verb(s, code)) return sentence_from_fragment(s);
  return sentence_from_fragment(
      s, localized_choice(code, "Tässä vaiheessa tehdään ", "This phase includes ", "I detta skede genomförs "));
}

// Items are read in order, so an earlier item always wins over a later near-duplicate.
std::vector<std::string> prune_redundant_details(const std::vector<std::string>& items,
                                                 std::span<const std::vector<std::string_view>> groups) {
  std::vector<std::string> out;
  std::vector<std::set<std::string>> kept_tokens;
  std::set<size_t> used_groups;
  for (const std::string& raw : items) {
    const std::string item = normalize_whitespace(raw);
    if (item.empty()) continue;
    const std::set<std::string> tokens = normalize_tokens(item);
    bool redundant = false;
    for (const std::set<std::string>& kept : kept_tokens) {
      size_t shared = 0;
      for (const std::string& token : tokens) shared += kept.count(token);
      const size_t smaller = std::min(tokens.size(), kept.size());
      // The 0.55 share is truncated. With 10 tokens in the smaller set, 5 must be shared; with 6
      // tokens, 3.3 becomes 3, which is raised to the floor of 4. An item with fewer than 4 tokens
      // can never be dropped by this overlap test.
      const size_t needed = std::max<size_t>(4, static_cast<size_t>(0.55 * static_cast<double>(smaller)));
      if (shared >= needed) {
        redundant = true;
        break;
      }
    }
    if (redundant) continue;
    const std::string low = to_lower(item);
    std::optional<size_t> group;
    // Only the first group in which two keywords occur as substrings is assigned to the item.
    for (size_t g = 0; g < groups.size() && !group; ++g) {
      size_t present = 0;
      for (std::string_view keyword : groups[g]) present += contains(low, keyword) ? 1 : 0;
      if (present >= 2) group = g;
    }
    // A second item in a group that is already used is dropped. Items dropped for overlap never
    // claim a group.
    if (group && used_groups.count(*group)) continue;
    if (group) used_groups.insert(*group);
    kept_tokens.push_back(tokens);
    out.push_back(item);
  }
  return out;
}

std::vector<std::string> merge_detail_lists(const std::vector<std::string>& primary,
                                            const std::vector<std::string>& secondary, size_t maximum) {
  std::vector<std::string> out;
  // The primary items come before any secondary item, and the result stops as soon as maximum
  // items are held.
  for (const auto* list : {&primary, &secondary}) {
    for (const std::string& raw : *list) {
      if (out.size() >= maximum) return out;
      std::string item = normalize_whitespace(raw);
      // Repeats are compared after normalization, so items that differ only in spacing count as
      // the same.
      if (item.empty() || std::find(out.begin(), out.end(), item) != out.end()) continue;
      out.push_back(std::move(item));
    }
  }
  return out;
}

std::string lower_joined_text(const std::vector<std::string>& parts) {
  std::vector<std::string> normalized;
  for (const std::string& part : parts) normalized.push_back(normalize_whitespace(part));
  return to_lower(join_blank(normalized));
}

std::string_view localized_choice(std::string_view language, std::string_view fi, std::string_view en,
                                  std::string_view sv) {
  // Any code other than "en" or "sv", including an unknown one, gets the Finnish text.
  const std::string code = normalize_language_code(language);
  if (code == "en") return en;
  if (code == "sv") return sv;
  return fi;
}

std::string methods_step_paragraph(std::string_view header, std::string_view base,
                                   const std::vector<std::string>& details) {
  // The header and base are joined with ". " and made into one sentence. Details are then added
  // after it; empty details vanish in join_blank.
  std::vector<std::string> parts = {sentence_from_fragment(std::string(header) + ". " + std::string(base))};
  for (const std::string& detail : details) parts.push_back(normalize_whitespace(detail));
  return normalize_whitespace(join_blank(parts));
}

}  // namespace quor
