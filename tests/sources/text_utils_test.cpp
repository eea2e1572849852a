/*
 * Unit tests fix the behavior of the text helpers: whitespace normalization, excerpts and casing,
 * removal of evidence markers such as E1, deduplication, word and sentence splitting, file name
 * cleanup, schedule and deadline classifiers, Finnish date parsing and month arithmetic, deadline
 * checks against an injected clock, code-point cutting and strict ASCII integer parsing. The tests
 * are independent except for shared process state. The deadline test replaces the global clock and
 * puts back the default with nullptr at its end. The file-name test creates and removes its own
 * folder under the system temp path.
 */
#include "offer/sources/text_utils.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "offer/sources/clock.h"
#include "offer/sources/regex.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

TEST(NormalizeWhitespace, ComposesAndCollapses) {
  // The run of tab, no-break space, newlines and spaces between the letters collapses to one
  // space. The leading letter and its combining mark come out composed. The trailing space is
  // trimmed.
  EXPECT_EQ(normalize_whitespace("a\xCC\x88\t\xC2\xA0 b\n\n c "), "\xC3\xA4 b c");
  EXPECT_EQ(normalize_whitespace(""), "");
  EXPECT_EQ(normalize_whitespace("\xE2\x80\x83x\xE2\x80\x83"), "x");  // em space
  // Each invalid byte gets its own replacement sequence, so two bad bytes give two replacements.
  EXPECT_EQ(normalize_whitespace("\xFF\xFEok"), "\xEF\xBF\xBD\xEF\xBF\xBDok");  // invalid bytes replaced
}

TEST(TextShape, ExcerptsAndCase) {
  // The limit counts code points, not bytes: four two-byte letters cut at 2 keep two letters,
  // which is four bytes.
  EXPECT_EQ(safe_excerpt("ääää", 2), "ää");
  EXPECT_EQ(sentence_case_text("TARJOUSPYYNTÖ KOSKIEN SELVITYSTÄ"), "Tarjouspyyntö koskien selvitystä");
  // An all-caps line like the one above is lowered and then restarted with a capital. A mixed-case
  // line keeps its casing, so the acronym survives.
  EXPECT_EQ(sentence_case_text("Tarjouspyyntö EU"), "Tarjouspyyntö EU");
  EXPECT_EQ(sentence_case_text("123 456"), "123 456");
  // Leading spaces are dropped, and the first letter is raised rather than the first character, so
  // the numbering in front stays as it is.
  EXPECT_EQ(capitalize_leading_alpha("  1) änkyrä"), "1) Änkyrä");
}

TEST(StripEvidenceRefs, RemovesMarkersOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Liite [E1, E2] ja (E3) sekä E4.", "Liite ja sekä."},
      {"Tie BE12 pysyy", "Tie BE12 pysyy"},
      {"E18-moottoritie kulkee", "E18-moottoritie kulkee"},
      {"Katso E3, E4 ja e5", "Katso ja e5"},
      {"", ""},
  };
  // Markers in brackets, in parentheses or bare are removed together with the space before them. E
  // glued to a letter (BE12), followed by a hyphen (E18-) or written in lower case stays. Each
  // input is printed with its failure.
  for (const Case& c : cases) EXPECT_EQ(strip_evidence_refs(c.in), c.out) << c.in;
}

