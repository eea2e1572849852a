/*
 * Keeps a Word package in memory as a list of named parts holding raw bytes, parsing an XML part
 * into a pugixml tree only when it is first asked for and writing the tree back out when the
 * package is saved; parts never parsed are written back byte for byte. A DocxDocument comes only
 * from open, open_from_memory or create_empty, which fix the main part and the next drawing id,
 * and is written out by save or save_to_memory. The free functions edit that package through the
 * tree: styles, body paragraphs and runs, tables, sections with their headers and footers, and
 * inline PNG pictures. Each new property child goes before the first sibling that comes later in
 * the schema-order lists, and relationships and content types are extended as parts are added.
 * Nodes handed out belong to one part's tree and become invalid when put_part replaces that part.
 */
#include "offer/rendering/docx_document.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include "offer/rendering/docx_package.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Relationship types and namespace URIs; relationship types are compared as exact strings against
// the Type attribute of each Relationship.
constexpr const char* REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
// finish_open compares package relationships with this type to find the main part.
constexpr const char* REL_OFFICE_DOCUMENT =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* REL_STYLES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* REL_IMAGE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* REL_HEADER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
constexpr const char* REL_FOOTER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
constexpr const char* W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* WP_NS = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* A_NS = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* PIC_NS = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// parse_declaration keeps a part's own XML declaration, so ensure_declaration finds it and
// serialization writes it back. parse_ws_pcdata_single keeps whitespace-only text when it is an
// element's only child, so a w:t holding just spaces keeps its content.
constexpr unsigned PARSE_FLAGS = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

// Schema order of the children of the property elements we edit: a child
// is inserted before the first existing sibling that comes later.
const std::vector<std::string_view> PPR_ORDER = {
    "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
    "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
    "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
    "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
    "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr",
    "w:sectPr", "w:pPrChange"};
// Run properties, used for w:rFonts, the bold and italic toggles, w:color and w:sz. Any name not
// in a list ranks after every name in it.
const std::vector<std::string_view> RPR_ORDER = {
    "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
    "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
    "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
    "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
    "w:specVanish", "w:oMath"};
const std::vector<std::string_view> TBLPR_ORDER = {
    "w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize", "w:tblStyleColBandSize",
    "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd", "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar",
    "w:tblLook", "w:tblCaption", "w:tblDescription"};
const std::vector<std::string_view> TCPR_ORDER = {
    "w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders", "w:shd", "w:noWrap", "w:tcMar",
    "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};
const std::vector<std::string_view> TRPR_ORDER = {"w:cnfStyle", "w:divId", "w:gridBefore", "w:gridAfter",
                                                  "w:wBefore", "w:wAfter", "w:cantSplit", "w:trHeight",
                                                  "w:tblHeader", "w:tblCellSpacing", "w:jc", "w:hidden"};
const std::vector<std::string_view> SECTPR_ORDER = {
    "w:headerReference", "w:footerReference", "w:footnotePr", "w:endnotePr", "w:type", "w:pgSz", "w:pgMar",
    "w:paperSrc", "w:pgBorders", "w:lnNumType", "w:pgNumType", "w:cols", "w:formProt", "w:vAlign", "w:noEndnote",
    "w:titlePg", "w:textDirection", "w:bidi", "w:rtlGutter", "w:docGrid", "w:printerSettings"};
// Children of a w:style; set_style_font uses it to put a style's w:rPr after w:name, w:basedOn and
// w:pPr.
const std::vector<std::string_view> STYLE_ORDER = {
    "w:name", "w:aliases", "w:basedOn", "w:next", "w:link", "w:autoRedefine", "w:hidden", "w:uiPriority",
    "w:semiHidden", "w:unhideWhenUsed", "w:qFormat", "w:locked", "w:personal", "w:personalCompose",
    "w:personalReply", "w:rsid", "w:pPr", "w:rPr", "w:tblPr", "w:trPr", "w:tcPr", "w:tblStylePr"};
// Edge names shared by w:tblBorders and by the w:tblCellMar and w:tcMar margin elements, which use
// the same element names.
const std::vector<std::string_view> BORDER_ORDER = {"w:top", "w:left", "w:start", "w:bottom", "w:right",
                                                    "w:end", "w:insideH", "w:insideV", "w:tl2br", "w:tr2bl"};

// An unknown name ranks as order.size(), after every listed name: in BORDER_ORDER "w:top" ranks 0
// and "w:foo" ranks 10.
int order_of(const std::vector<std::string_view>& order, std::string_view name) {
  auto it = std::find(order.begin(), order.end(), name);
  return it == order.end() ? int(order.size()) : int(it - order.begin());
}

// The child named name of parent, created in schema order when missing.
pugi::xml_node ensure_child(pugi::xml_node parent, const char* name, const std::vector<std::string_view>& order) {
  // An existing child is returned wherever it sits, even when it is out of schema order.
  if (pugi::xml_node existing = parent.child(name)) return existing;
  // Example: adding w:jc to a w:pPr holding w:pStyle (rank 0), w:spacing (21) and w:rPr (33): w:jc
  // ranks 26, so the loop stops at w:rPr and inserts before it. When no later sibling exists the
  // child is appended.
  int rank = order_of(order, name);
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    // Comments and text nodes are never used as the insertion anchor.
    if (c.type() != pugi::node_element) continue;
    if (order_of(order, c.name()) > rank) return parent.insert_child_before(name, c);
  }
  return parent.append_child(name);
}

// The properties element (first child) of an element, created when missing.
pugi::xml_node ensure_properties(pugi::xml_node element, const char* name) {
  // The properties element must be the first element child. An existing one is found by name
  // anywhere, and a new one goes before the first element child, behind any leading comment.
  if (pugi::xml_node existing = element.child(name)) return existing;
  pugi::xml_node first = element.first_child();
  while (first && first.type() != pugi::node_element) first = first.next_sibling();
  return first ? element.insert_child_before(name, first) : element.append_child(name);
}

// Overwrites the attribute when it exists, otherwise appends it, so one name never appears twice.
void set_attr(pugi::xml_node node, const char* name, std::string_view value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  // The value is copied into a std::string because a string_view need not be null-terminated.
  a.set_value(std::string(value).c_str());
}

// Rounds to the nearest whole twip, halves away from zero. With twenty twips to a point, 6.25 pt
// gives "125" and -3 pt gives "-60".
std::string twips_text(double points) {
  return std::to_string(static_cast<long long>(std::llround(points * TWIPS_PER_POINT)));
}

// Exactly six hex digits with no '#': "ff6632" passes, while "#FF6632" and "auto" fail, and
// apply_font then leaves the colour unchanged.
bool is_hex_color(std::string_view color) {
  if (color.size() != 6) return false;
  for (char c : color)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Uppercases one byte at a time. The cast to unsigned char keeps the bytes of multi-byte UTF-8
// text from reaching toupper as negative values.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Collects pugixml's output in one string; pugixml hands over its text in
// buffered pieces of some kilobytes.
class StringWriter : public pugi::xml_writer {
 public:
  // Holds a reference, so the string must outlive the writer; serialize keeps both on its own
  // stack.
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

// Room the main part is serialized into: an offer's body is a few hundred
// kilobytes, and capacity never written costs no memory, while a string
// that doubles as it grows copies itself and faults fresh pages each time.
constexpr size_t MAIN_PART_ROOM = size_t(2) << 20;

// format_raw writes no indentation or line breaks, so the text and whitespace of w:t elements come
// out as parsed. With room 0 nothing is reserved.
std::string serialize(const pugi::xml_document& xml, size_t room = 0) {
  std::string out;
  out.reserve(room);
  StringWriter writer(out);
  // The empty indent string matters only for indented output, so format_raw ignores it.
  xml.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

// Only the first child is checked. Parts parsed with PARSE_FLAGS keep their own declaration; a
// tree without one gets version 1.0, UTF-8 and standalone before entries serializes it.
void ensure_declaration(pugi::xml_document& xml) {
  pugi::xml_node first = xml.first_child();
  if (first && first.type() == pugi::node_declaration) return;
  pugi::xml_node decl = xml.prepend_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
}

// Run content as a reader sees it.
void append_run_text(pugi::xml_node run, std::string& out) {
  // Only the run's direct children count. w:delText, w:drawing, w:sym and w:rPr add nothing, so
  // deleted text and pictures leave no trace in the result.
  for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
    std::string_view name = c.name();
    if (name == "w:t") {
      out += c.text().get();
    } else if (name == "w:tab" || name == "w:ptab") {
      out += '\t';
    } else if (name == "w:br" || name == "w:cr") {
      // A break whose w:type is "page" or "column" adds nothing; a plain or textWrapping break
      // adds a newline.
      std::string_view type = c.attribute("w:type").value();
      if (type.empty() || type == "textWrapping") out += '\n';
    } else if (name == "w:noBreakHyphen") {
      // A non-breaking hyphen is read as a plain ASCII hyphen.
      out += '-';
    }
  }
}

// Recurses through wrappers that hold inserted, linked, field or content-control text. w:del and
// w:moveFrom are not in the list, so the text of deletions and moved-away revisions is left out.
void append_inline_text(pugi::xml_node container, std::string& out) {
  for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
    std::string_view name = c.name();
    if (name == "w:r") {
      append_run_text(c, out);
    } else if (name == "w:hyperlink" || name == "w:ins" || name == "w:smartTag" || name == "w:fldSimple" ||
               name == "w:customXml" || name == "w:sdtContent" || name == "w:moveTo") {
      append_inline_text(c, out);
    } else if (name == "w:sdt") {
      // Only the content of a content control is read, never its w:sdtPr. When w:sdtContent is
      // missing, the null node has no children and adds nothing.
      append_inline_text(c.child("w:sdtContent"), out);
    }
  }
}

// Depth-first in document order. It also descends into each w:p it has just collected, so a
// paragraph nested inside a text box of another paragraph comes right after the paragraph that
// holds it.
void collect_paragraphs(pugi::xml_node node, std::vector<Paragraph>& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (std::strcmp(c.name(), "w:p") == 0) out.push_back(Paragraph{c});
    collect_paragraphs(c, out);
  }
}

