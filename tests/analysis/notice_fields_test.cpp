// Contract notices as users paste or upload them: labelled header fields in
// both layouts, the description without the tendering procedure, metadata
// lines that are never a title, and what the metadata and the brief make of
// a notice alone and of a notice beside a call for tenders.
#include "offer/analysis/notice_fields.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "offer/analysis/document_meta.h"
#include "offer/analysis/pricing_cap.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/analysis/tender_segments.h"
#include "offer/sources/unicode.h"
#include "tests/support/tender_fixture_files.h"

namespace quor {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

SourceAsset asset(const std::string& name, const std::string& text) {
  SourceAsset a;
  a.name = name;
  a.extracted_text = text;
  return a;
}

// Layout A: each label on its own line, the value on the next.
const char* const kLabelLines =
    "Hankinnan nimi\n"
    "Sodankylän kunnan hyvinvointikertomuksen laatiminen\n\n"
    "Hankintayksikkö\n"
    "Sodankylän kunta\n\n"
    "Ilmoituksen numero\n"
    "2026-061234\n\n"
    "Julkaisupäivä\n"
    "2.10.2026\n\n"
    "Tarjousten vastaanottamisen määräaika\n"
    "3.11.2026 klo 12.00\n\n"
    "Hankinnan arvioitu kokonaisarvo\n"
    "30 000 EUR\n\n"
    "CPV-koodit\n"
    "79311000\n\n"
    "Kuvaus\n"
    "Sodankylän kunnan hyvinvointikertomuksen laatiminen Sodankylän kunta pyytää tarjouksia "
    "hyvinvointikertomuksen laatimisesta. Hankinnan kohteena on laaja hyvinvointikertomus vuosille 2027-2030. "
    "Avoimella menettelyllä valitaan yksi palveluntuottaja.\n"
    "Työssä kootaan väestön hyvinvointia kuvaavat indikaattorit ja laaditaan kehittämissuositukset.\n"
    "Hankintayksikkö valitsee tarjouksista kokonaistaloudellisesti edullisimman.\n";

// Layout B: "Label: value" lines, the description after "Hankinnan kuvaus:".
const char* const kLabelColons =
    "Nimi: Kylätoiminnan kehittämisselvitys\n"
    "Organisaation virallinen nimi: Kemijärven kaupunki\n"
    "Ilmoitus: 2026-061999\n"
    "Julkaistu: 1.10.2026\n"
    "Määräaika: 2.11.2026 klo 16.00\n"
    "Arvo: kiinteä 30.000 euroa\n"
    "CPV: 79419000\n\n"
    "Hankinnan kuvaus:\n"
    "Kylätoiminnan kehittämisselvitys Selvityksessä kartoitetaan kylien toimintaedellytykset. "
    "Tarjouspyynnön liitteet löytyvät kohdasta Tarjouspyynnön liitteet.\n"
    "Hankinta on jaettu kahteen osa-alueeseen:\n"
    "Osa-alue 1: Kyläkysely\n"
    "Osa-alue 2: Kehittämistyöpajat\n";

// Both layouts are read into the same fields. notice_label_count is 3 for each, although layout A
// has eight labelled lines, so the count covers only some labels.
TEST(NoticeFields, BothLayoutsGiveTheLabelledFields) {
  NoticeFields a = read_notice_fields(kLabelLines);
  EXPECT_EQ(a.title, "Sodankylän kunnan hyvinvointikertomuksen laatiminen");
  EXPECT_EQ(a.client, "Sodankylän kunta");
  // "3.11.2026 klo 12.00" is read as day, then month, then year, and the time after "klo" is left
  // out of the Date.
  EXPECT_EQ(a.due_date, (Date{2026, 11, 3}));
  // In layout A the label and the value on the next line are joined with ": ", so value_line has
  // the same form in both layouts. In layout B the line is kept as written.
  EXPECT_EQ(a.value_line, "Hankinnan arvioitu kokonaisarvo: 30 000 EUR");
  EXPECT_EQ(a.notice_label_count, 3);
  ASSERT_TRUE(a.has_description);
  // The description loses its leading repeat of the title.
  EXPECT_TRUE(starts_with(a.description, "Sodankylän kunta pyytää tarjouksia")) << a.description;

  NoticeFields b = read_notice_fields(kLabelColons);
  EXPECT_EQ(b.title, "Kylätoiminnan kehittämisselvitys");
  EXPECT_EQ(b.client, "Kemijärven kaupunki");
  EXPECT_EQ(b.due_date, (Date{2026, 11, 2}));
  EXPECT_EQ(b.value_line, "Arvo: kiinteä 30.000 euroa");
  EXPECT_EQ(b.notice_label_count, 3);
  // Layout B's description also loses the title repeat at its start, so it begins at
  // "Selvityksessä".
  EXPECT_TRUE(starts_with(b.description, "Selvityksessä kartoitetaan")) << b.description;

  EXPECT_TRUE(has_notice_header(kLabelLines));
  EXPECT_TRUE(has_notice_header(kLabelColons));
  // A call for tenders that names its client and deadline is no notice.
  EXPECT_FALSE(has_notice_header("Hankintayksikkö: Järvelän kaupunki\nMääräaika: 15.5.2026\nTarjouspyyntö"));
  // "Hankintayksikkö" inside a longer word in running prose yields no client, so the label must
  // stand on its own, not as the start of a word.
  EXPECT_EQ(read_notice_fields("Hankintayksikkönä toimii Järvelän kaupunki.").client, "");
}

// Lines past the header are kept for a notice layout only.
TEST(NoticeFields, OtherLinesOnlyForANoticeLayout) {
  // Each of the 100 body lines ends in "\n\f\r". The expected line texts below show that neither
  // the form feed nor the carriage return survives in a kept line.
  std::string body;
  for (int i = 1; i <= 100; ++i) body += "Rivi " + std::to_string(i) + " kertoo työstä.\n\f\r";
  // "Nimi:" gives the title but counts as no notice label, so this text is no notice layout and
  // nothing past the header is kept.
  const NoticeFields plain = read_notice_fields("Nimi: Selvitys\n" + body + "Kuvaus: myöhässä");
  EXPECT_EQ(plain.title, "Selvitys");
  EXPECT_FALSE(plain.has_description);  // the label stands past the header
  EXPECT_TRUE(plain.other_lines.empty());
  // "Ilmoitus:" is one notice label, so the same body is kept. That gives 101 lines: the 100 body
  // lines plus the late "Kuvaus:" line, which stays a plain line rather than becoming the
  // description.
  const NoticeFields notice = read_notice_fields("Ilmoitus: 2026-1\n" + body + "Kuvaus: myöhässä");
  EXPECT_EQ(notice.notice_label_count, 1);
  ASSERT_EQ(notice.other_lines.size(), 101u);
  EXPECT_EQ(notice.other_lines[99], "Rivi 100 kertoo työstä.");
  EXPECT_EQ(notice.other_lines[100], "Kuvaus: myöhässä");
}

// There is no value field in the header, so the description sentence that names the value becomes
// value_line whole, with its VAT note and "vuodessa". The sentence before it is left out.
TEST(NoticeFields, ValueSentenceOfTheDescriptionStandsInForAField) {
  NoticeFields fields = read_notice_fields(
      "Nimi: Tietoturvapalvelut\nIlmoitus: 2026-058004\nCPV: 79417000\n\nHankinnan kuvaus:\n"
      "Hankinnan kohteena on tietoturvapalvelut. Hankinnan arvo on arviolta noin 200 000 eur (alv 0 %) vuodessa.");
  EXPECT_EQ(fields.value_line, "Hankinnan arvo on arviolta noin 200 000 eur (alv 0 %) vuodessa.");
}

// Each case pairs a line with whether is_notice_metadata_line should flag it. Header words, notice
// numbers, dates, CPV codes, links, lot lines, addresses, business and register ids and bare
// labels are metadata. A labelled title is not, and neither are plain titles that contain a
// number, such as "Valtatie 4" or a year.
TEST(NoticeFields, MetadataLinesAreNeverNames) {
  struct Case {
    const char* line;
    bool metadata;
  } cases[] = {
      {"HANKINTAILMOITUS Kansallinen hankinta", true},
      {"Ilmoituksen numero: 2026-058004", true},
      {"2026-058004", true},
      {"Julkaistu: 25.9.2026", true},
      {"Tarjousten vastaanottamisen määräaika 9.11.2026 klo 15.00", true},
      {"CPV-koodit 80400000", true},
      {"https://www.hankintailmoitukset.fi/fi/public/procurement/37767", true},
      {"Osa-alue 2: kielitaidon lähtötason arviointi", true},
      {"PL 40, 41901 Järvelä", true},
      {"Kauppakatu 12, Sodankylä", true},
      {"Y-tunnus 0123456-7", true},
      {"Dnro JÄR/412/02.08.00/2026", true},
      {"Hankintayksikkö", true},
      {"Organisaation virallinen nimi: Tampereen kaupunki", true},
      {"Hankinnan nimi: Startti työelämään -kotoutumiskoulutus", false},
      {"Kotona asumista tukevien palvelujen arviointi", false},
      {"Siirtyminen työelämään 2026", false},
      {"Valtatie 4 parantamisen vaikutusten arviointi", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_notice_metadata_line(c.line), c.metadata) << c.line;
  // strip_title_label removes "Hankinnan nimi" with or without a colon, and "Nimi:". It leaves
  // "Nimikkeistö ja luokitus" whole, so a word that merely begins with "Nimi" is not taken for the
  // label.
  EXPECT_EQ(strip_title_label("Hankinnan nimi: Startti työelämään"), "Startti työelämään");
  EXPECT_EQ(strip_title_label("Hankinnan nimi Startti työelämään"), "Startti työelämään");
  EXPECT_EQ(strip_title_label("Nimi: Kylätoiminnan selvitys"), "Kylätoiminnan selvitys");
  EXPECT_EQ(strip_title_label("Nimikkeistö ja luokitus"), "Nimikkeistö ja luokitus");
}

// The expected result, traced line by line: the request sentence goes, and "Hankinnan kohteena on
// kotoutumiskoulutus" becomes "Kotoutumiskoulutus."; the "(jäljempänä Hankintayksikkö)" aside is
// cut; the lot intro, the head count, the value sentence and the procedure sentence are dropped;
// "kokeiluja.Pyydämme" is split at the missing space and its request half dropped; the lot line
// becomes "- Kyläkysely" and follows the prose, before the existing dash item.
TEST(NoticeFields, SubstanceLeavesTheProcedureOut) {
  EXPECT_EQ(notice_substance_text(
                "Tampereen kaupunki pyytää tarjouksia tämän tarjouspyynnön mukaisesti. Hankinnan kohteena on "
                "kotoutumiskoulutus.\n"
                "Kuntien Hankintapalvelut (jäljempänä Hankintayksikkö) kilpailuttaa talouspalvelut.\n"
                "Hankinta on jaettu kahteen osa-alueeseen:\n"
                "Osa-alue 1: Kyläkysely\n"
                "40 – 60 henkilöä/vuosi.\n"
                "Hankinnan arvioitu kokonaisarvo on noin 2 200 000 euroa (alv 0 %).\n"
                "Avoimella menettelyllä valitaan yksi palveluntuottaja.\n"
                "Hankkeen tavoitteena on tukea kokeiluja.Pyydämme ehdotuksia palvelukokeiluista.\n"
                "- Prosessiteollisuus\n"),
            "Kotoutumiskoulutus.\n"
            "Kuntien Hankintapalvelut kilpailuttaa talouspalvelut.\n"
            "Hankkeen tavoitteena on tukea kokeiluja.\n"
            "- Kyläkysely\n"
            "- Prosessiteollisuus\n");
  // A sentence in which the contracting entity reserves a right counts as procedure. A sentence
  // about the work itself does not.
  EXPECT_TRUE(is_notice_procedure_sentence("Hankintayksikkö varaa itselleen oikeuden olla hankkimatta koulutusta."));
  EXPECT_FALSE(is_notice_procedure_sentence("Työssä kootaan väestön hyvinvointia kuvaavat indikaattorit."));
}

// Each layout read alone fills procurement_title and client_name exactly as read_notice_fields
// finds them.
TEST(NoticeMeta, LabelledFieldsFillTheMetadataOfANoticeAlone) {
  for (const char* text : {kLabelLines, kLabelColons}) {
    DocumentMeta meta = build_offer_document_meta({asset("ilmoitus.txt", text)}, Date{2026, 10, 5});
    // The date is written as day.month.year without leading zeros. From 3.11.2026, 27 days reach
    // 30.11, 31 more reach 31.12 and 31 more reach 31.1.2027 at day 89, so day 90 is 1.2.2027.
    // From 2.11.2026, day 90 is 31.1.2027.
    NoticeFields fields = read_notice_fields(text);
    EXPECT_EQ(meta.procurement_title, fields.title);
    EXPECT_EQ(meta.client_name, fields.client);
    // Due date plus 90 days.
    EXPECT_EQ(meta.valid_until, text == kLabelLines ? "1.2.2027" : "31.1.2027");
  }
  // A notice pasted without its header: the rules still find a client.
  DocumentMeta pasted = build_offer_document_meta(
      {asset("ilmoitus.txt",
             "Hyvinvointikertomus 2027-2030 Sodankylän kunta pyytää tarjouksia hyvinvointikertomuksen laatimisesta.\n"
             "Business Tampere Oy (jatkossa Tilaaja) pyytää yrityksiltä tarjouksia palvelukokeiluista.")},
      Date{2026, 10, 5});
  // The first line's "Sodankylän kunta pyytää tarjouksia" gives the client, even though the second
  // line names another requester.
  EXPECT_EQ(pasted.client_name, "Sodankylän kunta");
  // Read alone, the same second line gives "Business Tampere Oy", with the "(jatkossa Tilaaja)"
  // aside left out of the name.
  EXPECT_EQ(build_offer_document_meta({asset("a.txt", "Business Tampere Oy (jatkossa Tilaaja) pyytää yrityksiltä "
                                                      "tarjouksia palvelukokeiluista.")},
                                      Date{2026, 10, 5})
                .client_name,
            "Business Tampere Oy");
  // A header line is never the title: the notice's own name is.
  DocumentMeta header = build_offer_document_meta(
      {asset("hilma.txt",
             "HANKINTAILMOITUS Ilmoituksen numero: 2026-061234\nHankinnan nimi: Kylätoiminnan kehittämisselvitys\n"
             "Julkaistu: 1.10.2026\nCPV: 79419000\nKuvaus: Selvitetään kylien toimintaedellytykset.")},
      Date{2026, 10, 5});
  // The title is the labelled "Hankinnan nimi" value with its label stripped, not the first line
  // of the text.
  EXPECT_EQ(header.procurement_title, "Kylätoiminnan kehittämisselvitys");
}

// Layout A alone must be classified as "notice", and is then read for scope like a content
// document.
TEST(NoticeBrief, ANoticeAloneIsReadLikeContent) {
  const SourceAssets notice = {asset("hankintailmoitus.txt", kLabelLines)};
  ASSERT_EQ(classify_procurement_source_asset(notice[0]), "notice");
  const ProcurementBrief brief = extract_procurement_brief(notice);
  // "Hankinnan kohteena on laaja ..." is expected with its lead phrase removed and its first
  // letter raised. The other description line is kept whole.
  EXPECT_THAT(brief.service_scope_items, Contains("Laaja hyvinvointikertomus vuosille 2027-2030."));
  EXPECT_THAT(brief.service_scope_items,
              Contains("Työssä kootaan väestön hyvinvointia kuvaavat indikaattorit ja laaditaan kehittämissuositukset."));
  // No scope item may carry the procedure or the request to tender.
  for (const std::string& item : brief.service_scope_items) {
    EXPECT_THAT(item, Not(HasSubstr("menettely"))) << item;
    EXPECT_THAT(item, Not(HasSubstr("pyytää tarjouksia"))) << item;
  }
  // Header fields never reach the brief's texts.
  EXPECT_THAT(brief.procurement_object, Not(HasSubstr("Ilmoituksen numero")));
  EXPECT_THAT(brief.background, Not(HasSubstr("2026-061234")));
  // Title and client come from the labelled header fields.
  EXPECT_EQ(brief.procurement_title, "Sodankylän kunnan hyvinvointikertomuksen laatiminen");
  EXPECT_EQ(brief.client_name, "Sodankylän kunta");
  // The labelled value reaches the price signal as an estimate.
  std::optional<PricingCapSignal> value = extract_pricing_cap_signal(brief);
  ASSERT_TRUE(value);
  // The space in "30 000" is read as a thousands separator, giving 30000.
  EXPECT_DOUBLE_EQ(value->amount, 30000);
  EXPECT_EQ(value->kind, "estimate");

  // Layout B's "kiinteä 30.000 euroa" gives kind "fixed". The dot in "30.000" is read as a
  // thousands separator, not a decimal point, so the amount is 30000.
  std::optional<PricingCapSignal> fixed =
      extract_pricing_cap_signal(extract_procurement_brief({asset("ilmoitus.txt", kLabelColons)}));
  ASSERT_TRUE(fixed);
  EXPECT_DOUBLE_EQ(fixed->amount, 30000);
  EXPECT_EQ(fixed->kind, "fixed");
  // Lots become scope items.
  EXPECT_THAT(extract_procurement_brief({asset("ilmoitus.txt", kLabelColons)}).service_scope_items,
              Contains("Kyläkysely."));
}

// Lists the .txt notices in the shared corpus folder beside QUOR_SOURCE_DIR, sorted so they are
// visited in a fixed order. The error_code overload of directory_iterator does not throw, so a
// missing folder gives an empty list and only the two built-in notices are checked.
std::vector<std::filesystem::path> corpus_notices() {
  const std::filesystem::path folder = std::filesystem::path(QUOR_SOURCE_DIR) / "../shared/corpus/notices";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A notice uploaded beside the call for tenders adds nothing: its blocks
// repeat the call's, and its fields never override the call's title or client.
TEST(NoticeBrief, BesideACallForTendersTheNoticeChangesNothing) {
  // The fixture's brief alone, as JSON, is the baseline that every combined run must match
  // exactly.
  const SourceAssets fixture = test::tender_fixture_assets();
  const Json alone = to_json(extract_procurement_brief(fixture));
  std::vector<std::pair<std::string, std::string>> notices = {{"hankintailmoitus.txt", kLabelLines},
                                                              {"ilmoitus.txt", kLabelColons}};
  for (const auto& file : corpus_notices()) notices.push_back({file.filename().string(), read_file(file).value_or("")});
  for (const auto& [name, text] : notices) {
    // Each notice is added to a fresh copy of the fixture, so notices never pile up across
    // iterations.
    SourceAssets together = fixture;
    together.push_back(asset(name, text));
    // The appended asset must be classified as a notice, so the comparison below tests the notice
    // path.
    EXPECT_EQ(classify_procurement_source_asset(together.back()), "notice") << name;
    EXPECT_EQ(to_json(extract_procurement_brief(together)), alone) << name;
  }
}

}  // namespace
}  // namespace quor
