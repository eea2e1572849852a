// A ZIP package (a DOCX is one) held as an ordered list of entries, and the
// Open Packaging Conventions helpers around it: relationship part names,
// relative target resolution and content types. Errors are returned as
// values; nothing here throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// One archive entry. compression is a libzip method (ZIP_CM_STORE = 0,
// ZIP_CM_DEFLATE = 8); rewriting an archive keeps every entry's method.
struct ZipEntry {
  std::string name;
  std::string data;
  int compression = 8;
};

struct ZipReadResult {
  std::vector<ZipEntry> entries;  // archive order; directories left out
  std::string error;              // non-empty on failure
  bool ok() const { return error.empty(); }
};

ZipReadResult read_zip_entries(const std::filesystem::path& path);
ZipReadResult read_zip_entries_from_memory(std::string_view bytes);

// Writes the entries in order to path (replacing it). Returns the error text,
// empty on success. The file is written whole or not at all: a ".part"
// sibling is written first and renamed over the target.
std::string write_zip_entries(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

ZipEntry* find_zip_entry(std::vector<ZipEntry>& entries, std::string_view name);
const ZipEntry* find_zip_entry(const std::vector<ZipEntry>& entries, std::string_view name);

// "word/document.xml" -> "word/_rels/document.xml.rels"; "" -> "_rels/.rels".
std::string relationships_part_name(std::string_view part_name);
// Resolves a relationship target relative to the part that owns the
// relationship: ("word/document.xml", "media/image1.png") ->
// "word/media/image1.png"; a target beginning "/" is package-absolute.
std::string resolve_part_target(std::string_view source_part, std::string_view target);

}  // namespace quor
