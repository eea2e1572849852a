/*
 * Checks extract_procurement_brief on small call-for-tenders and content texts, including the
 * source map it records for extracted items. Also covers derive_procurement_signals_from_brief and
 * the brief's JSON round trip. A call for tenders read alone yields scope, goals and labelled
 * deliverables; beside a content document it adds only fallback object text. Further cases cover
 * requirements in two lists, schedules without the submission deadline, numbered-list fallbacks,
 * the 80,000-character page-limit window, empty input and tolerant reading of malformed JSON.
 */
#include "offer/analysis/procurement_brief.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The path is set under a run inputs folder, but the source map is expected to name the file by
// its bare name.
SourceAsset asset(std::string name, std::string text) {
  SourceAsset a;
  a.name = std::move(name);
  a.path = "/tmp/run/inputs/" + a.name;
  a.extracted_text = std::move(text);
  return a;
}

// Counts source-map entries that match both category and text, so a test can check that an item is
// recorded exactly once.
size_t entries(const ProcurementBrief& brief, const std::string& category, const std::string& text) {
  return std::count_if(brief.source_map.begin(), brief.source_map.end(), [&](const SourceMapEntry& e) {
    return e.category == category && e.text == text;
  });
}

const std::string REQUEST =
    "Menettelyn tyyppi: avoin menettely\n"
    "1. Hankinnan kohde\n"
    "Selvitetään kuntien vesihuollon kehittämistarpeet.\n"
    "• Kartoitetaan vesihuoltolaitosten nykytila\n"
    "• Arvioidaan investointitarpeet vuoteen 2035\n";

// The lead sentence and both bullets become scope items, with the bullet marker dropped and a
// final period added. client_goals holds only the last bullet, without a period.
TEST(ProcurementBriefTests, ACallForTendersAloneYieldsScopeGoalsAndLabelledDeliverables) {
  ProcurementBrief brief = extract_procurement_brief({asset("tarjouspyynto.txt", REQUEST)});
  EXPECT_THAT(brief.service_scope_items,
              ElementsAre("Selvitetään kuntien vesihuollon kehittämistarpeet.",
                          "Kartoitetaan vesihuoltolaitosten nykytila.", "Arvioidaan investointitarpeet vuoteen 2035."));
  EXPECT_THAT(brief.client_goals, ElementsAre("Arvioidaan investointitarpeet vuoteen 2035"));
  // No deliverable was named, so the scope items are labelled as outputs.
  EXPECT_THAT(brief.deliverables,
              ElementsAre("Kirjallinen analyysi: selvitetään kuntien vesihuollon kehittämistarpeet.",
                          "Päätöksenteon kooste: kartoitetaan vesihuoltolaitosten nykytila.",
                          "Kehittämissuositusten pohja: arvioidaan investointitarpeet vuoteen 2035."));
  // The object text is made of the scope items when no document describes it.
  EXPECT_EQ(brief.procurement_object,
            "Selvitetään kuntien vesihuollon kehittämistarpeet. Kartoitetaan vesihuoltolaitosten nykytila. "
            "Arvioidaan investointitarpeet vuoteen 2035.");
  // The first source-map entry records the object, with the request role and the heading it stood
  // under.
  ASSERT_FALSE(brief.source_map.empty());
  const SourceMapEntry& object = brief.source_map.front();
  EXPECT_EQ(object.category, "procurement_object");
  EXPECT_EQ(object.source_file, "tarjouspyynto.txt");
  EXPECT_EQ(object.source_role, "request");
  EXPECT_EQ(object.source_heading, "1. Hankinnan kohde");
  EXPECT_EQ(entries(brief, "service_scope_items", "Kartoitetaan vesihuoltolaitosten nykytila."), 1u);
  // With no limit found the optional stays empty and the key is left out of the JSON entirely.
  EXPECT_FALSE(brief.work_plan_page_limit);
  EXPECT_FALSE(to_json(brief).contains("work_plan_page_limit"));
  // With only deliverables filled in, the offer structure is the single chapter "Tavoiteltavat
  // lopputulokset".
  EXPECT_THAT(derive_procurement_signals_from_brief(brief).offer_structure,
              ElementsAre("Tavoiteltavat lopputulokset"));
}

