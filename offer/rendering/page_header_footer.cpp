/*
 * Fits the page header's title and the footer's client name into the room left on their line.
 * fit_page_header_footer_texts walks every text element of each header and footer root and hands
 * it to fit_field. fit_field finds the field marker and measures the paragraph's other text with
 * the regular cover font at the run's size. It then shortens the value with an ellipsis to
 * header_field_width_pt times a safety margin. Sizes come from the run, then its paragraph style
 * chain in styles.xml, then the document default; the line width comes from the final section, or
 * else from A4.
 */
#include "offer/rendering/page_header_footer.h"

#include <algorithm>
#include <cstring>

#include "offer/rendering/cover_picture.h"
#include "offer/rendering/text_fitting.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

constexpr double FIELD_GAP_PT = 18;
constexpr double MIN_FIELD_WIDTH_PT = 72;
// Readers substitute their own face for the template's; leave room for a
// wider one.
constexpr double SUBSTITUTION_MARGIN = 0.9;
constexpr double DEFAULT_SIZE_PT = 10;
// 11906 twips is the A4 page width; with 1080-twip margins on each side, the text is 9746 twips
// wide.
constexpr int A4_TEXT_WIDTH_TWIPS = 11906 - 2 * 1080;

double half_points(pugi::xml_node rpr) {
  // w:sz holds half-points, so 24 gives 12 pt; a missing or zero value gives 0, which callers read
  // as unset.
  int half = rpr.child("w:sz").attribute("w:val").as_int();
  return half > 0 ? half / 2.0 : 0;
}

// Font size of a run: its own, else its paragraph style's (following
// basedOn), else the document default.
double run_size_pt(DocxDocument& doc, pugi::xml_node run) {
  if (double own = half_points(run.child("w:rPr")); own > 0) return own;
  pugi::xml_document* styles = doc.part_xml("word/styles.xml");
  if (!styles) return DEFAULT_SIZE_PT;
  pugi::xml_node root = styles->child("w:styles");
  std::string id = run.parent().child("w:pPr").child("w:pStyle").attribute("w:val").value();
  // The depth is capped at 10, so a basedOn cycle cannot loop forever.
  for (int depth = 0; !id.empty() && depth < 10; ++depth) {
    pugi::xml_node style = root.find_child_by_attribute("w:style", "w:styleId", id.c_str());
    if (!style) break;
    if (double size = half_points(style.child("w:rPr")); size > 0) return size;
    id = style.child("w:basedOn").attribute("w:val").value();
  }
  double fallback = half_points(root.child("w:docDefaults").child("w:rPrDefault").child("w:rPr"));
  return fallback > 0 ? fallback : DEFAULT_SIZE_PT;
}

int body_text_width_twips(DocxDocument& doc) {
  int width = section_text_width(final_section(doc));
  return width > 0 ? width : A4_TEXT_WIDTH_TWIPS;
}

// The text of the paragraph except the given text element.
std::string other_text(pugi::xml_node paragraph, pugi::xml_node except) {
  std::string out;
  for (pugi::xpath_node hit : paragraph.select_nodes(".//w:t"))
    if (hit.node() != except) out += std::string(" ") + hit.node().text().get();
  return normalize_whitespace(out);
}

// Replaces the field inside the text element by the value, shortened to
// the room the rest of its line leaves.
void fit_field(DocxDocument& doc, pugi::xml_node text_element, const char* field, const std::string& value) {
  std::string current = text_element.text().get();
  size_t at = current.find(field);
  if (at == std::string::npos) return;
  pugi::xml_node run = text_element.parent();
  pugi::xml_node paragraph = run.parent();
  while (paragraph && std::strcmp(paragraph.name(), "w:p") != 0) paragraph = paragraph.parent();
  if (!paragraph) return;
  TextMeasure measure = cover_font_measure(cover_font_files()[CoverFontWeight::regular])(run_size_pt(doc, run));
  std::string rest = current;
  rest.erase(at, std::strlen(field));
  // The field's own element, minus its marker, joins the paragraph's other text, so everything
  // that shares the line is measured together.
  std::string others = normalize_whitespace(other_text(paragraph, text_element) + " " + rest);
  double room = header_field_width_pt(body_text_width_twips(doc), others.empty() ? 0 : measure(others).right) *
                SUBSTITUTION_MARGIN;
  std::string fitted = value.empty() ? std::string() : shorten_with_ellipsis(value, room, measure);
  current.replace(at, std::strlen(field), fitted);
  text_element.text().set(current.c_str());
  // Without xml:space="preserve", spaces at the edges of the fitted text may be dropped when the
  // document is read.
  if (!text_element.attribute("xml:space")) text_element.append_attribute("xml:space") = "preserve";
}

}  // namespace

double header_field_width_pt(int text_width_twips, double other_text_width_pt) {
  // Example: 9746 twips is 487.3 pt; with 200 pt of other text this gives 487.3 − 200 − 18 = 269.3
  // pt, and the result is never below 72 pt.
  double width = double(text_width_twips) / TWIPS_PER_POINT - other_text_width_pt - FIELD_GAP_PT;
  return std::max(width, MIN_FIELD_WIDTH_PT);
}

void fit_page_header_footer_texts(DocxDocument& doc, const std::string& title, const std::string& client_name) {
  for (pugi::xml_node root : header_footer_roots(doc)) {
    for (pugi::xpath_node hit : root.select_nodes(".//w:t")) {
      pugi::xml_node t = hit.node();
      fit_field(doc, t, HEADER_TITLE_FIELD, normalize_whitespace(title));
      fit_field(doc, t, FOOTER_CLIENT_FIELD, normalize_whitespace(client_name));
    }
  }
}

}  // namespace quor
