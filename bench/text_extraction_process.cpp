// Text extraction as the offer service does it on an upload, for
// side-by-side timings with python-docx, `unzip -p | xmllint --noout` and
// `pdftotext` (bench/run_all.sh):
//   bench_text_extraction_process FILE             prints the text of FILE
//                                                  (timed as a whole process)
//   bench_text_extraction_process FILE --time N    times N extractions in this
//                                                  process and prints the median
//                                                  seconds; for a DOCX also N bare
//                                                  inflate + parse passes of
//                                                  word/document.xml
//   bench_text_extraction_process --write-docx FILE MB
//                                                  writes a DOCX whose document.xml
//                                                  holds about MB megabytes
//   bench_text_extraction_process --write-pdf FILE PAGES
//                                                  writes a PDF of PAGES pages of
//                                                  Finnish prose
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/large_docx.h"
#include "offer/sources/extract.h"
#include "offer/sources/process_memory.h"
#include "offer/sources/ooxml_xml.h"
#include "offer/sources/zip_archive.h"

namespace {

using Clock = std::chrono::steady_clock;

// A4 pages of 50 lines of about 90 characters.
int write_pdf(const char* path, int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  for (int page = 1; page <= pages; ++page) {
    for (int line = 0; line < 50; ++line) {
      const std::string text = std::to_string(page) + "." + std::to_string(line + 1) +
                               " Hankinnan kohteena on selvitys, jonka tavoitteena on tuottaa tietoa "
                               "päätöksenteon tueksi (työ valmistuu 31.12.2026).";
      cairo_move_to(cr, 50, 60 + 15 * line);
      cairo_show_text(cr, text.c_str());
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? 0 : 1;
}

template <typename F>
double median_seconds(int n, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The reader's memory as the services have it.
  quor::start_with_huge_page_heap(argv);
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 4 && first == "--write-docx") {
    const std::string xml = quor::bench::large_document_xml(std::strtoul(argv[3], nullptr, 10) << 20);
    return quor::bench::write_zip(argv[2], quor::bench::large_docx_entries(xml)) ? 0 : 1;
  }
  if (argc == 4 && first == "--write-pdf") return write_pdf(argv[2], std::atoi(argv[3]));
  if (argc == 2) {
    std::string text = quor::extract_text(first);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return text.empty() ? 1 : 0;
  }
  if (argc == 4 && std::string(argv[2]) == "--time") {
    const int n = std::max(1, std::atoi(argv[3]));
    std::printf("extract_s: %.4f\n", median_seconds(n, [&] {
                  if (quor::extract_text(first).empty()) std::exit(1);
                }));
    if (first.ends_with(".docx")) {
      std::printf("inflate_parse_s: %.4f\n", median_seconds(n, [&] {
                    auto zip = quor::ZipArchive::open(first);
                    auto xml = zip ? zip->read("word/document.xml") : std::nullopt;
                    pugi::xml_document doc;
                    if (!xml || !quor::parse_xml_in_place(doc, *xml)) std::exit(1);
                  }));
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s FILE [--time N] | --write-docx FILE MB | --write-pdf FILE PAGES\n", argv[0]);
  return 2;
}
