/*
 * Tests of the noise filters: the fixed word lists and the yes-or-no predicates for process text,
 * instructions, supplier requirements, scope noise, stakeholder lists and section titles. They
 * also cover the trimmer that cuts a procurement-object text at a later marker, and the
 * contamination report built from a sections payload. The predicates share one table that holds a
 * function pointer and a short name, which is printed on failure.
 */
#include "offer/analysis/noise_filters.h"

#include <string>

#include <gtest/gtest.h>

namespace quor {
namespace {

// Pins each list's length and some entries by index, exactly as stored, so reordering a list or
// changing the spelling of an entry fails here.
TEST(NoiseWordLists, SizesAndEntries) {
  EXPECT_EQ(PROCUREMENT_PROCESS_TOKENS.size(), 19u);
  EXPECT_EQ(NON_METHOD_INSTRUCTION_TOKENS.size(), 30u);
  EXPECT_EQ(QUESTION_OPENINGS.size(), 8u);
  EXPECT_EQ(SUPPLIER_REQUIREMENT_TOKENS.size(), 22u);
  EXPECT_EQ(SCORING_NOISE_TOKENS.size(), 7u);
  EXPECT_EQ(BRIEF_SCOPE_NOISE_TOKENS.size(), 29u);
  EXPECT_EQ(STAKEHOLDER_TOKENS.size(), 7u);
  EXPECT_EQ(ACTION_TOKENS.size(), 9u);
  EXPECT_EQ(PROCUREMENT_OBJECT_CUT_MARKERS.size(), 13u);
  EXPECT_EQ(GENERIC_SERVICE_HEADINGS.size(), 12u);
  EXPECT_EQ(QUESTION_OPENINGS[5], "kuinka monta ");
  EXPECT_EQ(SCORING_NOISE_TOKENS[4], "vastaavuus tilajaan tarpeeseen");
  EXPECT_EQ(NON_METHOD_INSTRUCTION_TOKENS[23], "kell oportinkatu");
  EXPECT_EQ(PROCUREMENT_OBJECT_CUT_MARKERS[12], "Miljöministeriet Alexandersgatan");
}

TEST(NoiseTests, Table) {
  using Test = bool (*)(std::string_view);
  struct Case {
    Test test;
    const char* name;
    const char* text;
    bool expected;
  } cases[] = {
      {is_procurement_process_item, "process", "Kysymysten vastaanotto päättyy 3.3.2026.", true},
      {is_procurement_process_item, "process", "Haastattelut tehdään huhtikuussa.", false},
      {is_procurement_process_item, "process", "Tarjoukset jätetään HILMASSA.", true},
      {is_procurement_process_item, "process", "", false},
      {is_non_method_instruction_text, "instruction", "Tarjouspyyntö.", true},
      {is_non_method_instruction_text, "instruction", "Mikä on aikataulu", true},
      {is_non_method_instruction_text, "instruction", "Toteutetaanko kysely?", true},
      {is_non_method_instruction_text, "instruction", "Tarjouksessa tulee kuvata menetelmät", true},
      {is_non_method_instruction_text, "instruction", "Mikäli aineisto puuttuu, se kerätään", false},
      {is_non_method_instruction_text, "instruction", "", false},
      {is_supplier_requirement_scope_text, "supplier", "Hinta 40 % ja laatu 60 %", true},
      {is_supplier_requirement_scope_text, "supplier", "projektisuunnitelma 30,5%", true},
      {is_supplier_requirement_scope_text, "supplier", "Hinta", false},
      {is_supplier_requirement_scope_text, "supplier", "kokonaishinta 40 %", false},
      {is_supplier_requirement_scope_text, "supplier", "Kaupparekisteriote liitetään", true},
      {is_supplier_requirement_scope_text, "supplier", "", false},
      {is_brief_scope_noise_text, "scope noise", "", true},
      {is_brief_scope_noise_text, "scope noise", "Sopimuskausi on kaksi vuotta", true},
      {is_brief_scope_noise_text, "scope noise", "Yhteistyö toteuttajan ja ministeriön välillä", true},
      {is_brief_scope_noise_text, "scope noise", "Selvitetään palvelujen nykytila", false},
      {looks_like_stakeholder_group_item, "stakeholder", "Kaupungit ja kunnat.", true},
      {looks_like_stakeholder_group_item, "stakeholder", "Arvioidaan, miten kaupungit ja kunnat toimivat",
       false},
      {looks_like_stakeholder_group_item, "stakeholder", "...", false},
      {is_generic_service_heading, "heading", "Tausta ja Tavoitteet", true},
      {is_generic_service_heading, "heading", "tausta ja tavoitteet tarkemmin", false},
      {is_methods_section_title, "methods", "2.3 Toteutus", true},
      {is_methods_section_title, "methods", "Menetelmät ja aineistot", true},
      {is_methods_section_title, "methods", "", false},
      {is_work_package_overview_title, "overview", "2.4 Kokonaisuus", true},
      {is_work_package_overview_title, "overview", "Work package chain", true},
      {is_work_package_overview_title, "overview", "3. Tulokset", false},
  };
  // Case and final punctuation do not change the process result. A question word, a trailing
  // question, or a call to describe something counts as an instruction. A percent weight counts
  // except on "kokonaishinta", and the bare "Hinta" does not count. Empty text is flagged only by
  // the scope-noise test. Heading matching ignores case but needs the whole text to match.
  for (const Case& c : cases) EXPECT_EQ(c.test(c.text), c.expected) << c.name << ": " << c.text;
}

TEST(NoiseTests, TotalOnLargeAndOddText) {
  std::string big(1 << 20, 'a');
  std::string words;
  while (words.size() < (1u << 20)) words += "hinta 12 hinta ";
  for (const std::string& t : {big, words, std::string("\xFF\xFE\xF0\x9F\x98\x80")}) {
    // A megabyte of one letter, a megabyte of repeated price words and a short byte run all give
    // false; the trimmer only has to return.
    EXPECT_FALSE(is_procurement_process_item(t));
    EXPECT_FALSE(is_supplier_requirement_scope_text(t));
    EXPECT_FALSE(looks_like_stakeholder_group_item(t));
    trim_procurement_object_text(t);
  }
}

TEST(TrimProcurementObject, CutsAtLaterMarker) {
  // The lead-in heading and the spaces after it are removed, and the text is cut where the later
  // marker begins.
  EXPECT_EQ(trim_procurement_object_text(
                "Tavoite ja sisältö  Selvitetään palvelut. Keskeiset ehdot: sopimus kaksi vuotta."),
            "Selvitetään palvelut.");
  EXPECT_EQ(trim_procurement_object_text("tavoite ja sisalto Tavoite ja toteutus Kartoitus."),
            "Kartoitus.");
  // A marker at the very start does not cut; a later one does.
  EXPECT_EQ(trim_procurement_object_text("Keskeiset ehdot ja muuta. PROJEKTIN ALUKSI pidetään kokous."),
            "Keskeiset ehdot ja muuta.");
  EXPECT_EQ(trim_procurement_object_text("Hankinnan lopputulos"), "Hankinnan lopputulos");
  // A cut can leave a single letter, and whitespace alone gives an empty string.
  EXPECT_EQ(trim_procurement_object_text("Ä tilaaja toimittaa aineiston"), "Ä");
  EXPECT_EQ(trim_procurement_object_text("  "), "");
}

TEST(ContaminationReport, CountsSectionsAndPackages) {
  Json payload = Json::parse(R"({"sections": [
    "skip me",
    {"title": "2.4 Työpakettien kokonaisuus", "paragraphs": ["Tarjousten jättö   päättyy.", "Hyvä teksti."]},
    {"title": "Työpaketti 2: Analyysi", "paragraphs": ["Lisäkysymykset esitetään.", 5]},
    {"title": "2. Tyopaketti 3", "paragraphs": ["Puhdas kappale."]},
    {"title": "1. Tiivistelmä", "paragraphs": ["Hankintapäätös tehdään."]},
    {"title": "2.3 Menetelmät", "paragraphs": ["Tarjousvertailu tehdään."]}
  ]})");
  // The string entry and the numeric paragraph are skipped, and paragraph spacing is collapsed.
  // The clean section and the summary section report nothing, so three sections remain. Only
  // "Työpaketti 2" counts as a work package; the overview section does not.
  ProcessContaminationReport r = procurement_process_contamination_report(payload);
  EXPECT_EQ(r.section_count, 3);
  EXPECT_EQ(r.work_package_count, 1);
  EXPECT_EQ(r.work_packages, std::vector<std::string>{"Työpaketti 2: Analyysi"});
  EXPECT_EQ(r.paragraphs, (std::vector<std::string>{"Tarjousten jättö päättyy.",
                                                     "Lisäkysymykset esitetään.",
                                                     "Tarjousvertailu tehdään."}));
  // Each reported section holds only its flagged paragraphs, and the keys come in a fixed order.
  EXPECT_EQ(dump_json(to_json(r), -1),
            R"({"section_count":3,"work_package_count":1,"sections":[)"
            R"({"title":"2.4 Työpakettien kokonaisuus","paragraphs":["Tarjousten jättö päättyy."]},)"
            R"({"title":"Työpaketti 2: Analyysi","paragraphs":["Lisäkysymykset esitetään."]},)"
            R"({"title":"2.3 Menetelmät","paragraphs":["Tarjousvertailu tehdään."]}],)"
            R"("work_packages":["Työpaketti 2: Analyysi"],"paragraphs":["Tarjousten jättö päättyy.",)"
            R"("Lisäkysymykset esitetään.","Tarjousvertailu tehdään."]})");
  // An empty array gives zero sections.
  EXPECT_EQ(procurement_process_contamination_report(Json::array()).section_count, 0);
}

}  // namespace
}  // namespace quor
