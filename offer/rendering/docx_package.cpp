/*
 * Reads a ZIP package into in-memory entries, from a file or a byte buffer, and writes a list of
 * entries back out as a package. It also provides part-name helpers: finding an entry by name,
 * naming a part's relationships part, and resolving a relationship target to a part name. Both
 * readers go through read_all, which skips directory entries and records each entry's compression
 * method. write_zip_entries uses that method to choose between storing and deflating. Failures
 * come back as error texts.
 */
#include "offer/rendering/docx_package.h"

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "offer/sources/unicode.h"

namespace quor {
namespace {

// zip_discard drops an archive without writing any pending changes; write_zip_entries releases its
// handle before calling zip_close, so only that call commits.
struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// Turns a libzip error code into its message through a temporary zip_error_t, which is released
// before returning.
std::string zip_error_text(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

// Stops at the first entry that cannot be stat'ed, opened or read; the entries read before it stay
// in the result alongside the error. When the stat lacks a compression method, deflate is assumed.
ZipReadResult read_all(zip_t* archive) {
  ZipReadResult result;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      result.error = "unreadable archive entry";
      return result;
    }
    std::string name = st.name;
    // Names ending in '/' are directory entries, which carry no data.
    if (!name.empty() && name.back() == '/') continue;
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    if (!file) {
      result.error = std::string("cannot open entry ") + name + ": " + zip_strerror(archive);
      return result;
    }
    ZipEntry entry;
    entry.name = name;
    entry.compression = (st.valid & ZIP_STAT_COMP_METHOD) ? int(st.comp_method) : ZIP_CM_DEFLATE;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) entry.data.append(buffer, size_t(n));
    // zip_fread returns 0 at the end and a negative value on error; the file is closed before
    // either outcome is reported.
    bool failed = n < 0;
    zip_fclose(file);
    if (failed) {
      result.error = "cannot read entry " + name;
      return result;
    }
    result.entries.push_back(std::move(entry));
  }
  return result;
}

}  // namespace

ZipReadResult read_zip_entries(const std::filesystem::path& path) {
  int code = 0;
  ZipHandle archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    ZipReadResult result;
    result.error = path.string() + ": " + zip_error_text(code);
    return result;
  }
  return read_all(archive.get());
}

ZipReadResult read_zip_entries_from_memory(std::string_view bytes) {
  ZipReadResult result;
  zip_error_t err;
  zip_error_init(&err);
  // A freep of 0 means the source does not own the bytes, so they must outlive the archive;
  // read_all copies every entry's data before the archive goes away.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!source) {
    result.error = zip_error_strerror(&err);
    zip_error_fini(&err);
    return result;
  }
  ZipHandle archive(zip_open_from_source(source, ZIP_RDONLY, &err));
  if (!archive) {
    // When zip_open_from_source fails the source still belongs to the caller and must be freed
    // here; once the open succeeds, the archive owns it.
    zip_source_free(source);
    result.error = zip_error_strerror(&err);
    zip_error_fini(&err);
    return result;
  }
  zip_error_fini(&err);
  return read_all(archive.get());
}

