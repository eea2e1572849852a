#include "offer/rendering/offer_docx_editing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <system_error>

#include "offer/composition/offer_payload.h"
#include "offer/rendering/docx_package.h"
#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// parse_declaration keeps the XML declaration so that a re-saved part still starts with it, and
// parse_ws_pcdata_single keeps whitespace-only text that is an element's only child, so a lone
// space in a w:t survives a load and save.
constexpr unsigned PATCH_PARSE_FLAGS = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

std::string normalized_text(Paragraph p) { return normalize_whitespace(paragraph_text(p)); }

// Skips text, comment and processing-instruction siblings; returns a null node when no element
// comes before.
pugi::xml_node previous_element(pugi::xml_node node) {
  pugi::xml_node prev = node.previous_sibling();
  while (prev && prev.type() != pugi::node_element) prev = prev.previous_sibling();
  return prev;
}

pugi::xml_node next_element(pugi::xml_node node) {
  pugi::xml_node next = node.next_sibling();
  while (next && next.type() != pugi::node_element) next = next.next_sibling();
  return next;
}

// The element directly before anchor in the body (the last body child
// before the final section properties when anchor is null).
pugi::xml_node element_before_anchor(DocxDocument& doc, pugi::xml_node anchor) {
  if (anchor) return previous_element(anchor);
  pugi::xml_node body = doc.body();
  pugi::xml_node last = body.last_child();
  while (last && last.type() != pugi::node_element) last = last.previous_sibling();
  // The body's trailing w:sectPr is skipped, so blank paragraphs just before it can be found; when
  // the last element is not a sectPr, that element itself is returned.
  if (last && std::strcmp(last.name(), "w:sectPr") == 0) return previous_element(last);
  return last;
}

// A linear scan of the body's children. It is true when first is met before second; it is false
// when second comes first or neither is a body child; equal nodes count as before.
bool body_child_before(pugi::xml_node body, pugi::xml_node first, pugi::xml_node second) {
  for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
    if (c == first) return true;
    if (c == second) return false;
  }
  return false;
}

// A blank paragraph that holds a page break or section properties is kept, because removing it
// would also remove that page or section break.
bool removable_blank(pugi::xml_node node) {
  return is_paragraph(node) && is_blank_paragraph(Paragraph{node}) && !paragraph_has_break(Paragraph{node});
}

