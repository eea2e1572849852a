/*
 * Reads a work-plan page limit out of free text and picks the best such limit for a procurement
 * brief. The parser first checks that the text names the work plan or chapter 2 at all, then tries
 * five regular expressions in turn and accepts the first number that falls in 1 to 20. The signal
 * builder reuses that parser on every requirement item and source-map entry, ranks the hits and
 * reports the winning sentence with its category.
 */
#include "offer/analysis/page_limit.h"

#include <array>
#include <tuple>
#include <utility>

#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Compared against the lower-cased, folded text, so "Työsuunnitelmaan" passes as "tyosuunnitelma".
// Without one of these words no pattern is tried.
constexpr std::array<std::string_view, 7> SECTION_GATE_WORDS = {
    "tyosuunnitelma", "toteutussuunnitelma", "work plan", "implementation plan",
    "chapter 2",      "luku 2",              "kapitel 2",
};

// Number words of one to ten in Finnish, English and Swedish, folded
// (ä -> a, ö -> o, å -> a) as the parser compares them.
constexpr std::array<std::pair<std::string_view, int>, 36> NUMBER_WORDS = {{
    {"yksi", 1},      {"yhden", 1},     {"one", 1},      {"ett", 1},
    {"kaksi", 2},     {"kahden", 2},    {"two", 2},      {"tva", 2},
    {"kolme", 3},     {"kolmen", 3},    {"three", 3},    {"tre", 3},
    {"nelja", 4},     {"neljan", 4},    {"four", 4},     {"fyra", 4},
    {"viisi", 5},     {"viiden", 5},    {"five", 5},     {"fem", 5},
    {"kuusi", 6},     {"kuuden", 6},    {"six", 6},      {"sex", 6},
    {"seitseman", 7}, {"seven", 7},     {"sju", 7},      {"kahdeksan", 8},
    {"eight", 8},     {"atta", 8},      {"yhdeksan", 9}, {"nine", 9},
    {"nio", 9},       {"kymmenen", 10}, {"ten", 10},     {"tio", 10},
}};

// Only a whole-word match counts: "Neljä" becomes "nelja" and gives 4, while "neljää" gives
// nothing.
std::optional<int> number_word_value(std::string_view word) {
  std::string folded = fold_nordic_letters(to_lower(word));
  for (const auto& [name, value] : NUMBER_WORDS) {
    if (name == folded) return value;
  }
  return std::nullopt;
}

// Strings of ASCII digits longer than two are refused before std::stoi, so "120" gives nothing
// rather than 120. Any other text is looked up as a number word.
std::optional<int> read_value(const std::string& value) {
  if (value.empty()) return std::nullopt;
  bool digits = true;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    if (value.size() > 2) return std::nullopt;
    return std::stoi(value);
  }
  return number_word_value(value);
}

// These fragments are joined into the patterns by literal concatenation. Their [^.\n] gaps keep
// the section name and the number within one sentence.
#define QUOR_SECTION \
  R"((?:ty[öo]suunnitelm\w*|toteutussuunnitelm\w*|work\s*plan|implementation\s*plan|luku\s*2|chapter\s*2|kapitel\s*2))"
#define QUOR_UNIT R"((?:A4(?:\s*-\s*|\s*)?)?(?:sivussa|sivuun|sivua|sivun|sivu|pages|page|slidea|slides|slide))"
#define QUOR_LIMIT                                                                                      \
  R"((?:enint[äa][äa]n|korkeintaan|maksimipituus(?:\s+on)?|may\s+be\s+at\s+most|at\s+most|)"          \
  R"(max(?:imum)?(?:\s+length)?(?:\s+is)?|f[åa]r\s+vara\s+h[öo]gst|f[åa]r\s+omfatta\s+h[öo]gst|pidä))"
#define QUOR_NUMBER_WORD                                                                                \
  R"((?:seitsemän|seitseman|kahdeksan|yhdeksän|yhdeksan|kymmenen|kahden|kolmen|neljän|neljan|viiden|)" \
  R"(kuuden|yhden|kaksi|kolme|neljä|nelja|viisi|kuusi|three|seven|eight|yksi|four|five|nine|fyra|)"    \
  R"(åtta|atta|one|two|six|ten|ett|två|tva|tre|fem|sex|sju|nio|tio))"
// These keep a number from being read off the middle of a token: in "150 sivua", neither "15" nor
// "50" can match.
#define QUOR_NOT_AFTER_ALNUM R"((?<![\p{L}\p{N}]))"
#define QUOR_NOT_BEFORE_ALNUM R"((?![\p{L}\p{N}]))"

}  // namespace

