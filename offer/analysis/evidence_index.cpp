#include "offer/analysis/evidence_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "offer/analysis/prepared_text.h"
#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

constexpr size_t MIN_EXCERPT_CHARS = 16;
constexpr size_t PSEUDO_SENTENCE_CHARS = 400;
constexpr std::string_view COVERAGE_SEPARATOR = "\n\n...[katkelma]...\n\n";

std::string evidence_source_file(const SourceAsset& asset) {
  if (!asset.name.empty()) return asset.name;
  std::string file = std::filesystem::path(asset.path).filename().string();
  return file.empty() ? "source" : file;
}

struct Candidate {
  size_t position = 0;  // sentence index
  int score = 0;
  size_t bin = 0;
  std::string excerpt;
};

int score_excerpt(const std::string& excerpt, size_t i, size_t total) {
  static const Regex small_number(R"(\b\d{1,4}(?:[.,]\d+)?\b)");
  std::string low = to_lower(excerpt);
  int score = 0;
  if (contains_any(low, EVIDENCE_PRIORITY_TERMS)) score += 4;
  if (small_number.search(low)) score += 2;
  if (i < std::max<size_t>(6, total / 8)) score += 1;
  if (i > (3 * total) / 4) score += 1;  // whole part of 0.75 * total
  return score;
}

// The selected sentences of one document, in text order.
std::vector<Candidate> select_document_evidence(const std::string& text) {
  // The text's sentences as the rest of the run reads them.
  const std::shared_ptr<const SentenceTokens> read = shared_sentence_tokens(text);
  std::vector<std::string> pseudo_sentences;
  if (read->sentences.empty()) {
    // Normalized again after the cut, which may leave a space at its end:
    // every sentence below is normalized, as the split's sentences are.
    std::string pseudo = normalize_whitespace(cp_substr(normalize_whitespace(text), 0, PSEUDO_SENTENCE_CHARS));
    if (!pseudo.empty()) pseudo_sentences.push_back(std::move(pseudo));
  }
  const std::vector<std::string>& sentences = read->sentences.empty() ? pseudo_sentences : read->sentences;
  const size_t total = sentences.size();
  if (total == 0) return {};
  const size_t limit = total >= 80 ? 30 : 20;
  const size_t bins = std::clamp<size_t>(total / 15, 6, 10);

  // The sentences are normalized (normalize_whitespace gives its own
  // result back unchanged), so they are cut as they are.
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < total; ++i) {
    std::string excerpt = cp_substr(sentences[i], 0, EVIDENCE_EXCERPT_MAX_CHARS);
    if (cp_length(excerpt) < MIN_EXCERPT_CHARS) continue;
    int score = score_excerpt(excerpt, i, total);
    candidates.push_back({i, score, i * bins / total, std::move(excerpt)});
  }
  if (candidates.empty()) return {};

  std::vector<size_t> order(candidates.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return candidates[a].score > candidates[b].score;  // ties keep text order
  });

  std::vector<bool> selected(candidates.size(), false);
  std::vector<bool> bin_taken(bins, false);
  size_t count = 0;
  for (size_t k : order) {
    if (count >= limit) break;
    const Candidate& c = candidates[k];
    if (bin_taken[c.bin] && c.score < 4) continue;
    selected[k] = true;
    bin_taken[c.bin] = true;
    ++count;
  }
  // Top-up in text order while fewer than min(10, T) are selected.
  const size_t floor_count = std::min<size_t>(10, total);
  for (size_t k = 0; k < candidates.size() && count < floor_count && count < limit; ++k) {
    if (selected[k]) continue;
    selected[k] = true;
    ++count;
  }

  std::vector<Candidate> out;
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (selected[k]) out.push_back(std::move(candidates[k]));
  }
  return out;
}

bool is_page_noise_line(const std::string& line, const std::string& low,
                        const std::string& issuer_domain) {
  if (contains(low, "tarjouspyynt") && contains(line, "|")) return true;
  if (low == "finland") return true;
  if (!issuer_domain.empty() && low == issuer_domain) return true;
  return contains(low, "kelloportinkatu") || contains(low, "33100 tampere");
}

// Lines of a text, split at line feeds (carriage returns count as breaks).
std::vector<std::string_view> raw_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

Json to_json(const EvidenceItem& item) {
  Json j = Json::object();
  j["id"] = item.id;
  j["source_file"] = item.source_file;
  j["excerpt"] = item.excerpt;
  j["tokens"] = item.tokens;
  return j;
}

