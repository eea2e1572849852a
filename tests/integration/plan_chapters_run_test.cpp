// The plan-derived chapters through the real offer service: the tender
// fixture and two variants of it (an impact assessment and a survey on
// liberal adult education) drafted with the fake model and offline, in
// Finnish and English, and the real contract notices of the corpus offline.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "offer/analysis/noise_filters.h"
#include "offer/composition/context_section.h"
#include "offer/composition/impact_schedule_section.h"
#include "offer/composition/methods_section.h"
#include "offer/composition/offer_payload.h"
#include "offer/composition/service_decomposition_section.h"
#include "offer/composition/summary_section.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/generation/generation_context.h"
#include "offer/generation/method_references.h"
#include "offer/planning/case_profiles.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer_service_process.h"
#include "tests/support/draft_fake_rules.h"
#include "tests/support/fake_chat.h"
#include "tests/support/tender_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture with its description of the assignment (the title and the
// list of sub-areas) rewritten.
SourceAssets fixture_variant(const std::string& title, const std::string& areas) {
  // Replaces every occurrence of the fixture's title with title, then swaps the text between the
  // sub-area heading and the sentence after the list for areas, keeping both markers in place; the
  // markers must match the fixture text byte for byte, or that part of the asset comes back
  // unchanged.
  static const std::string FIXTURE_TITLE = "Kotona asumista tukevien palvelujen vaikuttavuuden arviointi";
  static const std::string FIXTURE_AREAS_START = "Toimeksianto sisältää seuraavat osa-alueet:\n";
  static const std::string FIXTURE_AREAS_END = "Tarjoaja voi esittää toteutussuunnitelmassaan";
  SourceAssets assets = test::tender_fixture_assets();
  for (SourceAsset& asset : assets) {
    std::string& text = asset.extracted_text;
    // The search resumes after the inserted title, so a replacement that itself contains the old
    // title is not replaced again and the loop ends.
    for (size_t at = text.find(FIXTURE_TITLE); at != std::string::npos; at = text.find(FIXTURE_TITLE, at)) {
      text.replace(at, FIXTURE_TITLE.size(), title);
      at += title.size();
    }
    const size_t start = text.find(FIXTURE_AREAS_START);
    // Assets without the sub-area heading get only the title replacement.
    if (start == std::string::npos) continue;
    const size_t end = text.find(FIXTURE_AREAS_END, start);
    // The replaced range starts just after the heading's newline and ends at the first end marker
    // after it; with the heading at offset 100 and the marker at 400, the characters from 100 plus
    // the heading length up to 400 give way to the new list.
    text.replace(start + FIXTURE_AREAS_START.size(), end - start - FIXTURE_AREAS_START.size(), areas);
  }
  return assets;
}

// A title and sub-areas that case selection must read as an impact assessment, as variants()
// records.
SourceAssets impact_variant() {
  return fixture_variant("Sairaalaverkon muutoksen kokonaisvaikutusten arviointi",
                         "• Aluetalous ja työllisyys\n"
                         "• Arvioidaan vaikutukset aluetalouteen, työllisyyteen ja kerrannaisvaikutuksiin\n"
                         "• Väestön toimintakyky ja huoltovarmuus\n"
                         "• Kriisiajan ja poikkeusolojen kapasiteetti\n"
                         "• Alueen elinvoima, muuttoliike ja investoinnit\n");
}

// A title and sub-areas about awareness measured with a panel survey, which must select the
// survey-research case.
SourceAssets survey_variant() {
  return fixture_variant("Vapaan sivistystyön tunnettuus eri väestöryhmissä",
                         "• Vapaan sivistystyön tunnettuus eri ikä-, koulutus- ja kieliryhmissä paneelikyselyllä\n"
                         "• Tunnettuuden alueelliset ja kielikohtaiset erot\n"
                         "• Koulutukseen hakeutumisen esteet\n"
                         "• Vapaan sivistystyön tunnettuus päätöksentekijöiden keskuudessa\n"
                         "• Viestintä- ja saavutettavuustoimet sekä lainsäädännölliset, rakenteelliset ja "
                         "taloudelliset kehittämistoimet\n");
}

// One source set for the tests to loop over: name labels its failures through SCOPED_TRACE, and
// expected_case is what case selection must return for sources.
struct Variant {
  std::string name;
  SourceAssets sources;
  PlanCase expected_case;
};

