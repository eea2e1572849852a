// Read-only access to a ZIP archive (the container of DOCX, PPTX and XLSX
// files). Documents are outside input, so every read is bounded: the number
// of entries, the uncompressed size of one entry and the total uncompressed
// bytes read from one archive are capped, and a read that would pass a cap
// fails instead of filling memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct ZipLimits {
  std::uint64_t max_entries = 100000;
  std::uint64_t max_entry_bytes = 256ull << 20;   // one entry, uncompressed
  std::uint64_t max_total_bytes = 1024ull << 20;  // all reads of one archive
};

class ZipArchive {
 public:
  // Opens an archive; std::nullopt when the file is missing, not a ZIP
  // archive, damaged, or holds more entries than allowed.
  static std::optional<ZipArchive> open(const std::filesystem::path& path,
                                        const ZipLimits& limits = {});

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Entry names in archive order, as stored.
  const std::vector<std::string>& entry_names() const { return names_; }
  // True when an entry of that exact name exists.
  bool contains(std::string_view name) const;
  // The entry's name, matched exactly or else case-insensitively (part names
  // of Office documents are case-insensitive); std::nullopt when absent.
  std::optional<std::string> find(std::string_view name) const;

  // The uncompressed bytes of the entry (found as by find()); std::nullopt
  // when absent, unreadable, encrypted, damaged or over a size cap (then
  // *over_limit, when given, is set).
  std::optional<std::string> read(std::string_view name, bool* over_limit = nullptr);

 private:
  struct Handle;
  explicit ZipArchive(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
  std::vector<std::string> names_;
};

}  // namespace quor
