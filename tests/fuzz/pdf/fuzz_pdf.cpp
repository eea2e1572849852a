// Fuzzes the PDF reader's own path: poppler in process, page by page, with
// the text limit. (The pdftotext program is a separate process and outside
// this program's reach.)
#include <cstdint>

#include "offer/sources/extract.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quor::fuzz::ScratchFile file(".pdf");
  bool too_large = false;
  std::string text =
      quor::extract_pdf_text_in_process(file.write(data, size), quor::fuzz::FUZZ_TEXT_LIMIT, &too_large);
  quor::fuzz::check_reader_text(text, too_large);
  return 0;
}
