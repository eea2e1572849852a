// JSON at the edges: ordered objects, tolerant reads, UTF-8 safe writes,
// atomic file replacement and whole-line JSON Lines appends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor {

using Json = nlohmann::ordered_json;

// Tolerant readers: an absent key, a non-object parent or a value of another
// type reads as the empty value of the asked type (or the given default).
std::string json_text(const Json& object, std::string_view key);
double json_number(const Json& object, std::string_view key, double fallback = 0.0);
std::optional<double> json_optional_number(const Json& object, std::string_view key);
std::int64_t json_int(const Json& object, std::string_view key, std::int64_t fallback = 0);
bool json_bool(const Json& object, std::string_view key, bool fallback = false);
// The array under key (empty array when absent or not an array).
const Json& json_array(const Json& object, std::string_view key);
// The object under key (empty object when absent or not an object).
const Json& json_object(const Json& object, std::string_view key);
// The strings of the array under key; non-string entries are skipped.
std::vector<std::string> json_string_list(const Json& object, std::string_view key);
// A string value as text; numbers and booleans are not converted (empty).
std::string json_as_text(const Json& value);

// Arrays and objects nested deeper than this are refused: serializing and
// walking a value recurse once per level.
inline constexpr size_t MAX_JSON_DEPTH = 256;

// The deepest nesting of arrays and objects in a JSON text (brackets inside
// strings do not count).
size_t json_nesting_depth(std::string_view text);

// Parses text; returns std::nullopt for invalid JSON, or JSON nested deeper
// than MAX_JSON_DEPTH, instead of throwing.
std::optional<Json> parse_json(std::string_view text);

// Serializes with the given indent (-1 compact), non-ASCII unescaped and
// invalid UTF-8 replaced by U+FFFD. Never throws.
std::string dump_json(const Json& value, int indent = 2);

// A JSON value written by dump_json with some of its strings given apart:
// the value holds text_placeholder(i) where texts[i] stands, and the
// result is dump_json(value, indent) with each placeholder's string
// replaced by the escaped texts[i], as pieces to be written in order. The
// texts are never copied into a value (a tender's texts run to megabytes).
// Null when a placeholder does not occur exactly once; the caller then
// writes the whole value.
std::string text_placeholder(size_t index);
std::optional<std::vector<std::string>> dump_json_with_texts(const Json& value,
                                                             const std::vector<std::string_view>& texts,
                                                             int indent = 2);

// Reads and parses a JSON file; std::nullopt when unreadable or invalid.
std::optional<Json> read_json_file(const std::filesystem::path& path);

// Writes bytes to a ".tmp" sibling, flushes and renames it over the target.
// Returns false (and leaves the target untouched) on any failure.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same with the file's bytes given as pieces, written in order.
bool write_file_atomic(const std::filesystem::path& path, const std::vector<std::string_view>& pieces);
bool write_json_atomic(const std::filesystem::path& path, const Json& value);
// The same without waiting for the disk, for files that are made again
// whenever they are needed (the cover picture of every export): readers
// still see the old file or the whole new one.
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// Appends one compact JSON object as a whole line under a process-wide lock.
bool append_json_line(const std::filesystem::path& path, const Json& value);

// Reads a whole file; std::nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// A file's bytes mapped read-only, for reading a large file once without
// copying it; empty text() when the file is empty or cannot be mapped.
class MappedFile {
 public:
  static std::optional<MappedFile> open(const std::filesystem::path& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();
  std::string_view text() const { return {data_, size_}; }

 private:
  MappedFile(const char* data, size_t size) : data_(data), size_(size) {}
  const char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace quor
