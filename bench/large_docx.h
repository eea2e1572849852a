// Generated DOCX packages for the extraction benchmarks: body paragraphs of
// several runs (a bold label, Finnish prose, a tab and a date range) and a
// small table every 50 paragraphs, as word/document.xml of a package that
// Word and python-docx open.
#pragma once

#include <zip.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::bench {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes the entries, in order, as a new ZIP file; false on any failure.
inline bool write_zip(const std::string& path, const ZipEntries& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(zip, name.c_str(), source, 0) < 0) {
      if (source) zip_source_free(source);
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

// A document.xml of at least min_bytes.
inline std::string large_document_xml(size_t min_bytes) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  size_t n = 0;
  while (xml.size() < min_bytes) {
    xml += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Kappale ";
    xml += std::to_string(n);
    xml += ":</w:t></w:r><w:r><w:t xml:space=\"preserve\"> Hankinnan kohteena on selvitys, jonka "
           "tavoitteena on tuottaa tietoa päätöksenteon tueksi. </w:t></w:r><w:r><w:tab/><w:t>"
           "Aikataulu 1.9.2026–31.12.2026.</w:t></w:r></w:p>";
    if (++n % 50 == 0) {
      xml += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Hinta</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r>"
             "<w:t>950 €</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    }
  }
  return xml + "<w:sectPr/></w:body></w:document>";
}

// The package: content types, package relationships and the document.
inline ZipEntries large_docx_entries(const std::string& document_xml) {
  return {{"[Content_Types].xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "</Types>"},
          {"_rels/.rels",
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>"},
          {"word/document.xml", document_xml}};
}

}  // namespace quor::bench
