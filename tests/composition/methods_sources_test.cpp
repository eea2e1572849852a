// The methods chapter built from real tender documents: the municipal
// tender fixture and the contract notices of the shared corpus, read into a
// brief and a plan as a run reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "offer/analysis/noise_filters.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/composition/assessment_methods_sections.h"
#include "offer/composition/methods_details.h"
#include "offer/composition/methods_section.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/planning/case_profiles.h"
#include "offer/planning/offer_plan.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "tests/support/tender_fixture.h"

namespace quor {
namespace {

const std::filesystem::path NOTICES = "../shared/corpus/notices";

std::vector<std::filesystem::path> notice_files() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(NOTICES)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(NOTICES)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What a notice's header holds: the notice number (from the file name),
// the CPV code, the labels, addresses.
std::vector<std::string> header_marks(const std::filesystem::path& notice) {
  const std::string name = notice.filename().string();
  return {name.substr(0, 11),
          "cpv",
          "organisaation virallinen nimi",
          "ilmoituksen numero",
          "julkaisupäivä",
          "määräaika",
          "www.",
          "http",
          "@",
          "y-tunnus"};
}

void expect_clean_chapter(const OfferSection& section, const std::vector<std::string>& marks) {
  std::set<std::string> seen;
  for (const std::string& paragraph : section.paragraphs) {
    const std::string low = to_lower(paragraph);
    for (const std::string& mark : marks) EXPECT_FALSE(contains(low, mark)) << mark << " in: " << paragraph;
    EXPECT_FALSE(is_procurement_process_item(paragraph)) << paragraph;
    for (const std::string& sentence : split_sentences(paragraph)) {
      EXPECT_FALSE(is_header_line_text(sentence)) << sentence;
      EXPECT_TRUE(seen.insert(to_lower(trim_chars(sentence, ".!?;:, "))).second) << "repeated: " << sentence;
    }
  }
}

// The numbered steps run 1), 2), ... after the introduction.
void expect_numbered_steps(const OfferSection& section) {
  ASSERT_GE(section.paragraphs.size(), 4u);
  for (size_t i = 1; i < section.paragraphs.size(); ++i) {
    EXPECT_TRUE(starts_with(section.paragraphs[i], std::to_string(i) + ") ")) << section.paragraphs[i];
  }
}

// The fixture is a generic assessment of home-care services: its chapter is
// the argued assessment chapter, in both languages.
TEST(MethodsFromSources, TenderFixtureGetsTheAssessmentChapter) {
  const SourceAssets assets = test::tender_fixture_assets();
  ASSERT_FALSE(assets.empty());
  const ProcurementBrief brief = extract_procurement_brief(assets);
  ASSERT_TRUE(is_generic_assessment_case(brief));
  const std::vector<std::string> marks = {"0123456-7", "jarvela.fi", "41901", "pl 40", "hilma"};
  for (const char* language : {"fi", "en"}) {
    SCOPED_TRACE(language);
    const OfferPlan plan = build_offer_plan(brief, assets, language);
    const auto section = build_methods_section_from_plan(brief, plan, language);
    ASSERT_TRUE(section);
    EXPECT_EQ(*section,
              compact_section_for_work_plan(build_generic_assessment_methods_section(brief, plan, language), &brief));
    expect_numbered_steps(*section);
    expect_clean_chapter(*section, marks);
  }
  const auto finnish = build_methods_section_from_plan(brief, build_offer_plan(brief, assets, "fi"), "fi");
  EXPECT_TRUE(starts_with(finnish->paragraphs[0],
                          "Tässä luvussa kuvaamme, miten toimeksianto toteutetaan jäsennettynä arviointina."));

  // The harvest over the whole tender keeps its header lines (business ID,
  // postal address, web and e-mail addresses) and procedure text out.
  const OfferPlan plan = build_offer_plan(brief, assets, "fi");
  const MethodsComposition composition = start_methods_composition(brief, plan, "fi");
  for (const std::string& item : methods_detail_pool(composition, composition.packages, true, true, {})) {
    const std::string low = to_lower(item);
    for (const std::string& mark : marks) EXPECT_FALSE(contains(low, mark)) << item;
    EXPECT_FALSE(contains(low, "kirjaamo@")) << item;
    EXPECT_FALSE(is_procurement_process_item(item)) << item;
  }
}

// A notice fits no case: its chapter is composed of numbered steps with
// harvested details, and nothing of the notice's header reaches it or the
// pool it is harvested from.
TEST(MethodsFromSources, CorpusNoticesGetComposedChapters) {
  const std::vector<std::filesystem::path> files = notice_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << NOTICES;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const SourceAssets assets = {read_source_asset(file)};
    const ProcurementBrief brief = extract_procurement_brief(assets);
    const std::vector<std::string> marks = header_marks(file);
    for (const char* language : {"fi", "en"}) {
      SCOPED_TRACE(language);
      const OfferPlan plan = build_offer_plan(brief, assets, language);
      const auto section = build_methods_section_from_plan(brief, plan, language);
      ASSERT_TRUE(section);
      EXPECT_EQ(section->title, std::string(language) == "fi" ? "2.3 Menetelmät" : "2.3 Methods");
      EXPECT_TRUE(starts_with(section->paragraphs.front(),
                              std::string(language) == "fi"
                                  ? "Tässä luvussa kuvaamme, miten toimeksianto käytännössä toteutetaan."
                                  : "We describe in this section how the assignment is carried out in practice."));
      EXPECT_TRUE(starts_with(section->paragraphs.back(),
                              std::to_string(section->paragraphs.size() - 1) +
                                  (std::string(language) == "fi" ? ") Synteesi, suositukset ja raportointi. "
                                                                 : ") Synthesis, recommendations and reporting. ")));
      expect_numbered_steps(*section);
      expect_clean_chapter(*section, marks);
    }
    const OfferPlan plan = build_offer_plan(brief, assets, "fi");
    const MethodsComposition composition = start_methods_composition(brief, plan, "fi");
    for (const std::string& item : methods_detail_pool(composition, composition.packages, true, true, {})) {
      const std::string low = to_lower(item);
      for (const std::string& mark : marks) EXPECT_FALSE(contains(low, mark)) << item;
    }
  }
}

}  // namespace
}  // namespace quor