// Escapes all five predefined entities, quotes included, so the result is valid both as character
// data and inside attribute values.
std::string xml_escape_full(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Decodes only the five named entities and decimal or hex character references; any other entity,
// such as "&nbsp;", is copied through as it stands.
std::string xml_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    size_t semi = text.find(';', i);
    // An '&' with no ';' within 12 characters is treated as a literal character rather than the
    // start of an entity.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += text[i];
      continue;
    }
    std::string_view entity = text.substr(i + 1, semi - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (!entity.empty() && entity[0] == '#') {
      char32_t cp = 0;
      bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
      std::string digits(entity.substr(hex ? 2 : 1));
      // A reference with no digits or bad digits, such as "&#;" or "&#xZZ;", makes stoul throw,
      // and the reference is then kept verbatim.
      try {
        cp = char32_t(std::stoul(digits, nullptr, hex ? 16 : 10));
      } catch (...) {
        out += text.substr(i, semi - i + 1);
        i = semi;
        continue;
      }
      out += to_utf8(cp);
    } else {
      out += text.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

// Pairs apply in order, each to the result of the earlier ones, so {"A","B"},{"B","C"} turns "A"
// into "C". Empty sources are skipped.
std::string apply_replacements(std::string text, const ReplacementMap& replacements) {
  for (const auto& [source, target] : replacements) {
    if (source.empty() || text.find(source) == std::string::npos) continue;
    text = replace_all(text, source, target);
  }
  return text;
}

// Replaces the sources in the character data of an XML text only; markup,
// attribute values, comments, CDATA and processing instructions are kept
// unchanged. Changed text nodes are written back fully escaped. Returns
// the patched text when a node changed (`changed` set), else nothing: most
// parts have no field left, and are neither copied nor decoded.
std::string patch_text_nodes(std::string_view xml, const ReplacementMap& replacements, bool& changed) {
  // Caller passes changed as false; it gates the first reserve, and the final tail append. copied
  // marks how much of xml is already in out.
  std::string out;
  size_t copied = 0;  // xml up to here is in out
  size_t i = 0, n = xml.size();
  auto holds_a_source = [&](std::string_view text) {
    for (const auto& [source, target] : replacements)
      if (!source.empty() && text.find(source) != std::string_view::npos) return true;
    return false;
  };
  while (i < n) {
    // Markup is skipped whole: comments, CDATA and processing instructions run to their closers,
    // and an unterminated one runs to the end of the input.
    if (xml[i] == '<') {
      size_t end;
      if (xml.compare(i, 4, "<!--") == 0) {
        end = xml.find("-->", i + 4);
        end = end == std::string_view::npos ? n : end + 3;
      } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
        end = xml.find("]]>", i + 9);
        end = end == std::string_view::npos ? n : end + 3;
      } else if (xml.compare(i, 2, "<?") == 0) {
        end = xml.find("?>", i + 2);
        end = end == std::string_view::npos ? n : end + 2;
      } else {
        // Quote tracking keeps a '>' inside an attribute value from ending the tag early.
        char quote = 0;
        end = i + 1;
        while (end < n) {
          char c = xml[end];
          if (quote) {
            if (c == quote) quote = 0;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '>') {
            break;
          }
          ++end;
        }
        end = end < n ? end + 1 : n;
      }
      i = end;
      continue;
    }
    size_t end = xml.find('<', i);
    if (end == std::string_view::npos) end = n;
    std::string_view raw = xml.substr(i, end - i);
    // Without an entity the text is its own decoding.
    if (raw.find('&') == std::string_view::npos && !holds_a_source(raw)) {
      i = end;
      continue;
    }
    // Matching happens on decoded text, so a source written as "R&D" is also found when the part
    // holds "R&amp;D".
    std::string decoded = xml_unescape(raw);
    std::string patched = apply_replacements(decoded, replacements);
    // Only a changed node is re-escaped; unchanged nodes keep their original entity spelling,
    // while a changed node's "&#39;" becomes "&apos;".
    if (patched != decoded) {
      if (!changed) out.reserve(xml.size() + 256);
      out.append(xml.substr(copied, i - copied));
      out += xml_escape_full(patched);
      copied = end;
      changed = true;
    }
    i = end;
  }
  if (changed) out.append(xml.substr(copied));
  return out;
}

// Matches "word/document.xml", headers, footers and "word/theme/theme1.xml", but not
// "word/_rels/document.xml.rels".
bool is_word_xml_entry(const std::string& name) {
  return starts_with(name, "word/") && ends_with(name, ".xml");
}

// Collects in document order and never descends into a w:t. A w:t that carries any attribute, such
// as xml:space="preserve", is left out.
void collect_plain_text_elements(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (std::strcmp(c.name(), "w:t") == 0) {
      if (!c.first_attribute()) out.push_back(c);
      continue;
    }
    collect_plain_text_elements(c, out);
  }
}

// The nearest w:p ancestor, or a null node when the element is not inside a paragraph.
pugi::xml_node enclosing_paragraph(pugi::xml_node node) {
  for (pugi::xml_node p = node.parent(); p; p = p.parent())
    if (p.type() == pugi::node_element && std::strcmp(p.name(), "w:p") == 0) return p;
  return {};
}

