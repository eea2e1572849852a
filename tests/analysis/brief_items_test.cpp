/*
 * Tests for the brief-item helpers: the fixed cue tables, the sentence helpers that tidy a single
 * fragment, split_compound_brief_item which breaks one text into parts by category, the scope
 * normalizer that rewrites or drops one item, and normalize_brief_items which filters, joins and
 * caps a list. Most tests are tables of input and expected output, and each failure is reported
 * with its input text. The last test feeds megabyte-sized and byte-level input to check that the
 * functions return.
 */
#include "offer/analysis/brief_items.h"

#include <string>

#include <gtest/gtest.h>

namespace quor {
namespace {

using Items = std::vector<std::string>;

// Pins each table's length and two entries by index, so adding, removing or reordering a cue fails
// here.
TEST(BriefItemTables, Sizes) {
  EXPECT_EQ(COMPOUND_SCOPE_ENDINGS.size(), 9u);
  EXPECT_EQ(INLINE_SCOPE_CUES.size(), 23u);
  EXPECT_EQ(OFFER_SUBMISSION_SPLIT_CUES.size(), 11u);
  EXPECT_EQ(SCORED_CRITERIA_SPLIT_CUES.size(), 4u);
  EXPECT_EQ(INLINE_SCOPE_CUES[22], "hankinnan tavoitteena on");
  EXPECT_EQ(OFFER_SUBMISSION_SPLIT_CUES[6], "aikataulu");
}

TEST(SentenceHelpers, FragmentsAndInitials) {
  struct Case {
    const char* text;
    const char* prefix;
    const char* out;
  } cases[] = {
      {"  haastattelut  tehdään ;: ", "", "haastattelut tehdään."},
      {"Miten palvelu toimii?", "", "Miten palvelu toimii?"},
      {"Hienoa!", "", "Hienoa!"},
      {"Kyselyn toteutus", "Työpaketissa tehdään ", "Työpaketissa tehdään kyselyn toteutus."},
      {"Änkyrä", "Lisäksi ", "Lisäksi änkyrä."},
      {" ... ", "", ""},
      {"", "Etuliite ", ""},
  };
  // sentence_from_fragment collapses inner spaces, strips trailing semicolons and colons before
  // adding a period, and keeps a final question or exclamation mark. Once a prefix is joined, the
  // fragment's first letter is lowered, multi-byte letters included. A fragment of only spaces and
  // dots, or an empty one, gives an empty string even when a prefix is given.
  for (const Case& c : cases) EXPECT_EQ(sentence_from_fragment(c.text, c.prefix), c.out) << c.text;
  // lower_initial trims both ends but lowers only the first letter, so later capitals stay.
  EXPECT_EQ(lower_initial("  Ärsyke ON "), "ärsyke ON");
  EXPECT_EQ(lower_initial(""), "");
}

TEST(SentenceHelpers, HeadingBodyAndCompaction) {
  using Pair = std::pair<std::string, std::string>;
  // The colon splits off a heading and the body's leading spaces are dropped; the clock time,
  // one-letter heading, eleven-word heading and bare trailing colon all leave the whole text as
  // body.
  EXPECT_EQ(split_scope_item_heading_and_body("Tausta:  Selvitys tehdään."), (Pair{"Tausta", "Selvitys tehdään."}));
  EXPECT_EQ(split_scope_item_heading_and_body("Klo 12:00 alkaen"), (Pair{"", "Klo 12:00 alkaen"}));
  EXPECT_EQ(split_scope_item_heading_and_body("A: teksti"), (Pair{"", "A: teksti"}));  // heading too short
  EXPECT_EQ(split_scope_item_heading_and_body("yksi kaksi kolme neljä viisi kuusi seitsemän kahdeksan yhdeksän "
                                              "kymmenen yksitoista: teksti")
                .first,
            "");
  EXPECT_EQ(split_scope_item_heading_and_body("Otsikko:"), (Pair{"", "Otsikko:"}));
  EXPECT_EQ(split_scope_item_heading_and_body(""), (Pair{"", ""}));

  EXPECT_EQ(compact_requirement_item("  lyhyt   teksti "), "lyhyt teksti");
  // With a limit of 30 the 19-character first sentence is kept whole. With a limit of 10 even the
  // first sentence is too long, so the text is cut to exactly 10 characters, and the trailing
  // space stays.
  EXPECT_EQ(compact_requirement_item("Eka lause on tässä. Toinen lause jatkuu pitkään.", 30), "Eka lause on tässä.");
  EXPECT_EQ(compact_requirement_item("Eka lause on niin pitkä ettei mahdu. Toinen.", 10), "Eka lause ");
  EXPECT_EQ(compact_requirement_item(""), "");
}

TEST(SplitCompound, ByCategory) {
  struct Case {
    const char* text;
    const char* category;
    Items parts;
  } cases[] = {
      {"Asiantuntemus ja kokemus 40 pistettä, hinta 60 pistettä", "criteria",
       {"Asiantuntemus ja kokemus 40 pistettä", "hinta 60 pistettä"}},
      {"Laatu: asiantuntemus ja kokemus; hinta", "criteria", {"asiantuntemus ja kokemus"}},
      {"Tarjouksessa: toteutussuunnitelma kokonaishinta", "offer_submission",
       {"Tarjouksessa:", "toteutussuunnitelma", "kokonaishinta"}},
      {"Liitteet. Tarjoukset toimitetaan Hilmassa ilmoitettuun määräaikaan mennessä. Hinta.",
       "offer_submission", {"Liitteet Hinta."}},
      {"Kolmen alueen vaikutusarviointi tehdään huolella ja nopeasti", "scope",
       {"Kolmen alueen vaikutusarviointi", "tehdään huolella ja nopeasti"}},
      {"Selvityksessä kartoittaa nykytilaa laajasti ja tunnistaa kehittämiskohteet selkeästi", "scope",
       {"kartoittaa nykytilaa laajasti ja", "tunnistaa kehittämiskohteet selkeästi"}},
      {"Miten palvelu toimii nykyään? Mitä pitäisi muuttaa jatkossa?", "deliverables",
       {"Miten palvelu toimii nykyään?", "Mitä pitäisi muuttaa jatkossa?"}},
      {"Hankinnan tavoite: Raportti valmistuu ajallaan • Esitys pidetään ohjausryhmälle · 12.3.2026",
       "goals", {"Raportti valmistuu ajallaan", "Esitys pidetään ohjausryhmälle"}},
      {"Toimeksianto sisältää seuraavat osa-alueet: nykytilan kuvaus kattavasti; vaihtoehtojen vertailu ja arviointi",
       "requirements", {"nykytilan kuvaus kattavasti", "vaihtoehtojen vertailu ja arviointi"}},
      {"yksi kaksi; kolme neljä viisi; kolme  neljä viisi.", "requirements", {"kolme neljä viisi"}},
      {"", "scope", {}},
  };
  // Criteria split before the next scored item and lose the leading label and the one-word part.
  // Offer contents split after the label and between the listed items, while the sentence about
  // submitting tenders is dropped and the rest is joined. Goals split at the bullet marks and lose
  // the lead-in and the date-only tail. For requirements the two-word part is dropped, and the
  // repeat that differs only in spacing and final period appears once.
  for (const Case& c : cases) EXPECT_EQ(split_compound_brief_item(c.text, c.category), c.parts) << c.text;

  // A one-word part is dropped for criteria and kept for offer contents.
  EXPECT_EQ(split_compound_brief_item("Työskentelymenetelmä hinta", "criteria"), Items{});
  EXPECT_EQ(split_compound_brief_item("Työskentelymenetelmä hinta", "offer_submission"),
            (Items{"Työskentelymenetelmä hinta"}));
}

TEST(ScopeNormalization, RewritesAndDrops) {
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"Kartoittaa, kuinka hyvin VAPAA SIVISTYSTYÖ tunnetaan eri väestöryhmissä.",
       "Vapaa sivistystyö tunnetaan eri väestöryhmissä."},
      {"kartoittaa onko tunnettuudessa alueellisia tai kielikohtaisia eroja",
       "Tunnettuuden alueelliset ja kielikohtaiset erot."},
      {"Kartoittaa onko tunnettuudessa alueellisia eroja?", "Kartoittaa onko tunnettuudessa alueellisia eroja?"},
      {"kartoittaa oppilaitosten tunnettuutta nuorten keskuudessa",
       "Oppilaitosten tunnettuus nuorten keskuudessa."},
      {"Tunnistaa esteitä koulutukseen hakeutumiselle", "Koulutukseen hakeutumisen esteet."},
      {"Tuottaa tietoa, jonka pohjalta voidaan kehittää kohderyhmäkohtaisia toimia",
       "Kohderyhmäkohtaiset toimet."},
      {"Esittää lainsäädännöllisiä, rakenteellisia tai taloudellisia toimenpiteitä, joilla tunnettuutta lisätään.",
       "Lainsäädännölliset, rakenteelliset ja taloudelliset toimenpiteet."},
      {"onko palveluissa alueellisia eroja", "palveluissa alueelliset erot."},
      {"Tausta: Selvitetään palvelujen nykytila", "Selvitetään palvelujen nykytila."},
      {"Tavoite ja sisältö Arvioidaan mallin vaikutukset.", "Arvioidaan mallin vaikutukset."},
      {"Aikataulu: Selvitetään nykytila", "Aikataulu: Selvitetään nykytila."},
      // Dropped.
      {"Hankinnan kohteena on selvitys.", ""},
      {"Viite: 123/2026", ""},
      {"Tarjouksessa tulee kuvata menetelmä", ""},
      {"Hinta 40 %", ""},
      {"Hankinnan enimmäisarvo on 50 000 euroa", ""},
      {"Mitä palvelu maksaa", ""},
      {"Aineisto kerätään otantatutkimuksella", ""},
      {"Hankkeessa toteutetaan laaja toimivuusarviointi alueella", ""},
      {"Selvitys koskien palveluja", ""},
      {"Tutkimuksen tulee kattaa koko maa", ""},
      {"", ""},
  };
  // Verb-led items become noun phrases ending in a period, and the all-capitals phrase is lowered.
  // The "Tausta:" and "Tavoite ja sisältö" lead-ins are removed, but "Aikataulu:" stays. A
  // question ending in "?" comes back untouched. Every case under Dropped returns an empty string.
  for (const Case& c : cases) EXPECT_EQ(normalize_scope_item_for_service_decomposition(c.text), c.out) << c.text;
}

