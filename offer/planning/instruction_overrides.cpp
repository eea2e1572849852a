/*
 * Reads a free-text instruction for a price target, subcontracted components and a work-plan page
 * limit, and applies the components to an offer plan's operational work packages. Parsing splits
 * the instruction into deduplicated sentences. Each sentence has its day and hourly rates stripped
 * before a price cue and amount are looked for, and the smallest amount and the smallest page
 * limit win. Subcontract patterns then give cleaned component names. Applying turns each component
 * into a keyword set, scores every package by weighted keyword hits and rewrites the resources and
 * method details of the best-scoring one. The JSON reader and writer keep only finite amounts, and
 * the reader keeps only page limits within a bounded range.
 */
#include "offer/planning/instruction_overrides.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "offer/analysis/brief_items.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Plain case-sensitive substring search, so a stem such as "haastattel" also hits "haastattelut";
// every caller lower-cases the text first.
bool has_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// Day and hourly rates ("Päivähinta 950 €", "120 €/h", "950 euroa päivältä")
// are taken out of a sentence before its price is read: a rate is never the
// price target of the whole offer.
std::string without_rates(std::string_view sentence) {
  // A rate word (any word containing päivä, paiva or tunti, or one of the listed terms) may be
  // followed by up to two other words before the amount, but a conjunction may not be one of them.
  // So "Päivähinta 950 €" is removed, while in "päivähinta tai kokonaishinta 5000 €" the rate word
  // cannot reach the amount and 5000 stays. The lazy {0,2}? keeps each match as short as possible.
  static const Regex RATE_BEFORE(
      "(?<![\\p{L}\\p{N}])(?:[\\p{L}-]*(?:päivä|paiva|tunti)[\\p{L}-]*|htp|hourly|daily|day|hour|dag\\p{L}*|"
      "tim(?:pris|arvode|taxa)|timme\\p{L}*)(?![\\p{L}])"
      "(?:\\s+(?!(?:tai|ja|sekä|or|and|och|eller)(?![\\p{L}]))[\\p{L}]+){0,2}?\\s*:?\\s*\\d[\\d .,]{0,20}"
      "\\s*(?:€|euro[ant]?)",
      Regex::CASELESS);
  // The rate unit follows the amount: either a slash form such as "120 €/h" or "/pv", or a rate
  // word after a space, optionally after "per", "a" or "i", as in "950 euroa päivältä".
  static const Regex RATE_AFTER(
      "\\d[\\d .,]{0,20}\\s*(?:€|euro[ant]?)"
      "(?:\\s*/\\s*(?:pv|htp|h|t|päivä|paiva|tunti|day|hour|dag|tim)\\p{L}*"
      "|\\s+(?:per\\s+|a\\s+|i\\s+)?(?:päivä|paiva|päivältä|tunti|tunnilta|henkilötyöpäivä|day|hour|dag|timme)\\p{L}*)",
      Regex::CASELESS);
  // Both forms are replaced with a space rather than deleted, so the words on either side of a
  // removed rate do not run together into a new word.
  std::string out = RATE_AFTER.replace(sentence, " ");
  return RATE_BEFORE.replace(out, " ");
}

// Price cues as the start of a word, so that "tilaajalle" does not read as
// "alle" and "päivähinta" does not read as "hinta"; "alle" must stand alone.
bool has_price_cue(std::string_view sentence) {
  // Every cue must start a word, and most are stems ("hinnoit" matches "hinnoittelu"). Only "alle"
  // must also end a word, so "allekirjoitus" is no cue.
  static const Regex CUE(
      "(?<![\\p{L}\\p{N}])(?:kokonaishinta|hintataso|hinta|budjetti|hinnoit|tarjotaan|tarjoa|enintään|"
      "alle(?![\\p{L}\\p{N}])|alemmas|halvem|maximum|max|price|pris)",
      Regex::CASELESS);
  return CUE.search(sentence);
}


