// Fuzzes CSV uploads as the service reads them: through extract_text's
// dispatch on the extension to the plain-text reader (CSV is not parsed),
// and on to the word count of the upload check.
#include <cstdint>

#include "offer/sources/extract.h"
#include "offer/sources/text_utils.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quor::fuzz::ScratchFile file(".csv");
  quor::ExtractedText read = quor::extract_document_text(file.write(data, size), quor::fuzz::FUZZ_TEXT_LIMIT);
  quor::fuzz::check_reader_text(read.text, read.too_large);
  if (quor::count_words(read.text) > read.text.size()) std::abort();
  return 0;
}
