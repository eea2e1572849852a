// PresentationML reader: the DrawingML paragraphs of the slides.
#include <algorithm>

#include <pugixml.hpp>

#include "offer/sources/extract.h"
#include "offer/sources/ooxml_xml.h"
#include "offer/sources/unicode.h"
#include "offer/sources/zip_archive.h"

namespace quor {

namespace {

// Slides are found by name alone: a name counts when it is at least prefix plus suffix long and
// starts and ends with them.
constexpr std::string_view SLIDE_PREFIX = "ppt/slides/slide";
constexpr std::string_view SLIDE_SUFFIX = ".xml";

// The number in "ppt/slides/slide<N>.xml"; 0 when there is none.
unsigned long long slide_number(std::string_view name) {
  // Callers pass only names already checked for that length, so the subtraction cannot wrap. For
  // example, "ppt/slides/slide12.xml" leaves "12".
  std::string_view digits =
      name.substr(SLIDE_PREFIX.size(), name.size() - SLIDE_PREFIX.size() - SLIDE_SUFFIX.size());
  // Up to 18 digits cannot overflow n*10+d in unsigned long long; no digits, or more than 18,
  // gives 0.
  if (digits.empty() || digits.size() > 18) return 0;
  unsigned long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

}  // namespace

namespace {

std::string read_pptx(const std::string& path, size_t max_text_bytes, bool& over) {
  auto zip = ZipArchive::open(path, OFFICE_ZIP_LIMITS);
  if (!zip) return {};
  std::vector<std::string> slides;
  for (const std::string& name : zip->entry_names()) {
    if (name.size() >= SLIDE_PREFIX.size() + SLIDE_SUFFIX.size() && starts_with(name, SLIDE_PREFIX) &&
        ends_with(name, SLIDE_SUFFIX)) {
      slides.push_back(name);
    }
  }
  // Numeric order puts slide10 after slide9. Names that give 0 sort first, and the stable sort
  // keeps their archive order.
  std::stable_sort(slides.begin(), slides.end(), [](const std::string& a, const std::string& b) {
    return slide_number(a) < slide_number(b);
  });
  constexpr int A = 0;
  // Transitional and Strict DrawingML share id A, so one call collects paragraphs of either form.
  NamespaceIds ids = {{NS_DRAWINGML, A}, {NS_DRAWINGML_STRICT, A}};
  std::vector<std::string> lines;
  size_t total = 0;
  for (const std::string& slide : slides) {
    pugi::xml_document doc;
    std::string xml;
    // One unreadable slide empties the whole result; read_xml_part sets over when a bound refused
    // the slide.
    if (!read_xml_part(*zip, slide, doc, xml, over)) return {};
    // total carries over between slides, so max_text_bytes bounds all slides together.
    if (!collect_paragraph_lines(doc, ids, A, lines, total, max_text_bytes)) {
      over = true;
      return {};
    }
  }
  return join_text_lines(lines);
}

}  // namespace

std::string extract_pptx_text(const std::string& path, size_t max_text_bytes, bool* too_large) {
  return detail::refusing_reader([&](bool& over) { return read_pptx(path, max_text_bytes, over); }, too_large);
}

}  // namespace quor