// Beside a content document the call gives no scope items. Its object text is its body under the
// object heading, joined on whitespace with the bullets kept. Background and goals come from the
// content document.
TEST(ProcurementBriefTests, WithAContentDocumentTheCallForTendersAddsOnlyFallbackObjectText) {
  ProcurementBrief brief = extract_procurement_brief(
      {asset("tarjouspyynto.txt", REQUEST),
       asset("palvelukuvaus.txt", "1. Tausta\nKunnat tarvitsevat ajantasaista tietoa vesihuollon tilasta.\n")});
  EXPECT_THAT(brief.service_scope_items, IsEmpty());
  EXPECT_EQ(brief.procurement_object,
            "Selvitetään kuntien vesihuollon kehittämistarpeet. • Kartoitetaan vesihuoltolaitosten nykytila • "
            "Arvioidaan investointitarpeet vuoteen 2035");
  EXPECT_EQ(brief.background, "Kunnat tarvitsevat ajantasaista tietoa vesihuollon tilasta.");
  EXPECT_THAT(brief.client_goals, ElementsAre("Kunnat tarvitsevat ajantasaista tietoa vesihuollon tilasta."));
  // No source-map entry may come from the request document.
  for (const SourceMapEntry& entry : brief.source_map) {
    EXPECT_NE(entry.source_role, "request") << entry.category << ": " << entry.text;
  }
}

TEST(ProcurementBriefTests, RequirementsScheduleAndStructure) {
  ProcurementBrief brief = extract_procurement_brief({asset(
      "vaatimukset.txt",
      "1. Tarjoajalle asetettavat vaatimukset\n"
      "Tarjoajalla tulee olla kokemusta vähintään kahdesta arvioinnista.\n"
      "2. Aikataulu\n"
      "Työ käynnistyy kesäkuussa 2026.\n"
      "Tarjous on jätettävä viimeistään 15.5.2026.\n"
      "Loppuraportti valmistuu 30.11.2026.\n")});
  // The same sentence goes into both supplier and mandatory requirements.
  const std::string requirement = "Tarjoajalla tulee olla kokemusta vähintään kahdesta arvioinnista.";
  EXPECT_THAT(brief.supplier_requirements, ElementsAre(requirement));
  EXPECT_THAT(brief.mandatory_requirements, ElementsAre(requirement));
  // One source-map entry per list the requirement went into.
  EXPECT_EQ(entries(brief, "supplier_requirements", requirement), 1u);
  EXPECT_EQ(entries(brief, "mandatory_requirements", requirement), 1u);
  // The submission deadline is no part of the work's schedule.
  EXPECT_THAT(brief.schedule_constraints,
              ElementsAre("Loppuraportti valmistuu 30.11.2026.", "Työ käynnistyy kesäkuussa 2026."));
  // The expected schedule lists the final report first, although the start line comes earlier in
  // the text. The expected offer structure is "Aikataulu" followed by "Henkilöstö".
  EXPECT_THAT(derive_procurement_signals_from_brief(brief).offer_structure, ElementsAre("Aikataulu", "Henkilöstö"));
}

TEST(ProcurementBriefTests, ScopeFallsBackToNumberedListsAfterTriggerPhrases) {
  // A one-item numbered list after "Palvelun sisältö:" is ended by a long prose line, which must
  // not be read as a continuation of its item.
  const std::string one_item =
      "Palvelun sisältö:\n"
      "1) Yksittäinen tehtävä tässä listassa\n"
      "Tämän jälkeen tulee pitkä kappale proosaa, joka ei kuulu mihinkään luetteloon ja joka on niin pitkä, "
      "että se päättää edellisen luettelon eikä jatka sen viimeistä kohtaa millään tavalla.\n";
  ProcurementBrief first = extract_procurement_brief({asset("palvelukuvaus.txt", one_item)});
  // With no better group found, the single item is still used, with a period added.
  EXPECT_THAT(first.service_scope_items, ElementsAre("Yksittäinen tehtävä tässä listassa."));

  // A later group with two or more items replaces a group with one.
  const std::string later_text =
      one_item + "Hankinnan kohde:\n1) Palvelujen nykytilan kartoitus\n2) Kustannusten kehityksen analyysi\n";
  ProcurementBrief later = extract_procurement_brief({asset("palvelukuvaus.txt", later_text)});
  EXPECT_THAT(later.service_scope_items,
              ElementsAre("Palvelujen nykytilan kartoitus.", "Kustannusten kehityksen analyysi."));
  EXPECT_EQ(entries(later, "service_scope_items", "Palvelujen nykytilan kartoitus."), 1u);
  // The fallback entry is the last one in the map. It has no source role and no heading, and its
  // excerpt is the first 360 code points of the whole text after whitespace normalisation. An
  // unset role is left out of its JSON.
  const SourceMapEntry& fallback = later.source_map.back();
  EXPECT_EQ(fallback.source_file, "palvelukuvaus.txt");
  EXPECT_FALSE(fallback.source_role);
  EXPECT_EQ(fallback.source_heading, "");
  EXPECT_EQ(fallback.excerpt, cp_substr(normalize_whitespace(later_text), 0, 360));
  EXPECT_FALSE(to_json(fallback).contains("source_role"));
}

