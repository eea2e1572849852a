/*
 * Tests of build_offer_document_meta and the title helpers. Each test runs on in-memory assets
 * built from a file name and extracted text. The validity date is measured against the fixed
 * TODAY, so the fallback case stays stable. Client-name and title rules are checked through small
 * tables, and the last test pins the JSON key order and how the values read back.
 */
#include "offer/analysis/document_meta.h"

#include <gtest/gtest.h>

#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Sets only the name and the extracted text; every other field keeps its default.
SourceAsset asset(std::string name, std::string text) {
  SourceAsset a;
  a.name = std::move(name);
  a.extracted_text = std::move(text);
  return a;
}

// Cases without a usable due date fall back to this date plus 90 days: 30 days to the end of
// December, 31 through January and 28 through February give 89, so the result is 1.3.2027. Every
// case expects this date as document_date.
const Date TODAY{2026, 12, 1};

TEST(DocumentMetaTests, ValidityRunsFromTheDueDate) {
  struct Case {
    const char* text;
    const char* valid_until;
  } cases[] = {
      // Calendar months, the day clamped to the month's length.
      {"Tarjous on jätettävä viimeistään 31.8.2026 klo 12.\nTarjouksen on oltava voimassa kuusi (6) kuukautta.",
       "28.2.2027"},
      {"Tarjousten jättämisen määräaika:\n15.5.2026 klo 12.00\nTarjous on voimassa 3 kuukautta.", "15.8.2026"},
      // A date alone on a line is page furniture, so this trigger finds no date.
      {"Tarjousten jättämisen määräaika\n15.5.2026\nTarjous on voimassa 3 kuukautta.", "1.3.2027"},
      {"Tarjous on jätettävä viimeistään 15.5.2026.", "13.8.2026"},  // 90 days
      {"Tarjous on jätettävä pian.\nTarjous on jätettävä viimeistään 1.6.2026.", "30.8.2026"},
      {"Ei määräaikaa.", "1.3.2027"},  // today + 90 days
      // A hostile month count is clamped to ten years before any arithmetic.
      {"Tarjous on jätettävä 1.6.2026.\nvoimassa 99999999999999999999 kuukautta", "1.6.2036"},
      {"Tarjous on jätettävä 1.6.2026.\nvoimassa 2147483647 kuukautta", "1.6.2036"},
  };
  // 31.8.2026 plus six months lands in February 2027, which has 28 days, so the result is
  // 28.2.2027. 15.5.2026 plus 90 days runs 16 days to the end of May, then 30 for June and 31 for
  // July, and 13 more into August. The later, dated line wins in the fifth case. Ten years after
  // 1.6.2026 is 1.6.2036.
  for (const Case& c : cases) {
    DocumentMeta meta = build_offer_document_meta({asset("tarjouspyynto.txt", c.text)}, TODAY);
    EXPECT_EQ(meta.valid_until, c.valid_until) << c.text;
    EXPECT_EQ(meta.document_date, "1.12.2026");
  }
}

TEST(DocumentMetaTests, ClientNameRules) {
  struct Case {
    const char* text;
    const char* client;
  } cases[] = {
      {"Liikenne- ja viestintäministeriö\nPL 31\n00023 Valtioneuvosto", "Liikenne- ja viestintäministeriö"},
      {"Liikenne- ja viestintäministeriö.\nY-TUNNUS 1234567-8", ""},  // ends with a period
      {"Järvelän kaupunki pyytää tarjoustanne arvioinnista.", "Järvelän kaupunki"},
      {"Organisaation virallinen nimi\nSuomi\nPohjois-Karjalan hyvinvointialue\nPL 1", "Pohjois-Karjalan hyvinvointialue"},
      {"Muistio\nEi osoitetta", ""},
  };
  // The first line names the client unless it ends in a period. The clause before "pyytää
  // tarjoustanne" is taken. After the official-name label, the next line is passed over for the
  // one after it. Text with none of these forms gives an empty name.
  for (const Case& c : cases) {
    EXPECT_EQ(build_offer_document_meta({asset("a.txt", c.text)}, TODAY).client_name, c.client) << c.text;
  }
}

