/*
 * Reads XML parts of an OOXML zip under size limits and pulls paragraph text out of them.
 * measure_xml pre-scans the raw bytes for element, attribute and depth counts, so
 * parse_xml_in_place can refuse oversized or overly deep parts before pugixml builds a tree inside
 * the same buffer. read_xml_part chains the zip read with that guard. collect_paragraph_lines
 * walks a parsed document and turns each p element of one namespace into a trimmed line of its t
 * texts, under a byte budget the caller owns. detail::NamespaceScope keeps a stack of xmlns
 * bindings and resolves element prefixes to namespace ids, with a one-entry cache.
 */
#include "offer/sources/ooxml_xml.h"

#include <algorithm>
#include <cstring>

#include "offer/sources/unicode.h"

namespace quor {

XmlShape measure_xml(std::string_view text) {
  XmlShape shape;
  size_t depth = 0;
  size_t i = 0;
  const size_t n = text.size();
  // Moves i past the next end marker, or to the end of the text when the marker is missing, so an
  // unclosed comment or tag ends the scan.
  auto skip_past = [&](std::string_view end) {
    size_t at = text.find(end, i);
    i = at == std::string_view::npos ? n : at + end.size();
  };
  while (i < n) {
    const void* lt = std::memchr(text.data() + i, '<', n - i);
    if (!lt) break;
    i = static_cast<size_t>(static_cast<const char*>(lt) - text.data()) + 1;
    if (i >= n) break;
    char c = text[i];
    if (c == '/') {
      // Stray end tags never push the depth below zero.
      if (depth > 0) --depth;
      skip_past(">");
    } else if (c == '?') {
      skip_past("?>");
    } else if (c == '!') {
      if (text.substr(i, 3) == "!--") {
        skip_past("-->");
      } else if (text.substr(i, 8) == "![CDATA[") {
        skip_past("]]>");
      } else {
        skip_past(">");
      }
    } else {
      // A start tag: its attributes, and whether it closes itself.
      ++shape.elements;
      // Quote tracking keeps a '>' or '=' inside a value, as in a="x>y", from ending the tag or
      // counting as an attribute.
      char quote = 0;
      bool self_closing = false;
      for (; i < n; ++i) {
        char t = text[i];
        if (quote) {
          if (t == quote) quote = 0;
        } else if (t == '"' || t == '\'') {
          quote = t;
        } else if (t == '=') {
          ++shape.attributes;
        } else if (t == '>') {
          self_closing = text[i - 1] == '/';
          ++i;
          break;
        }
      }
      // Only open elements add depth, so <a><b/></a> has a maximum depth of 1.
      if (!self_closing) shape.max_depth = std::max(shape.max_depth, ++depth);
    }
  }
  return shape;
}

XmlParse parse_xml_in_place(pugi::xml_document& doc, std::string& bytes) {
  XmlParse out;
  // The size check comes first, so an oversized part is never scanned.
  if (bytes.size() > MAX_XML_PART_BYTES) {
    out.too_large = true;
    return out;
  }
  XmlShape shape = measure_xml(bytes);
  if (shape.tree_bytes(bytes.size()) > MAX_XML_TREE_BYTES || shape.max_depth > MAX_XML_DEPTH) {
    out.too_large = true;
    return out;
  }
  // parse_default: escapes, CDATA and end-of-line handling; no DOCTYPE
  // processing, no entity declarations, nothing fetched.
  unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  // Parsing happens inside bytes, so doc refers to that buffer, which must stay alive and
  // unchanged while doc is used.
  pugi::xml_parse_result result =
      doc.load_buffer_inplace(bytes.data(), bytes.size(), options, pugi::encoding_auto);
  out.ok = static_cast<bool>(result);
  return out;
}

bool read_xml_part(ZipArchive& zip, const std::string& name, pugi::xml_document& doc, std::string& bytes,
                   bool& over) {
  auto read = zip.read(name, &over);
  if (!read) return false;
  bytes = std::move(*read);
  XmlParse parsed = parse_xml_in_place(doc, bytes);
  // A too-large verdict is OR-ed into whatever the read left in over. The result is false both
  // when the read fails and when the XML does not parse.
  over = over || parsed.too_large;
  return parsed.ok;
}

// Unlike join_text_lines, empty lines keep their separators: {"", "a"} gives "\na".
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

void append_element_text(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    // Only direct text and CDATA children are taken; text inside nested elements is not.
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += child.value();
    }
  }
}

