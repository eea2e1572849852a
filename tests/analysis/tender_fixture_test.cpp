// The municipal call for tenders under tests/fixtures/tender (a call for
// tenders with six annexes) read into the brief, the signals and the
// document metadata, as a reader of the documents would summarize them.
#include <algorithm>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "offer/analysis/document_meta.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/analysis/tender_segments.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Builds one asset per file in the fixture folder. The file name becomes the asset name, the full
// path becomes the path, and the file contents become the extracted text.
SourceAssets tender_fixture() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(QUOR_SOURCE_DIR "/tests/fixtures/tender")) {
    files.push_back(entry.path());
  }
  // Directory iteration order is unspecified, so the paths are sorted first; the ElementsAre role
  // check below depends on this fixed order.
  std::sort(files.begin(), files.end());
  SourceAssets assets;
  for (const auto& file : files) {
    SourceAsset asset;
    asset.name = file.filename().string();
    asset.path = file.string();
    // A file that cannot be read gives an empty text instead of stopping the setup, so the failure
    // shows up later as failed content checks.
    asset.extracted_text = read_file(file).value_or("");
    assets.push_back(std::move(asset));
  }
  return assets;
}

// Checks whether any item contains part, using contains on each item. An empty list always gives
// false.
bool any_contains(const std::vector<std::string>& items, const std::string& part) {
  return std::any_of(items.begin(), items.end(), [&](const std::string& item) { return contains(item, part); });
}

// The assets and the brief are built once per suite, not once per test, because every test reads
// the same seven documents.
class TenderFixtureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    assets_ = new SourceAssets(tender_fixture());
    // The brief is extracted from the assets just built, so the assets must exist before this line
    // runs.
    brief_ = new ProcurementBrief(extract_procurement_brief(*assets_));
  }
  // The brief is deleted before the assets, which is the reverse of construction order. Tests must
  // not change either object, because every later test sees the shared instances.
  static void TearDownTestSuite() {
    delete brief_;
    delete assets_;
  }
  static SourceAssets* assets_;
  static ProcurementBrief* brief_;
};

SourceAssets* TenderFixtureTest::assets_ = nullptr;
ProcurementBrief* TenderFixtureTest::brief_ = nullptr;

TEST_F(TenderFixtureTest, TheSetIsACallForTendersWithItsAnnexes) {
  // The seven files are the call for tenders and its six annexes. ASSERT stops the test before the
  // role list below is built from a wrong set.
  ASSERT_EQ(assets_->size(), 7u);
  size_t chars = 0;
  // Lengths are measured with cp_length, the same measure used for the excerpt limit in the last
  // test.
  for (const auto& asset : *assets_) chars += cp_length(asset.extracted_text);
  EXPECT_GT(chars, 35000u);  // some fifteen pages
  std::vector<std::string> roles;
  for (const auto& asset : *assets_) roles.push_back(classify_procurement_source_asset(asset));
  // The roles follow the sorted file order, so the first file must classify as content and the
  // last as request.
  EXPECT_THAT(roles, ElementsAre("content", "scoring", "general", "general", "general", "general", "request"));
}

TEST_F(TenderFixtureTest, ClientTitleDatesAndPageLimit) {
  // The document date comes from the Date argument, not from the files. The test expects it
  // formatted as day.month.year without leading zeros.
  DocumentMeta meta = build_offer_document_meta(*assets_, Date{2026, 4, 20});
  EXPECT_EQ(meta.client_name, "Järvelän kaupunki");
  EXPECT_EQ(meta.procurement_title, "Kotona asumista tukevien palvelujen arviointi");
  EXPECT_EQ(meta.document_date, "20.4.2026");
  // Due 15.5.2026, valid for six months.
  EXPECT_EQ(meta.valid_until, "15.11.2026");

  // The brief must agree with the metadata on client and title, since both are read from the same
  // documents.
  EXPECT_EQ(brief_->client_name, "Järvelän kaupunki");
  EXPECT_EQ(brief_->procurement_title, "Kotona asumista tukevien palvelujen arviointi");
  EXPECT_EQ(brief_->work_plan_page_limit, 8);
  // The page-limit source is the verbatim line from which the limit 8 was read.
  EXPECT_EQ(brief_->work_plan_page_limit_source,
            "Toteutussuunnitelma, jonka pituus on enintään kahdeksan (8) A4-sivua");
}