// The cover date patch of one XML part; returns true when it changed it.
bool patch_date_fields(pugi::xml_document& xml, const std::string& label, const std::vector<std::string>& parts) {
  std::vector<pugi::xml_node> labels;
  std::vector<pugi::xml_node> all;
  collect_plain_text_elements(xml, all);
  for (pugi::xml_node t : all)
    if (std::string_view(t.text().get()) == label) labels.push_back(t);
  if (labels.empty()) return false;
  // For each label: the attribute-less text elements after it in its paragraph.
  std::vector<std::vector<pugi::xml_node>> followers;
  for (pugi::xml_node t : labels) {
    std::vector<pugi::xml_node> in_paragraph, after;
    pugi::xml_node p = enclosing_paragraph(t);
    if (p) collect_plain_text_elements(p, in_paragraph);
    bool seen = false;
    for (pugi::xml_node e : in_paragraph) {
      if (seen) after.push_back(e);
      if (e == t) seen = true;
    }
    followers.push_back(after);
  }
  // First pass: each label with at least three followers gets all three parts. If any label took
  // this pass, the two-part fallback below is skipped.
  bool changed = false;
  for (const auto& after : followers) {
    if (after.size() < 3) continue;
    for (size_t k = 0; k < 3; ++k) after[k].text().set(parts[k].c_str());
    changed = true;
  }
  if (changed) return true;
  // Fallback for layouts with two text elements: the second one receives the year parts joined,
  // ".2026" for "1.2.2026". parts always holds three strings.
  for (const auto& after : followers) {
    if (after.size() < 2) continue;
    after[0].text().set(parts[0].c_str());
    after[1].text().set((parts[1] + parts[2]).c_str());
    changed = true;
  }
  return changed;
}

// Captures the label and everything after the colon. DOTALL lets the rest span line breaks, and
// the regex is built once on first use.
const Regex& label_line_regex() {
  static const Regex re(
      "^((?:Tavoite|Sisältö|Sisalto|Tuotos|Aikataulu|Resurssit|Objective|Content|Deliverable|Schedule|Resources|"
      "Mal|Innehall|Innehåll|Leverans|Tidsplan|Resurser))\\s*:\\s*(.*)$",
      Regex::DOTALL);
  return re;
}

}  // namespace

// ---- Titles ---------------------------------------------------------------

bool is_top_level_offer_title(std::string_view title) {
  // The function-local regexes are compiled once per process and then reused on every call.
  static const Regex re(TOP_LEVEL_SECTION_RE, Regex::DOTALL);
  return re.search(normalize_whitespace(title));
}

bool is_subsection_offer_title(std::string_view title) {
  static const Regex re(SUBSECTION_SECTION_RE, Regex::DOTALL);
  return re.search(normalize_whitespace(title));
}

bool is_work_package_offer_title(std::string_view title) {
  return is_work_package_section_title(normalize_whitespace(title));
}

std::string display_offer_title(std::string_view title) {
  static const Regex re(TOP_LEVEL_SECTION_RE, Regex::DOTALL);
  std::string normalized = normalize_whitespace(title);
  // Groups 1 and 2 are joined with a single space; a title that does not match is returned
  // whitespace-normalized.
  if (auto m = re.find(normalized)) return m->str(1) + " " + m->str(2);
  return normalized;
}

// ---- Styles and paragraph kinds --------------------------------------------

std::string get_style_name(DocxDocument& doc, const std::vector<std::string>& candidates,
                           const std::string& fallback) {
  for (const std::string& name : candidates)
    if (has_style(doc, name)) return name;
  if (!fallback.empty() && has_style(doc, fallback)) return fallback;
  return "Normal";
}

// Spacing and indent are cleared first, so spacing left by a template paragraph or an earlier call
// does not add to the kind's spacing.
void configure_offer_paragraph(Paragraph p, ParagraphKind kind) {
  set_paragraph_spacing(p, std::nullopt, std::nullopt);
  set_paragraph_indent(p, std::nullopt, std::nullopt);
  switch (kind) {
    case ParagraphKind::display_heading: set_paragraph_spacing(p, 18, 8); break;
    case ParagraphKind::sub_heading: set_paragraph_spacing(p, 10, 6); break;
    // Ingress sets only the second spacing value and keeps the style's first.
    case ParagraphKind::ingress: set_paragraph_spacing(p, std::nullopt, 8); break;
    case ParagraphKind::body:
    case ParagraphKind::table_body: set_paragraph_spacing(p, std::nullopt, 4); break;
  }
}