EvidenceItem evidence_item_from_json(const Json& value) {
  EvidenceItem item;
  item.id = json_text(value, "id");
  item.source_file = json_text(value, "source_file");
  item.excerpt = json_text(value, "excerpt");
  item.tokens = json_string_list(value, "tokens");
  return item;
}

Json to_json(const EvidenceIndex& index) {
  Json out = Json::array();
  for (const EvidenceItem& item : index) out.push_back(to_json(item));
  return out;
}

EvidenceIndex evidence_index_from_json(const Json& value) {
  EvidenceIndex out;
  if (!value.is_array()) return out;
  for (const Json& entry : value) {
    if (entry.is_object()) out.push_back(evidence_item_from_json(entry));
  }
  return out;
}

EvidenceIndex build_evidence_index(const SourceAssets& assets) {
  EvidenceIndex index;
  size_t next_id = 1;
  for (const SourceAsset& asset : assets) {
    if (index.size() >= EVIDENCE_INDEX_MAX_ITEMS) break;
    if (trim(asset.extracted_text).empty()) continue;
    std::string source_file = evidence_source_file(asset);
    for (Candidate& c : select_document_evidence(asset.extracted_text)) {
      if (index.size() >= EVIDENCE_INDEX_MAX_ITEMS) break;
      EvidenceItem item;
      item.id = "E" + std::to_string(next_id++);
      item.source_file = source_file;
      std::set<std::string> tokens = normalize_tokens(c.excerpt);
      item.tokens.assign(tokens.begin(), tokens.end());
      item.excerpt = std::move(c.excerpt);
      index.push_back(std::move(item));
    }
  }
  return index;
}

namespace {

// Well-formed UTF-8: each character starts with a byte that is not 10xxxxxx.
// Eight bytes are looked at together: a continuation byte has its top bit
// set and the one below it clear.
size_t continuation_bytes(uint64_t word) {
  return static_cast<size_t>(__builtin_popcountll(word & ~(word << 1) & 0x8080808080808080ULL));
}

uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

size_t count_code_points(std::string_view valid) {
  size_t n = 0;
  size_t i = 0;
  for (; i + 8 <= valid.size(); i += 8) n += 8 - continuation_bytes(load_word(valid.data() + i));
  for (; i < valid.size(); ++i) n += (static_cast<unsigned char>(valid[i]) & 0xC0) != 0x80;
  return n;
}

// Byte offset of code point `index` of well-formed UTF-8 (its size past the end).
size_t code_point_offset(std::string_view valid, size_t index) {
  size_t seen = 0;
  size_t i = 0;
  // Whole words while they hold no more than the characters still to pass.
  for (; i + 8 <= valid.size(); i += 8) {
    const size_t starts = 8 - continuation_bytes(load_word(valid.data() + i));
    if (seen + starts > index) break;
    seen += starts;
  }
  for (; i < valid.size(); ++i) {
    if ((static_cast<unsigned char>(valid[i]) & 0xC0) != 0x80 && seen++ == index) return i;
  }
  return valid.size();
}

// Byte offset where the last `count` code points of well-formed UTF-8 begin.
size_t last_code_points_offset(std::string_view valid, size_t count) {
  if (count == 0) return valid.size();
  size_t seen = 0;
  for (size_t i = valid.size(); i-- > 0;) {
    if ((static_cast<unsigned char>(valid[i]) & 0xC0) != 0x80 && ++seen == count) return i;
  }
  return 0;
}

}  // namespace

std::string excerpt_with_coverage(std::string_view text, size_t max_chars) {
  if (is_valid_utf8(text)) {
    // The same cut on the bytes, without widening a long text.
    const size_t length = count_code_points(text);
    if (length <= max_chars) return std::string(text);
    const size_t part = max_chars / 3;
    const size_t half = length / 2;
    const size_t middle_start = half > part / 2 ? half - part / 2 : 0;
    auto piece = [&](size_t begin) {
      const std::string_view rest = text.substr(begin);
      return rest.substr(0, code_point_offset(rest, part));
    };
    std::string out(piece(0));
    out += COVERAGE_SEPARATOR;
    out += piece(code_point_offset(text, middle_start));
    out += COVERAGE_SEPARATOR;
    out += text.substr(last_code_points_offset(text, part));
    return out;
  }
  std::u32string u = to_u32(text);
  if (u.size() <= max_chars) return std::string(text);
  const size_t part = max_chars / 3;
  const size_t half = u.size() / 2;
  const size_t middle_start = half > part / 2 ? half - part / 2 : 0;
  std::u32string_view view(u);
  std::string out = to_utf8(view.substr(0, part));
  out += COVERAGE_SEPARATOR;
  out += to_utf8(view.substr(middle_start, part));
  out += COVERAGE_SEPARATOR;
  out += to_utf8(view.substr(u.size() - part));
  return out;
}

