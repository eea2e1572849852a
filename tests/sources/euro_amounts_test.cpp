/*
 * Tests reading euro amounts out of Finnish text, formatting amounts back, and picking a pricing
 * cap from a procurement brief. Each brief line is read for an amount and a kind ("cap", "budget",
 * "fixed" or "estimate"). Lines are gathered from the brief's lists and source map as candidates,
 * and one is chosen by kind, source and order. Stored amounts and kinds in the payload or
 * document_meta are used when no line matches them. A separate target amount reads the payload
 * first and document_meta second.
 */
#include "offer/sources/euro_amounts.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace quor {
namespace {

// Worked readings: in "1.234,50" the dot groups thousands and the comma marks decimals, giving
// 1234.5. "12.000" has three digits after the dot and reads as 12000, "12.5" has one and reads as
// 12.5. A single comma with three digits reads as a decimal (12), while two comma groups
// ("1,234,567") read as thousands.
TEST(ParseEuroAmount, FinnishNotation) {
  struct Case {
    const char* text;
    std::optional<double> euros;
  } cases[] = {
      {"1.234,50 €", 1234.5},
      {"12.000 €", 12000},
      {"12,000 €", 12},
      {"12.5 €", 12.5},
      {"Hinta 12 500 € (alv 0 %)", 12500},
      {"50 000 euroa", 50000},
      {"50\xC2\xA0" "000\xC2\xA0€", 50000},  // no-break spaces
      {"12 500,50 €", 12500.5},
      {"1,234,567 €", 1234567},
      {"5 000 000 €", 5000000},
      {"30 000 euroa ja myöhemmin 25 000 €", 25000},  // the sign wins over the word
      {"enintään 40 000 EUROA", 40000},
      {"budjetti 60 000 euron", 60000},
      {"50 k€", 50000},
      {"1,5 milj. €", 1500000},
      {"2 miljoonaa euroa", 2000000},
      // A neighbouring number is never part of the amount.
      {"vuodelle 2026 50 000 €", 50000},
      {"vuonna 2025 125 000 €", 125000},
      {"sopimuskausi 2024-2026, 80 000 €", 80000},
      {"kohtia 3, 45 000 €", 45000},
      // Groups after a thousands separator have exactly three digits.
      {"1 23 €", 23},
      {"12 3456 €", 3456},
      // The currency code reads like the sign, after or before the number.
      {"180 000 EUR", 180000},
      {"Hankinnan arvo: 30 000 EUR (alv 0 %)", 30000},
      {"noin 200 000 eur (alv 0 %) vuodessa", 200000},
      {"EUR 45 000", 45000},
      {"€ 12 500 ja 30 000 euroa", 12500},
      {"30 000 euroa ja myöhemmin 25 000 EUR", 25000},
      {"kiinteä 30.000 euroa", 30000},
      {"EU-rahoitus 2026", std::nullopt},
      {"Eurooppa 2030 ohjelma", std::nullopt},
      {"vuonna 2026 Euroopan unionissa", std::nullopt},
      {"ei summaa", std::nullopt},
      {"", std::nullopt},
      {"€", std::nullopt},
  };
  // Presence is asserted first so an empty result is never dereferenced for the value check.
  for (const Case& c : cases) {
    std::optional<double> got = parse_euro_amount(c.text);
    ASSERT_EQ(got.has_value(), c.euros.has_value()) << c.text;
    if (got) EXPECT_DOUBLE_EQ(*got, *c.euros) << c.text;
  }
}

TEST(ParseEuroAmount, TotalOnHostileText) {
  // A megabyte of digits with no currency sign gives no amount, and the call has to return rather
  // than run long.
  EXPECT_FALSE(parse_euro_amount(std::string(1 << 20, '7')).has_value());
  std::string groups;
  while (groups.size() < (1u << 20)) groups += "123 ";
  EXPECT_FALSE(parse_euro_amount(groups).has_value());
  // Only presence is checked: appending the sign makes the long run of three-digit groups
  // parseable.
  EXPECT_TRUE(parse_euro_amount(groups + "€").has_value());
  // Invalid and multi-byte sequences around a number without a currency give nothing. A multi-byte
  // sequence before "99 €" does not stop the amount being read.
  EXPECT_FALSE(parse_euro_amount("\xFF\xFE 12 \xF0\x9F\x98\x80").has_value());
  EXPECT_DOUBLE_EQ(parse_euro_amount("\xF0\x9F\x98\x80 99 €").value_or(-1), 99);
}

// Rounds to a whole euro with halves going to the even neighbour, groups digits by three with a
// space and appends " €". A missing value or NaN gives the placeholder text instead.
TEST(FormatEuroAmount, GroupsAndRounds) {
  EXPECT_EQ(format_euro_amount(29925), "29 925 €");
  EXPECT_EQ(format_euro_amount(1234567.4), "1 234 567 €");
  EXPECT_EQ(format_euro_amount(999), "999 €");
  EXPECT_EQ(format_euro_amount(0), "0 €");
  EXPECT_EQ(format_euro_amount(2.5), "2 €");  // halves to even
  EXPECT_EQ(format_euro_amount(3.5), "4 €");
  EXPECT_EQ(format_euro_amount(-1500), "-1 500 €");
  EXPECT_EQ(format_euro_amount(std::nullopt), "[[HINTA_YHTEENSA]]");
  EXPECT_EQ(format_euro_amount(std::numeric_limits<double>::quiet_NaN()), "[[HINTA_YHTEENSA]]");
}

// Puts the given lines in the brief's mandatory_requirements, under the payload's
// procurement_brief key.
Json brief_with(Json lines) {
  Json brief = Json::object();
  brief["mandatory_requirements"] = std::move(lines);
  return Json{{"procurement_brief", brief}};
}

TEST(PricingCapSignal, KindAndPriority) {
  Json cap_only = brief_with({"Hankinnan enimmäisarvo on 50 000 euroa (alv 0 %)."});
  std::optional<PricingCapSignal> s = extract_pricing_cap_signal(cap_only);
  ASSERT_TRUE(s);
  // The signal's source is the whole line the amount came from.
  EXPECT_EQ(*s, (PricingCapSignal{50000, "cap",
                                  "Hankinnan enimmäisarvo on 50 000 euroa (alv 0 %)."}));

  Json budget = brief_with({"Hankinnan budjetti on 40 000 €."});
  ASSERT_TRUE(extract_pricing_cap_signal(budget));
  EXPECT_EQ(extract_pricing_cap_signal(budget)->kind, "budget");
  EXPECT_DOUBLE_EQ(extract_pricing_cap_amount(budget).value_or(0), 40000);

  // The cap line wins even though the budget line comes first.
  Json both = brief_with({"Hankinnan budjetti on 40 000 €.", "Enimmäisarvo on 50 000 euroa."});
  EXPECT_EQ(extract_pricing_cap_signal(both)->kind, "cap");
  EXPECT_DOUBLE_EQ(extract_pricing_cap_amount(both).value_or(0), 50000);

  Json kinds = brief_with({"Kiinteä hinta 30 000 €", "Hankinnan ennakoitu arvo on 35 000 €"});
  EXPECT_EQ(extract_pricing_cap_signal(kinds)->kind, "fixed");

  // A cap word without an amount gives nothing, and so does an amount without any price word.
  EXPECT_FALSE(extract_pricing_cap_signal(brief_with({"Enimmäisarvo ilmoitetaan myöhemmin."})));
  EXPECT_FALSE(extract_pricing_cap_signal(brief_with({"Tarjous 50 000 € ilman avainsanaa."})));
  // An empty object and a payload that is not an object both give no signal.
  EXPECT_FALSE(extract_pricing_cap_signal(Json::object()));
  EXPECT_FALSE(extract_pricing_cap_signal(Json("not a payload")));
}

TEST(PricingCapSignal, FixedPriceWordsAndValueLabels) {
  struct Case {
    const char* line;
    std::optional<PricingCapSignal> signal;
  } cases[] = {
      {"Arvo: kiinteä 30.000 euroa", PricingCapSignal{30000, "fixed", "Arvo: kiinteä 30.000 euroa"}},
      {"Toimeksianto on kiinteähintainen, 25 000 € (alv 0 %).",
       PricingCapSignal{25000, "fixed", "Toimeksianto on kiinteähintainen, 25 000 € (alv 0 %)."}},
      {"Hinta 18 000 € kiinteänä hintana.", PricingCapSignal{18000, "fixed", "Hinta 18 000 € kiinteänä hintana."}},
      {"Hankinnan arvo: 30 000 EUR (alv 0 %)",
       PricingCapSignal{30000, "estimate", "Hankinnan arvo: 30 000 EUR (alv 0 %)"}},
      {"Hankinnan arvioitu kokonaisarvo: 180 000 EUR",
       PricingCapSignal{180000, "estimate", "Hankinnan arvioitu kokonaisarvo: 180 000 EUR"}},
      {"Hankinnan arvo on arviolta noin 200 000 eur (alv 0 %) vuodessa.",
       PricingCapSignal{200000, "estimate", "Hankinnan arvo on arviolta noin 200 000 eur (alv 0 %) vuodessa."}},
      // A cap word says otherwise.
      {"Hankinnan arvo: enintään 40 000 EUR", PricingCapSignal{40000, "cap", "Hankinnan arvo: enintään 40 000 EUR"}},
      // No label: "hankinnan arvosta" is a word of its own, "kiinteä" far from the amount is no price word.
      {"Lisäosto on 50 % alkuperäisen hankinnan arvosta, noin 20 000 €.", std::nullopt},
      {"Kiinteä yhteistyö kaupungin kanssa jatkuu vuosina 2026-2027 ja maksaa 20 000 €.", std::nullopt},
  };
  // The last two cases show a label needing its own word and "kiinteä" counting only near the
  // amount.
  for (const Case& c : cases) {
    EXPECT_EQ(extract_pricing_cap_signal(brief_with({c.line})), c.signal) << c.line;
  }
  // "Arvo:" counts as a value label, while "Arvonta" does not, because the word runs on past
  // "Arvo".
  EXPECT_TRUE(opens_with_procurement_value_label("Arvo: 10 000 €"));
  EXPECT_FALSE(opens_with_procurement_value_label("Arvonta ratkaisee"));
}

TEST(PricingCapSignal, NeverFromDayOrHourlyRate) {
  const char* rates[] = {
      "Konsulttipäivän hinta on enintään 1 200 € (alv 0 %).",
      "Tuntihinta enintään 150 euroa.",
      "Enintään 900 €/pv.",
      "Enintään 120 euroa/tunti.",
      "Maksimihinta 1 000 € per päivä.",
  };
  // Day and hour rates are never taken as a cap, whether stated in words or as "€/pv" or
  // "euroa/tunti".
  for (const char* line : rates) {
    EXPECT_FALSE(extract_pricing_cap_signal(brief_with({line}))) << line;
  }
  // A rate in the same line does not hide the cap itself.
  Json mixed = brief_with(
      {"Hankinnan enimmäishinta on 60 000 €, ja konsulttipäivän hinta enintään 1 000 €."});
  // The day rate in the same line is passed over and the 60 000 € cap is returned.
  EXPECT_DOUBLE_EQ(extract_pricing_cap_amount(mixed).value_or(0), 60000);
}

TEST(PricingCapSignal, SourceBonusAndOrder) {
  Json brief = Json::object();
  brief["source_map"] = Json::array({
      {{"category", "general"}, {"text", "Enimmäisarvo 55 000 €"}, {"source_file", "hilma_ilmoitus.pdf"}},
      {{"category", "general"}, {"text", "Enimmäisarvo 50 000 €"}, {"source_file", "Tarjouspyyntö.pdf"}},
  });
  Json payload{{"procurement_brief", brief}};
  // Both entries have the same category and kind, yet the second, from the file named
  // Tarjouspyyntö.pdf, wins over the first, so the source file name affects the ranking.
  EXPECT_DOUBLE_EQ(extract_pricing_cap_amount(payload).value_or(0), 50000);

  // Equal rank: the earlier candidate wins; the list items come before the
  // source map.
  std::vector<PricingCapCandidate> tied = {
      {"Enimmäishinta 10 000 €", "general", "", "a.pdf"},
      {"Enimmäishinta 20 000 €", "general", "", "b.pdf"},
  };
  EXPECT_DOUBLE_EQ(select_pricing_cap_signal(tied)->amount, 10000);
  std::vector<PricingCapCandidate> role = {
      {"Enimmäishinta 10 000 €", "general", "", "a.pdf"},
      {"Enimmäishinta 20 000 €", "general", "request", "b.pdf"},
  };
  // The "request" value in the third field ranks the later candidate above the earlier one.
  EXPECT_DOUBLE_EQ(select_pricing_cap_signal(role)->amount, 20000);

  brief["offer_submission_requirements"] = Json::array({"Budjetti 45 000 €"});
  // The list item comes first and the two source-map entries follow, so the source map's second
  // entry is the third candidate.
  std::vector<PricingCapCandidate> cands = pricing_cap_candidates_from_brief_json(brief);
  ASSERT_EQ(cands.size(), 3u);
  EXPECT_EQ(cands[0].category, "offer_submission_requirements");
  EXPECT_EQ(cands[2].source_file, "Tarjouspyyntö.pdf");
}

TEST(PricingCapSignal, StoredHints) {
  Json brief = Json::object();
  brief["mandatory_requirements"] = Json::array({"Enimmäishinta 50 000 €", "Budjetti 45 000 €"});

  // A line within half a euro of the stored amount is returned as read.
  Json payload{{"procurement_brief", brief},
               {"document_meta", {{"pricing_cap_amount", "45000"}, {"pricing_cap_kind", " CAP "}}}};
  // The stored amount is the string "45000" and the stored kind " CAP " is padded and upper-case.
  // The budget line is within half a euro of 45000, so it is returned with its own kind, "budget",
  // not the stored kind.
  std::optional<PricingCapSignal> s = extract_pricing_cap_signal(payload);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (PricingCapSignal{45000, "budget", "Budjetti 45 000 €"}));

