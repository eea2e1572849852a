#include "offer/sources/extract.h"

#include "offer/sources/unicode.h"

namespace quor {

std::string extract_text(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = to_lower(path.substr(dot));
  if (ext == ".docx") return extract_docx_text(path);
  if (ext == ".pdf") return extract_pdf_text(path);
  if (ext == ".md" || ext == ".csv" || ext == ".txt") return extract_text_file(path);
  if (ext == ".rtf") return extract_rtf_text(path);
  if (ext == ".pptx") return extract_pptx_text(path);
  if (ext == ".xlsx") return extract_xlsx_text(path);
  return {};
}

}  // namespace quor
