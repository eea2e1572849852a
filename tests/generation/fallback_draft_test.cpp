#include "offer/generation/fallback_draft.h"

#include <gtest/gtest.h>

#include "offer/sources/languages.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

SourceAssets sources_with_sentences(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "Lause " + std::to_string(i) + " kuvaa hankintaa. ";
  SourceAsset a;
  a.name = "tarjouspyynto.txt";
  a.extracted_text = text;
  return {a};
}

TEST(FallbackDraft, WindowsBeyondTheEndRepeatTheOpening) {
  OfferPayload p = fallback_offer_draft(sources_with_sentences(50), "", "fi");
  EXPECT_EQ(p.title, "Tarjousluonnos");
  EXPECT_NE(p.summary.find("fallback"), std::string::npos);
  const std::string opening = "Lause 0 kuvaa hankintaa. Lause 1 kuvaa hankintaa. Lause 2 kuvaa hankintaa.";
  for (const OfferSection& s : p.sections) {
    if (s.title == section_title("fi", "4.schedule") || s.title == section_title("fi", "3.outputs")) {
      for (const std::string& para : s.paragraphs) EXPECT_EQ(para, opening);
    }
  }
  ASSERT_EQ(p.sections.size(), 15u);
  EXPECT_EQ(p.sections[6].title, "Työpaketti 1");
  EXPECT_EQ(p.sections[6].paragraphs[0].rfind("Tavoite: ", 0), 0u);
}

TEST(FallbackDraft, LanguageInstructionAndOverrides) {
  std::string instruction(300, 'x');
  instruction += " Kokonaishinta 40 000 €.";
  OfferPayload p = fallback_offer_draft(sources_with_sentences(5), instruction, "sv");
  EXPECT_EQ(p.title, "Utkast till offert");
  EXPECT_EQ(p.sections[1].title, section_title("sv", "2.scope"));
  EXPECT_EQ(p.sections[6].paragraphs[1].rfind("Sisältö: ", 0), 0u);
  ASSERT_EQ(p.assumptions.size(), 2u);
  EXPECT_EQ(p.assumptions[1], "Käyttäjän ohje huomioitu: " + std::string(220, 'x'));
  EXPECT_EQ(p.pricing_target_amount.value_or(0), 40000);
}

TEST(FallbackDraft, NormalizationKeepsEveryChapterAndPackage) {
  for (const char* lang : {"fi", "en", "sv"}) {
    OfferPayload p = fallback_offer_draft(sources_with_sentences(140), "", lang);
    OfferPayload n = normalize_offer_payload(p, "Tarjousluonnos");
    std::vector<std::string> before, after;
    for (const auto& s : p.sections) before.push_back(s.title);
    for (const auto& s : n.sections) after.push_back(s.title);
    for (const std::string& t : before) {
      EXPECT_NE(std::find(after.begin(), after.end(), t), after.end()) << lang << ": " << t;
    }
    for (std::string_view key : CANONICAL_SECTION_KEYS) {
      EXPECT_NE(std::find(after.begin(), after.end(), section_title(lang, key)), after.end()) << lang << ": " << key;
    }
  }
}

TEST(ClaimMapping, ThresholdOfTwoSharedTokens) {
  OfferPayload p;
  p.sections = {{"Osio", {"haastattelut kyselyt tehdään", "haastattelut vain", "ei mitään yhteistä"}, {}}};
  EvidenceIndex index = {{"E1", "", "Haastattelut ja kyselyt", {"haastattelut", "kyselyt"}},
                         {"E2", "a.txt", "Haastattelut", {"haastattelut"}}};
  ClaimMapping m = map_claims_to_evidence(p, index);
  ASSERT_EQ(m.evidence_map.size(), 1u);
  EXPECT_EQ(m.evidence_map[0].claim_id, "S1P1");
  EXPECT_EQ(m.evidence_map[0].source_file, "source");
  EXPECT_EQ(m.evidence_map[0].evidence_ref, "E1");
  EXPECT_EQ(m.evidence_map[0].score, 2);
  ASSERT_EQ(m.assumptions.size(), 2u);
  EXPECT_EQ(m.missing_information[0], "S1P2: Lisää tarkempi lähdeaineisto kyseisen väitteen varmistamiseksi.");
  ClaimMapping empty = map_claims_to_evidence(p, {});
  EXPECT_TRUE(empty.evidence_map.empty() && empty.assumptions.empty() && empty.missing_information.empty());
}

}  // namespace
}  // namespace quor
