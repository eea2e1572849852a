/*
 * Chooses a reader by the lower-cased extension of the path's last component and returns that
 * reader's text together with the too-large flag, which the reader sets through a pointer into the
 * result. A static mutex lets only one extraction run at a time in the process.
 */
#include "offer/sources/extract.h"

#include <mutex>

#include "offer/sources/unicode.h"

namespace quor {

ExtractedText extract_document_text(const std::string& path, size_t max_text_bytes) {
  ExtractedText out;
  size_t slash = path.find_last_of('/');
  size_t dot = path.rfind('.');
  // A path without a dot, or with a dot only in a directory name as in "a.b/file", gives empty
  // text without calling any reader.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return out;
  std::string ext = to_lower(path.substr(dot));
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> lock(one_at_a_time);
  bool* over = &out.too_large;
  if (ext == ".docx") out.text = extract_docx_text(path, max_text_bytes, over);
  else if (ext == ".pdf") out.text = extract_pdf_text(path, max_text_bytes, over);
  else if (ext == ".md" || ext == ".csv" || ext == ".txt") out.text = extract_text_file(path, max_text_bytes, over);
  else if (ext == ".rtf") out.text = extract_rtf_text(path, max_text_bytes, over);
  else if (ext == ".pptx") out.text = extract_pptx_text(path, max_text_bytes, over);
  else if (ext == ".xlsx") out.text = extract_xlsx_text(path, max_text_bytes, over);
  return out;
}

std::string extract_text(const std::string& path) { return extract_document_text(path).text; }

}  // namespace quor
