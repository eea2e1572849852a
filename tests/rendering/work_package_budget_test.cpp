/*
 * Checks how work-package person-days become budget rows and prices. Each day costs 950 € (9 500
 * cents a tenth), so packages of 10, 12 and 14 days cost 36 × 950 = 34 200 €. When a cap or target
 * below that price applies, the days are scaled down in tenths and the leftover tenths are shared
 * by largest remainder, so the rows add up exactly and stay within the amount. The tests also
 * cover the day estimate for packages without stated days, effort markers in text, the smallest
 * known total, the cap note per language, price-paragraph filtering and number formatting.
 */
#include "offer/rendering/work_package_budget.h"

#include <gtest/gtest.h>

#include "offer/composition/work_package_section_fields.h"
#include "offer/sources/euro_amounts.h"
#include "tests/rendering/work_package_payloads.h"

namespace quor {
namespace {

using test::payload_section;
using test::payload_with;
using test::work_package_section;

// Three packages whose resources state 10, 12 and 14 person-days.
Json three_packages() {
  // The opening and closing chapters are not work packages, so only the three "Työpaketti"
  // sections produce budget rows.
  return payload_with(Json::array({
      payload_section("2.4 Työpakettien kokonaisuus", {"Työ etenee kolmessa vaiheessa."}),
      work_package_section(1, "Aloitus", "Käynnistää työ.", {"Aloituskokous"}, "Työsuunnitelma", "", "10 htp. Tutkija"),
      work_package_section(2, "Aineisto", "Koota aineisto.", {"Tiedonkeruu"}, "Aineisto", "", "12 htp. Tutkija"),
      work_package_section(3, "Loppuraportti", "Raportoida.", {"Raportti"}, "Loppuraportti", "",
                           "14 htp. Projektipäällikkö"),
      payload_section("7. Hinta ja muut ehdot", {"Maksuehto 14 päivää netto."}),
  }));
}

// Flattens each row into its three printed strings so that a whole table compares in one
// expectation.
std::vector<std::vector<std::string>> texts_of(const std::vector<BudgetRowText>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const BudgetRowText& r : rows) out.push_back({r.title, r.htp, r.amount});
  return out;
}

// Adds the rows' integer cent amounts, so checks against the target are exact and free of
// floating-point drift.
std::int64_t sum_cents(const std::vector<BudgetRow>& rows) {
  std::int64_t total = 0;
  for (const BudgetRow& r : rows) total += r.amount_cents;
  return total;
}

// Trace: 30000 / 95 = 315.8, so 315 tenths. The shares are 87.5, 105 and 122.5, which floor to
// 314. The one tenth left over goes to the larger of the two equal 0.5 remainders, which is
// package 3, giving 123.
TEST(WorkPackageBudget, ScalesToTheCapInTenthsOfADay) {
  Json payload = three_packages();
  payload["pricing_cap_amount"] = 30000;
  // Amounts are tenths × 95 €: 87 × 95 = 8 265, 105 × 95 = 9 975 and 123 × 95 = 11 685, printed
  // with a space as the thousands separator.
  EXPECT_EQ(texts_of(budget_rows_for_payload(payload)),
            (std::vector<std::vector<std::string>>{{"Työpaketti 1: Aloitus", "8,7", "8 265 €"},
                                                   {"Työpaketti 2: Aineisto", "10,5", "9 975 €"},
                                                   {"Työpaketti 3: Loppuraportti", "12,3", "11 685 €"}}));
  // 315 tenths × 95 = 29 925, just under the 30 000 cap.
  EXPECT_EQ(effective_total_price_amount(payload), 29925.0);
  // The unscaled price stays 36 days × 950 no matter what cap is set.
  EXPECT_EQ(calculated_total_price_amount(payload), 34200.0);
  // Package 0's scaled days are looked up by index and title and match the first row's "8,7".
  EXPECT_EQ(scaled_work_package_htp(payload, 0, "Työpaketti 1: Aloitus"), 8.7);

  // An instruction's target above the cap scales to the cap; below it, to
  // the target.
  payload["pricing_target_amount"] = 40000;
  // The cap still gives 315 tenths, because a target never raises the amount above the cap.
  EXPECT_EQ(effective_total_price_amount(payload), 29925.0);
  payload["pricing_target_amount"] = 20000;
  // 20000 / 95 = 210.5, which floors to 210 tenths, giving 210 × 95 = 19 950.
  EXPECT_EQ(effective_total_price_amount(payload), 19950.0);
}

// Each case must leave the rows at their stated whole days: 10 × 950 = 9 500 and so on.
TEST(WorkPackageBudget, TargetsNeverRaiseAndNonPositiveTargetsAreNone) {
  const std::vector<std::vector<std::string>> whole_days = {{"Työpaketti 1: Aloitus", "10", "9 500 €"},
                                                            {"Työpaketti 2: Aineisto", "12", "11 400 €"},
                                                            {"Työpaketti 3: Loppuraportti", "14", "13 300 €"}};
  // Cap and target are JSON values so that a null can mean the key is absent and a number can be
  // zero or negative.
  struct Case {
    const char* what;
    Json cap;
    Json target;
  } cases[] = {
      {"no target", nullptr, nullptr},
      {"cap above the price", 50000, nullptr},
      {"cap within half a euro", 34199.6, nullptr},
      {"zero cap", 0, nullptr},
      {"negative target", nullptr, -5000},
      {"zero target under no cap", nullptr, 0},
  };
  // A fresh payload each round, so a key set in one case cannot leak into the next.
  for (const Case& c : cases) {
    Json payload = three_packages();
    if (!c.cap.is_null()) payload["pricing_cap_amount"] = c.cap;
    if (!c.target.is_null()) payload["pricing_target_amount"] = c.target;
    EXPECT_EQ(texts_of(budget_rows_for_payload(payload)), whole_days) << c.what;
    EXPECT_EQ(effective_total_price_amount(payload), 34200.0) << c.what;
  }
}

// Steps of 733.37 from 100 reach many targets with uneven remainders. Every target is at least
// 100, which is above one tenth's 95.
TEST(WorkPackageBudget, ApportionmentAddsUpExactlyAndStaysUnderTheTarget) {
  const std::vector<RawBudgetRow> raw = {{"A", 10}, {"B", 12}, {"C", 14}, {"D", 7}, {"E", 31}};
  for (double target = 100; target < 70300; target += 733.37) {
    std::vector<BudgetRow> rows = scale_budget_rows(raw, target);
    ASSERT_EQ(rows.size(), raw.size());
    std::int64_t tenths = 0;
    for (const BudgetRow& r : rows) {
      tenths += r.htp_tenths;
      // Each row's cents are its tenths times 9 500, so row amounts carry no rounding of their
      // own.
      EXPECT_EQ(r.amount_cents, r.htp_tenths * 9500);
    }
    EXPECT_EQ(sum_cents(rows), tenths * 9500) << target;
    // The total tenths equal floor(target / 95). For example, 733.37 + 100 = 833.37 gives 8
    // tenths.
    EXPECT_EQ(tenths, static_cast<std::int64_t>(target / 95)) << target;
    EXPECT_LE(sum_cents(rows), std::llround(target * 100)) << target;
  }
  // Equal remainders go to the row with more raw days, then to the earlier.
  std::vector<BudgetRow> tie = scale_budget_rows({{"A", 10}, {"B", 12}, {"C", 14}}, 30000);
  EXPECT_EQ(tie[0].htp_tenths, 87);
  EXPECT_EQ(tie[2].htp_tenths, 123);
  // 4845 / 95 = 51 tenths; the shares are 25.5 each and floor to 50. With equal days and
  // remainders the single extra tenth goes to the earlier row.
  std::vector<BudgetRow> same = scale_budget_rows({{"A", 5}, {"B", 5}}, 950 * 5 + 95);
  EXPECT_EQ(same[0].htp_tenths, 26);
  EXPECT_EQ(same[1].htp_tenths, 25);
  // A target below one tenth still buys one tenth in all.
  std::vector<BudgetRow> tiny = scale_budget_rows({{"A", 10}, {"B", 12}, {"C", 14}}, 50);
  EXPECT_EQ(sum_cents(tiny), 9500);
  EXPECT_EQ(tiny[2].htp_tenths, 1);
}

// Parses the paragraphs as Finnish work-package fields, as the estimate expects.
WorkPackageFields fields_of(const std::vector<std::string>& paragraphs) {
  return extract_work_package_fields(paragraphs, "fi");
}

// The estimate depends on the stated value, the package's position among the four, its title and
// its parsed fields. Each case states the number it expects.
TEST(WorkPackageBudget, EffortEstimateFollowsWhatThePackageMentions) {
  // Four packages so that the first is first and the second neither first
  // nor last.
  Json payload = payload_with(Json::array({
      work_package_section(1, "A", "", {}, "", "", ""),
      work_package_section(2, "B", "", {}, "", "", ""),
      work_package_section(3, "C", "", {}, "", "", ""),
      work_package_section(4, "D", "", {}, "", "", ""),
  }));
  // Kick-off content without a survey; the case with a survey adds one "Kysely" item to the same
  // list.
  const std::vector<std::string> kickoff = {"Tavoite: Käynnistetään työ.", "Sisältö:", "- Aloituskokous tilaajan kanssa",
                                            "- Aineistopyyntö", "- Työsuunnitelman tarkennus"};
  std::vector<std::string> with_survey = kickoff;
  with_survey.push_back("- Kysely asukkaille");
  struct Case {
    const char* what;
    std::string value;
    int index;
    std::string title;
    std::vector<std::string> paragraphs;
    int expected;
  } cases[] = {
      {"stated days win", "12 htp, tutkija", 1, "Työpaketti 2: Kysely ja haastattelut", kickoff, 12},
      {"stated days at least one", "0 htp", 1, "Työpaketti 2: B", {}, 1},
      {"kick-off capped at 10", "Projektipäällikkö tammi-helmikuu 2026", 0, "Työpaketti 1: Aloitus ja kick-off", kickoff,
       10},
      {"survey raises to 14", "Projektipäällikkö tammi-helmikuu 2026", 0, "Työpaketti 1: Aloitus ja kick-off",
       with_survey, 14},
      {"report title at least 12", "Tutkija", 1, "Työpaketti 2: Loppuraportti", {}, 12},
      {"last package at least 12", "Tutkija", 3, "Työpaketti 4: D", {}, 12},
      {"plain package stays at the floor", "Tutkija", 1, "Työpaketti 2: B", {}, 6},
      {"survey, interviews and analysis add two", "Tutkija", 1, "Työpaketti 2: Kysely, haastattelut ja analyysi", {},
       6 + 4 + 3 + 4 + 2},
      {"months add two each", "Tutkija maalis-kesäkuu 2026", 1, "Työpaketti 2: B", {}, 6 + 2 * 3},
      {"capped at 32", "Tutkija tammi-joulukuu 2026", 1, "Työpaketti 2: Kysely, otanta, haastattelu, työpaja, analyysi",
       {}, 32},
  };
  // For "months add two each", maalis-kesäkuu gives 6 + 2 × 3 = 12. For "capped at 32", a title
  // with many markers and a whole-year range still gives 32.
  for (const Case& c : cases)
    EXPECT_EQ(estimate_work_package_htp(c.value, payload, c.index, c.title, fields_of(c.paragraphs)), c.expected)
        << c.what;
}

// Matching ignores case and folds ä to a, as the uppercase "HAASTATTELUT" and "TYOPAJA" show. It
// works on Swedish words too, and text with no marker gives all zeros.
TEST(WorkPackageBudget, EffortMarkersMatchFoldedStems) {
  EXPECT_EQ(work_package_effort_markers("Startmöte och enkät till målgrupper"),
            (WorkPackageEffortMarkers{1, 1, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(work_package_effort_markers("HAASTATTELUT, otanta, nykytila-analyysi, TYOPAJA"),
            (WorkPackageEffortMarkers{0, 0, 1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(work_package_effort_markers("Loppuraportti ja johtopäätökset"),
            (WorkPackageEffortMarkers{0, 0, 0, 0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(work_package_effort_markers("Tiedonkeruu"), WorkPackageEffortMarkers{});
}

// Without rows there is no computed price, so the total is the smallest of the brief's stated
// maximum, the cap, the target and a total placeholder.
TEST(WorkPackageBudget, TotalWithoutRowsIsTheSmallestKnownAmount) {
  Json payload = payload_with(Json::array({payload_section("7. Hinta", {"Maksuehto 14 päivää."})}));
  // With no rows and no stated amount there is no total at all.
  EXPECT_EQ(effective_total_price_amount(payload), std::nullopt);
  payload["procurement_brief"] = {{"offer_submission_requirements", {"Kokonaishinta enintään 25 000 €."}}};
  EXPECT_EQ(extract_total_price_amount(payload), 25000.0);
  payload["pricing_cap_amount"] = 30000;
  // The brief's 25 000 is below the 30 000 cap, so it stays.
  EXPECT_EQ(effective_total_price_amount(payload), 25000.0);
  payload["pricing_target_amount"] = 20000;
  EXPECT_EQ(effective_total_price_amount(payload), 20000.0);
  payload["pricing_placeholders"] = {{"total", "Yhteensä 18 000 €"}};
  // The placeholder's 18 000 is the smallest amount yet, so it wins.
  EXPECT_EQ(effective_total_price_amount(payload), 18000.0);
}

// The kind selects the wording of the framework and the language selects the sentence. A zero
// amount gives an empty note.
TEST(WorkPackageBudget, PricingCapNoteInEachLanguage) {
  struct Case {
    const char* language;
    const char* kind;
    double amount;
    const char* expected;
  } cases[] = {
      {"fi", "cap", 48000,
       "Tarjouspyynnössä esitetty kattohinta on 48 000 €, ja hinnoittelumme on sovitettu tämän raamin sisään."},
      {"fi", "budget", 40000,
       "Tarjouspyynnössä esitetty budjettiraami on 40 000 €, ja hinnoittelumme on sovitettu tämän raamin sisään."},
      {"en", "estimate", 12500,
       "The price estimate stated in the request for tender is 12 500 €, and our pricing has been aligned to this "
       "framework."},
      {"sv", "fixed", 30000,
       "Det den fasta prisramen som anges i anbudsforfragan ar 30 000 €, och var prissattning har anpassats till denna "
       "ram."},
      {"fi", "cap", 0, ""},
  };
  for (const Case& c : cases) {
    Json payload = payload_with(Json::array());
    payload["document_meta"]["language"] = c.language;
    payload["pricing_cap_amount"] = c.amount;
    payload["pricing_cap_kind"] = c.kind;
    EXPECT_EQ(pricing_cap_note(payload), c.expected) << c.language << " " << c.kind;
  }
  // A payload with no cap keys gives an empty note.
  EXPECT_EQ(pricing_cap_note(payload_with(Json::array())), "");
}

// Paragraphs that mention a price, "€", "euroa" or "htp" are dropped. The kept ones have their
// double spaces collapsed.
TEST(WorkPackageBudget, PriceChapterKeepsOnlyParagraphsWithoutPriceTalk) {
  EXPECT_EQ(filter_price_section_paragraphs({"Maksuehto  14 päivää netto.", "Kokonaishinta on kiinteä.",
                                             "Hinta on 30 000 €.", "Arvio 20 000 euroa.", "Työmäärä 30 htp.",
                                             "Laskutus tapahtuu kuukausittain."}),
            (std::vector<std::string>{"Maksuehto 14 päivää netto.", "Laskutus tapahtuu kuukausittain."}));
}

TEST(WorkPackageBudget, PersonDaysAndPrices) {
  // A comma is the decimal mark, and whole values print without decimals.
  EXPECT_EQ(format_htp_amount(8.7), "8,7");
  EXPECT_EQ(format_htp_amount(12), "12");
  // A value within a tiny distance of a whole number prints as that whole number.
  EXPECT_EQ(format_htp_amount(12.00001), "12");
  EXPECT_EQ(format_htp_amount(0.1), "0,1");
  // 7 600 is 8 × 950, so the fraction 0.7 adds nothing here.
  EXPECT_EQ(compute_price_from_htp(8.7), 7600.0);
  // Negative days give a price of zero, not a negative one.
  EXPECT_EQ(compute_price_from_htp(-3), 0.0);
}

}  // namespace
}  // namespace quor
