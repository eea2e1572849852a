#include "offer/sources/text_utils.h"

#include <array>
#include <cmath>
#include <ctime>

#include "offer/sources/clock.h"
#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

constexpr std::array<std::string_view, 28> SUBMISSION_DEADLINE_MARKERS = {
    "tarjous on jätettävä",
    "tarjous on jattava",
    "tarjousten jätt",
    "tarjousten jatt",
    "tarjouksen voimassaoloaika",
    "tarjouksen voimassa",
    "toimitetaan hilmassa",
    "toimitetaan tarjous",
    "hankintayksikölle osoitetut tarjoukset",
    "hankintayksikon osoitetut tarjoukset",
    "hankintayksikön kirjaamoon",
    "hankintayksikon kirjaamoon",
    "kirjaamo.",
    "kirjaamo@",
    "kirjaamoon sähköpostiosoitteeseen",
    "kirjaamoon sahkopostiosoitteeseen",
    "kisa-apurissa",
    "kisa apurissa",
    "viestinsä aihekenttään",
    "viestinsa aihekenttaan",
    "kysymykset on toimitettava",
    "lisätietokysymykset on toimitettava",
    "lisatietokysymykset on toimitettava",
    "tarjoajan tarjoama aikataulu",
    "annetun aikataulun puitteissa",
    "mennessä osoitteeseen",
    "tarjous on toimitettava",
    "tarjous toimitettava",
};

constexpr std::array<std::string_view, 4> SCHEDULE_HEADING_WORDS = {"schedule", "tidsplan",
                                                                    "timeline", "aikataulu"};

constexpr std::array<std::string_view, 5> SCHEDULE_YEAR_WORDS = {"sopimuskausi", "alkaa", "jatkuu",
                                                                 "mennessä", "valmis"};

constexpr std::array<std::string_view, 13> SCHEDULE_WORDS = {
    "sopimuskausi", "aikataulu", "käynnist", "aloitus", "jatkuu",     "päättyy",    "valmistuu",
    "valmis",       "luovut",    "raport",   "esittely", "väliraport", "loppuraport"};

constexpr std::array<std::string_view, 14> FINNISH_MONTH_STEMS = {
    "tammi", "helmi", "maalis", "huhti", "touko", "kesä",   "kesa",
    "heinä", "heina", "elo",    "syys",  "loka",  "marras", "joulu"};

const Regex& date_pattern() {
  static const Regex re(R"(\b\d{1,2}\.\d{1,2}\.20\d{2}\b)");
  return re;
}

const Regex& year_pattern() {
  static const Regex re(R"(\b20\d{2}\b)");
  return re;
}

// The bytes that may begin a space: ASCII up to the space itself, and the
// lead bytes of the spaces beyond ASCII (White_Space: U+0085 and U+00A0
// lead with C2, U+1680 with E1, U+2000..U+205F with E2, U+3000 with E3).
// No continuation byte is among them, so a scan may step byte by byte.
constexpr std::array<bool, 256> space_lead_bytes() {
  std::array<bool, 256> leads{};
  for (int c = 0; c <= 0x20; ++c) leads[size_t(c)] = true;
  for (int c : {0xC2, 0xE1, 0xE2, 0xE3}) leads[size_t(c)] = true;
  return leads;
}
constexpr std::array<bool, 256> SPACE_LEAD_BYTES = space_lead_bytes();

// Length of the code point of valid UTF-8 at `at` when it is a space,
// else 0. Only bytes that may begin a space are decoded.
size_t space_length_at(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (!SPACE_LEAD_BYTES[lead]) return 0;
  if (lead < 0x80) return is_space_cp(lead) ? 1 : 0;
  const size_t len = lead >= 0xE0 ? 3 : 2;
  char32_t cp = lead & (0x3F >> (len - 1));
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return is_space_beyond_ascii(cp) ? len : 0;
}