bool collect_paragraph_lines(const pugi::xml_document& doc, const NamespaceIds& ids, int ns,
                             std::vector<std::string>& lines, size_t& total_bytes,
                             size_t max_bytes) {
  struct Open {
    size_t line;
    bool has_text;
  };
  std::vector<std::string> found;
  std::vector<Open> open;
  bool over = false;
  walk_xml(
      doc, ids,
      [&](const pugi::xml_node& node, int node_ns, std::string_view local) {
        if (over) return false;
        if (node_ns != ns) return true;
        if (local == "p") {
          // Each p reserves its line slot on entry, so an outer paragraph's line precedes those of
          // paragraphs nested in it.
          open.push_back({found.size(), false});
          found.emplace_back();
        } else if (local == "t" && !open.empty()) {
          if (open.size() == 1) {
            std::string& line = found[open[0].line];
            size_t before = line.size();
            append_element_text(node, line);
            open[0].has_text = true;
            total_bytes += line.size() - before;
            over = total_bytes > max_bytes;
            return false;
          }
          std::string text;
          append_element_text(node, text);
          // Nested text goes to the innermost MAX_CARRIED_PARAGRAPH_DEPTH open paragraphs, and
          // every copy counts against the budget. For example, 10 bytes under three open
          // paragraphs, with a carry depth of at least three, adds 30.
          size_t carriers = std::min(open.size(), MAX_CARRIED_PARAGRAPH_DEPTH);
          total_bytes += text.size() * carriers;
          if (total_bytes > max_bytes) {
            over = true;
            return false;
          }
          for (size_t i = open.size() - carriers; i < open.size(); ++i) {
            open[i].has_text = true;
            found[open[i].line] += text;
          }
          return false;
        }
        return true;
      },
      [&](const pugi::xml_node&, int node_ns, std::string_view local) {
        if (node_ns != ns || local != "p" || open.empty()) return;
        Open para = open.back();
        open.pop_back();
        // A paragraph that met no t becomes empty and is dropped below.
        found[para.line] = para.has_text ? trim(found[para.line]) : std::string();
      });
  // On overflow, lines gets nothing, but total_bytes keeps what was counted, so the budget carries
  // across calls.
  if (over) return false;
  for (std::string& line : found) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return true;
}

std::string join_text_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  if (!is_valid_utf8(out)) return make_valid_utf8(out);
  return out;
}

namespace detail {

// Known URIs map through ids_, the markup-compatibility URI falls back to MC, and anything else
// gives -1.
int NamespaceScope::id_of(std::string_view uri) const {
  for (const auto& [known, id] : ids_) {
    if (uri == known) return id;
  }
  if (uri == NS_MARKUP_COMPATIBILITY) return MC;
  return -1;
}

size_t NamespaceScope::push(const pugi::xml_node& node) {
  size_t pushed = 0;
  for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
    const char* name = attr.name();
    // "xmlns" binds the empty (default) prefix and "xmlns:w" binds "w"; a name such as "xmlnsx" is
    // skipped.
    if (std::strncmp(name, "xmlns", 5) != 0) continue;
    if (name[5] == '\0') {
      bindings_.emplace_back(std::string_view(), id_of(attr.value()));
    } else if (name[5] == ':') {
      bindings_.emplace_back(std::string_view(name + 6), id_of(attr.value()));
    } else {
      continue;
    }
    ++pushed;
  }
  if (pushed) cache_valid_ = false;
  return pushed;
}

void NamespaceScope::pop(size_t count) {
  if (count == 0) return;
  // Removes the newest count bindings, which are the ones the matching push returned for the same
  // element.
  bindings_.resize(bindings_.size() - count);
  cache_valid_ = false;
}

std::pair<int, std::string_view> NamespaceScope::resolve(const pugi::xml_node& node) {
  std::string_view name = node.name();
  std::string_view prefix;
  std::string_view local = name;
  size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
  }
  // Every push or pop that changes bindings clears the cache, so a hit means the same prefix
  // resolves to the same id as last time.
  if (cache_valid_ && prefix == cached_prefix_) return {cached_id_, local};
  int id = -1;
  // Searching newest first lets an inner redeclaration shadow an outer one. An unprefixed name
  // looks up the default binding, and an unbound prefix gives -1.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->first == prefix) {
      id = it->second;
      break;
    }
  }
  cached_prefix_ = prefix;
  cached_id_ = id;
  cache_valid_ = true;
  return {id, local};
}

}  // namespace detail

}  // namespace quor