// Besides the eight-byte PNG signature, it requires the 24 bytes that reach through the IHDR
// chunk's width and height. png_size reads those at offsets 16 and 20, so its reads stay in range.
bool png_signature(std::string_view bytes) {
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return bytes.size() >= 24 && std::memcmp(bytes.data(), sig, 8) == 0;
}

// Content types for the minimal package of create_empty: defaults for rels, xml and png, and
// overrides for the two WordprocessingML parts create_empty adds.
constexpr const char* EMPTY_CONTENT_TYPES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

// Package relationships that point the office document at word/document.xml; finish_open finds its
// main part the same way.
constexpr const char* EMPTY_PACKAGE_RELS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// The main part's only relationship points to the styles part. styles_root finds it there, and
// add_relationship therefore starts new ids at rId2.
constexpr const char* EMPTY_DOCUMENT_RELS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// An A4 page in twips (11906 by 16838) with one-inch margins of 1440 twips each: body_text_width
// gives 11906 - 1440 - 1440 = 9026, the same as its fallback. The body holds only the final
// section properties, so new paragraphs go before them.
constexpr const char* EMPTY_DOCUMENT =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
    R"(<w:body><w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>)"
    R"(<w:cols w:space="708"/><w:docGrid w:linePitch="360"/></w:sectPr></w:body></w:document>)";

// Default runs use DejaVu Sans at w:sz 20 half-points (10 pt) with Finnish as the language. The
// named styles are the ones set_paragraph_style and set_table_style can find by name, such as
// "heading 1", "List Paragraph" or "Table Grid".
constexpr const char* EMPTY_STYLES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="DejaVu Sans" w:hAnsi="DejaVu Sans" w:cs="DejaVu Sans" w:eastAsia="DejaVu Sans"/>)"
    R"(<w:sz w:val="20"/><w:szCs w:val="20"/><w:lang w:val="fi-FI"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:semiHidden/>)"
    R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
    R"(<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:spacing w:after="240"/></w:pPr><w:rPr><w:sz w:val="48"/><w:szCs w:val="48"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="360" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="200" w:after="80"/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:ind w:left="720"/><w:contextualSpacing/></w:pPr></w:style>)"
    R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>)"
    R"(<w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr></w:style>)"
    R"(</w:styles>)";

}  // namespace

// ---- Package ----------------------------------------------------------------

struct DocxDocument::Impl {
  // One zip entry. Once xml is set, the tree holds the part's content and bytes are no longer
  // current; entries and part_bytes then serialize the tree.
  struct Part {
    // The zip entry name, without a leading slash, such as "word/document.xml".
    std::string name;
    std::string bytes;
    // Zip compression method, taken from the entry on open and 8 (deflate) for added parts; it is
    // passed back unchanged when saving.
    int compression = 8;
    std::unique_ptr<pugi::xml_document> xml;
    // Remembers a parse that failed, so xml() returns null at once instead of parsing again, and
    // the untouched bytes are saved as they came.
    bool parse_failed = false;
  };
  // Zip order is kept and new parts are appended. Part pointers from find or add become invalid
  // when the vector reallocates, but each parsed tree lives behind a unique_ptr, so document
  // pointers survive.
  std::vector<Part> parts;
  std::string main_part = "word/document.xml";
  // The largest wp:docPr id handed out so far; next_drawing_id increments it before returning.
  unsigned drawing_id = 0;

  // Linear and case-sensitive on the exact part name.
  Part* find(const std::string& name) {
    for (Part& p : parts)
      if (p.name == name) return &p;
    return nullptr;
  }
  // Parses on first use and caches the tree. Returns null for a missing part or for one whose
  // bytes are not well-formed XML.
  pugi::xml_document* xml(const std::string& name) {
    Part* p = find(name);
    if (!p || p->parse_failed) return nullptr;
    if (!p->xml) {
      auto doc = std::make_unique<pugi::xml_document>();
      // The bytes are parsed as UTF-8 whatever the part's own declaration says.
      if (!doc->load_buffer(p->bytes.data(), p->bytes.size(), PARSE_FLAGS, pugi::encoding_utf8)) {
        p->parse_failed = true;
        return nullptr;
      }
      p->xml = std::move(doc);
    }
    return p->xml.get();
  }
  // Replacing a part destroys its parsed tree, so every node and document pointer taken from the
  // old tree dangles afterwards.
  Part& add(const std::string& name, std::string bytes) {
    if (Part* p = find(name)) {
      p->bytes = std::move(bytes);
      // The tree is dropped so the next xml() call parses the new bytes.
      p->xml.reset();
      p->parse_failed = false;
      return *p;
    }
    parts.push_back(Part{name, std::move(bytes), 8, nullptr, false});
    return parts.back();
  }
  // The relationships document of a part, created when missing.
  pugi::xml_document* rels(const std::string& source_part) {
    // The rels part name for source_part comes from relationships_part_name.
    std::string name = relationships_part_name(source_part);
    // A missing rels part is created as an empty Relationships element. An existing one that does
    // not parse still yields null, and add_relationship then returns an empty id.
    if (!find(name)) {
      add(name, std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns=")") +
                    REL_NS + R"("/>)");
    }
    return xml(name);
  }
  // The part that owns an XML node.
  std::string part_of(pugi::xml_node node) {
    // Matches the node's document root against each parsed part. Only parsed parts can match, and
    // a node from any other tree, or a null node, is credited to the main part.
    pugi::xml_node root = node.root();
    for (Part& p : parts)
      if (p.xml && p.xml->root() == root) return p.name;
    return main_part;
  }
};

DocxDocument::DocxDocument() : impl_(std::make_unique<Impl>()) {}
DocxDocument::~DocxDocument() = default;


// The regular-file check comes first, so a missing path gets its own message naming the path
// instead of a zip reading error.
std::unique_ptr<DocxDocument> DocxDocument::open(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = "tiedostoa ei löydy: " + path.string();
    return nullptr;
  }
  // Every zip entry is read into memory at once.
  ZipReadResult read = read_zip_entries(path);
  if (!read.ok()) {
    if (error) *error = read.error;
    return nullptr;
  }
  std::unique_ptr<DocxDocument> doc(new DocxDocument());
  // Every entry becomes an unparsed part; its compression method is kept so save writes it back
  // the same way.
  for (ZipEntry& e : read.entries) doc->impl_->parts.push_back(Impl::Part{e.name, std::move(e.data), e.compression, nullptr, false});
  return finish_open(std::move(doc), error);
}

// The same as open, but without the file check, since a bad buffer already fails in the zip
// reader.
std::unique_ptr<DocxDocument> DocxDocument::open_from_memory(std::string_view bytes, std::string* error) {
  ZipReadResult read = read_zip_entries_from_memory(bytes);
  if (!read.ok()) {
    if (error) *error = read.error;
    return nullptr;
  }
  std::unique_ptr<DocxDocument> doc(new DocxDocument());
  for (ZipEntry& e : read.entries) doc->impl_->parts.push_back(Impl::Part{e.name, std::move(e.data), e.compression, nullptr, false});
  return finish_open(std::move(doc), error);
}

// Shared tail of both open functions. It fails with a message when the main part is missing, is
// not XML or has no w:document/w:body, and otherwise sets the main part and the drawing-id
// counter.
std::unique_ptr<DocxDocument> DocxDocument::finish_open(std::unique_ptr<DocxDocument> doc, std::string* error) {
  // The main part is what the package relationships call the office document.
  std::string main = "word/document.xml";
  // When several officeDocument relationships exist, the last one wins.
  if (doc->has_part("_rels/.rels")) {
    for (const auto& rel : doc->relationships(""))
      if (rel.type == REL_OFFICE_DOCUMENT) main = resolve_part_target("", rel.target);
  }
  // When the package has no relationship of that type, the default word/document.xml must itself
  // exist.
  if (!doc->has_part(main)) {
    if (error) *error = "asiakirjan pääosa puuttuu (" + main + ")";
    return nullptr;
  }
  doc->impl_->main_part = main;
  // The main part is parsed here, so main_xml can later dereference it without a check.
  pugi::xml_document* xml = doc->part_xml(main);
  if (!xml) {
    if (error) *error = "asiakirjan XML on virheellinen (" + main + ")";
    return nullptr;
  }
  // A null child of a null node is null, so one test covers both a missing w:document and a
  // missing w:body.
  if (!xml->child("w:document").child("w:body")) {
    if (error) *error = "asiakirjasta puuttuu w:body";
    return nullptr;
  }
  // Drawing ids continue after the largest one in use.
  unsigned max_id = 0;
  // pugixml's XPath compares qualified names as plain strings, so only wp:docPr elements written
  // with the "wp" prefix count. A missing or non-numeric id reads as 0. Example: ids 3 and 7 leave
  // the counter at 7, and the next picture gets 8.
  for (pugi::xpath_node n : xml->select_nodes("//wp:docPr")) max_id = std::max(max_id, n.node().attribute("id").as_uint());
  doc->impl_->drawing_id = max_id;
  return doc;
}

