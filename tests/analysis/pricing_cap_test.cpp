/*
 * Checks the pricing-cap signal built from a brief. pricing_cap_candidates collects one candidate
 * each from the mandatory requirements, the background and the source map, keeping the source
 * role. The chosen signal must be the same whether the brief or its stored JSON is read.
 */
#include "offer/analysis/pricing_cap.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

TEST(BriefPricingCap, SameAsTheStoredBrief) {
  ProcurementBrief brief;
  brief.mandatory_requirements = {"Hankinnan budjetti on 40 000 €."};
  brief.background = "Hankinnan enimmäisarvo on 50 000 euroa.";
  brief.source_map.push_back({"general", "Enimmäishinta 50 000 €", "tarjouspyyntö.pdf", "request", "", ""});
  std::vector<PricingCapCandidate> candidates = pricing_cap_candidates(brief);
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[2].source_role, "request");

  // Equal priority and amount: the request document's line has the bonus.
  std::optional<PricingCapSignal> s = extract_pricing_cap_signal(brief);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (PricingCapSignal{50000, "cap", "Enimmäishinta 50 000 €"}));
  EXPECT_EQ(s, extract_pricing_cap_signal(Json{{"procurement_brief", to_json(brief)}}));

  PricingCapHints hints;
  hints.amount = 40000;
  // With a hint amount of 40000, the figure in the mandatory requirement, the chosen signal's kind
  // is "budget".
  EXPECT_EQ(extract_pricing_cap_signal(brief, hints)->kind, "budget");
  EXPECT_FALSE(extract_pricing_cap_signal(ProcurementBrief{}));
}

}  // namespace
}  // namespace quor
