/*
 * Checks the Finnish word-form helpers. They recognize passive, infinitive and finite verbs,
 * convert between passive and infinitive, and turn a clause whose first word is a verb into the
 * passive. The tests also cover noun_phrase_title, which accepts a work package name only when it
 * reads as a whole noun phrase. It shortens the name at a clause word when a full phrase is left,
 * and returns nullopt otherwise.
 */
#include "offer/planning/finnish_phrasing.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

// The checks accept a capital letter and a trailing comma on the word. The conversions keep the
// capital of their input, as "Selvittää" becomes "Selvitetään". For a word that is not a verb they
// return nothing.
TEST(FinnishPhrasing, VerbFormsOfTheTaskLists) {
  EXPECT_TRUE(is_finnish_passive_verb("Arvioidaan"));
  EXPECT_TRUE(is_finnish_passive_verb("selvitetään,"));
  EXPECT_TRUE(is_finnish_passive_verb("kootaan"));
  EXPECT_FALSE(is_finnish_passive_verb("kaan"));  // too short for the ending rule
  EXPECT_FALSE(is_finnish_passive_verb("arviointi"));
  EXPECT_TRUE(is_finnish_infinitive_verb("Kartoittaa"));
  EXPECT_FALSE(is_finnish_infinitive_verb("kotoutumiskoulutusta"));
  EXPECT_TRUE(is_finnish_finite_verb("ovat"));
  EXPECT_EQ(finnish_passive_of("Selvittää"), "Selvitetään");
  EXPECT_EQ(finnish_infinitive_of("arvioidaan"), "arvioida");
  EXPECT_FALSE(finnish_passive_of("palvelut"));
  // Only the first word is changed, and a clause that already opens with a passive comes back
  // unchanged.
  EXPECT_EQ(as_passive_clause("kartoittaa kuntien palvelut"), "kartoitetaan kuntien palvelut");
  EXPECT_EQ(as_passive_clause("Arvioidaan vaikutukset"), "Arvioidaan vaikutukset");
  // A clause that does not open with a verb gives no result.
  EXPECT_FALSE(as_passive_clause("Palvelujen vaikutukset"));
  // Leading spaces and the trailing comma are dropped and the word is lowercased.
  EXPECT_EQ(first_word_lower("  Työpaketissa, arvioidaan"), "työpaketissa");
}

// Each row pairs a candidate name with the expected noun phrase, or with nullopt when the name
// must be refused.
TEST(FinnishPhrasing, WorkPackageNamesAreNounPhrases) {
  struct Case {
    const char* name;
    std::optional<std::string> phrase;
  } cases[] = {
      {"Lähtötilanteen kartoitus", "Lähtötilanteen kartoitus"},
      {"Palvelujen kustannukset suhteessa saavutettuihin vaikutuksiin",
       "Palvelujen kustannukset suhteessa saavutettuihin vaikutuksiin"},
      {"Startti työelämään", "Startti työelämään"},
      {"Pääsy koulutukseen", "Pääsy koulutukseen"},
      {"Kotoutumiskoulutus", "Kotoutumiskoulutus"},
      {"Käynnistys, rajaus ja toteutuksen täsmennys", "Käynnistys, rajaus ja toteutuksen täsmennys"},
      // A lone verb, a verb opening or a clause is no name.
      {"Selvitetään", std::nullopt},
      {"Arvioida palvelujen vaikutuksia", std::nullopt},
      {"Työn tulee tuottaa kunnalle perusteltu", std::nullopt},
      {"Hankinnan tavoitteena on tuottaa kaupungin päätöksenteon", std::nullopt},
      {"Keravan kaupunki kilpailuttaa kotoutumiskoulutus", std::nullopt},
      // Shortened at a clause boundary, when a whole phrase is left.
      {"Palvelut ja palveluyhdistelmät, jotka tukevat kotona asumista", "Palvelut ja palveluyhdistelmät"},
      {"Ne palvelut ja palveluyhdistelmät", "Palvelut ja palveluyhdistelmät"},
      {"Asiakkaiden palvelupolut joissa", "Asiakkaiden palvelupolut"},
      {"Kokonaisuus, jossa", std::nullopt},
      // An unfinished phrase: a genitive or an essive at its end.
      {"Kaupungin päätöksenteon", std::nullopt},
      {"Kaksikäyttöteknologiat turvallisuuden ja puolustuksen tukena -hankkeen", std::nullopt},
      {"Hankinnan tavoitteena", std::nullopt},
      {"", std::nullopt},
  };
  // Optionals are compared whole, so a row expecting nullopt fails if any phrase is returned.
  for (const Case& c : cases) EXPECT_EQ(noun_phrase_title(c.name), c.phrase) << c.name;
}

}  // namespace
}  // namespace quor
