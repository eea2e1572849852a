// Fuzzes the SpreadsheetML reader: ZIP container, shared strings, sheet order, XML bounds and the row and cell walk, with whole packages as input.
#include <cstdint>

#include "offer/sources/extract.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quor::fuzz::ScratchFile file(".xlsx");
  bool too_large = false;
  std::string text = quor::extract_xlsx_text(file.write(data, size), quor::fuzz::FUZZ_TEXT_LIMIT, &too_large);
  quor::fuzz::check_reader_text(text, too_large);
  return 0;
}