// Whether collapsing leaves valid UTF-8 as it is: no space at either end,
// and none but single " " between other characters. Most texts the export
// and the readers see again are so.
bool is_collapsed(std::string_view text) {
  bool after_space = true;  // a space at the start would go
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!SPACE_LEAD_BYTES[c]) {
      after_space = false;
    } else if (c == ' ') {
      if (after_space) return false;
      after_space = true;
    } else if (space_length_at(text, i) != 0) {
      return false;
    } else {
      after_space = false;
    }
  }
  return text.empty() || !after_space;
}

// collapse_whitespace of valid UTF-8. Works on the bytes: only bytes that
// may begin a space are looked at (non-ASCII ones decoded to ask whether
// they are spaces), and runs of non-space bytes are copied whole.
std::string collapse_valid_whitespace(std::string_view text) {
  if (is_collapsed(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  auto space_at = [&](size_t at) { return space_length_at(text, at); };
  size_t i = 0;
  while (i < n) {
    bool skipped = false;
    for (size_t space; i < n && (space = space_at(i)) != 0; i += space) skipped = true;
    if (i >= n) break;
    if (skipped && !out.empty()) out.push_back(' ');
    size_t j = i;
    while (j < n) {
      const unsigned char c = static_cast<unsigned char>(text[j]);
      if (!SPACE_LEAD_BYTES[c]) {
        ++j;
        continue;
      }
      if (space_at(j) != 0) break;
      j += c < 0x80 ? 1 : c >= 0xE0 ? 3 : 2;
    }
    out.append(text, i, j - i);
    i = j;
  }
  return out;
}

// False only when no "E" is followed by a digit (any byte beyond ASCII
// may start one): then no evidence reference can match.
bool may_hold_evidence_ref(std::string_view text) {
  for (size_t at = text.find('E'); at != std::string_view::npos; at = text.find('E', at + 1)) {
    if (at + 1 >= text.size()) break;
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if ((next >= '0' && next <= '9') || next >= 0x80) return true;
  }
  return false;
}

// A superset of the regex's \s: the Unicode white space and the few
// separators older Unicode versions counted as spaces.
bool may_be_regex_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return cp == 0x180E || cp == 0x200B || cp == 0xFEFF || is_space_beyond_ascii(cp);
}

// False only when no space of valid UTF-8 is followed by another space or
// by ",", ".", ";" or ":": then neither a run of spaces nor a space before
// punctuation can match.
bool may_hold_space_run(std::string_view text) {
  bool after_space = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = next_code_point(text, i);
    const bool space = may_be_regex_space(cp);
    if (after_space && (space || cp == ',' || cp == '.' || cp == ';' || cp == ':')) return true;
    after_space = space;
  }
  return false;
}

}  // namespace

