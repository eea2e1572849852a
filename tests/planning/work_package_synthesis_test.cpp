/*
 * Pins the helpers that turn a procurement's scope items into operational work packages. They
 * group items into balanced groups, join Finnish lists and shorten an item into a title. They also
 * derive a package's title, purpose, deliverable, method hints, method details and scope bullets
 * from a group, with fixed fallback texts when nothing matches. The expand and strip helpers at
 * the end produce a package's display texts, and every test compares exact strings for literal
 * inputs.
 */
#include "offer/planning/work_package_synthesis.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

TEST(BalancedScopeGroups, CutsInOrderWithLongerFirstGroups) {
  const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
  // Seven items in three groups split as 7 = 3 + 2 + 2: the remainder goes to the first groups and
  // the item order is kept.
  const auto groups = balanced_scope_groups(seven, 3);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (ScopeGroup{"a", "b", "c"}));
  EXPECT_EQ(groups[1], (ScopeGroup{"d", "e"}));
  EXPECT_EQ(groups[2], (ScopeGroup{"f", "g"}));

  // Empty texts are dropped and the count is clamped to the texts left.
  const auto two = balanced_scope_groups({"a", "  ", "b"}, 5);
  EXPECT_EQ(two, (std::vector<ScopeGroup>{{"a"}, {"b"}}));
  // A count of zero gives one group holding all texts, while texts that are all blank give no
  // groups.
  EXPECT_EQ(balanced_scope_groups({"a", "b"}, 0), (std::vector<ScopeGroup>{{"a", "b"}}));
  EXPECT_TRUE(balanced_scope_groups({"", " "}, 2).empty());
}

TEST(FormatFinnishList, JoinsWithJaBeforeTheLast) {
  EXPECT_EQ(format_finnish_list({}), "");
  EXPECT_EQ(format_finnish_list({"kunnat"}), "kunnat");
  // The blank entry is dropped before the list is joined.
  EXPECT_EQ(format_finnish_list({"kunnat", " ", "avustukset"}), "kunnat ja avustukset");
  EXPECT_EQ(format_finnish_list({"a", "b", "c"}), "a, b ja c");
}

TEST(SummarizeScopeItemForTitle, StripsOpeningsAndKeepsSixWords) {
  struct Case {
    const char* text;
    const char* title;
  };
  // A title keeps at most six words, starts with a capital letter and is cut at a semicolon or
  // comma. A leading number, a leading verb, the lead-in before "koskien" and a goal label with
  // its colon are removed. An ordinary heading before a colon is kept as the title, and a text
  // with nothing left becomes the generic fallback.
  const Case cases[] = {
      // A verb with a comma goes as a whole word, never leaving a stump.
      {"Arvioidaan, miten lain tavoitteet ovat toteutuneet kunnissa eri puolilla maata.",
       "Miten lain tavoitteet ovat toteutuneet kunnissa"},
      {"Arvioidaan lain vaikutuksia", "Lain vaikutuksia"},
      {"Arvioi nykytilan toimivuutta", "Nykytilan toimivuutta"},
      // A word that merely begins like a verb is not a verb.
      {"Arviointikehikon laatiminen ja testaus", "Arviointikehikon laatiminen ja testaus"},
      {"Selvitys koskien kuntien avustuksia; muut asiat", "Kuntien avustuksia"},
      {"Tavoite: Tuottaa tietoa päätöksenteon tueksi.", "Tietoa päätöksenteon tueksi"},
      {"Kuntien vertailu: kunnat ryhmitellään", "Kuntien vertailu"},
      {"2 Kartoittaa ALUEELLISET erot, kieliryhmät", "Alueelliset erot"},
      {"", "Toteutuskokonaisuus"},
      {"Arvioidaan.", "Toteutuskokonaisuus"},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_scope_item_for_title(c.text), c.title) << c.text;
}

TEST(OperationalWorkPackageTitle, LooksAtTheWholeGroup) {
  const ScopeGroup group = {"Palvelujen nykytila", "Asiakasryhmät ja kanavat", "Ohjaamo ja nuorten palvelut",
                            "Kehittämistarpeet"};
  // A theme word in any item of the group picks the title, not just one in the first item; here it
  // is the third item.
  EXPECT_EQ(operational_work_package_title(group), "Ohjaamo-toiminta");
  EXPECT_EQ(operational_work_package_title({"Paneelikysely väestölle"}), "Otanta, kysely ja tiedonkeruu");
  // No theme: the title summary of the first item.
  EXPECT_EQ(operational_work_package_title({"Selvitetään museoiden kävijäpalaute"}), "Selvitetään museoiden kävijäpalaute");
  // An empty group gets the same fallback as an empty item summary.
  EXPECT_EQ(operational_work_package_title({}), "Toteutuskokonaisuus");
}