TEST(ProcurementBriefTests, PreparednessMaterialLeadsTheScope) {
  ProcurementBrief brief = extract_procurement_brief({asset(
      "palvelukuvaus.txt",
      "1. Hankinnan kohde\nKunnan valmiussuunnitelma päivitetään. Samalla laaditaan uusi varautumisohje.\n"
      "• Päivitetään kunnan valmiussuunnitelma\n")});
  ASSERT_FALSE(brief.service_scope_items.empty());
  // The first scope item is a fixed sentence about preparedness guidance, training materials and
  // guides that appears nowhere in the input. The document's own bullet is still among the items.
  EXPECT_EQ(brief.service_scope_items.front(),
            "Varautumisohjeistus, koulutusmateriaalit ja oppaat tuotetaan ja testataan käytännössä.");
  EXPECT_THAT(brief.service_scope_items, Contains("Päivitetään kunnan valmiussuunnitelma."));
}

TEST(ProcurementBriefTests, PageLimitFromTheDocumentsWithinTheFirst80000Characters) {
  const std::string limit = "Toteutussuunnitelma saa olla enintään viisi (5) sivua.";
  ProcurementBrief brief =
      extract_procurement_brief({asset("tarjouspyynto.txt", "Menettelyn tyyppi: avoin\n" + limit + "\n")});
  // The limit is read from "viisi (5)", the sentence itself is kept as its source, and to_json
  // writes the limit as a number.
  EXPECT_EQ(brief.work_plan_page_limit, 5);
  EXPECT_EQ(brief.work_plan_page_limit_source, limit);
  Json json = to_json(brief);
  EXPECT_EQ(json["work_plan_page_limit"], 5);

  // A limit stated only after the first 80,000 characters is not read.
  std::string padded = "Menettelyn tyyppi: avoin\n";
  while (padded.size() < 81000) padded += "Tavallista tekstia ilman rajoja.\n";
  EXPECT_FALSE(extract_procurement_brief({asset("tarjouspyynto.txt", padded + limit)}).work_plan_page_limit);
}

TEST(ProcurementBriefTests, EmptyInputGivesAnEmptyBrief) {
  // An empty asset list and an asset holding only whitespace must each give an empty brief and no
  // signals.
  for (const SourceAssets& assets : {SourceAssets{}, SourceAssets{asset("tyhja.txt", " \n ")}}) {
    ProcurementBrief brief = extract_procurement_brief(assets);
    EXPECT_EQ(brief.background, "");
    EXPECT_EQ(brief.procurement_object, "");
    EXPECT_THAT(brief.service_scope_items, IsEmpty());
    EXPECT_THAT(brief.mandatory_requirements, IsEmpty());
    EXPECT_THAT(brief.source_map, IsEmpty());
    EXPECT_FALSE(brief.work_plan_page_limit);
    ProcurementSignals signals = extract_procurement_signals(assets);
    EXPECT_THAT(signals.offer_structure, IsEmpty());
    EXPECT_THAT(signals.scope_requirements, IsEmpty());
  }
}

