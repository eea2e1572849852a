// The offer payload of the export benchmarks: eight chapters of 40
// paragraphs of about 80 words, some 26 000 words, about 60 pages in the
// template's 10 pt body text. With a page limit, the export also runs the
// work-plan page-limit check (chapter 2 holds about 15 pages).
#pragma once

#include <filesystem>
#include <optional>

#include "offer/sources/json_io.h"

namespace quor::bench {

inline Json sixty_page_offer_payload(std::optional<int> work_plan_page_limit = std::nullopt) {
  const std::string sentence =
      "Toteutamme selvityksen vaiheittain ja raportoimme tilaajalle jokaisen vaiheen tuloksista kirjallisesti. ";
  std::string paragraph;
  for (int i = 0; i < 8; ++i) paragraph += sentence;
  const char* titles[] = {"1. Tiivistelmä",  "2. Hankinnan kohde ja tavoitteet", "2.3 Menetelmät",
                          "3. Lopputulokset", "4. Aikataulu", "5. Henkilöstö", "6. Laadunvarmistus",
                          "8. Lisätiedot"};
  Json sections = Json::array();
  for (const char* title : titles) {
    Json paragraphs = Json::array();
    for (int i = 0; i < 40; ++i) paragraphs.push_back(paragraph);
    sections.push_back({{"title", title}, {"paragraphs", paragraphs}});
  }
  Json payload{{"title", "Tarjous"},
               {"document_meta", {{"procurement_title", "Asumisen selvitys"}, {"client_name", "Kaupunki"}}},
               {"sections", sections}};
  if (work_plan_page_limit) payload["work_plan_page_limit"] = *work_plan_page_limit;
  return payload;
}

// The template the build lays down.
inline std::filesystem::path built_offer_template() {
  return std::filesystem::path(QUOR_BENCH_BINARY_DIR) / "resources" / "Tarjouspohja.docx";
}

}  // namespace quor::bench
