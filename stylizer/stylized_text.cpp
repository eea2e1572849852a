/*
 * Turns uploaded files into cleaned lines for the stylized documents. extract_text_best_effort
 * picks a reader by extension; the PPTX and DOCX readers walk zip parts and match elements without
 * their namespace prefix. split_stylized_lines then breaks the text into lines, and
 * clean_stylized_lines removes page furniture using counts taken over the whole line list.
 * guess_heading_level judges a line together with its neighbours in that cleaned list.
 * should_translate_source_text builds on the stopword scoring of guess_language_code.
 */
#include "stylizer/stylized_text.h"

#include <algorithm>
#include <array>
#include <map>

#include "offer/sources/ooxml_xml.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "offer/sources/zip_archive.h"
#include "stylizer/source_text.h"

namespace quor {
namespace {

// Drops any namespace prefix, so "a:t" and "w:t" both match "t".
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Appends the texts of descendants with the given local name.
void collect_texts(const pugi::xml_node& root, std::string_view wanted, std::string& out) {
  // The root itself is never taken even when its name matches. The subtree of a matching element
  // is not searched further, so its text is appended once, through append_element_text.
  std::vector<pugi::xml_node> stack{root};
  // Depth-first, document order: push children in reverse.
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() == pugi::node_element && local_name(n) == wanted && n != root) {
      append_element_text(n, out);
      continue;
    }
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) children.push_back(c);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

// Looks only below root, never at root itself; the search order does not matter because it stops
// at the first hit.
bool has_descendant(const pugi::xml_node& root, std::string_view wanted) {
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (local_name(c) == wanted) return true;
      stack.push_back(c);
    }
  }
  return false;
}

// Unlike collect_texts, the root can be listed, and matching elements are still descended into, so
// a match nested inside another match is listed after its ancestor, in document order.
std::vector<pugi::xml_node> elements_named(const pugi::xml_node& root, std::string_view wanted) {
  std::vector<pugi::xml_node> out;
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() == pugi::node_element && local_name(n) == wanted) out.push_back(n);
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) children.push_back(c);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// Only the last byte is checked, so chars must hold single-byte characters.
bool ends_with_any(std::string_view text, std::string_view chars) {
  return !text.empty() && chars.find(text.back()) != std::string_view::npos;
}

const Regex& markdown_heading() {
  static const Regex r(R"(^\s*(#{1,6})\s+\S)");
  return r;
}
const Regex& numbered_heading() {
  // Captures one to five dot-separated numbers, optionally followed by . or ). For example, "3.1
  // Scope" captures "3.1" and "3. Results" captures "3".
  static const Regex r(R"(^\s*(\d+(?:\.\d+){0,4})(?:[.)])?\s+\S)");
  return r;
}
const Regex& bullet_line() {
  static const Regex r(R"(^\s*(?:[-*•]|[0-9]+[.)])\s+\S)");
  return r;
}

// A letter of the guess alphabet: a-z, å, ä, ö in either case.
bool is_guess_letter(char32_t c) {
  char32_t l = to_lower_cp(c);
  return (l >= U'a' && l <= U'z') || l == U'å' || l == U'ä' || l == U'ö';
}

size_t word_tokens(std::string_view text) {
  static const Regex word(R"(\w+)");
  return word.find_all(text).size();
}

}  // namespace

// Slide parts are ordered by their parsed number, not by name, so slide10 follows slide9 rather
// than slide1. Any exception yields an empty string.
std::string extract_pptx_text_by_slide(const std::string& path) {
  try {
    auto zip = ZipArchive::open(path);
    if (!zip) return "";
    static const Regex slide_name(R"(^ppt/slides/slide(\d+)\.xml$)");
    std::vector<std::pair<long long, std::string>> slides;
    for (const std::string& name : zip->entry_names()) {
      auto m = slide_name.find(name);
      if (!m) continue;
      std::string digits = m->str(1);
      // Numbers longer than nine digits are skipped, so stoll stays within range.
      if (digits.size() > 9) continue;
      slides.emplace_back(std::stoll(digits), name);
    }
    std::sort(slides.begin(), slides.end());
    std::vector<std::string> slide_texts;
    for (const auto& [number, name] : slides) {
      auto bytes = zip->read(name);
      if (!bytes) continue;
      pugi::xml_document doc;
      if (!parse_xml_in_place(doc, *bytes)) continue;
      std::vector<std::string> lines;
      // Paragraphs are matched by local name, so DrawingML a:p paragraphs qualify. A paragraph
      // without text runs, or with only blank text, adds no line, and a slide without lines adds
      // no block.
      for (const pugi::xml_node& p : elements_named(doc, "p")) {
        if (!has_descendant(p, "t")) continue;
        std::string line;
        collect_texts(p, "t", line);
        if (!trim(line).empty()) lines.push_back(line);
      }
      if (!lines.empty()) slide_texts.push_back(join(lines, "\n"));
    }
    return join(slide_texts, "\n\n");
  } catch (...) {
    return "";
  }
}

