// A small WordprocessingML document layer over the ZIP package and pugixml,
// in python-docx's vocabulary: a DocxDocument has a body that holds
// paragraphs and tables; paragraphs hold runs; tables hold rows of cells,
// and cells hold paragraphs and tables again. Sections are the w:sectPr
// elements; each may refer to header and footer parts.
//
// The handles (Paragraph, Run, Table, Row, Cell, Section) are thin views over
// pugi::xml_node: copying one copies the view, the raw XML element is always
// reachable as `.node`, and a handle stays valid as long as its element is
// in the document. A null handle (default constructed) is falsy.
//
// Element names carry the customary prefixes (w:, r:, wp:, a:, pic:), the
// ones every Word-compatible writer uses. Measures follow the file format:
// points for font sizes and spacing arguments, twips (1/20 pt) for widths
// and margins, EMU (914400 per inch) for pictures.
//
// The layer serves both the offer export and the stylizer, so it knows
// nothing of offers. Failures (unreadable package, missing part, invalid
// XML) are returned as error texts; editing functions never throw.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "offer/rendering/docx_package.h"

namespace quor {

inline constexpr long long EMU_PER_INCH = 914400;
inline constexpr long long EMU_PER_TWIP = 635;
inline constexpr int TWIPS_PER_INCH = 1440;
inline constexpr int TWIPS_PER_POINT = 20;

struct Paragraph {
  pugi::xml_node node;  // w:p
  explicit operator bool() const { return bool(node); }
  friend bool operator==(const Paragraph& a, const Paragraph& b) { return a.node == b.node; }
};
struct Run {
  pugi::xml_node node;  // w:r
  explicit operator bool() const { return bool(node); }
  friend bool operator==(const Run& a, const Run& b) { return a.node == b.node; }
};
struct Table {
  pugi::xml_node node;  // w:tbl
  explicit operator bool() const { return bool(node); }
  friend bool operator==(const Table& a, const Table& b) { return a.node == b.node; }
};
struct Row {
  pugi::xml_node node;  // w:tr
  explicit operator bool() const { return bool(node); }
  friend bool operator==(const Row& a, const Row& b) { return a.node == b.node; }
};
struct Cell {
  pugi::xml_node node;  // w:tc
  explicit operator bool() const { return bool(node); }
  friend bool operator==(const Cell& a, const Cell& b) { return a.node == b.node; }
};
struct Section {
  pugi::xml_node node;  // w:sectPr
  explicit operator bool() const { return bool(node); }
  friend bool operator==(const Section& a, const Section& b) { return a.node == b.node; }
};

class DocxDocument {
 public:
  // Opens a DOCX file. On failure the result is empty and *error (when
  // given) holds the reason.
  static std::unique_ptr<DocxDocument> open(const std::filesystem::path& path, std::string* error = nullptr);
  static std::unique_ptr<DocxDocument> open_from_memory(std::string_view bytes, std::string* error = nullptr);
  // A new document: A4 portrait, 1 in margins, styles "Normal",
  // "heading 1" to "heading 3", "Title", "List Paragraph", "Table Grid".
  static std::unique_ptr<DocxDocument> create_empty();

  ~DocxDocument();
  DocxDocument(const DocxDocument&) = delete;
  DocxDocument& operator=(const DocxDocument&) = delete;

  // The main document part ("word/document.xml" as the package names it).
  const std::string& main_part_name() const;
  pugi::xml_document& main_xml();
  pugi::xml_node body();  // w:body

  // Raw XML of any XML part of the package, parsed on first use and written
  // back on save. nullptr when the part is absent or not well-formed XML.
  pugi::xml_document* part_xml(const std::string& part_name);
  // Raw bytes of a part (as last saved or loaded; parsed parts are
  // serialized first). std::nullopt when absent.
  std::optional<std::string> part_bytes(const std::string& part_name);
  std::vector<std::string> part_names() const;
  bool has_part(const std::string& part_name) const;
  // Adds or replaces a non-XML (or raw) part. The content type is the
  // caller's business (add_default_content_type / add_override_content_type).
  void put_part(const std::string& part_name, std::string bytes);

