/*
 * Finds euro amounts in Finnish tender text with three patterns: the sign or "EUR" after the
 * number, the sign or code before it, and the word "euro". The captured digits are read by Finnish
 * separator rules and scaled by "k" or "milj". For the price cap, candidate lines from a brief's
 * JSON are each put in the first matching keyword class (cap, budget, fixed, estimate). Each
 * candidate's amount is its first one that is not a day or hourly rate, and candidates are ranked
 * by class priority, then by a bonus from the line's source. Stored payload hints then choose
 * among the candidates close to them, or become the cap themselves.
 */
#include "offer/sources/euro_amounts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// A number as written in a tender, never starting inside another number:
// blank- or point-grouped thousands (each group exactly three digits) with
// an optional decimal comma; comma-grouped thousands; or a plain number with
// an optional decimal part. The bounded repeats keep the scan linear.
#define QUOR_EURO_NUMBER                                          \
  "(?<![\\d.,])("                                                 \
  "\\d{1,3}(?:[ .]\\d{3}){1,6}(?:,\\d{1,6})?(?![\\d])"            \
  "|\\d{1,3}(?:,\\d{3}){2,6}(?![\\d])"                            \
  "|\\d{1,18}(?:[.,]\\d{1,6})?(?![\\d])"                          \
  ")"

// Multipliers: "50 k€", "1,5 milj. €", "2 miljoonaa euroa".
#define QUOR_EURO_SCALE "\\s*(?:(k)|(milj(?:oonaa|oona|\\.)?))?\\s*"

// The sign after the number: "€", or the currency code "EUR" read like it.
const Regex& euro_sign_pattern() {
  // Group 1 is the number, group 2 the "k" scale and group 3 the "milj" scale, as amount_of_match
  // reads them. The lookahead stops "eur" from matching the start of "euroa", which is left to the
  // word pattern.
  static const Regex re(QUOR_EURO_NUMBER QUOR_EURO_SCALE "(?:€|eur(?![\\p{L}\\p{N}]))", Regex::CASELESS);
  return re;
}

// The sign or code before the number: "€ 30 000", "EUR 30 000".
const Regex& euro_sign_before_pattern() {
  // The trailing lookahead rejects a number that also has a sign or code after it, so such an
  // amount is found only by the sign-after pattern.
  static const Regex re("(?:€|(?<![\\p{L}\\p{N}])eur(?![\\p{L}\\p{N}]))\\s*" QUOR_EURO_NUMBER QUOR_EURO_SCALE
                        "(?!\\s*(?:€|eur))",
                        Regex::CASELESS);
  return re;
}

// "euro", "euroa", "euron", "eurot"; not the start of "Eurooppa".
const Regex& euro_word_pattern() {
  // Nothing is required after "euro", so "euroa", "euron" and "eurot" match through their common
  // prefix.
  static const Regex re(QUOR_EURO_NUMBER QUOR_EURO_SCALE "euro(?!op)", Regex::CASELESS);
  return re;
}

#undef QUOR_EURO_NUMBER
#undef QUOR_EURO_SCALE