// A fresh package of five parts whose main part keeps the default name word/document.xml; the
// drawing id stays 0, so the first picture gets id 1.
std::unique_ptr<DocxDocument> DocxDocument::create_empty() {
  std::unique_ptr<DocxDocument> doc(new DocxDocument());
  doc->impl_->add("[Content_Types].xml", EMPTY_CONTENT_TYPES);
  doc->impl_->add("_rels/.rels", EMPTY_PACKAGE_RELS);
  doc->impl_->add("word/document.xml", EMPTY_DOCUMENT);
  doc->impl_->add("word/_rels/document.xml.rels", EMPTY_DOCUMENT_RELS);
  doc->impl_->add("word/styles.xml", EMPTY_STYLES);
  // Parses the main part now, since main_xml dereferences it without checking.
  doc->part_xml("word/document.xml");
  return doc;
}

const std::string& DocxDocument::main_part_name() const { return impl_->main_part; }
// Precondition: the main part parsed, as both open paths and create_empty ensure.
pugi::xml_document& DocxDocument::main_xml() { return *impl_->xml(impl_->main_part); }
pugi::xml_node DocxDocument::body() { return main_xml().child("w:document").child("w:body"); }

pugi::xml_document* DocxDocument::part_xml(const std::string& part_name) { return impl_->xml(part_name); }

// nullopt only for a missing part. A parsed part is reserialized, so the bytes include every edit.
std::optional<std::string> DocxDocument::part_bytes(const std::string& part_name) {
  Impl::Part* p = impl_->find(part_name);
  if (!p) return std::nullopt;
  // No declaration is added here, unlike entries; a tree that was parsed with one keeps it.
  if (p->xml) return serialize(*p->xml);
  return p->bytes;
}

// Names come in package order: zip order first, then added parts.
std::vector<std::string> DocxDocument::part_names() const {
  std::vector<std::string> names;
  for (const auto& p : impl_->parts) names.push_back(p.name);
  return names;
}

bool DocxDocument::has_part(const std::string& part_name) const {
  for (const auto& p : impl_->parts)
    if (p.name == part_name) return true;
  return false;
}

// Adds the part or replaces its bytes. Nodes taken from the old tree become invalid.
void DocxDocument::put_part(const std::string& part_name, std::string bytes) { impl_->add(part_name, std::move(bytes)); }

// Returns an empty list when there is no rels part or it does not parse. A missing attribute reads
// as an empty string, so an internal target has an empty target_mode.
std::vector<DocxDocument::Relationship> DocxDocument::relationships(const std::string& source_part) {
  std::vector<Relationship> out;
  std::string name = relationships_part_name(source_part);
  if (!has_part(name)) return out;
  pugi::xml_document* xml = impl_->xml(name);
  if (!xml) return out;
  // Only direct Relationship children of the Relationships root are read.
  for (pugi::xml_node r : xml->child("Relationships").children("Relationship")) {
    out.push_back(Relationship{r.attribute("Id").value(), r.attribute("Type").value(), r.attribute("Target").value(),
                               r.attribute("TargetMode").value()});
  }
  return out;
}

// Returns the new id, or an empty string when the rels part cannot be parsed. No TargetMode is
// written, so the target counts as internal.
std::string DocxDocument::add_relationship(const std::string& source_part, const std::string& type,
                                           const std::string& target) {
  pugi::xml_document* xml = impl_->rels(source_part);
  if (!xml) return {};
  pugi::xml_node root = xml->child("Relationships");
  if (!root) {
    root = xml->append_child("Relationships");
    root.append_attribute("xmlns") = REL_NS;
  }
  // Takes the first free number, so gaps are reused: with rId1 and rId3 present, the new id is
  // rId2.
  int n = 1;
  std::string id;
  for (;; ++n) {
    id = "rId" + std::to_string(n);
    if (!root.find_child_by_attribute("Relationship", "Id", id.c_str())) break;
  }
  pugi::xml_node r = root.append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = type.c_str();
  r.append_attribute("Target") = target.c_str();
  return id;
}

// Empty when the id is unknown or the target is External, since an external target names no part
// in the package.
std::string DocxDocument::related_part(const std::string& source_part, const std::string& relationship_id) {
  for (const auto& rel : relationships(source_part))
    if (rel.id == relationship_id && rel.target_mode != "External") return resolve_part_target(source_part, rel.target);
  return {};
}

// Extensions compare case-insensitively. When the extension is already listed, nothing changes,
// even if its content type differs.
void DocxDocument::add_default_content_type(const std::string& extension, const std::string& content_type) {
  pugi::xml_document* xml = impl_->xml("[Content_Types].xml");
  if (!xml) return;
  pugi::xml_node types = xml->child("Types");
  for (pugi::xml_node d : types.children("Default"))
    if (to_lower(d.attribute("Extension").value()) == to_lower(extension)) return;
  // A new Default goes before the first Override, keeping all Defaults ahead of the Overrides.
  pugi::xml_node first_override = types.child("Override");
  pugi::xml_node d = first_override ? types.insert_child_before("Default", first_override) : types.append_child("Default");
  d.append_attribute("Extension") = extension.c_str();
  d.append_attribute("ContentType") = content_type.c_str();
}

// An existing Override for the part gets its content type replaced, so repeated calls never
// duplicate it.
void DocxDocument::add_override_content_type(const std::string& part_name, const std::string& content_type) {
  pugi::xml_document* xml = impl_->xml("[Content_Types].xml");
  if (!xml) return;
  pugi::xml_node types = xml->child("Types");
  // Override part names are absolute, so "word/header1.xml" becomes "/word/header1.xml"; the
  // comparison is case-sensitive.
  std::string absolute = "/" + part_name;
  for (pugi::xml_node o : types.children("Override")) {
    if (o.attribute("PartName").value() == absolute) {
      o.attribute("ContentType").set_value(content_type.c_str());
      return;
    }
  }
  pugi::xml_node o = types.append_child("Override");
  o.append_attribute("PartName") = absolute.c_str();
  o.append_attribute("ContentType") = content_type.c_str();
}

// An Override for the exact part wins over the Default for its extension. Returns an empty string
// when neither applies or the content-types part cannot be parsed.
std::string DocxDocument::content_type_of(const std::string& part_name) {
  pugi::xml_document* xml = impl_->xml("[Content_Types].xml");
  if (!xml) return {};
  pugi::xml_node types = xml->child("Types");
  std::string absolute = "/" + part_name;
  for (pugi::xml_node o : types.children("Override"))
    if (o.attribute("PartName").value() == absolute) return o.attribute("ContentType").value();
  // The extension after the last dot is lowercased: "word/media/image1.PNG" gives "png". A name
  // with no dot gets "", which matches only a Default whose Extension is empty.
  size_t dot = part_name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : to_lower(part_name.substr(dot + 1));
  for (pugi::xml_node d : types.children("Default"))
    if (to_lower(d.attribute("Extension").value()) == ext) return d.attribute("ContentType").value();
  return {};
}

// Stores the PNG as a new media part, ensures the png default content type, and relates it from
// source_part. Returns the relationship id, or an empty string when the bytes are not a PNG.
static std::string add_image_part_for(DocxDocument& doc, const std::string& source_part, std::string_view png,
                                      std::string* part_name = nullptr) {
  // Bytes are checked only for the signature and length, not decoded.
  if (!png_signature(png)) return {};
  // First free name: with image1.png and image2.png present, the new part is
  // word/media/image3.png.
  int n = 1;
  std::string name;
  for (;; ++n) {
    name = "word/media/image" + std::to_string(n) + ".png";
    if (!doc.has_part(name)) break;
  }
  doc.put_part(name, std::string(png));
  if (part_name) *part_name = name;
  doc.add_default_content_type("png", "image/png");
  // Relative target from the source part's folder (always "word/").
  std::string target = "media/image" + std::to_string(n) + ".png";
  // A source part outside word/ gets an absolute target instead of the relative one.
  if (source_part.rfind("word/", 0) != 0) target = "/" + name;
  return doc.add_relationship(source_part, REL_IMAGE, target);
}

// Relates the image from the main part only; no drawing is created, so the caller has to reference
// the returned id.
std::string DocxDocument::add_image_part(std::string_view png_bytes) {
  return add_image_part_for(*this, impl_->main_part, png_bytes);
}

// Only parsed parts can be found, and any other node is credited to the main part.
std::string DocxDocument::part_of_node(pugi::xml_node node) { return impl_->part_of(node); }

// Pre-increments: after opening a document whose largest id is 5, the first call returns 6.
unsigned DocxDocument::next_drawing_id() { return ++impl_->drawing_id; }

