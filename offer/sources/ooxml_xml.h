// XML parts of Office Open XML packages, read safely and namespace-aware.
// Parsing never loads a DTD or an external entity; only the five predefined
// entities and character references are expanded. The walk is iterative, so
// deeply nested hostile input cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "offer/sources/zip_archive.h"

namespace quor {

// Namespace URIs of the parts we read: the Transitional form first, then the
// ISO Strict form of the same vocabulary.
inline constexpr std::string_view NS_WORDPROCESSINGML =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view NS_WORDPROCESSINGML_STRICT =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view NS_DRAWINGML =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view NS_DRAWINGML_STRICT = "http://purl.oclc.org/ooxml/drawingml/main";
inline constexpr std::string_view NS_SPREADSHEETML =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view NS_SPREADSHEETML_STRICT =
    "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view NS_PACKAGE_RELATIONSHIPS =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view NS_MARKUP_COMPATIBILITY =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// Bounds on one XML part. The parse tree of a part costs several times the
// part's bytes (about 64 bytes per element or text node, 40 per
// attribute), so the tree a part would build is estimated from its bytes
// before parsing, and a part that would pass a bound is refused unparsed.
inline constexpr size_t MAX_XML_PART_BYTES = size_t{64} << 20;   // one part, uncompressed
inline constexpr size_t MAX_XML_TREE_BYTES = size_t{256} << 20;  // its estimated parse tree
inline constexpr size_t MAX_XML_DEPTH = 256;                     // element nesting

// How the readers open Office packages: no part larger than an XML part
// may be.
inline constexpr ZipLimits OFFICE_ZIP_LIMITS = {100000, MAX_XML_PART_BYTES, std::uint64_t{256} << 20};

// The shape of an XML text as a quick scan sees it, for the bounds above:
// counts are upper bounds (comments, CDATA and processing instructions
// are skipped; markup in attribute values is not looked into).
struct XmlShape {
  size_t elements = 0;
  size_t attributes = 0;
  size_t max_depth = 0;
  // The parse tree's estimated size in bytes, the text included.
  size_t tree_bytes(size_t text_bytes) const { return text_bytes + elements * 128 + attributes * 40; }
};
XmlShape measure_xml(std::string_view text);

struct XmlParse {
  bool ok = false;
  bool too_large = false;  // refused for a bound, not for being malformed
  explicit operator bool() const { return ok; }
};

// Parses bytes in place (the document points into them: keep them alive).
// Whitespace-only text that is an element's only content is kept, so a
// text run holding a single blank is not lost. Fails on malformed XML and,
// marked too_large, on a part past the bounds above.
XmlParse parse_xml_in_place(pugi::xml_document& doc, std::string& bytes);

// Reads the part of the package and parses it into doc; bytes holds the
// text the document points into. False when the part is absent, damaged or
// malformed; over is set when it was refused for a bound.
bool read_xml_part(ZipArchive& zip, const std::string& name, pugi::xml_document& doc, std::string& bytes,
                   bool& over);

// The lines joined with line feeds.
std::string join_lines(const std::vector<std::string>& lines);

// Namespace ids the caller cares about: each URI is mapped to a small id;
// other namespaces resolve to -1.
using NamespaceIds = std::vector<std::pair<std::string_view, int>>;

// Walks the elements of doc in document order, resolving each element's
// namespace from the xmlns declarations in scope. Calls
//   bool enter(const pugi::xml_node&, int ns, std::string_view local)
//   void leave(const pugi::xml_node&, int ns, std::string_view local)
// enter returns false to skip the element's content (leave still follows).
// The Fallback branch of a markup-compatibility AlternateContent is skipped
// when a Choice branch precedes it, so content is not read twice.
template <typename Enter, typename Leave>
void walk_xml(const pugi::xml_document& doc, const NamespaceIds& ids, Enter&& enter,
              Leave&& leave);

// The concatenated text and CDATA children of an element.
void append_element_text(const pugi::xml_node& node, std::string& out);

// Appends one line per paragraph element (namespace id ns, local name
// "p") that has text elements ("t") among its descendants: their texts
// concatenated, trimmed, kept when not empty. Lines stand in the order the
// paragraphs open, so a paragraph holding nested paragraphs comes first,
// carrying their text too, and each nested paragraph follows with its own.
// Text is carried up at most MAX_CARRIED_PARAGRAPH_DEPTH levels, so hostile
// nesting cannot multiply the text. Returns false (and stops) once the
// lines hold more than max_bytes in all.
inline constexpr size_t MAX_CARRIED_PARAGRAPH_DEPTH = 8;
bool collect_paragraph_lines(const pugi::xml_document& doc, const NamespaceIds& ids, int ns,
                             std::vector<std::string>& lines, size_t& total_bytes,
                             size_t max_bytes);

// The lines joined by line breaks, invalid UTF-8 replaced.
std::string join_text_lines(const std::vector<std::string>& lines);

namespace detail {

class NamespaceScope {
 public:
  explicit NamespaceScope(const NamespaceIds& ids) : ids_(ids) {}
  // Pushes the xmlns declarations of node; returns how many were pushed.
  size_t push(const pugi::xml_node& node);
  void pop(size_t count);
  // Namespace id and local name of an element.
  std::pair<int, std::string_view> resolve(const pugi::xml_node& node);
  static constexpr int MC = -2;  // markup compatibility, always recognized

 private:
  int id_of(std::string_view uri) const;
  const NamespaceIds& ids_;
  std::vector<std::pair<std::string_view, int>> bindings_;  // prefix -> id
  std::string_view cached_prefix_;
  int cached_id_ = -1;
  bool cache_valid_ = false;
};

}  // namespace detail

template <typename Enter, typename Leave>
void walk_xml(const pugi::xml_document& doc, const NamespaceIds& ids, Enter&& enter,
              Leave&& leave) {
  detail::NamespaceScope scope(ids);
  struct Frame {
    pugi::xml_node node;
    int ns;
    std::string_view local;
    size_t bindings;
    bool saw_choice;  // an mc:Choice child has been seen (for AlternateContent)
  };
  std::vector<Frame> stack;
  pugi::xml_node cur = doc.first_child();
  while (cur) {
    if (cur.type() == pugi::node_element) {
      size_t pushed = scope.push(cur);
      auto [ns, local] = scope.resolve(cur);
      bool skip = false;
      if (ns == detail::NamespaceScope::MC && !stack.empty()) {
        Frame& parent = stack.back();
        if (local == "Choice") {
          // Only the first Choice is read; later ones are alternatives.
          skip = parent.saw_choice;
          parent.saw_choice = true;
        } else if (local == "Fallback") {
          skip = parent.saw_choice;
        }
      }
      if (skip) {
        scope.pop(pushed);
      } else if (enter(cur, ns, local) && cur.first_child()) {
        stack.push_back({cur, ns, local, pushed, false});
        cur = cur.first_child();
        continue;
      } else {
        leave(cur, ns, local);
        scope.pop(pushed);
      }
    }
    // Next node: a sibling, else climb out of finished elements.
    while (!cur.next_sibling()) {
      if (stack.empty()) return;
      Frame frame = stack.back();
      stack.pop_back();
      leave(frame.node, frame.ns, frame.local);
      scope.pop(frame.bindings);
      cur = frame.node;
    }
    cur = cur.next_sibling();
  }
}

}  // namespace quor
