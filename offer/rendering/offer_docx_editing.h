// Editing primitives of the offer export, shared by the cover, table of
// contents, work-package, budget and Gantt writers: paragraph kinds and
// their fonts, finding, inserting and deleting body elements, clean-up of
// empty paragraphs, table and cell formatting, and the patches applied to
// the saved DOCX file.
//
// Insertion rule everywhere: the new element becomes the immediate previous
// sibling of the anchor; a null anchor appends at the end of the body,
// before the final section properties.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/rendering/docx_document.h"

namespace quor {

enum class ParagraphKind { display_heading, sub_heading, ingress, body, table_body };

inline constexpr const char* OFFER_FONT_REGULAR = "Mark Offc Pro";
inline constexpr const char* OFFER_FONT_MEDIUM = "Mark Offc Pro Medium";
inline constexpr const char* OFFER_FONT_LIGHT = "Mark Offc Pro Light";
inline constexpr const char* OFFER_FONT_DISPLAY = "Mark Offc Extra Light";

// ---- Titles ---------------------------------------------------------------

bool is_top_level_offer_title(std::string_view title);    // "4. Aikataulu"
bool is_subsection_offer_title(std::string_view title);   // "2.3 Menetelmät"
bool is_work_package_offer_title(std::string_view title); // "Työpaketti 1: ..."
// Top-level titles lose the point after their number ("4 Aikataulu");
// others are whitespace-normalized.
std::string display_offer_title(std::string_view title);

// ---- Styles and paragraph kinds --------------------------------------------

// The first candidate the document holds; else fallback when held; else "Normal".
std::string get_style_name(DocxDocument& doc, const std::vector<std::string>& candidates,
                           const std::string& fallback);
// Resets spacing and indents to the style's, then applies the kind's spacing.
void configure_offer_paragraph(Paragraph p, ParagraphKind kind);
// Font name, size, bold, italic and colour (each only when given).
void apply_run_font(Run r, const std::string& font_name, double size_pt, std::optional<bool> bold = std::nullopt,
                    std::optional<bool> italic = std::nullopt, const std::string& color = "");

// Inserts a paragraph of the style before anchor with the kind's spacing
// and fonts; label lines ("Tavoite: ...") become a bold label run and a
// plain run. display_heading text goes through display_offer_title.
Paragraph insert_offer_paragraph_before(DocxDocument& doc, pugi::xml_node anchor, const std::string& text,
                                        ParagraphKind kind, const std::string& style_name);
// Removes the runs (properties stay) and writes the normalized text as one run.
void rewrite_paragraph_with_font(Paragraph p, const std::string& text, const std::string& font_name, double size_pt,
                                 std::optional<bool> bold = std::nullopt, const std::string& color = "");

// ---- Finding ------------------------------------------------------------------

using TextPredicate = std::function<bool(const std::string& normalized_text)>;
// Top-level body paragraphs only.
Paragraph find_body_paragraph(DocxDocument& doc, const TextPredicate& predicate);
Paragraph earliest_body_paragraph(DocxDocument& doc, const std::vector<TextPredicate>& predicates);
int find_paragraph_index(const std::vector<Paragraph>& paragraphs, Paragraph target);

// ---- Inserting and deleting ----------------------------------------------------

Paragraph insert_paragraph_before(DocxDocument& doc, pugi::xml_node anchor, const std::string& text,
                                  const std::string& style_name = "");
// rows x cols, equal columns across the text width, no table style.
Table insert_table_before(DocxDocument& doc, pugi::xml_node anchor, int rows, int cols);
void delete_paragraph(Paragraph p);
void delete_table(Table t);
Paragraph insert_page_break_before(DocxDocument& doc, pugi::xml_node anchor, const std::string& style_name = "");
// An empty "Normal" paragraph whose properties end with a copy of the body's
// final section properties: type break_type, the given margins (keys "top",
// "right", "bottom", "left", "header", "footer", "gutter"; twips) and, when
// asked, no header, footer or title-page references.
Paragraph insert_section_break_before(DocxDocument& doc, pugi::xml_node anchor,
                                      const std::map<std::string, int>& page_margins,
                                      const std::string& break_type = "nextPage",
                                      bool clear_header_footer = false);
// Removes body children from start (included) to end (excluded) when both
// are body children and start comes first.
void remove_body_elements_between(DocxDocument& doc, pugi::xml_node start, pugi::xml_node end);

// ---- Empty paragraphs ------------------------------------------------------------

// Blank: its text elements joined are empty after normalization, and it
// holds no picture or drawing (a picture paragraph is content).
bool is_blank_paragraph(Paragraph p);
// A page-type break, section properties or a last-rendered page break.
bool paragraph_has_break(Paragraph p);
void remove_empty_body_paragraphs_before(DocxDocument& doc, pugi::xml_node anchor);
void remove_empty_body_paragraphs_between(DocxDocument& doc, pugi::xml_node start, pugi::xml_node end);
void dedupe_section_break_paragraphs_before(DocxDocument& doc, pugi::xml_node anchor, pugi::xml_node keep);
void prune_empty_paragraphs(const std::vector<Paragraph>& paragraphs, bool keep_last = false);
// Deletes top-level paragraphs whose text is one of the pricing placeholders.
void remove_placeholder_paragraphs(DocxDocument& doc);

// ---- Tables and cells ------------------------------------------------------------

void set_table_borders(Table t, const std::string& color, const std::string& size = "8");
void set_table_no_borders(Table t);
void set_cell_shading(Cell c, const std::string& color);
void set_cell_width(Cell c, double inches);
void set_cell_margins(Cell c, std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                      std::optional<int> right);
void clear_table_cell(Cell c);
// Column widths in inches: the table grid and every cell of every row (a
// merged cell gets the sum of the columns it spans).
void set_table_column_widths_inches(Table t, const std::vector<double>& inches);
void clear_row_height_constraints(Row r);

struct CellTextFormat {
  std::string font_name = OFFER_FONT_REGULAR;
  double size_pt = 10;
  bool bold = false;
  std::string color;  // six hex digits or empty
  std::string style_name = "Normal";
};
void set_cell_text(DocxDocument& doc, Cell c, const std::string& text, const CellTextFormat& format = {});
void set_cell_multiline_text(DocxDocument& doc, Cell c, const std::vector<std::string>& lines,
                             const CellTextFormat& format = {}, bool bullet = false);

// ---- Text replacement --------------------------------------------------------------

using ReplacementMap = std::vector<std::pair<std::string, std::string>>;  // in order
// Top-level paragraphs, paragraphs directly in cells of top-level tables, and
// each section's primary header and footer: a paragraph whose text changes
// becomes one plain run holding the new text (properties kept).
void replace_text_everywhere(DocxDocument& doc, const ReplacementMap& replacements);

// ---- Patches of the serialized package ------------------------------------------------

// In every "word/*.xml" entry of a package's entries in memory (as
// DocxDocument::entries gives them, before the package is written),
// replaces each non-empty source inside text nodes only (never in markup
// or attributes) by the target, written back fully escaped. Entries keep
// their order, names and compression.
void patch_docx_entries_text(std::vector<ZipEntry>& entries, const ReplacementMap& replacements);
// The cover date parts of a date value: "1.2.2026" -> {"1.2", ".20", "26"}.
std::vector<std::string> date_value_run_parts(const std::string& value);
// For each (label, date), in the same entries: every text element that is
// exactly the label is followed, within its own paragraph, by three (else
// two) text elements that get the date parts. Empty labels and values are
// skipped.
void patch_docx_entries_cover_dates(std::vector<ZipEntry>& entries, const ReplacementMap& labels_to_values);

}  // namespace quor