  // No line that close: the stored values, with defaults for what is missing.
  payload["document_meta"]["pricing_cap_amount"] = 47000;
  // 47000 lies more than half a euro from both lines, so the stored amount is returned with the
  // normalised stored kind "cap" and the source "payload".
  EXPECT_EQ(*extract_pricing_cap_signal(payload), (PricingCapSignal{47000, "cap", "payload"}));
  payload["pricing_cap_source"] = "Tarjouspyynnön kohta 4";
  payload["pricing_cap_kind"] = "Estimate";
  // Top-level pricing_cap_source and pricing_cap_kind take precedence, and "Estimate" is lowered.
  EXPECT_EQ(*extract_pricing_cap_signal(payload),
            (PricingCapSignal{47000, "estimate", "Tarjouspyynnön kohta 4"}));

  // The payload's own value comes first; unreadable hints are passed over.
  Json hints_only{{"pricing_cap_amount", "ei tiedossa"},
                  {"document_meta", {{"pricing_cap_amount", 30000.0}}}};
  // The top-level string cannot be read as a number, so document_meta's 30000 is used. Once the
  // top level holds a number, it wins.
  EXPECT_DOUBLE_EQ(extract_pricing_cap_amount(hints_only).value_or(0), 30000);
  hints_only["pricing_cap_amount"] = 31000;
  EXPECT_DOUBLE_EQ(extract_pricing_cap_amount(hints_only).value_or(0), 31000);
  // A blank string, a boolean and "nan" are all unreadable and give no amount.
  EXPECT_FALSE(extract_pricing_cap_amount(Json{{"pricing_cap_amount", "  "}}));
  EXPECT_FALSE(extract_pricing_cap_amount(Json{{"pricing_cap_amount", true}}));
  EXPECT_FALSE(extract_pricing_cap_amount(Json{{"pricing_cap_amount", "nan"}}));
}

