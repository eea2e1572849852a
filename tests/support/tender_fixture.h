// Test support: the Finnish municipal tender of tests/fixtures/tender as
// source assets, and the section specs and batches a draft of it
// uses.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "offer/analysis/evidence_index.h"
#include "offer/generation/chunked_draft.h"
#include "offer/generation/generation_context.h"
#include "offer/sources/languages.h"
#include "offer/sources/source_asset.h"

namespace quor::test {

inline std::filesystem::path tender_fixture_dir() { return std::filesystem::path(QUOR_SOURCE_DIR) / "tests/fixtures/tender"; }

inline SourceAssets tender_fixture_assets() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(tender_fixture_dir())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  SourceAssets out;
  for (const auto& f : files) out.push_back(read_source_asset(f));
  return out;
}

struct DraftPlanForTests {
  SectionSpecs specs;
  int target_words = 0;
  std::vector<SectionSpecs> batches;
};

// What create_offer_draft will ask the model for, given these inputs.
inline DraftPlanForTests draft_plan_for(const SourceAssets& sources, const std::string& language,
                                        const std::string& instruction = "") {
  GenerationContext ctx = build_generation_context(sources, normalize_language_code(language), instruction);
  FastDraftSetup setup = build_fast_draft_messages(sources, build_evidence_index(sources), instruction,
                                                   normalize_language_code(language), ctx.procurement_signals,
                                                   &ctx.procurement_brief, &ctx.offer_plan);
  return {setup.section_specs, setup.target_words, build_generation_batches(setup.section_specs, sources)};
}

}  // namespace quor::test
