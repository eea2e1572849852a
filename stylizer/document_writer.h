// The stylizer's documents in the house typography, built on the DOCX
// layer's empty document and formatted directly (no heading styles): the
// memo and report writer and the line-by-line stylized writer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/rendering/docx_document.h"
#include "stylizer/generated_document.h"

namespace quor {

inline constexpr std::string_view HOUSE_FONT = "Mark Offc Pro";
inline constexpr std::string_view HOUSE_FONT_MEDIUM = "Mark Offc Pro Medium";
inline constexpr std::string_view HOUSE_FONT_BOLD = "Mark Offc Pro Bold";
inline constexpr std::string_view HOUSE_ACCENT_COLOR = "FF6633";

struct DocxWriteResult {
  std::optional<std::string> path;
  std::optional<std::string> error;
};

// The empty document with the house page setup (top margin 1.6 in, header
// distance 0.6 in), "Normal" in the house font at 10 pt, and the red logo
// from <resources>/logos in the first header when the file exists.
std::unique_ptr<DocxDocument> start_house_document(const std::filesystem::path& resources_dir);

// A paragraph's sections after the paragraph rule: none stays none, two or
// more stay, one of several sentences is split in two halves, one of one
// sentence is written twice.
std::vector<std::string> ensure_min_paragraphs(const std::vector<std::string>& paragraphs, size_t minimum = 2);
bool is_short_memo_with_short_paragraphs(const GeneratedDocument& doc, std::string_view output_kind);

// Writes "stylvane_<kind>_<stamp>.docx" into run_dir.
DocxWriteResult generate_docx(const std::filesystem::path& run_dir, const GeneratedDocument& document,
                              std::string_view output_kind, const std::filesystem::path& resources_dir);

// One line of a stylized document; level 0 is body text, 1 to 3 headings.
struct StyledLine {
  std::string text;
  int level = 0;
};

// Writes "stylvane_stylized_<stamp>.docx": each block (one per source with
// text) starts on a new page.
DocxWriteResult generate_stylized_docx(const std::filesystem::path& run_dir,
                                       const std::vector<std::vector<StyledLine>>& blocks, std::string_view stamp,
                                       const std::filesystem::path& resources_dir);

}  // namespace quor
