/*
 * Tests the language layer: codes are normalized to fi, en or sv with Finnish as the fallback, and
 * the document language is read from its metadata or payload. Each language gets fixed texts,
 * section titles, work-package labels and alias lists. A Finnish marker score counts Finnish words
 * in a text, and the checks for whether a section or summary needs translation, or whether a text
 * fits the offer language, are built on that score.
 */
#include "offer/sources/languages.h"

#include <set>

#include <gtest/gtest.h>

namespace quor {
namespace {

// Input is trimmed and lowercased, so " SV " becomes sv. Only exact fi, en and sv are kept. A
// regional tag such as "EN-GB", "se", another language, an empty string or an invalid byte all
// fall back to fi, and the name follows the code.
TEST(Languages, CodesAndNames) {
  struct Case {
    const char* in;
    const char* code;
    const char* name;
  } cases[] = {
      {" SV ", "sv", "Swedish"}, {"en", "en", "English"}, {"fi", "fi", "Finnish"},
      {"se", "fi", "Finnish"},   {"EN-GB", "fi", "Finnish"}, {"de", "fi", "Finnish"},
      {"", "fi", "Finnish"},     {"\xFF", "fi", "Finnish"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_language_code(c.in), c.code) << c.in;
    EXPECT_EQ(language_name(c.in), c.name) << c.in;
  }
}

// A non-empty string in document_meta.language wins even when it is unknown ("de" gives fi, not
// the payload's sv). An empty or non-string meta value falls through to the top-level language. A
// non-object root or null gives fi.
TEST(Languages, DocumentLanguagePrefersMetaThenPayload) {
  EXPECT_EQ(document_language(Json::parse(R"({"document_meta":{"language":"en"},"language":"sv"})")),
            "en");
  EXPECT_EQ(document_language(Json::parse(R"({"document_meta":{"language":""},"language":"sv"})")),
            "sv");
  EXPECT_EQ(document_language(Json::parse(R"({"document_meta":{"language":7},"language":"SV"})")),
            "sv");
  EXPECT_EQ(document_language(Json::parse(R"({"document_meta":{"language":"de"},"language":"sv"})")),
            "fi");
  EXPECT_EQ(document_language(Json::parse(R"({"document_meta":[]})")), "fi");
  EXPECT_EQ(document_language(Json::parse(R"(["en"])")), "fi");
  EXPECT_EQ(document_language(Json()), "fi");
}

// Lookups return references and ignore case ("EN"). An unknown code returns the very same Finnish
// object, so the address comparison holds.
TEST(Languages, FixedTextsPerLanguage) {
  const LocalizedFixedTexts& fi = localized_fixed_texts("fi");
  const LocalizedFixedTexts& en = localized_fixed_texts("EN");
  const LocalizedFixedTexts& sv = localized_fixed_texts("sv");
  EXPECT_EQ(&localized_fixed_texts("xx"), &fi);
  EXPECT_EQ(fi.cover_date, "Päivämäärä:");
  EXPECT_EQ(fi.cover_confidential_title, "SALASSAPIDETTÄVÄ");
  EXPECT_EQ(fi.pricing_basis,
            "Laskennallisena hinnoittelun lähtökohtana käytämme 950 € keskipäivähintaa ja 120 € "
            "tuntihintaa.");
  EXPECT_EQ(en.pricing_basis,
            "As the basis for the pricing calculation, we use an average day rate of 950 € and an "
            "hourly rate of 120 €.");
  EXPECT_EQ(en.signoff, "Kind regards,");
  EXPECT_EQ(sv.toc_title, "Anbudets innehall");
  EXPECT_EQ(sv.signoff, "Vanliga halsningar,");
  EXPECT_EQ(sv.gantt_phase, "Arbetsfas");

  // Every language names the same eleven keys in chapter order.
  for (const LocalizedFixedTexts* t : {&fi, &en, &sv}) {
    // section_titles is an ordered list of key and title pairs that must match
    // CANONICAL_SECTION_KEYS index by index.
    ASSERT_EQ(t->section_titles.size(), CANONICAL_SECTION_KEYS.size());
    for (size_t i = 0; i < CANONICAL_SECTION_KEYS.size(); ++i) {
      EXPECT_EQ(t->section_titles[i].first, CANONICAL_SECTION_KEYS[i]);
    }
  }
  EXPECT_EQ(section_title("fi", "2.1.context"), "2.1 Tausta ja toimintaympäristö");
  EXPECT_EQ(section_title("en", "7.price"), "7. Price and other terms");
  EXPECT_EQ(section_title("sv", "2.4.work_packages"), "2.4 Oversikt over arbetspaket");
  // A key outside the canonical list, such as a numbered work package, has no fixed title and
  // gives an empty string.
  EXPECT_EQ(section_title("sv", "work_package:1"), "");

  // Swedish texts carry no diacritics at all.
  std::string all_swedish = to_json(sv).dump();
  for (const char* letter : {"å", "ä", "ö", "Å", "Ä", "Ö"}) {
    EXPECT_EQ(all_swedish.find(letter), std::string::npos) << letter;
  }

  Json fi_json = to_json(fi);
  // cover_main_title sorts after cover_date, so seeing it as the first key shows that to_json
  // keeps field order instead of sorting the keys.
  EXPECT_EQ(fi_json.begin().key(), "cover_main_title");
  EXPECT_EQ(fi_json["section_titles"]["4.schedule"], "4. Aikataulu");
  EXPECT_EQ(fi_json["work_package_labels"].size(), 5u);
}

TEST(Languages, WorkPackageLabelsAndInstruction) {
  EXPECT_EQ(work_package_label_text("fi"), "Tavoite, Sisältö, Tuotos, Aikataulu, Resurssit");
  EXPECT_EQ(work_package_labels_for_language("sv"),
            (std::vector<std::string>{"Mal", "Innehall", "Leverans", "Tidsplan", "Resurser"}));
  // The labels come back by value, so changing the copy leaves later calls with "Objective".
  std::vector<std::string> fresh = work_package_labels_for_language("en");
  fresh[0] = "changed";
  EXPECT_EQ(work_package_labels_for_language("en")[0], "Objective");

  EXPECT_EQ(strict_language_instruction("sv"),
            "Alla rubriker, faltetiketter och brodtext maste vara helt pa svenska. Lamna inte kvar "
            "finska eller engelska meningar, fraser eller etiketter i resultatet. For arbetspaket "
            "ska du anvanda exakt dessa faltetiketter: Mal, Innehall, Leverans, Tidsplan, "
            "Resurser.");
  EXPECT_EQ(strict_language_instruction("en"),
            "All headings, field labels and prose must be fully in English. Do not leave Finnish "
            "or Swedish sentences, clauses or labels in the output. For work packages use exactly "
            "these field labels: Objective, Content, Deliverable, Schedule, Resources.");
  // An unknown code gets the Finnish instruction, which has no sentence forbidding the other
  // languages.
  EXPECT_EQ(strict_language_instruction("de"),
            "Kaikkien otsikoiden, kenttälabelien ja leipätekstin tulee olla täysin suomeksi. "
            "Työpaketeissa käytä täsmälleen näitä kenttäotsikoita: Tavoite, Sisältö, Tuotos, "
            "Aikataulu, Resurssit.");
}

TEST(Languages, AliasMapsCoverEveryLabelInAllLanguages) {
  for (const char* lang : {"fi", "en", "sv"}) {
    const auto& map = localized_work_package_alias_map(lang);
    ASSERT_EQ(map.size(), 5u) << lang;
    std::vector<std::string> labels = work_package_labels_for_language(lang);
    for (size_t i = 0; i < map.size(); ++i) {
      EXPECT_EQ(map[i].label, labels[i]);
      // Each label's aliases include the matching label word of every language.
      for (const char* other : {"fi", "en", "sv"}) {
        // tolower changes only ASCII bytes, so "Sisältö" becomes "sisältö". For each index, the
        // aliases must hold the lowercased label of every language.
        std::string word = localized_fixed_texts(other).work_package_labels[i];
        std::string lower;
        for (char ch : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        bool found = false;
        for (const std::string& alias : map[i].aliases) found = found || alias == lower;
        EXPECT_TRUE(found) << lang << " " << word;
      }
    }
  }
  const auto& fi = localized_work_package_alias_map("fi");
  // The alias lists hold singular forms and both ASCII-folded and accented spellings. The order is
  // compared too, not just the contents.
  EXPECT_EQ(fi[4].aliases, (std::vector<std::string>{"resurssit", "resurssi", "resources",
                                                     "resourcing", "resource", "resurser",
                                                     "resurs"}));
  const auto& sv = localized_work_package_alias_map("sv");
  EXPECT_EQ(sv[1].aliases,
            (std::vector<std::string>{"innehall", "innehåll", "sisalto", "sisältö", "content"}));
}

TEST(Languages, MarkerTableIsDistinct) {
  std::set<std::string_view> distinct(FI_LANGUAGE_MARKERS.begin(), FI_LANGUAGE_MARKERS.end());
  // The set drops repeats, so 49 fixes the number of different markers in the table.
  EXPECT_EQ(distinct.size(), 49u);
  EXPECT_TRUE(distinct.count("haastattel"));
  EXPECT_TRUE(distinct.count("johtopaatokset"));
}

// A marker scores once however often it appears: ten "kysely" give 1. Case is ignored, and a
// no-break space or a tab separates words like a plain space. Two different Finnish words score 2.
TEST(Languages, FinnishMarkerScore) {
  struct Case {
    const char* text;
    int score;
  } cases[] = {
      {"The Aikataulu of the project is tight.", 1},
      {"The Aikataulu is tight; tavoitteena is quality.", 2},
      {"tyopaketti and työpaketin", 2},
      {"kysely kysely kysely kysely kysely kysely kysely kysely kysely kysely", 1},
      // Only the folded form ("sisalto") matches a mixed spelling.
      {"SISÄLTO", 1},
      {"Selvitys\u00a0\tKYSELY", 2},
      {"", 0},
      {"Plain English text about methods.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(finnish_marker_score(c.text), c.score) << c.text;
}

TEST(Languages, TranslationNeed) {
  Json one_marker = Json::parse(R"({"title":"Schedule","paragraphs":["The Aikataulu is tight."]})");
  Json two_markers =
      Json::parse(R"({"title":"Schedule","paragraphs":["The Aikataulu is tight.", "tavoitteena"]})");
  Json split_title = Json::parse(R"({"title":"Kysely","paragraphs":[3, "Aineisto"]})");
  // A single marker is not enough; two are needed. The title is counted with the paragraphs, and
  // non-string paragraphs are skipped. A bare array is not treated as a section. Codes that
  // normalize to fi, such as "de", never need translation.
  EXPECT_FALSE(section_needs_translation(one_marker, "en"));
  EXPECT_TRUE(section_needs_translation(two_markers, "en"));
  EXPECT_TRUE(section_needs_translation(two_markers, "sv"));
  EXPECT_FALSE(section_needs_translation(two_markers, "fi"));
  EXPECT_FALSE(section_needs_translation(two_markers, "de"));  // reads as Finnish
  EXPECT_TRUE(section_needs_translation(split_title, "en"));
  EXPECT_FALSE(section_needs_translation(Json::array({"kysely", "aineisto"}), "en"));

  // Only the payload's summary field is scored. A bare string is not read as a payload, so it
  // gives false.
  Json payload = Json::parse(R"({"summary":"Selvitys ja kysely toteutetaan."})");
  EXPECT_TRUE(summary_needs_translation(payload, "en"));
  EXPECT_FALSE(summary_needs_translation(payload, "fi"));
  EXPECT_FALSE(summary_needs_translation(Json::parse(R"({"summary":"A survey."})"), "en"));
  EXPECT_FALSE(summary_needs_translation(Json("kysely aineisto"), "en"));
}

TEST(OfferLanguageFit, FinnishTextsStayOutOfEnglishAndSwedish) {
  struct Case {
    std::string text;
    bool en;
    bool sv;
  };
  const std::vector<Case> cases = {
      {"Varmistaa yhteinen käsitys hankinnan kohteesta", false, false},
      {"Lain toimivuus ja vaikuttavuus", false, false},        // "ja"
      {"Kotihoidon palvelujen nykytila", false, false},         // marker "nykytila"
      {"Asiakasohjauksen toimivuus", false, false},             // "uu"
      {"Toimintaympäristön muutokset", false, false},           // "uu"
      {"Regional economy and employment", true, true},
      {"Current-state analysis package", true, true},
      {"Nulagesanalys och rapportering", true, true},
      {"Malgruppernas behov och tillgänglighet", false, true},  // ä: not English, fine in Swedish
      {"", true, true},
  };
  // Every text fits Finnish. A short Finnish word such as "ja", a listed marker or a "uu" sequence
  // rules a text out of both English and Swedish. An "ä" rules out only English, and an empty text
  // fits everywhere.
  for (const Case& c : cases) {
    EXPECT_EQ(fits_offer_language(c.text, "en"), c.en) << c.text;
    EXPECT_EQ(fits_offer_language(c.text, "sv"), c.sv) << c.text;
    EXPECT_TRUE(fits_offer_language(c.text, "fi")) << c.text;
  }
}

}  // namespace
}  // namespace quor
