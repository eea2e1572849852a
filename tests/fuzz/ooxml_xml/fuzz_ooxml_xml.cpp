// Fuzzes the Office XML layer on bare XML parts: the bounds scan, the
// parser options, the namespace-aware iterative walk with its
// markup-compatibility rules and the paragraph collection.
#include <cstdint>
#include <string>
#include <vector>

#include "offer/sources/ooxml_xml.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  quor::XmlShape shape = quor::measure_xml(bytes);
  pugi::xml_document doc;
  if (!quor::parse_xml_in_place(doc, bytes)) return 0;
  const quor::NamespaceIds ids = {{quor::NS_WORDPROCESSINGML, 0}, {quor::NS_WORDPROCESSINGML_STRICT, 0},
                                  {quor::NS_DRAWINGML, 1}, {quor::NS_SPREADSHEETML, 2}};
  // The walk pairs every enter with a leave.
  long open = 0;
  size_t elements = 0;
  quor::walk_xml(
      doc, ids,
      [&](const pugi::xml_node&, int, std::string_view) {
        ++open;
        ++elements;
        return true;
      },
      [&](const pugi::xml_node&, int, std::string_view) { --open; });
  if (open != 0) std::abort();
  // The scan's count is an upper bound of what the parser built.
  if (elements > shape.elements) std::abort();
  for (int ns : {0, 1}) {
    std::vector<std::string> lines;
    size_t total = 0;
    quor::collect_paragraph_lines(doc, ids, ns, lines, total, quor::fuzz::FUZZ_TEXT_LIMIT);
  }
  return 0;
}
