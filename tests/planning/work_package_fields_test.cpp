/*
 * Pins the month-window and schedule helpers, the schedule constraint picker, title localisation,
 * resource roles and the overview sentence of a work package. Month windows split a list of month
 * keys among numbered packages. The schedule text turns a package's window into a month label,
 * using dated constraints from the brief when there are any and the clock's current month
 * otherwise. Tests that depend on the current month run in a fixture that fixes the clock in SetUp
 * and clears it in TearDown.
 */
#include "offer/planning/work_package_fields.h"

#include <gtest/gtest.h>

#include "offer/sources/clock.h"

namespace quor {
namespace {

using Keys = std::vector<std::string>;

TEST(PackageMonthWindow, SplitsExtendsAndRepeats) {
  const Keys april_to_september = {"2026-04", "2026-05", "2026-06", "2026-07", "2026-08", "2026-09"};
  // Six keys over five packages: package 1 takes the first two keys and packages 2 to 5 take one
  // each, so 6 = 2 + 1 + 1 + 1 + 1.
  EXPECT_EQ(package_month_window(1, 5, april_to_september), (Keys{"2026-04", "2026-05"}));
  EXPECT_EQ(package_month_window(2, 5, april_to_september), (Keys{"2026-06"}));
  EXPECT_EQ(package_month_window(5, 5, april_to_september), (Keys{"2026-09"}));
  EXPECT_EQ(package_month_window(9, 5, april_to_september), (Keys{"2026-09"}));  // clamped

  // One month, three packages: the two months before it are added.
  EXPECT_EQ(package_month_window(1, 3, {"2026-02"}), (Keys{"2025-12"}));
  // The last package of the extended three-month range gets the given month itself.
  EXPECT_EQ(package_month_window(3, 3, {"2026-02"}), (Keys{"2026-02"}));

  // Two adjacent months, five packages: the last packages repeat the last month.
  const Keys two = {"2026-05", "2026-06"};
  EXPECT_EQ(package_month_window(1, 5, two), (Keys{"2026-05"}));
  EXPECT_EQ(package_month_window(2, 5, two), (Keys{"2026-06"}));
  EXPECT_EQ(package_month_window(5, 5, two), (Keys{"2026-06"}));

  // A gap between the months is filled when there are fewer keys than packages.
  EXPECT_EQ(package_month_window(2, 4, {"2026-09", "2026-06"}), (Keys{"2026-07"}));
  // A single package takes the whole list, and with no keys there is nothing to split.
  EXPECT_EQ(package_month_window(1, 1, two), two);
  EXPECT_TRUE(package_month_window(1, 3, {}).empty());
}

class ScheduleTest : public ::testing::Test {
 protected:
  // Fixing the clock makes the current month constant. TearDown passes nullptr so later tests use
  // the real clock again.
  void SetUp() override { set_clock_for_tests([] { return 1773576000.0; }); }  // 15.3.2026 12:00 UTC
  void TearDown() override { set_clock_for_tests(nullptr); }
};

TEST_F(ScheduleTest, DatedConstraintsSentencesAndDefaults) {
  ProcurementBrief brief;
  // Without constraints: six months from the current month, two for package 1.
  EXPECT_EQ(schedule_text_for_package(1, 4, brief), "Maaliskuu 2026 - Huhtikuu 2026");
  EXPECT_EQ(default_schedule_month_keys(4).size(), 6u);

  // A sentence naming a start and an end month gives six months. Split over five packages, the
  // first spans two months and the last shows a single month without a range.
  brief.schedule_constraints = {"Työ alkaa huhtikuussa 2026 ja päättyy syyskuussa 2026."};
  EXPECT_EQ(schedule_text_for_package(1, 5, brief), "Huhtikuu 2026 - Toukokuu 2026");
  EXPECT_EQ(schedule_text_for_package(5, 5, brief), "Syyskuu 2026");

  // Undated constraints give no sentence; the default label is used.
  brief.schedule_constraints = {"Työ käynnistetään sopimuksen jälkeen."};
  EXPECT_EQ(schedule_text_for_package(1, 3, brief), "Maaliskuu 2026 - Huhtikuu 2026");
}

TEST(SelectScheduleConstraint, KeywordElsePosition) {
  ProcurementBrief brief;
  brief.schedule_constraints = {"Aloitus", "Haastattelut kesällä", "Raportti valmis"};
  // The keyword matches even though its case differs from the constraint's first letter. On a miss
  // the position is used instead, and position 7 with only three constraints lands on the last
  // one.
  EXPECT_EQ(select_schedule_constraint(brief, {"haastattel"}, 0), "Haastattelut kesällä");
  EXPECT_EQ(select_schedule_constraint(brief, {"puuttuu"}, 7), "Raportti valmis");
  EXPECT_EQ(select_schedule_constraint(ProcurementBrief{}, {"x"}, 0), "");
}

TEST(LocalizedWorkPackageTitle, TranslatesKnownNamesAndNumbersTheRest) {
  struct Case {
    const char* title;
    const char* language;
    std::optional<int> total;
    const char* expected;
  };
  // Each case passes 99 as the number argument, yet each expected title keeps the number found in
  // the title. Unknown names become numbered core analysis phases, except that package 4 of four
  // gets the closing reporting title. The unaccented spelling is read as well, and titles without
  // a number pass through unchanged.
  const Case cases[] = {
      {"Työpaketti 1: Käynnistys, rajaus ja toteutuksen täsmennys", "fi", 4,
       "Työpaketti 1: Käynnistys, rajaus ja toteutuksen täsmennys"},
      {"Työpaketti 1: Käynnistys, rajaus ja toteutuksen täsmennys", "en", 4,
       "Work package 1: Kick-off, scoping and implementation alignment"},
      {"Työpaketti 2: Taloudellinen profiili ja kasvuedellytykset", "sv", 5,
       "Arbetspaket 2: Ekonomisk profil och tillvaxtforutsattningar"},
      {"Työpaketti 3: Kirjastojen vertailu", "sv", 5, "Arbetspaket 3: Karnanalysfas 2"},
      {"Työpaketti 3: Kirjastojen vertailu", "en", std::nullopt, "Work package 3: Core analysis phase 2"},
      {"Työpaketti 4: Kirjastojen vertailu", "en", 4, "Work package 4: Analysis, conclusions and reporting"},
      {"Tyopaketti 1: Muu", "en", 3, "Work package 1: Kick-off, scoping and implementation alignment"},
      {"Loppuraportti", "en", 3, "Loppuraportti"},
      {"", "en", 3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localized_work_package_title(c.title, 99, c.language, c.total), c.expected) << c.title;
  }
}

TEST(ResourceRoles, CuesDefaultsAndDetails) {
  ProcurementBrief brief;
  // An empty brief yields three default roles.
  EXPECT_EQ(infer_resource_roles(brief), (std::vector<std::string>{"Päävastuullinen asiantuntija",
                                                                    "Sisältöasiantuntija",
                                                                    "Analyysi- ja raportointiasiantuntija"}));
  // Cue words in the supplier requirements and scored criteria replace the defaults with four
  // roles. Joining with a limit of 2 keeps only the first two.
  brief.supplier_requirements = {"Vastuuasiantuntijalla kokemusta haastatteluista"};
  brief.scored_criteria = {"Viestintä ja vaikutusten analyysi"};
  EXPECT_EQ(infer_resource_roles(brief),
            (std::vector<std::string>{"Päävastuullinen asiantuntija", "Tutkimus- ja haastatteluasiantuntija",
                                      "Analyysi- ja arviointiasiantuntija", "Viestintä- ja raportointiasiantuntija"}));
  EXPECT_EQ(join_resource_roles(infer_resource_roles(brief), 2),
            "Päävastuullinen asiantuntija, Tutkimus- ja haastatteluasiantuntija");

  // A role without its own sentence gets a generic one, and a resource text of just a dash and
  // spaces becomes a single dash. In the expanded list, the expected text has detail sentences for
  // only the first two of the three roles.
  EXPECT_EQ(resource_role_detail("Taittaja"),
            "Taittaja osallistuu työpaketin toteutukseen sovitun työnjaon mukaisesti.");
  EXPECT_EQ(expand_work_package_resources(WorkPackage{}, " - "), "-");
  EXPECT_EQ(expand_work_package_resources(WorkPackage{}, "Päävastuullinen asiantuntija, Taittaja, Sisältöasiantuntija"),
            "Päävastuullinen asiantuntija, Taittaja, Sisältöasiantuntija. Päävastuullinen asiantuntija koordinoi "
            "työpaketin etenemistä ja vastaa tilaajayhteistyöstä. Taittaja osallistuu työpaketin toteutukseen "
            "sovitun työnjaon mukaisesti.");
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

TEST(OverviewSentence, FocusScoringAndLinking) {
  WorkPackage package;
  package.title = "Työpaketti 2: Analyysi";
  package.purpose = "Hankinnan tavoite on arvioida palvelut.";  // procurement wording is ruled out
  package.scope_bullets = {"Arvioidaan kuntien palvelut ja niiden kustannukset"};
  package.methods = {"Analyysi"};
  // The purpose's procurement wording is passed over, so the first scope bullet, lowercased after
  // a connective, carries the sentence. The dependency phrase adds the Finnish genitive ending
  // right after the package number.
  EXPECT_EQ(concise_overview_package_sentence(package, "fi", "Työpaketti 1"),
            "Työpaketti 2: Analyysi: vaiheessa keskeistä on, että arvioidaan kuntien palvelut ja niiden kustannukset. Se "
            "rakentuu Työpaketti 1:n tuottaman perustan varaan.");

  // A purpose of 25 words (50 - 10 - 25) loses to a bullet of 10 words (30 + 20).
  package.purpose = "Kootaan yksi kaksi kolme neljä viisi kuusi seitsemän kahdeksan yhdeksän kymmenen yksitoista "
                    "kaksitoista kolmetoista neljätoista viisitoista kuusitoista seitsemäntoista kahdeksantoista "
                    "yhdeksäntoista kaksikymmentä a b c d.";
  package.scope_bullets = {"Kartoittaa palvelut yksi kaksi kolme neljä viisi kuusi seitsemän kahdeksan"};
  // Without a dependency reference, the sentence ends after its focus clause.
  EXPECT_EQ(concise_overview_package_sentence(package, "fi"),
            "Työpaketti 2: Analyysi: vaiheen tehtävänä on kartoittaa palvelut yksi kaksi kolme neljä viisi kuusi "
            "seitsemän kahdeksan.");
  package.scope_bullets = {"Kyselytutkimus ja sen raportointi"};
  package.purpose = "The work package aims to map the services.";
  // For English the Finnish bullet is not used, and the English purpose supplies the fragment that
  // follows its opening words.
  EXPECT_EQ(concise_overview_package_sentence(package, "en", "Work package 1"),
            "Työpaketti 2: Analyysi: the phase focuses on map the services. It builds on the outputs of Work package "
            "1.");

  // The plan's Finnish texts stay out of English and Swedish sentences.
  package.title = "Work package 1: Kick-off, scoping and implementation alignment";
  package.purpose = "Varmistaa yhteinen käsitys hankinnan kohteesta, tavoitteista ja rajauksesta.";
  package.scope_bullets = {"Aloituspalaveri ja tavoitteiden läpikäynti"};
  package.method_details = {};
  package.methods = {"Aloituspalaveri"};
  // With every text in Finnish, only the title remains, closed with a period. The Swedish call
  // adds nothing but the dependency phrase.
  EXPECT_EQ(concise_overview_package_sentence(package, "en"),
            "Work package 1: Kick-off, scoping and implementation alignment.");
  EXPECT_EQ(concise_overview_package_sentence(package, "sv", "Arbetspaket 0"),
            "Work package 1: Kick-off, scoping and implementation alignment. Det bygger pa resultaten fran Arbetspaket "
            "0.");
}

TEST(OverviewSentence, ReferencesAndFragments) {
  // A title's package number is carried into the target language's word for a work package. A
  // title without a number is returned as it is, and a blank one gives an empty reference.
  EXPECT_EQ(work_package_dependency_reference("Työpaketti 3: Raportointi", "sv"), "Arbetspaket 3");
  EXPECT_EQ(work_package_dependency_reference("Work package 2: Analysis", "fi"), "Työpaketti 2");
  EXPECT_EQ(work_package_dependency_reference("Esiselvitys", "en"), "Esiselvitys");
  EXPECT_EQ(work_package_dependency_reference(" ", "en"), "");
  // An unnumbered reference gets no genitive ending in the Finnish phrase, and an empty reference
  // gives no phrase at all.
  EXPECT_EQ(localized_dependency_foundation_phrase("Esiselvitys", "fi"), "Se rakentuu Esiselvitys tuottaman perustan varaan.");
  EXPECT_EQ(localized_dependency_foundation_phrase("Arbetspaket 1", "sv"), "Det bygger pa resultaten fran Arbetspaket 1.");
  EXPECT_EQ(localized_dependency_foundation_phrase("", "fi"), "");
  // The known opening and its colon are removed, and only the first sentence is kept, without its
  // period.
  EXPECT_EQ(overview_purpose_fragment("Tavoitteena on: koota tulokset. Toinen lause.", "fi"), "koota tulokset");
}

}  // namespace
}  // namespace quor
