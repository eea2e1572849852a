// Thirty sentences that the planning makes from the tender fixture and the
// corpus notices, read as a Finnish editor reads them: a passive verb never
// follows "Työpaketin tavoitteena on", one subject takes "siitä" and
// "osa-alueesta", a task is no "osa-alue", a clause follows "että" and an
// infinitive "tehtävänä on", and an "arviointi" is carried out, not
// assessed. Each row names its document (none: the fixture), its package
// and what the sentence is; rows of a missing corpus are skipped.
#include <filesystem>

#include <gtest/gtest.h>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"
#include "offer/planning/work_package_fields.h"
#include "offer/planning/work_package_synthesis.h"
#include "offer/sources/clock.h"
#include "offer/sources/text_utils.h"
#include "tests/support/tender_fixture_files.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Which of the three generated sentences a row checks; generated() maps each kind to its builder.
enum class Kind { purpose, deliverable, overview };

struct Row {
  // A corpus row is skipped when its file is absent.
  const char* notice;  // a file of the notice corpus; nullptr: the tender fixture
  int package;         // from 1
  // Selects the sentence builder used for the comparison.
  Kind kind;
  // The exact expected text, compared character for character.
  const char* sentence;
};

// Rows are grouped by document. The first twelve use the fixture and are always run, which is what
// the final count check relies on.
const Row kRows[] = {
    {nullptr, 2, Kind::purpose,
         "Työpaketissa arvioidaan palvelut ja palveluyhdistelmät sekä palvelujen vaikutuksia asiakkaiden "
         "toimintakykyyn."},
    {nullptr, 2, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on kirjallinen analyysi työvaiheen havainnoista, "
         "johtopäätöksistä ja kehittämistarpeista."},
    {nullptr, 2, Kind::overview,
         "Työpaketti 2: Palvelut ja palveluyhdistelmät: vaiheessa keskeistä on, että arvioidaan palvelut "
         "ja palveluyhdistelmät sekä palvelujen vaikutuksia asiakkaiden toimintakykyyn."},
    {nullptr, 3, Kind::purpose,
         "Työpaketissa arvioidaan palvelujen kustannukset suhteessa saavutettuihin vaikutuksiin ja "
         "konkreettiset ja toteuttamiskelpoiset kehittämissuositukset vuosille 2027–2030 osana "
         "toimeksiannon ydinsisältöä ja muodostetaan niistä vertailukelpoinen analyysi sekä keskeiset "
         "kehittämistarpeet."},
    {nullptr, 3, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on kirjallinen analyysi osa-alueista palvelujen kustannukset "
         "suhteessa saavutettuihin vaikutuksiin ja konkreettiset ja toteuttamiskelpoiset "
         "kehittämissuositukset vuosille 2027–2030 sekä niitä koskevista kehittämistarpeista."},
    {nullptr, 3, Kind::overview,
         "Työpaketti 3: Palvelujen kustannukset suhteessa saavutettuihin vaikutuksiin: vaiheen tehtävänä "
         "on tuottaa konkreettiset ja toteuttamiskelpoiset kehittämissuositukset vuosille 2027–2030."},
    {nullptr, 4, Kind::purpose,
         "Työpaketissa arvioidaan lähtötilanteen kartoitus ja rekisteri- ja kustannusaineistojen "
         "analyysi osana toimeksiannon ydinsisältöä ja muodostetaan niistä vertailukelpoinen analyysi "
         "sekä keskeiset kehittämistarpeet."},
    {nullptr, 4, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on kirjallinen analyysi osa-alueista lähtötilanteen kartoitus "
         "ja rekisteri- ja kustannusaineistojen analyysi sekä niitä koskevista kehittämistarpeista."},
    {nullptr, 4, Kind::overview,
         "Työpaketti 4: Lähtötilanteen kartoitus: vaiheen painopiste on rekisteri- ja "
         "kustannusaineistojen analyysi, jossa verrataan eri palveluyhdistelmiä saaneiden asiakkaiden "
         "toimintakyvyn muutoksia ja siirtymiä raskaampiin palveluihin."},
    {nullptr, 1, Kind::purpose,
         "Työpaketin tavoitteena on varmistaa yhteinen käsitys hankinnan kohteesta, tavoitteista, "
         "rajauksesta ja toteutuksen pelisäännöistä ennen varsinaista työskentelyä."},
    {nullptr, 1, Kind::overview,
         "Työpaketti 1: Käynnistys, rajaus ja toteutuksen täsmennys: vaiheen tehtävänä on varmistaa "
         "yhteinen käsitys hankinnan kohteesta, tavoitteista, rajauksesta ja toteutuksen pelisäännöistä "
         "ennen varsinaista työskentelyä."},
    {nullptr, 5, Kind::purpose,
         "Työpaketin tavoitteena on koota havainnot, vaikutusarviot ja toimenpide-ehdotukset tilaajan "
         "päätöksenteon ja toimeenpanon tueksi."},
    {"2026-057856-kohti-tyota-ja-ammattia-kotoutumiskoulutus.txt", 2, Kind::purpose,
         "Työpaketissa kootaan hankinnan kohteesta tarvittava aineisto ja kuvataan nykytila tilaajan "
         "tavoitteiden näkökulmasta."},
    {"2026-057856-kohti-tyota-ja-ammattia-kotoutumiskoulutus.txt", 2, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on nykytilan kuvaus ja aineistokooste jatkotyön pohjaksi."},
    {"2026-057856-kohti-tyota-ja-ammattia-kotoutumiskoulutus.txt", 2, Kind::overview,
         "Työpaketti 2: Tiedonkeruu ja nykytilan kartoitus: vaiheessa keskeistä on, että kootaan "
         "hankinnan kohteesta tarvittava aineisto ja kuvataan nykytila tilaajan tavoitteiden "
         "näkökulmasta."},
    {"2026-057856-kohti-tyota-ja-ammattia-kotoutumiskoulutus.txt", 3, Kind::purpose,
         "Työpaketissa analysoidaan kerätty aineisto ja arvioidaan toteutusvaihtoehdot tilaajan "
         "tavoitteiden kannalta."},
    {"2026-057856-kohti-tyota-ja-ammattia-kotoutumiskoulutus.txt", 3, Kind::overview,
         "Työpaketti 3: Aineiston analyysi ja vaihtoehtojen arviointi: vaiheessa keskeistä on, että "
         "analysoidaan kerätty aineisto ja arvioidaan toteutusvaihtoehdot tilaajan tavoitteiden kannalta."},
    {"2026-058004-tietoturva-asiantuntijapalvelut-ja-attack-surface-management.txt", 2, Kind::purpose,
         "Työpaketissa arvioidaan tietoturva-asiantuntijapalvelut ja attack surface management (asm) "
         "osana toimeksiannon ydinsisältöä ja muodostetaan siitä jäsennetty analyysi sekä keskeiset "
         "kehittämistarpeet."},
    {"2026-058004-tietoturva-asiantuntijapalvelut-ja-attack-surface-management.txt", 2, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on kirjallinen analyysi osa-alueesta "
         "tietoturva-asiantuntijapalvelut ja attack surface management (asm) sekä siihen liittyvistä "
         "kehittämistarpeista."},
    {"2026-058004-tietoturva-asiantuntijapalvelut-ja-attack-surface-management.txt", 2, Kind::overview,
         "Työpaketti 2: Tietoturva-asiantuntijapalvelut ja attack surface management (asm): vaiheessa "
         "keskeistä on, että arvioidaan tietoturva-asiantuntijapalvelut ja attack surface management "
         "(asm) osana toimeksiannon ydinsisältöä ja muodostetaan siitä jäsennetty analyysi sekä "
         "keskeiset kehittämistarpeet."},
    {"2026-058064-kotoutumiskoulutus-ja-kielitaidon-lahtotason-arviointi.txt", 4, Kind::purpose,
         "Työpaketissa arvioidaan kotoutumiskoulutus osana toimeksiannon ydinsisältöä ja muodostetaan "
         "siitä jäsennetty analyysi sekä keskeiset kehittämistarpeet."},
    {"2026-058064-kotoutumiskoulutus-ja-kielitaidon-lahtotason-arviointi.txt", 4, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on kirjallinen analyysi osa-alueesta kotoutumiskoulutus sekä "
         "siihen liittyvistä kehittämistarpeista."},
    {"2026-058218-tyontekijaksi-teollisuuteen.txt", 3, Kind::purpose,
         "Työpaketissa arvioidaan kone- ja tuotantotekniikka osana toimeksiannon ydinsisältöä ja "
         "muodostetaan siitä jäsennetty analyysi sekä keskeiset kehittämistarpeet."},
    {"2026-058218-tyontekijaksi-teollisuuteen.txt", 3, Kind::overview,
         "Työpaketti 3: Kone- ja tuotantotekniikka: vaiheessa keskeistä on, että arvioidaan kone- ja "
         "tuotantotekniikka osana toimeksiannon ydinsisältöä ja muodostetaan siitä jäsennetty analyysi "
         "sekä keskeiset kehittämistarpeet."},
    {"2026-058218-tyontekijaksi-teollisuuteen.txt", 4, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on kirjallinen analyysi osa-alueesta prosessiteollisuus sekä "
         "siihen liittyvistä kehittämistarpeista."},
    {"2026-058218-tyontekijaksi-teollisuuteen.txt", 4, Kind::overview,
         "Työpaketti 4: Prosessiteollisuus: vaiheessa keskeistä on, että arvioidaan prosessiteollisuus "
         "osana toimeksiannon ydinsisältöä ja muodostetaan siitä jäsennetty analyysi sekä keskeiset "
         "kehittämistarpeet."},
    {"2026-160611-kaksikayttoteknologioihin-liittyvat-nopeat-palvelukokeilut.txt", 2, Kind::purpose,
         "Työpaketissa toteutetaan toimintamallien ja palvelukeskuksen arviointi osana toimeksiannon "
         "ydinsisältöä ja muodostetaan siitä jäsennetty analyysi tilaajan päätöksenteon tueksi."},
    {"2026-160611-kaksikayttoteknologioihin-liittyvat-nopeat-palvelukokeilut.txt", 2, Kind::deliverable,
         "Työpaketin konkreettinen tuotos on kirjallinen analyysi osa-alueesta toimintamallien ja "
         "palvelukeskuksen arviointi sekä siihen liittyvistä kehittämistarpeista."},
    {"2026-160611-kaksikayttoteknologioihin-liittyvat-nopeat-palvelukokeilut.txt", 4, Kind::purpose,
         "Työpaketissa muotoillaan analyysin pohjalta kehittämisehdotukset ja kuvataan niiden "
         "toimeenpanon edellytykset."},
    {"2026-160611-kaksikayttoteknologioihin-liittyvat-nopeat-palvelukokeilut.txt", 4, Kind::overview,
         "Työpaketti 4: Kehittämisehdotusten valmistelu: vaiheessa keskeistä on, että muotoillaan "
         "analyysin pohjalta kehittämisehdotukset ja kuvataan niiden toimeenpanon edellytykset."},
};

// Builds the sentence of the given kind from one work package. The overview sentence is requested
// in Finnish, matching the plan built in "fi".
std::string generated(const WorkPackage& package, Kind kind) {
  switch (kind) {
    case Kind::purpose:
      return expand_work_package_purpose(package);
    case Kind::deliverable:
      return expand_work_package_deliverable(package);
    case Kind::overview:
      return concise_overview_package_sentence(package, "fi");
  }
  // Keeps a return on every path after the switch over the enum.
  return {};
}

TEST(GeneratedFinnish, ThirtySentencesReadAsAnEditorWouldWriteThem) {
  // The clock the planning reads is fixed to one constant so that every row sees the same time.
  set_clock_for_tests([] { return 1790000000.0; });
  // The corpus is found from the source directory, outside the test's own tree.
  const fs::path corpus = fs::path(QUOR_SOURCE_DIR) / "../shared/corpus/notices";
  size_t checked = 0;
  for (const Row& row : kRows) {
    SourceAssets assets;
    if (row.notice) {
      // A missing corpus file skips the row without counting it.
      if (!fs::exists(corpus / row.notice)) continue;
      // A corpus row plans from that one notice file alone.
      assets = {read_source_asset(corpus / row.notice)};
    } else {
      assets = test::tender_fixture_assets();
    }
    // The plan is rebuilt for each row, so rows of the same document are independent of one
    // another.
    const OfferPlan plan = build_offer_plan(extract_procurement_brief(assets), assets, "fi");
    // A plan with fewer packages than the row names stops the test here, before the index below
    // could run past the end.
    ASSERT_LE(static_cast<size_t>(row.package), plan.operational_work_packages.size())
        << (row.notice ? row.notice : "fixture");
    // Row packages count from 1, and the vector counts from 0.
    const WorkPackage& package = plan.operational_work_packages[static_cast<size_t>(row.package) - 1];
    // The message names the document and the package title, which tells the failing row apart.
    EXPECT_EQ(generated(package, row.kind), row.sentence)
        << (row.notice ? row.notice : "fixture") << " / " << package.title;
    ++checked;
  }
  // Passing nullptr hands the clock back after all rows, so later tests do not see the fixed time.
  set_clock_for_tests(nullptr);
  // Twelve is the number of fixture rows. A lower count would mean a fixture row was skipped,
  // while missing corpus files may lower the count only down to that number.
  EXPECT_GE(checked, 12u);  // the fixture's rows at least
}

}  // namespace
}  // namespace quor