std::optional<int> parse_work_plan_page_limit(std::string_view text) {
  // In order, the patterns are: section then number word, section then word with digits in
  // parentheses (captures the digits), section then optional limit phrase then digits, digits then
  // section, and number word then section.
  static const std::array<Regex, 5> patterns = {
      Regex(QUOR_SECTION R"([^.\n]{0,140}?)" QUOR_NOT_AFTER_ALNUM "(" QUOR_NUMBER_WORD ")" QUOR_NOT_BEFORE_ALNUM
                         R"((?:\s*\(\d{1,2}\))?\s*)" QUOR_UNIT,
            Regex::CASELESS),
      Regex(QUOR_SECTION R"([^.\n]{0,140}?)" QUOR_NOT_AFTER_ALNUM QUOR_NUMBER_WORD R"(\s*\((\d{1,2})\)\s*)" QUOR_UNIT,
            Regex::CASELESS),
      Regex(QUOR_SECTION R"([^.\n]{0,140}?(?:)" QUOR_LIMIT R"()?[^.\n]{0,50}?)" QUOR_NOT_AFTER_ALNUM
                         R"((\d{1,2})\s*)" QUOR_UNIT,
            Regex::CASELESS),
      Regex(QUOR_NOT_AFTER_ALNUM R"((\d{1,2})\s*)" QUOR_UNIT R"([^.\n]{0,120}?)" QUOR_SECTION, Regex::CASELESS),
      Regex(QUOR_NOT_AFTER_ALNUM "(" QUOR_NUMBER_WORD ")" QUOR_NOT_BEFORE_ALNUM R"((?:\s*\(\d{1,2}\))?\s*)" QUOR_UNIT
                                 R"([^.\n]{0,120}?)" QUOR_SECTION,
            Regex::CASELESS),
  };
  std::string norm = normalize_whitespace(text);
  if (norm.empty()) return std::nullopt;
  if (!contains_any(fold_nordic_letters(to_lower(norm)), SECTION_GATE_WORDS)) return std::nullopt;
  for (const Regex& pattern : patterns) {
    auto m = pattern.find(norm);
    if (!m) continue;
    // A value outside 1 to 20 does not end the search; the next pattern is tried. For
    // "Työsuunnitelma saa olla enintään 5 sivua.", the third pattern captures "5" and the result
    // is 5.
    auto value = read_value(m->str(1));
    if (value && *value >= 1 && *value <= 20) return value;
  }
  return std::nullopt;
}

std::optional<PageLimitSignal> extract_work_plan_page_limit_signal(const ProcurementBrief& brief) {
  // A positive limit already stored in the brief is returned without scanning any text.
  if (brief.work_plan_page_limit && *brief.work_plan_page_limit > 0) {
    return PageLimitSignal{*brief.work_plan_page_limit, normalize_whitespace(brief.work_plan_page_limit_source),
                           "work_plan_page_limit", "chapter_2"};
  }
  struct Candidate {
    int priority;
    int pages;
    size_t length;
    std::string text;
    std::string category;
  };
  std::optional<Candidate> best;
  auto consider = [&](const std::string& text, int priority, const std::string& category) {
    std::string norm = normalize_whitespace(text);
    if (norm.empty()) return;
    auto pages = parse_work_plan_page_limit(norm);
    if (!pages) return;
    Candidate candidate{priority, *pages, cp_length(norm), norm, category};
    // Smallest key wins: highest priority first, then fewest pages, then shortest text. Two
    // priority-120 items limiting to 10 and 8 pages give 8. On a full tie, the strict comparison
    // keeps the earlier candidate.
    auto key = [](const Candidate& c) { return std::make_tuple(-c.priority, c.pages, c.length); };
    if (!best || key(candidate) < key(*best)) best = std::move(candidate);
  };
  for (const auto& item : brief.offer_submission_requirements) consider(item, 120, "offer_submission_requirements");
  for (const auto& item : brief.mandatory_requirements) consider(item, 100, "mandatory_requirements");
  for (const auto& item : brief.attachments_and_references) consider(item, 40, "attachments_and_references");
  for (const auto& entry : brief.source_map) {
    // A source-map entry outranks a list item of the same category (160 against 120). Entries in
    // any other category get 20.
    int priority = 20;
    if (entry.category == "offer_submission_requirements") priority = 160;
    else if (entry.category == "mandatory_requirements") priority = 140;
    else if (entry.category == "attachments_and_references") priority = 60;
    consider(entry.text, priority, entry.category);
  }
  if (!best) return std::nullopt;
  return PageLimitSignal{best->pages, best->text, best->category, "chapter_2"};
}

// Writes all four fields under their own names, including applies_to.
Json to_json(const PageLimitSignal& signal) {
  Json out = Json::object();
  out["pages"] = signal.pages;
  out["source"] = signal.source;
  out["category"] = signal.category;
  out["applies_to"] = signal.applies_to;
  return out;
}

}  // namespace quor