// Patterns are built once as function statics, and the vector holds pointers to them for the life
// of the program. Their order matters, because the first one that matches decides the component.
// Two capture the text before "toteutetaan" or "tehdään" followed by a subcontracting phrase, one
// captures the text after such a phrase, and the rest capture the text before a subcontracting
// word that starts a word.
const std::vector<const Regex*>& subcontract_patterns() {
  static const std::string by_subcontractor = "(?:alihankintana|alihankkijan\\s+toimesta|alihankkijan\\s+avulla)";
  // The lazy group stops at the first "toteutetaan": "Otantatutkimus toteutetaan alihankintana"
  // gives "Otantatutkimus".
  static const Regex p1("^(.*?)\\s+toteutetaan\\s+" + by_subcontractor, Regex::CASELESS);
  static const Regex p2("^(.*?)\\s+tehdään\\s+" + by_subcontractor, Regex::CASELESS);
  static const Regex p3(by_subcontractor + "\\s+toteutetaan\\s+(.*)$", Regex::CASELESS);
  static const Regex p4("^(.*?)(?<![\\p{L}\\p{N}])alihankkijan\\s+toteuttamaksi", Regex::CASELESS);
  static const Regex p5("^(.*?)(?<![\\p{L}\\p{N}])alihankintaan", Regex::CASELESS);
  static const Regex p6("^(.*?)(?<![\\p{L}\\p{N}])alihankinnaksi", Regex::CASELESS);
  static const Regex p7("^(.*?)(?<![\\p{L}\\p{N}])alihankkijalle", Regex::CASELESS);
  static const Regex p8("^(.*?)(?<![\\p{L}\\p{N}])subcontract(?:ed)?", Regex::CASELESS);
  static const std::vector<const Regex*> patterns = {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8};
  return patterns;
}

// The lower-cased prefilter skips all regex work on sentences without a subcontracting stem. The
// patterns are caseless and run on the original sentence, so the component keeps its own
// capitalization.
std::optional<std::string> subcontracted_component_of(const std::string& sentence) {
  const std::string lower = to_lower(sentence);
  if (!has_any(lower, {"alihank", "subcontract"})) return std::nullopt;
  for (const Regex* pattern : subcontract_patterns()) {
    const auto match = pattern->find(sentence);
    if (!match) continue;
    std::string component = normalize_instruction_component_name(match->str(1));
    // Once a pattern matches, later patterns are not tried even if its capture cleans down to
    // nothing. For example, "Haluamme alihankintaan ..." captures "Haluamme", the leading-phrase
    // rule strips it, and the sentence gives no component.
    if (component.empty()) return std::nullopt;
    return component;
  }
  return std::nullopt;
}

void add_keywords(std::set<std::string>& keywords, std::initializer_list<std::string_view> words) {
  for (auto word : words) keywords.emplace(word);
}

// Weights by field: title 4, purpose 3, each service component and method 2, each scope bullet and
// method detail 1. Every keyword that a field contains, or that contains the field, adds that
// field's weight. A title holding two keywords therefore scores 8, and a short field such as
// "Kysely" still matches the keyword "paneelikysely".
int package_match_score(const WorkPackage& package, const std::set<std::string>& keywords) {
  std::vector<std::pair<std::string, int>> texts;
  texts.emplace_back(package.title, 4);
  texts.emplace_back(package.purpose, 3);
  for (const auto& text : package.service_components) texts.emplace_back(text, 2);
  for (const auto& text : package.methods) texts.emplace_back(text, 2);
  for (const auto& text : package.scope_bullets) texts.emplace_back(text, 1);
  for (const auto& text : package.method_details) texts.emplace_back(text, 1);
  int score = 0;
  for (const auto& [raw, weight] : texts) {
    const std::string text = lower_normalized(raw);
    // An empty field would "occur in" every keyword; it matches nothing.
    if (text.empty()) continue;
    for (const auto& keyword : keywords) {
      const std::string lower_keyword = to_lower(keyword);
      if (lower_keyword.empty()) continue;
      if (contains(text, lower_keyword) || contains(lower_keyword, text)) score += weight;
    }
  }
  return score;
}

