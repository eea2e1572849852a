// The offer export as a whole process, for side-by-side timings with
// python-docx building the same content (bench/run_all.sh):
//   bench_export_process --write-payload FILE   writes the 60-page payload JSON
//   bench_export_process PAYLOAD OUT_DIR        renders the payload on the built
//                                               template into OUT_DIR
#include <cstdio>
#include <string>

#include "bench/sixty_page_offer.h"
#include "offer/rendering/offer_export.h"
#include "offer/sources/json_io.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-payload") {
    return quor::write_json_atomic(argv[2], quor::bench::sixty_page_offer_payload()) ? 0 : 1;
  }
  if (argc == 3) {
    std::optional<quor::Json> payload = quor::read_json_file(argv[1]);
    if (!payload) return 1;
    quor::OfferExportResult result =
        quor::generate_offer_docx_with_template(argv[2], *payload, quor::bench::built_offer_template());
    if (!result.path) std::fprintf(stderr, "%s\n", result.error.value_or("export failed").c_str());
    return result.path ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s --write-payload FILE | PAYLOAD OUT_DIR\n", argv[0]);
  return 2;
}
