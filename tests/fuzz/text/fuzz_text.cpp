// Fuzzes the plain-text reader (.txt, .md): UTF-8 or Windows-1252
// decoding, the byte-order mark and line-end normalization.
#include <cstdint>

#include "offer/sources/extract.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quor::fuzz::ScratchFile file(".txt");
  bool too_large = false;
  std::string text = quor::extract_text_file(file.write(data, size), quor::fuzz::FUZZ_TEXT_LIMIT, &too_large);
  quor::fuzz::check_reader_text(text, too_large);
  if (!too_large && text.find('\r') != std::string::npos) std::abort();  // line ends are "\n" only
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quor::fuzz::check_reader_text(quor::decode_windows_1252(bytes), false);
  return 0;
}