std::string write_zip_entries(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  // The package is put together in memory (a few hundred kilobytes at
  // most) and then written to a ".part" sibling that replaces the target.
  // Writing through libzip's own file output would create its temporary
  // file under a name from the system's secure random source, and setting
  // that source up cost more than packing a whole offer.
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!buffer) {
    std::string error = std::string("cannot write ") + path.string() + ": " + zip_error_strerror(&err);
    zip_error_fini(&err);
    return error;
  }
  ZipHandle archive(zip_open_from_source(buffer, ZIP_TRUNCATE, &err));
  if (!archive) {
    std::string error = std::string("cannot write ") + path.string() + ": " + zip_error_strerror(&err);
    zip_error_fini(&err);
    zip_source_free(buffer);
    return error;
  }
  zip_error_fini(&err);
  // The archive's bytes stay in the buffer after the archive is closed.
  zip_source_keep(buffer);
  std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> kept(buffer, &zip_source_free);
  for (const ZipEntry& entry : entries) {
    // The source refers to entry.data without copying it, which is fine because zip_close runs
    // before this function returns.
    zip_source_t* source = zip_source_buffer(archive.get(), entry.data.data(), entry.data.size(), 0);
    if (!source) return std::string("cannot add ") + entry.name + ": " + zip_strerror(archive.get());
    // With ZIP_FL_OVERWRITE, a repeated entry name replaces the earlier entry instead of failing.
    zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return std::string("cannot add ") + entry.name + ": " + zip_strerror(archive.get());
    }
    // Pictures that are compressed already are stored as they are.
    const std::string lower_name = to_lower(entry.name);
    const bool packed_picture =
        ends_with(lower_name, ".png") || ends_with(lower_name, ".jpg") || ends_with(lower_name, ".jpeg");
    // Example: "word/media/Image1.PNG" lowers to a ".png" name and is stored; "word/document.xml"
    // that was read as stored also stays stored; anything else is deflated.
    int method = entry.compression == ZIP_CM_STORE || packed_picture ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    zip_set_file_compression(archive.get(), zip_uint64_t(index), method, 0);
    // Every entry gets the same fixed modification time rather than the current clock.
    zip_file_set_mtime(archive.get(), zip_uint64_t(index), 315532800 + 86400 * 366, 0);
  }
  // zip_close frees the archive on success, so the unique_ptr must let go first; on failure the
  // archive survives and is discarded by hand.
  zip_t* raw = archive.release();
  if (zip_close(raw) != 0) {
    std::string error = std::string("cannot write ") + path.string() + ": " + zip_strerror(raw);
    zip_discard(raw);
    return error;
  }
  std::string bytes;
  // The finished archive is read back out of the kept buffer source.
  if (zip_source_open(buffer) == 0) {
    char chunk[65536];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, size_t(n));
    zip_source_close(buffer);
  }
  // Also covers the case where the buffer could not be reopened.
  if (bytes.empty()) return std::string("cannot write ") + path.string() + ": the package is empty";

  std::filesystem::path part = path;
  part += ".part";
  std::error_code ec;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(part.c_str(), "wb"), &std::fclose);
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Buffered write errors can first show up at fclose, so its result counts too.
  if (file && std::fclose(file.release()) != 0) written = false;
  if (!written) {
    std::filesystem::remove(part, ec);
    return "cannot write " + path.string() + ": " + part.string() + " cannot be written";
  }
  // The target is touched only after the whole ".part" file was written; if the rename fails, the
  // ".part" file is removed and the target is left as it was.
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return "cannot replace " + path.string() + ": " + ec.message();
  }
  return {};
}

// Linear search; with duplicate names, the first match wins.
ZipEntry* find_zip_entry(std::vector<ZipEntry>& entries, std::string_view name) {
  for (ZipEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

const ZipEntry* find_zip_entry(const std::vector<ZipEntry>& entries, std::string_view name) {
  for (const ZipEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// Example: "word/document.xml" gives "word/_rels/document.xml.rels"; "document.xml" with no slash
// gives "_rels/document.xml.rels".
std::string relationships_part_name(std::string_view part_name) {
  size_t slash = part_name.rfind('/');
  std::string dir = slash == std::string_view::npos ? "" : std::string(part_name.substr(0, slash + 1));
  std::string file = std::string(slash == std::string_view::npos ? part_name : part_name.substr(slash + 1));
  return dir + "_rels/" + file + ".rels";
}

// A target starting with '/' is taken from the package root; any other target is relative to the
// source part's directory. Example: source "word/document.xml" with target
// "../customXml/item1.xml" joins to "word/../customXml/item1.xml", and ".." pops "word", giving
// "customXml/item1.xml". The result never has a leading slash.
std::string resolve_part_target(std::string_view source_part, std::string_view target) {
  std::string joined;
  if (!target.empty() && target.front() == '/') {
    joined = std::string(target.substr(1));
  } else {
    size_t slash = source_part.rfind('/');
    std::string dir = slash == std::string_view::npos ? "" : std::string(source_part.substr(0, slash + 1));
    joined = dir + std::string(target);
  }
  // Collapse "." and ".." segments.
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets the segment after the last slash be processed; empty segments (from "//") are
  // dropped, and a ".." at the root is ignored.
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string seg = joined.substr(start, end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace quor
