/*
 * Unit tests for the segmentation helpers that read tender documents. They cover heading
 * detection, merging and classification; document role classification; cutting assets into headed
 * blocks; and item extraction from blocks, from lines after a trigger, from a window between
 * markers, and from whole-text fallbacks. Each test builds small Finnish inputs with the asset and
 * block helpers and checks exact outputs, so every expectation pins down a rule's order, threshold
 * or joining behaviour. The tests share no state and can run in any order.
 */
#include "offer/analysis/tender_segments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a test asset. The path defaults to empty, so tests can check separately what the name
// gives and what the path gives.
SourceAsset asset(std::string name, std::string text, std::string path = "") {
  SourceAsset a;
  a.name = std::move(name);
  a.path = std::move(path);
  a.extracted_text = std::move(text);
  return a;
}

// Each case maps a line to whether it counts as a heading. Printing c.text makes a failure name
// its case.
TEST(HeadingTests, StructuralHeadingRules) {
  struct Case {
    const char* text;
    bool heading;
  } cases[] = {
      {"3.", true},
      {"2. Hankinnan kohde", true},
      {"2.1 taustaa lyhyesti", true},
      {"12 Tarjouksen sisältö", true},
      {"Tarjous", true},
      {"Tarjous (liitteineen)", true},
      {"Liikesalaisuudet", true},
      {"TARJOUKSEN SISÄLTÖ", true},
      {"3.Tausta ja tarkoitus", true},
      {"HYVINVOINNIN TOIMIALA", false},  // capitals without a heading word
      {"Hankinnan kohde", false},
      {"1) Lähtötilanteen kartoitus", false},
      {"15.5.2026 klo 12.00", false},
      {"", false},
      {"1. Pitkä numeroitu rivi joka jatkuu ja jatkuu ja jatkuu ja jatkuu ja jatkuu ja jatkuu ja jatkuu ja "
       "jatkuu ja jatkuu ja jatkuu ja jatkuu ja jatkuu",
       false},  // over 140 characters
  };
  // The cases show three things. A leading number with a dot turns a plain phrase into a heading.
  // A number followed by a parenthesis does not. Dates are never headings.
  for (const Case& c : cases) EXPECT_EQ(looks_like_structural_heading(c.text), c.heading) << c.text;
}

// For upper case, 85 percent of at least six letters must be capitals. "Hankinnan Kohde" has only
// 2 capitals out of 14 letters, so it fails the ratio.
TEST(HeadingTests, UpperCaseNeedsSixLettersAndEightyFivePercent) {
  EXPECT_FALSE(is_upper_heading_text("LIITE 1"));  // five letters
  EXPECT_TRUE(is_upper_heading_text("HANKINNAN KOHDE"));
  EXPECT_TRUE(is_upper_heading_text("HANKINNAN KOHDEt"));  // 13 of 14 letters >= floor(11.9)
  EXPECT_FALSE(is_upper_heading_text("Hankinnan Kohde"));
  // A numbered heading about the award decision and the contract counts as nonstructural for the
  // offer. The offer-contents heading does not.
  EXPECT_TRUE(is_nonstructural_offer_heading("11. Hankintapäätös ja sopimuksen tekeminen"));
  EXPECT_FALSE(is_nonstructural_offer_heading("Tarjouksen sisältö"));
}

// A bare number such as "2." joins the heading text on the next line. A heading ending in the
// joining word "JA" joins the line that follows it.
TEST(HeadingTests, MergesHeadingsBrokenOverLines) {
  EXPECT_THAT(merge_structural_lines({"2.", "HANKINNAN KOHDE", "Tekstiä kohteesta."}),
              ElementsAre("2. HANKINNAN KOHDE", "Tekstiä kohteesta."));
  EXPECT_THAT(merge_structural_lines({"TAUSTA JA", "TAVOITTEET", "Leipäteksti."}),
              ElementsAre("TAUSTA JA TAVOITTEET", "Leipäteksti."));
  // A long heading that ends without a joining word stays apart from the next one.
  EXPECT_THAT(merge_structural_lines({"1. Hankinnan kohde ja sen sisältö tarkemmin", "2. Tausta"}),
              ElementsAre("1. Hankinnan kohde ja sen sisältö tarkemmin", "2. Tausta"));
  // Empty lines and lines with only spaces are dropped before merging.
  EXPECT_THAT(merge_structural_lines({"", "  ", "Teksti"}), ElementsAre("Teksti"));
  // The merged line classifies as procurement_object, so merging must run before classification
  // for split headings to be recognized.
  EXPECT_EQ(classify_procurement_heading(merge_structural_lines({"2.", "HANKINNAN KOHDE"}).front()),
            "procurement_object");
}