// Saves through a temporary file in the system temp folder and reads it back.
std::optional<std::string> DocxDocument::save_to_memory(std::string* error) {
  static std::atomic<unsigned long> counter{0};
  // The process id plus the atomic counter give each call its own file name, even when threads or
  // processes save at the same time.
  std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                              ("docx_mem_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".docx");
  // save returns an error message, empty on success.
  std::string err = save(tmp);
  if (!err.empty()) {
    if (error) *error = err;
    return std::nullopt;
  }
  std::ifstream in(tmp, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
  return bytes;
}

// Writes every part in the order entries gives.
std::string DocxDocument::save(const std::filesystem::path& path) { return write_zip_entries(path, entries()); }

// Builds one zip entry per part, with [Content_Types].xml first.
std::vector<ZipEntry> DocxDocument::entries() {
  std::vector<ZipEntry> entries;
  entries.reserve(impl_->parts.size());
  // [Content_Types].xml first, as Office writes it.
  std::vector<const Impl::Part*> ordered;
  // A package without a content-types part just has no first entry, and the order of all other
  // parts is kept.
  for (const auto& p : impl_->parts)
    if (p.name == "[Content_Types].xml") ordered.push_back(&p);
  for (const auto& p : impl_->parts)
    if (p.name != "[Content_Types].xml") ordered.push_back(&p);
  for (const Impl::Part* p : ordered) {
    ZipEntry e;
    e.name = p->name;
    e.compression = p->compression;
    // A parsed tree is written even when unchanged, so its formatting may differ from the bytes
    // that were read.
    if (p->xml) {
      // This modifies the tree in place, so the declaration stays for later part_bytes calls.
      ensure_declaration(*p->xml);
      // Only the main part gets the large reserved buffer; other parts grow as needed.
      e.data = serialize(*p->xml, p->name == impl_->main_part ? MAIN_PART_ROOM : 0);
    } else {
      // Unparsed parts, and parts that failed to parse, are copied unchanged.
      e.data = p->bytes;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// ---- Styles -------------------------------------------------------------

static pugi::xml_node styles_root(DocxDocument& doc) {
  // The main part's styles relationship decides the styles part, and the last one wins. Without
  // one, word/styles.xml is assumed.
  std::string part = "word/styles.xml";
  for (const auto& rel : doc.relationships(doc.main_part_name()))
    if (rel.type == REL_STYLES) part = resolve_part_target(doc.main_part_name(), rel.target);
  pugi::xml_document* xml = doc.part_xml(part);
  // A null node is returned when the part is missing or does not parse; children() of a null node
  // is empty, so the lookups below simply find nothing.
  return xml ? xml->child("w:styles") : pugi::xml_node();
}

// Three passes, each taking the first match in document order: exact w:name, then w:name ignoring
// case, then the argument taken as a style id. With the styles of create_empty, "heading 1"
// matches in the first pass, "Heading 1" in the second and "Heading1" in the third. An empty name
// gives nullopt.
std::optional<std::string> style_id_for_name(DocxDocument& doc, std::string_view name) {
  pugi::xml_node styles = styles_root(doc);
  if (!styles || name.empty()) return std::nullopt;
  // Styles without w:name have an empty name and never match here, because empty names are turned
  // away above.
  for (pugi::xml_node s : styles.children("w:style"))
    if (s.child("w:name").attribute("w:val").value() == name) return std::string(s.attribute("w:styleId").value());
  std::string lowered = to_lower(name);
  for (pugi::xml_node s : styles.children("w:style"))
    if (to_lower(s.child("w:name").attribute("w:val").value()) == lowered)
      return std::string(s.attribute("w:styleId").value());
  // In the id pass the argument itself is returned, being equal to the id found.
  for (pugi::xml_node s : styles.children("w:style"))
    if (s.attribute("w:styleId").value() == name) return std::string(name);
  return std::nullopt;
}

// True whenever style_id_for_name finds the style by name or id.
bool has_style(DocxDocument& doc, std::string_view name) { return style_id_for_name(doc, name).has_value(); }

// Returns an empty string for an unknown id, and for a style that has no w:name.
std::string style_name_for_id(DocxDocument& doc, std::string_view style_id) {
  pugi::xml_node styles = styles_root(doc);
  for (pugi::xml_node s : styles.children("w:style"))
    if (s.attribute("w:styleId").value() == style_id) return s.child("w:name").attribute("w:val").value();
  return {};
}

// The type is the w:type value, such as "paragraph", "character" or "table"; a style without
// w:name adds an empty string.
std::vector<std::string> style_names(DocxDocument& doc, std::string_view type) {
  std::vector<std::string> out;
  for (pugi::xml_node s : styles_root(doc).children("w:style"))
    if (s.attribute("w:type").value() == type) out.push_back(s.child("w:name").attribute("w:val").value());
  return out;
}

// ---- Body ---------------------------------------------------------------

bool is_paragraph(pugi::xml_node node) { return node && std::strcmp(node.name(), "w:p") == 0; }
// A null node counts as neither a paragraph nor a table.
bool is_table(pugi::xml_node node) { return node && std::strcmp(node.name(), "w:tbl") == 0; }

// Element children only, and that includes the body's final w:sectPr.
std::vector<pugi::xml_node> body_children(DocxDocument& doc) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = doc.body().first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

// Direct children only: paragraphs inside tables, content controls or text boxes are not returned.
std::vector<Paragraph> child_paragraphs(pugi::xml_node container) {
  std::vector<Paragraph> out;
  for (pugi::xml_node c : container.children("w:p")) out.push_back(Paragraph{c});
  return out;
}

std::vector<Table> child_tables(pugi::xml_node container) {
  std::vector<Table> out;
  for (pugi::xml_node c : container.children("w:tbl")) out.push_back(Table{c});
  return out;
}

// Top-level body paragraphs and tables only.
std::vector<Paragraph> body_paragraphs(DocxDocument& doc) { return child_paragraphs(doc.body()); }
std::vector<Table> body_tables(DocxDocument& doc) { return child_tables(doc.body()); }

// Every paragraph below root, including those inside tables, content controls and text boxes, in
// document order.
std::vector<Paragraph> all_paragraphs(pugi::xml_node root) {
  std::vector<Paragraph> out;
  collect_paragraphs(root, out);
  return out;
}

// Moves node, so it is taken out of its current place. pugixml moves nodes only within one
// document; when it cannot, the result is a null node.
pugi::xml_node insert_node_before(DocxDocument& doc, pugi::xml_node anchor, pugi::xml_node node) {
  // Puts the node right before anchor, inside the anchor's parent.
  if (anchor) return anchor.parent().insert_move_before(node, anchor);
  // With no anchor the node goes at the end of the body, but before the body-level w:sectPr, which
  // must stay last.
  pugi::xml_node body = doc.body();
  if (pugi::xml_node sect = body.child("w:sectPr")) return body.insert_move_before(node, sect);
  return body.append_move(node);
}

// Like insert_node_before, but inserts a deep copy and leaves the source where it is; the source
// may come from another part's tree.
pugi::xml_node copy_node_before(DocxDocument& doc, pugi::xml_node anchor, pugi::xml_node source) {
  if (anchor) return anchor.parent().insert_copy_before(source, anchor);
  pugi::xml_node body = doc.body();
  if (pugi::xml_node sect = body.child("w:sectPr")) return body.insert_copy_before(source, sect);
  return body.append_copy(source);
}

// A null or parentless node is ignored.
void delete_node(pugi::xml_node node) {
  if (node && node.parent()) node.parent().remove_child(node);
}

// Places new elements the same way insert_node_before places moved ones.
static pugi::xml_node new_element_before(DocxDocument& doc, pugi::xml_node anchor, const char* name) {
  if (anchor) return anchor.parent().insert_child_before(name, anchor);
  pugi::xml_node body = doc.body();
  if (pugi::xml_node sect = body.child("w:sectPr")) return body.insert_child_before(name, sect);
  return body.append_child(name);
}

// Returns an empty w:p with no properties.
Paragraph new_paragraph_before(DocxDocument& doc, pugi::xml_node anchor) {
  return Paragraph{new_element_before(doc, anchor, "w:p")};
}

// Builds a table with auto width, header-row and banded-row look flags and an even grid. Each cell
// gets its own dxa width and one empty paragraph, since a cell must end with a paragraph.
static void fill_table(pugi::xml_node tbl, int rows, int cols, int width) {
  rows = std::max(rows, 0);
  cols = std::max(cols, 1);
  pugi::xml_node pr = tbl.append_child("w:tblPr");
  pugi::xml_node w = pr.append_child("w:tblW");
  w.append_attribute("w:w") = "0";
  w.append_attribute("w:type") = "auto";
  pugi::xml_node look = pr.append_child("w:tblLook");
  look.append_attribute("w:val") = "04A0";
  look.append_attribute("w:firstRow") = "1";
  look.append_attribute("w:lastRow") = "0";
  look.append_attribute("w:firstColumn") = "1";
  look.append_attribute("w:lastColumn") = "0";
  look.append_attribute("w:noHBand") = "0";
  look.append_attribute("w:noVBand") = "1";
  // Integer division drops the remainder: 9026 twips over 4 columns gives 2256 each, leaving 2
  // twips unused.
  int col_width = width / cols;
  pugi::xml_node grid = tbl.append_child("w:tblGrid");
  // At least one grid column is always written, because cols was raised to 1 above; rows may be 0.
  for (int c = 0; c < cols; ++c) grid.append_child("w:gridCol").append_attribute("w:w") = col_width;
  for (int r = 0; r < rows; ++r) {
    pugi::xml_node tr = tbl.append_child("w:tr");
    for (int c = 0; c < cols; ++c) {
      pugi::xml_node tc = tr.append_child("w:tc");
      pugi::xml_node tcw = tc.append_child("w:tcPr").append_child("w:tcW");
      tcw.append_attribute("w:w") = col_width;
      tcw.append_attribute("w:type") = "dxa";
      tc.append_child("w:p");
    }
  }
}

// The text width of the final section; 9026 twips (A4 width less two one-inch margins) when there
// is no final section or it has no page width.
static int body_text_width(DocxDocument& doc) {
  int width = section_text_width(final_section(doc));
  return width > 0 ? width : 9026;
}

// Same placement rules as new_paragraph_before; the columns share body_text_width evenly.
Table new_table_before(DocxDocument& doc, pugi::xml_node anchor, int rows, int cols) {
  pugi::xml_node tbl = new_element_before(doc, anchor, "w:tbl");
  fill_table(tbl, rows, cols, body_text_width(doc));
  return Table{tbl};
}

// Appends the paragraph at the end of the body, before the final section properties. An unknown
// style name is skipped and leaves the paragraph unstyled.
Paragraph add_paragraph(DocxDocument& doc, const std::string& text, std::string_view style_name) {
  Paragraph p = new_paragraph_before(doc, pugi::xml_node());
  // set_paragraph_style returns false for an unknown style, and add_paragraph ignores that result.
  if (!style_name.empty()) set_paragraph_style(doc, p, style_name);
  if (!text.empty()) add_run(p, text);
  return p;
}

Table add_table(DocxDocument& doc, int rows, int cols) { return new_table_before(doc, pugi::xml_node(), rows, cols); }

// ---- Paragraphs and runs --------------------------------------------------

std::string paragraph_text(Paragraph p) {
  // Text as a reader sees it: tabs and plain breaks become '\t' and '\n', and deleted text and
  // pictures are left out.
  std::string out;
  append_inline_text(p.node, out);
  return out;
}

// Plain concatenation of every w:t below node, including nested tables, with no tab or break
// characters; merge_row_cells uses it to tell empty paragraphs apart.
std::string all_text_elements(pugi::xml_node node) {
  std::string out;
  for (pugi::xpath_node t : node.select_nodes(".//w:t")) out += t.node().text().get();
  return out;
}

// Direct w:r children only; runs inside hyperlinks, insertions or fields are not returned.
std::vector<Run> paragraph_runs(Paragraph p) {
  std::vector<Run> out;
  for (pugi::xml_node r : p.node.children("w:r")) out.push_back(Run{r});
  return out;
}

// Matches any descendant DrawingML drawing, VML picture or embedded object, with the prefixes
// taken literally.
bool paragraph_has_drawing(Paragraph p) {
  return bool(p.node.select_node(".//w:drawing | .//w:pict | .//w:object"));
}

// Splits the text at control characters: '\n' becomes w:br, '\t' becomes w:tab, and '\r' is
// dropped, so "a\r\nb" gives "a", a break and "b". Empty pieces are skipped.
static void append_text_pieces(pugi::xml_node run, std::string_view text) {
  size_t start = 0;
  auto flush = [&](size_t end) {
    if (end <= start) return;
    std::string piece(text.substr(start, end - start));
    pugi::xml_node t = run.append_child("w:t");
    // xml:space="preserve" is set only when a piece starts or ends with a space or holds a double
    // space, since consumers may collapse that whitespace otherwise. Example: "a\t b" gives w:t
    // "a", w:tab and w:t " b" with preserve.
    if (piece.front() == ' ' || piece.back() == ' ' || piece.find("  ") != std::string::npos)
      t.append_attribute("xml:space") = "preserve";
    t.text().set(piece.c_str());
  };
  // Bytes are scanned one at a time. The three control characters are ASCII, and no byte of a
  // multi-byte UTF-8 sequence can equal them.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The check runs on raw bytes, so any other control characters are written into w:t as they
    // are.
    if (c == '\n' || c == '\t' || c == '\r') {
      flush(i);
      if (c == '\t') run.append_child("w:tab");
      else if (c == '\n') run.append_child("w:br");
      start = i + 1;
    }
  }
  flush(text.size());
}

// Appends a run with no properties after whatever the paragraph already holds.
Run add_run(Paragraph p, std::string_view text) {
  pugi::xml_node r = p.node.append_child("w:r");
  append_text_pieces(r, text);
  return Run{r};
}

// Reads the run the same way paragraph_text reads a paragraph.
std::string run_text(Run r) {
  std::string out;
  append_run_text(r.node, out);
  return out;
}

// Everything but w:rPr is removed, including pictures, tabs and field characters, so the run keeps
// its formatting and gets only the new text.
void set_run_text(Run r, std::string_view text) {
  for (pugi::xml_node c = r.node.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    // The next sibling is taken before removal, since a removed node can no longer be followed.
    if (std::strcmp(c.name(), "w:rPr") != 0) r.node.remove_child(c);
    c = next;
  }
  append_text_pieces(r.node, text);
}

// Keeps only w:pPr: runs, hyperlinks, bookmarks and pictures all go, so the paragraph keeps its
// style and formatting.
void clear_paragraph_content(Paragraph p) {
  for (pugi::xml_node c = p.node.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (std::strcmp(c.name(), "w:pPr") != 0) p.node.remove_child(c);
    c = next;
  }
}

// Creates w:pPr as the first child when missing.
pugi::xml_node paragraph_properties(Paragraph p) { return ensure_properties(p.node, "w:pPr"); }

// Returns false and leaves the paragraph untouched, without even creating w:pPr, when no style
// matches by name or id.
bool set_paragraph_style(DocxDocument& doc, Paragraph p, std::string_view style_name) {
  std::optional<std::string> id = style_id_for_name(doc, style_name);
  if (!id) return false;
  // Overwrites any existing paragraph style.
  pugi::xml_node style = ensure_child(paragraph_properties(p), "w:pStyle", PPR_ORDER);
  set_attr(style, "w:val", *id);
  return true;
}

// A paragraph without a style id reads as "Normal", whatever the styles part holds.
std::string paragraph_style_name(DocxDocument& doc, Paragraph p) {
  std::string id = p.node.child("w:pPr").child("w:pStyle").attribute("w:val").value();
  if (id.empty()) return "Normal";
  std::string name = style_name_for_id(doc, id);
  // An id with no matching style, or whose style has no name, is returned as the id itself.
  return name.empty() ? id : name;
}

// nullopt removes the attribute instead of leaving the old value.
static void set_or_remove(pugi::xml_node node, const char* attr, std::optional<std::string> value) {
  if (value) set_attr(node, attr, *value);
  else node.remove_attribute(attr);
}

// Removes an element with no attributes and no children, so clearing every value leaves no empty
// w:spacing or w:ind behind; the w:pPr stays.
static void drop_if_empty(pugi::xml_node node) {
  if (node && !node.first_attribute() && !node.first_child()) node.parent().remove_child(node);
}

// A nullopt argument removes that side's explicit spacing, so the paragraph falls back to its
// style; passing nullopt does not mean keep.
void set_paragraph_spacing(Paragraph p, std::optional<double> before_pt, std::optional<double> after_pt) {
  pugi::xml_node spacing = ensure_child(paragraph_properties(p), "w:spacing", PPR_ORDER);
  set_or_remove(spacing, "w:before", before_pt ? std::optional(twips_text(*before_pt)) : std::nullopt);
  set_or_remove(spacing, "w:after", after_pt ? std::optional(twips_text(*after_pt)) : std::nullopt);
  // An autospacing flag takes precedence over an explicit value, so it is removed whenever an
  // explicit value is given.
  if (before_pt) spacing.remove_attribute("w:beforeAutospacing");
  if (after_pt) spacing.remove_attribute("w:afterAutospacing");
  drop_if_empty(spacing);
}

// Line spacing as a multiple of single spacing, stored in 240ths with lineRule "auto". nullopt
// removes both attributes, and spacing before and after is left alone.
void set_paragraph_line_spacing(Paragraph p, std::optional<double> multiple) {
  pugi::xml_node spacing = ensure_child(paragraph_properties(p), "w:spacing", PPR_ORDER);
  if (multiple) {
    // Example: 1.15 gives llround(276) = "276", and 1.5 gives "360".
    set_attr(spacing, "w:line", std::to_string(static_cast<long long>(std::llround(*multiple * 240))));
    set_attr(spacing, "w:lineRule", "auto");
  } else {
    spacing.remove_attribute("w:line");
    spacing.remove_attribute("w:lineRule");
  }
  drop_if_empty(spacing);
}

// Sets the left indent and the first-line indent; the right indent is never touched. nullopt for
// left removes w:left.
void set_paragraph_indent(Paragraph p, std::optional<double> left_pt, std::optional<double> first_line_pt) {
  pugi::xml_node ind = ensure_child(paragraph_properties(p), "w:ind", PPR_ORDER);
  // The left indent is stored only as w:left.
  set_or_remove(ind, "w:left", left_pt ? std::optional(twips_text(*left_pt)) : std::nullopt);
  // w:start and both first-line forms are cleared first, so an old value cannot conflict with the
  // new one; firstLine and hanging exclude each other.
  ind.remove_attribute("w:start");
  ind.remove_attribute("w:firstLine");
  ind.remove_attribute("w:hanging");
  // A negative first-line value becomes a hanging indent of its size: -18 pt gives w:hanging of
  // 360 twips, 0 gives w:firstLine "0", and nullopt leaves neither.
  if (first_line_pt) {
    if (*first_line_pt < 0) set_attr(ind, "w:hanging", twips_text(-*first_line_pt));
    else set_attr(ind, "w:firstLine", twips_text(*first_line_pt));
  }
  drop_if_empty(ind);
}

// The value is written as given, such as "center", "right" or "both"; it is not checked.
void set_paragraph_alignment(Paragraph p, std::string_view alignment) {
  pugi::xml_node pr = paragraph_properties(p);
  // An empty alignment removes w:jc, so the style's alignment applies again.
  if (alignment.empty()) {
    pr.remove_child("w:jc");
    return;
  }
  set_attr(ensure_child(pr, "w:jc", PPR_ORDER), "w:val", alignment);
}

// keepNext is an empty element whose presence turns the property on; turning it off removes the
// element.
void set_paragraph_keep_with_next(Paragraph p, bool keep) {
  pugi::xml_node pr = paragraph_properties(p);
  if (keep) ensure_child(pr, "w:keepNext", PPR_ORDER);
  else pr.remove_child("w:keepNext");
}

// nullopt removes the outline level.
void set_paragraph_outline_level(Paragraph p, std::optional<int> level) {
  pugi::xml_node pr = paragraph_properties(p);
  if (!level) {
    pr.remove_child("w:outlineLvl");
    return;
  }
  // Levels are clamped to 0-9, so 12 is stored as 9 and -1 as 0.
  set_attr(ensure_child(pr, "w:outlineLvl", PPR_ORDER), "w:val", std::to_string(std::clamp(*level, 0, 9)));
}

// Creates w:rPr as the first child of the run when missing.
pugi::xml_node run_properties(Run r) { return ensure_properties(r.node, "w:rPr"); }

// On is an element without w:val, which reads as true. Off is w:val="0", which overrides a style
// that turns the property on instead of just inheriting it.
static void set_toggle(pugi::xml_node rpr, const char* name, bool on) {
  pugi::xml_node n = ensure_child(rpr, name, RPR_ORDER);
  // An existing w:val such as "false" or "0" is removed, so turning the property on always works.
  if (on) n.remove_attribute("w:val");
  else set_attr(n, "w:val", "0");
}

// Only the fields that hold a value change; everything else in w:rPr stays as it is.
static void apply_font(pugi::xml_node rpr, const RunFont& font) {
  if (font.name && !font.name->empty()) {
    pugi::xml_node fonts = ensure_child(rpr, "w:rFonts", RPR_ORDER);
    // The one font name goes into all four script slots, so Latin, complex-script and East Asian
    // text all use it.
    for (const char* slot : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"}) set_attr(fonts, slot, *font.name);
    // Theme font attributes take precedence over explicit names, so they are removed, or the theme
    // font would still be shown.
    for (const char* theme : {"w:asciiTheme", "w:hAnsiTheme", "w:cstheme", "w:eastAsiaTheme"}) fonts.remove_attribute(theme);
  }
  if (font.bold) {
    set_toggle(rpr, "w:b", *font.bold);
    set_toggle(rpr, "w:bCs", *font.bold);
  }
  if (font.italic) {
    set_toggle(rpr, "w:i", *font.italic);
    set_toggle(rpr, "w:iCs", *font.italic);
  }
  // Invalid colours such as "#FF0000" or "auto" are ignored; valid ones are stored uppercase.
  if (font.color && is_hex_color(*font.color)) set_attr(ensure_child(rpr, "w:color", RPR_ORDER), "w:val", upper_ascii(*font.color));
  if (font.size_pt) {
    // Sizes are stored in half-points: 10.5 pt gives "21", and 11.25 pt gives llround(22.5) =
    // "23".
    std::string half = std::to_string(static_cast<long long>(std::llround(*font.size_pt * 2)));
    set_attr(ensure_child(rpr, "w:sz", RPR_ORDER), "w:val", half);
    set_attr(ensure_child(rpr, "w:szCs", RPR_ORDER), "w:val", half);
  }
}

// Creates w:rPr when missing.
void set_run_font(Run r, const RunFont& font) { apply_font(run_properties(r), font); }

// Finds the style by name or id as style_id_for_name does. Returns false when the styles part or
// the style is missing.
bool set_style_font(DocxDocument& doc, std::string_view style_name, const RunFont& font) {
  std::optional<std::string> id = style_id_for_name(doc, style_name);
  if (!id) return false;
  pugi::xml_node style = styles_root(doc).find_child_by_attribute("w:style", "w:styleId", id->c_str());
  if (!style) return false;
  // The style's w:rPr is created in STYLE_ORDER when missing, so it lands after w:pPr and before
  // w:tblPr.
  apply_font(ensure_child(style, "w:rPr", STYLE_ORDER), font);
  return true;
}

// An empty type writes a plain line break; "page" or "column" are written as given. The break goes
// at the end of the run.
void add_break(Run r, std::string_view type) {
  pugi::xml_node br = r.node.append_child("w:br");
  if (!type.empty()) br.append_attribute("w:type") = std::string(type).c_str();
}

// Returns (width, height) in pixels from the IHDR fields, read as big-endian 32-bit values; the
// chunk type itself is not checked.
std::optional<std::pair<int, int>> png_size(std::string_view b) {
  if (!png_signature(b)) return std::nullopt;
  auto be32 = [&](size_t at) {
    return (int(static_cast<unsigned char>(b[at])) << 24) | (int(static_cast<unsigned char>(b[at + 1])) << 16) |
           (int(static_cast<unsigned char>(b[at + 2])) << 8) | int(static_cast<unsigned char>(b[at + 3]));
  };
  // Offset 16 holds the width and offset 20 the height.
  return std::make_pair(be32(16), be32(20));
}

// Adds the declaration only when the prefix is not declared yet; a prefix already bound to another
// URI is left alone.
static void ensure_namespace(pugi::xml_node root, const char* prefix, const char* uri) {
  std::string attr = std::string("xmlns:") + prefix;
  if (!root.attribute(attr.c_str())) root.append_attribute(attr.c_str()) = uri;
}

// Appends an inline picture to the run, scaled to the given size in EMU. Returns false for bytes
// that are not a PNG or a drawing that does not parse. media_part, when given, receives the new
// media part name.
bool add_picture(DocxDocument& doc, Run r, std::string_view png_bytes, long long width_emu, long long height_emu,
                 std::string* media_part) {
  // The image is related from the part that owns the run, so a picture in a header gets a
  // relationship in that header's rels part.
  std::string part = doc.part_of_node(r.node);
  std::string rid = add_image_part_for(doc, part, png_bytes, media_part);
  if (rid.empty()) return false;
  // The root element of the run's own part, not always the main document.
  pugi::xml_node root = r.node.root().first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  ensure_namespace(root, "r", R_NS);
  ensure_namespace(root, "wp", WP_NS);
  // The id is used up even when parsing fails below.
  unsigned id = doc.next_drawing_id();
  std::string cx = std::to_string(width_emu), cy = std::to_string(height_emu);
  std::string name = "Picture " + std::to_string(id);
  // The wp and r prefixes rely on the declarations made on the root above, while a and pic are
  // declared inline. The same cx and cy go into both wp:extent and a:ext, so the shown size and
  // the shape size match.
  std::string xml =
      std::string("<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">") + "<wp:extent cx=\"" + cx +
      "\" cy=\"" + cy + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + std::to_string(id) +
      "\" name=\"" + name + "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"" + A_NS +
      "\" noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic xmlns:a=\"" + A_NS +
      "\"><a:graphicData uri=\"" + PIC_NS + "\"><pic:pic xmlns:pic=\"" + PIC_NS +
      "\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"" + rid + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
      "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
      "</a:graphic></wp:inline></w:drawing>";
  // When this parse fails, the image part and its relationship already exist.
  return bool(r.node.append_buffer(xml.data(), xml.size(), PARSE_FLAGS));
}

// Reads the whole file into memory and hands it to add_picture.
bool add_picture_file(DocxDocument& doc, Run r, const std::filesystem::path& png_path, long long width_emu,
                      long long height_emu) {
  // A file that cannot be opened gives false; a readable file that is not a PNG gives false in
  // add_picture.
  std::ifstream in(png_path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return add_picture(doc, r, bytes, width_emu, height_emu);
}

// ---- Tables -----------------------------------------------------------------

std::vector<Row> table_rows(Table t) {
  // Direct w:tr children only; rows wrapped in content controls or custom XML are not returned.
  std::vector<Row> out;
  for (pugi::xml_node r : t.node.children("w:tr")) out.push_back(Row{r});
  return out;
}

// Direct w:tc children only.
std::vector<Cell> row_cells(Row r) {
  std::vector<Cell> out;
  for (pugi::xml_node c : r.node.children("w:tc")) out.push_back(Cell{c});
  return out;
}

// Grid columns a cell covers: a missing, non-numeric or below-1 gridSpan counts as 1.
static int cell_span(pugi::xml_node tc) {
  int span = tc.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1);
  return span < 1 ? 1 : span;
}

// Columns are counted in grid columns, not w:tc elements. With cells spanning 2, 1 and 1, columns
// 0 and 1 give the first cell, 2 the second and 3 the third; out of range gives a null Cell.
Cell table_cell(Table t, int row, int column) {
  std::vector<Row> rows = table_rows(t);
  if (row < 0 || row >= int(rows.size()) || column < 0) return {};
  int position = 0;
  for (Cell c : row_cells(rows[size_t(row)])) {
    int span = cell_span(c.node);
    // The first cell whose span reaches the column wins.
    if (column < position + span) return c;
    position += span;
  }
  return {};
}

// Adds a row at the end of the table and returns it.
Row add_table_row(Table t) {
  std::vector<Row> rows = table_rows(t);
  pugi::xml_node tr;
  // A table without rows gets a bare row with one cell and one empty paragraph, with no
  // properties.
  if (rows.empty()) {
    tr = t.node.append_child("w:tr");
    tr.append_child("w:tc").append_child("w:p");
    return Row{tr};
  }
  // Copies the last row, so row properties and each cell's tcPr (width, span, shading, borders)
  // carry over to the new row.
  tr = t.node.insert_copy_after(rows.back().node, rows.back().node);
  for (Cell c : row_cells(Row{tr})) {
    for (pugi::xml_node ch = c.node.first_child(); ch;) {
      pugi::xml_node next = ch.next_sibling();
      if (std::strcmp(ch.name(), "w:tcPr") != 0) c.node.remove_child(ch);
      ch = next;
    }
    // Each cell ends up with a single empty paragraph, since everything else but w:tcPr was
    // removed.
    c.node.append_child("w:p");
  }
  return Row{tr};
}

// Direct children of the cell only.
std::vector<Paragraph> cell_paragraphs(Cell c) { return child_paragraphs(c.node); }
std::vector<Table> cell_tables(Cell c) { return child_tables(c.node); }

// Appended after the cell's existing content.
Paragraph add_cell_paragraph(Cell c) { return Paragraph{c.node.append_child("w:p")}; }

// A width of 0 or less uses the document's body text width.
Table add_cell_table(DocxDocument& doc, Cell c, int rows, int cols, int width_twips) {
  pugi::xml_node tbl = c.node.append_child("w:tbl");
  fill_table(tbl, rows, cols, width_twips > 0 ? width_twips : body_text_width(doc));
  // A cell must end with a paragraph.
  c.node.append_child("w:p");
  return Table{tbl};
}

// Each creates its properties element as the first child when missing.
pugi::xml_node table_properties(Table t) { return ensure_properties(t.node, "w:tblPr"); }
pugi::xml_node row_properties(Row r) { return ensure_properties(r.node, "w:trPr"); }
pugi::xml_node cell_properties(Cell c) { return ensure_properties(c.node, "w:tcPr"); }

// An unknown style name leaves the table unchanged.
void set_table_style(DocxDocument& doc, Table t, std::string_view style_name) {
  std::optional<std::string> id = style_id_for_name(doc, style_name);
  if (!id) return;
  set_attr(ensure_child(table_properties(t), "w:tblStyle", TBLPR_ORDER), "w:val", *id);
}

// "fixed" keeps column widths as given; "autofit" lets the consumer resize columns to their
// content.
void set_table_fixed_layout(Table t, bool fixed) {
  set_attr(ensure_child(table_properties(t), "w:tblLayout", TBLPR_ORDER), "w:type", fixed ? "fixed" : "autofit");
}

// A positive width is stored in twips; zero or less is stored as 0 with type "auto".
void set_table_width(Table t, int twips) {
  pugi::xml_node w = ensure_child(table_properties(t), "w:tblW", TBLPR_ORDER);
  set_attr(w, "w:w", std::to_string(std::max(twips, 0)));
  // The type follows the original argument, so -5 gives w:w "0" and type "auto".
  set_attr(w, "w:type", twips > 0 ? "dxa" : "auto");
}

void set_table_alignment(Table t, std::string_view alignment) {
  set_attr(ensure_child(table_properties(t), "w:jc", TBLPR_ORDER), "w:val", alignment);
}

// Replaces the whole grid with one gridCol per entry; cell widths (w:tcW) are not changed.
void set_table_column_widths(Table t, const std::vector<int>& twips) {
  pugi::xml_node grid = t.node.child("w:tblGrid");
  if (!grid) {
    pugi::xml_node pr = table_properties(t);
    // A new grid goes right after w:tblPr, created when missing, matching the schema order of
    // properties, grid, then rows.
    grid = t.node.insert_child_after("w:tblGrid", pr);
  }
  while (grid.first_child()) grid.remove_child(grid.first_child());
  // An empty list leaves an empty w:tblGrid.
  for (int w : twips) grid.append_child("w:gridCol").append_attribute("w:w") = w;
}

// edge is the element name without prefix, such as "top" or "insideH"; size_eighths is in eighths
// of a point, so 4 gives a half-point line.
void set_table_border(Table t, std::string_view edge, std::string_view value, int size_eighths,
                      std::string_view color) {
  pugi::xml_node borders = ensure_child(table_properties(t), "w:tblBorders", TBLPR_ORDER);
  std::string name = "w:" + std::string(edge);
  pugi::xml_node e = ensure_child(borders, name.c_str(), BORDER_ORDER);
  set_attr(e, "w:val", value);
  // A removed border keeps only its w:val, and any old size, space and colour go.
  if (value == "nil" || value == "none") {
    e.remove_attribute("w:sz");
    e.remove_attribute("w:space");
    e.remove_attribute("w:color");
    return;
  }
  set_attr(e, "w:sz", std::to_string(size_eighths));
  set_attr(e, "w:space", "0");
  // An empty colour becomes "auto"; other colours are uppercased but not validated.
  set_attr(e, "w:color", color.empty() ? std::string("auto") : upper_ascii(color));
}

// Sets default cell margins for the whole table, in twips.
void set_table_cell_margins(Table t, std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                            std::optional<int> right) {
  pugi::xml_node mar = ensure_child(table_properties(t), "w:tblCellMar", TBLPR_ORDER);
  std::pair<const char*, std::optional<int>> edges[] = {{"w:top", top}, {"w:left", left}, {"w:bottom", bottom}, {"w:right", right}};
  for (auto& [name, value] : edges) {
    // nullopt leaves that edge as it is; unlike the paragraph spacing setters, nothing is removed.
    if (!value) continue;
    pugi::xml_node e = ensure_child(mar, name, BORDER_ORDER);
    set_attr(e, "w:w", std::to_string(*value));
    set_attr(e, "w:type", "dxa");
  }
}

// Writes a fixed width in twips (type dxa), replacing any percentage or auto width.
void set_cell_width_twips(Cell c, int twips) {
  pugi::xml_node w = ensure_child(cell_properties(c), "w:tcW", TCPR_ORDER);
  set_attr(w, "w:w", std::to_string(twips));
  set_attr(w, "w:type", "dxa");
}

// Sets a cell's background colour.
void set_cell_fill(Cell c, std::string_view color) {
  pugi::xml_node shd = ensure_child(cell_properties(c), "w:shd", TCPR_ORDER);
  // An existing pattern and pattern colour are kept, and only the fill is replaced; "clear" means
  // a plain fill with no pattern.
  if (!shd.attribute("w:val")) set_attr(shd, "w:val", "clear");
  if (!shd.attribute("w:color")) set_attr(shd, "w:color", "auto");
  set_attr(shd, "w:fill", upper_ascii(color));
}

// The value is written as given, such as "top", "center" or "bottom".
void set_cell_vertical_alignment(Cell c, std::string_view alignment) {
  set_attr(ensure_child(cell_properties(c), "w:vAlign", TCPR_ORDER), "w:val", alignment);
}

// Sets one edge of the cell's own margins, in twips; edge is an element name without prefix, such
// as "left".
void set_cell_margin(Cell c, std::string_view edge, int twips) {
  pugi::xml_node mar = ensure_child(cell_properties(c), "w:tcMar", TCPR_ORDER);
  std::string name = "w:" + std::string(edge);
  pugi::xml_node e = ensure_child(mar, name.c_str(), BORDER_ORDER);
  set_attr(e, "w:w", std::to_string(twips));
  set_attr(e, "w:type", "dxa");
}

// Merges the cells covering grid columns first to last into the leftmost of them and returns it,
// or a null Cell when none overlap.
Cell merge_row_cells(Row r, int first, int last) {
  // Reversed bounds are swapped, so (3, 1) merges the same cells as (1, 3).
  if (last < first) std::swap(first, last);
  std::vector<Cell> cells = row_cells(r);
  Cell target;
  int span = 0, width = 0, position = 0;
  std::vector<Cell> absorbed;
  for (Cell c : cells) {
    int s = cell_span(c.node);
    int begin = position, end = position + s - 1;
    position += s;
    // Any cell that overlaps the range is taken in whole, so a range that cuts through a spanning
    // cell grows to cover it. Example: with spans 1, 2 and 1, merging columns 0-1 takes the first
    // two cells and gives a span of 3.
    if (end < first || begin > last) continue;
    span += s;
    // Widths are summed from w:tcW whatever its type; a cell without one adds 0.
    width += c.node.child("w:tcPr").child("w:tcW").attribute("w:w").as_int(0);
    // The leftmost overlapping cell becomes the target and keeps its own properties and content.
    if (!target) target = c;
    else absorbed.push_back(c);
  }
  if (!target) return {};
  for (Cell c : absorbed) {
    for (pugi::xml_node ch = c.node.first_child(); ch;) {
      pugi::xml_node next = ch.next_sibling();
      // Only tables and paragraphs with text move into the target; empty paragraphs, properties
      // and other children are dropped with the absorbed cell.
      bool content = std::strcmp(ch.name(), "w:tbl") == 0 ||
                     (std::strcmp(ch.name(), "w:p") == 0 && !all_text_elements(ch).empty());
      // Moved content goes after the target's existing content.
      if (content) target.node.append_move(ch);
      ch = next;
    }
    // Absorbed cells are removed from the row.
    r.node.remove_child(c.node);
  }
  pugi::xml_node pr = cell_properties(target);
  // gridSpan is written only when more than one column is covered, so merging a single unspanned
  // cell adds nothing.
  if (span > 1) set_attr(ensure_child(pr, "w:gridSpan", TCPR_ORDER), "w:val", std::to_string(span));
  // A summed width of 0 leaves the target's own width unchanged.
  if (width > 0) set_cell_width_twips(target, width);
  return target;
}

// The height is in twips, and rule is written as given, such as "atLeast" or "exact".
void set_row_height(Row r, int twips, std::string_view rule) {
  pugi::xml_node h = ensure_child(row_properties(r), "w:trHeight", TRPR_ORDER);
  set_attr(h, "w:val", std::to_string(twips));
  set_attr(h, "w:hRule", rule);
}

// cantSplit is an empty element whose presence stops the row breaking across pages; turning it off
// removes the element.
void set_row_cant_split(Row r, bool cant_split) {
  pugi::xml_node pr = row_properties(r);
  if (cant_split) ensure_child(pr, "w:cantSplit", TRPR_ORDER);
  else pr.remove_child("w:cantSplit");
}

// A row marked with tblHeader repeats at the top of each page the table spans.
void set_row_header(Row r, bool repeat) {
  pugi::xml_node pr = row_properties(r);
  if (repeat) ensure_child(pr, "w:tblHeader", TRPR_ORDER);
  else pr.remove_child("w:tblHeader");
}

// ---- Sections ---------------------------------------------------------------

std::vector<Section> document_sections(DocxDocument& doc) {
  // Sections in document order: each paragraph-level w:sectPr ends a section, and the body's own
  // w:sectPr, being last, ends the final one.
  std::vector<Section> out;
  for (pugi::xpath_node n : doc.body().select_nodes(".//w:sectPr")) {
    pugi::xml_node s = n.node();
    // Only section properties of paragraphs and of the body (not revisions).
    std::string_view parent = s.parent().name();
    // The parent check also skips any w:sectPr held inside another element, such as a revision
    // record.
    if (parent == "w:pPr" || parent == "w:body") out.push_back(Section{s});
  }
  return out;
}

// Wraps a null node when the body has no final section properties, and section_text_width then
// returns 0.
Section final_section(DocxDocument& doc) { return Section{doc.body().child("w:sectPr")}; }

// Values are in twips. A missing attribute reads as 0, and orientation is empty when not set.
PageSetup section_page_setup(Section s) {
  PageSetup setup;
  pugi::xml_node sz = s.node.child("w:pgSz");
  setup.width = sz.attribute("w:w").as_int(0);
  setup.height = sz.attribute("w:h").as_int(0);
  // An orientation left unset reads as an empty string.
  setup.orientation = sz.attribute("w:orient").value();
  pugi::xml_node m = s.node.child("w:pgMar");
  setup.top = m.attribute("w:top").as_int(0);
  setup.right = m.attribute("w:right").as_int(0);
  setup.bottom = m.attribute("w:bottom").as_int(0);
  setup.left = m.attribute("w:left").as_int(0);
  setup.header = m.attribute("w:header").as_int(0);
  setup.footer = m.attribute("w:footer").as_int(0);
  setup.gutter = m.attribute("w:gutter").as_int(0);
  return setup;
}

// Writes the page size in twips; width and height are never swapped for landscape, so the caller
// passes them in the order wanted.
void set_section_page_size(Section s, int width_twips, int height_twips, std::string_view orientation) {
  pugi::xml_node sz = ensure_child(s.node, "w:pgSz", SECTPR_ORDER);
  set_attr(sz, "w:w", std::to_string(width_twips));
  set_attr(sz, "w:h", std::to_string(height_twips));
  // w:orient is written only for a non-portrait value, since portrait is the default when it is
  // absent.
  if (!orientation.empty() && orientation != "portrait") set_attr(sz, "w:orient", orientation);
  else sz.remove_attribute("w:orient");
}

// edge is an attribute name without prefix, such as "top", "header" or "gutter"; the value is in
// twips.
void set_section_margin(Section s, std::string_view edge, int twips) {
  pugi::xml_node m = ensure_child(s.node, "w:pgMar", SECTPR_ORDER);
  std::string name = "w:" + std::string(edge);
  set_attr(m, name.c_str(), std::to_string(twips));
}

// Text width in twips: page width minus left margin, right margin and gutter.
int section_text_width(Section s) {
  if (!s) return 0;
  PageSetup p = section_page_setup(s);
  if (p.width <= 0) return 0;
  // Floored at 0. Example: 11906 - 1440 - 1440 - 0 = 9026; a missing page width gives 0.
  return std::max(0, p.width - p.left - p.right - p.gutter);
}

// Returns the root element (w:hdr or w:ftr) of the header or footer part the section uses for
// type. type is "default", "first" or "even".
static pugi::xml_node reference_root(DocxDocument& doc, Section s, const char* element, std::string_view type) {
  for (pugi::xml_node ref : s.node.children(element)) {
    std::string_view t = ref.attribute("w:type").value();
    // A reference without w:type counts as the default one.
    if (t.empty()) t = "default";
    if (t != type) continue;
    // Only the first reference of the type is followed; an unknown id or an external target gives
    // a null node.
    std::string part = doc.related_part(doc.main_part_name(), ref.attribute("r:id").value());
    if (part.empty()) return {};
    pugi::xml_document* xml = doc.part_xml(part);
    if (!xml) return {};
    // Skips the declaration and comments to reach the root element.
    for (pugi::xml_node c = xml->first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) return c;
  }
  return {};
}

// Null when the section has no reference of that type or its part cannot be read.
pugi::xml_node section_header(DocxDocument& doc, Section s, std::string_view type) {
  return reference_root(doc, s, "w:headerReference", type);
}

pugi::xml_node section_footer(DocxDocument& doc, Section s, std::string_view type) {
  return reference_root(doc, s, "w:footerReference", type);
}

// Every header and footer part the main part relates to, whether or not a section still refers to
// it; parts that fail to parse are skipped.
std::vector<pugi::xml_node> header_footer_roots(DocxDocument& doc) {
  std::vector<pugi::xml_node> out;
  for (const auto& rel : doc.relationships(doc.main_part_name())) {
    // Other relationship types, such as styles or images, are skipped.
    if (rel.type != REL_HEADER && rel.type != REL_FOOTER) continue;
    pugi::xml_document* xml = doc.part_xml(resolve_part_target(doc.main_part_name(), rel.target));
    if (!xml) continue;
    for (pugi::xml_node c = xml->first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) out.push_back(c);
  }
  return out;
}

// Creates a new header or footer part with one empty paragraph, relates it from the main part, and
// points the section's reference of type at it; returns the new root element.
static pugi::xml_node add_header_footer(DocxDocument& doc, Section s, std::string_view type, bool header) {
  const char* kind = header ? "header" : "footer";
  int n = 1;
  std::string name;
  // First free name: with header1.xml and header2.xml present, the new part is word/header3.xml.
  for (;; ++n) {
    name = std::string("word/") + kind + std::to_string(n) + ".xml";
    if (!doc.has_part(name)) break;
  }
  std::string root = header ? "w:hdr" : "w:ftr";
  // The w, r and wp namespaces are declared up front so paragraphs and pictures added later
  // resolve their prefixes.
  doc.put_part(name, std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><)") + root +
                         " xmlns:w=\"" + W_NS + "\" xmlns:r=\"" + R_NS + "\" xmlns:wp=\"" + WP_NS + "\"><w:p/></" +
                         root + ">");
  // Without this override the part would fall back to the generic xml content type of the Default.
  doc.add_override_content_type(
      name, std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") + kind + "+xml");
  // Relative target, resolved from the main part's folder.
  std::string target = std::string(kind) + std::to_string(n) + ".xml";
  std::string rid = doc.add_relationship(doc.main_part_name(), header ? REL_HEADER : REL_FOOTER, target);
  const char* element = header ? "w:headerReference" : "w:footerReference";
  // Replace an existing reference of the same type.
  for (pugi::xml_node ref = s.node.child(element); ref;) {
    // The next sibling is taken before removal, since a removed reference can no longer be
    // followed.
    pugi::xml_node next = ref.next_sibling(element);
    std::string_view t = ref.attribute("w:type").value();
    // Only the reference goes; the old part stays in the package together with its relationship.
    if (t == type || (t.empty() && type == "default")) s.node.remove_child(ref);
    ref = next;
  }
  // ensure_child returns an existing reference of another type when one is left. A newly created
  // reference has no r:id and is used directly, placed in schema order, with header references
  // before footer references.
  pugi::xml_node ref = ensure_child(s.node, element, SECTPR_ORDER);
  if (ref.attribute("r:id")) {  // another type exists: add a new one next to it
    ref = s.node.insert_child_before(element, ref);
  }
  set_attr(ref, "w:type", type);
  set_attr(ref, "r:id", rid);
  // Parses the new part and returns its root, or a null node when it cannot be parsed.
  pugi::xml_document* xml = doc.part_xml(name);
  return xml ? xml->child(root.c_str()) : pugi::xml_node();
}

pugi::xml_node add_section_header(DocxDocument& doc, Section s, std::string_view type) {
  return add_header_footer(doc, s, type, true);
}

pugi::xml_node add_section_footer(DocxDocument& doc, Section s, std::string_view type) {
  return add_header_footer(doc, s, type, false);
}

}  // namespace quor
