// Shared by the fuzz programs: a scratch file for readers that take a path,
// and the property every reader promises (valid UTF-8 text, nothing when
// refused for a limit).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "offer/sources/unicode.h"

namespace quor::fuzz {

// One file per process, rewritten for every input; in memory when /dev/shm
// is there.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& extension) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::is_directory("/dev/shm", ec)
                                    ? std::filesystem::path("/dev/shm")
                                    : std::filesystem::temp_directory_path();
    path_ = (dir / ("quor_fuzz_" + std::to_string(::getpid()) + extension)).string();
  }
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::string& write(const uint8_t* data, size_t size) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path_;
  }

 private:
  std::string path_;
};

// A broken promise is a finding: abort so libFuzzer keeps the input.
inline void check_reader_text(const std::string& text, bool too_large) {
  if (!is_valid_utf8(text)) std::abort();
  if (too_large && !text.empty()) std::abort();
}

// The text limit the fuzz programs read with: small, so that every input
// stays cheap, large enough for any seed.
inline constexpr size_t FUZZ_TEXT_LIMIT = size_t{4} << 20;

}  // namespace quor::fuzz
