/*
 * Tests the draft built from source text alone, with no model call. It checks how sentence windows
 * are assigned to chapters and work packages, and how notice header fields, running headers, links
 * and repeated sentences are removed. It also covers language-specific titles, assumptions and a
 * price taken from the user instruction, that normalization keeps every chapter, and mapping
 * paragraphs to evidence by shared tokens.
 */
#include "offer/generation/fallback_draft.h"

#include <set>

#include <gtest/gtest.h>

#include "offer/sources/languages.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Builds one asset of numbered sentences in a fixed pattern, so each window's content can be
// predicted from the sentence numbers.
SourceAssets sources_with_sentences(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "Lause " + std::to_string(i) + " kuvaa hankintaa. ";
  SourceAsset a;
  a.name = "tarjouspyynto.txt";
  a.extracted_text = text;
  return {a};
}

// A window past the end gives no paragraph: a chapter that no window
// reaches gets its short fixed text, a work-package field the empty mark.
TEST(FallbackDraft, WindowsBeyondTheEndGiveNoParagraph) {
  OfferPayload p = fallback_offer_draft(sources_with_sentences(50), "", "fi");
  EXPECT_EQ(p.title, "Tarjousluonnos");
  EXPECT_NE(p.summary.find("fallback"), std::string::npos);
  std::set<std::string> seen;
  for (const OfferSection& s : p.sections) {
    for (const std::string& para : s.paragraphs) {
      if (para.ends_with(": -")) continue;  // an empty work-package field
      EXPECT_TRUE(seen.insert(para).second) << s.title << ": " << para;
      // find equals rfind when sentence 0 appears at most once, so no window repeats it within a
      // paragraph.
      EXPECT_EQ(para.find("Lause 0 kuvaa"), para.rfind("Lause 0 kuvaa")) << para;
    }
    // With 50 sentences these two chapters get no source sentence, only their single fixed
    // paragraph.
    if (s.title == section_title("fi", "4.schedule") || s.title == section_title("fi", "3.outputs")) {
      ASSERT_EQ(s.paragraphs.size(), 1u) << s.title;
      EXPECT_EQ(s.paragraphs[0].find("Lause"), std::string::npos) << s.paragraphs[0];
    }
  }
  // There are fifteen sections, and the first work package sits at index 6 with its fields
  // starting at "Tavoite: ".
  ASSERT_EQ(p.sections.size(), 15u);
  EXPECT_EQ(p.sections[6].title, "Työpaketti 1");
  EXPECT_EQ(p.sections[6].paragraphs[0].rfind("Tavoite: ", 0), 0u);
  // Package 2's fields start at sentence 46: three windows lie past the end.
  EXPECT_EQ(p.sections[7].paragraphs,
            (std::vector<std::string>{"Tavoite: Lause 46 kuvaa hankintaa. Lause 47 kuvaa hankintaa.",
                                      "Sisältö: Lause 48 kuvaa hankintaa. Lause 49 kuvaa hankintaa.", "Tuotos: -",
                                      "Aikataulu: -", "Resurssit: -"}));
}