// The rules are tried in order and the first match wins. Some rules compare the whole heading for
// equality, so adding a number makes the heading fall through to general.
TEST(HeadingTests, ClassifiesHeadingsInRuleOrder) {
  struct Case {
    const char* heading;
    const char* category;
  } cases[] = {
      {"", "general"},
      {"Liite 1 Hankinnan kuvaus", "procurement_object"},  // before the annex rule
      {"Tavoite ja sisältö", "procurement_object"},
      {"1. Tavoite ja sisältö", "general"},  // equality misses numbered headings
      {"Hankinnan tausta ja tarkoitus", "background"},
      {"3. Hankinnan kohde", "procurement_object"},
      {"Arvioinnin tavoitteet", "procurement_object"},
      {"5. Toimeksiannon tulokset", "deliverables"},
      {"Toteutus ja raportointi", "deliverables"},
      {"Sopimuskausi", "schedule"},
      {"6. Alustava aikataulu", "schedule"},
      {"Nimettävät asiantuntijat", "supplier_requirements"},
      {"Vertailuperusteet", "scored_criteria"},
      {"Henkilöiden osaaminen ja kokemus", "scored_criteria"},
      {"Tarjouksen sisältö", "offer_submission_requirements"},
      {"Tarjous", "offer_submission_requirements"},
      {"Hinnat ja laskutus", "pricing_requirements"},
      {"Kustannusarvio", "pricing_requirements"},
      {"Lisätiedot", "attachments_and_references"},
      {"Lähteet", "attachments_and_references"},
      {"Tuki päätöksentekoon", "background"},
      {"Tietosuoja", "general"},
  };
  // The last cases show that the background rule covers decision-support wording, while a heading
  // that matches no rule gives general.
  for (const Case& c : cases) EXPECT_EQ(classify_procurement_heading(c.heading), c.category) << c.heading;
}

// The roles are tried in the order request, notice, scoring, content, general. Either the name or
// the text can trigger a role.
TEST(DocumentRoleTests, FirstMatchingRoleWins) {
  struct Case {
    SourceAsset asset;
    const char* role;
  } cases[] = {
      {asset("hilma_ilmoitus.pdf", "Tarjouskysely: arviointipalvelut"), "request"},
      {asset("hankinta.pdf", "Menettelyn tyyppi: avoin"), "request"},
      {asset("hilmailmoitus.pdf", "Hankinnan kuvaus ja muuta"), "notice"},
      {asset("ilmoitus.txt", "Julkaistu ilmoitus koskee hankintaa"), "notice"},
      {asset("liite.txt", "Arviointi ja pisteytys"), "scoring"},
      {asset("x.txt", "Liite 2 ja liite 1"), "scoring"},
      {asset("Palvelukuvaus.docx", "Tekstiä"), "content"},
      {asset("x.txt", "Toimeksianto koskee kehittämistä"), "content"},
      {asset("muistio.txt", "Yleinen muistio"), "general"},
  };
  // Streaming the asset name identifies the failing case. Several cases share the name x.txt, so
  // their text decides the role.
  for (const Case& c : cases) EXPECT_EQ(classify_procurement_source_asset(c.asset), c.role) << c.asset.name;
}

// Only the last component of the path is read; folder names never set the role.
TEST(DocumentRoleTests, FoldersOfTheStoredPathDoNotDecideTheRole) {
  // A user folder named after the tendering service is not a notice.
  SourceAsset in_folder = asset("", "Liite 1 Palvelukuvaus", "/Users/anna/hilma/tarjous/kuvaus.txt");
  // Here the content role comes from the text, because the file name gives none.
  EXPECT_EQ(classify_procurement_source_asset(in_folder), "content");
  in_folder.extracted_text = "Muistio";
  EXPECT_EQ(classify_procurement_source_asset(in_folder), "general");
  // The file's own name still counts when the asset has no name.
  EXPECT_EQ(classify_procurement_source_asset(asset("", "Muistio", "/data/hilmailmoitus.txt")), "notice");
  // Only the first 3,000 characters of the text are read.
  EXPECT_EQ(classify_procurement_source_asset(asset("x.txt", std::string(3000, 'a') + " palvelukuvaus")), "general");
}

