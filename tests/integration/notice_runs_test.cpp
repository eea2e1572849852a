// Real Finnish contract notices, and the tender fixture, uploaded to the
// real offer service with no model in reach, as a new user would try them:
// the title, client, due date and stated value are read right, the brief
// has scope items, the plan repeats no package, and the offline draft holds
// no notice header line and no repeated paragraph. A notice uploaded beside
// the call for tenders leaves the call's brief as it is.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "offer_service_process.h"
#include "tests/support/tender_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path notices_dir() { return fs::path(QUOR_SOURCE_DIR) / "../shared/corpus/notices"; }

struct Upload {
  std::string name;
  std::string content;
};

Upload file_upload(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {path.filename().string(), std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

std::vector<Upload> fixture_uploads() {
  std::vector<Upload> out;
  for (const SourceAsset& asset : test::tender_fixture_assets()) out.push_back(file_upload(asset.path));
  return out;
}

// What a reader of each document finds in it. The valid-until date is the
// due date plus 90 days (no notice states the offer's validity); value 0
// means the notice states none.
struct Expected {
  const char* file;
  const char* title;
  const char* client;
  const char* valid_until;
  double value;
  const char* value_kind;
};

const Expected kNotices[] = {
    {"2026-057856-kohti-tyota-ja-ammattia-kotoutumiskoulutus.txt", "Kohti työtä ja ammattia -kotoutumiskoulutus",
     "Tampereen kaupunki", "24.1.2027", 0, ""},  // due 26.10.2026
    {"2026-058004-tietoturva-asiantuntijapalvelut-ja-attack-surface-management.txt",
     "Tietoturva-asiantuntijapalvelut ja Attack Surface Management -palvelu", "Teknologian tutkimuskeskus VTT Oy",
     "26.1.2027", 200000, "estimate"},  // due 28.10.2026; "noin 200 000 eur (alv 0 %) vuodessa"
    {"2026-058064-kotoutumiskoulutus-ja-kielitaidon-lahtotason-arviointi.txt",
     "Kotoutumiskoulutus ja kielitaidon lähtötason arviointi -kilpailutus 2027-2028 (+1)", "Keravan kaupunki",
     "29.1.2027", 2200000, "estimate"},  // due 31.10.2026; "arvioitu kokonaisarvo ... noin 2 200 000 euroa"
    {"2026-058218-tyontekijaksi-teollisuuteen.txt",
     "Työntekijäksi teollisuuteen! Teollisuuden osaamis- ja täydennyskoulutukset työvoimakoulutuksena/ Pohjoisen "
     "Keski-Suomen työllisyysalue",
     "Äänekosken kaupunki / Pohjoisen Keski-Suomen työllisyysalue", "1.2.2027", 0, ""},  // due 3.11.2026
    {"2026-058418-talous-ja-henkilostohallinnon-kokonaispalvelu.txt", "Talous- ja henkilöstöhallinnon kokonaispalvelu",
     "Kuntien Hankintapalvelut KuHa Oy", "1.2.2027", 0, ""},  // due 3.11.2026
    {"2026-058546-startti-tyoelamaan-kotoutumiskoulutus.txt", "Startti työelämään- kotoutumiskoulutus",
     "Tampereen kaupunki", "7.2.2027", 0, ""},  // due 9.11.2026
    {"2026-160611-kaksikayttoteknologioihin-liittyvat-nopeat-palvelukokeilut.txt",
     "Kaksikäyttöteknologioihin liittyvät nopeat palvelukokeilut",
     "Tampereen kaupunkiseudun elinkeino- ja kehitysyhtiö Business Tampere Oy", "13.1.2027", 0, ""},  // due 15.10.2026
};

const Expected kFixture = {"", "Kotona asumista tukevien palvelujen arviointi", "Järvelän kaupunki", "15.11.2026",
                           48000, "cap"};

// Header lines of a notice and of a letterhead: labels, notice numbers,
// CPV codes, times, addresses, business ids, record numbers.
const char* const kHeaderMarks[] = {"Hankinnan nimi",     "Organisaation virallinen nimi", "Ilmoituksen numero",
                                    "Ilmoitus:",          "Julkaisupäivä",                 "Julkaistu:",
                                    "vastaanottamisen määräaika", "Määräaika:",            "CPV",
                                    "klo ",               "Y-tunnus",                      "www.",
                                    "PL 40",              "Dnro",                          "Hankintayksikkö\n"};

class NoticeRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(fs::temp_directory_path() / ("quor_notice_it_" + std::to_string(::getpid())));
    fs::remove_all(*root_);
    service_ = new OfferServiceProcess(*root_);
    started_ = service_->start();
  }
  static void TearDownTestSuite() {
    delete service_;
    fs::remove_all(*root_);
    delete root_;
  }
  void SetUp() override {
    if (!fs::exists(notices_dir())) GTEST_SKIP() << "no corpus at " << notices_dir();
    ASSERT_TRUE(started_) << service_->start_line();
  }

  // Uploads the files, waits for the run to complete, returns its result.
  static Json run(const std::vector<Upload>& files) {
    httplib::MultipartFormDataItems items;
    for (const Upload& f : files) items.push_back({"files", f.content, f.name, "text/plain"});
    items.push_back({"language", "fi", "", ""});
    auto r = service_->client().Post("/v2/runs", {{"X-OpenAI-Key", "sk-notice-runs"}}, items);
    if (!r || r->status != 200) {
      ADD_FAILURE() << (r ? r->body : "no answer");
      return nullptr;
    }
    const std::string id = json_text(body_of(r), "run_id");
    for (int i = 0; i < 3000; ++i) {
      Json state = json_object(body_of(service_->client().Get("/v2/runs/" + id)), "run");
      const std::string status = json_text(state, "status");
      if (status == "completed") return body_of(service_->client().Get("/v2/runs/" + id + "/result"));
      if (status == "failed" || status == "cancelled") {
        ADD_FAILURE() << state.dump();
        return nullptr;
      }
      std::this_thread::sleep_for(40ms);
    }
    ADD_FAILURE() << "run " << id << " never completed";
    return nullptr;
  }

  static std::vector<std::string> events_of(const Json& result) {
    std::vector<std::string> names;
    std::ifstream in(service_->runs_dir() / json_text(result, "run_id") / "events.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (auto v = parse_json(line)) names.push_back(json_text(*v, "event"));
    }
    return names;
  }

  static void expect_read_right(const Json& result, const Expected& expected) {
    const Json& payload = result["draft_payload"];
    const Json& meta = payload["document_meta"];
    const Json& brief = payload["procurement_brief"];
    EXPECT_EQ(json_text(payload, "title"), expected.title);
    EXPECT_EQ(json_text(meta, "procurement_title"), expected.title);
    EXPECT_EQ(json_text(meta, "client_name"), expected.client);
    EXPECT_EQ(json_text(meta, "valid_until"), expected.valid_until);
    if (expected.value > 0) {
      EXPECT_EQ(meta["pricing_cap_amount"], expected.value);
      EXPECT_EQ(json_text(meta, "pricing_cap_kind"), expected.value_kind);
    } else {
      EXPECT_TRUE(meta["pricing_cap_amount"].is_null()) << meta["pricing_cap_amount"];
    }
    EXPECT_FALSE(json_array(brief, "service_scope_items").empty());

    std::set<std::string> titles;
    for (const Json& package : json_array(json_object(payload, "offer_plan"), "operational_work_packages")) {
      const std::string title = json_text(package, "title");
      EXPECT_TRUE(titles.insert(lower_normalized(title.substr(title.find(": ") + 2))).second) << title;
    }
    EXPECT_GE(titles.size(), 3u);

    // No paragraph is there twice: the chapters repeat nothing, and a work
    // package repeats nothing of its own or another package's text (its
    // field labels and resource roles aside, which every package has).
    std::set<std::string> paragraphs;
    for (const Json& section : json_array(payload, "sections")) {
      for (const std::string& paragraph : json_string_list(section, "paragraphs")) {
        const bool field_label = paragraph.ends_with(":") || paragraph.starts_with("Resurssit:");
        if (!field_label) {
          EXPECT_TRUE(paragraphs.insert(paragraph).second) << json_text(section, "title") << ": " << paragraph;
        }
        for (const char* mark : kHeaderMarks) {
          EXPECT_EQ(paragraph.find(mark), std::string::npos) << mark << " in " << json_text(section, "title")
                                                            << ": " << paragraph;
        }
        EXPECT_EQ(paragraph.find(std::string("Hankintayksikkö ") + expected.client), std::string::npos) << paragraph;
      }
    }
    // Offline: one warning for people, the transport's words in the event log.
    const std::vector<std::string> warnings = json_string_list(result, "warnings");
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Kielimallia ei tavoitettu; osio laadittiin ilman mallia."),
              1)
        << ::testing::PrintToString(warnings);
    for (const std::string& warning : warnings) {
      EXPECT_EQ(warning.find("Failed to connect"), std::string::npos) << warning;
      EXPECT_EQ(warning.find("ei tunnistettu"), std::string::npos) << warning;
    }
    const std::vector<std::string> events = events_of(result);
    EXPECT_NE(std::find(events.begin(), events.end(), "model_unreachable"), events.end());
  }

  static fs::path* root_;
  static OfferServiceProcess* service_;
  static bool started_;
};