// Deliverables map to "Tavoiteltavat lopputulokset" and schedule constraints to "Aikataulu", in
// that order.
TEST(ProcurementSignalsTests, CanonicalStructureAndFallbacks) {
  ProcurementBrief brief;
  brief.deliverables = {"Loppuraportti."};
  brief.schedule_constraints = {"Työ valmistuu 30.11.2026."};
  EXPECT_THAT(derive_procurement_signals_from_brief(brief).offer_structure,
              ElementsAre("Tavoiteltavat lopputulokset", "Aikataulu"));

  brief = ProcurementBrief{};
  // A submission item describing how the work is carried out maps to "Toteutussuunnitelma", and
  // one about the offered staff maps to "Henkilöstö".
  brief.offer_submission_requirements = {"Kuvaus toimeksiannon toteutustavasta", "Tarjoajan tarjoama henkilöstö"};
  EXPECT_THAT(derive_procurement_signals_from_brief(brief).offer_structure,
              ElementsAre("Toteutussuunnitelma", "Henkilöstö"));

  // Without canonical chapters: the short submission items that are not noise.
  brief.offer_submission_requirements = {"Referenssiluettelo", "12.5.2026", std::string(91, 'a'), "  referenssiluettelo."};
  // Of the four items only "Referenssiluettelo" stays. The bare date and the 91-character item are
  // dropped, and the lower-case repeat with spaces and a period counts as a duplicate.
  EXPECT_THAT(derive_procurement_signals_from_brief(brief).offer_structure, ElementsAre("Referenssiluettelo"));
  brief.offer_submission_requirements = {std::string(91, 'a')};
  // Standing alone, the 91-character item is kept as it is.
  EXPECT_THAT(derive_procurement_signals_from_brief(brief).offer_structure, ElementsAre(std::string(91, 'a')));

  brief.service_scope_items = {"Kartoitus.", "kartoitus", "Analyysi."};
  // "kartoitus" is dropped as a repeat of "Kartoitus." despite the case and the period, and the
  // first form is kept.
  EXPECT_THAT(derive_procurement_signals_from_brief(brief).scope_requirements, ElementsAre("Kartoitus.", "Analyysi."));
}

TEST(ProcurementBriefJsonTests, KeysInStoredOrderAndTolerantReading) {
  ProcurementBrief brief;
  brief.service_scope_items = {"Kartoitus."};
  brief.source_map = {{"service_scope_items", "Kartoitus.", "a.txt", std::nullopt, "", "Kartoitus."}};
  brief.work_plan_page_limit = 8;
  brief.work_plan_page_limit_source = "Toteutussuunnitelma enintään 8 sivua";
  Json json = to_json(brief);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // JSON keys follow the stored field order, not alphabetical order.
  EXPECT_THAT(keys, ElementsAre("background", "procurement_object", "service_scope_items", "client_goals",
                                "mandatory_requirements", "scored_criteria", "deliverables", "schedule_constraints",
                                "supplier_requirements", "offer_submission_requirements",
                                "attachments_and_references", "source_map", "client_name", "procurement_title",
                                "work_plan_page_limit", "work_plan_page_limit_source"));
  // A source-map entry with no role is written without a source_role key.
  EXPECT_EQ(dump_json(json["source_map"][0], -1),
            R"({"category":"service_scope_items","text":"Kartoitus.","source_file":"a.txt",)"
            R"("source_heading":"","excerpt":"Kartoitus."})");

  ProcurementBrief back = procurement_brief_from_json(json);
  // Reading the JSON back and writing it again gives the same text.
  EXPECT_EQ(dump_json(to_json(back)), dump_json(json));

  // Every field has a wrong type: a number for background, a number among the scope strings, a
  // string among the map entries, and the page limit as a string.
  Json messy = {{"background", 5}, {"service_scope_items", {"a", 3, "b"}}, {"source_map", {"x", {{"text", "t"}}}},
                {"work_plan_page_limit", "8"}};
  ProcurementBrief tolerant = procurement_brief_from_json(messy);
  // Wrongly typed values are skipped, not converted. Background stays empty, the number 3 and the
  // string entry are dropped, and "8" gives no page limit.
  EXPECT_EQ(tolerant.background, "");
  EXPECT_THAT(tolerant.service_scope_items, ElementsAre("a", "b"));
  ASSERT_EQ(tolerant.source_map.size(), 1u);
  EXPECT_EQ(tolerant.source_map[0].text, "t");
  EXPECT_FALSE(tolerant.work_plan_page_limit);
  // A top-level value that is not an object gives an empty brief.
  EXPECT_EQ(procurement_brief_from_json(Json("x")).service_scope_items.size(), 0u);

  ProcurementSignals signals{{"Aikataulu"}, {"Kartoitus."}};
  // Signals are written as offer_structure, then scope_requirements, and read back the same.
  EXPECT_EQ(dump_json(to_json(signals), -1), R"({"offer_structure":["Aikataulu"],"scope_requirements":["Kartoitus."]})");
  EXPECT_THAT(procurement_signals_from_json(to_json(signals)).offer_structure, ElementsAre("Aikataulu"));
}

}  // namespace
}  // namespace quor