// The patterns are skipped for texts they cannot match; the result must
// be what running all of them gives.
TEST(StripEvidenceRefs, SameAsRunningEveryPattern) {
  // The reference runs the five passes in a fixed order. The bracket and parenthesis forms go
  // first, because the bare pass would otherwise take the numbers inside them and leave empty
  // brackets behind. The last two passes tidy the gaps that the removals leave.
  const auto all_patterns = [](std::string_view text) {
    std::string s = make_valid_utf8(text);
    s = Regex(R"(\s*\[E\d+(?:\s*,\s*E\d+)*\])").replace(s, "");
    s = Regex(R"(\s*\(E\d+(?:\s*,\s*E\d+)*\))").replace(s, "");
    // A bare marker counts only when no letter, number, underscore or hyphen touches it on either
    // side.
    s = Regex(R"((?<![\p{L}\p{N}_\-])E\d+(?:\s*,\s*E\d+)*(?![\p{L}\p{N}_\-]))").replace(s, "");
    s = Regex(R"(\s{2,})").replace(s, " ");
    // A space left in front of punctuation is dropped, so "sekä E4." becomes "sekä." rather than
    // "sekä .".
    s = Regex(R"(\s+([,.;:]))").replace(s, "\\1");
    return normalize_whitespace(s);
  };
  // These inputs probe the cases where skipping a pass could change the result: unusual space
  // characters, E without an ASCII digit, E at the end, punctuation after spaces and invalid
  // bytes.
  for (const char* text : {
           "Tulos , ja hinta .",                          // space before punctuation
           "Kohta\xC2\xA0: arvio\xE2\x80\x83\xE2\x80\x83loppu",  // no-break space, em spaces
           "Ei viitteitä: Euroopan EU-alue, E-kirja.",    // E without a digit
           "Viite E\xD9\xA1 ja [E\xD9\xA1]",                // Arabic-Indic digit one
           "Rivi\u2028; toinen\u3000\u3000kolmas",       // line separator, ideographic spaces
           "Loppu E",                                     // E at the end
           "Valmis\xE1\xA0\x8E, sitten",                     // Mongolian vowel separator
           "Tavallinen lause ilman mitään erikoista.",
           "\xFF\xFE E1 rikki",                            // invalid bytes
       }) {
    EXPECT_EQ(strip_evidence_refs(text), all_patterns(text)) << text;
  }
}

TEST(DedupeStrings, KeepsFirstNormalizedForm) {
  // Entries are compared in a normalized form that ignores case and trailing punctuation. The
  // first spelling seen is kept, so "raportointi" and "Laatu;" are dropped, and so is the blank
  // entry.
  EXPECT_EQ(dedupe_strings({"Raportointi.", "raportointi", " ", "Laatu", "Laatu;"}),
            (std::vector<std::string>{"Raportointi.", "Laatu"}));
}

TEST(WordsAndSentences, CountAndSplit) {
  // The pieces between spaces are counted, the currency symbol included, giving three.
  EXPECT_EQ(count_words("  Hinta: 950 €  "), 3u);
  EXPECT_EQ(count_words(""), 0u);
  EXPECT_EQ(split_sentences("Ensimmäinen. Toinen!\r\nKolmas"),
            (std::vector<std::string>{"Ensimmäinen.", "Toinen!", "Kolmas"}));
  // No abbreviation list applies: "Esim." ends a sentence like any other period that is followed
  // by a space.
  EXPECT_EQ(split_sentences("Esim. kunta"), (std::vector<std::string>{"Esim.", "kunta"}));
  EXPECT_EQ(first_sentence("  "), "");
  // The result is a lowercased set, so ÄÄNI and ääni merge. abc, Über and café do not survive.
  EXPECT_EQ(normalize_tokens("ÄÄNI ääni Über café 2025 abc"),
            (std::set<std::string>{"ääni", "2025"}));
}

TEST(FileNames, SanitizeAndUnique) {
  // Spaces become underscores, and parentheses and slashes are removed.
  EXPECT_EQ(sanitize_name("Tarjous (B)/final"), "Tarjous_Bfinal");
  // When nothing is left of the name, the fallback "file" is used.
  EXPECT_EQ(sanitize_name("///"), "file");
  auto dir = std::filesystem::temp_directory_path() / "quor_unique_name_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Tarjous.docx") << "x";
  // An existing file blocks a name even when the extension differs only in case. The stem then
  // gets _1, and the extension comes back lowercased.
  EXPECT_EQ(unique_file_name(dir, "Tarjous.DOCX"), "Tarjous_1.docx");
  EXPECT_EQ(unique_file_name(dir, "data.tar.gz"), "data.tar");
  std::filesystem::remove_all(dir);
}

