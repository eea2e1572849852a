// Small DOCX fixtures built from XML strings, shared by the rendering tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "offer/rendering/docx_document.h"

namespace quor::test {

inline constexpr const char* W_NAMESPACES =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";

// A document whose body holds body_xml followed by an A4 section.
inline std::unique_ptr<DocxDocument> doc_with_body(const std::string& body_xml) {
  auto doc = DocxDocument::create_empty();
  doc->put_part("word/document.xml",
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document ") +
                    W_NAMESPACES + "><w:body>" + body_xml +
                    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1080\" "
                    "w:bottom=\"1440\" w:left=\"1080\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
                    "</w:body></w:document>");
  return doc;
}

inline std::string para_xml(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// The offer template that the build zips from resources/template.
inline std::filesystem::path built_template() {
  return std::filesystem::path(QUOR_BINARY_DIR) / "resources" / "Tarjouspohja.docx";
}

// A payload section: title and paragraphs.
inline nlohmann::ordered_json offer_section(const std::string& title, std::vector<std::string> paragraphs) {
  return nlohmann::ordered_json{{"title", title}, {"paragraphs", paragraphs}};
}

// A fresh folder under the system temp folder, removed by the destructor.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& name) {
    path = std::filesystem::temp_directory_path() /
           (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace quor::test
