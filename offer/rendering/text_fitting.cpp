#include "offer/rendering/text_fitting.h"

#include <algorithm>
#include <cmath>

#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// A piece of a line: a word, or a part of a hyphenated word that keeps its
// hyphen. A piece that follows a hyphen inside the same word joins its
// neighbour without a blank.
struct Piece {
  std::string text;
  bool after_hyphen = false;
};

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string normalized = normalize_whitespace(text);
  size_t start = 0;
  while (start < normalized.size()) {
    size_t end = normalized.find(' ', start);
    if (end == std::string::npos) end = normalized.size();
    if (end > start) words.push_back(normalized.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<Piece> split_pieces(std::string_view text) {
  std::vector<Piece> pieces;
  for (const std::string& word : split_words(text)) {
    bool first = true;
    size_t start = 0;
    while (start < word.size()) {
      size_t hyphen = word.find('-', start);
      size_t end = hyphen == std::string::npos ? word.size() : hyphen + 1;
      pieces.push_back(Piece{word.substr(start, end - start), !first});
      first = false;
      start = end;
    }
  }
  return pieces;
}

bool fits(const TextMeasure& measure, std::string_view text, double max_width) {
  return measure(text).right <= max_width;
}

std::string join_words(const std::vector<std::string>& words, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < words.size(); ++i) out += (i ? " " : "") + words[i];
  return out;
}

// Trailing characters that read badly before an ellipsis.
std::string trim_before_ellipsis(std::string text) {
  while (!text.empty()) {
    std::string t = trim_chars(text, " ,;:-");
    if (ends_with(t, "\u2013")) t = t.substr(0, t.size() - 3);  // en dash
    if (t == text) break;
    text = t;
  }
  return text;
}

bool lines_fit(const std::vector<std::string>& lines, const TextFitBox& box, const TextMeasure& measure) {
  if (int(lines.size()) > std::max(box.max_lines, 1)) return false;
  for (const std::string& line : lines)
    if (!fits(measure, line, box.max_width)) return false;
  return box.max_height <= 0 || stacked_lines_height(lines, measure, box.line_gap) <= box.max_height;
}

// The lines of a block: each given line (the text split at "\n") wrapped
// on its own, or taken as it is without wrapping; blank ones dropped.
std::vector<std::string> box_lines(std::string_view text, const TextFitBox& box, const TextMeasure& measure) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view given = text.substr(start, end - start);
    if (box.wrap) {
      for (std::string& line : wrap_cover_text(given, box.max_width, measure)) lines.push_back(std::move(line));
    } else if (std::string line = normalize_whitespace(given); !line.empty()) {
      lines.push_back(std::move(line));
    }
    start = end + 1;
  }
  return lines;
}

// The longest run of leading words that fits with an ellipsis after it;
// when not even the first word fits, its first characters (whole ones).
// Ends with the ellipsis, except for a text of one character.
std::string ellipsize(const std::string& normalized, double max_width, const TextMeasure& measure) {
  std::vector<std::string> words = split_words(normalized);
  if (words.empty()) return ELLIPSIS;
  for (size_t count = words.size(); count >= 1; --count) {
    std::string head = trim_before_ellipsis(join_words(words, count));
    if (head.empty()) continue;
    std::string candidate = head + ELLIPSIS;
    if (fits(measure, candidate, max_width)) return candidate;
  }
  const std::string& word = words.front();
  for (size_t n = cp_length(word); n > 1; --n) {
    std::string candidate = cp_substr(word, 0, n - 1) + ELLIPSIS;
    if (fits(measure, candidate, max_width)) return candidate;
  }
  // A lone character is left whole rather than replaced.
  if (words.size() == 1 && cp_length(word) == 1) return word;
  return cp_substr(word, 0, 1) + ELLIPSIS;
}

}  // namespace

std::vector<std::string> wrap_cover_text(std::string_view text, double max_width, const TextMeasure& measure) {
  std::vector<std::string> lines;
  std::string current;
  for (const Piece& piece : split_pieces(text)) {
    if (current.empty()) {
      current = piece.text;
      continue;
    }
    std::string candidate = current + (piece.after_hyphen ? "" : " ") + piece.text;
    if (fits(measure, candidate, max_width)) {
      current = std::move(candidate);
    } else {
      lines.push_back(std::move(current));
      current = piece.text;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

double stacked_lines_height(const std::vector<std::string>& lines, const TextMeasure& measure, double line_gap) {
  double y = 0;
  double bottom = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    bottom = y + measure(line).bottom;
    y = bottom + line_gap;
  }
  return bottom;
}

std::string shorten_with_ellipsis(std::string_view text, double max_width, const TextMeasure& measure) {
  std::string normalized = normalize_whitespace(text);
  if (normalized.empty() || fits(measure, normalized, max_width)) return normalized;
  return ellipsize(normalized, max_width, measure);
}

FittedText fit_text_in_box(std::string_view text, const TextFitBox& box, const SizedTextMeasure& measure_at) {
  FittedText out;
  double size = std::max(box.size_px, 1.0);
  double min_size = std::clamp(box.min_size_px, 1.0, size);
  while (true) {
    TextMeasure measure = measure_at(size);
    std::vector<std::string> lines = box_lines(text, box, measure);
    if (lines_fit(lines, box, measure)) {
      out.size_px = size;
      out.lines = std::move(lines);
      out.shrunk = size < box.size_px;
      return out;
    }
    if (size <= min_size) break;
    size = std::max(min_size, std::floor(size * 0.95));
  }

  // Still too long at the smallest size: keep the lines that fit and end
  // the last one with an ellipsis.
  TextMeasure measure = measure_at(min_size);
  std::vector<std::string> lines = box_lines(text, box, measure);
  std::vector<std::string> kept;
  size_t used = 0;
  for (; used < lines.size() && int(kept.size()) < std::max(box.max_lines, 1); ++used) {
    std::vector<std::string> trial = kept;
    trial.push_back(lines[used]);
    if (!kept.empty() && box.max_height > 0 && stacked_lines_height(trial, measure, box.line_gap) > box.max_height)
      break;
    kept = std::move(trial);
  }
  out.size_px = min_size;
  out.shrunk = min_size < box.size_px;
  if (!kept.empty()) {
    for (std::string& line : kept) line = shorten_with_ellipsis(line, box.max_width, measure);
    if (used < lines.size()) {
      std::string rest = lines[used - 1];
      for (size_t i = used; i < lines.size(); ++i) rest += " " + lines[i];
      kept.back() = ellipsize(normalize_whitespace(rest), box.max_width, measure);
    }
    out.shortened = true;
  }
  out.lines = std::move(kept);
  return out;
}

}  // namespace quor
