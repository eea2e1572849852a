/*
 * Measures source text for the stylizer and turns the measures into decisions. Text is split into
 * LF lines, trimmed of Unicode spaces and checked for headings; count_headings and
 * compute_structure_score share that path. The score feeds resolve_transformation_mode, and the
 * word and heading totals feed resolve_output_kind. Output-kind strings pass through
 * normalize_output_kind_input first, so aliases and spacing variants compare equal.
 */
#include "stylizer/source_text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "offer/sources/extract.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// The loop runs while start <= size, so a trailing newline yields a final empty line and empty
// input yields one empty line; for example, "a\nb\n" gives {"a", "b", ""}.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> out;
  std::string s = normalize_line_breaks(text);
  size_t start = 0;
  while (start <= s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::string trim_unicode(std::string_view text) {
  std::u32string u = to_u32(text);
  size_t b = 0, e = u.size();
  while (b < e && is_space_cp(u[b])) ++b;
  while (e > b && is_space_cp(u[e - 1])) --e;
  return to_utf8(std::u32string_view(u).substr(b, e - b));
}

// Expects a non-empty trimmed line, because it reads line.back(). A numbered or Markdown prefix
// decides at once. Otherwise the line must be at most 55 code points, unchanged by upper-casing,
// at most six words, and must not end in . ! ? ; or :. A line with no cased letters, such as a
// bare number, passes the upper-case test.
bool is_heading_line(const std::string& line) {
  static const Regex numbered(R"(^\d+(?:\.\d+)*\s+\S)");
  static const Regex markdown(R"(^#{1,6}\s+)");
  if (numbered.search(line) || markdown.search(line)) return true;
  if (cp_length(line) > 55) return false;
  if (to_upper(line) != line) return false;
  if (count_words(line) > 6) return false;
  char last = line.back();
  return last != '.' && last != '!' && last != '?' && last != ';' && last != ':';
}

}  // namespace

std::vector<std::string_view> stylizer_extensions(bool with_pptx) {
  std::vector<std::string_view> out(STYLIZER_SUPPORTED_EXTENSIONS.begin(), STYLIZER_SUPPORTED_EXTENSIONS.end());
  if (with_pptx) out.push_back(".pptx");
  return out;
}

// Aliases are compared after lower-casing and whitespace collapsing, so "Stylized  Plus" maps to
// "stylized_plus". Any unmatched value, such as "Report", comes back normalized as "report" and is
// not rejected.
std::string normalize_output_kind_input(std::string_view kind) {
  std::string k = to_lower(collapse_whitespace(kind));
  if (k.empty()) return "auto";
  static const std::array<std::string_view, 8> plain = {
      "stylized", "stylized_1to1", "stylized-1to1", "stilisoitu",
      "stilisoi 1:1", "stilisoi (1:1)", "stilisoitu 1:1", "stilisoitu (1:1)"};
  static const std::array<std::string_view, 11> plus = {
      "stylized_plus", "stylized plus", "stylized-plus", "stilisoi", "stilisointi", "stilisoitu (käännös)",
      "stilisoi+", "stilisoitu+", "stilisoi plus", "stilisoitu plus", "stilisoitu (kaannos)"};
  for (std::string_view p : plain) {
    if (k == p) return "stylized";
  }
  for (std::string_view p : plus) {
    if (k == p) return "stylized_plus";
  }
  return k;
}

bool is_style_only_output_kind(std::string_view kind) {
  std::string k = normalize_output_kind_input(kind);
  return k == "stylized" || k == "stylized_plus";
}

std::string lower_extension_of(std::string_view file_name) {
  std::string ext = std::filesystem::path(std::string(file_name)).extension().string();
  return to_lower(ext);
}

// PPTX and XLSX return an empty string before the shared reader is reached, so slide text must
// come from another extraction path.
std::string stylizer_extract_text(const std::string& path) {
  std::string ext = lower_extension_of(path);
  if (ext == ".pptx" || ext == ".xlsx") return "";
  return extract_text(path);
}

size_t stylizer_count_words(std::string_view text) { return count_words(text); }

size_t count_headings(std::string_view text) {
  size_t n = 0;
  for (const std::string& raw : split_lines(text)) {
    std::string line = trim_unicode(raw);
    if (line.empty()) continue;
    if (is_heading_line(line)) ++n;
  }
  return n;
}