namespace {

// is_noise_line of a line that normalize_whitespace has already made: no
// leading space, so the first byte tells which patterns can match at all.
bool is_noise_normalized(const std::string& norm) {
  static const Regex page_counter(R"(^\d+\s*\(\d+\)$)");
  static const Regex lone_date(R"(^\d{1,2}\.\d{1,2}\.\d{4}$)");
  static const Regex reference_code(R"(^[A-Z]{2,6}-\d{2,6}-\d{4}$)");
  static const Regex number_run(R"(^[\d./\- ]+$)");
  if (norm.empty()) return true;
  // "tarjouspyyntö" in any case is at most 28 bytes long.
  if (norm.size() <= 28) {
    const std::string low = to_lower(norm);
    if (low == "tarjouspyynto" || low == "tarjouspyyntö") return true;
  }
  const char first = norm.front();
  const bool digit = first >= '0' && first <= '9';
  if (digit && (page_counter.search(norm) || lone_date.search(norm))) return true;
  if (first >= 'A' && first <= 'Z' && reference_code.search(norm)) return true;
  if (!digit && first != '.' && first != '/' && first != '-') return false;
  return norm.size() <= 64 && cp_length(norm) <= 16 && number_run.search(norm);
}

}  // namespace

bool is_noise_line(std::string_view line) { return is_noise_normalized(normalize_whitespace(line)); }

namespace {

// A text's non-empty lines, each normalized once, with the page (between
// form feeds) it stands on.
struct PageLine {
  std::string norm;
  size_t page;
};

struct PageLines {
  std::vector<PageLine> lines;
  size_t pages = 0;  // pages holding at least one line
};

PageLines page_lines(std::string_view full_text) {
  std::string repaired;
  const std::string_view text = is_valid_utf8(full_text) ? full_text : (repaired = make_valid_utf8(full_text));
  PageLines out;
  size_t page = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\f', start);
    if (end == std::string_view::npos) end = text.size();
    const size_t before = out.lines.size();
    for (std::string_view raw : raw_lines(text.substr(start, end - start))) {
      std::string norm = normalize_whitespace(raw);
      if (!norm.empty()) out.lines.push_back({std::move(norm), page});
    }
    if (out.lines.size() > before) ++out.pages;
    ++page;
    start = end + 1;
  }
  return out;
}

// The lines on two pages or more that read as running headers or footers;
// none when the text has fewer than two pages.
std::unordered_set<std::string> page_noise(const PageLines& paged) {
  std::unordered_set<std::string> noise;
  if (paged.pages < 2) return noise;
  // Pages a line is on: (count, last page counted).
  std::unordered_map<std::string_view, std::pair<size_t, size_t>> pages_with_line;
  pages_with_line.reserve(paged.lines.size());
  for (const PageLine& line : paged.lines) {
    auto [it, added] = pages_with_line.try_emplace(line.norm, 1, line.page);
    if (!added && it->second.second != line.page) {
      ++it->second.first;
      it->second.second = line.page;
    }
  }
  const std::string& domain = settings().tender_issuer_domain;
  for (const auto& [line, seen] : pages_with_line) {
    if (seen.first < 2) continue;
    std::string copy(line);
    if (is_page_noise_line(copy, to_lower(copy), domain)) noise.insert(std::move(copy));
  }
  return noise;
}

}  // namespace

std::set<std::string> repeated_page_noise_lines(std::string_view full_text) {
  std::unordered_set<std::string> noise = page_noise(page_lines(full_text));
  return {noise.begin(), noise.end()};
}

std::vector<std::string> cleaned_signal_lines(std::string_view full_text) {
  // One pass: every line normalized once, with the page it is on; then the
  // running headers and footers are left out with the noise lines.
  PageLines paged = page_lines(full_text);
  const std::unordered_set<std::string> noise = page_noise(paged);
  std::vector<std::string> out;
  out.reserve(paged.lines.size());
  for (PageLine& line : paged.lines) {
    if (noise.count(line.norm) || is_noise_normalized(line.norm)) continue;
    out.push_back(std::move(line.norm));
  }
  return out;
}

}  // namespace quor