fs::path* NoticeRuns::root_ = nullptr;
OfferServiceProcess* NoticeRuns::service_ = nullptr;
bool NoticeRuns::started_ = false;

TEST_F(NoticeRuns, EachNoticeAloneIsReadRight) {
  for (const Expected& expected : kNotices) {
    SCOPED_TRACE(expected.file);
    ASSERT_TRUE(fs::exists(notices_dir() / expected.file));
    Json result = run({file_upload(notices_dir() / expected.file)});
    ASSERT_TRUE(result.is_object());
    expect_read_right(result, expected);
  }
}

TEST_F(NoticeRuns, TheFixtureAloneAndWithANoticeGiveOneBrief) {
  Json alone = run(fixture_uploads());
  ASSERT_TRUE(alone.is_object());
  {
    SCOPED_TRACE("tender fixture");
    expect_read_right(alone, kFixture);
  }
  for (const char* file : {kNotices[2].file, kNotices[6].file}) {
    SCOPED_TRACE(file);
    std::vector<Upload> files = fixture_uploads();
    files.push_back(file_upload(notices_dir() / file));
    Json together = run(files);
    ASSERT_TRUE(together.is_object());
    EXPECT_EQ(together["draft_payload"]["procurement_brief"], alone["draft_payload"]["procurement_brief"]);
    EXPECT_EQ(json_text(together["draft_payload"], "title"), kFixture.title);
    EXPECT_EQ(json_text(together["draft_payload"]["document_meta"], "client_name"), kFixture.client);
  }
}

}  // namespace
}  // namespace quor
