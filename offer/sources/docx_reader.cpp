// WordprocessingML reader: the paragraphs of the main document part.
#include <pugixml.hpp>

#include "offer/sources/extract.h"
#include "offer/sources/ooxml_xml.h"
#include "offer/sources/unicode.h"
#include "offer/sources/zip_archive.h"

namespace quor {

namespace {

constexpr int W = 0;
constexpr int REL = 1;

// The main part's name: word/document.xml, or, for packages that store it
// elsewhere, the target of the package's officeDocument relationship.
std::optional<std::string> main_document_part(ZipArchive& zip, bool& over) {
  if (auto name = zip.find("word/document.xml")) return name;
  auto rels = zip.read("_rels/.rels", &over);
  if (!rels) return std::nullopt;
  pugi::xml_document doc;
  XmlParse parsed = parse_xml_in_place(doc, *rels);
  over = over || parsed.too_large;
  if (!parsed) return std::nullopt;
  std::optional<std::string> target;
  NamespaceIds ids = {{NS_PACKAGE_RELATIONSHIPS, REL}};
  walk_xml(
      doc, ids,
      [&](const pugi::xml_node& node, int ns, std::string_view local) {
        if (ns == REL && local == "Relationship" && !target) {
          std::string_view type = node.attribute("Type").value();
          if (ends_with(type, "/officeDocument")) {
            std::string_view t = node.attribute("Target").value();
            while (!t.empty() && t.front() == '/') t.remove_prefix(1);
            if (!t.empty()) target = std::string(t);
          }
        }
        return true;
      },
      [](const pugi::xml_node&, int, std::string_view) {});
  if (!target) return std::nullopt;
  return zip.find(*target);
}

std::string read_docx(const std::string& path, size_t max_text_bytes, bool& over) {
  auto zip = ZipArchive::open(path, OFFICE_ZIP_LIMITS);
  if (!zip) return {};
  auto part = main_document_part(*zip, over);
  if (!part) return {};
  auto xml = zip->read(*part, &over);
  if (!xml) return {};
  pugi::xml_document doc;
  XmlParse parsed = parse_xml_in_place(doc, *xml);
  over = over || parsed.too_large;
  if (!parsed) return {};
  NamespaceIds ids = {{NS_WORDPROCESSINGML, W}, {NS_WORDPROCESSINGML_STRICT, W}};
  std::vector<std::string> lines;
  size_t total = 0;
  if (!collect_paragraph_lines(doc, ids, W, lines, total, max_text_bytes)) {
    over = true;
    return {};
  }
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return make_valid_utf8(out);
}

}  // namespace

std::string extract_docx_text(const std::string& path, size_t max_text_bytes, bool* too_large) {
  bool over = false;
  std::string text;
  try {
    text = read_docx(path, max_text_bytes, over);
  } catch (...) {
    text.clear();
  }
  if (too_large) *too_large = over;
  return over ? std::string() : text;
}

}  // namespace quor
