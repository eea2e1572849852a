// Text extraction from the uploaded formats. Every reader takes a file path
// and returns text; none fails loudly: an unreadable, damaged or hostile file
// gives empty text. The readers read the document body only and do no
// layout analysis.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quor {

// The most text one document yields by default. A document whose text
// would pass the limit (a huge file, or shared strings or nesting
// multiplied by a hostile one), or one of whose XML parts passes the bounds
// of ooxml_xml.h, is refused: its reader gives "" and, when asked, reports
// it through *too_large.
inline constexpr size_t MAX_EXTRACTED_TEXT_BYTES = size_t{16} << 20;

struct ExtractedText {
  std::string text;
  bool too_large = false;  // refused for a limit; text is ""
};

// Dispatches on the lower-cased file extension: .docx, .pdf, .md/.csv/.txt,
// .rtf, .pptx, .xlsx; anything else gives "". Documents are read one at a
// time per process, so concurrent uploads never hold more than one
// document's parse tree.
ExtractedText extract_document_text(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES);
// The text alone.
std::string extract_text(const std::string& path);

// WordprocessingML: one line per non-empty paragraph of the main document
// part, in document order, table cells and text boxes included (a paragraph
// holding a text box carries the box's text too, and the box's paragraphs
// give their own lines). Headers, footers, notes and comments are not read.
std::string extract_docx_text(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES,
                              bool* too_large = nullptr);

// PDF: the text of the pdftotext program when it gives any; else the pages
// read in process, trimmed, empty ones skipped, joined with a blank line.
// A converter that hangs or floods its output gives "".
std::string extract_pdf_text(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES,
                             bool* too_large = nullptr);
// The pages read in process only (no converter program).
std::string extract_pdf_text_in_process(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES,
                                        bool* too_large = nullptr);

// Plain text (.md, .csv, .txt): UTF-8, else Windows-1252; line ends to "\n".
std::string extract_text_file(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES,
                              bool* too_large = nullptr);

// RTF: the body text (see rtf_to_text); when that is empty, the raw text
// with control words and braces blanked out.
std::string extract_rtf_text(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES,
                             bool* too_large = nullptr);

// PresentationML: the non-empty paragraphs of the slides, slides in number
// order (slide2 before slide10). Notes and layouts are not read.
std::string extract_pptx_text(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES,
                              bool* too_large = nullptr);

// SpreadsheetML: worksheets in name order; one line per row, its non-empty
// cells joined with " | "; an empty line after each sheet once any line has
// been collected; the whole text trimmed.
std::string extract_xlsx_text(const std::string& path, size_t max_text_bytes = MAX_EXTRACTED_TEXT_BYTES,
                              bool* too_large = nullptr);

// Decodes file bytes as UTF-8 (a leading byte-order mark dropped) or, when
// they are not valid UTF-8, as Windows-1252. Line ends are left as they are.
// Valid UTF-8 is taken over without a copy.
std::string decode_text_bytes(std::string bytes);
// Windows-1252 to UTF-8; the five bytes it leaves undefined keep their
// Latin-1 meaning (U+0081, U+008D, U+008F, U+0090, U+009D).
std::string decode_windows_1252(std::string_view bytes);

// The body text of an RTF document: groups and control words parsed, \'xx
// decoded in the document's (or the current font's) code page, \uN with its
// \ucN fallback skipped, \par and \line as line breaks, \tab and table cells
// as tabs, and destinations without body text (font, colour and style
// tables, info, pictures, headers, footers, notes, {\*...}) skipped.
// "" when the bytes are not an RTF document.
std::string rtf_to_text(std::string_view bytes);

// The crude reading of RTF source text: every control word (backslash, a-z
// letters, optional digits, one optional blank) and every brace replaced by
// a blank.
std::string rtf_crude_text(std::string_view text);

namespace detail {

// The frame of every reader: read(over) gives the text and sets over when
// a limit refuses the document; then the text is "" and *too_large (when
// given) is set. A reader that throws gives "".
template <typename Read>
std::string refusing_reader(Read&& read, bool* too_large) {
  bool over = false;
  std::string text;
  try {
    text = read(over);
  } catch (...) {
    text.clear();
  }
  if (too_large) *too_large = over;
  return over ? std::string() : text;
}

}  // namespace detail

}  // namespace quor