// Built afresh on each call, so every test gets its own copies of the edited assets; the unedited
// fixture must fall to the generic case.
std::vector<Variant> variants() {
  return {{"fixture", test::tender_fixture_assets(), PlanCase::generic},
          {"impact", impact_variant(), PlanCase::impact_assessment},
          {"survey", survey_variant(), PlanCase::survey_research}};
}

// The chapters the builders compose for these sources, by canonical key.
std::vector<std::pair<std::string, OfferSection>> composed_chapters(const SourceAssets& sources,
                                                                     const std::string& language) {
  // The brief and plan are derived once and shared by every builder, so all chapters describe the
  // same plan.
  const GenerationContext ctx = build_generation_context(sources, language);
  const ProcurementBrief& brief = ctx.procurement_brief;
  const OfferPlan& plan = ctx.offer_plan;
  // A builder yields no section when it does not compose for the plan's case; the keys are listed
  // in chapter order, which keys_of keeps and the tests compare against.
  std::vector<std::pair<std::string, std::optional<OfferSection>>> all = {
      {"1.summary", build_summary_section_from_plan(brief, plan, language)},
      {"2.1.context", build_context_section_from_brief(brief, plan, language)},
      {"2.2.decomposition", build_service_decomposition_section_from_plan(brief, plan, language)},
      {"2.3.methods", build_methods_section_from_plan(brief, plan, language)},
      {"2.4.work_packages", build_work_package_overview_section_from_plan(plan, language, &brief)},
      {"4.schedule", build_impact_schedule_section_from_plan(brief, plan, language)},
  };
  std::vector<std::pair<std::string, OfferSection>> out;
  // Empty results are dropped, so the output holds only the chapters actually composed, moved out
  // of their optionals.
  for (auto& [key, section] : all) {
    if (section) out.emplace_back(key, std::move(*section));
  }
  return out;
}

// The keys in the order composed_chapters produced them.
std::vector<std::string> keys_of(const std::vector<std::pair<std::string, OfferSection>>& chapters) {
  std::vector<std::string> out;
  for (const auto& [key, section] : chapters) out.push_back(key);
  return out;
}

// Returns the first section whose title matches exactly, or null; the pointer refers into payload,
// so the payload must outlive it.
const Json* section_titled(const Json& payload, const std::string& title) {
  for (const Json& s : json_array(payload, "sections")) {
    if (json_text(s, "title") == title) return &s;
  }
  return nullptr;
}

class PlanChaptersService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so tests in parallel processes or
    // one after another never share a service root; anything left by an earlier run is removed
    // first.
    root_ = fs::temp_directory_path() / ("quor_chapters_it_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override {
    // The service object is destroyed before its folder is deleted.
    service_.reset();
    fs::remove_all(root_);
  }

  // Model calls go to the fake model, or (without one) to a closed port.
  void start(const test::FakeChat* chat) {
    service_ = std::make_unique<OfferServiceProcess>(root_);
    if (chat) service_->env["QUOR_SALES_OPENAI_BASE_URL"] = chat->base_url();
    // The hold-file variable is removed from the environment handed to the service.
    service_->env.erase("QUOR_SALES_DRAFT_HOLD_FILE");
    // The service's start line is printed on failure; the ASSERT returns only from start(), not
    // from the calling test.
    ASSERT_TRUE(service_->start()) << service_->start_line();
  }

  // Uploads the sources and returns the finished run's result.
  Json draft(const SourceAssets& sources, const std::string& language) {
    httplib::MultipartFormDataItems items;
    for (const SourceAsset& asset : sources) {
      // Each source goes up as a plain-text part under the field name files, named after its
      // source file's base name.
      items.push_back({"files", asset.extracted_text, fs::path(asset.path).filename().string(), "text/plain"});
    }
    items.push_back({"language", language, "", ""});
    items.push_back({"draft_model", "test-draft", "", ""});
    items.push_back({"polish_model", "test-polish", "", ""});
    auto posted = service_->client().Post("/v2/runs", {{"X-OpenAI-Key", "sk-chapters-16"}}, items);
    // A missing or non-200 answer is recorded as a failure and yields an empty object.
    EXPECT_TRUE(posted && posted->status == 200) << (posted ? posted->body : "no answer");
    if (!posted || posted->status != 200) return Json::object();
    const std::string id = json_text(body_of(posted), "run_id");
    // Polls the run every 40 ms up to 3000 times, about two minutes, and fetches the result only
    // once the status is completed; failed or cancelled ends the wait at once.
    for (int i = 0; i < 3000; ++i) {
      const Json run = json_object(body_of(service_->client().Get("/v2/runs/" + id)), "run");
      const std::string status = json_text(run, "status");
      if (status == "completed") return body_of(service_->client().Get("/v2/runs/" + id + "/result"));
      if (status == "failed" || status == "cancelled") {
        ADD_FAILURE() << "run ended " << status << ": " << run.dump();
        return Json::object();
      }
      std::this_thread::sleep_for(40ms);
    }
    ADD_FAILURE() << "run " << id << " did not finish";
    return Json::object();
  }

  Json model_draft(const SourceAssets& sources, const std::string& language) {
    // The fake model's rules are built from the specs and batches of the draft plan for the same
    // sources and language.
    test::DraftPlanForTests plan = test::draft_plan_for(sources, language);
    test::FakeChat chat(test::draft_fake_rules(plan.specs, plan.batches));
    start(&chat);
    Json result = draft(sources, language);
    // The service is stopped while the fake model is still alive, since chat is destroyed only
    // when this method returns.
    service_.reset();
    return result;
  }

  Json offline_draft(const SourceAssets& sources, const std::string& language) {
    // No model address is set, so the run drafts offline and the tests expect fallback_detected to
    // be true.
    start(nullptr);
    Json result = draft(sources, language);
    service_.reset();
    return result;
  }

  fs::path root_;
  std::unique_ptr<OfferServiceProcess> service_;
};

