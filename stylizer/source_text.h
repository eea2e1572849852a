// The stylizer's reading of its sources: usable extensions, output kinds,
// text extraction, word and heading counts, the structure score and the
// choice between memo and report.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Extensions the stylizer reads for every kind; the stylized kinds also
// take ".pptx".
inline constexpr std::array<std::string_view, 6> STYLIZER_SUPPORTED_EXTENSIONS = {".md",  ".csv", ".pdf",
                                                                                  ".rtf", ".txt", ".docx"};
inline constexpr std::array<std::string_view, 2> STYLE_ONLY_OUTPUT_KINDS = {"stylized", "stylized_plus"};

std::vector<std::string_view> stylizer_extensions(bool with_pptx = false);

// Trimmed, lower-cased, blanks collapsed, "auto" when empty, and the
// Finnish and English aliases of the two stylized kinds mapped to
// "stylized" / "stylized_plus".
std::string normalize_output_kind_input(std::string_view kind);
bool is_style_only_output_kind(std::string_view kind);

// Text of an upload: the shared readers, without PPTX or XLSX.
std::string stylizer_extract_text(const std::string& path);

size_t stylizer_count_words(std::string_view text);
// Numbered, Markdown and short upper-case lines.
size_t count_headings(std::string_view text);
// 0..1: heading density, punctuation, sentence and paragraph balance.
double compute_structure_score(std::string_view text);
// "memo" or "report".
std::string resolve_output_kind(std::string_view requested_kind, long long total_words, long long total_headings,
                                std::string_view merged_text);
// "style_polish" (score >= 0.7) or "deep_rewrite".
std::string resolve_transformation_mode(double structure_score);

// Removes the characters an XML document cannot hold (C0 controls other
// than tab, LF and CR; surrogates; U+FFFE, U+FFFF). Invalid UTF-8 is
// repaired first.
std::string strip_invalid_xml_chars(std::string_view text);
// CR LF and lone CR become LF.
std::string normalize_line_breaks(std::string_view text);
// The lower-cased extension with its dot ("" when none).
std::string lower_extension_of(std::string_view file_name);

}  // namespace quor