  // Relationships of a part: id -> (type, target). Targets are as written.
  struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    std::string target_mode;  // "External" or empty
  };
  std::vector<Relationship> relationships(const std::string& source_part);
  // Adds a relationship and returns its new id ("rIdN", unique in the part).
  std::string add_relationship(const std::string& source_part, const std::string& type, const std::string& target);
  // The part a relationship id of source_part points at ("" when unknown).
  std::string related_part(const std::string& source_part, const std::string& relationship_id);

  void add_default_content_type(const std::string& extension, const std::string& content_type);
  void add_override_content_type(const std::string& part_name, const std::string& content_type);
  // The content type the package gives to part_name ("" when none).
  std::string content_type_of(const std::string& part_name);

  // Stores the PNG bytes as a new media part related to the main part and
  // returns the relationship id. Empty when the bytes are not a PNG.
  std::string add_image_part(std::string_view png_bytes);
  // The part whose XML holds node (the main part for a detached node).
  std::string part_of_node(pugi::xml_node node);
  // Fresh ids for wp:docPr (unique within the document).
  unsigned next_drawing_id();

  // Writes the package to path: every parsed part serialized, everything
  // else copied as it was, entry order kept. Returns the error text, empty
  // on success. The target is replaced only when the whole file was written.
  std::string save(const std::filesystem::path& path);
  // The entries save writes, in its order, for a caller that patches them
  // before writing them with write_zip_entries.
  std::vector<ZipEntry> entries();
  // The package bytes (for tests and in-memory round trips).
  std::optional<std::string> save_to_memory(std::string* error = nullptr);