// The result has six blocks: four from the first asset (the text before the first heading plus
// three headings) and one from each of the other two assets.
TEST(SegmentationTests, CutsDocumentsIntoHeadedBlocks) {
  SourceAssets assets = {
      asset("Liite_1.txt",
            "Järvelän kaupunki\n"
            "1. Tausta\n"
            "Kaupunki kehittää palvelujaan.\n"
            "Toinen rivi.\n"
            "2. Hankinnan kohde ja sen tarkempi sisältö\n"
            "3. Aikataulu\n"
            "Työ valmistuu 30.11.2026.\n"),
      asset("", "Pelkkää tekstiä", "/tmp/kansio/muistio.txt"),
      asset("", "Teksti ilman nimeä"),
  };
  std::vector<TenderBlock> blocks = segment_procurement_blocks(assets);
  ASSERT_EQ(blocks.size(), 6u);
  // Lines before the first heading form a block with an empty heading and the category general.
  EXPECT_EQ(blocks[0].heading, "");
  EXPECT_EQ(blocks[0].category, "general");
  EXPECT_THAT(blocks[0].content_lines, ElementsAre("Järvelän kaupunki"));
  EXPECT_EQ(blocks[1].heading, "1. Tausta");
  EXPECT_EQ(blocks[1].category, "background");
  EXPECT_THAT(blocks[1].content_lines, ElementsAre("Kaupunki kehittää palvelujaan.", "Toinen rivi."));
  // block_text joins the content lines with a single space.
  EXPECT_EQ(block_text(blocks[1]), "Kaupunki kehittää palvelujaan. Toinen rivi.");
  // A heading followed directly by another heading gives an empty block.
  EXPECT_EQ(blocks[2].heading, "2. Hankinnan kohde ja sen tarkempi sisältö");
  EXPECT_THAT(blocks[2].content_lines, IsEmpty());
  EXPECT_EQ(blocks[3].category, "schedule");
  // The order counts blocks within each document and starts again at 0 for the next asset, as
  // blocks[4] shows.
  EXPECT_EQ(blocks[3].order, 3);
  EXPECT_EQ(blocks[3].source_file, "Liite_1.txt");
  // Without a name, source_file is the file name from the path. Without either, it is "source".
  EXPECT_EQ(blocks[4].source_file, "muistio.txt");
  EXPECT_EQ(blocks[4].source_path, "/tmp/kansio/muistio.txt");
  EXPECT_EQ(blocks[4].order, 0);
  EXPECT_EQ(blocks[5].source_file, "source");
  // An asset whose text is only whitespace gives no blocks at all.
  EXPECT_THAT(segment_procurement_blocks({asset("tyhja.txt", "  \n\n")}), IsEmpty());
}

// Builds a block from a heading and its content lines only. All other fields keep their defaults.
TenderBlock block(std::string heading, std::vector<std::string> lines) {
  TenderBlock b;
  b.heading = std::move(heading);
  b.content_lines = std::move(lines);
  return b;
}

// The introduction has no keyword and comes before any item, so it is dropped. Bullet and "1)"
// markers are stripped. An unmarked line continues the current item. After a bare bullet, the next
// line starts its own item.
TEST(BlockItemTests, BulletsNumbersAndContinuations) {
  EXPECT_THAT(extract_block_items(block("3. Sisältö", {"Johdanto ilman avainsanoja", "- Kartoitetaan palvelut",
                                                       "jatkuu seuraavalla rivillä", "1) Analysoidaan aineistot",
                                                       "•", "Järjestetään työpajat"})),
              ElementsAre("Kartoitetaan palvelut jatkuu seuraavalla rivillä", "Analysoidaan aineistot",
                          "Järjestetään työpajat"));
  // A line with a keyword opens an item; other lines are dropped before the first item.
  EXPECT_THAT(extract_block_items(block("Muuta", {"Tarjoajan tulee nimetä vastuuhenkilö", "Lisäksi jotain"})),
              ElementsAre("Tarjoajan tulee nimetä vastuuhenkilö Lisäksi jotain"));
}

