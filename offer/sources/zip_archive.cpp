/*
 * Wraps a read-only libzip archive so that listing and lookup use a table of entry names copied at
 * open time, while reads inflate entries under the limits kept in the shared Handle. open checks
 * the entry count before building the name table. find tries an exact match and then an ASCII
 * case-insensitive one. read resolves a name through find, turns it back into an index, and adds
 * the bytes it returns to a running total in the Handle, so each later read gets a smaller budget.
 */
#include "offer/sources/zip_archive.h"

#include <zip.h>

#include <algorithm>

namespace quor {

namespace {

// Folds only A to Z to lower case, so any other byte, including each byte of a UTF-8 sequence,
// must match exactly. Strings of different length fail before any byte is compared.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// Forward-declared in the header, so zip.h stays out of it. Holds the libzip archive, the limits
// and the running total of bytes handed out by read.
struct ZipArchive::Handle {
  zip_t* zip = nullptr;
  ZipLimits limits;
  // Grows only when a read succeeds; a failed read adds nothing.
  std::uint64_t bytes_read = 0;
  ~Handle() {
    if (zip) zip_discard(zip);  // read-only: nothing to write back
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::optional<ZipArchive> ZipArchive::open(const std::filesystem::path& path,
                                           const ZipLimits& limits) {
  int error = 0;
  // The libzip error code is not inspected; every kind of open failure gives std::nullopt.
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip) return std::nullopt;
  auto handle = std::make_unique<Handle>();
  handle->zip = zip;
  handle->limits = limits;
  zip_int64_t count = zip_get_num_entries(zip, 0);
  // A negative count means libzip failed. Returning here destroys the handle, and its destructor
  // discards the archive.
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) return std::nullopt;
  ZipArchive archive(std::move(handle));
  archive.names_.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    // ZIP_FL_ENC_RAW keeps names as their stored bytes. A null name is kept as an empty string, so
    // each position in names_ stays equal to its libzip index.
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    archive.names_.emplace_back(name ? name : "");
  }
  return archive;
}

bool ZipArchive::contains(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::optional<std::string> ZipArchive::find(std::string_view name) const {
  if (contains(name)) return std::string(name);
  for (const std::string& entry : names_) {
    if (equal_ignoring_ascii_case(entry, name)) return entry;
  }
  return std::nullopt;
}

std::optional<std::string> ZipArchive::read(std::string_view name, bool* over_limit) {
  auto found = find(name);
  if (!found) return std::nullopt;
  // find returned either the given name or a stored name, so it is present in names_. With
  // duplicate names, the first index wins.
  auto it = std::find(names_.begin(), names_.end(), *found);
  auto index = static_cast<zip_uint64_t>(it - names_.begin());

  const ZipLimits& limits = handle_->limits;
  // The budget is the smaller of the per-entry cap and what remains of the total. With a total of
  // 1024 MiB and 1000 MiB already read, it is 24 MiB, not 256 MiB. The inner min keeps the
  // subtraction from wrapping.
  std::uint64_t budget = std::min(limits.max_entry_bytes,
                                  limits.max_total_bytes - std::min(limits.max_total_bytes,
                                                                    handle_->bytes_read));
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(handle_->zip, index, 0, &st) != 0) return std::nullopt;
  // The stored size may lie; it only sizes the first allocation and refuses
  // entries that admit to being too large.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > budget) {
    if (over_limit) *over_limit = true;
    return std::nullopt;
  }

  zip_file_t* file = zip_fopen_index(handle_->zip, index, 0);
  if (!file) return std::nullopt;
  // Inflates straight into the string: sized by the stored size, grown
  // when the entry turns out longer, never past the budget.
  std::string out;
  // A missing stored size starts the string at 0 bytes, so the first pass goes straight to the
  // probe branch.
  out.resize(static_cast<size_t>((st.valid & ZIP_STAT_SIZE) ? std::min<std::uint64_t>(st.size, budget) : 0));
  size_t got = 0;
  bool ok = true;
  for (;;) {
    if (got == out.size()) {
      // Full: one more byte tells whether the entry goes on.
      char probe;
      zip_int64_t n = zip_fread(file, &probe, 1);
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      // If a byte is still there once the budget is filled, the entry is too large. For example,
      // with a budget of 100 and 100 bytes read, a successful probe fails the read.
      if (got >= budget) {
        if (over_limit) *over_limit = true;
        ok = false;
        break;
      }
      // Doubles the buffer, growing by at least 64 KiB from empty, and never beyond the budget.
      // The probe byte is placed at index got.
      out.resize(static_cast<size_t>(std::min<std::uint64_t>(budget, std::max<size_t>(2 * got, 64 * 1024))));
      out[got++] = probe;
      continue;
    }
    zip_int64_t n = zip_fread(file, out.data() + got, out.size() - got);
    if (n < 0) {
      ok = false;
      break;
    }
    // A zero read ends the entry, even when the buffer has room left.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Cuts the unused tail left by the stored size or by growth.
  out.resize(got);
  // zip_fclose reports a CRC mismatch of a fully read entry.
  if (zip_fclose(file) != 0) ok = false;
  if (!ok) return std::nullopt;
  // Only entries that are returned count against the total.
  handle_->bytes_read += out.size();
  return out;
}

}  // namespace quor