void apply_run_font(Run r, const std::string& font_name, double size_pt, std::optional<bool> bold,
                    std::optional<bool> italic, const std::string& color) {
  RunFont font;
  if (!font_name.empty()) font.name = font_name;
  font.size_pt = size_pt;
  font.bold = bold;
  font.italic = italic;
  if (!color.empty()) font.color = color;
  set_run_font(r, font);
}

// Headings and table_body return early, so only ingress and body paragraphs are split into a label
// and its text.
Paragraph insert_offer_paragraph_before(DocxDocument& doc, pugi::xml_node anchor, const std::string& text,
                                        ParagraphKind kind, const std::string& style_name) {
  Paragraph p = new_paragraph_before(doc, anchor);
  if (!style_name.empty()) set_paragraph_style(doc, p, style_name);
  configure_offer_paragraph(p, kind);
  std::string normalized = normalize_whitespace(text);
  switch (kind) {
    case ParagraphKind::display_heading:
      apply_run_font(add_run(p, display_offer_title(normalized)), OFFER_FONT_DISPLAY, 30);
      return p;
    case ParagraphKind::sub_heading:
      apply_run_font(add_run(p, normalized), OFFER_FONT_MEDIUM, 12);
      return p;
    // A table_body run gets no direct font, so it takes the paragraph style's font.
    case ParagraphKind::table_body:
      add_run(p, normalized);
      return p;
    case ParagraphKind::ingress:
    case ParagraphKind::body:
      break;
  }
  // A label line is set at 10 pt even in an ingress paragraph. The label run is bold medium, and
  // an empty rest adds no second run.
  if (auto m = label_line_regex().find(normalized)) {
    apply_run_font(add_run(p, m->str(1) + ": "), OFFER_FONT_MEDIUM, 10, true);
    std::string rest = m->str(2);
    if (!rest.empty()) apply_run_font(add_run(p, rest), OFFER_FONT_REGULAR, 10);
    return p;
  }
  if (kind == ParagraphKind::ingress) apply_run_font(add_run(p, normalized), OFFER_FONT_LIGHT, 13);
  else apply_run_font(add_run(p, normalized), OFFER_FONT_REGULAR, 10);
  return p;
}

void rewrite_paragraph_with_font(Paragraph p, const std::string& text, const std::string& font_name, double size_pt,
                                 std::optional<bool> bold, const std::string& color) {
  clear_paragraph_content(p);
  apply_run_font(add_run(p, normalize_whitespace(text)), font_name, size_pt, bold, std::nullopt, color);
}

// ---- Finding ------------------------------------------------------------------

Paragraph find_body_paragraph(DocxDocument& doc, const TextPredicate& predicate) {
  // Returns the first match in document order, or a null Paragraph when nothing matches.
  for (Paragraph p : body_paragraphs(doc))
    if (predicate(normalized_text(p))) return p;
  return {};
}

// Every predicate is tried on each paragraph in turn, so the earliest paragraph matching any
// predicate wins, regardless of predicate order.
Paragraph earliest_body_paragraph(DocxDocument& doc, const std::vector<TextPredicate>& predicates) {
  for (Paragraph p : body_paragraphs(doc)) {
    std::string text = normalized_text(p);
    for (const auto& predicate : predicates)
      if (predicate(text)) return p;
  }
  return {};
}

// Compares underlying nodes and returns -1 when target is absent.
int find_paragraph_index(const std::vector<Paragraph>& paragraphs, Paragraph target) {
  for (size_t i = 0; i < paragraphs.size(); ++i)
    if (paragraphs[i].node == target.node) return int(i);
  return -1;
}

// ---- Inserting and deleting ----------------------------------------------------