// The windows are cut from the cleaned lines: no notice header fields,
// metadata lines, contents lines or running page headers, each sentence once.
TEST(FallbackDraft, WindowsSkipHeadersAndRepeats) {
  SourceAsset notice;
  notice.name = "ilmoitus.txt";
  // The notice mixes header/value pairs, a duplicated sentence and a link, and the call text has a
  // dotted contents line and a running header repeated across a form feed.
  notice.extracted_text =
      "Hankinnan nimi\nKotoutumiskoulutus 2027\n\nHankintayksikkö\nKeravan kaupunki\n\nIlmoituksen numero\n"
      "2026-058064\n\nJulkaisupäivä\n29.9.2026\n\nTarjousten vastaanottamisen määräaika\n31.10.2026 klo 12.00\n\n"
      "CPV-koodit\n80400000\n\nKuvaus\nKotoutumiskoulutus 2027 Keravan kaupunki hankkii kotoutumiskoulutusta. "
      "Koulutus kestää 240 päivää.\nKoulutus kestää 240 päivää.\nKatso https://www.hankintailmoitukset.fi/ilmoitus\n";
  SourceAsset call;
  call.name = "tarjouspyynto.txt";
  call.extracted_text =
      "1. Tausta ........ 2\nKaupunki | Tarjouspyyntö\nTausta kuvataan tässä.\f"
      "Kaupunki | Tarjouspyyntö\nTyö alkaa keväällä.\n";
  OfferPayload p = fallback_offer_draft({notice, call}, "", "fi");
  std::set<std::string> seen;
  std::string all;
  for (const OfferSection& s : p.sections) {
    for (const std::string& para : s.paragraphs) {
      if (para.ends_with(": -")) continue;  // an empty work-package field
      EXPECT_TRUE(seen.insert(para).second) << para;
      all += para + "\n";
    }
  }
  for (const char* header : {"Hankinnan nimi", "Hankintayksikkö", "Ilmoituksen numero", "2026-058064", "CPV",
                             "80400000", "klo 12.00", "Julkaisupäivä", "https", "........", "| Tarjouspyyntö"}) {
    EXPECT_EQ(all.find(header), std::string::npos) << header << "\n" << all;
  }
  // The surviving sentences from both assets run on in asset order, with the duplicate sentence
  // kept once.
  EXPECT_NE(all.find("Keravan kaupunki hankkii kotoutumiskoulutusta. Koulutus kestää 240 päivää. Tausta kuvataan "
                     "tässä. Työ alkaa keväällä."),
            std::string::npos)
      << all;
}

TEST(FallbackDraft, LanguageInstructionAndOverrides) {
  std::string instruction(300, 'x');
  instruction += " Kokonaishinta 40 000 €.";
  // A 300-character run of x's comes before the price sentence, and Swedish titles are requested.
  OfferPayload p = fallback_offer_draft(sources_with_sentences(60), instruction, "sv");
  EXPECT_EQ(p.title, "Utkast till offert");
  EXPECT_EQ(p.sections[1].title, section_title("sv", "2.scope"));
  // The work-package field labels stay Finnish even when the titles are Swedish.
  EXPECT_EQ(p.sections[6].paragraphs[1].rfind("Sisältö: ", 0), 0u);
  ASSERT_EQ(p.assumptions.size(), 2u);
  // The instruction assumption keeps only the first 220 characters, and "40 000 €" is read as the
  // amount 40000.
  EXPECT_EQ(p.assumptions[1], "Käyttäjän ohje huomioitu: " + std::string(220, 'x'));
  EXPECT_EQ(p.pricing_target_amount.value_or(0), 40000);
}

TEST(FallbackDraft, NormalizationKeepsEveryChapterAndPackage) {
  for (const char* lang : {"fi", "en", "sv"}) {
    OfferPayload p = fallback_offer_draft(sources_with_sentences(140), "", lang);
    // For each language, normalization must keep every fallback title and every canonical chapter
    // title.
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
  // The first paragraph shares two tokens with E1 and maps with score 2, and E1's empty file name
  // is reported as "source". The other two paragraphs fall below two shared tokens, so each
  // becomes an assumption.
  ClaimMapping m = map_claims_to_evidence(p, index);
  ASSERT_EQ(m.evidence_map.size(), 1u);
  EXPECT_EQ(m.evidence_map[0].claim_id, "S1P1");
  EXPECT_EQ(m.evidence_map[0].source_file, "source");
  EXPECT_EQ(m.evidence_map[0].evidence_ref, "E1");
  EXPECT_EQ(m.evidence_map[0].score, 2);
  ASSERT_EQ(m.assumptions.size(), 2u);
  EXPECT_EQ(m.missing_information[0], "S1P2: Lisää tarkempi lähdeaineisto kyseisen väitteen varmistamiseksi.");
  // With an empty index nothing is produced, not even assumptions or missing-information notes.
  ClaimMapping empty = map_claims_to_evidence(p, {});
  EXPECT_TRUE(empty.evidence_map.empty() && empty.assumptions.empty() && empty.missing_information.empty());
}

}  // namespace
}  // namespace quor
