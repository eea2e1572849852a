#include "offer/composition/section_guarantees.h"

#include <gtest/gtest.h>

#include "offer/composition/work_package_section_fields.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/sources/languages.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

std::vector<std::string> values(const WorkPackageFields& fields) {
  std::vector<std::string> out;
  for (const auto& [label, value] : fields) out.push_back(value);
  return out;
}

TEST(WorkPackageFieldReader, LabelsInAnyLanguageAndForm) {
  struct Case {
    std::string name;
    std::vector<std::string> paragraphs;
    std::string language;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"plain labels, bullets one per line",
            {"Johdanto ennen kenttiä.", "Tavoite: Selvittää  nykytila.", "Sisältö:", "- Haastattelut", "- Kysely",
             "Tuotos: Raportti", "Aikataulu: -", "Resurssit: Tutkija"},
            "fi",
            {"Selvittää nykytila.", "- Haastattelut\n- Kysely", "Raportti", "-", "Tutkija"}},
           {"other languages, bold and remarks; continuation joined with a blank",
            {"Objective: Map the field.", "Lisäksi kuvataan tausta.", "**Sisältö** Työpajat",
             "Deliverable (Tuotos): Raportti", "Schedule: Kevät 2027", "Resurssit (htp): 20"},
            "fi",
            {"Map the field. Lisäksi kuvataan tausta.", "Työpajat", "Raportti", "Kevät 2027", "20"}},
           {"Swedish labels with and without ring",
            {"Mål: Kartlägga", "Innehåll: Intervjuer", "Leverans: Rapport", "Tidsplan: Vår", "Resurser: Team"},
            "sv",
            {"Kartlägga", "Intervjuer", "Rapport", "Vår", "Team"}},
           {"a repeated label adds to its field; a missing label reads as a dash",
            {"Tavoite: Yksi.", "Tavoite: Kaksi.", "Tuotos: Raportti"},
            "fi",
            {"Yksi. Kaksi.", "-", "Raportti", "-", "-"}},
           {"no labels at all", {"Pelkkää tekstiä ilman kenttiä."}, "en", {"-", "-", "-", "-", "-"}},
       }) {
    SCOPED_TRACE(c.name);
    const WorkPackageFields fields = extract_work_package_fields(c.paragraphs, c.language);
    EXPECT_EQ(values(fields), c.expected);
    EXPECT_EQ(fields[0].first, localized_fixed_texts(c.language).work_package_labels[0]);
  }
}

WorkPackage package(int number, std::string name) {
  WorkPackage p;
  p.title = "Työpaketti " + std::to_string(number) + ": " + name;
  p.purpose = "selvittää " + name;
  p.scope_bullets = {"Haastattelut", "Kysely", "Työpaja"};
  p.deliverable = "raportti";
  p.schedule = "Maaliskuu 2027";
  p.resources = "Tutkija";
  return p;
}

OfferPlan plan_of(int count) {
  OfferPlan plan;
  for (int i = 1; i <= count; ++i) plan.operational_work_packages.push_back(package(i, "Vaihe " + std::to_string(i)));
  return plan;
}

OfferSection model_package(int number, std::string schedule) {
  return {"Työpaketti " + std::to_string(number) + ": Mallin versio",
          {"Tavoite: Mallin tavoite.", "Sisältö: Mallin sisältö.", "Tuotos: Mallin tuotos.",
           "Aikataulu: " + schedule, "Resurssit: Mallin tiimi."},
          {"E3"}};
}

const OfferSection* find_title_prefix(const OfferPayload& payload, std::string_view prefix) {
  for (const OfferSection& s : payload.sections) {
    if (starts_with(s.title, prefix)) return &s;
  }
  return nullptr;
}