Paragraph insert_paragraph_before(DocxDocument& doc, pugi::xml_node anchor, const std::string& text,
                                  const std::string& style_name) {
  Paragraph p = new_paragraph_before(doc, anchor);
  if (!style_name.empty()) set_paragraph_style(doc, p, style_name);
  add_run(p, text);
  return p;
}

Table insert_table_before(DocxDocument& doc, pugi::xml_node anchor, int rows, int cols) {
  return new_table_before(doc, anchor, rows, cols);
}

void delete_paragraph(Paragraph p) { delete_node(p.node); }
void delete_table(Table t) { delete_node(t.node); }

// One run holding a page-type break, which paragraph_has_break detects, so the cleanups keep this
// paragraph.
Paragraph insert_page_break_before(DocxDocument& doc, pugi::xml_node anchor, const std::string& style_name) {
  Paragraph p = new_paragraph_before(doc, anchor);
  if (!style_name.empty()) set_paragraph_style(doc, p, style_name);
  add_break(add_run(p), "page");
  return p;
}

Paragraph insert_section_break_before(DocxDocument& doc, pugi::xml_node anchor,
                                      const std::map<std::string, int>& page_margins, const std::string& break_type,
                                      bool clear_header_footer) {
  // A sectPr inside a paragraph's properties ends the section containing that paragraph, with that
  // sectPr's settings.
  Paragraph p = new_paragraph_before(doc, anchor);
  set_paragraph_style(doc, p, "Normal");
  pugi::xml_node ppr = paragraph_properties(p);
  pugi::xml_node sect;
  // Copying the final section's properties carries over page size, columns and header references;
  // without a final section the break starts from an empty sectPr.
  if (Section final = final_section(doc)) sect = ppr.append_copy(final.node);
  else sect = ppr.append_child("w:sectPr");
  Section s{sect};
  // The type element follows the header and footer references.
  pugi::xml_node type = sect.child("w:type");
  if (!type) {
    pugi::xml_node after;
    for (pugi::xml_node c = sect.first_child(); c; c = c.next_sibling()) {
      std::string_view name = c.name();
      if (name == "w:headerReference" || name == "w:footerReference" || name == "w:footnotePr" ||
          name == "w:endnotePr")
        after = c;
    }
    type = after ? sect.insert_child_after("w:type", after) : sect.prepend_child("w:type");
  }
  if (!type.attribute("w:val")) type.append_attribute("w:val");
  // An empty break_type falls back to "nextPage".
  type.attribute("w:val").set_value(break_type.empty() ? "nextPage" : break_type.c_str());
  for (const auto& [edge, twips] : page_margins) set_section_margin(s, edge, twips);
  // Only the new paragraph's copy loses its header, footer and title-page references; the final
  // section is left untouched.
  if (clear_header_footer) {
    for (const char* name : {"w:headerReference", "w:footerReference", "w:titlePg"})
      while (pugi::xml_node c = sect.child(name)) sect.remove_child(c);
  }
  return p;
}

void remove_body_elements_between(DocxDocument& doc, pugi::xml_node start, pugi::xml_node end) {
  pugi::xml_node body = doc.body();
  // A no-op unless both nodes are distinct body children in the right order. Text and comment
  // siblings in the range are removed too.
  if (!start || !end || start.parent() != body || end.parent() != body || start == end) return;
  if (!body_child_before(body, start, end)) return;
  for (pugi::xml_node c = start; c && c != end;) {
    pugi::xml_node next = c.next_sibling();
    body.remove_child(c);
    c = next;
  }
}

// ---- Empty paragraphs ------------------------------------------------------------

bool is_blank_paragraph(Paragraph p) {
  if (!normalize_whitespace(all_text_elements(p.node)).empty()) return false;
  return !paragraph_has_drawing(p);
}

// Searches all descendants, so a break inside any run or the paragraph's own sectPr counts.
bool paragraph_has_break(Paragraph p) {
  return bool(p.node.select_node(".//w:br[@w:type='page'] | .//w:sectPr | .//w:lastRenderedPageBreak"));
}

