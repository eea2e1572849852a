// Offer languages (Finnish, English, Swedish): code normalization, names for
// prompts, the fixed texts every offer carries in its language, work-package
// field labels and their aliases, the strict language instruction of every
// prompt, and the Finnish-marker test that tells whether English or Swedish
// text still reads as Finnish.
//
// The Swedish fixed texts are stored without diacritics (å, ä, ö written as
// a, a, o) and are used exactly so.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// "en", "fi" or "sv": trimmed and lower-cased; anything else (empty, "en-gb",
// "de", "se") becomes "fi".
std::string normalize_language_code(std::string_view language);

// "Finnish", "English" or "Swedish" for the normalized code.
std::string language_name(std::string_view language);

// The normalized code of payload.document_meta.language when that is a
// non-empty text, else of payload.language, else "fi". "fi" for anything
// that is not an object.
std::string document_language(const Json& payload);

// The eleven canonical section keys, in chapter order.
inline constexpr std::array<std::string_view, 11> CANONICAL_SECTION_KEYS = {
    "1.summary",         "2.scope",           "2.1.context", "2.2.decomposition",
    "2.3.methods",       "2.4.work_packages", "3.outputs",   "4.schedule",
    "5.staff",           "6.governance",      "7.price"};

// The fixed texts of one language.
struct LocalizedFixedTexts {
  std::string cover_main_title;
  std::string cover_recipient;
  std::string cover_date;
  std::string cover_valid_until;
  std::string cover_confidential_title;
  std::string cover_confidential_body;
  std::string toc_title;
  std::string toc_intro;
  std::string toc_requirement;
  std::string toc_response;
  std::string offer_intro_title;
  std::string signoff;
  std::string price_intro;
  std::string pricing_basis;  // carries AVERAGE_DAY_RATE_EUR and AVERAGE_HOURLY_RATE_EUR
  std::string commitment;
  // Objective, content, deliverable, schedule, resources - in this order.
  std::array<std::string, 5> work_package_labels;
  std::string gantt_phase;
  // Canonical section key -> title, in CANONICAL_SECTION_KEYS order.
  std::array<std::pair<std::string, std::string>, 11> section_titles;
};

// One fixed text in the three languages.
struct LocalizedText {
  std::string_view fi;
  std::string_view en;
  std::string_view sv;
  // The text of the normalized code (Finnish for any other code).
  std::string in(std::string_view language) const;
};

// The record for the normalized code (a reference to process-wide constants).
const LocalizedFixedTexts& localized_fixed_texts(std::string_view language);

// The title of a canonical section key in the language; "" for unknown keys.
std::string section_title(std::string_view language, std::string_view key);

// All fields in the order above; section_titles as an object key -> title.
Json to_json(const LocalizedFixedTexts& texts);

// One work-package label of a language with its lower-case alias words in
// all three languages (the label's own words first).
struct WorkPackageLabelAliases {
  std::string label;
  std::vector<std::string> aliases;
};

// The five labels of the language, in label order, each with its aliases.
const std::vector<WorkPackageLabelAliases>& localized_work_package_alias_map(
    std::string_view language);

// A fresh list of the five labels ("Tavoite", "Sisältö", ...).
std::vector<std::string> work_package_labels_for_language(std::string_view language);
// The labels joined with ", ".
std::string work_package_label_text(std::string_view language);

// The instruction sentence(s) placed in the system text of every prompt,
// naming the language's work-package labels.
std::string strict_language_instruction(std::string_view language);

// Lower-case Finnish word stems and words whose presence marks Finnish text.
inline constexpr std::array<std::string_view, 49> FI_LANGUAGE_MARKERS = {
    "tavoitteena",     "työpaketin",     "tyopaketti",  "sisältö",       "sisalto",
    "tuotos",          "aikataulu",      "resurssit",   "tämän",         "taman",
    "kuvaa",           "selvitys",       "vapaan",      "sivistystyön",  "otanta",
    "kysely",          "haastattel",     "aineisto",    "tiedonkeruu",   "ikä",
    "koulutus",        "kieliryh",       "väestö",      "vaesto",        "päätöksentekij",
    "paatoksentekij",  "maahanmuutt",    "vammais",     "suomeksi",      "ruotsiksi",
    "nykytila",        "oppilaitos",     "viimeistään", "huhtikuu",      "toukokuu",
    "kesäkuu",         "heinäkuu",       "elokuu",      "syyskuu",       "lokakuu",
    "marraskuu",       "joulukuu",       "tammikuu",    "helmikuu",      "maaliskuu",
    "toteutetaan",     "raportoidaan",   "johtopäätökset", "johtopaatokset"};

// Number of distinct markers found as substrings of the whitespace-collapsed,
// lower-cased text or of its form with ä, å -> a and ö -> o.
int finnish_marker_score(std::string_view text);

// Whether a text can stand as it is in an offer of the language. Any text
// fits a Finnish offer. In an English or Swedish offer a text does not fit
// when it reads as Finnish: it holds a Finnish marker, a Finnish function word
// ("ja", "sekä", "että", ...), a word with a letter pair only Finnish uses
// ("ää", "öö", "yy", "uu", "aa", "ii"), or two words with Finnish case
// endings; in an English offer also when it holds å, ä or ö. Composed English
// and Swedish chapters leave such texts (tender items, Finnish plan texts)
// out rather than mixing languages.
bool fits_offer_language(std::string_view text, std::string_view language);

// True when the language is not Finnish and the text scores at least 2.
bool text_needs_translation(std::string_view text, std::string_view language);

// A section object (title, paragraphs) needs translating when the language
// is not Finnish and its title and paragraphs joined with blanks score >= 2.
bool section_needs_translation(const Json& section, std::string_view language);
// The payload's summary needs translating (same rule on its text).
bool summary_needs_translation(const Json& payload, std::string_view language);

}  // namespace quor