TEST(GenericPurposeAndDeliverable, ThemesAndTemplates) {
  // "toimivuusarviointi" is a theme word for the purpose only.
  const ScopeGroup heritage = {"Toteutetaan toimivuusarviointi"};
  EXPECT_EQ(generic_work_package_purpose(heritage, "Hint"),
            "Arvioidaan rakennusperintölain toimivuutta, vaikutuksia ja käytännön soveltamista eri toimijoiden "
            "näkökulmista sekä tunnistetaan sääntelyn keskeiset kehittämistarpeet.");
  // A task ("toteutetaan ...") is no "osa-alue": the work stage's own analysis is the deliverable.
  EXPECT_EQ(generic_work_package_deliverable(heritage, ""),
            "Kirjallinen analyysi työvaiheen havainnoista, johtopäätöksistä ja kehittämistarpeista.");

  const ScopeGroup both = {"Monikielinen neuvonta", "Ohjaamo"};
  // When the items hit two themes, the deliverable names both in one sentence.
  EXPECT_EQ(generic_work_package_deliverable(both, ""),
            "Kirjallinen analyysi monikielisestä neuvonnasta ja Ohjaamo-toiminnasta sekä niitä koskevista "
            "kehittämistarpeista.");

  // Headings of the items become the subjects of the template.
  const ScopeGroup subjects = {"Kuntien vertailu: kunnat ryhmitellään koon mukaan",
                               "Avustukset ja resurssit: rahoituksen kohdentuminen"};
  // Each heading is lowercased and the subjects are joined with "ja". With no items the hint
  // becomes the only subject, and the pronoun turns singular.
  EXPECT_EQ(generic_work_package_purpose(subjects, "Hint"),
            "Arvioidaan kuntien vertailu ja avustukset ja resurssit osana toimeksiannon ydinsisältöä ja "
            "muodostetaan niistä vertailukelpoinen analyysi sekä keskeiset kehittämistarpeet.");
  EXPECT_EQ(generic_work_package_purpose({}, "Sidosryhmäyhteistyö"),
            "Arvioidaan sidosryhmäyhteistyö osana toimeksiannon ydinsisältöä ja muodostetaan siitä jäsennetty "
            "analyysi tilaajan päätöksenteon tueksi.");
  EXPECT_EQ(generic_work_package_deliverable({}, ""),
            "Kirjallinen analyysi työvaiheen havainnoista, johtopäätöksistä ja kehittämistarpeista.");
}

TEST(MethodHintsAndDetails, RulesInOrderWithFallbacks) {
  // No rule matches this item, so three generic hints are returned.
  EXPECT_EQ(infer_method_hints({"Museon uusi näyttely"}),
            (std::vector<std::string>{"Yhteinen käynnistys ja työn rajauksen tarkentaminen",
                                      "Aineistojen ja havaintojen systemaattinen analyysi",
                                      "Tulosten kokoaminen johtopäätöksiksi ja päätösehdotuksiksi"}));
  const auto hints = infer_method_hints({"Kysely ja haastattelu", "Loppuraportti"});
  // Rules fire in their own order and each adds one hint: survey, interview, then reporting.
  EXPECT_EQ(hints, (std::vector<std::string>{
                       "Otannan ja tiedonkeruun tarkennettu suunnittelu sekä vastauskattavuuden seuranta",
                       "Puolistrukturoidut haastattelut valituille sidosryhmille ja päätöksentekijöille",
                       "Tulosten jäsentäminen raportiksi, johtopäätöksiksi ja esitysmateriaaliksi"}));

  // Three matching rules give 2 + 2 + 1 sentences.
  const auto details = infer_operational_method_details({"Aloitus, kysely ja haastattelu"});
  ASSERT_EQ(details.size(), 5u);
  EXPECT_EQ(details[0], "Aloituspalaverissa vahvistetaan tavoitteet, rajaus, päätöspisteet ja yhteyshenkilöt.");
  // rfind with position 0 only checks whether the string starts with the given text, so these
  // lines assert the opening words of the survey and interview sentences.
  EXPECT_EQ(details[2].rfind("Otanta suunnitellaan kohderyhmittäin", 0), 0u);
  EXPECT_EQ(details[4].rfind("Haastatteluille määritellään tavoitemäärät", 0), 0u);
  // With no rule matching, two fallback sentences remain.
  EXPECT_EQ(infer_operational_method_details({"Museo"}).size(), 2u);
}