std::string extract_docx_text_deep(const std::string& path) {
  try {
    auto zip = ZipArchive::open(path);
    if (!zip) return "";
    std::vector<std::string> first, second, rest;
    for (const std::string& name : zip->entry_names()) {
      if (!starts_with(name, "word/") || !ends_with(name, ".xml")) continue;
      if (name == "word/document.xml") {
        first.push_back(name);
      } else if (starts_with(name, "word/header") || starts_with(name, "word/footer") ||
                 starts_with(name, "word/footnotes") || starts_with(name, "word/endnotes") ||
                 starts_with(name, "word/comments")) {
        second.push_back(name);
      } else {
        rest.push_back(name);
      }
    }
    std::sort(second.begin(), second.end());
    std::sort(rest.begin(), rest.end());
    std::vector<std::string> lines;
    for (const auto* group : {&first, &second, &rest}) {
      for (const std::string& name : *group) {
        auto bytes = zip->read(name);
        if (!bytes) continue;
        pugi::xml_document doc;
        if (!parse_xml_in_place(doc, *bytes)) continue;
        for (const pugi::xml_node& p : elements_named(doc, "p")) {
          // Only elements whose qualified name is exactly w:p are read as paragraphs.
          if (std::string_view(p.name()) != "w:p") continue;
          std::string text;
          collect_texts(p, "t", text);
          // When a paragraph has no text-run content, its field-instruction text is used instead,
          // so a field-only paragraph still yields a line.
          if (text.empty()) collect_texts(p, "instrText", text);
          std::string line = trim(text);
          if (!line.empty()) lines.push_back(line);
        }
      }
    }
    return join(lines, "\n");
  } catch (...) {
    return "";
  }
}

// DOCX goes through the shared reader first and falls back to the deep walk only when that result
// is blank. PPTX never reaches the shared reader, which returns nothing for it.
std::string extract_text_best_effort(const std::string& path) {
  std::string ext = lower_extension_of(path);
  std::string text;
  if (ext == ".pptx") {
    text = extract_pptx_text_by_slide(path);
  } else if (ext == ".docx") {
    text = stylizer_extract_text(path);
    if (trim(text).empty()) text = extract_docx_text_deep(path);
  } else {
    // PDFs: the shared reader already falls back from pdftotext to the
    // in-process page reader.
    text = stylizer_extract_text(path);
  }
  return strip_invalid_xml_chars(normalize_line_breaks(text));
}

std::string canonical_line_key(std::string_view line) { return to_lower(collapse_whitespace(line)); }

// A line containing a marker word counts at any length. Otherwise it must be at most 60 code
// points, contain a digit and one of - _ / |, and have at most eight word tokens; for example,
// "Version 3 | internal" qualifies.
bool looks_like_header_footer_marker(std::string_view line) {
  std::string t = trim(line);
  if (t.empty()) return false;
  std::string low = to_lower(t);
  for (std::string_view marker : {"confidential", "luottamuksellinen", "luonnos", "draft", "copyright",
                                  "all rights reserved"}) {
    if (contains(low, marker)) return true;
  }
  if (cp_length(t) > 60) return false;
  bool digit = std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  bool rule = t.find_first_of("-_/|") != std::string::npos;
  return digit && rule && word_tokens(t) <= 8;
}