void remove_empty_body_paragraphs_before(DocxDocument& doc, pugi::xml_node anchor) {
  // Walks backward from the anchor and stops at the first element that is not a removable blank
  // paragraph, such as content, a table or a break.
  for (pugi::xml_node prev = element_before_anchor(doc, anchor); prev && removable_blank(prev);) {
    pugi::xml_node before = previous_element(prev);
    prev.parent().remove_child(prev);
    prev = before;
  }
}

void remove_empty_body_paragraphs_between(DocxDocument& doc, pugi::xml_node start, pugi::xml_node end) {
  pugi::xml_node body = doc.body();
  if (!start || !end || start.parent() != body || end.parent() != body) return;
  if (!body_child_before(body, start, end)) return;
  // Both ends are excluded. Unlike the backward walk above, it skips past content and removes
  // every removable blank in the range.
  for (pugi::xml_node c = next_element(start); c && c != end;) {
    pugi::xml_node next = next_element(c);
    if (removable_blank(c)) body.remove_child(c);
    c = next;
  }
}

void dedupe_section_break_paragraphs_before(DocxDocument& doc, pugi::xml_node anchor, pugi::xml_node keep) {
  pugi::xml_node body = doc.body();
  // Scans from the body's start to anchor, or over the whole body when anchor is null or not a
  // body child. Removing a blank sectPr paragraph merges its section into the next.
  for (pugi::xml_node c = body.first_child(); c && c != anchor;) {
    pugi::xml_node next = c.next_sibling();
    if (is_paragraph(c) && c != keep && is_blank_paragraph(Paragraph{c}) && c.child("w:pPr").child("w:sectPr"))
      body.remove_child(c);
    c = next;
  }
}

// Null entries are ignored. With keep_last, the last blank in list order survives: three blanks
// lose two.
void prune_empty_paragraphs(const std::vector<Paragraph>& paragraphs, bool keep_last) {
  std::vector<Paragraph> blanks;
  for (Paragraph p : paragraphs)
    if (p && removable_blank(p.node)) blanks.push_back(p);
  if (keep_last && !blanks.empty()) blanks.pop_back();
  for (Paragraph p : blanks) delete_paragraph(p);
}

void remove_placeholder_paragraphs(DocxDocument& doc) {
  for (Paragraph p : body_paragraphs(doc)) {
    std::string text = normalized_text(p);
    // Needs an exact normalized text match. The break stops a paragraph that matches two
    // placeholders from being deleted twice.
    for (const auto& [key, placeholder] : REQUIRED_PRICING_KEYS) {
      if (text == placeholder) {
        delete_paragraph(p);
        break;
      }
    }
  }
}

// ---- Tables and cells ------------------------------------------------------------

void set_table_borders(Table t, const std::string& color, const std::string& size) {
  int eighths = 8;
  // A size that parses to zero or less falls back to 8; "12" gives 12.
  if (int parsed = ascii_to_int(size); parsed > 0) eighths = parsed;
  for (const char* edge : {"top", "left", "bottom", "right", "insideH", "insideV"})
    set_table_border(t, edge, "single", eighths, color);
}

void set_table_no_borders(Table t) {
  for (const char* edge : {"top", "left", "bottom", "right", "insideH", "insideV"}) set_table_border(t, edge, "nil", 0, "");
}

void set_cell_shading(Cell c, const std::string& color) { set_cell_fill(c, color); }

void set_cell_width(Cell c, double inches) {
  // Inches are rounded to the nearest twip.
  set_cell_width_twips(c, int(std::llround(inches * TWIPS_PER_INCH)));
}

void set_cell_margins(Cell c, std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                      std::optional<int> right) {
  if (top) set_cell_margin(c, "top", *top);
  if (left) set_cell_margin(c, "left", *left);
  if (bottom) set_cell_margin(c, "bottom", *bottom);
  if (right) set_cell_margin(c, "right", *right);
}

