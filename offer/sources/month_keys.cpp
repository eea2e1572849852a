/*
 * Turns Finnish schedule prose into sorted "yyyy-mm" month keys, and such keys back into Finnish
 * labels. parse_month_ranges collects month-word mentions and valid d.m.yyyy dates, gives yearless
 * month words a year from a later mention, and expands the earliest-to-latest span into keys. It
 * does this through the running index year * 12 + month - 1, which to_index and key_of_index
 * share. Keys are zero-padded, so string order equals time order, and months_of_paragraphs relies
 * on that when it merges keys in a std::set. The remaining functions build default package months,
 * fixed-length windows and range labels from such keys.
 */
#include "offer/sources/month_keys.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Indexed by month number minus one, so "03" reads as Maaliskuu.
constexpr std::array<std::string_view, 12> FINNISH_MONTH_NAMES = {
    "Tammikuu", "Helmikuu", "Maaliskuu", "Huhtikuu", "Toukokuu", "Kesäkuu",
    "Heinäkuu", "Elokuu",   "Syyskuu",   "Lokakuu",  "Marraskuu", "Joulukuu"};

// Years after a month word are looked for this far, years before it this far
// (in characters).
constexpr size_t YEAR_AFTER_CHARS = 16;
constexpr size_t YEAR_BEFORE_CHARS = 12;

struct Mention {
  int month = 0;
  std::optional<int> year;
};

// The first "20dd" in the window wins, so "2025 tai 2026" yields 2025; no other century is ever
// read.
std::optional<int> first_year_in(std::string_view window) {
  static const Regex re(R"(20\d{2})");
  std::optional<RegexMatch> m = re.find(window);
  if (!m) return std::nullopt;
  return ascii_to_int(m->str());
}

// The first stem in MONTH_STEMS order that prefixes the word gives the month; 0 when none does,
// and parse_month_ranges then drops that mention.
int month_of_word(std::string_view word) {
  for (const auto& [stem, number] : MONTH_STEMS) {
    if (starts_with(word, stem)) return number;
  }
  return 0;
}

// to_index(2026, 3) = 24314, and key_of_index(24314) splits it back as 24314 / 12 = 2026 and 24314
// % 12 + 1 = 3, giving "2026-03".
int to_index(int year, int month) { return year * 12 + (month - 1); }

std::string key_of_index(int index) { return month_key(index / 12, index % 12 + 1); }

// Reads an all-digit string of any length, not only two digits; gives -1 for an empty string or
// one with a non-digit.
int two_digit_value(std::string_view s) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return s.empty() ? -1 : v;
}

}  // namespace

std::string month_key(int year, int month) {
  // Zero padding keeps every accepted key seven characters long, which is the shape
  // parse_month_key checks by position.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", year, month);
  return buf;
}

std::optional<std::pair<int, int>> parse_month_key(std::string_view key) {
  // Accepts only "dddd-dd" with a year of at least 1 and a month in 1..12; "2026-3" and "0000-01"
  // give null.
  if (key.size() != 7 || key[4] != '-') return std::nullopt;
  int year = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
    year = year * 10 + (key[i] - '0');
  }
  int month = two_digit_value(key.substr(5, 2));
  if (year < 1 || month < 1 || month > 12) return std::nullopt;
  return std::make_pair(year, month);
}

std::vector<std::string> parse_month_ranges(std::string_view text) {
  std::string low = lower_normalized(text);
  // Dashes become blanks so that "kesä–elokuun" splits into two month words.
  low = replace_all(replace_all(low, "–", " "), "-", " ");
  if (low.empty()) return {};

  static const Regex word_re(
      R"((?:tammi|helmi|maalis|huhti|touko|kesä|kesa|heinä|heina|elo|syys|loka|marras|joulu)\w*)");
  static const Regex date_re(R"(\b(\d{1,2})\.(\d{1,2})\.(20\d{2})\b)");

  std::vector<Mention> mentions;
  std::vector<RegexMatch> words = word_re.find_all(low);
  if (!words.empty()) {
    // Code point positions of the matches, for the character windows.
    std::u32string u = to_u32(low);
    // cp_of_byte[i]: the number of code points that start before byte i.
    std::vector<size_t> cp_of_byte;
    cp_of_byte.reserve(low.size() + 1);
    size_t cp = 0;
    for (size_t i = 0; i <= low.size(); ++i) {
      cp_of_byte.push_back(cp);
      // Counts lead bytes, meaning every byte not of the form 10xxxxxx. In "kesä" the ä takes
      // bytes 3 and 4, so cp_of_byte[5] is 4. The extra entry at low.size() serves a match that
      // ends the text.
      if (i < low.size() && (static_cast<unsigned char>(low[i]) & 0xC0) != 0x80) ++cp;
    }
    for (const RegexMatch& m : words) {
      Mention mention;
      mention.month = month_of_word(m.str());
      size_t begin_cp = cp_of_byte[m.begin];
      size_t end_cp = cp_of_byte[m.end];
      std::string after = to_utf8(std::u32string_view(u).substr(end_cp, YEAR_AFTER_CHARS));
      mention.year = first_year_in(after);
      if (!mention.year) {
        // The before-window is cut at the start of the text.
        size_t from = begin_cp > YEAR_BEFORE_CHARS ? begin_cp - YEAR_BEFORE_CHARS : 0;
        std::string before = to_utf8(std::u32string_view(u).substr(from, begin_cp - from));
        mention.year = first_year_in(before);
      }
      if (mention.month > 0) mentions.push_back(mention);
    }
  }
  for (const RegexMatch& m : date_re.find_all(low)) {
    int day = ascii_to_int(m.str(1));
    int month = ascii_to_int(m.str(2));
    int year = ascii_to_int(m.str(3));
    // 31.2.2026 or 1.13.2026 is no date, and so no month.
    if (!is_valid_date(year, month, day)) continue;
    mentions.push_back({month, year});
  }
  if (mentions.empty()) return {};

  std::optional<int> current;
  std::vector<int> indexes;
  // Walking backwards, each yearless mention takes the year of the nearest later entry that has
  // one. In "tammikuusta toukokuuhun 2026" the 2026 does not fit wholly in the 16 code points
  // after "tammikuusta", so tammikuu borrows 2026 from toukokuu, giving 2026-01 to 2026-05. Date
  // mentions come after all word mentions in the list. Mentions with no later year are dropped.
  for (auto it = mentions.rbegin(); it != mentions.rend(); ++it) {
    if (it->year) current = it->year;
    if (current) indexes.push_back(to_index(*current, it->month));
  }
  if (indexes.empty()) return {};
  auto [lo, hi] = std::minmax_element(indexes.begin(), indexes.end());
  // A span longer than MAX_MONTH_RANGE keeps only its first 120 months, ending at index lo + 119.
  int last = std::min(*hi, *lo + MAX_MONTH_RANGE - 1);
  std::vector<std::string> out;
  for (int i = *lo; i <= last; ++i) out.push_back(key_of_index(i));
  return out;
}