int ascii_to_int(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return 0;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string lower_normalized(std::string_view text) { return to_lower(normalize_whitespace(text)); }

std::string normalize_whitespace(std::string_view text) {
  if (is_plain_nfc(text)) return collapse_valid_whitespace(text);
  return collapse_valid_whitespace(to_nfc(text));
}

std::string collapse_whitespace(std::string_view text) {
  if (is_valid_utf8(text)) return collapse_valid_whitespace(text);
  return collapse_valid_whitespace(make_valid_utf8(text));
}

std::string safe_excerpt(std::string_view text, size_t max_chars, bool unicode_normalize) {
  std::string norm = unicode_normalize ? normalize_whitespace(text) : collapse_whitespace(text);
  return cp_substr(norm, 0, max_chars);
}

std::string sentence_case_text(std::string_view text) {
  std::string norm = normalize_whitespace(text);
  std::u32string u = to_u32(norm);
  size_t letters = 0;
  size_t upper = 0;
  for (char32_t c : u) {
    if (is_alpha_cp(c)) {
      ++letters;
      if (is_upper_cp(c)) ++upper;
    }
  }
  if (letters == 0 || upper * 10 < letters * 8) return norm;
  return upper_first(to_lower(norm));
}

std::string capitalize_leading_alpha(std::string_view text) {
  std::u32string u = to_u32(normalize_whitespace(text));
  for (char32_t& c : u) {
    if (is_alpha_cp(c)) {
      c = to_upper_cp(c);
      break;
    }
  }
  return to_utf8(u);
}

std::string strip_evidence_refs(std::string_view text) {
  static const Regex bracketed(R"(\s*\[E\d+(?:\s*,\s*E\d+)*\])");
  static const Regex parenthesized(R"(\s*\(E\d+(?:\s*,\s*E\d+)*\))");
  // A bare list stands alone: an E-number glued to a word or a hyphen
  // ("BE12", "E18-moottoritie") is ordinary text.
  static const Regex bare(R"((?<![\p{L}\p{N}_\-])E\d+(?:\s*,\s*E\d+)*(?![\p{L}\p{N}_\-]))");
  static const Regex multi_space(R"(\s{2,})");
  static const Regex space_before_punct(R"(\s+([,.;:]))");
  std::string s = make_valid_utf8(text);
  // Most texts hold no reference and no doubled space: the patterns run
  // only where they can match.
  if (may_hold_evidence_ref(s)) {
    s = bracketed.replace(s, "");
    s = parenthesized.replace(s, "");
    s = bare.replace(s, "");
  }
  if (may_hold_space_run(s)) {
    s = multi_space.replace(s, " ");
    s = space_before_punct.replace(s, "\\1");
  }
  return normalize_whitespace(s);
}

std::string dedupe_key(std::string_view normalized) {
  std::string_view key = normalized;
  while (!key.empty() && (key.back() == '.' || key.back() == ';' || key.back() == ':' || key.back() == ',')) {
    key.remove_suffix(1);
  }
  return to_lower(trim(key));
}

std::vector<std::string> dedupe_strings(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& item : items) {
    std::string norm = normalize_whitespace(item);
    if (norm.empty()) continue;
    if (!seen.insert(dedupe_key(norm)).second) continue;
    out.push_back(std::move(norm));
  }
  return out;
}

size_t count_words(std::string_view text) {
  size_t n = 0;
  bool in_word = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    if (is_space_cp(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++n;
    }
  }
  return n;
}

std::vector<std::string> split_sentences(std::string_view text, bool split_at_line_breaks) {
  static const Regex splitter(R"((?<=[.!?])\s+|\n+)");
  // Valid text without carriage returns is split as it is.
  std::string prepared;
  std::string_view s = text;
  if (!split_at_line_breaks) {
    s = prepared = collapse_whitespace(text);
  } else if (!is_valid_utf8(text) || text.find('\r') != std::string_view::npos) {
    s = prepared = replace_all(replace_all(make_valid_utf8(text), "\r\n", "\n"), "\r", "\n");
  }
  std::vector<std::string> out;
  for (const std::string& piece : splitter.split(s)) {
    std::string norm = normalize_whitespace(piece);
    if (!norm.empty()) out.push_back(std::move(norm));
  }
  return out;
}

std::string first_sentence(std::string_view text) {
  std::vector<std::string> sentences = split_sentences(text);
  if (!sentences.empty()) return sentences.front();
  return normalize_whitespace(text);
}

std::set<std::string> normalize_tokens(std::string_view text) {
  std::set<std::string> out;
  visit_tokens(to_lower(to_nfc(text)), [&](std::string_view token) { out.emplace(token); });
  return out;
}

std::string sanitize_name(std::string_view name) {
  std::u32string u = to_u32(name);
  std::u32string kept;
  for (char32_t c : u) {
    if (is_alnum_cp(c) || c == U'.' || c == U'_' || c == U'-' || c == U' ') kept.push_back(c);
  }
  std::string s = trim(to_utf8(kept));
  s = replace_all(s, " ", "_");
  return s.empty() ? "file" : s;
}

