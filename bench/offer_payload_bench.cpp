// Cost of one payload normalization, which the draft orchestration runs
// after every pass and the export once more: a model-sized payload (all
// chapters, six work-package sections, colliding duplicates, evidence
// markers in every paragraph) with a brief and a six-package plan, from raw
// JSON and from an already normalized payload.
//
// Run by hand:
//   bench_offer_payload_bench
#include <benchmark/benchmark.h>

#include <string>

#include "offer/composition/offer_payload.h"
#include "offer/sources/languages.h"

namespace {

using quor::Json;

// One section per canonical key with six paragraphs each. Six work-package sections follow, then a
// numbered heading, a data-protection section and a sources section. A brief and a six-package
// plan go alongside.
Json model_payload() {
  Json sections = Json::array();
  // Paragraph i carries bracketed markers [E(i+1), E(i+2)], a parenthesized (E3), and an E18 token
  // followed by a hyphen and a word. For example, i=0 gives "[E1, E2]" and "(E3)".
  auto paragraphs = [](const std::string& topic, int count) {
    Json out = Json::array();
    for (int i = 0; i < count; ++i) {
      out.push_back("Kirjallinen analyysi: " + topic + " kappale " + std::to_string(i) +
                    " kuvaa toteutuksen vaiheet, menetelmät ja tuotokset [E" + std::to_string(i + 1) +
                    ", E" + std::to_string(i + 2) + "] sekä E18-moottoritien liikenteen (E3).");
    }
    return out;
  };
  // Titles come from section_title for "fi", so they are whatever that table gives for each key.
  for (std::string_view key : quor::CANONICAL_SECTION_KEYS) {
    std::string title = quor::section_title("fi", key);
    sections.push_back({{"title", title}, {"paragraphs", paragraphs(title, 6)}, {"evidence_refs", {"E1", "E2"}}});
  }
  // These section titles end in "Vaihe n", while the six plan packages below are all titled
  // "Työpaketti n: Vaihe". The numbers after "Vaihe" differ.
  for (int n = 1; n <= 6; ++n) {
    std::string title = "Työpaketti " + std::to_string(n) + ": Vaihe " + std::to_string(n);
    sections.push_back({{"title", title}, {"paragraphs", paragraphs(title, 5)}});
  }
  sections.push_back({{"title", "2.3 Menetelmät ja aineistot"}, {"paragraphs", paragraphs("menetelmät", 4)}});
  sections.push_back({{"title", "Tietosuoja ja henkilötietojen käsittely"}, {"paragraphs", paragraphs("tietosuoja", 3)}});
  sections.push_back({{"title", "Lähteet"}, {"paragraphs", paragraphs("lähteet", 8)}});

  Json packages = Json::array();
  for (int n = 1; n <= 6; ++n) {
    packages.push_back({{"title", "Työpaketti " + std::to_string(n) + ": Vaihe"},
                        {"purpose", "Tarkoitus."},
                        {"scope_bullets", {"a", "b", "c"}},
                        {"schedule", "käsin"}});
  }
  Json constraints = Json::array();
  // Ten identical constraint sentences, so the brief's list is all duplicates.
  for (int i = 0; i < 10; ++i) constraints.push_back("Työ käynnistyy huhtikuussa 2026 ja raportoidaan syyskuussa 2026.");
  // The 4000-character background gives the brief one long text field to carry through
  // normalization.
  return {{"title", "Tarjous [E1]"},
          {"summary", "Yhteenveto (E2)."},
          {"sections", sections},
          {"pricing_placeholders", {{"total", "45 000 €"}}},
          {"assumptions", {"Oletus 1", "Oletus 2"}},
          {"missing_info", {"Puuttuu"}},
          {"document_meta", {{"document_date", "5.3.2026"}, {"language", "fi"}, {"pricing_cap_amount", "85000"}}},
          {"procurement_brief", {{"schedule_constraints", constraints}, {"background", std::string(4000, 'x')}}},
          {"offer_plan", {{"operational_work_packages", packages}}},
          {"compliance_matrix", Json::array({{{"requirement", "CV"}, {"response_location", "Luku 5"}}})},
          {"review_approved", false}};
}

// The input is built once, outside the loop. Each iteration normalizes it from raw JSON.
void BM_NormalizeModelPayload(benchmark::State& state) {
  const Json input = model_payload();
  for (auto _ : state) {
    benchmark::DoNotOptimize(quor::normalize_offer_payload(input, quor::DRAFT_FALLBACK_TITLE));
  }
}
BENCHMARK(BM_NormalizeModelPayload)->Unit(benchmark::kMicrosecond);

void BM_NormalizeNormalizedPayload(benchmark::State& state) {
  // One normalization is done up front. Its result is fed back in on every iteration, which
  // measures the repeat pass, like the one export makes.
  const quor::OfferPayload once = quor::normalize_offer_payload(model_payload(), quor::DRAFT_FALLBACK_TITLE);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quor::normalize_offer_payload(once, quor::DRAFT_FALLBACK_TITLE));
  }
}
BENCHMARK(BM_NormalizeNormalizedPayload)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
