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
  // The usual location is tried first, so _rels/.rels is parsed only for packages that put the
  // main part elsewhere.
  if (auto name = zip.find("word/document.xml")) return name;
  pugi::xml_document doc;
  std::string rels;
  if (!read_xml_part(zip, "_rels/.rels", doc, rels, over)) return std::nullopt;
  std::optional<std::string> target;
  NamespaceIds ids = {{NS_PACKAGE_RELATIONSHIPS, REL}};
  walk_xml(
      doc, ids,
      [&](const pugi::xml_node& node, int ns, std::string_view local) {
        // Only the first officeDocument relationship counts; once target is set, later
        // relationships are passed over.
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
  // No relationship, or a target the archive lacks, gives nullopt, and read_docx then returns ""
  // without marking the document as too large.
  if (!target) return std::nullopt;
  return zip.find(*target);
}

std::string read_docx(const std::string& path, size_t max_text_bytes, bool& over) {
  auto zip = ZipArchive::open(path, OFFICE_ZIP_LIMITS);
  if (!zip) return {};
  auto part = main_document_part(*zip, over);
  if (!part) return {};
  pugi::xml_document doc;
  std::string xml;
  if (!read_xml_part(*zip, *part, doc, xml, over)) return {};
  // The transitional and strict namespaces share the id W, so either kind of document is read by
  // the same walk.
  NamespaceIds ids = {{NS_WORDPROCESSINGML, W}, {NS_WORDPROCESSINGML_STRICT, W}};
  std::vector<std::string> lines;
  size_t total = 0;
  // A false result means the paragraphs would pass max_text_bytes: the document is refused, and
  // refusing_reader turns over into "" and *too_large.
  if (!collect_paragraph_lines(doc, ids, W, lines, total, max_text_bytes)) {
    over = true;
    return {};
  }
  return join_text_lines(lines);
}

}  // namespace

std::string extract_docx_text(const std::string& path, size_t max_text_bytes, bool* too_large) {
  // Exceptions from opening the archive or parsing XML are caught by refusing_reader and give "".
  return detail::refusing_reader([&](bool& over) { return read_docx(path, max_text_bytes, over); }, too_large);
}

}  // namespace quor