void set_table_column_widths_inches(Table t, const std::vector<double>& inches) {
  std::vector<int> twips;
  for (double w : inches) twips.push_back(int(std::llround(w * TWIPS_PER_INCH)));
  set_table_column_widths(t, twips);
  for (Row r : table_rows(t)) {
    size_t column = 0;
    for (Cell c : row_cells(r)) {
      // A gridSpan below 1 or missing counts as 1. Cells beyond the given widths get a width of 0,
      // which is not written, so they keep their old width.
      int span = std::max(1, c.node.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1));
      int width = 0;
      for (int k = 0; k < span && column < twips.size(); ++k) width += twips[column++];
      if (width > 0) set_cell_width_twips(c, width);
    }
  }
}

// Everything except tcPr is removed, then one empty paragraph is added, because a table cell must
// contain a paragraph; set_cell_text writes into that paragraph.
void clear_table_cell(Cell c) {
  for (pugi::xml_node ch = c.node.first_child(); ch;) {
    pugi::xml_node next = ch.next_sibling();
    if (std::strcmp(ch.name(), "w:tcPr") != 0) c.node.remove_child(ch);
    ch = next;
  }
  c.node.append_child("w:p");
}

// Without a fixed height or cantSplit, the row can grow to fit its content and break across pages.
void clear_row_height_constraints(Row r) {
  pugi::xml_node pr = r.node.child("w:trPr");
  if (!pr) return;
  while (pugi::xml_node h = pr.child("w:trHeight")) pr.remove_child(h);
  while (pugi::xml_node s = pr.child("w:cantSplit")) pr.remove_child(s);
}

static void write_cell_line(DocxDocument& doc, Paragraph p, const std::string& text, const CellTextFormat& format) {
  if (!format.style_name.empty()) set_paragraph_style(doc, p, format.style_name);
  configure_offer_paragraph(p, ParagraphKind::table_body);
  apply_run_font(add_run(p, text), format.font_name, format.size_pt, format.bold, std::nullopt, format.color);
}

void set_cell_text(DocxDocument& doc, Cell c, const std::string& text, const CellTextFormat& format) {
  clear_table_cell(c);
  write_cell_line(doc, cell_paragraphs(c).back(), normalize_whitespace(text), format);
}

void set_cell_multiline_text(DocxDocument& doc, Cell c, const std::vector<std::string>& lines,
                             const CellTextFormat& format, bool bullet) {
  clear_table_cell(c);
  bool list_style = bullet && has_style(doc, "List Paragraph");
  for (size_t i = 0; i < lines.size(); ++i) {
    // The first line reuses the paragraph left by clear_table_cell; an empty lines vector leaves
    // that one paragraph empty.
    Paragraph p = i == 0 ? cell_paragraphs(c).back() : add_cell_paragraph(c);
    std::string line = normalize_whitespace(lines[i]);
    // Empty lines and a lone "-" get no bullet character.
    if (bullet && !line.empty() && line != "-") line = "• " + line;
    write_cell_line(doc, p, line, format);
    if (bullet) {
      if (list_style) set_paragraph_style(doc, p, "List Paragraph");
      // A hanging indent keeps wrapped text aligned after the bullet.
      set_paragraph_indent(p, 14, -10);
    }
  }
}

// ---- Text replacement --------------------------------------------------------------