TEST(NormalizeBriefItems, FilteringAndJoining) {
  // The lower-case item starting with "sekä" is joined onto the item before it.
  EXPECT_EQ(normalize_brief_items({"Vaikuttavuuden arviointi tehdään laajasti", "sekä raportoidaan tulokset selkeästi"},
                                  "goals", 12),
            (Items{"Vaikuttavuuden arviointi tehdään laajasti sekä raportoidaan tulokset selkeästi"}));
  // The two single-word offer items are joined. In the next case the first item ends in a period:
  // the items stay separate and the third item is dropped.
  EXPECT_EQ(normalize_brief_items({"Toteutussuunnitelma", "Hinnoittelu"}, "offer_submission", 12),
            (Items{"Toteutussuunnitelma Hinnoittelu"}));
  EXPECT_EQ(normalize_brief_items({"Referenssit.", "Hinnoittelu", "Liikesalaisuudet merkitään"},
                                  "offer_submission", 12),
            (Items{"Referenssit.", "Hinnoittelu"}));
  // The heading-only item and the dated tender deadline are dropped.
  EXPECT_EQ(normalize_brief_items({"Aikataulu:", "Työ alkaa maaliskuussa 2026", "Tarjous on jätettävä 1.2.2026 mennessä"},
                                  "schedule", 12),
            (Items{"Työ alkaa maaliskuussa 2026"}));
  EXPECT_EQ(normalize_brief_items({"Kaupungit ja kunnat", "Kysymysten vastaanotto päättyy pian",
                                   "Tuotetaan kattava loppuraportti suomeksi"},
                                  "deliverables", 12),
            (Items{"Tuotetaan kattava loppuraportti suomeksi"}));
  // The third argument caps the count at 1. The second item differs from the first only in case
  // and final period, so the two merge; the bare lead-in is dropped.
  EXPECT_EQ(normalize_brief_items({"Selvitetään palvelujen nykytila", "selvitetään palvelujen nykytila.",
                                   "Hankinnan tavoitteena on", "Arvioidaan mallin vaikutukset"},
                                  "scope", 1),
            (Items{"Selvitetään palvelujen nykytila."}));
  EXPECT_EQ(normalize_brief_items({"  ", "Lyhyt"}, "requirements", 5), (Items{"Lyhyt"}));
}

// Only the splitter's result is checked on the megabyte text; the other calls just have to return.
// The last line pins the exact bytes sentence_from_fragment returns for a lone byte.
TEST(BriefItems, TotalOnLargeAndOddText) {
  std::string big;
  while (big.size() < (1u << 20)) big += "arviointi tarkastelu miten onko hinta ";
  for (const char* category : {"scope", "offer_submission"}) {
    EXPECT_FALSE(split_compound_brief_item(big, category).empty());
  }
  normalize_scope_item_for_service_decomposition(big);
  normalize_brief_items({big, "\xFF\xFE", "\xF0\x9F\x98\x80:"}, "scope", 3);
  EXPECT_EQ(sentence_from_fragment("\xFF"), "\xEF\xBF\xBD.");
}

}  // namespace
}  // namespace quor