 private:
  DocxDocument();
  static std::unique_ptr<DocxDocument> finish_open(std::unique_ptr<DocxDocument> doc, std::string* error);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- Styles -------------------------------------------------------------

// The style id of the style named name: an exact name match, else a match
// ignoring letter case ("Heading 2" finds "heading 2"), else a style whose
// id equals name. std::nullopt when the document has no such style.
std::optional<std::string> style_id_for_name(DocxDocument& doc, std::string_view name);
bool has_style(DocxDocument& doc, std::string_view name);
// The display name of a style id ("" when unknown).
std::string style_name_for_id(DocxDocument& doc, std::string_view style_id);
// Sets the run font of a style (all paragraphs of the style that do not
// override it). False when the document has no such style.
struct RunFont;
bool set_style_font(DocxDocument& doc, std::string_view style_name, const RunFont& font);
// Names of all styles of the given type ("paragraph", "character", "table").
std::vector<std::string> style_names(DocxDocument& doc, std::string_view type = "paragraph");

// ---- Body ---------------------------------------------------------------

// Element children of the body in order (paragraphs, tables, the final
// w:sectPr, and anything else such as w:sdt).
std::vector<pugi::xml_node> body_children(DocxDocument& doc);
std::vector<Paragraph> body_paragraphs(DocxDocument& doc);  // top level only
std::vector<Table> body_tables(DocxDocument& doc);          // top level only
// Paragraphs at any depth of the main part (tables, text boxes included).
std::vector<Paragraph> all_paragraphs(pugi::xml_node root);

bool is_paragraph(pugi::xml_node node);
bool is_table(pugi::xml_node node);

// Moves or inserts: node becomes the previous sibling of anchor (a node
// of the body or of any container); a null anchor appends at the end of
// the body, before its final w:sectPr. Returns the inserted node.
pugi::xml_node insert_node_before(DocxDocument& doc, pugi::xml_node anchor, pugi::xml_node node);
// Inserts a deep copy of source before anchor (same null-anchor rule).
pugi::xml_node copy_node_before(DocxDocument& doc, pugi::xml_node anchor, pugi::xml_node source);
// Removes the element from its parent (null: nothing).
void delete_node(pugi::xml_node node);

// New empty elements before anchor (same null-anchor rule).
Paragraph new_paragraph_before(DocxDocument& doc, pugi::xml_node anchor);
// rows x cols table, full text width split evenly, w:tblGrid included,
// every cell holding one empty paragraph, no table style.
Table new_table_before(DocxDocument& doc, pugi::xml_node anchor, int rows, int cols);
// Appended at the end of a cell (before nothing) / body.
Paragraph add_paragraph(DocxDocument& doc, const std::string& text = "", std::string_view style_name = "");
Table add_table(DocxDocument& doc, int rows, int cols);

// ---- Paragraphs and runs --------------------------------------------------

// Text of the paragraph as a reader sees it: the w:t text of its runs
// (hyperlinks and tracked insertions included), w:tab as "\t", w:br and
// w:cr as "\n". Text boxes anchored in the paragraph are not part of it.
std::string paragraph_text(Paragraph p);
// Every w:t below the element joined, text boxes included.
std::string all_text_elements(pugi::xml_node node);
std::vector<Run> paragraph_runs(Paragraph p);
// True when the paragraph holds a picture or drawing object (w:drawing,
// w:pict, w:object) anywhere below it.
bool paragraph_has_drawing(Paragraph p);

// Adds a run at the end of the paragraph. "\n" becomes a line break and
// "\t" a tab; leading or trailing blanks are kept (xml:space="preserve").
Run add_run(Paragraph p, std::string_view text = "");
std::string run_text(Run r);
void set_run_text(Run r, std::string_view text);
// Removes everything but the paragraph properties.
void clear_paragraph_content(Paragraph p);

// Style of the paragraph by name (unknown names are ignored and return false).
bool set_paragraph_style(DocxDocument& doc, Paragraph p, std::string_view style_name);
std::string paragraph_style_name(DocxDocument& doc, Paragraph p);
pugi::xml_node paragraph_properties(Paragraph p);  // w:pPr, created when missing

// Spacing in points; std::nullopt removes the attribute (inherit from style).
void set_paragraph_spacing(Paragraph p, std::optional<double> before_pt, std::optional<double> after_pt);
// Line spacing as a multiple (1.0 = single), "auto" rule.
void set_paragraph_line_spacing(Paragraph p, std::optional<double> multiple);
// Indents in points; std::nullopt removes the attribute. A negative first
// line indent is written as a hanging indent.
void set_paragraph_indent(Paragraph p, std::optional<double> left_pt, std::optional<double> first_line_pt);
// "left", "center", "right", "both"; empty removes the alignment.
void set_paragraph_alignment(Paragraph p, std::string_view alignment);
void set_paragraph_keep_with_next(Paragraph p, bool keep);
// Outline level as the file stores it (0 is the first level, 9 body text);
// std::nullopt removes it (the style's level holds).
void set_paragraph_outline_level(Paragraph p, std::optional<int> level);

struct RunFont {
  std::optional<std::string> name;  // written into all four w:rFonts slots
  std::optional<double> size_pt;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::string> color;  // six hex digits; anything else is ignored
};
void set_run_font(Run r, const RunFont& font);
pugi::xml_node run_properties(Run r);  // w:rPr, created when missing
// A break at the end of the run: "page", "column" or "" (line break).
void add_break(Run r, std::string_view type = "");
// An inline picture of the given size (EMU) at the end of the run. Returns
// false when the bytes are not a PNG. media_part, when given, receives the
// name of the picture's part ("word/media/image1.png").
bool add_picture(DocxDocument& doc, Run r, std::string_view png_bytes, long long width_emu, long long height_emu,
                 std::string* media_part = nullptr);
bool add_picture_file(DocxDocument& doc, Run r, const std::filesystem::path& png_path, long long width_emu,
                      long long height_emu);
// Pixel size of PNG bytes; std::nullopt when they are not a PNG.
std::optional<std::pair<int, int>> png_size(std::string_view png_bytes);

// ---- Tables -----------------------------------------------------------------

std::vector<Row> table_rows(Table t);
std::vector<Cell> row_cells(Row r);
// Cell at grid position (row, column) counting merged cells once; null
// when out of range.
Cell table_cell(Table t, int row, int column);
Row add_table_row(Table t);  // copies the last row's cells (empty) or one cell
std::vector<Paragraph> cell_paragraphs(Cell c);
std::vector<Table> cell_tables(Cell c);
// Adds a paragraph / nested table at the end of the cell.
Paragraph add_cell_paragraph(Cell c);
Table add_cell_table(DocxDocument& doc, Cell c, int rows, int cols, int width_twips);

pugi::xml_node table_properties(Table t);  // w:tblPr, created when missing
pugi::xml_node row_properties(Row r);      // w:trPr, created when missing
pugi::xml_node cell_properties(Cell c);    // w:tcPr, created when missing

void set_table_style(DocxDocument& doc, Table t, std::string_view style_name);
void set_table_fixed_layout(Table t, bool fixed = true);
void set_table_width(Table t, int twips);  // 0: automatic
void set_table_alignment(Table t, std::string_view alignment);  // "left", "center", "right"
// Column widths of the grid (w:gridCol); cells keep their own widths.
void set_table_column_widths(Table t, const std::vector<int>& twips);
// Border edges ("top", "left", "bottom", "right", "insideH", "insideV"):
// value "single" (or "nil"), size in eighths of a point, colour hex.
void set_table_border(Table t, std::string_view edge, std::string_view value, int size_eighths,
                      std::string_view color);
void set_table_cell_margins(Table t, std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                            std::optional<int> right);

void set_cell_width_twips(Cell c, int twips);
void set_cell_fill(Cell c, std::string_view color);
void set_cell_vertical_alignment(Cell c, std::string_view alignment);  // "top", "center", "bottom"
void set_cell_margin(Cell c, std::string_view edge, int twips);        // "top", "left", "bottom", "right"
// Merges the cells of a row from column first to last (grid positions)
// into one cell with w:gridSpan; the merged cells' paragraphs move into the
// first cell only when they hold text. Returns the merged cell.
Cell merge_row_cells(Row r, int first, int last);

void set_row_height(Row r, int twips, std::string_view rule = "atLeast");
void set_row_cant_split(Row r, bool cant_split);
void set_row_header(Row r, bool repeat);

// ---- Sections, headers and footers ----------------------------------------

// Every section of the main part in document order: the w:sectPr in
// paragraph properties, then the body's final one.
std::vector<Section> document_sections(DocxDocument& doc);
Section final_section(DocxDocument& doc);  // null when the body has none

struct PageSetup {
  int width = 0;  // twips; 0 when unset
  int height = 0;
  std::string orientation;  // "portrait", "landscape" or ""
  int top = 0, right = 0, bottom = 0, left = 0, header = 0, footer = 0, gutter = 0;
};
PageSetup section_page_setup(Section s);
void set_section_page_size(Section s, int width_twips, int height_twips, std::string_view orientation = "");
// Writes one w:pgMar attribute ("top", "right", ... "gutter").
void set_section_margin(Section s, std::string_view edge, int twips);
// Width between the side margins, twips (0 when the page width is unknown).
int section_text_width(Section s);

// Header or footer part root (w:hdr / w:ftr) that the section refers to
// with the given type ("default", "first", "even"); null when none.
pugi::xml_node section_header(DocxDocument& doc, Section s, std::string_view type = "default");
pugi::xml_node section_footer(DocxDocument& doc, Section s, std::string_view type = "default");
// Every header and footer part of the package (w:hdr / w:ftr roots).
std::vector<pugi::xml_node> header_footer_roots(DocxDocument& doc);
// Creates an empty header (or footer) part, refers to it from the section
// with the given type, and returns its root.
pugi::xml_node add_section_header(DocxDocument& doc, Section s, std::string_view type = "default");
pugi::xml_node add_section_footer(DocxDocument& doc, Section s, std::string_view type = "default");

// Paragraphs that stand directly in a container (body, cell, header,
// footer, text-box content).
std::vector<Paragraph> child_paragraphs(pugi::xml_node container);
std::vector<Table> child_tables(pugi::xml_node container);

}  // namespace quor