// The chapter's paragraphs without the method-reference paragraph that the
// last pass adds to the methods chapter.
std::vector<std::string> composed_paragraphs(const Json& section) {
  std::vector<std::string> out;
  for (const std::string& paragraph : json_string_list(section, "paragraphs")) {
    bool reference = false;
    // A paragraph is dropped when it starts with any of the markers; all others keep their order.
    for (std::string_view marker : METHOD_REFERENCE_MARKERS) reference = reference || paragraph.starts_with(marker);
    if (!reference) out.push_back(paragraph);
  }
  return out;
}

// Every composed chapter stands in the payload as composed; the summary
// field is its excerpt.
void expect_composed_chapters(const Json& payload, const std::vector<std::pair<std::string, OfferSection>>& chapters,
                              const std::string& language) {
  // Each section is looked up by its title in the run's language, and a missing one ends the check
  // for all remaining chapters; paragraphs must match in count, order and text.
  for (const auto& [key, built] : chapters) {
    SCOPED_TRACE(key);
    const Json* section = section_titled(payload, section_title(language, key));
    ASSERT_TRUE(section);
    EXPECT_EQ(composed_paragraphs(*section), built.paragraphs);
    if (key == "1.summary") EXPECT_EQ(json_text(payload, "summary"), summary_excerpt_from_section(built));
  }
}

// No procurement-procedure paragraph in the methods, overview or
// work-package sections.
void expect_no_procedure_text(const Json& payload) {
  // Only sections whose titles mark them as methods, work-package overview or a work package are
  // checked; each paragraph is split into sentences and any sentence classed as a
  // procurement-process item fails.
  for (const Json& section : json_array(payload, "sections")) {
    const std::string title = json_text(section, "title");
    if (!is_methods_section_title(title) && !is_work_package_overview_title(title) &&
        !is_work_package_section_title(title)) {
      continue;
    }
    for (const std::string& paragraph : json_string_list(section, "paragraphs")) {
      for (const std::string& sentence : split_sentences(paragraph)) {
        EXPECT_FALSE(is_procurement_process_item(sentence)) << title << ": " << sentence;
      }
    }
  }
}