// Works in two passes. The first normalizes every line and counts, across the whole list,
// non-empty lines by canonical key, page fractions and page-number lines; the second drops lines
// using those totals. Input with no non-empty line returns an empty list.
std::vector<std::string> clean_stylized_lines(const std::vector<std::string>& lines) {
  static const Regex blanks(R"([ \t]+)");
  static const Regex page_number(R"(^\s*(?:sivu|page)\s*\d{1,4}(?:\s*(?:/|of)\s*\d{1,4})?\s*$)", Regex::CASELESS);
  static const Regex page_fraction(R"(^\s*\d{1,4}\s*/\s*\d{1,4}\s*$)");
  static const Regex orphan_bullet(R"(^\s*(?:[-*•–—]+|[0-9]{1,2}[.)])\s*$)");
  static const Regex separator(R"(^\s*[-_=~•·.]{3,}\s*$)");
  std::vector<std::string> cleaned;
  cleaned.reserve(lines.size());
  // Stripping, blank collapsing and trimming happen before counting, so lines that differ only in
  // spacing share one key.
  for (const std::string& raw : lines) cleaned.push_back(trim(blanks.replace(strip_invalid_xml_chars(raw), " ")));

  std::map<std::string, int> key_counts;
  int fractions = 0, page_numbers = 0;
  bool any = false;
  for (const std::string& line : cleaned) {
    if (line.empty()) continue;
    any = true;
    ++key_counts[canonical_line_key(line)];
    if (page_fraction.search(line)) ++fractions;
    if (page_number.search(line)) ++page_numbers;
  }
  if (!any) return {};

  std::vector<std::string> kept;
  for (const std::string& line : cleaned) {
    if (line.empty()) {
      kept.push_back(line);
      continue;
    }
    if (page_number.search(line)) continue;
    // A lone fraction such as "3/12" is kept unless the text has at least two fractions or one
    // page-number line, since a single fraction may be content.
    if (page_fraction.search(line) && (fractions >= 2 || page_numbers >= 1)) continue;
    if (orphan_bullet.search(line) || separator.search(line)) continue;
    // A repeated line is dropped only when it also looks like a header or footer, so repeated body
    // lines survive.
    if (key_counts[canonical_line_key(line)] >= 3 && looks_like_header_footer_marker(line)) continue;
    kept.push_back(line);
  }
  std::vector<std::string> out;
  for (const std::string& line : kept) {
    // Drops leading blank lines and keeps one blank per run; trailing blanks are popped after the
    // loop.
    if (line.empty() && (out.empty() || out.back().empty())) continue;
    out.push_back(line);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::vector<std::string> split_stylized_lines(std::string_view text) {
  // The XML filter keeps CR, so CR forms still become LF afterwards. A trailing newline yields a
  // final empty line, which cleaning removes.
  std::string s = normalize_line_breaks(strip_invalid_xml_chars(text));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return clean_stylized_lines(lines);
}

// True when the line sits at either end of the list or next to a blank or whitespace-only line.
bool is_heading_context(const std::vector<std::string>& lines, size_t index) {
  if (index >= lines.size()) return false;
  bool before = index == 0 || trim(lines[index - 1]).empty();
  bool after = index + 1 >= lines.size() || trim(lines[index + 1]).empty();
  return before || after;
}

// Markdown headings count in any position: # gives 1, ## gives 2, and three or more give 3. Other
// lines need heading context, 1 to 12 words, at most 110 code points and no final . ! ? or ,.
// Numbered lines give 2, or 3 when the number holds a dot, so "3.1 Scope" gives 3. Otherwise the
// line needs a guess letter. The first line gives 1, all-caps lines of up to eight words give 2,
// and capitalized lines give 2 up to eight words and 3 beyond.
int guess_heading_level(const std::vector<std::string>& lines, size_t index) {
  if (index >= lines.size()) return 0;
  std::string line = trim(lines[index]);
  if (line.empty()) return 0;
  if (auto m = markdown_heading().find(line)) return static_cast<int>(std::min<size_t>(3, m->str(1).size()));
  if (!is_heading_context(lines, index)) return 0;
  auto numbered = numbered_heading().find(line);
  // "3. Results" matches both the bullet and the numbered patterns and goes on as numbered; "-
  // item" is rejected.
  if (bullet_line().search(line) && !numbered) return 0;
  size_t words = count_words(line);
  if (words == 0 || words > 12 || cp_length(line) > 110) return 0;
  if (ends_with_any(line, ".!?,")) return 0;
  if (numbered) return numbered->str(1).find('.') == std::string::npos ? 2 : 3;
  std::u32string u = to_u32(line);
  if (std::none_of(u.begin(), u.end(), is_guess_letter)) return 0;
  if (index == 0) return 1;
  if (to_upper(line) == line && words <= 8) return 2;
  if (!(is_alpha_cp(u.front()) && is_upper_cp(u.front()))) return 0;
  return words <= 8 ? 2 : 3;
}

// Tokens are runs of guess letters, capped at 600. Each stopword occurrence adds one point to its
// language, and any å adds two to Swedish. Each language gets one more point if any of its five
// marker words appears. Example: "the cat and the dog" scores English 3 + 1 = 4 and the others 0,
// giving "en".
std::optional<std::string> guess_language_code(std::string_view text) {
  static const std::array<std::string_view, 20> fi = {"ei",   "ja",    "on",    "jos",   "kun",     "oli",  "tai",
                                                      "voi",  "joka",  "kuin",  "ovat",  "jotka",   "kuten", "mutta",
                                                      "voidaan", "että", "myös", "sekä", "nämä", "tämä"};
  static const std::array<std::string_view, 20> en = {"as",   "be",   "by",   "in",   "is",   "it",    "of",
                                                      "or",   "to",   "and",  "are",  "for",  "not",   "the",
                                                      "from", "that", "this", "with", "these", "those"};
  static const std::array<std::string_view, 20> sv = {"av",  "de",  "en",  "ni",  "vi",   "att",  "den",
                                                      "det", "ett", "har", "kan", "med",  "och",  "som",
                                                      "inte", "till", "på", "är", "för", "också"};
  std::u32string u = to_u32(to_lower(make_valid_utf8(text)));
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < u.size() && tokens.size() < 600) {
    if (!is_guess_letter(u[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < u.size() && is_guess_letter(u[j])) ++j;
    std::u32string tok = u.substr(i, j - i);
    for (char32_t& c : tok) c = to_lower_cp(c);
    tokens.push_back(to_utf8(tok));
    i = j;
  }
  if (tokens.empty()) return std::nullopt;
  auto in = [](const auto& list, const std::string& t) {
    return std::find(list.begin(), list.end(), t) != list.end();
  };
  auto any_of_words = [&](std::initializer_list<std::string_view> words) {
    for (const std::string& t : tokens) {
      for (std::string_view w : words) {
        if (t == w) return true;
      }
    }
    return false;
  };
  int score_fi = 0, score_en = 0, score_sv = 0;
  bool has_ring = false;
  for (const std::string& t : tokens) {
    if (in(fi, t)) ++score_fi;
    if (in(en, t)) ++score_en;
    if (in(sv, t)) ++score_sv;
    if (contains(t, "å")) has_ring = true;
  }
  if (has_ring) score_sv += 2;
  if (any_of_words({"in", "of", "to", "and", "the"})) score_en += 1;
  if (any_of_words({"ja", "kun", "että", "myös", "sekä"})) score_fi += 1;
  if (any_of_words({"att", "och", "inte", "är", "för"})) score_sv += 1;
  std::vector<std::pair<int, std::string>> ranking = {{score_fi, "fi"}, {score_en, "en"}, {score_sv, "sv"}};
  std::stable_sort(ranking.begin(), ranking.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // The leader needs at least 2 points and a strict lead, so a tie at the top never picks a
  // language.
  if (ranking[0].first < 2 || ranking[0].first - ranking[1].first < 1) return std::nullopt;
  return ranking[0].second;
}

// Only en, fi and sv targets, ignoring case and surrounding blanks, can trigger translation. A
// clear guess translates when it differs from the target. An unclear text is translated for en and
// sv targets but left as it is for fi.
bool should_translate_source_text(std::string_view text, std::string_view target_language) {
  std::string target = to_lower(trim(target_language));
  if (target != "en" && target != "fi" && target != "sv") return false;
  if (auto guess = guess_language_code(text)) return *guess != target;
  return target == "en" || target == "sv";
}

}  // namespace quor