// Under the scoring heading, each short line opens an item of its own, whatever its wording.
TEST(BlockItemTests, LineItemHeadingsTakeEveryShortLine) {
  // A procurement-process line never opens an item of its own.
  EXPECT_THAT(extract_block_items(block("Vertailuperusteet", {"Laatu 60 pistettä", "Hinta 40 pistettä",
                                                              "Kysymysten vastaanotto päättyy"})),
              ElementsAre("Laatu 60 pistettä", "Hinta 40 pistettä Kysymysten vastaanotto päättyy"));
  // Excluded openings do not open an item; they continue the last one.
  EXPECT_THAT(extract_block_items(block("Päätuotokset", {"Raportti", "Testauksen aikana kerätään palaute"})),
              ElementsAre("Raportti Testauksen aikana kerätään palaute"));
}

// With no list markers, the text is split into sentences, and the second argument caps the count.
// The 230-character sentence is kept whole.
TEST(BlockItemTests, FallsBackToSentencesAndHonoursTheMaximum) {
  TenderBlock prose = block("Tausta", {std::string(230, 'x') + ". Toinen lause. Kolmas lause."});
  EXPECT_THAT(extract_block_items(prose, 2), ElementsAre(std::string(230, 'x') + ".", "Toinen lause."));
  // A block with no lines gives no items.
  EXPECT_THAT(extract_block_items(block("Tausta", {})), IsEmpty());
  // Items that differ only in case and a final period count as duplicates. The first form is kept,
  // and the cap of 5 is not reached.
  EXPECT_THAT(extract_block_items(block("x", {"- Sama kohta", "- sama kohta.", "- Eri kohta"}), 5),
              ElementsAre("Sama kohta", "Eri kohta"));
}

// The trigger is written in lower case but matches a capitalized line. Only lines after the
// trigger are read.
TEST(TriggerItemTests, NumberedAndBulletItemsAfterTheTrigger) {
  const std::string text =
      "Johdanto\n"
      "Selvityksessä tulee tarkastella erityisesti seuraavia asioita:\n"
      "1. Palvelujen nykytila ja kehitys\n"
      "   joka jatkuu tällä rivillä\n"
      "2. Lyhyt\n"
      "3) Asiakkaiden kokemukset palveluista\n"
      "- Kustannusten kehitys vuosina 2022-2025\n"
      "4. TARJOUKSEN SISÄLTÖ\n"
      "5. Tämä ei enää kuulu listaan\n";
  // The indented line joins item 1, and the one-word item 2 is dropped. Markers "3)" and "-" also
  // open items. The upper-case heading ends the list, so item 5 never appears.
  EXPECT_THAT(extract_numbered_items_after_trigger(text, {"selvityksessä tulee tarkastella"}),
              ElementsAre("Palvelujen nykytila ja kehitys joka jatkuu tällä rivillä",
                          "Asiakkaiden kokemukset palveluista", "Kustannusten kehitys vuosina 2022-2025"));
  // A maximum of 2 keeps the first two items that survive filtering.
  EXPECT_THAT(extract_numbered_items_after_trigger(text, {"selvityksessä tulee tarkastella"}, 2),
              ElementsAre("Palvelujen nykytila ja kehitys joka jatkuu tällä rivillä",
                          "Asiakkaiden kokemukset palveluista"));
  // If no trigger is found, or the text is empty, the result is empty instead of items taken from
  // anywhere else.
  EXPECT_THAT(extract_numbered_items_after_trigger(text, {"ei löydy"}), IsEmpty());
  EXPECT_THAT(extract_numbered_items_after_trigger("", {"x"}), IsEmpty());
}

// The first trigger line is followed by 95 prose lines with no list. Extraction moves on to the
// later trigger line and takes its bullet.
TEST(TriggerItemTests, ATriggerLineWithoutListsGivesWayToTheNextOne) {
  std::string text = "Hankinnan kohde on kuvattu alla.\n";
  for (int i = 0; i < 95; ++i) text += "Proosaa ilman listoja rivillä " + std::to_string(i) + ".\n";
  text += "Hankinnan kohde tarkemmin:\n- Ensimmäinen tehtävä listalla\n";
  EXPECT_THAT(extract_numbered_items_after_trigger(text, {"hankinnan kohde"}),
              ElementsAre("Ensimmäinen tehtävä listalla"));
}