TEST(OperationalScopeBullets, ThemesVerbsAndCapitals) {
  const ScopeGroup group = {"kartoittaa nykytilan", "Tunnistaa esteet", "viestintä ja saavutettavuus kuntoon",
                            "muu asia", "", "Ohjaamo"};
  // The expected output keeps the first item verbatim and turns the second item's imperative into
  // the passive. Theme items are replaced with fixed sentences, the plain item is capitalised and
  // the empty item is dropped.
  EXPECT_EQ(infer_operational_scope_bullets(group),
            (std::vector<std::string>{
                "kartoittaa nykytilan",
                "Tunnistetaan esteet",
                "Muotoillaan kohderyhmäkohtaiset viestintä- ja saavutettavuustoimet havaintojen perusteella.",
                "Muu asia",
                "Arvioidaan Ohjaamo-toiminnan kohderyhmät, palvelusisältö, asiointilogiikka ja suhde muihin nuorten "
                "palveluihin."}));
}

TEST(WorkPackageExpansions, DisplayTexts) {
  WorkPackage package;
  // An empty purpose or deliverable is shown as a single dash.
  EXPECT_EQ(expand_work_package_purpose(package), "-");
  EXPECT_EQ(expand_work_package_deliverable(package), "-");

  package.purpose = "Kartoittaa kuntien palvelut ja niiden kustannukset vertailukelpoisesti";
  // A purpose gets the standard opening, a lowercase first letter and a closing period.
  EXPECT_EQ(expand_work_package_purpose(package),
            "Työpaketin tavoitteena on kartoittaa kuntien palvelut ja niiden kustannukset vertailukelpoisesti.");
  package.deliverable = "Työpaketin konkreettinen tuotos on raportti";
  // A deliverable already in the opening form only gets its period. Otherwise the opening is added
  // and an existing period is not doubled.
  EXPECT_EQ(expand_work_package_deliverable(package), "Työpaketin konkreettinen tuotos on raportti.");
  package.deliverable = "Raportti ja esitys.";
  EXPECT_EQ(expand_work_package_deliverable(package), "Työpaketin konkreettinen tuotos on raportti ja esitys.");

  // A bullet that repeats the purpose, or an earlier bullet, is left out.
  package.scope_bullets = {"Kartoitetaan kuntien palvelut ja niiden kustannukset vertailukelpoisesti",
                           "Haastatellaan kuntien palvelujen käyttäjiä ja työntekijöitä",
                           "Haastatellaan kuntien palvelujen käyttäjiä ja työntekijöitä laajasti"};
  package.method_details = {"Aineisto analysoidaan teemoittain."};
  // The first bullet restates the purpose in another verb form and the third extends the second,
  // so both are left out. The method details follow the remaining bullet.
  EXPECT_EQ(expand_work_package_scope_bullets(package),
            (std::vector<std::string>{"Haastatellaan kuntien palvelujen käyttäjiä ja työntekijöitä",
                                      "Aineisto analysoidaan teemoittain."}));
}

TEST(StripKnownPrefixes, RemovesRepeatedOpenings) {
  const std::vector<std::string> prefixes = {"Tavoitteena on", "Työpaketin tavoitteena on"};
  // Matching ignores case, and the colon and dash after the prefix are removed as well.
  EXPECT_EQ(strip_known_prefix("tavoitteena on: - koota tulokset", prefixes), "koota tulokset");
  // Prefixes are stripped repeatedly, including one after a comma. Runs of spaces at the ends and
  // inside the text are collapsed.
  EXPECT_EQ(strip_known_prefixes("Tavoitteena on, tavoitteena on koota", prefixes), "koota");
  EXPECT_EQ(strip_known_prefixes("  Koota   tulokset ", prefixes), "Koota tulokset");
}

}  // namespace
}  // namespace quor
