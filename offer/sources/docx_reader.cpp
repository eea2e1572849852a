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
std::optional<std::string> main_document_part(ZipArchive& zip) {
  if (auto name = zip.find("word/document.xml")) return name;
  auto rels = zip.read("_rels/.rels");
  if (!rels) return std::nullopt;
  pugi::xml_document doc;
  if (!parse_xml_in_place(doc, *rels)) return std::nullopt;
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

}  // namespace

std::string extract_docx_text(const std::string& path, size_t max_text_bytes) {
  try {
    auto zip = ZipArchive::open(path);
    if (!zip) return {};
    auto part = main_document_part(*zip);
    if (!part) return {};
    auto xml = zip->read(*part);
    if (!xml) return {};
    pugi::xml_document doc;
    if (!parse_xml_in_place(doc, *xml)) return {};
    NamespaceIds ids = {{NS_WORDPROCESSINGML, W}, {NS_WORDPROCESSINGML_STRICT, W}};
    std::vector<std::string> lines;
    size_t total = 0;
    if (!collect_paragraph_lines(doc, ids, W, lines, total, max_text_bytes)) return {};
    return join_text_lines(lines);
  } catch (...) {
    return {};
  }
}

}  // namespace quor
