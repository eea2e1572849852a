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
ConverterOutcome run_pdftotext(const std::string& path, size_t max_text_bytes, std::string& text, bool& over) {
  const std::string& configured = settings().pdftotext_path;
  auto program = find_executable(configured.empty() ? "pdftotext" : configured);
  if (!program) return ConverterOutcome::NOTHING;
  // A file name starting with "-" must not read as an option.
  std::string file = !path.empty() && path.front() == '-' ? "./" + path : path;
  ProcessOptions options;
  options.max_output_bytes = max_text_bytes;
  ProcessResult result = run_process({program->string(), file, "-"}, options);
  if (result.output_overflow) over = true;
  if (result.timed_out || result.output_overflow) return ConverterOutcome::ABANDONED;
  if (!result.ok() || trim(result.out).empty()) return ConverterOutcome::NOTHING;
  text = make_valid_utf8(result.out);
  return ConverterOutcome::TEXT;
}

void silence_poppler(const std::string&, void*) {}

// Poppler builds its global tables (encodings, font and character maps,
// read from its data files) when the first document opens and drops them
// when the last one closes, so reading PDFs one after another would build
// them again for each. One empty document stays open for the life of the
// process to keep them.
constexpr std::string_view EMPTY_PDF =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

void prepare_poppler() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function(silence_poppler, nullptr);
    static poppler::document* keeper =
        poppler::document::load_from_raw_data(EMPTY_PDF.data(), static_cast<int>(EMPTY_PDF.size()));
    (void)keeper;
  });
}

std::string read_pdf_in_process(const std::string& path, size_t max_text_bytes, bool& over) {
  prepare_poppler();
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
    if (out.size() > max_text_bytes) {
      over = true;
      return {};
    }
  }
  return out;
}

}  // namespace

std::string extract_pdf_text(const std::string& path, size_t max_text_bytes, bool* too_large) {
  return detail::refusing_reader(
      [&](bool& over) {
        std::string text;
        if (run_pdftotext(path, max_text_bytes, text, over) == ConverterOutcome::NOTHING) {
          text = read_pdf_in_process(path, max_text_bytes, over);
        }
        return text;
      },
      too_large);
}

std::string extract_pdf_text_in_process(const std::string& path, size_t max_text_bytes, bool* too_large) {
  return detail::refusing_reader([&](bool& over) { return read_pdf_in_process(path, max_text_bytes, over); },
                                 too_large);
}

}  // namespace quor