void replace_text_everywhere(DocxDocument& doc, const ReplacementMap& replacements) {
  // All targets are collected before any rewrite. Only paragraphs directly in cells are added, so
  // tables nested in cells are not searched.
  std::vector<Paragraph> targets = body_paragraphs(doc);
  for (Table t : body_tables(doc))
    for (Row r : table_rows(t))
      for (Cell c : row_cells(r))
        for (Paragraph p : cell_paragraphs(c)) targets.push_back(p);
  std::set<pugi::xml_node_struct*> seen_parts;
  for (Section s : document_sections(doc)) {
    for (pugi::xml_node root : {section_header(doc, s), section_footer(doc, s)}) {
      // Sections can share a header or footer part; the set keyed by node pointer rewrites each
      // part once.
      if (!root || !seen_parts.insert(root.internal_object()).second) continue;
      for (Paragraph p : child_paragraphs(root)) targets.push_back(p);
    }
  }
  for (Paragraph p : targets) {
    std::string text = paragraph_text(p);
    if (text.empty()) continue;
    std::string replaced = apply_replacements(text, replacements);
    if (replaced == text) continue;
    // Formatting that differed between runs is lost; the single new run carries no run properties.
    clear_paragraph_content(p);
    add_run(p, replaced);
  }
}

// ---- Patches of the serialized package ------------------------------------------------

namespace {

void patch_entry_text(ZipEntry& entry, const ReplacementMap& replacements) {
  bool changed = false;
  std::string patched = patch_text_nodes(entry.data, replacements, changed);
  // An untouched entry keeps its original bytes, because patch_text_nodes returns nothing when no
  // node changed.
  if (changed) entry.data = std::move(patched);
}

void patch_entry_cover_dates(ZipEntry& entry, const ReplacementMap& labels_to_values);

}  // namespace

void patch_docx_entries_text(std::vector<ZipEntry>& entries, const ReplacementMap& replacements) {
  for (ZipEntry& entry : entries)
    if (is_word_xml_entry(entry.name)) patch_entry_text(entry, replacements);
}

// "1.2.2026" gives {"1.2", ".20", "26"}, and "01.02.2026" also gives "1.2". The search finds the
// date anywhere in value and returns only its parts.
std::vector<std::string> date_value_run_parts(const std::string& value) {
  static const Regex date_re("(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})");
  if (auto m = date_re.find(value)) {
    int day = ascii_to_int(m->str(1)), month = ascii_to_int(m->str(2)), year = ascii_to_int(m->str(3));
    // An impossible date such as "31.2.2026" falls through to the split at the last point, giving
    // {"31.2", ".20", "26"}.
    if (is_valid_date(year, month, day)) {
      std::string y = m->str(3);
      return {std::to_string(day) + "." + std::to_string(month), "." + y.substr(0, 2), y.substr(2)};
    }
  }
  size_t point = value.rfind('.');
  if (point == std::string::npos || point + 1 >= value.size()) return {value, "", ""};
  std::string head = value.substr(0, point), tail = value.substr(point + 1);
  // Lengths count code points. "1.2.26" gives {"1.2", "", "26"}; a tail of any other length goes
  // whole into the middle part. A value with no point, or one ending in a point, gives {value, "",
  // ""}.
  size_t length = cp_length(tail);
  if (length == 4) return {head, "." + cp_substr(tail, 0, 2), cp_substr(tail, 2)};
  if (length == 2) return {head, "", tail};
  return {head, "." + tail, ""};
}

namespace {

void patch_entry_cover_dates(ZipEntry& entry, const ReplacementMap& labels_to_values) {
  pugi::xml_document xml;
  // A part that fails to parse is left as it is.
  if (!xml.load_buffer(entry.data.data(), entry.data.size(), PATCH_PARSE_FLAGS, pugi::encoding_utf8)) return;
  bool changed = false;
  for (const auto& [label, value] : labels_to_values) {
    if (label.empty() || value.empty()) continue;
    if (patch_date_fields(xml, label, date_value_run_parts(value))) changed = true;
  }
  // An unchanged part is never re-serialized, so its bytes stay identical. A changed part is saved
  // raw, without indentation, which would add whitespace.
  if (!changed) return;
  std::ostringstream out;
  xml.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  entry.data = out.str();
}

}  // namespace

void patch_docx_entries_cover_dates(std::vector<ZipEntry>& entries, const ReplacementMap& labels_to_values) {
  for (ZipEntry& entry : entries)
    if (is_word_xml_entry(entry.name)) patch_entry_cover_dates(entry, labels_to_values);
}

}  // namespace quor