TEST(PricingTargetAmount, PayloadThenMeta) {
  EXPECT_DOUBLE_EQ(extract_pricing_target_amount(Json{{"pricing_target_amount", 42000}}).value_or(0),
                   42000);
  // An empty top-level string falls through to document_meta, whose string is parsed with its
  // decimals.
  EXPECT_DOUBLE_EQ(
      extract_pricing_target_amount(Json{{"pricing_target_amount", ""},
                                         {"document_meta", {{"pricing_target_amount", "41000.5"}}}})
          .value_or(0),
      41000.5);
  EXPECT_FALSE(extract_pricing_target_amount(Json::object()));
}

TEST(PricingCapSignal, JsonRoundTrip) {
  PricingCapSignal s{45000, "cap", "Enimmäishinta 45 000 €"};
  // The amount is written as a float, and the keys come out as amount, kind, source.
  EXPECT_EQ(to_json(s).dump(), R"({"amount":45000.0,"kind":"cap","source":"Enimmäishinta 45 000 €"})");
  EXPECT_EQ(pricing_cap_signal_from_json(to_json(s)), s);
  // Without an amount no signal is read back.
  EXPECT_FALSE(pricing_cap_signal_from_json(Json{{"kind", "cap"}}));
}

}  // namespace
}  // namespace quor
