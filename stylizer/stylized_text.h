// The line-by-line reading of a source for the stylized documents: best-
// effort text, cleaning of page furniture, heading levels and the
// language guess that decides whether a source is translated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Slides in number order, one line per text paragraph, slides separated by
// a blank line; "" on any failure.
std::string extract_pptx_text_by_slide(const std::string& path);
// Every WordprocessingML part: the main document, then headers, footers,
// notes and comments, then the rest; one line per paragraph.
std::string extract_docx_text_deep(const std::string& path);
// The text of a file for the stylized kinds (PPTX read as slides, DOCX read
// deeply when its body is empty), line breaks normalized, XML-invalid
// characters removed.
std::string extract_text_best_effort(const std::string& path);

// Lowercase, blanks collapsed, trimmed.
std::string canonical_line_key(std::string_view line);
bool looks_like_header_footer_marker(std::string_view line);
// Removes page numbers, page fractions, orphan bullets, separators and
// running lines repeated three times or more; collapses blank runs.
std::vector<std::string> clean_stylized_lines(const std::vector<std::string>& lines);
std::vector<std::string> split_stylized_lines(std::string_view text);

bool is_heading_context(const std::vector<std::string>& lines, size_t index);
// 0 (no heading) or 1 to 3.
int guess_heading_level(const std::vector<std::string>& lines, size_t index);

// "fi", "en", "sv" or nothing when the text does not say clearly.
std::optional<std::string> guess_language_code(std::string_view text);
bool should_translate_source_text(std::string_view text, std::string_view target_language);

}  // namespace quor