TEST(ScheduleTexts, Classifiers) {
  // A heading alone, without a date or an action word, is not a schedule line.
  EXPECT_FALSE(is_schedule_relevant_text("Aikataulu:"));
  EXPECT_TRUE(is_schedule_relevant_text("Työ valmistuu 30.6.2026"));
  // A submission deadline is excluded even though it carries a date.
  EXPECT_FALSE(is_schedule_relevant_text("Tarjous on jätettävä 1.2.2026 mennessä"));
  EXPECT_TRUE(is_schedule_relevant_text("Sopimuskausi alkaa 2026"));
  EXPECT_FALSE(is_schedule_relevant_text("Hinta sisältää kaiken"));
  // The submission markers match regardless of case, and an address marker such as "kirjaamo@" is
  // enough.
  EXPECT_TRUE(is_submission_deadline_text("Lähetä KIRJAAMO@kunta.fi"));
  EXPECT_TRUE(has_calendar_reference_text("Kesäkuussa 2026"));
  // A month word without a year is not a calendar reference.
  EXPECT_FALSE(has_calendar_reference_text("Kesäkuussa"));
}

TEST(ScheduleTexts, WordLists) {
  // Every submission marker makes a line about submitting, never about the
  // work's schedule.
  for (const char* marker :
       {"tarjous on jätettävä", "tarjous on jattava", "tarjousten jätt", "tarjousten jatt",
        "tarjouksen voimassaoloaika", "tarjouksen voimassa", "toimitetaan hilmassa",
        "toimitetaan tarjous", "hankintayksikölle osoitetut tarjoukset",
        "hankintayksikon osoitetut tarjoukset", "hankintayksikön kirjaamoon",
        "hankintayksikon kirjaamoon", "kirjaamo.", "kirjaamo@",
        "kirjaamoon sähköpostiosoitteeseen", "kirjaamoon sahkopostiosoitteeseen", "kisa-apurissa",
        "kisa apurissa", "viestinsä aihekenttään", "viestinsa aihekenttaan",
        "kysymykset on toimitettava", "lisätietokysymykset on toimitettava",
        "lisatietokysymykset on toimitettava", "tarjoajan tarjoama aikataulu",
        "annetun aikataulun puitteissa", "mennessä osoitteeseen", "tarjous on toimitettava",
        "tarjous toimitettava"}) {
    // Upper-casing the marker and adding a double space checks that matching ignores case and
    // spacing. The date and "raportti" would make the line schedule-relevant on their own, so the
    // submission check must win over them.
    std::string line = std::string("Huom:  ") + to_upper(marker) + " 1.2.2026 raportti";
    EXPECT_TRUE(is_submission_deadline_text(line)) << marker;
    EXPECT_FALSE(is_schedule_relevant_text(line)) << marker;
  }
  for (const char* word : {"sopimuskausi", "aikataulu", "käynnist", "aloitus", "jatkuu", "päättyy",
                           "valmistuu", "valmis", "luovut", "raport", "esittely", "väliraport",
                           "loppuraport"}) {
    // Each word is a stem that must match inside a longer word, hence the added "aa".
    EXPECT_TRUE(is_schedule_relevant_text(std::string("Työ ") + word + "aa")) << word;
  }
  for (const char* word : {"alkaa", "mennessä"}) {
    // These two words count only with a year after them; the same line without a year fails.
    EXPECT_TRUE(is_schedule_relevant_text(std::string("Kausi ") + word + " 2027")) << word;
    EXPECT_FALSE(is_schedule_relevant_text(std::string("Kausi ") + word)) << word;
  }
  // Bare headings in Finnish, English or Swedish stay irrelevant even with dashes, spaces or
  // trailing punctuation around them.
  for (const char* heading : {"Aikataulu", " - SCHEDULE:", "tidsplan;", "Timeline."}) {
    EXPECT_FALSE(is_schedule_relevant_text(heading)) << heading;
  }
  for (const char* stem : {"tammi", "helmi", "maalis", "huhti", "touko", "kesä", "kesa", "heinä",
                           "heina", "elo", "syys", "loka", "marras", "joulu", "sopimuskausi"}) {
    EXPECT_TRUE(has_calendar_reference_text(std::string(stem) + "kuu 2026")) << stem;
    // A month with a year like 1999 is not counted, so only some years qualify.
    EXPECT_FALSE(has_calendar_reference_text(std::string(stem) + "kuu 1999")) << stem;
  }
  EXPECT_TRUE(has_calendar_reference_text("viimeistään 1.10.2026"));
  // A year written with more than four digits does not count as a date.
  EXPECT_FALSE(has_calendar_reference_text("versio 1.10.20261"));
}

