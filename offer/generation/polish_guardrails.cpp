/*
 * Reduces a text to a set of canonical figure keys using five regexes that are each built once on
 * first use, then compares the key sets of a rewrite and its original. Differently written forms
 * of the same amount, percentage or date map to one key, so they count as equal. A separate check
 * bounds the rewrite's word count against the original's.
 */
#include "offer/generation/polish_guardrails.h"

#include <algorithm>

#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"

namespace quor {

namespace {

const Regex& currency_amount_re() {
  // The lookbehind stops a match from starting inside a word, and each unit word must end at a
  // word boundary, so "2024 eurooppalaista" yields nothing.
  static const Regex re(R"((?<!\w)[0-9][0-9\s]{0,12}\s*(?:€|(?:euroa|euron|eurot|euro|eur)(?!\w)))", Regex::CASELESS);
  return re;
}

const Regex& percentage_re() {
  static const Regex re(
      R"((?<![\w.,])([0-9]+(?:[.,][0-9]+)?)\s*(?:%|(?:prosenttia|prosentilla|prosenttiin|prosentin|prosentti|procent|percent)(?!\w)))",
      Regex::CASELESS);
  return re;
}

const Regex& finnish_date_re() {
  // Group 3 is optional, so "1.3." matches with no year and gives a key that ends in the dot.
  static const Regex re(R"((?<![\w.])([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})?(?![0-9]))");
  return re;
}

const Regex& iso_date_re() {
  static const Regex re(R"((?<![\w-])([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?![\w-]))");
  return re;
}

const Regex& year_re() {
  static const Regex re(R"((?<![0-9])(?:19|20)[0-9]{2}(?![0-9]))");
  return re;
}

std::string joined_normalized(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const std::string& p : paragraphs) out += (out.empty() ? "" : " ") + p;
  return normalize_whitespace(out);
}

}  // namespace

std::vector<std::string> extract_currency_amounts(std::string_view text) {
  std::vector<std::string> out;
  for (const RegexMatch& m : currency_amount_re().find_all(text)) out.push_back(normalize_whitespace(m.str()));
  return out;
}

std::string amount_key(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::set<std::string> guarded_figure_keys(std::string_view text) {
  std::set<std::string> keys;
  for (const std::string& amount : extract_currency_amounts(text)) keys.insert("eur:" + amount_key(amount));
  for (const RegexMatch& m : percentage_re().find_all(text)) {
    std::string number = m.str(1);
    // Commas become dots, so "12,5 %" and "12.5 %" share the key "pct:12.5". Leading zeros are
    // kept, so "05 %" and "5 %" stay distinct.
    std::replace(number.begin(), number.end(), ',', '.');
    keys.insert("pct:" + number);
  }
  for (const RegexMatch& m : finnish_date_re().find_all(text)) {
    // Day and month pass through an int and back, so "01.03.2026" and "1.3.2026" both give
    // "date:1.3.2026".
    std::string key =
        "date:" + std::to_string(ascii_to_int(m.str(1))) + "." + std::to_string(ascii_to_int(m.str(2))) + ".";
    if (m.matched(3)) key += m.str(3);
    keys.insert(key);
  }
  for (const RegexMatch& m : iso_date_re().find_all(text)) {
    keys.insert("date:" + std::to_string(ascii_to_int(m.str(3))) + "." + std::to_string(ascii_to_int(m.str(2))) + "." +
                m.str(1));
  }
  // A year inside a date or an amount is keyed again here.
  for (const RegexMatch& m : year_re().find_all(text)) keys.insert("year:" + m.str());
  return keys;
}

bool introduces_new_figures(std::string_view candidate, std::string_view original) {
  std::set<std::string> before = guarded_figure_keys(original);
  for (const std::string& key : guarded_figure_keys(candidate)) {
    // One unseen key refuses the candidate, but dropped figures never do.
    if (!before.count(key)) return true;
  }
  return false;
}

bool polished_paragraphs_are_acceptable(const std::vector<std::string>& original_paragraphs,
                                        const std::vector<std::string>& candidate_paragraphs) {
  std::string original = joined_normalized(original_paragraphs);
  std::string candidate = joined_normalized(candidate_paragraphs);
  if (original.empty() || candidate.empty()) return false;
  long long w = std::max<long long>(1, static_cast<long long>(count_words(original)));
  long long c = static_cast<long long>(count_words(candidate));
  // With W = 200 the bounds are max(3, 130) = 130 and 290 + 80 = 370. With W = 2 they are max(3,
  // 1) = 3 and 2 + 80 = 82.
  if (c < std::max<long long>(3, 65 * w / 100)) return false;
  return c <= 145 * w / 100 + 80;
}

}  // namespace quor