std::string join_comma(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// The resources string is split on commas, each role is trimmed and empty roles are dropped. The
// partner label is appended only if it is not already there, so applying a component twice adds
// one label. The Finnish label embeds the component, while English and Swedish use one fixed
// label. A later component that picks the same package adds its own label and note but overwrites
// subcontracted_component and subcontracting_note.
void apply_component(WorkPackage& package, const std::string& component, std::string_view language) {
  const std::string lang = lower_normalized(language);
  const std::string label = (lang == "en" || lang == "sv") ? std::string("Subcontracting partner")
                                                          : "Alihankintakumppani (" + lower_initial(component) + ")";
  std::vector<std::string> roles;
  size_t start = 0;
  const std::string& resources = package.resources;
  for (;;) {
    const size_t comma = resources.find(',', start);
    std::string role =
        normalize_whitespace(resources.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!role.empty()) roles.push_back(std::move(role));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (std::find(roles.begin(), roles.end(), label) == roles.end()) roles.push_back(label);
  package.resources = join_comma(roles);
  const std::string note = subcontracting_note_for_component(component, language);
  package.method_details.push_back(note);
  package.method_details = dedupe_strings(package.method_details);
  package.subcontracted_component = component;
  package.subcontracting_note = note;
}

}  // namespace

// Every key is always written. An absent or non-finite amount becomes null, because NaN and
// infinity have no JSON form.
Json to_json(const InstructionOverrides& overrides) {
  Json out = Json::object();
  if (overrides.pricing_target_amount && std::isfinite(*overrides.pricing_target_amount)) {
    out["pricing_target_amount"] = *overrides.pricing_target_amount;
  } else {
    out["pricing_target_amount"] = nullptr;
  }
  Json components = Json::array();
  for (const auto& component : overrides.subcontract_components) components.push_back(component);
  out["subcontract_components"] = std::move(components);
  out["work_plan_page_limit"] =
      overrides.work_plan_page_limit ? Json(*overrides.work_plan_page_limit) : Json(nullptr);
  return out;
}

// The page limit is accepted only if it is finite and between 1 and 1e6, so the cast to int cannot
// overflow. A fractional limit is truncated, for example 12.7 becomes 12.
InstructionOverrides instruction_overrides_from_json(const Json& value) {
  InstructionOverrides overrides;
  const auto amount = json_optional_number(value, "pricing_target_amount");
  if (amount && std::isfinite(*amount)) overrides.pricing_target_amount = amount;
  overrides.subcontract_components = json_string_list(value, "subcontract_components");
  const auto limit = json_optional_number(value, "work_plan_page_limit");
  if (limit && std::isfinite(*limit) && *limit >= 1 && *limit <= 1e6) {
    overrides.work_plan_page_limit = static_cast<int>(*limit);
  }
  return overrides;
}

// Splits on each CR or LF, so a CRLF leaves an empty line between them, which is skipped. A
// non-empty line that split_sentences returns nothing for is kept whole. Deduplication means a
// repeated sentence is read only once.
std::vector<std::string> instruction_sentences(std::string_view instruction) {
  std::vector<std::string> sentences;
  size_t start = 0;
  const std::string text(instruction);
  for (;;) {
    const size_t newline = text.find_first_of("\r\n", start);
    const std::string line =
        normalize_whitespace(text.substr(start, newline == std::string::npos ? std::string::npos : newline - start));
    if (!line.empty()) {
      auto parts = split_sentences(line);
      if (parts.empty()) parts = {line};
      sentences.insert(sentences.end(), parts.begin(), parts.end());
    }
    if (newline == std::string::npos) break;
    start = newline + 1;
  }
  return dedupe_strings(sentences);
}

// Amounts and limits keep their minimum across sentences. With "Budjetti enintään 50 000 €" and
// "Hinta alle 40 000 euroa" the target is 40000. The page limit is read from the sentence before
// rates are stripped, and components are collected from every sentence.
InstructionOverrides parse_instruction_overrides(std::string_view instruction) {
  InstructionOverrides overrides;
  std::vector<std::string> components;
  for (const auto& sentence : instruction_sentences(instruction)) {
    const std::string priced = without_rates(sentence);
    if (has_price_cue(priced)) {
      const auto amount = parse_euro_amount(priced);
      if (amount && std::isfinite(*amount) &&
          (!overrides.pricing_target_amount || *amount < *overrides.pricing_target_amount)) {
        overrides.pricing_target_amount = amount;
      }
    }
    const auto limit = parse_work_plan_page_limit(sentence);
    if (limit && (!overrides.work_plan_page_limit || *limit < *overrides.work_plan_page_limit)) {
      overrides.work_plan_page_limit = limit;
    }
    if (auto component = subcontracted_component_of(sentence)) components.push_back(std::move(*component));
  }
  overrides.subcontract_components = dedupe_strings(components);
  return overrides;
}

// One leading phrase anchored at the start is removed, filler words are removed anywhere, and then
// spaces and ". , : ; -" are trimmed from both ends. Example: "tarvittaessa haastattelut." gives
// "haastattelut". Whitespace is normalized again after each removal because removals leave double
// spaces behind.
std::string normalize_instruction_component_name(std::string_view text) {
  static const Regex LEADING(
      "^(?:tässä tarjouksessa|tässä toimeksiannossa|haluamme|toivomme|määritellään|määrittele|"
      "sovitaan,?\\s+että|siten,\\s+että|että)(?![\\p{L}\\p{N}])\\s*",
      Regex::CASELESS);
  static const Regex FILLERS(
      "(?<![\\p{L}\\p{N}])(?:kokonaan|pääosin|osin|tarvittaessa|mahdollisuuksien\\s+mukaan|nimenomaan)"
      "(?![\\p{L}\\p{N}])",
      Regex::CASELESS);
  std::string out = normalize_whitespace(text);
  out = LEADING.replace(out, "");
  out = FILLERS.replace(out, "");
  out = trim_chars(normalize_whitespace(out), " .,:;-");
  return normalize_whitespace(out);
}

// The cue checks are independent, so "otantatutkimus ja analyysi" collects both survey words and
// report words. A component with no tokens and no cue gives an empty set, which the caller skips.
std::set<std::string> instruction_component_keywords(std::string_view component) {
  std::set<std::string> keywords = normalize_tokens(component);
  const std::string lower = lower_normalized(component);
  if (has_any(lower, {"otantatutkim", "otanta"})) {
    add_keywords(keywords, {"kysely", "otanta", "paneeli", "paneelikysely", "otantatutkimus", "kenttätyö"});
  }
  if (has_any(lower, {"kysely", "paneeli"})) {
    add_keywords(keywords, {"kysely", "tiedonkeruu", "paneelikysely", "kenttätyö"});
  }
  if (has_any(lower, {"haastattel"})) {
    add_keywords(keywords, {"haastattelu", "tiedonkeruu", "haastattelut", "haastattelurunko", "täydentävä"});
  }
  if (has_any(lower, {"päätöksentekij"})) {
    add_keywords(keywords, {"päätöksentekijä", "päätöksentekijät", "päätöksentekijäkysely"});
  }
  if (has_any(lower, {"analyys", "raport"})) add_keywords(keywords, {"analyysi", "raportti", "raportointi"});
  return keywords;
}

// "en" gives English and "sv" gives Swedish; any other language, including an empty one, gives
// Finnish. The survey cues are checked before the interview cues, so a component naming both gets
// the survey note.
std::string subcontracting_note_for_component(std::string_view component, std::string_view language) {
  const std::string lower = lower_normalized(component);
  const std::string lang = lower_normalized(language);
  if (lang == "en" || lang == "sv") {
    const bool english = lang == "en";
    if (has_any(lower, {"sampling", "survey", "panel", "otanta", "kysely"})) {
      return english ? "The panel survey fieldwork is carried out with a subcontracting partner under Zentrel Group's "
                       "research lead, quality assurance and analytical control."
                     : "Panelenkatens faltarbete genomfors med en underleverantor under Zentrel Groups "
                       "forskningsledning, kvalitetssakring och analytiska kontroll.";
    }
    if (has_any(lower, {"interview", "haastattel"})) {
      return english ? "The interview fieldwork is carried out with a subcontracting partner under Zentrel Group's "
                       "thematic framing, documentation model and analytical control."
                     : "Intervjufaltarbetet genomfors med en underleverantor under Zentrel Groups tematiska "
                       "inramning, dokumentationsmodell och analytiska kontroll.";
    }
    return english ? "This phase may use a subcontracting partner under Zentrel Group's method lead, quality "
                     "assurance and reporting responsibility."
                   : "I denna fas kan en underleverantor anvandas under Zentrel Groups metodledning, "
                     "kvalitetssakring och rapporteringsansvar.";
  }
  if (has_any(lower, {"otanta", "otantatutkim", "kysely", "paneeli"})) {
    return "Paneelikyselyn kenttätyö toteutetaan alihankintakumppanin avulla Zentrel Groupin tutkimusjohdossa, "
           "jolloin Zentrel vastaa tutkimusasetelmasta, laadunvarmistuksesta, analyysista ja raportoinnista.";
  }
  if (has_any(lower, {"haastattel"})) {
    return "Haastattelukeruu toteutetaan alihankintakumppanin avulla Zentrel Groupin määrittelemän teemarakenteen, "
           "dokumentointitavan ja analyysikehikon mukaisesti.";
  }
  return "Tässä vaiheessa voidaan hyödyntää alihankintakumppania, mutta Zentrel Group vastaa edelleen "
         "menetelmästä, laadunvarmistuksesta, analyysista ja raportoinnista.";
}

// The brief is not read. A target of zero counts as no target. When only a target is present, an
// unchanged copy comes back, and the target itself only reaches the caller through the returned
// overrides. Each component goes to the package with the strictly highest positive score, so ties
// go to the earliest package and a zero score changes nothing. The pointer to the best package
// stays valid because the package vector is not resized during the loop.
std::pair<OfferPlan, InstructionOverrides> apply_instruction_overrides_to_offer_plan(const ProcurementBrief&,
                                                                                     const OfferPlan& plan,
                                                                                     std::string_view instruction,
                                                                                     std::string_view language) {
  InstructionOverrides overrides = parse_instruction_overrides(instruction);
  const bool has_target = overrides.pricing_target_amount && *overrides.pricing_target_amount != 0.0;
  if (!has_target && overrides.subcontract_components.empty()) return {plan, overrides};
  OfferPlan changed = plan;
  for (const auto& component : overrides.subcontract_components) {
    const auto keywords = instruction_component_keywords(component);
    if (keywords.empty()) continue;
    int best_score = 0;
    WorkPackage* best = nullptr;
    for (auto& package : changed.operational_work_packages) {
      const int score = package_match_score(package, keywords);
      if (score > best_score) {
        best_score = score;
        best = &package;
      }
    }
    if (best) apply_component(*best, component, language);
  }
  return {std::move(changed), overrides};
}

// When the nested "procurement_brief" value is empty, the record itself is read as the brief.
std::optional<PageLimitSignal> extract_work_plan_page_limit_signal(const Json& record) {
  const Json& nested = json_object(record, "procurement_brief");
  const Json& brief_json = nested.empty() ? record : nested;
  return extract_work_plan_page_limit_signal(procurement_brief_from_json(brief_json));
}

// Either pointer may be null, and non-positive limits are ignored. With a tender limit of 10 and
// an instruction limit of 8 the result is 8; with only the instruction's 8 it is also 8.
std::optional<int> effective_work_plan_page_limit(const ProcurementBrief* brief, const InstructionOverrides* overrides) {
  std::optional<int> tender;
  if (brief) {
    const auto signal = extract_work_plan_page_limit_signal(*brief);
    if (signal && signal->pages > 0) tender = signal->pages;
  }
  std::optional<int> instruction;
  if (overrides && overrides->work_plan_page_limit && *overrides->work_plan_page_limit > 0) {
    instruction = overrides->work_plan_page_limit;
  }
  if (tender && instruction) return std::min(*tender, *instruction);
  return tender ? tender : instruction;
}

// The caseless prefix also accepts "Tyopaketti" without the diacritic. At most nine digits keeps
// the number within int range, and the lookahead rejects "Työpaketti 3a". Zero gives no number.
// Example: "Työpaketti 12: Analyysi" gives 12.
std::optional<int> work_package_number_from_title(std::string_view title) {
  static const Regex NUMBERED("^(?:ty[öo]paketti|work package|arbetspaket)\\s+(\\d{1,9})(?![\\p{L}\\p{N}_])",
                             Regex::CASELESS);
  const auto match = NUMBERED.find(normalize_whitespace(title));
  if (!match) return std::nullopt;
  int number = ascii_to_int(match->str(1));
  if (number <= 0) return std::nullopt;
  return number;
}

}  // namespace quor
