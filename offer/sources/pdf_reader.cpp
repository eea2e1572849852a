// PDF reader: the pdftotext program first, then poppler in process.
#include <memory>
#include <mutex>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "offer/sources/extract.h"
#include "offer/sources/settings.h"
#include "offer/sources/subprocess.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

enum class ConverterOutcome { TEXT, NOTHING, ABANDONED };

// Runs pdftotext; ABANDONED when it hung or flooded its output.
ConverterOutcome run_pdftotext(const std::string& path, std::string& text) {
  const std::string& configured = settings().pdftotext_path;
  auto program = find_executable(configured.empty() ? "pdftotext" : configured);
  if (!program) return ConverterOutcome::NOTHING;
  // A file name starting with "-" must not read as an option.
  std::string file = !path.empty() && path.front() == '-' ? "./" + path : path;
  ProcessResult result = run_process({program->string(), file, "-"});
  if (result.timed_out || result.output_overflow) return ConverterOutcome::ABANDONED;
  if (!result.ok() || trim(result.out).empty()) return ConverterOutcome::NOTHING;
  text = make_valid_utf8(result.out);
  return ConverterOutcome::TEXT;
}

void silence_poppler(const std::string&, void*) {}

std::string read_pdf_in_process(const std::string& path) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(silence_poppler, nullptr); });
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc || doc->is_locked()) return {};
  std::string out;
  int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    poppler::byte_array bytes = page->text().to_utf8();
    std::string text = trim(make_valid_utf8(std::string_view(bytes.data(), bytes.size())));
    if (text.empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += text;
  }
  return out;
}

}  // namespace

std::string extract_pdf_text(const std::string& path) {
  try {
    std::string text;
    switch (run_pdftotext(path, text)) {
      case ConverterOutcome::TEXT:
        return text;
      case ConverterOutcome::ABANDONED:
        return {};
      case ConverterOutcome::NOTHING:
        break;
    }
    return read_pdf_in_process(path);
  } catch (...) {
    return {};
  }
}

}  // namespace quor