TEST(TitleTests, CandidateScores) {
  // 72 characters, a colon, "selvitys" and six or more words: 8 + 10 + 2.
  const std::string title = "Selvitys: kotihoidon ja omaishoidon palvelujen vaikutus ja kustannukset.";
  ASSERT_EQ(cp_length(title), 72u);
  // The amount line scores -10000, far below every other case here.
  EXPECT_EQ(procurement_title_candidate_score(title), 20);
  EXPECT_EQ(procurement_title_candidate_score("Kotona asumista tukevien palvelujen arviointi"), 9);
  EXPECT_EQ(procurement_title_candidate_score("Palvelujen kehittäminen -"), -4 - 2);
  EXPECT_EQ(procurement_title_candidate_score("Hankinnan arvo 40 000 euroa"), -10000);
  struct Case {
    const char* text;
    bool candidate;
  } cases[] = {
      {"Lyhyt nimi", false},
      {"Hankinnan kohde", false},
      {"Liite 1 Palvelukuvaus ja muuta", false},
      {"2. Hankinnan tavoitteet ja sisältö", false},
      {"VN/1234/2026 Selvitys jostakin", false},
      {"Hankintapäätös ja sopimuksen tekeminen", false},
      {"Kotona asumista tukevien palvelujen arviointi", true},
  };
  // Each rejected form differs: too short, a bare procurement heading, an attachment label, a
  // numbered heading, a leading case number and a decision phrase.
  for (const Case& c : cases) EXPECT_EQ(looks_like_procurement_title_candidate(c.text), c.candidate) << c.text;
  EXPECT_TRUE(looks_like_non_title_followup_line(""));
  EXPECT_TRUE(looks_like_non_title_followup_line("Tausta ja tavoitteet"));
  EXPECT_TRUE(looks_like_non_title_followup_line("Sosiaali- ja terveysministeriö"));
  EXPECT_FALSE(looks_like_non_title_followup_line("ja sen vaikuttavuus"));
}

TEST(TitleTests, FileNamesAndRolesChooseTheTitle) {
  SourceAssets assets = {
      asset("Tarjouspyynto.txt", "Menettelyn tyyppi: avoin"),
      asset("Liite_1_Palvelukuvaus_Vesihuollon_kehittamisen_selvitys.docx", "Tekstiä"),
  };
  // The service-description file is preferred over the call for tenders. Its file name loses the
  // part up to the description word, the extension and the underscores.
  EXPECT_EQ(preferred_source_asset(assets), &assets[1]);
  EXPECT_EQ(filename_title_candidate(assets), "Vesihuollon kehittamisen selvitys");
  // The subject of a service-description file name is the title directly.
  EXPECT_EQ(extract_procurement_title(assets), "Vesihuollon kehittamisen selvitys");
  EXPECT_EQ(preferred_source_asset({}), nullptr);
  // With no description word in the name, the leading words are dropped and hyphens and
  // underscores become spaces.
  EXPECT_EQ(filename_title_candidate({asset("final_tarjouspyyntö-2026_Selvitys.pdf", "")}), "2026 Selvitys");
}

TEST(TitleTests, TitleFromTheTextOfTheDocuments) {
  // The lines after the call for tenders' own name, when the service
  // description offers no title.
  SourceAssets call = {asset("Palvelukuvaus.txt", "Palvelukuvaus\nSisältö alla.\n"),
                       asset("Tarjouspyynto.txt", "Tarjouspyyntö 14.4.2026\n"
                                                  "Kotona asumista tukevien palvelujen arviointi\n1. Tausta\nTeksti.")};
  // The service description here holds only its heading and one plain line. The title therefore
  // comes from the line after the dated call-for-tenders heading, and it stops before the numbered
  // section.
  EXPECT_EQ(extract_procurement_title(call), "Kotona asumista tukevien palvelujen arviointi");
  // A study named after "hankinnan tavoite:" anywhere in the text.
  SourceAssets derived = {asset("b.txt", "1.\n2.\n3. Hankinnan tavoite: selvitys koskien vapaa-ajan palveluja.")};
  // The numbered stub lines are skipped, "koskien" is removed, the first letter is raised and the
  // final period dropped.
  EXPECT_EQ(extract_procurement_title(derived), "Selvitys vapaa-ajan palveluja");
  // Capitals become sentence case.
  SourceAssets capitals = {asset("c.txt", "KOTONA ASUMISTA TUKEVIEN PALVELUJEN ARVIOINTI")};
  EXPECT_EQ(extract_procurement_title(capitals), "Kotona asumista tukevien palvelujen arviointi");
  EXPECT_EQ(extract_procurement_title({}), "");
}

TEST(DocumentMetaTests, JsonKeepsKeyOrderAndDropsNonFiniteAmounts) {
  DocumentMeta meta;
  meta.client_name = "Järvelän kaupunki";
  meta.pricing_cap_amount = 48000;
  Json json = to_json(meta);
  EXPECT_EQ(dump_json(json, -1),
            R"({"client_name":"Järvelän kaupunki","document_date":"","valid_until":"","procurement_title":"",)"
            R"("language":"","offer_structure":[],"pricing_cap_amount":48000.0,"pricing_cap_kind":"",)"
            R"("pricing_cap_source":"","pricing_target_amount":null})");
  // The dump pins the key order, writes the cap as a float and writes the unset target as null. On
  // reading back, 8.7 is truncated to 8, the target given as a string is left empty, and a JSON
  // string gives an empty meta.
  json["work_plan_page_limit"] = 8.7;
  json["pricing_target_amount"] = "40000";
  DocumentMeta back = document_meta_from_json(json);
  EXPECT_EQ(back.client_name, "Järvelän kaupunki");
  EXPECT_EQ(back.pricing_cap_amount, 48000);
  EXPECT_FALSE(back.pricing_target_amount);
  EXPECT_EQ(back.work_plan_page_limit, 8);
  EXPECT_EQ(document_meta_from_json(Json("x")).client_name, "");
}

}  // namespace
}  // namespace quor
