/*
 * Builds the offer plan from the files in the tender fixture folder and checks its shape against
 * the brief extracted from those same files. The fixture files are read in sorted order into
 * source assets, and the brief is extracted from them. The plan is then built under a fixed clock,
 * which is cleared right after so later tests see the real clock.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/clock.h"
#include "offer/sources/text_utils.h"

namespace quor {
namespace {

// Sorting the paths fixes the asset order, since directory iteration order is unspecified. A file
// that cannot be read contributes an empty text instead of stopping the test.
SourceAssets tender_fixture_assets() {
  const std::filesystem::path folder = std::filesystem::path(QUOR_SOURCE_DIR) / "tests/fixtures/tender";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  SourceAssets assets;
  for (const auto& file : files) {
    SourceAsset asset;
    asset.name = file.filename().string();
    asset.path = file.string();
    asset.extracted_text = read_file(file).value_or("");
    asset.word_count = static_cast<long long>(count_words(asset.extracted_text));
    assets.push_back(std::move(asset));
  }
  return assets;
}

// The plan of a realistic municipal tender: whatever the brief holds, the
// chain is numbered and linked, every requirement and criterion has its row,
// and the tender's page limit reaches the effective limit.
TEST(TenderFixturePlan, ChainMatricesAndPageLimit) {
  const SourceAssets assets = tender_fixture_assets();
  ASSERT_FALSE(assets.empty());
  const ProcurementBrief brief = extract_procurement_brief(assets);
  set_clock_for_tests([] { return 1773576000.0; });
  const OfferPlan plan = build_offer_plan(brief, assets);
  set_clock_for_tests(nullptr);

  const auto& packages = plan.operational_work_packages;
  ASSERT_GE(packages.size(), 4u);
  // Package i must carry the number i + 1 in its title. Only the first package has no dependency,
  // and each later one has exactly one, which is what makes the packages a chain.
  for (size_t i = 0; i < packages.size(); ++i) {
    EXPECT_EQ(work_package_number_from_title(packages[i].title), static_cast<int>(i) + 1) << packages[i].title;
    EXPECT_FALSE(packages[i].schedule.empty());
    EXPECT_FALSE(packages[i].resources.empty());
    if (i == 0) {
      EXPECT_TRUE(packages[i].dependencies.empty());
    } else {
      EXPECT_EQ(packages[i].dependencies.size(), 1u);
    }
  }
  EXPECT_FALSE(plan.service_decomposition.empty());

  // Rows follow the deduplicated requirements one for one and in order, so a requirement repeated
  // in the brief gets a single row.
  const auto requirements = dedupe_strings(brief.mandatory_requirements);
  ASSERT_EQ(plan.compliance_matrix.size(), requirements.size());
  for (size_t i = 0; i < requirements.size(); ++i) {
    EXPECT_EQ(plan.compliance_matrix[i].requirement, requirements[i]);
    EXPECT_EQ(plan.compliance_matrix[i].response_location, response_location_for_requirement(requirements[i]));
  }
  const auto criteria = dedupe_strings(brief.scored_criteria);
  ASSERT_EQ(plan.scoring_matrix.size(), criteria.size());
  for (size_t i = 0; i < criteria.size(); ++i) EXPECT_EQ(plan.scoring_matrix[i].criterion, criteria[i]);
  ASSERT_EQ(plan.narrative_sections.size(), 8u);
  EXPECT_EQ(plan.opening_section.procurement_title, brief.procurement_title);

  // The instruction may only tighten the tender's limit.
  const auto tender_limit = effective_work_plan_page_limit(&brief, nullptr);
  ASSERT_TRUE(tender_limit);
  const auto overrides = parse_instruction_overrides("Työsuunnitelma saa olla enintään kolme (3) sivua.");
  EXPECT_EQ(effective_work_plan_page_limit(&brief, &overrides), std::min(3, *tender_limit));
}

}  // namespace
}  // namespace quor