TEST_F(TenderFixtureTest, BackgroundObjectScopeAndGoalsComeFromTheDescription) {
  EXPECT_THAT(brief_->background, HasSubstr("Järvelän kaupungissa asuu noin 38 000 asukasta"));
  // The background is taken from the description only. It must not run on into the procedure
  // details of the call itself.
  EXPECT_THAT(brief_->background, Not(HasSubstr("Menettelyn tyyppi")));
  EXPECT_THAT(brief_->procurement_object, HasSubstr("kotona asumista tukevat palvelut vastaavat ikääntyneiden"));
  EXPECT_THAT(brief_->service_scope_items,
              IsSupersetOf({"Lähtötilanteen kartoitus: palvelujen asiakasmäärät, palvelupolut, kustannukset ja "
                            "henkilöstörakenne vuosilta 2022–2025.",
                            "Asiakas- ja omaiskysely sekä täydentävät haastattelut palvelujen käyttäjille ja heidän "
                            "läheisilleen.",
                            "Vertailu kahden tai kolmen vastaavan kokoisen kunnan tai hyvinvointialueen "
                            "toimintamalleihin."}));
  EXPECT_TRUE(any_contains(brief_->client_goals, "selvittää palvelujen kustannukset suhteessa"));
  EXPECT_TRUE(any_contains(brief_->client_goals, "kehittämissuositukset vuosille 2027–2030"));
  // Nothing from the call for tenders' own procurement-object section
  // enters the scope when a service description exists.
  EXPECT_FALSE(any_contains(brief_->service_scope_items, "Hankintaa ei ole jaettu osiin"));
  // Every scope entry in the source map must come from a document that is not the request. If no
  // scope entries exist, this loop passes without checking anything.
  for (const SourceMapEntry& entry : brief_->source_map) {
    if (entry.category == "service_scope_items") EXPECT_NE(entry.source_role, "request");
  }
}

TEST_F(TenderFixtureTest, OutputsScheduleAndCriteria) {
  EXPECT_THAT(brief_->deliverables,
              IsSupersetOf({"Loppuraportti, jossa esitetään arvioinnin tulokset, johtopäätökset ja perustellut "
                            "kehittämissuositukset",
                            "Enintään neljän sivun tiivistelmä päättäjille"}));
  // Contains needs an exact element match, so each schedule item must be a whole sentence with its
  // final period.
  EXPECT_THAT(brief_->schedule_constraints, Contains("Väliraportti luovutetaan tilaajalle viimeistään 30.9.2026."));
  EXPECT_THAT(brief_->schedule_constraints, Contains("Loppuraportti luovutetaan viimeistään 30.11.2026."));
  // The tender's own deadlines are no part of the work's schedule.
  EXPECT_FALSE(any_contains(brief_->schedule_constraints, "15.5.2026"));
  EXPECT_FALSE(any_contains(brief_->schedule_constraints, "5.5.2026 klo"));
  // Scored criteria are matched by substring, so any wording around the point limit is allowed.
  EXPECT_TRUE(any_contains(brief_->scored_criteria, "toteutussuunnitelma, enintään 40 pistettä"));
  EXPECT_TRUE(any_contains(brief_->scored_criteria, "asiantuntijoiden osaaminen ja kokemus, enintään 20 pistettä"));
}

TEST_F(TenderFixtureTest, RequirementsOfferContentsAndAnnexes) {
  EXPECT_TRUE(any_contains(brief_->supplier_requirements, "liikevaihto on kahtena viimeisimpänä"));
  EXPECT_TRUE(any_contains(brief_->supplier_requirements, "Vastuullisella johtajalla on soveltuva ylempi"));
  EXPECT_TRUE(any_contains(brief_->mandatory_requirements, "liikevaihto on kahtena viimeisimpänä"));
  EXPECT_THAT(brief_->offer_submission_requirements,
              IsSupersetOf({"Kuvaus tarjoajasta ja referensseistä",
                            "Toteutussuunnitelma, jonka pituus on enintään kahdeksan (8) A4-sivua",
                            "Tarjoajan tarjoama aikataulu"}));
  EXPECT_TRUE(any_contains(brief_->offer_submission_requirements, "enimmäishinta on 48 000 euroa"));
  EXPECT_THAT(brief_->attachments_and_references,
              Contains("Järvelän kaupungin ikääntymispoliittinen ohjelma 2024–2027"));
  // The offer structure is derived from the brief alone, and ElementsAre fixes both its order and
  // its length of four.
  EXPECT_THAT(derive_procurement_signals_from_brief(*brief_).offer_structure,
              ElementsAre("Toteutussuunnitelma", "Tavoiteltavat lopputulokset", "Aikataulu", "Henkilöstö"));
}

TEST_F(TenderFixtureTest, ListsRespectTheirLimitsAndTheSourceMapNamesItsFiles) {
  // These are upper bounds on list sizes: 12 scope items, 16 mandatory requirements and 10
  // schedule constraints.
  EXPECT_LE(brief_->service_scope_items.size(), 12u);
  EXPECT_LE(brief_->mandatory_requirements.size(), 16u);
  EXPECT_LE(brief_->schedule_constraints.size(), 10u);
  // Every excerpt is limited to 360 units of cp_length, and every source file named must be one of
  // the .txt fixtures.
  for (const SourceMapEntry& entry : brief_->source_map) {
    EXPECT_THAT(entry.source_file, HasSubstr(".txt"));
    EXPECT_LE(cp_length(entry.excerpt), 360u);
  }
  // The brief is a pure function of the documents.
  EXPECT_EQ(dump_json(to_json(extract_procurement_brief(*assets_))), dump_json(to_json(*brief_)));
}

}  // namespace
}  // namespace quor
