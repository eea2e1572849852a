// Small source documents for the stylizer's tests: PPTX slides, a plain
// multi-page PDF and a DOCX, built from strings.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "offer/rendering/docx_document.h"
#include "offer/rendering/docx_package.h"

namespace quor::test {

// Slides given as (slide number, paragraphs); each paragraph one a:p.
inline bool make_pptx(const std::filesystem::path& path,
                      const std::vector<std::pair<int, std::vector<std::string>>>& slides) {
  std::vector<ZipEntry> entries;
  entries.push_back({"[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"});
  for (const auto& [number, paragraphs] : slides) {
    std::string xml =
        "<?xml version=\"1.0\"?><p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:sp><p:txBody>";
    for (const std::string& p : paragraphs) xml += "<a:p><a:r><a:t>" + p + "</a:t></a:r></a:p>";
    xml += "<a:p/></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    entries.push_back({"ppt/slides/slide" + std::to_string(number) + ".xml", xml});
  }
  return write_zip_entries(path, entries).empty();
}

// A PDF with one page per entry, each line of the page drawn in Helvetica
// (ASCII text); an empty line leaves a gap that text readers show as a
// blank line.
inline bool make_pdf(const std::filesystem::path& path, const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> objects;  // object bodies, numbered from 1
  const int n_pages = static_cast<int>(pages.size());
  // 1 catalog, 2 pages, 3 font, then per page: page object, content stream.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < n_pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n_pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < n_pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                      ">> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    std::string stream = "BT /F1 11 Tf 14 TL 60 780 Td\n";
    for (const std::string& line : pages[i]) {
      if (line.empty()) {  // a blank line between blocks
        stream += "T* T*\n";
        continue;
      }
      std::string escaped;
      for (char c : line) {
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        escaped += c;
      }
      stream += "(" + escaped + ") Tj T*\n";
    }
    stream += "ET";
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << out;
  return static_cast<bool>(f);
}

inline bool make_docx(const std::filesystem::path& path, const std::vector<std::string>& paragraphs) {
  auto doc = DocxDocument::create_empty();
  for (const std::string& p : paragraphs) add_paragraph(*doc, p);
  return doc->save(path).empty();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Texts of the body paragraphs of a DOCX, in order.
inline std::vector<std::string> docx_paragraph_texts(const std::filesystem::path& path) {
  std::vector<std::string> out;
  auto doc = DocxDocument::open(path);
  if (!doc) return out;
  for (Paragraph p : body_paragraphs(*doc)) out.push_back(paragraph_text(p));
  return out;
}

}  // namespace quor::test
