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
#include "tests/support/tender_fixture_files.h"

namespace quor::test {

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
