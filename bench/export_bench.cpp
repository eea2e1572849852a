// Time of one offer export of about 60 pages on the built template, and,
// side by side, python-docx building a document of the same content on the
// same template (a whole-process timing, python start-up included).
//
//   cmake -S . -B build -DQUOR_BUILD_BENCH=ON && ninja -C build bench_export_bench
//   build/bench/bench_export_bench   (from the repository root)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "offer/rendering/offer_export.h"
#include "offer/sources/json_io.h"

namespace {

std::filesystem::path template_path() {
  return std::filesystem::path(QUOR_BENCH_BINARY_DIR) / "resources" / "Tarjouspohja.docx";
}

// Eight chapters of 40 paragraphs of about 80 words: some 26 000 words,
// about 60 pages in the template's 10 pt body text.
quor::Json sixty_page_payload() {
  const std::string sentence =
      "Toteutamme selvityksen vaiheittain ja raportoimme tilaajalle jokaisen vaiheen tuloksista kirjallisesti. ";
  std::string paragraph;
  for (int i = 0; i < 8; ++i) paragraph += sentence;
  const char* titles[] = {"1. Tiivistelmä",  "2. Hankinnan kohde ja tavoitteet", "2.3 Menetelmät",
                          "3. Lopputulokset", "4. Aikataulu", "5. Henkilöstö", "6. Laadunvarmistus",
                          "8. Lisätiedot"};
  quor::Json sections = quor::Json::array();
  for (const char* title : titles) {
    quor::Json paragraphs = quor::Json::array();
    for (int i = 0; i < 40; ++i) paragraphs.push_back(paragraph);
    sections.push_back({{"title", title}, {"paragraphs", paragraphs}});
  }
  return quor::Json{{"title", "Tarjous"},
                    {"document_meta", {{"procurement_title", "Asumisen selvitys"}, {"client_name", "Kaupunki"}}},
                    {"sections", sections}};
}

std::filesystem::path bench_dir() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "quor_export_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_OfferExport60Pages(benchmark::State& state) {
  quor::Json payload = sixty_page_payload();
  std::filesystem::path dir = bench_dir() / "run";
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    quor::OfferExportResult result = quor::generate_offer_docx_with_template(dir, payload, template_path());
    if (!result.path) {
      state.SkipWithError(result.error.value_or("export failed").c_str());
      break;
    }
  }
}
BENCHMARK(BM_OfferExport60Pages)->Unit(benchmark::kMillisecond);

void BM_PythonDocxSameContent(benchmark::State& state) {
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (std::system((std::string(candidate) + " -c 'import docx' >/dev/null 2>&1").c_str()) == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) {
    state.SkipWithError("python3-docx not installed");
    return;
  }
  std::filesystem::path payload_file = bench_dir() / "payload.json";
  std::ofstream(payload_file) << quor::dump_json(sixty_page_payload());
  std::string command = python + " '" + std::string(QUOR_BENCH_SOURCE_DIR) + "/bench/python_docx_same_content.py' '" +
                        template_path().string() + "' '" + payload_file.string() + "' '" +
                        (bench_dir() / "python.docx").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("python-docx script failed");
      break;
    }
  }
}
BENCHMARK(BM_PythonDocxSameContent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
