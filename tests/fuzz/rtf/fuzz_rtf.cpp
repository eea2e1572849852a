// Fuzzes the RTF reader: the group and control-word parser with its code
// pages and Unicode escapes, and the crude blanking it falls back to.
// Every input must finish at once (run with a short -timeout).
#include <cstdint>

#include "offer/sources/extract.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quor::fuzz::ScratchFile file(".rtf");
  bool too_large = false;
  std::string text = quor::extract_rtf_text(file.write(data, size), quor::fuzz::FUZZ_TEXT_LIMIT, &too_large);
  quor::fuzz::check_reader_text(text, too_large);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quor::fuzz::check_reader_text(quor::rtf_to_text(bytes), false);
  return 0;
}
