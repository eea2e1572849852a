/*
 * Implements the tolerant JSON readers, depth-checked parsing, serialization that never throws,
 * the splice that writes large texts beside a dumped value, and file reading and writing through
 * POSIX calls. Every reader goes through find_key, which gives null for a non-object parent or an
 * absent key, and falls back to function-local static empty values, so the references it returns
 * stay valid after the call. Whole-file writes go to a ".tmp" sibling that is then renamed over
 * the target. Appends share one process-wide mutex. dump_json_with_texts depends on
 * quoted_json_text escaping a string exactly as dump_json does.
 */
#include "offer/sources/json_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Gives a pointer into the object, or null when the parent is not an object or lacks the key; each
// caller then checks the value's type itself.
const Json* find_key(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  return &*it;
}

// A function-local static, so json_array can return a reference to it that outlives the call.
const Json& empty_array() {
  static const Json value = Json::array();
  return value;
}

const Json& empty_object() {
  static const Json value = Json::object();
  return value;
}

// One mutex for the whole process, shared by every append_json_line call whatever its path.
std::mutex& append_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string json_text(const Json& object, std::string_view key) {
  const Json* v = find_key(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

double json_number(const Json& object, std::string_view key, double fallback) {
  const Json* v = find_key(object, key);
  return v && v->is_number() ? v->get<double>() : fallback;
}

std::optional<double> json_optional_number(const Json& object, std::string_view key) {
  const Json* v = find_key(object, key);
  if (v && v->is_number()) return v->get<double>();
  return std::nullopt;
}

std::int64_t json_int(const Json& object, std::string_view key, std::int64_t fallback) {
  const Json* v = find_key(object, key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    // `d == d` is false only for NaN, and the ±9e18 bounds keep the cast within int64 range (about
    // ±9.22e18). For example, 3.7 truncates to 3, while 1e19 and NaN return the fallback.
    if (d == d && d > -9e18 && d < 9e18) return static_cast<std::int64_t>(d);
  }
  return fallback;
}

bool json_bool(const Json& object, std::string_view key, bool fallback) {
  const Json* v = find_key(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

const Json& json_array(const Json& object, std::string_view key) {
  const Json* v = find_key(object, key);
  return v && v->is_array() ? *v : empty_array();
}

const Json& json_object(const Json& object, std::string_view key) {
  const Json* v = find_key(object, key);
  return v && v->is_object() ? *v : empty_object();
}

std::vector<std::string> json_string_list(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  for (const Json& item : json_array(object, key)) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::string json_as_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Counts brackets without parsing. Inside a string, a backslash skips the next byte so `\"` does
// not end the string, and a closer at depth 0 is ignored. For example, `{"a":[1,"]"]}` reaches
// depth 2, because the `]` inside the string is skipped.
size_t json_nesting_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<Json> parse_json(std::string_view text) {
  // The library parser recurses once per level, so the depth is checked first and text nested
  // deeper than MAX_JSON_DEPTH is refused before it is built.
  if (json_nesting_depth(text) > MAX_JSON_DEPTH) return std::nullopt;
  // With exceptions off, invalid input comes back as a discarded value rather than throwing.
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dump_json(const Json& value, int indent) {
  try {
    // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing; any other exception
    // yields the JSON literal null.
    return value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
  } catch (...) {
    return "null";
  }
}

namespace {

// `text` as dump_json writes a string, quotes included.
std::string quoted_json_text(std::string_view text) {
  // Invalid UTF-8 goes through the library writer, so the replacement characters match exactly
  // what dump_json writes for the same string.
  if (!is_valid_utf8(text)) return dump_json(Json(std::string(text)), -1);  // U+FFFD as the writer puts it
  // Valid UTF-8 is copied as it is, but for the quote, the backslash and
  // control characters, escaped as the writer escapes them.
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  out.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes at 0x20 and above other than the quote and backslash, including every byte of a
    // multibyte UTF-8 sequence, stay in the pending run and are later copied in one append.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  // Copies the tail after the last escaped byte; when nothing was escaped, this is the whole text.
  out.append(text.substr(run));
  out.push_back('"');
  return out;
}

}  // namespace

std::string text_placeholder(size_t index) {
  // A control character is escaped in any written string, so the written
  // placeholder cannot run into the text around it.
  return "\x01quor-text-" + std::to_string(index) + "\x01";
}

std::optional<std::vector<std::string>> dump_json_with_texts(const Json& value,
                                                             const std::vector<std::string_view>& texts,
                                                             int indent) {
  const std::string skeleton = dump_json(value, indent);
  struct Found {
    size_t at;
    size_t length;
    size_t text;
  };
  std::vector<Found> found;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The placeholder is dumped compactly on its own; string escaping does not depend on indent,
    // so it matches how the placeholder is spelled inside the indented skeleton.
    const std::string written = dump_json(Json(text_placeholder(i)), -1);
    const size_t at = skeleton.find(written);
    // A missing placeholder, or one that occurs twice, leaves no single position to splice at, so
    // the whole result is null.
    if (at == std::string::npos || skeleton.find(written, at + 1) != std::string::npos) return std::nullopt;
    found.push_back({at, written.size(), i});
  }
  // Sorting by position makes the pieces follow the text order, whatever order the texts were
  // given in.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
  // The pieces alternate between skeleton slices and quoted texts; for example, two texts give
  // five pieces: slice, text, slice, text, tail.
  std::vector<std::string> pieces;
  size_t from = 0;
  for (const Found& f : found) {
    pieces.push_back(skeleton.substr(from, f.at - from));
    pieces.push_back(quoted_json_text(texts[f.text]));
    from = f.at + f.length;
  }
  pieces.push_back(skeleton.substr(from));
  return pieces;
}

std::optional<Json> read_json_file(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return parse_json(*bytes);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  // Read straight into a buffer of the file's size (a stream would grow and
  // copy it several times); a file that grows meanwhile is read to its end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // A size of zero or less leaves the buffer empty, and every read then goes through `more`.
  std::string out(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0, '\0');
  size_t used = 0;
  char more[4096];
  while (true) {
    // Into the buffer while it has room, then into `more` to find the end.
    const bool room = used < out.size();
    // Once the buffer is full, reads go into the 4096-byte side buffer, and only a zero-byte read
    // ends the loop. A file of exactly st_size bytes therefore costs one extra read.
    const ssize_t n = room ? ::read(fd, out.data() + used, out.size() - used) : ::read(fd, more, sizeof more);
    if (n < 0) {
      // A read interrupted by a signal is retried; any other error closes the file and returns
      // null.
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    if (!room) {
      out.append(more, static_cast<size_t>(n));
      used = out.size();
    } else {
      used += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  // Trims the buffer when the file shrank after fstat, so no trailing zero bytes remain.
  out.resize(used);
  return out;
}

namespace {

// Writes all of bytes, going on after short writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever without progress.
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool write_file_through_tmp(const std::filesystem::path& path, const std::vector<std::string_view>& pieces,
                            bool sync) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  // O_TRUNC clears anything left in the temporary file by an earlier failed attempt.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (std::string_view piece : pieces) ok = ok && write_all(fd, piece);
  // When sync is set, the data reaches the disk before the rename makes the new name point at it.
  if (ok && sync && ::fsync(fd) != 0) ok = false;
  // A failing close also fails the write, since close can report an error deferred from the
  // writes.
  if (::close(fd) != 0) ok = false;
  // The rename replaces the target in one step, so readers see either the old file or the whole
  // new one.
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    std::error_code ec;
    // On any failure the temporary file is removed; an error from the removal is ignored through
    // the error_code.
    std::filesystem::remove(tmp, ec);
  }
  return ok;
}

}  // namespace

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_through_tmp(path, {bytes}, true);
}

bool write_file_atomic(const std::filesystem::path& path, const std::vector<std::string_view>& pieces) {
  return write_file_through_tmp(path, pieces, true);
}

bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_through_tmp(path, {bytes}, false);
}

// Opens regular files only. An empty file gives an object with null data and size 0 without
// mapping, because mmap rejects a length of 0.
std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<size_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    return MappedFile(nullptr, 0);
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return std::nullopt;
  return MappedFile(static_cast<const char*>(mapped), size);
}

// The source is left null, so its destructor does not unmap the pages this object now owns.
MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  // Unmaps only when data_ is set, which skips both empty files and moved-from objects.
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

bool write_json_atomic(const std::filesystem::path& path, const Json& value) {
  return write_file_atomic(path, dump_json(value, 2));
}

bool append_json_line(const std::filesystem::path& path, const Json& value) {
  // The line is serialized before the lock is taken, so the lock is held only while the file is
  // opened and written.
  std::string line = dump_json(value, -1);
  line.push_back('\n');
  std::lock_guard<std::mutex> lock(append_mutex());
  // The file is opened on each call with O_APPEND, so every write lands at the file's current end.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Under the lock no other line of this process can come between the
  // pieces of a write the kernel cut short.
  bool ok = write_all(fd, line);
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace quor