// Reads the number part by the Finnish separator rules.
std::optional<double> read_number_part(std::string_view raw) {
  // Blanks are dropped first, so "12 500" becomes "12500" before the separators are counted.
  std::string s;
  for (char c : raw) {
    if (c != ' ') s.push_back(c);
  }
  size_t commas = 0;
  size_t points = 0;
  for (char c : s) {
    if (c == ',') ++commas;
    if (c == '.') ++points;
  }
  std::string plain;
  // Example: "1.234,50" has one comma and one point, giving "1234.50", which reads as 1234.5;
  // "12,5" gives 12.5.
  if (commas == 1) {
    // Points are thousands separators, the comma is the decimal separator.
    for (char c : s) {
      if (c == '.') continue;
      plain.push_back(c == ',' ? '.' : c);
    }
  } else if (commas == 0 && points > 0) {
    // Every group after a point must have exactly three digits. "12.000" passes and reads as
    // 12000. "12.5" fails the grouping but, with a single point, is read as the decimal 12.5.
    // "1.23.4" fails both tests and is refused.
    bool grouped = true;
    size_t start = s.find('.') + 1;
    while (true) {
      size_t next = s.find('.', start);
      size_t len = (next == std::string::npos ? s.size() : next) - start;
      if (len != 3) grouped = false;
      if (next == std::string::npos) break;
      start = next + 1;
    }
    if (grouped) {
      for (char c : s) {
        if (c != '.') plain.push_back(c);
      }
    } else if (points == 1) {
      plain = s;
    } else {
      return std::nullopt;
    }
  } else {
    // Two or more commas are thousands separators: "1,000,000" reads as 1000000. With neither a
    // comma nor a point, the digits pass unchanged.
    for (char c : s) {
      if (c != ',') plain.push_back(c);
    }
  }
  if (plain.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(plain.c_str(), &end);
  // strtod must consume the whole string; trailing characters, overflow and infinities all give
  // nullopt.
  if (end != plain.c_str() + plain.size() || errno == ERANGE || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

struct FoundAmount {
  double value = 0.0;
  size_t begin = 0;  // byte offsets in the normalized text
  size_t end = 0;
};

std::optional<double> amount_of_match(const RegexMatch& m) {
  std::optional<double> value = read_number_part(m.str(1));
  if (!value) return std::nullopt;
  // "k" multiplies by a thousand and "milj" by a million: "1,5 milj. €" reads 1.5 and gives
  // 1500000.
  if (m.matched(2)) return *value * 1000.0;
  if (m.matched(3)) return *value * 1000000.0;
  return value;
}

// Every amount of one pattern, left to right.
std::vector<FoundAmount> find_amounts(const Regex& pattern, std::string_view text) {
  std::vector<FoundAmount> out;
  for (const RegexMatch& m : pattern.find_all(text)) {
    if (std::optional<double> v = amount_of_match(m)) out.push_back({*v, m.begin, m.end});
  }
  return out;
}

// The amounts written with the sign (or "EUR") after or before the number,
// left to right.
std::vector<FoundAmount> find_sign_amounts(std::string_view text) {
  std::vector<FoundAmount> out = find_amounts(euro_sign_pattern(), text);
  for (const FoundAmount& before : find_amounts(euro_sign_before_pattern(), text)) {
    bool overlaps = false;
    // Two amounts overlap when their byte ranges intersect. An after-sign amount that is already
    // kept wins, and the sort afterwards puts the survivors back in text order.
    for (const FoundAmount& after : out) overlaps = overlaps || (before.begin < after.end && after.begin < before.end);
    if (!overlaps) out.push_back(before);
  }
  std::sort(out.begin(), out.end(), [](const FoundAmount& a, const FoundAmount& b) { return a.begin < b.begin; });
  return out;
}

// Sign amounts first, then amounts written with the word.
std::vector<std::vector<FoundAmount>> amounts_by_pattern(std::string_view text) {
  // Callers take the first list that holds an amount, so a sign amount anywhere in the text beats
  // a word amount written earlier.
  return {find_sign_amounts(text), find_amounts(euro_word_pattern(), text)};
}

// Words that make an amount the price of a day or an hour of work.
constexpr std::array<std::string_view, 24> RATE_WORDS = {
    "päivähin",     "paivahin",      "tuntihin",      "päivän hin",   "paivan hin",
    "tunnin hin",   "päivätaks",     "paivataks",     "tuntitaks",    "päiväveloit",
    "paivaveloit",  "tuntiveloit",   "henkilötyöpäivän", "henkilotyopaivan", "htp-hin",
    "konsulttipäivä", "konsulttipaiva", "hourly rate", "daily rate",   "day rate",
    "per diem",     "dagpris",       "timpris",       "timarvode",
};

// Units written right after an amount that make it a rate ("900 €/pv").
const Regex& rate_suffix_pattern() {
  // Anchored at the amount's end. A leftover word piece and a short parenthesised VAT note may
  // stand before the unit, so in "900 euroa (alv 0 %)/pv" the "a" and "(alv 0 %)" are passed over
  // and the amount is a rate.
  static const Regex re(
      R"(^\w*\s*(?:\(alv[^)]{0,12}\)\s*)?)"
      R"((?:(?:/|per\s)\s*(?:(?:pv|h|t)(?!\w)|päivä|paiva|htp|tunti|hour|day|dag|tim))"
      R"(|päivältä|paivalta|päivässä|paivassa|tunnilta|tunnissa))",
      Regex::CASELESS);
  return re;
}

// The amount is a rate when a unit follows it, or when a rate word stands
// before it in the same sentence (at most 80 bytes back).
bool is_rate_amount(std::string_view low, const FoundAmount& found) {
  if (rate_suffix_pattern().search(low.substr(found.end))) return true;
  // The window reaches at most 80 bytes back and is cut after the last ". ", so a rate word in an
  // earlier sentence does not make this amount a rate.
  size_t from = found.begin > 80 ? found.begin - 80 : 0;
  std::string_view before = low.substr(from, found.begin - from);
  size_t stop = before.rfind(". ");
  if (stop != std::string_view::npos) before = before.substr(stop + 2);
  return contains_any(before, RATE_WORDS);
}

// The first amount of the text that is not a day or hourly rate, with the
// euro sign winning over the word as in parse_euro_amount.
std::optional<double> first_non_rate_amount(std::string_view text) {
  std::string norm = normalize_whitespace(text);
  if (norm.empty()) return std::nullopt;
  std::string low = to_lower(norm);
  // Lower-casing may change byte lengths; match on the lower-cased text.
  for (const std::vector<FoundAmount>& found : amounts_by_pattern(low)) {
    for (const FoundAmount& f : found) {
      // Every sign amount is tried before any word amount. So when the € amount is a day rate and
      // a cap is written with "euroa", the word amount is returned.
      if (!is_rate_amount(low, f)) return f.value;
    }
  }
  return std::nullopt;
}

// A keyword class. In select_pricing_cap_signal, a higher priority wins, and the tokens are sought
// in the lower-cased, normalized line.
struct KindClass {
  int priority;
  std::string_view kind;
  std::vector<std::string_view> tokens;
};

const std::array<KindClass, 4>& kind_classes() {
  // Listed in falling priority, so the first class that matches a line is also its highest: a line
  // naming both "budjetti" and "enintään" is a cap.
  static const std::array<KindClass, 4> classes = {{
      {4,
       "cap",
       {"enimmäisarvo", "enimmäishinta", "kattohinta", "maksimihinta", "enimmillään",
        "enimmillaan", "enintään", "enintaan", "maximi", "maximum value", "maximum amount",
        "price ceiling", "maximibelopp", "pristak"}},
      {3,
       "budget",
       {"budjettivaraus", "budjetti", "budjetin", "varannut hankintaan", "budget estimate",
        "budgetreserv"}},
      {2, "fixed", {"kiinteä hinta", "kiintea hinta", "kiinteähint", "fixed price", "fast pris"}},
      {1,
       "estimate",
       {"ennakoitu arvo", "yhteenlaskettu arvo", "arvio hankinnan laajuudesta",
        "sitoumukseton arvio", "hinta-arvio", "price estimate", "prisuppskattning"}},
  }};
  return classes;
}

// "kiinteä" or "kiinteähintainen" next to an amount: a fixed price
// ("kiinteä 30.000 euroa", "30 000 € kiinteähintaisena").
bool states_fixed_price_next_to_amount(std::string_view low) {
  static const Regex before(R"(kiinte(?:ä|a)\w*\s+(?:[\p{L}.:-]+\s+){0,2}(?:€\s*|eur\s*)?\d)");
  // The after pattern lets a note of up to 20 characters stand between the sign and the word: "30
  // 000 € (alv 0 %) kiinteänä" matches.
  static const Regex after(R"(\d\s*(?:k€|€|eur\w*|milj\w*\.?\s*€?)\s*(?:\([^)]{0,20}\)\s*)?kiinte(?:ä|a))");
  return before.search(low) || after.search(low);
}

// A number, or a text that is wholly a decimal number.
std::optional<double> numeric_value(const Json& value) {
  if (value.is_number()) {
    double v = value.get<double>();
    if (std::isfinite(v)) return v;
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  std::string s = trim(value.get<std::string>());
  if (s.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  // strtod also reads "inf", "nan" and hex; only plain decimals count.
  for (char c : s) {
    // This keeps exponents, so "1.5e3" gives 1500, while "0x1A" is refused for its x.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  return v;
}

// The payload's own key wins only when it holds a usable number; a missing, blank or non-numeric
// value falls through to document_meta.
std::optional<double> numeric_hint(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(std::string(key));
  if (it != payload.end()) {
    if (std::optional<double> v = numeric_value(*it)) return v;
  }
  const Json& meta = json_object(payload, "document_meta");
  auto mit = meta.find(std::string(key));
  if (mit != meta.end()) return numeric_value(*mit);
  return std::nullopt;
}

std::string text_hint(const Json& payload, std::string_view key) {
  // The document_meta value is used only when the payload's value is empty after whitespace
  // normalization.
  std::string v = normalize_whitespace(json_text(payload, key));
  if (v.empty()) v = normalize_whitespace(json_text(json_object(payload, "document_meta"), key));
  return v;
}

}  // namespace

bool opens_with_procurement_value_label(std::string_view text) {
  static constexpr std::array<std::string_view, 6> labels = {
      "hankinnan arvioitu kokonaisarvo", "hankinnan arvioitu arvo", "hankinnan kokonaisarvo",
      "arvioitu kokonaisarvo",           "hankinnan arvo",          "arvo:"};
  const std::string low = lower_normalized(text);
  for (std::string_view label : labels) {
    if (!starts_with(low, label)) continue;
    // A whole word: "hankinnan arvosta" is no label.
    std::string_view rest = std::string_view(low).substr(label.size());
    // A label needs a word end after it. "hankinnan arvo 50 000 €" opens with a label, "hankinnan
    // arvosta" does not. "arvo:" ends in its colon, so anything may follow it.
    if (rest.empty() || label.back() == ':' || rest.front() == ' ' || rest.front() == ':') return true;
  }
  return false;
}

// Unlike first_non_rate_amount, rates are not skipped, and the matching runs on the normalized
// text as it is, relying on the caseless patterns.
std::optional<double> parse_euro_amount(std::string_view text) {
  std::string norm = normalize_whitespace(text);
  if (norm.empty()) return std::nullopt;
  for (const std::vector<FoundAmount>& found : amounts_by_pattern(norm)) {
    if (!found.empty()) return found.front().value;
  }
  return std::nullopt;
}

std::string format_euro_amount(std::optional<double> amount) {
  if (!amount || !std::isfinite(*amount)) return "[[HINTA_YHTEENSA]]";
  double rounded = std::nearbyint(*amount);  // default mode: halves to even
  bool negative = rounded < 0;
  char buf[400];
  // Printing the absolute value gives plain digits, and the sign is added back after grouping. The
  // 400-byte buffer holds the 309 digits of the largest finite double.
  std::snprintf(buf, sizeof buf, "%.0f", std::fabs(rounded));
  std::string digits = buf;
  std::string grouped;
  // lead is the length of the first group. For "1234567" (7 digits) lead is 1, so blanks go before
  // indexes 1 and 4, giving "1 234 567"; for "123456" the only blank goes before index 3.
  size_t lead = digits.size() % 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (i + 3 - lead) % 3 == 0) grouped.push_back(' ');
    grouped.push_back(digits[i]);
  }
  // -0.4 rounds to -0.0, which is not below zero, so it prints "0 €".
  return (negative ? "-" : "") + grouped + " €";
}

Json to_json(const PricingCapSignal& signal) {
  Json j = Json::object();
  j["amount"] = signal.amount;
  j["kind"] = signal.kind;
  j["source"] = signal.source;
  return j;
}

std::optional<PricingCapSignal> pricing_cap_signal_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("amount");
  if (it == value.end()) return std::nullopt;
  // The amount may be a JSON number or a string that is wholly a plain decimal, as numeric_value
  // accepts.
  std::optional<double> amount = numeric_value(*it);
  if (!amount) return std::nullopt;
  return PricingCapSignal{*amount, json_text(value, "kind"), json_text(value, "source")};
}

PricingCapHints pricing_cap_hints_from_json(const Json& payload) {
  PricingCapHints hints;
  hints.amount = numeric_hint(payload, "pricing_cap_amount");
  hints.kind = to_lower(text_hint(payload, "pricing_cap_kind"));
  hints.source = text_hint(payload, "pricing_cap_source");
  return hints;
}

std::vector<PricingCapCandidate> pricing_cap_candidates_from_brief_json(const Json& brief) {
  std::vector<PricingCapCandidate> out;
  for (std::string_view key :
       {"offer_submission_requirements", "mandatory_requirements", "schedule_constraints"}) {
    // Items that are blank after trimming are skipped; other items are kept untrimmed. The brief
    // key becomes the category, with no role or file.
    for (const std::string& item : json_string_list(brief, key)) {
      if (!trim(item).empty()) out.push_back({item, std::string(key), "", ""});
    }
  }
  for (std::string_view key : {"procurement_object", "background"}) {
    std::string text = json_text(brief, key);
    if (!trim(text).empty()) out.push_back({text, std::string(key), "", ""});
  }
  // Source-map entries carry their own category, role and file, and these feed the bonus in
  // select_pricing_cap_signal.
  for (const Json& entry : json_array(brief, "source_map")) {
    std::string text = json_text(entry, "text");
    if (trim(text).empty()) continue;
    out.push_back({text, json_text(entry, "category"), json_text(entry, "source_role"),
                   json_text(entry, "source_file")});
  }
  return out;
}

std::optional<PricingCapSignal> select_pricing_cap_signal(
    const std::vector<PricingCapCandidate>& candidates, const PricingCapHints& hints) {
  struct Counted {
    PricingCapSignal signal;
    int priority;
    int bonus;
  };
  std::vector<Counted> counted;
  for (const PricingCapCandidate& c : candidates) {
    std::string low = lower_normalized(c.text);
    if (low.empty()) continue;
    const KindClass* cls = nullptr;
    for (const KindClass& k : kind_classes()) {
      // Classes are tried in priority order. Besides its tokens, the fixed class also matches
      // "kiinteä" next to an amount, and the estimate class matches a line that opens with a value
      // label.
      if (contains_any(low, k.tokens) || (k.kind == "fixed" && states_fixed_price_next_to_amount(low)) ||
          (k.kind == "estimate" && opens_with_procurement_value_label(low))) {
        cls = &k;
        break;
      }
    }
    if (!cls) continue;
    // The amount is read from the original text, not from low. A line with a class but only rate
    // amounts is dropped.
    std::optional<double> amount = first_non_rate_amount(c.text);
    if (!amount) continue;
    std::string file = to_lower(c.source_file);
    // Example: a request-role line from "tarjouspyyntö.pdf" under offer_submission_requirements
    // scores 2 + 1 + 1 = 4, while a line from a file named after a Hilma notice scores -1.
    int bonus = 0;
    if (contains(file, "tarjouskysely") || contains(file, "tarjouspyyntö") ||
        contains(file, "tarjouspyynto")) {
      bonus += 2;
    }
    if (contains(file, "raportti") || contains(file, "ilmoitus") || contains(file, "hilma")) {
      bonus -= 1;
    }
    if (c.source_role == "request") bonus += 1;
    if (c.category == "offer_submission_requirements") bonus += 1;
    counted.push_back({{*amount, std::string(cls->kind), c.text}, cls->priority, bonus});
  }

  // The comparisons are strict, so on equal priority and bonus the earliest candidate is kept and
  // list order breaks the tie.
  auto best_of = [](const std::vector<const Counted*>& list) -> std::optional<PricingCapSignal> {
    const Counted* best = nullptr;
    for (const Counted* c : list) {
      if (!best || c->priority > best->priority ||
          (c->priority == best->priority && c->bonus > best->bonus)) {
        best = c;
      }
    }
    if (!best) return std::nullopt;
    return best->signal;
  };

  std::vector<const Counted*> all;
  for (const Counted& c : counted) all.push_back(&c);
  // Without a stored amount, the best candidate wins outright, and with no candidates the result
  // is nullopt.
  if (!hints.amount) return best_of(all);

  std::vector<const Counted*> close;
  for (const Counted* c : all) {
    // Only candidates within half a euro of the stored amount compete: a hint of 30000 keeps
    // 30000.4 but not 30001. When none is that close, the hint itself becomes the signal, with
    // kind "cap" and source "payload" unless the hints carry their own.
    if (std::fabs(c->signal.amount - *hints.amount) <= 0.5) close.push_back(c);
  }
  if (std::optional<PricingCapSignal> s = best_of(close)) return s;
  return PricingCapSignal{*hints.amount, hints.kind.empty() ? "cap" : hints.kind,
                          hints.source.empty() ? "payload" : hints.source};
}

std::optional<PricingCapSignal> extract_pricing_cap_signal(const Json& payload) {
  // The candidates come from the payload's procurement_brief, and the hints from the payload's top
  // level, else its document_meta.
  return select_pricing_cap_signal(
      pricing_cap_candidates_from_brief_json(json_object(payload, "procurement_brief")),
      pricing_cap_hints_from_json(payload));
}

std::optional<double> extract_pricing_cap_amount(const Json& payload) {
  std::optional<PricingCapSignal> signal = extract_pricing_cap_signal(payload);
  if (!signal || !std::isfinite(signal->amount)) return std::nullopt;
  return signal->amount;
}

std::optional<double> extract_pricing_target_amount(const Json& payload) {
  return numeric_hint(payload, "pricing_target_amount");
}

}  // namespace quor