std::string unique_file_name(const std::filesystem::path& target_dir, std::string_view file_name) {
  return unique_file_name(target_dir, file_name,
                          std::vector<std::string_view>(SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end()));
}

std::string unique_file_name(const std::filesystem::path& target_dir, std::string_view file_name,
                             const std::vector<std::string_view>& allowed_extensions) {
  std::string name(file_name);
  std::string stem = name;
  std::string ext;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = to_lower(name.substr(dot));
  }
  bool supported = false;
  for (std::string_view e : allowed_extensions) {
    if (ext == e) supported = true;
  }
  if (!supported) ext.clear();
  std::string base = sanitize_name(stem);
  std::string candidate = base + ext;
  std::error_code ec;
  for (int i = 1; std::filesystem::exists(target_dir / candidate, ec); ++i) {
    candidate = base + "_" + std::to_string(i) + ext;
  }
  return candidate;
}

bool is_submission_deadline_text(std::string_view text) {
  std::string low = lower_normalized(text);
  return contains_any(low, SUBMISSION_DEADLINE_MARKERS);
}

bool is_schedule_relevant_text(std::string_view text) {
  std::string low = lower_normalized(text);
  if (low.empty() || is_submission_deadline_text(low)) return false;
  std::string bare = trim_chars(low, "-.:; ");
  for (std::string_view w : SCHEDULE_HEADING_WORDS) {
    if (bare == w) return false;
  }
  if (date_pattern().search(low)) return true;
  if (year_pattern().search(low) && contains_any(low, SCHEDULE_YEAR_WORDS)) return true;
  for (std::string_view w : SCHEDULE_WORDS) {
    if (contains(low, w)) return true;
  }
  return false;
}

bool has_calendar_reference_text(std::string_view text) {
  std::string low = lower_normalized(text);
  if (date_pattern().search(low)) return true;
  if (!year_pattern().search(low)) return false;
  return contains_any(low, FINNISH_MONTH_STEMS) || contains(low, "sopimuskausi");
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return days[month - 1];
}

bool is_valid_date(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

std::string format_finnish_date(const Date& date) {
  return std::to_string(date.day) + "." + std::to_string(date.month) + "." +
         std::to_string(date.year);
}

std::optional<Date> parse_finnish_date(std::string_view text) {
  // ASCII digits only in the groups: they are converted with std::stoi.
  static const Regex re(R"((?<!\d)([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})(?!\d))");
  auto m = re.find(make_valid_utf8(text));
  if (!m) return std::nullopt;
  Date d{std::stoi(m->str(3)), std::stoi(m->str(2)), std::stoi(m->str(1))};
  if (!is_valid_date(d.year, d.month, d.day)) return std::nullopt;
  return d;
}

Date add_calendar_months(const Date& date, int months) {
  long long index = static_cast<long long>(date.year) * 12 + (date.month - 1) + months;
  if (index < 12) index = 12;                  // year 1
  if (index > 9999LL * 12 + 11) index = 9999LL * 12 + 11;
  Date out;
  out.year = static_cast<int>(index / 12);
  out.month = static_cast<int>(index % 12) + 1;
  int limit = days_in_month(out.year, out.month);
  out.day = date.day < 1 ? 1 : (date.day > limit ? limit : date.day);
  return out;
}

Date today_local() {
  std::time_t t = static_cast<std::time_t>(std::floor(now_seconds()));
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

bool deadline_reached(double deadline_ts) {
  if (!(deadline_ts > 0)) return false;
  return now_seconds() >= deadline_ts;
}

std::optional<long long> remaining_budget_seconds(double deadline_ts) {
  if (!(deadline_ts > 0)) return std::nullopt;
  double left = deadline_ts - now_seconds();
  if (!(left > 0)) return 0;
  return static_cast<long long>(left);
}

}  // namespace quor
