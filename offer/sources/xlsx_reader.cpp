// SpreadsheetML reader: cell values of the worksheets, row by row.
#include <algorithm>

#include <pugixml.hpp>

#include "offer/sources/extract.h"
#include "offer/sources/ooxml_xml.h"
#include "offer/sources/unicode.h"
#include "offer/sources/zip_archive.h"

namespace quor {

namespace {

// Both the transitional and the strict SpreadsheetML namespaces map to this one id, so every
// element test below compares against S alone.
constexpr int S = 0;
const NamespaceIds& spreadsheet_ids() {
  static const NamespaceIds ids = {{NS_SPREADSHEETML, S}, {NS_SPREADSHEETML_STRICT, S}};
  return ids;
}

// Each si element: the concatenation of all its t descendants.
std::vector<std::string> read_shared_strings(const pugi::xml_document& doc) {
  std::vector<std::string> strings;
  // Counts open si elements. Only the outermost one starts a new string; the t text of a nested si
  // is appended to that same string.
  int depth_in_si = 0;
  walk_xml(
      doc, spreadsheet_ids(),
      [&](const pugi::xml_node& node, int ns, std::string_view local) {
        if (ns != S) return true;
        if (local == "si") {
          // The post-increment starts a string only when the depth was 0 before this si.
          if (depth_in_si++ == 0) strings.emplace_back();
        } else if (local == "t" && depth_in_si > 0) {
          // depth_in_si > 0 means an si has opened, so strings.back() exists. The t text is taken
          // whole here, so the walk does not descend into it.
          append_element_text(node, strings.back());
          return false;
        }
        return true;
      },
      [&](const pugi::xml_node&, int ns, std::string_view local) {
        // Closing an si balances the increment made when it opened.
        if (ns == S && local == "si") --depth_in_si;
      });
  return strings;
}

// A shared-string index: decimal digits only (blanks around allowed).
std::optional<size_t> parse_index(std::string_view text) {
  std::string t = trim(text);
  // At most 18 digits keeps n below 10^18, well inside size_t. For example, " 7 " gives 7, while
  // "-1", "" and non-ASCII digits give nullopt.
  if (t.empty() || t.size() > 18) return std::nullopt;
  size_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

// Appends the rows of one worksheet as lines. Returns false (and stops)
// once the lines hold more than max_bytes in all.
bool read_sheet(const pugi::xml_document& doc, const std::vector<std::string>& shared,
                std::vector<std::string>& lines, size_t& total_bytes, size_t max_bytes) {
  // Once set, every later element is refused, so the walk ends quickly and the caller sees the
  // limit.
  bool over = false;
  enum class Where { OUTSIDE, SHEET_DATA, ROW, CELL, INLINE };
  // The element path that matters is short; deeper elements are skipped.
  std::vector<std::pair<Where, pugi::xml_node>> path;
  std::vector<std::string> cells;
  std::string cell_type, value, inline_text;
  bool has_value = false, has_inline = false;
  // Bytes of the current row counted so far: each cell's text plus 3 for its " | " separator.
  size_t row_bytes = 0;
  auto where = [&] { return path.empty() ? Where::OUTSIDE : path.back().first; };
  walk_xml(
      doc, spreadsheet_ids(),
      [&](const pugi::xml_node& node, int ns, std::string_view local) {
        // Stops at once after the byte limit is passed.
        if (over) return false;
        Where here = where();
        // Elements of other namespaces are entered only inside an inline string, so a t nested
        // under them is still read.
        if (ns != S) return here == Where::INLINE;
        if (here == Where::OUTSIDE && local == "sheetData") {
          path.emplace_back(Where::SHEET_DATA, node);
        } else if (here == Where::SHEET_DATA && local == "row") {
          path.emplace_back(Where::ROW, node);
          cells.clear();
          row_bytes = 0;
        } else if (here == Where::ROW && local == "c") {
          path.emplace_back(Where::CELL, node);
          // The cell's t attribute. Only "s" is treated specially below, as an index into the
          // shared strings.
          cell_type = node.attribute("t").value();
          value.clear();
          inline_text.clear();
          has_value = has_inline = false;
        } else if (here == Where::CELL && local == "v") {
          has_value = true;
          append_element_text(node, value);
          return false;
        } else if (here == Where::CELL && local == "is") {
          has_inline = true;
          path.emplace_back(Where::INLINE, node);
        } else if (here == Where::INLINE && local == "t") {
          append_element_text(node, inline_text);
          return false;
        } else {
          // Unknown elements are entered only outside sheetData, to find it, or inside an inline
          // string, to reach a wrapped t. Elsewhere they are skipped.
          return here == Where::OUTSIDE || here == Where::INLINE;
        }
        return true;
      },
      [&](const pugi::xml_node& node, int ns, std::string_view local) {
        // Only the element that opened a state closes it.
        if (ns != S || path.empty() || path.back().second != node) return;
        Where here = where();
        if (here == Where::SHEET_DATA && local == "sheetData") {
          path.pop_back();
        } else if (here == Where::ROW && local == "row") {
          path.pop_back();
          // A row with no non-empty cell adds no line.
          if (!cells.empty()) {
            std::string line;
            for (const std::string& c : cells) {
              if (!line.empty()) line += " | ";
              line += c;
            }
            // The +1 counts a line end for each line.
            total_bytes += line.size() + 1;
            lines.push_back(std::move(line));
          }
        } else if (here == Where::CELL && local == "c") {
          path.pop_back();
          // A v element takes precedence over inline text. An empty v adds no cell.
          if (has_value && !value.empty()) {
            if (cell_type == "s") {
              auto index = parse_index(value);
              // A bad or out-of-range index keeps the raw text. For example, with 3 shared
              // strings, t="s" and v="5" give the cell "5".
              cells.push_back(index && *index < shared.size() ? shared[*index] : value);
            } else {
              cells.push_back(value);
            }
            row_bytes += cells.back().size() + 3;
          } else if (!has_value && has_inline && !inline_text.empty()) {
            // An inline string keeps its text in the cell itself.
            cells.push_back(inline_text);
            row_bytes += cells.back().size() + 3;
          }
          // Checked after every cell, so one huge row stops mid-way. For example, with max 100 and
          // total 90, a first 5-byte cell gives 98 (kept), and a second gives 106, which sets
          // over.
          if (total_bytes + row_bytes > max_bytes) over = true;
        } else if (here == Where::INLINE && local == "is") {
          path.pop_back();
        }
      });
  return !over;
}

}  // namespace

namespace {

std::string read_xlsx(const std::string& path, size_t max_text_bytes, bool& over) {
  auto zip = ZipArchive::open(path, OFFICE_ZIP_LIMITS);
  // An archive that cannot be opened yields empty text.
  if (!zip) return {};
  std::vector<std::string> shared;
  // A workbook without shared strings is read with an empty table; s cells then keep their raw
  // indices.
  if (auto name = zip->find("xl/sharedStrings.xml")) {
    pugi::xml_document doc;
    std::string xml;
    // A part that cannot be read gives empty text; read_xml_part may also set over.
    if (!read_xml_part(*zip, *name, doc, xml, over)) return {};
    shared = read_shared_strings(doc);
  }
  constexpr std::string_view prefix = "xl/worksheets/sheet";
  constexpr std::string_view suffix = ".xml";
  std::vector<std::string> sheets;
  for (const std::string& name : zip->entry_names()) {
    // The length check keeps prefix and suffix from overlapping in a short name.
    if (name.size() >= prefix.size() + suffix.size() && starts_with(name, prefix) && ends_with(name, suffix)) {
      sheets.push_back(name);
    }
  }
  // Plain string order, so sheet10.xml comes before sheet2.xml.
  std::sort(sheets.begin(), sheets.end());
  std::vector<std::string> lines;
  size_t total = 0;
  for (const std::string& sheet : sheets) {
    pugi::xml_document doc;
    std::string xml;
    if (!read_xml_part(*zip, sheet, doc, xml, over)) return {};
    if (!read_sheet(doc, shared, lines, total, max_text_bytes)) {
      over = true;
      return {};
    }
    // A blank line separates sheets once any line exists. trim below removes the trailing one.
    if (!lines.empty()) lines.emplace_back();
  }
  return make_valid_utf8(trim(join_lines(lines)));
}

}  // namespace

// The byte limit and the too_large report are passed through refusing_reader.
std::string extract_xlsx_text(const std::string& path, size_t max_text_bytes, bool* too_large) {
  return detail::refusing_reader([&](bool& over) { return read_xlsx(path, max_text_bytes, over); }, too_large);
}

}  // namespace quor