std::vector<std::string> months_of_paragraphs(const std::vector<std::string>& paragraphs) {
  // The set merges repeats across paragraphs and sorts the zero-padded keys chronologically.
  std::set<std::string> keys;
  for (const std::string& p : paragraphs) {
    for (std::string& k : parse_month_ranges(p)) keys.insert(std::move(k));
  }
  return {keys.begin(), keys.end()};
}

std::vector<std::string> schedule_section_months(const Json& payload) {
  // Only the first object section whose title starts "4." is read, even when it names no month;
  // later "4." sections are never consulted.
  for (const Json& section : json_array(payload, "sections")) {
    if (!section.is_object()) continue;
    if (!starts_with(normalize_whitespace(json_text(section, "title")), "4.")) continue;
    return months_of_paragraphs(json_string_list(section, "paragraphs"));
  }
  return {};
}

std::set<std::string> infer_work_package_months(size_t package_index,
                                                const std::vector<std::string>& timeline) {
  size_t n = timeline.size();
  if (n == 0) return {};
  size_t from = 0;
  size_t to = 0;  // exclusive
  // With six months (0..5), package 0 gets 0-1, 1 gets 1-3, 2 gets 3-4, 3 gets 4-5, and every
  // later package the last two, 4-5. Bounds past the timeline are cut by i < n, so with two months
  // package 1 gets only month 1.
  switch (package_index) {
    case 0:
      from = 0;
      to = 2;
      break;
    case 1:
      from = 1;
      to = 4;
      break;
    case 2:
      from = std::min<size_t>(3, n - 1);
      to = std::min<size_t>(5, n);
      break;
    case 3:
      from = std::min<size_t>(4, n - 1);
      to = n;
      break;
    default:
      from = n >= 2 ? n - 2 : 0;
      to = n;
      break;
  }
  std::set<std::string> out;
  for (size_t i = from; i < to && i < n; ++i) out.insert(timeline[i]);
  return out;
}

std::vector<std::string> expand_month_window(std::string_view start_key, int count) {
  std::optional<std::pair<int, int>> start = parse_month_key(start_key);
  if (!start) return {};
  // A count of 0 or less still gives one key, and 500 gives 120.
  int n = std::clamp(count, 1, MAX_MONTH_RANGE);
  int first = to_index(start->first, start->second);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string key = key_of_index(first + i);
    if (key.empty()) break;  // past year 9999
    out.push_back(std::move(key));
  }
  return out;
}

std::string finnish_month_name(std::string_view key) {
  // Only the last two characters count. "2026-03" gives Maaliskuu, "2026-13" gives "13", "2026-00"
  // gives "0", and a non-digit tail such as "xx" comes back as written.
  std::string_view tail = key.size() >= 2 ? key.substr(key.size() - 2) : key;
  int month = two_digit_value(tail);
  if (month >= 1 && month <= 12) return std::string(FINNISH_MONTH_NAMES[month - 1]);
  // Another number is written as the number.
  if (month >= 0) return std::to_string(month);
  return std::string(tail);
}

std::string format_month_range_label(const std::vector<std::string>& keys) {
  std::vector<const std::string*> kept;
  for (const std::string& k : keys) {
    if (!k.empty()) kept.push_back(&k);
  }
  if (kept.empty()) return {};
  auto label = [](const std::string& key) {
    return finnish_month_name(key) + " " + key.substr(0, std::min<size_t>(4, key.size()));
  };
  // Only the first and last non-empty keys matter. Each label's year is the key's first four
  // characters as they stand.
  if (*kept.front() == *kept.back()) return label(*kept.front());
  return label(*kept.front()) + " - " + label(*kept.back());
}

}  // namespace quor
