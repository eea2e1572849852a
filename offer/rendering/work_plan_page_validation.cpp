/*
 * Checks that chapter 2 of a saved offer DOCX stays within the tender's page limit by rendering it
 * to PDF with LibreOffice, splitting the pdftotext output into pages, and counting the pages from
 * the chapter 2 heading to the heading that ends the chapter. validate_work_plan_docx_page_limit
 * drives the steps in order: it resolves the limit, checks that the payload has the heading
 * titles, resolves both converters, renders, extracts and builds the record. LibreOffice runs
 * under an in-process mutex and a file lock in its private profile folder. It gets a font
 * substitution file and writes into a throwaway temporary folder, from which the PDF is moved to
 * its final name.
 */
#include "offer/rendering/work_plan_page_validation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>

#include "offer/analysis/procurement_brief.h"
#include "offer/composition/offer_payload.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/rendering/work_package_sections.h"
#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/subprocess.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/thread_priority.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace fs = std::filesystem;

namespace {

// Accepts only a JSON number that is finite and at least 1, below the int maximum so the cast
// cannot overflow, and floors it: 2.7 gives 2, while 0.5, NaN and infinity give null.
std::optional<int> positive_whole_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double number = value.get<double>();
  if (!std::isfinite(number) || number < 1 || number >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::nullopt;
  return static_cast<int>(std::floor(number));
}

// Only "~" alone and a "~/" prefix are expanded: "~" gives HOME and "~/bin/x" gives HOME/bin/x.
// "~name", other paths, and an unset or empty HOME return the path unchanged.
fs::path expand_home(const std::string& path) {
  if (path.empty() || path.front() != '~') return path;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return path;
  if (path.size() == 1) return fs::path(home);
  if (path[1] == '/') return fs::path(home) / path.substr(2);
  return path;
}

// The configured program when it names an existing file, else the program
// on the search path, else the first existing install location.
std::optional<fs::path> resolve_binary(const std::string& configured, std::string_view name,
                                       std::initializer_list<const char*> locations) {
  // Shared by the file checks below; a failed check reads as "not a file" rather than throwing.
  std::error_code ec;
  // A configured value that is blank or only white space is ignored, and the lookup goes straight
  // to the default program name.
  if (!normalize_whitespace(configured).empty()) {
    fs::path path = expand_home(trim(configured));
    // A value with a folder part must name an existing regular file, while a bare name is looked
    // up on the search path. If either test fails, the defaults below are tried instead.
    if (path.has_parent_path()) {
      if (fs::is_regular_file(path, ec)) return path;
    } else if (std::optional<fs::path> found = find_executable(path.string())) {
      return found;
    }
  }
  if (std::optional<fs::path> found = find_executable(name)) return found;
  for (const char* location : locations)
    if (fs::is_regular_file(location, ec)) return fs::path(location);
  return std::nullopt;
}

// The first failure text the converter left: its error output, else its
// standard output, else the fallback.
std::string failure_text(const ProcessResult& result, const std::string& fallback) {
  // Both streams are made valid UTF-8 and white-space-normalized first, so output of only white
  // space counts as empty and falls through to the next source.
  std::string text = normalize_whitespace(make_valid_utf8(result.err));
  if (text.empty()) text = normalize_whitespace(make_valid_utf8(result.out));
  return text.empty() ? fallback : text;
}

std::string timeout_text(const std::string& what, std::chrono::seconds limit) {
  return what + " keskeytettiin: aikaraja " + std::to_string(limit.count()) + " s ylittyi.";
}

// A folder for the service alone: a real directory (not a link) owned by
// this user and closed to others.
bool is_private_folder(const fs::path& path) {
  // lstat does not follow links, so a symbolic link to a directory fails the S_ISDIR test. The 077
  // mask requires that no group or other permission bits are set.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder at path, created when missing; an existing real directory of
// this user is closed to others. Null for anything else at that path.
std::optional<fs::path> make_private_folder(const fs::path& path) {
  // An existing entry is accepted here (EEXIST). Whether it is a usable directory is decided by
  // the open and the final check.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // O_NOFOLLOW together with O_DIRECTORY makes the open fail when the path is a link or not a
  // directory.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // Permissions are only narrowed when this user owns the folder. A folder owned by someone else
  // is left alone and then rejected by is_private_folder.
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(fd, 0700);
  ::close(fd);
  if (is_private_folder(path)) return path;
  return std::nullopt;
}

std::optional<fs::path> make_temporary_folder(const fs::path& parent, const std::string& prefix) {
  // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with mode
  // 0700, so the buffer holds the created path afterwards.
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

// LibreOffice's profile folder: below the data folder when the service has
// one, else in the temporary folder, named for this user. Created on first
// use and kept for later conversions; a folder that someone else owns or
// can read is never used (a fresh private one is made instead).
std::optional<fs::path> soffice_profile_folder() {
  // The cached folder is reused only while it still passes the privacy check. Otherwise the folder
  // is chosen again; callers in this file hold soffice_mutex while calling this.
  static std::optional<fs::path> folder;
  if (folder && is_private_folder(*folder)) return folder;
  std::error_code ec;
  fs::path wanted;
  if (!settings().data_dir.empty()) {
    fs::create_directories(settings().data_dir, ec);
    wanted = settings().data_dir / "soffice_profile";
  } else {
    // The effective user id in the name keeps different users from reaching for the same folder in
    // the shared temporary directory.
    wanted = fs::temp_directory_path(ec) / ("quor-sales-soffice-" + std::to_string(::geteuid()));
  }
  folder = make_private_folder(wanted);
  // If the wanted folder is refused, for example because another user owns it, a fresh unique
  // folder is made. It is then cached and reused while it stays private.
  if (!folder) folder = make_temporary_folder(fs::temp_directory_path(ec), "quor-sales-soffice-");
  return folder;
}

// The house fonts are not installed here: LibreOffice would lay the
// document out in its default face, wider than the house one, and count
// pages a reader never sees. A fontconfig file in the profile folder puts
// Roboto, of the same build, in their place (the system's own settings kept).
constexpr std::string_view FONT_SUBSTITUTIONS = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias binding="same"><family>Mark Offc Pro</family><prefer><family>Roboto</family></prefer></alias>
  <alias binding="same"><family>Mark Offc Pro Bold</family><prefer><family>Roboto</family></prefer></alias>
  <alias binding="same"><family>Mark Offc Pro Medium</family><prefer><family>Roboto Medium</family></prefer></alias>
  <alias binding="same"><family>Mark Offc Pro Light</family><prefer><family>Roboto Light</family></prefer></alias>
  <alias binding="same"><family>Mark Offc Pro Black</family><prefer><family>Roboto Black</family></prefer></alias>
  <alias binding="same"><family>Mark Offc Extra Light</family><prefer><family>Roboto Light</family></prefer></alias>
</fontconfig>
)";

// The substitution file in the profile folder, written once (empty when it
// cannot be written: the conversion then runs with the system's fonts).
std::optional<fs::path> font_substitution_file(const fs::path& profile) {
  const fs::path path = profile / "fonts.conf";
  std::error_code ec;
  // An existing file of exactly the substitution text's size is taken as already written, and it
  // is not rewritten.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == FONT_SUBSTITUTIONS.size()) return path;
  const fs::path temporary = profile / "fonts.conf.tmp";
  {
    // The text goes to a temporary file first, and the rename below replaces fonts.conf in one
    // step, so a reader never sees a half-written file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << FONT_SUBSTITUTIONS;
    if (!out.flush()) return std::nullopt;
  }
  fs::rename(temporary, path, ec);
  if (ec) return std::nullopt;
  return path;
}

// "file:///path" with every byte outside the unreserved set escaped.
std::string file_url(const fs::path& path) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    // Letters, digits and "/-_.~" pass unchanged; every other byte, including each byte of a
    // multi-byte UTF-8 character, becomes %XX. A space in "/a b" gives "/a%20b".
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The high nibble, then the low nibble, are indexed into the uppercase hex digits.
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

// One conversion at a time: the profile folder admits one LibreOffice.
std::mutex& soffice_mutex() {
  static std::mutex m;
  return m;
}

// The same across processes of this user that share the profile folder.
class ProfileLock {
 public:
  explicit ProfileLock(const fs::path& profile)
      : fd_(::open((profile / ".conversion.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
    // The exclusive flock blocks until another holder releases it. Closing the descriptor in the
    // destructor releases the lock, so it lasts exactly as long as this object.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ProfileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

 private:
  int fd_;
};

std::optional<int> top_level_number(const std::string& title) {
  // Built once on first call and shared by later calls.
  static const Regex TOP_LEVEL{std::string(TOP_LEVEL_SECTION_RE)};
  std::optional<RegexMatch> match = TOP_LEVEL.find(title);
  // Work-package section titles never count as top-level chapters, even when they match the
  // chapter pattern.
  if (!match || is_work_package_section_title(title)) return std::nullopt;
  return ascii_to_int(match->str(1));
}

// The work plan's possible ends after the chapter 2 title: chapter 3 first,
// then every later chapter numbered above 2, in payload order.
std::vector<std::string> chapter_2_end_titles(const Json& payload) {
  std::vector<std::string> chapter_3, later;
  // Titles before the first top-level chapter 2 are skipped. The chapter 2 title itself only sets
  // the flag and is not collected.
  bool started = false;
  for (const Json& section : json_array(payload, "sections")) {
    std::string title = normalized_section_title(section);
    std::optional<int> number = top_level_number(title);
    if (!number) continue;
    if (!started) {
      started = *number == 2;
      continue;
    }
    if (*number == 3) chapter_3.push_back(title);
    else if (*number > 2) later.push_back(title);
  }
  // Chapter 3 titles are put ahead of the other later chapters. With payload order 4, 3, 5, the
  // result is 3, 4, 5.
  chapter_3.insert(chapter_3.end(), later.begin(), later.end());
  return chapter_3;
}

Json skipped(const std::string& reason, int page_limit) {
  return Json{{"status", "skipped"}, {"reason", reason}, {"page_limit", page_limit}};
}

Json unavailable(const std::string& reason, const std::optional<std::string>& message, int page_limit) {
  Json record = {{"status", "unavailable"}, {"reason", reason}};
  if (message) record["message"] = *message;
  record["page_limit"] = page_limit;
  return record;
}

}  // namespace

std::optional<int> work_plan_page_limit_from_payload(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  // A top-level value that is not a positive whole number does not stop the lookup. The
  // document_meta value, then the brief and overrides, are tried next.
  if (payload.contains("work_plan_page_limit")) {
    if (std::optional<int> limit = positive_whole_number(payload["work_plan_page_limit"])) return limit;
  }
  const Json& meta = json_object(payload, "document_meta");
  if (meta.contains("work_plan_page_limit")) {
    if (std::optional<int> limit = positive_whole_number(meta["work_plan_page_limit"])) return limit;
  }
  std::optional<ProcurementBrief> brief;
  std::optional<InstructionOverrides> overrides;
  if (payload.contains("procurement_brief") && payload["procurement_brief"].is_object())
    brief = procurement_brief_from_json(payload["procurement_brief"]);
  if (payload.contains("instruction_overrides") && payload["instruction_overrides"].is_object())
    overrides = instruction_overrides_from_json(payload["instruction_overrides"]);
  // Either argument is null when its payload entry is missing or is not an object.
  return effective_work_plan_page_limit(brief ? &*brief : nullptr, overrides ? &*overrides : nullptr);
}

std::optional<fs::path> resolve_soffice_binary() {
  return resolve_binary(settings().soffice_path, "soffice", {"/Applications/LibreOffice.app/Contents/MacOS/soffice"});
}

std::optional<fs::path> resolve_pdftotext_binary() {
  return resolve_binary(settings().pdftotext_path, "pdftotext",
                        {"/opt/homebrew/bin/pdftotext", "/usr/local/bin/pdftotext"});
}

std::pair<std::optional<fs::path>, std::optional<std::string>> render_docx_to_pdf_for_validation(
    const fs::path& docx_path, const fs::path& folder) {
  std::optional<fs::path> soffice = resolve_soffice_binary();
  if (!soffice) return {std::nullopt, "missing_soffice"};
  std::error_code ec;
  // Creation errors are reported as a Finnish error text, not thrown.
  fs::create_directories(folder, ec);
  if (ec) return {std::nullopt, "PDF-kansion luonti epäonnistui: " + ec.message()};
  fs::path pdf_path = folder / docx_path.filename().replace_extension(".pdf");
  // An old PDF from a previous run is removed first, so a failed render never leaves it looking
  // like a fresh result.
  fs::remove(pdf_path, ec);
  // An absolute input path never reads as an option.
  fs::path input = fs::absolute(docx_path, ec);
  if (ec) input = docx_path;

  // The in-process mutex is taken before the cross-process profile lock, and both are held until
  // the function returns.
  std::lock_guard lock(soffice_mutex());
  std::optional<fs::path> profile = soffice_profile_folder();
  if (!profile) return {std::nullopt, "LibreOffice-profiilikansion luonti epäonnistui."};
  ProfileLock profile_lock(*profile);
  // Each run writes into its own unique ".convert-" folder inside the target folder. The PDF is
  // moved out only when the run succeeds.
  std::optional<fs::path> output = make_temporary_folder(folder, ".convert-");
  if (!output) return {std::nullopt, "PDF-renderoinnin väliaikaiskansion luonti epäonnistui."};
  ProcessOptions options;
  options.timeout = SOFFICE_TIMEOUT;
  // LibreOffice's captured output is capped at 1 MiB (1 << 20 bytes).
  options.max_output_bytes = 1u << 20;
  options.nice = BACKGROUND_NICE;
  options.working_dir = *output;
  // Without a substitution file, the conversion still runs, just without FONTCONFIG_FILE.
  if (std::optional<fs::path> fonts = font_substitution_file(*profile)) {
    options.env.emplace_back("FONTCONFIG_FILE", fonts->string());
  }
  // -env:UserInstallation takes a file URL, which is why the profile path goes through file_url.
  // The input path comes last, after the output folder.
  ProcessResult result = run_process({soffice->string(), "-env:UserInstallation=" + file_url(*profile), "--headless",
                                      "--convert-to", "pdf", "--outdir", output->string(), input.string()},
                                     options);
  std::optional<std::string> error;
  fs::path produced = *output / docx_path.filename().replace_extension(".pdf");
  // Checked in this order: not started, timed out, failed exit, then no file produced. Only a run
  // that passes all four has its PDF moved to pdf_path.
  if (!result.started) error = "PDF-renderointia ei voitu käynnistää.";
  else if (result.timed_out) error = timeout_text("PDF-renderointi", SOFFICE_TIMEOUT);
  else if (!result.ok()) error = failure_text(result, "PDF-renderointi epäonnistui.");
  else if (!fs::is_regular_file(produced, ec)) error = "PDF-renderointi ei tuottanut tiedostoa.";
  else {
    fs::rename(produced, pdf_path, ec);
    if (ec) error = "PDF-tiedoston siirto epäonnistui: " + ec.message();
  }
  // The temporary folder is removed on every path after the run, whether or not it succeeded.
  fs::remove_all(*output, ec);
  if (error) return {std::nullopt, error};
  return {pdf_path, std::nullopt};
}

std::pair<std::vector<std::string>, std::optional<std::string>> extract_pdf_pages_text_for_validation(
    const fs::path& pdf_path) {
  std::optional<fs::path> pdftotext = resolve_pdftotext_binary();
  if (!pdftotext) return {{}, "missing_pdftotext"};
  std::error_code ec;
  fs::path input = fs::absolute(pdf_path, ec);
  if (ec) input = pdf_path;
  ProcessOptions options;
  options.timeout = PDFTOTEXT_TIMEOUT;
  options.nice = BACKGROUND_NICE;
  // The trailing "-" makes pdftotext write to standard output. "-layout" keeps the page's layout
  // in the text.
  ProcessResult result = run_process({pdftotext->string(), "-layout", input.string(), "-"}, options);
  if (!result.started) return {{}, "PDF-tekstin purkua ei voitu käynnistää."};
  if (result.timed_out) return {{}, timeout_text("PDF-tekstin purku", PDFTOTEXT_TIMEOUT)};
  if (!result.ok()) return {{}, failure_text(result, "PDF-tekstin purku epäonnistui.")};
  std::vector<std::string> pages;
  std::string text = make_valid_utf8(result.out);
  size_t start = 0;
  while (true) {
    // Pages are split at form feeds. "a\fb\f" gives "a", "b" and "", and the trailing blank is
    // dropped below.
    size_t end = text.find('\f', start);
    pages.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  while (!pages.empty() && trim(pages.back()).empty()) pages.pop_back();
  return {pages, std::nullopt};
}

std::pair<std::optional<std::string>, std::optional<std::string>> chapter_2_validation_titles(const Json& payload) {
  std::optional<std::string> start;
  for (const Json& section : json_array(payload, "sections")) {
    std::string title = normalized_section_title(section);
    // The first top-level chapter 2 title opens the work plan; any later chapter 2 title is
    // ignored.
    if (top_level_number(title) == 2) {
      start = title;
      break;
    }
  }
  if (!start) return {std::nullopt, std::nullopt};
  std::vector<std::string> ends = chapter_2_end_titles(payload);
  if (ends.empty()) return {start, std::nullopt};
  // The end title is the first chapter 3 when there is one, else the first later chapter above 2.
  return {start, ends.front()};
}

std::string normalize_page_validation_text(std::string_view text) {
  static const Regex SOFT_HYPHEN(R"(\x{00AD}\s*)");
  static const Regex NUMBER_POINT(R"((\d)\.\s+)");
  std::string out = to_lower(normalize_whitespace(SOFT_HYPHEN.replace(text, "")));
  out = replace_all(out, " - ", "-");
  // "2. otsikko" becomes "2 otsikko", so a heading matches whether or not the export kept the
  // point after the number.
  return NUMBER_POINT.replace(out, "\\1 ");
}

Json page_validation_record_from_pages(const std::vector<std::string>& pages, int page_limit, const Json& payload,
                                       const std::string& pdf_path) {
  // A PDF without any non-blank page is skipped, not counted.
  if (pages.empty()) return skipped("empty_rendered_pdf", page_limit);
  auto [start_title, end_title] = chapter_2_validation_titles(payload);
  std::vector<std::string> comparable;
  for (const std::string& page : pages) comparable.push_back(normalize_page_validation_text(page));
  auto first_page_with = [&](const std::string& title, size_t from) -> std::optional<size_t> {
    std::string needle = normalize_page_validation_text(title);
    // An empty needle would match every page, so it finds nothing instead.
    if (needle.empty()) return std::nullopt;
    for (size_t i = from; i < comparable.size(); ++i)
      if (comparable[i].find(needle) != std::string::npos) return i;
    return std::nullopt;
  };
  // The start heading is searched from the first page.
  std::optional<size_t> start = start_title ? first_page_with(*start_title, 0) : std::nullopt;
  if (!start) {
    Json record = skipped("chapter_2_start_not_found", page_limit);
    record["start_title"] = start_title ? Json(*start_title) : Json();
    record["end_title"] = end_title ? Json(*end_title) : Json();
    return record;
  }
  // The work plan ends where chapter 3 begins; when that heading is not
  // found, where the next later chapter begins; else with the document.
  size_t end = comparable.size() - 1;
  for (const std::string& candidate : chapter_2_end_titles(payload)) {
    // The search for the end begins at the start page itself. A chapter 3 heading on the same page
    // as chapter 2 gives a count of 1.
    if (std::optional<size_t> found = first_page_with(candidate, *start)) {
      end = *found;
      end_title = candidate;
      break;
    }
  }
  // The page holding the end heading is counted. With the start on index 3 and the end on index 5,
  // count = 5 - 3 + 1 = 3, start_page is 4 and end_page is 6.
  int count = static_cast<int>(end - *start) + 1;
  // A count equal to the limit passes.
  bool ok = count <= page_limit;
  Json record = {{"status", ok ? "ok" : "failed"}};
  if (!ok) {
    record["message"] = "Työsuunnitelman pituus ylittää tarjouspyynnön rajan: luku 2 vie " + std::to_string(count) +
                        " sivua, sallittu enintään " + std::to_string(page_limit) + ".";
  }
  record["page_limit"] = page_limit;
  record["chapter_page_count"] = count;
  record["start_page"] = static_cast<int>(*start) + 1;
  record["end_page"] = static_cast<int>(end) + 1;
  // start_title is set here, because the start page was only found by searching for it.
  record["start_title"] = *start_title;
  record["end_title"] = end_title ? Json(*end_title) : Json();
  record["pdf_path"] = pdf_path;
  return record;
}

Json validate_work_plan_docx_page_limit(const fs::path& docx_path, const Json& payload, const fs::path& run_dir) {
  std::optional<int> limit = work_plan_page_limit_from_payload(payload);
  // Without any page limit, no checking or rendering is done.
  if (!limit) return Json{{"status", "not_applicable"}};
  // A missing chapter 2 heading is reported before any converter is looked for.
  if (!chapter_2_validation_titles(payload).first) return skipped("chapter_2_heading_missing", *limit);
  // Both converters are checked before rendering, so a missing pdftotext never costs a LibreOffice
  // run.
  if (!resolve_soffice_binary() || !resolve_pdftotext_binary())
    return unavailable("missing_renderer", std::nullopt, *limit);
  // The PDF is written to the run folder's page-validation folder, where it stays after the check.
  auto [pdf, render_error] = render_docx_to_pdf_for_validation(docx_path, run_dir / PAGE_VALIDATION_FOLDER);
  if (!pdf) return unavailable("pdf_render_failed", render_error, *limit);
  auto [pages, text_error] = extract_pdf_pages_text_for_validation(*pdf);
  if (text_error) return unavailable("pdf_text_extract_failed", text_error, *limit);
  return page_validation_record_from_pages(pages, *limit, payload, pdf->string());
}

}  // namespace quor
