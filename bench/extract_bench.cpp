// Extraction throughput on large generated Office documents: a DOCX with
// more than 50 MB of document XML (against the cost of merely inflating and
// parsing that XML), an XLSX of 500,000 cells and a PPTX of 500 slides.
// Prints MB/s of package XML and the peak resident memory of each case.
//
// Run by hand (the documents are generated once into the temp folder):
//   bench_extract_bench [--benchmark_filter=Docx]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "bench/large_docx.h"
#include "offer/sources/extract.h"
#include "offer/sources/ooxml_xml.h"
#include "offer/sources/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using quor::bench::write_zip;
using Entries = quor::bench::ZipEntries;

// The generated packages live in one fixed temp folder, so a later run of this program finds them
// there and does not write them again.
fs::path bench_dir() {
  fs::path dir = fs::temp_directory_path() / "quor_extract_bench";
  fs::create_directories(dir);
  return dir;
}

// Cells alternate between a shared-string index in even columns and a number in odd ones, with
// rows numbered from `first_row`. Example: with 10 columns, row r=2 and column c=4 give index
// (2*10+4)%1000 = 24, and column c=5 gives 2*17+5 = 39, written as "39.5".
std::string sheet_xml(size_t rows, size_t columns, size_t first_row) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (size_t r = 0; r < rows; ++r) {
    xml += "<row r=\"" + std::to_string(first_row + r) + "\">";
    for (size_t c = 0; c < columns; ++c) {
      if (c % 2 == 0) {
        // The modulo 1000 keeps every index inside the 1000 entries that shared_strings_xml
        // writes.
        xml += "<c t=\"s\"><v>" + std::to_string((r * columns + c) % 1000) + "</v></c>";
      } else {
        xml += "<c><v>" + std::to_string(r * 17 + c) + ".5</v></c>";
      }
    }
    xml += "</row>";
  }
  xml += "</sheetData></worksheet>";
  return xml;
}

// Exactly 1000 string items, indices 0 to 999, which is the range sheet_xml draws its indices
// from.
std::string shared_strings_xml() {
  std::string xml = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int i = 0; i < 1000; ++i) {
    xml += "<si><t>Työvaihe " + std::to_string(i) + "</t></si>";
  }
  return xml + "</sst>";
}

// Four shapes with five paragraphs each make 20 text runs per slide. Each run holds the slide
// number and paragraph index, so no two slides have the same text.
std::string slide_xml(size_t number) {
  std::string xml =
      "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>";
  for (int shape = 0; shape < 4; ++shape) {
    xml += "<p:sp><p:txBody><a:bodyPr/>";
    for (int p = 0; p < 5; ++p) {
      xml += "<a:p><a:r><a:rPr lang=\"fi-FI\"/><a:t>Dia " + std::to_string(number) +
             " kohta " + std::to_string(p) + ": työpaketin tuotos ja aikataulu</a:t></a:r></a:p>";
    }
    xml += "</p:txBody></p:sp>";
  }
  return xml + "</p:spTree></p:cSld></p:sld>";
}

// `xml_bytes` is the uncompressed size of the package's XML parts, not the ZIP file size. The
// throughput figures are based on it.
struct Package {
  fs::path path;
  size_t xml_bytes = 0;
};

// Built once per process, on first use. The XML is generated again in every process, even when
// large.docx already exists, because `xml_bytes` needs its size. The ZIP is written only when the
// file is missing or empty. The minimum of 52u << 20 is 54,525,952 bytes.
const Package& docx_package() {
  static const Package package = [] {
    Package p{bench_dir() / "large.docx", 0};
    std::string xml = quor::bench::large_document_xml(52u << 20);
    p.xml_bytes = xml.size();
    if (!fs::exists(p.path) || fs::file_size(p.path) == 0) write_zip(p.path.string(), quor::bench::large_docx_entries(xml));
    return p;
  }();
  return package;
}