// Weights four capped parts: headings per 18% of non-blank lines, sentence marks per 6% of words,
// closeness of the average sentence to 18 words, and blocks out of 8. Example: 2 headings in 10
// lines give 1.0, 3 marks in 100 words give 0.5, a 27-word average gives 0.5 and 4 blocks give
// 0.5. The total is 0.4 + 0.125 + 0.1 + 0.075 = 0.7.
double compute_structure_score(std::string_view text) {
  std::string s = normalize_line_breaks(make_valid_utf8(text));
  if (trim_unicode(s).empty()) return 0.0;
  size_t lines = 0, headings = 0;
  for (const std::string& raw : split_lines(s)) {
    std::string line = trim_unicode(raw);
    if (line.empty()) continue;
    ++lines;
    if (is_heading_line(line)) ++headings;
  }
  size_t words = count_words(s);
  static const Regex sentence_end(R"([.!?]+)");
  std::vector<size_t> sentence_words;
  // Sentences are the stretches between runs of . ! or ?; blank stretches, such as the one after a
  // final period, are not counted.
  for (const std::string& piece : sentence_end.split(s)) {
    if (trim_unicode(piece).empty()) continue;
    sentence_words.push_back(count_words(piece));
  }
  size_t punctuation = std::count_if(s.begin(), s.end(), [](char c) { return c == '.' || c == '!' || c == '?'; });
  static const Regex blank_lines(R"(\n\s*\n)");
  size_t blocks = 0;
  for (const std::string& piece : blank_lines.split(s)) {
    if (!trim_unicode(piece).empty()) ++blocks;
  }
  // The max(1.0, ...) floors keep short texts from dividing by a tiny or zero expected count.
  double heading_density = std::min(1.0, headings / std::max(1.0, 0.18 * lines));
  double punctuation_ratio = std::min(1.0, punctuation / std::max(1.0, 0.06 * words));
  double sentence_balance = 0.0;
  if (!sentence_words.empty()) {
    double total = 0;
    for (size_t w : sentence_words) total += static_cast<double>(w);
    double avg = total / sentence_words.size();
    sentence_balance = 1.0 - std::min(1.0, std::abs(avg - 18.0) / 18.0);
  }
  double paragraph_balance = std::min(1.0, blocks / 8.0);
  double score = 0.4 * heading_density + 0.25 * punctuation_ratio + 0.2 * sentence_balance + 0.15 * paragraph_balance;
  score = std::round(score * 10000.0) / 10000.0;
  return std::clamp(score, 0.0, 1.0);
}

// An explicit memo or report request wins. Any other kind, including auto and the stylized kinds,
// is decided by size: 2500+ words, or 8+ headings with 1200+ words, or 700+ words that mention a
// report term. Example: 900 words containing "raportti" give report, while 650 words give memo.
std::string resolve_output_kind(std::string_view requested_kind, long long total_words, long long total_headings,
                                std::string_view merged_text) {
  std::string k = normalize_output_kind_input(requested_kind);
  if (k == "memo" || k == "report") return k;
  if (total_words >= 2500) return "report";
  if (total_headings >= 8 && total_words >= 1200) return "report";
  if (total_words >= 700) {
    static const Regex report_words(
        R"(\b(?:raportti|tutkimusraportti|report|analysis report|executive report)\b)");
    if (report_words.search(to_lower(merged_text))) return "report";
  }
  return "memo";
}

// A score of exactly 0.7 still selects style_polish.
std::string resolve_transformation_mode(double structure_score) {
  return structure_score >= 0.7 ? "style_polish" : "deep_rewrite";
}

// Works on code points, so a multi-byte character is kept or dropped whole; tab, LF and CR
// survive.
std::string strip_invalid_xml_chars(std::string_view text) {
  std::u32string u = to_u32(make_valid_utf8(text));
  std::u32string out;
  out.reserve(u.size());
  for (char32_t c : u) {
    if ((c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0xD800 && c <= 0xDFFF) ||
        c == 0xFFFE || c == 0xFFFF) {
      continue;
    }
    out.push_back(c);
  }
  return to_utf8(out);
}

// CR LF must be replaced before lone CR; otherwise each CR LF would become two line breaks.
std::string normalize_line_breaks(std::string_view text) {
  return replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
}

}  // namespace quor