TEST(FinnishDates, ParseFormatAndMove) {
  // The day and month are written without zero padding.
  EXPECT_EQ(format_finnish_date({2025, 1, 31}), "31.1.2025");
  // Leading zeros are accepted, and a date is found inside surrounding text.
  EXPECT_EQ(parse_finnish_date("DL 05.03.2026 klo 12"), (Date{2026, 3, 5}));
  // The day is checked against the length of its month, so 31 February is rejected.
  EXPECT_FALSE(parse_finnish_date("31.2.2026").has_value());
  EXPECT_FALSE(parse_finnish_date("1.13.2026").has_value());
  // Digits of other scripts are not read as a date (and never throw).
  EXPECT_FALSE(parse_finnish_date("\u0661\u0662.\u0663.\u0662\u0660\u0662\u0665").has_value());
  // The non-ASCII digit in front is skipped rather than taken as part of the date.
  EXPECT_EQ(parse_finnish_date("\u0661 1.2.2026"), (Date{2026, 2, 1}));
  // The day is clamped to the length of the target month: 31 January plus one month gives 28
  // February.
  EXPECT_EQ(add_calendar_months({2025, 1, 31}, 1), (Date{2025, 2, 28}));
  // Twelve months from a leap day land on 28 February of a year that is not a leap year.
  EXPECT_EQ(add_calendar_months({2024, 2, 29}, 12), (Date{2025, 2, 28}));
  // A negative count moves back across the year boundary.
  EXPECT_EQ(add_calendar_months({2025, 1, 15}, -1), (Date{2024, 12, 15}));
}

TEST(Deadlines, ReachedAndRemaining) {
  // Every call to now returns 1000 seconds until the clock is reset with nullptr below.
  set_clock_for_tests([] { return 1000.0; });
  // A deadline of zero means no deadline: it is never reached, and it has no remaining budget.
  EXPECT_FALSE(deadline_reached(0));
  EXPECT_FALSE(remaining_budget_seconds(0).has_value());
  // 1.5 seconds left rounds down to 1. A deadline already passed gives 0, never a negative number.
  EXPECT_EQ(remaining_budget_seconds(1001.5), 1);
  EXPECT_EQ(remaining_budget_seconds(999.0), 0);
  // A deadline is reached at exactly the current time; half a second later is not yet reached.
  EXPECT_TRUE(deadline_reached(1000.0));
  EXPECT_FALSE(deadline_reached(1000.5));
  set_clock_for_tests(nullptr);
}

TEST(Unicode, CodePointCuts) {
  // The length is five code points, although the two two-byte letters make the word longer in
  // bytes.
  EXPECT_EQ(cp_length("päivä"), 5u);
  // The start and the count are both given in code points.
  EXPECT_EQ(cp_substr("päivä", 1, 3), "äiv");
  EXPECT_EQ(to_lower("ÅÄÖ"), "åäö");
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

TEST(AsciiToInt, OnlyPlainDigitsCount) {
  // Only a plain string of ASCII digits gives a value. Empty text, digits of other scripts, any
  // other character, or more digits than the function accepts all give 0.
  EXPECT_EQ(ascii_to_int("2026"), 2026);
  EXPECT_EQ(ascii_to_int(""), 0);
  EXPECT_EQ(ascii_to_int("\xD9\xA3"), 0);       // Arabic-Indic three
  EXPECT_EQ(ascii_to_int("99999999999"), 0);    // too long to be a count
  EXPECT_EQ(ascii_to_int("12a"), 0);
}

}  // namespace
}  // namespace quor