TEST(WorkPackagePresence, KeepsCompleteModelSectionsReplacesIncompleteAddsMissing) {
  OfferPayload payload;
  payload.sections = {{"1. Tiivistelmä", {"Teksti."}, {}},
                      model_package(2, "Huhtikuu 2027"),
                      model_package(3, "-"),
                      model_package(3, "Toinen kopio"),
                      model_package(1, "")};
  payload.sections[4].paragraphs.erase(payload.sections[4].paragraphs.begin() + 3);  // no Aikataulu at all
  const OfferPlan plan = plan_of(4);

  auto [out, notes] = ensure_work_package_sections_present(payload, plan, "fi");
  EXPECT_TRUE(notes.empty());
  ASSERT_EQ(out.sections.size(), 6u);
  EXPECT_EQ(out.sections[1], payload.sections[1]) << "complete model section stays";
  EXPECT_EQ(out.sections[2], build_work_package_section_from_plan(plan.operational_work_packages[2], "fi", std::nullopt));
  EXPECT_EQ(out.sections[3], payload.sections[3]) << "only the first section of a number is examined";
  EXPECT_EQ(out.sections[4].title, "Työpaketti 1: Vaihe 1");
  EXPECT_EQ(out.sections[5].title, "Työpaketti 4: Vaihe 4");
  EXPECT_EQ(payload.sections[2].title, "Työpaketti 3: Mallin versio") << "input unchanged";

  // A plan package without a number is neither added nor examined; no plan, no change.
  OfferPlan unnumbered;
  unnumbered.operational_work_packages.push_back(package(9, "x"));
  unnumbered.operational_work_packages[0].title = "Aloitus";
  EXPECT_EQ(ensure_work_package_sections_present(payload, unnumbered, "fi").first.sections, payload.sections);
  EXPECT_EQ(ensure_work_package_sections_present(payload, OfferPlan{}, "fi").first.sections, payload.sections);
}

TEST(WorkPackagePresence, LanguageAndPageLimitOfThePayload) {
  OfferPayload payload;
  payload.sections = {{"Work package 1: Start", {"Objective: Map.", "Content: Interviews.", "Deliverable: Report.",
                                                 "Schedule: Spring.", "Resources: Team."}, {}}};
  OfferPlan plan = plan_of(2);
  plan.operational_work_packages[1].scope_bullets = {"Yksi", "Kaksi", "Kolme", "Neljä"};
  payload.instruction_overrides = Json{{"work_plan_page_limit", 4}};
  auto [out, notes] = ensure_work_package_sections_present(payload, plan, "en");
  ASSERT_EQ(out.sections.size(), 2u);
  EXPECT_EQ(out.sections[0], payload.sections[0]);
  EXPECT_EQ(out.sections[1].paragraphs[1], "Content:");
  size_t bullets = 0;
  for (const std::string& p : out.sections[1].paragraphs) bullets += starts_with(p, "- ");
  EXPECT_EQ(bullets, 2u) << "the instruction's 4-page limit is in force";
}

TEST(WorkPackageOverviewGuarantee, ReplacesTheFirstTwoFourSectionOrAppends) {
  const OfferPlan plan = plan_of(2);
  OfferPayload payload;
  payload.sections = {{"2.3 Menetelmät", {"M."}, {}}, {"2.4 Mallin yleiskuva", {"Mallin teksti."}, {"E1"}},
                      {"2.4 Toinen", {"T."}, {}}};
  const OfferPayload out = ensure_work_package_overview_section(payload, plan, "fi", nullptr);
  ASSERT_EQ(out.sections.size(), 3u);
  EXPECT_EQ(out.sections[1].title, section_title("fi", "2.4.work_packages"));
  EXPECT_EQ(out.sections[1].paragraphs.size(), 4u);
  EXPECT_EQ(out.sections[2].title, "2.4 Toinen");

  payload.sections.resize(1);
  const OfferPayload appended = ensure_work_package_overview_section(payload, plan, "fi", nullptr);
  ASSERT_EQ(appended.sections.size(), 2u);
  EXPECT_TRUE(find_title_prefix(appended, "2.4"));
  EXPECT_EQ(ensure_work_package_overview_section(payload, OfferPlan{}, "fi", nullptr).sections, payload.sections);
}

}  // namespace
}  // namespace quor
