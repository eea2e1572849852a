/*
 * Checks the step that turns a generated draft into a stored result. finalize_draft rebuilds the
 * generation context in Finnish, whatever language the draft carries. It recomputes both quality
 * reports from the stored payload and gathers the fallback reasons. result_record then copies the
 * plan's compliance and scoring matrices into the record. A second test joins the pieces returned
 * by creation_manifest_text and requires them to equal the indented dump of creation_manifest,
 * with the request's own source list playing no part.
 */
#include "offer/frame/run_result.h"

#include <gtest/gtest.h>

#include "offer/composition/quality_report.h"
#include "offer/generation/generation_context.h"
#include "tests/support/tender_fixture.h"

namespace quor {
namespace {

// Lists an object's keys in iteration order, so a test can compare the exact key order of a report
// and not only its contents.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Expected key order of the completeness report; any added, missing or reordered key fails the
// comparison.
const std::vector<std::string> kCompletenessKeys = {
    "ok", "issues", "section_count", "paragraph_count", "word_count", "source_word_count", "work_package_count",
    "complete_work_package_count", "targets", "offer_structure_coverage", "scope_coverage",
    "procurement_process_contamination_count"};
const std::vector<std::string> kQualityKeys = {
    "opening_present", "service_decomposition_coverage", "mandatory_requirement_coverage",
    "scored_criteria_coverage", "method_specificity_score", "work_package_operationality_score",
    "contextual_understanding_score", "deduplication_score", "procurement_process_contamination_count",
    "fatal_issues", "nonfatal_warnings", "ok"};

// An English draft of the tender fixture, finalized: the record carries the
// Finnish analysis of the sources and the instruction, and both reports of
// the stored payload.
TEST(RunResult, FinalizationRebuildsTheContextInFinnish) {
  const SourceAssets assets = test::tender_fixture_assets();
  const std::string instruction = "Työsuunnitelma saa olla enintään 3 sivua.";
  const GenerationContext english = build_generation_context(assets, "en", instruction);
  OfferPayload draft = with_document_meta(Json::object(), english);
  draft.document_meta.language = "en";
  draft.summary = "Fallback draft of the offer.";
  draft.sections = {{"2.3 Methods", {"Interviews in three phases with 12 municipalities."}, {}},
                    {"Work package 1: Start", {"Objective: a", "Content: b", "Deliverable: c", "Schedule: d",
                                               "Resources: e"}, {}}};
  draft.review_approved = true;

  OfferDraftResult generated;
  generated.draft_payload = to_json(draft);
  generated.warnings = {"Draft-vaihe tuotti tyhjän sisältörungon. Käytettiin fallback-sisältöä."};
  // The draft is English and approved, and its warning is the only one given; each of these is
  // checked against what finalization returns.
  const FinalizedDraft done = finalize_draft(generated, assets, instruction);

  const GenerationContext finnish = build_generation_context(assets, "fi", instruction);
  // Finalization clears the approval flag even though the draft set it.
  EXPECT_EQ(done.draft_payload["review_approved"], false);
  EXPECT_EQ(done.procurement_brief, to_json(finnish.procurement_brief));
  EXPECT_EQ(done.procurement_brief["work_plan_page_limit"], 3);  // the instruction was read
  EXPECT_EQ(done.offer_plan, to_json(finnish.offer_plan));
  // The plan built for English differs from the Finnish one, so this shows the context was rebuilt
  // rather than reused.
  EXPECT_NE(done.offer_plan, to_json(english.offer_plan));

  EXPECT_EQ(keys_of(done.quality_report), kCompletenessKeys);
  EXPECT_EQ(done.quality_report["section_count"], 2);
  long long words = 0;
  for (const SourceAsset& a : assets) words += a.word_count;
  EXPECT_EQ(done.quality_report["source_word_count"], words);
  // Only the second section carries all five labelled lines, so exactly one work package counts as
  // complete.
  EXPECT_EQ(done.quality_report["complete_work_package_count"], 1);
  EXPECT_EQ(keys_of(done.quality_report_v2), kQualityKeys);
  EXPECT_EQ(done.quality_report_v2["work_package_operationality_score"], 1.0);
  EXPECT_EQ(done.quality_report_v2,
            to_json(build_quality_report_v2(payload_from_json(done.draft_payload), finnish.procurement_brief,
                                            finnish.offer_plan)));

  // The given warning comes first, followed by one reason that finalization adds itself.
  EXPECT_EQ(done.fallback_reasons,
            (std::vector<std::string>{"Draft-vaihe tuotti tyhjän sisältörungon. Käytettiin fallback-sisältöä.",
                                      "Luonnoksen yhteenveto kertoo fallback-tilasta."}));
  EXPECT_TRUE(done.fallback_detected);

  const Json record = result_record("run_1", done);
  EXPECT_FALSE(record["compliance_matrix"].empty());
  EXPECT_EQ(record["compliance_matrix"], done.offer_plan["compliance_matrix"]);
  EXPECT_FALSE(record["scoring_matrix"].empty());
  EXPECT_EQ(record["scoring_matrix"], done.offer_plan["scoring_matrix"]);
}

TEST(RunResult, CreationManifestTextIsTheManifestWritten) {
  SourceAssets sources = {{"tarjouspyyntö.txt", "/runs/r/inputs/tarjouspyyntö.txt", "text/plain",
                           "Rivi \"yksi\"\nRivi\tkaksi \\ 😀", 5},
                          {"liite.txt", "/runs/r/inputs/liite.txt", "text/plain", "", 0}};
  RunRequestInfo info{"Painota \x01quor-text-0\x01 menetelmiä", "fi", "draft", "polish", sources};
  // The expected text is the two-space indented dump of the manifest, so the streamed pieces must
  // match it byte for byte, including the quotes, tab, backslash and emoji in the first source's
  // text.
  const std::string expected = dump_json(creation_manifest("run_1", "2026-12-17T10:00:00Z", info), 2);
  // Run once with an empty list and once with the full list in the request, always passing the
  // full list separately; the output must be the same both times.
  for (const SourceAssets& listed : {SourceAssets{}, sources}) {  // the request's own list is not read
    info.source_assets = listed;
    std::string joined;
    for (const std::string& piece : creation_manifest_text("run_1", "2026-12-17T10:00:00Z", info, sources))
      joined += piece;
    EXPECT_EQ(joined, expected);
  }
}

}  // namespace
}  // namespace quor