// The text mixes CRLF and LF line ends. A bare "1." takes the next line as its item, and a
// comma-ended line joins the line after it.
TEST(WholeTextFallbackTests, WindowItemsStopAtTheStopMarker) {
  const std::string text =
      "Soveltuvuusvaatimukset\r\n"
      "1.\n"
      "Tarjoaja on merkitty kaupparekisteriin.\n"
      "2. Tarjoajalla on vastuuvakuutus,\n"
      "joka on voimassa koko sopimuskauden.\n"
      "Minimivaatimus\n"
      "3. Tarjoajan liikevaihto on vähintään 100 000 euroa.\n";
  // The stop marker does not occur, so the window runs to the end and all three items are taken.
  EXPECT_THAT(extract_numbered_items_from_window(text, {"soveltuvuusvaatimukset"}, {"tarjousten arviointi"}),
              ElementsAre("Tarjoaja on merkitty kaupparekisteriin.",
                          "Tarjoajalla on vastuuvakuutus, joka on voimassa koko sopimuskauden.",
                          "Tarjoajan liikevaihto on vähintään 100 000 euroa."));
  // The start markers are tried in turn, and the first one is absent. The window stops at
  // "Minimivaatimus", which leaves out item 3.
  EXPECT_THAT(extract_numbered_items_from_window(text, {"ei ole", "Soveltuvuusvaatimukset"}, {"Minimivaatimus"}),
              ElementsAre("Tarjoaja on merkitty kaupparekisteriin.",
                          "Tarjoajalla on vastuuvakuutus, joka on voimassa koko sopimuskauden."));
  // The fallback adds whole-text sentences with requirement wording to the window items. The short
  // trailing sentence "Muuta." is not included.
  EXPECT_THAT(extract_supplier_requirement_fallback_items(
                  text + "Nimettävällä projektipäälliköllä tulee olla kokemusta arvioinneista. Muuta."),
              ElementsAre("Tarjoaja on merkitty kaupparekisteriin.",
                          "Tarjoajalla on vastuuvakuutus, joka on voimassa koko sopimuskauden.",
                          "Nimettävällä projektipäälliköllä tulee olla kokemusta arvioinneista."));
}

TEST(WholeTextFallbackTests, FixedStatementsAndPricingSentences) {
  const std::string text =
      "Myöhästyneitä tarjouksia ei hyväksytä. Hinnat ilmoitettava alv 0%. "
      "Aika, joka tarjousten on oltava voimassa niiden jättämiselle asetetusta määräajasta alkaen 6 kuukautta.";
  // The statements come out in a fixed order, not in text order. The validity statement loses its
  // final period, while the other two keep theirs.
  EXPECT_THAT(extract_offer_submission_fallback_items(text),
              ElementsAre("Aika, joka tarjousten on oltava voimassa niiden jättämiselle asetetusta määräajasta "
                          "alkaen 6 kuukautta",
                          "Hinnat ilmoitettava alv 0%.", "Myöhästyneitä tarjouksia ei hyväksytä."));
  // Only the maximum-price sentence qualifies. The budget sentence and the total-price line are
  // not returned.
  EXPECT_THAT(pricing_sentence_candidates("Hankinnan enimmäishinta on 48 000 euroa. Budjetti on laadittu huolella.\n"
                                          "Kokonaishinta 40 000 €."),
              ElementsAre("Hankinnan enimmäishinta on 48 000 euroa."));
  // Keywords match regardless of case, since "kokemus" picks a sentence starting "Kokemus".
  // Sentences with no keyword are left out.
  EXPECT_THAT(clause_sentence_candidates("Tarjoajan tulee olla luotettava. Muuta. Kokemus on tärkeää.",
                                         {"tulee", "kokemus"}),
              ElementsAre("Tarjoajan tulee olla luotettava.", "Kokemus on tärkeää."));
}

}  // namespace
}  // namespace quor