TEST_F(PlanChaptersService, FinnishModelAndOfflineRunsCarryTheSamePlanChapters) {
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    // Case selection is checked first, since the expected chapter keys below depend on it.
    ASSERT_EQ(select_plan_case(build_generation_context(variant.sources, "fi").procurement_brief),
              variant.expected_case);
    const auto chapters = composed_chapters(variant.sources, "fi");
    // Generic plans compose only the decomposition and work-package chapters; the impact case adds
    // the summary and schedule, the survey case the summary and context.
    std::vector<std::string> expected_keys = {"2.2.decomposition", "2.4.work_packages"};
    if (variant.expected_case == PlanCase::impact_assessment) {
      expected_keys = {"1.summary", "2.2.decomposition", "2.4.work_packages", "4.schedule"};
    } else if (variant.expected_case == PlanCase::survey_research) {
      expected_keys = {"1.summary", "2.1.context", "2.2.decomposition", "2.4.work_packages"};
    }
    std::vector<std::string> keys = keys_of(chapters);
    std::erase(keys, "2.3.methods");  // composed once the methods builder composes for the case
    EXPECT_EQ(keys, expected_keys);

    // The same sources are drafted twice, each with a fresh service: once with the fake model and
    // once offline.
    const Json model = model_draft(variant.sources, "fi");
    const Json offline = offline_draft(variant.sources, "fi");
    // The fallback flag tells the two runs apart, yet both must carry the composed chapters
    // unchanged.
    EXPECT_EQ(model["fallback_detected"], false);
    EXPECT_EQ(offline["fallback_detected"], true);
    expect_composed_chapters(model["draft_payload"], chapters, "fi");
    expect_composed_chapters(offline["draft_payload"], chapters, "fi");
    expect_no_procedure_text(model["draft_payload"]);
    expect_no_procedure_text(offline["draft_payload"]);
  }
}

TEST_F(PlanChaptersService, EnglishRunsComposeTheChaptersInEnglish) {
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    const auto chapters = composed_chapters(variant.sources, "en");
    // Every variant must compose at least two chapters in English.
    ASSERT_GE(chapters.size(), 2u);
    for (const auto& [key, built] : chapters) {
      // Titles must come from the English title table and every paragraph must pass
      // fits_offer_language for English.
      EXPECT_EQ(built.title, section_title("en", key));
      for (const std::string& paragraph : built.paragraphs) {
        EXPECT_TRUE(fits_offer_language(paragraph, "en")) << key << ": " << paragraph;
      }
    }
    const Json model = model_draft(variant.sources, "en");
    expect_composed_chapters(model["draft_payload"], chapters, "en");
    // The offline English run is compared only for the generic fixture; the other variants are
    // checked with the model run alone.
    if (variant.expected_case == PlanCase::generic) {
      expect_composed_chapters(offline_draft(variant.sources, "en")["draft_payload"], chapters, "en");
    }
  }
}

// A line of a contract notice's header: its number, an address on the web,
// a CPV code or a deadline or publication field.
bool is_notice_header_text(std::string_view text) {
  // Matches, ignoring case, four digits, a hyphen and six digits, the start of a web address, the
  // word cpv, an eight-digit code with an optional hyphen and digit such as 12345678-9, or one of
  // the Finnish header labels.
  static const Regex HEADER(
      R"((?:\b\d{4}-\d{6}\b|https?://|www\.|\bcpv\b|\b\d{8}(?:-\d)?\b|ilmoituksen numero|määräaika|julkaisupäivä|julkaistu:))",
      Regex::CASELESS);
  return HEADER.search(text);
}

TEST_F(PlanChaptersService, OfflineNoticeChaptersHoldNoHeaderLines) {
  // The notices lie beside the source tree; without them the test is skipped rather than failed.
  const fs::path notices = fs::path(QUOR_SOURCE_DIR) / "../shared/corpus/notices";
  if (!fs::is_directory(notices)) GTEST_SKIP() << "no corpus at " << notices;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(notices)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // Sorted so the files are drafted in the same order everywhere, since directory order is
  // unspecified.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  // One offline service drafts every notice in turn.
  start(nullptr);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    // Each notice is drafted as the only source of its run.
    const SourceAssets sources = {read_source_asset(file)};
    const auto chapters = composed_chapters(sources, "fi");
    ASSERT_FALSE(chapters.empty());
    const Json result = draft(sources, "fi");
    const Json& payload = result["draft_payload"];
    expect_composed_chapters(payload, chapters, "fi");
    for (const auto& [key, built] : chapters) {
      for (const std::string& paragraph : built.paragraphs) {
        // Besides matching the run's payload, no composed paragraph may carry a header line of the
        // notice.
        EXPECT_FALSE(is_notice_header_text(paragraph)) << key << ": " << paragraph;
      }
    }
  }
}

}  // namespace
}  // namespace quor