const Package& xlsx_package() {
  static const Package package = [] {
    Package p{bench_dir() / "large.xlsx", 0};
    // `xml_bytes` below sums all three parts. The shared strings count toward it as well as both
    // sheets.
    Entries entries = {{"xl/sharedStrings.xml", shared_strings_xml()}};
    // Two sheets of 25,000 rows x 10 columns: 500,000 cells.
    entries.emplace_back("xl/worksheets/sheet1.xml", sheet_xml(25000, 10, 1));
    entries.emplace_back("xl/worksheets/sheet2.xml", sheet_xml(25000, 10, 1));
    for (const auto& e : entries) p.xml_bytes += e.second.size();
    if (!fs::exists(p.path)) write_zip(p.path.string(), entries);
    return p;
  }();
  return package;
}

// Adds 500 parts named slide1.xml through slide500.xml. The package is written only when it is
// absent.
const Package& pptx_package() {
  static const Package package = [] {
    Package p{bench_dir() / "large.pptx", 0};
    Entries entries;
    for (size_t i = 1; i <= 500; ++i) {
      entries.emplace_back("ppt/slides/slide" + std::to_string(i) + ".xml", slide_xml(i));
    }
    for (const auto& e : entries) p.xml_bytes += e.second.size();
    if (!fs::exists(p.path)) write_zip(p.path.string(), entries);
    return p;
  }();
  return package;
}

// Peak resident memory (VmHWM), reset before each case where the kernel
// allows it.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The VmHWM line is in kB, for example "VmHWM:   123456 kB". stod skips the leading spaces and
// stops at " kB", and dividing by 1024 gives MB. The function returns 0 when no such line is
// present.
double peak_memory_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Bytes processed are iterations times XML bytes, so three iterations over 55 MB count as 165 MB.
// Peak memory is read after the loop, so it covers every iteration since the reset.
void report(benchmark::State& state, const Package& package) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.xml_bytes));
  state.counters["xml_MB"] = static_cast<double>(package.xml_bytes) / (1 << 20);
  state.counters["peak_MB"] = peak_memory_mb();
}

// This is the baseline for BM_DocxExtract. It only opens the ZIP, inflates word/document.xml and
// parses it with pugixml, with no text collected.
void BM_DocxInflateAndParse(benchmark::State& state) {
  const Package& package = docx_package();
  // The reset comes after the package is built, so memory used to generate 50 MB of XML is not
  // counted in the case's peak.
  reset_peak_memory();
  for (auto _ : state) {
    auto zip = quor::ZipArchive::open(package.path);
    auto xml = zip->read("word/document.xml");
    pugi::xml_document doc;
    benchmark::DoNotOptimize(quor::parse_xml_in_place(doc, *xml));
  }
  report(state, package);
}

void BM_DocxExtract(benchmark::State& state) {
  const Package& package = docx_package();
  reset_peak_memory();
  size_t chars = 0;
  // `chars` keeps the size of the last iteration's text. text_MB can then be set against xml_MB.
  for (auto _ : state) chars = quor::extract_docx_text(package.path.string()).size();
  report(state, package);
  state.counters["text_MB"] = static_cast<double>(chars) / (1 << 20);
}

void BM_XlsxExtract(benchmark::State& state) {
  const Package& package = xlsx_package();
  reset_peak_memory();
  size_t chars = 0;
  for (auto _ : state) chars = quor::extract_xlsx_text(package.path.string()).size();
  report(state, package);
  state.counters["text_MB"] = static_cast<double>(chars) / (1 << 20);
}

void BM_PptxExtract(benchmark::State& state) {
  const Package& package = pptx_package();
  reset_peak_memory();
  size_t chars = 0;
  for (auto _ : state) chars = quor::extract_pptx_text(package.path.string()).size();
  report(state, package);
  state.counters["text_MB"] = static_cast<double>(chars) / (1 << 20);
}

// Each case runs exactly three iterations, instead of a count the library would choose.
BENCHMARK(BM_DocxInflateAndParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocxExtract)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxExtract)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PptxExtract)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
