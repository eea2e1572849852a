// Text, sentence, token, file-name, schedule and date helpers shared by the
// whole offer service, so that a word, a sentence, a token, normalized text,
// a Finnish date and a passed deadline mean the same thing everywhere.
// None of them fails on odd input: empty text gives empty answers.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// NFC, every run of Unicode white space (no-break space included) to one
// blank, trimmed.
std::string normalize_whitespace(std::string_view text);
// The normalized text cut to at most max_chars code points.
std::string safe_excerpt(std::string_view text, size_t max_chars = 2000, bool unicode_normalize = true);
// Every run of Unicode white space to one blank, trimmed; no NFC.
std::string collapse_whitespace(std::string_view text);
// Mostly-capital text (>= 80 % of letters) becomes sentence case.
std::string sentence_case_text(std::string_view text);
// Normalized text with its first alphabetic character upper-cased.
std::string capitalize_leading_alpha(std::string_view text);
// Removes evidence markers ([E1], (E2, E3), bare E4) and tidies spacing.
std::string strip_evidence_refs(std::string_view text);

// Normalizes, drops empties and later duplicates (key: trailing ".;:,"
// removed, lower-cased); order kept.
std::vector<std::string> dedupe_strings(const std::vector<std::string>& items);
// What dedupe_strings compares of a normalized item: lower-cased, without
// trailing ".", ";", ":" or ",".
std::string dedupe_key(std::string_view normalized);

size_t count_words(std::string_view text);
// Splits after ".", "!" or "?" followed by white space, and at line breaks
// unless split_at_line_breaks is false (the text's white space is then
// collapsed first).
std::vector<std::string> split_sentences(std::string_view text, bool split_at_line_breaks = true);
std::string first_sentence(std::string_view text);
// Distinct lower-cased runs of >= 4 characters of a-z, å, ä, ö, 0-9.
std::set<std::string> normalize_tokens(std::string_view text);

// Calls `visit` with each token of a lower-cased NFC text, in order, repeats
// included: a run of at least four of a-z, 0-9, å, ä and ö. On the bytes: a-z
// and 0-9 are single bytes, å, ä and ö the two-byte sequences C3 A5, C3 A4
// and C3 B6.
template <class Visit>
void visit_tokens(std::string_view low, Visit&& visit) {
  auto token_char_length = [&](size_t at) -> size_t {
    const char c = low[at];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return 1;
    if (static_cast<unsigned char>(c) == 0xC3 && at + 1 < low.size()) {
      const unsigned char next = static_cast<unsigned char>(low[at + 1]);
      if (next == 0xA5 || next == 0xA4 || next == 0xB6) return 2;
    }
    return 0;
  };
  size_t i = 0;
  while (i < low.size()) {
    size_t j = i;
    size_t chars = 0;
    while (j < low.size()) {
      const size_t len = token_char_length(j);
      if (len == 0) break;
      j += len;
      ++chars;
    }
    if (chars == 0) {
      ++i;
      continue;
    }
    if (chars >= 4) visit(low.substr(i, j - i));
    i = j;
  }
}

std::string sanitize_name(std::string_view name);
// The first free name of base, base_1, base_2 ... in target_dir; the
// suffix is kept only when it is one of allowed_extensions (lower case,
// with the dot); the first form uses SUPPORTED_EXTENSIONS.
std::string unique_file_name(const std::filesystem::path& target_dir, std::string_view file_name);
std::string unique_file_name(const std::filesystem::path& target_dir, std::string_view file_name,
                             const std::vector<std::string_view>& allowed_extensions);

bool is_submission_deadline_text(std::string_view text);
bool is_schedule_relevant_text(std::string_view text);
bool has_calendar_reference_text(std::string_view text);

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;
};

bool is_valid_date(int year, int month, int day);
int days_in_month(int year, int month);
// 31.1.2025 (no leading zeros).
std::string format_finnish_date(const Date& date);
// First d.m.yyyy in the text that is a real calendar date.
std::optional<Date> parse_finnish_date(std::string_view text);
// Moves by whole calendar months, day clamped to the target month's length.
Date add_calendar_months(const Date& date, int months);
// Today's date in local time, from the system clock.
Date today_local();

// Deadlines are absolute epoch seconds; 0 (or less) means none.
bool deadline_reached(double deadline_ts);
std::optional<long long> remaining_budget_seconds(double deadline_ts);

// The value of a run of ASCII digits (at most nine of them); 0 for anything
// else. Regex digit classes match every Unicode digit, so numbers taken from
// a match are converted with this, never with std::stoi.
int ascii_to_int(std::string_view digits);

// Lower-cased, whitespace-normalized text: the form every keyword test uses.
std::string lower_normalized(std::string_view text);

}  // namespace quor
