/*
 * Holds the fixed offer texts in Finnish, English and Swedish, the alias tables that map
 * work-package field labels between languages, and heuristics that judge whether a text is
 * Finnish. Almost every public function passes its language through normalize_language_code first,
 * which maps any code outside SUPPORTED_LANGUAGE_CODES to "fi", so an unknown code gets the
 * Finnish material. The text and alias tables are built once into function-local statics and
 * returned by reference. The detection side has two tests: text_needs_translation wants two or
 * more Finnish markers, while fits_offer_language rejects an English or Swedish text on much
 * weaker signs.
 */
#include "offer/sources/languages.h"

#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Builds the Finnish table; it runs once, from the static initializer in localized_fixed_texts.
LocalizedFixedTexts finnish_texts() {
  LocalizedFixedTexts t;
  t.cover_main_title = "Tarjous";
  t.cover_recipient = "Vastaanottaja";
  t.cover_date = "Päivämäärä:";
  t.cover_valid_until = "Voimassa:";
  t.cover_confidential_title = "SALASSAPIDETTÄVÄ";
  t.cover_confidential_body =
      "Tämä tarjous sisältää liikesalaisuuden suojan alaisia tietoja. Työsuunnitelma-luku, "
      "tarjouksen sisältämiä tietoja saa käyttää vain tarjouksen arvioinnin yhteydessä. "
      "Tarjouksen sisältämiä tietoja ei saa jakaa kolmansille osapuolille.";
  t.toc_title = "Tarjouksen sisältö";
  t.toc_intro =
      "Seuraavaan taulukkoon on koottu tarjouspyynnössä esitetyt vaatimukset ja osoitettu miten "
      "näihin on vastattu.";
  t.toc_requirement = "Tarjouspyynnön vaatimus";
  t.toc_response = "Tarjouksen vastaus";
  t.offer_intro_title = "Tarjouksemme";
  t.signoff = "Yhteistyöterveisin,";
  t.price_intro =
      "Palvelumme hinnoittelu perustuu tulosperusteiseen kokonaishinnoittelumalliin. Tämä "
      "tarkoittaa sitä, että tarjoamme työmme aina kiinteään hintaan ja myymme asiakkaillemme "
      "heidän tarvitsemiaan tuloksia - emme työtunteja.";
  // The amounts come from the rate constants through std::to_string, so the printed figures follow
  // those constants in all three languages.
  t.pricing_basis = "Laskennallisena hinnoittelun lähtökohtana käytämme " +
                    std::to_string(AVERAGE_DAY_RATE_EUR) + " € keskipäivähintaa ja " +
                    std::to_string(AVERAGE_HOURLY_RATE_EUR) + " € tuntihintaa.";
  t.commitment = "Sitoudumme kaikkiin tarjouspyynnön ehtoihin.";
  // The five labels have the same order and spelling as the canonical labels in finnish_aliases.
  t.work_package_labels = {"Tavoite", "Sisältö", "Tuotos", "Aikataulu", "Resurssit"};
  t.gantt_phase = "Työvaihe";
  // The section keys are shared by all three tables; section_title looks titles up by key, so the
  // keys must match across languages.
  t.section_titles = {{
      {"1.summary", "1. Tarjouksen yhteenveto"},
      {"2.scope", "2. Hankinnan kohde ja tavoitteet"},
      {"2.1.context", "2.1 Tausta ja toimintaympäristö"},
      {"2.2.decomposition", "2.2 Palvelun jäsennys"},
      {"2.3.methods", "2.3 Menetelmät"},
      {"2.4.work_packages", "2.4 Työpakettien kokonaisuus"},
      {"3.outputs", "3. Lopputulokset ja tuotokset"},
      {"4.schedule", "4. Aikataulu"},
      {"5.staff", "5. Henkilöstö ja resurssit"},
      {"6.governance", "6. Ohjaus, raportointi ja laatu"},
      {"7.price", "7. Hinta ja muut ehdot"},
  }};
  return t;
}

// English table; it has the same fields and section keys as the Finnish one, and only the wording
// differs.
LocalizedFixedTexts english_texts() {
  LocalizedFixedTexts t;
  t.cover_main_title = "Offer";
  t.cover_recipient = "Recipient";
  t.cover_date = "Date:";
  t.cover_valid_until = "Valid until:";
  t.cover_confidential_title = "CONFIDENTIAL";
  t.cover_confidential_body =
      "This offer contains information protected as trade secrets. The work plan section and "
      "other information included in the offer may only be used for evaluating the offer. The "
      "information included in the offer may not be disclosed to third parties.";
  t.toc_title = "Offer contents";
  t.toc_intro =
      "The following table summarizes the requirements presented in the request for tender and "
      "indicates where they are addressed.";
  t.toc_requirement = "Tender requirement";
  t.toc_response = "Offer response";
  t.offer_intro_title = "Our offer";
  t.signoff = "Kind regards,";
  t.price_intro =
      "Our pricing is based on a result-oriented fixed-price model. This means that we always "
      "offer our work at a fixed price and sell our clients the results they need - not billable "
      "hours.";
  t.pricing_basis = "As the basis for the pricing calculation, we use an average day rate of " +
                    std::to_string(AVERAGE_DAY_RATE_EUR) + " € and an hourly rate of " +
                    std::to_string(AVERAGE_HOURLY_RATE_EUR) + " €.";
  t.commitment = "We commit to all terms and conditions stated in the request for tender.";
  t.work_package_labels = {"Objective", "Content", "Deliverable", "Schedule", "Resources"};
  t.gantt_phase = "Work phase";
  t.section_titles = {{
      {"1.summary", "1. Executive summary"},
      {"2.scope", "2. Scope and objectives"},
      {"2.1.context", "2.1 Background and operating environment"},
      {"2.2.decomposition", "2.2 Service structure"},
      {"2.3.methods", "2.3 Methods"},
      {"2.4.work_packages", "2.4 Work package overview"},
      {"3.outputs", "3. Outputs and deliverables"},
      {"4.schedule", "4. Schedule"},
      {"5.staff", "5. Team and resources"},
      {"6.governance", "6. Governance, reporting and quality"},
      {"7.price", "7. Price and other terms"},
  }};
  return t;
}

// Swedish table, built once like the other two.
LocalizedFixedTexts swedish_texts() {
  LocalizedFixedTexts t;
  t.cover_main_title = "Anbud";
  t.cover_recipient = "Mottagare";
  t.cover_date = "Datum:";
  t.cover_valid_until = "Giltig till:";
  t.cover_confidential_title = "KONFIDENTIELL";
  t.cover_confidential_body =
      "Detta anbud innehaller uppgifter som omfattas av affarshemlighetsskydd. Avsnittet om "
      "arbetsplanen och andra uppgifter i anbudet far endast anvandas for utvardering av "
      "anbudet. Uppgifterna i anbudet far inte delas med tredje part.";
  t.toc_title = "Anbudets innehall";
  t.toc_intro =
      "I foljande tabell har de krav som presenteras i anbudsforfragan sammanstallts och det "
      "anges hur de har besvarats.";
  t.toc_requirement = "Krav i forfragan";
  t.toc_response = "Svar i anbudet";
  t.offer_intro_title = "Vart anbud";
  t.signoff = "Vanliga halsningar,";
  t.price_intro =
      "Var prissattning bygger pa en resultatbaserad fastprismodell. Det betyder att vi alltid "
      "erbjuder vart arbete till ett fast pris och saljer de resultat som kunden behover - inte "
      "arbetstimmar.";
  t.pricing_basis =
      "Som utgangspunkt for prissattningen anvander vi ett genomsnittligt dagspris pa " +
      std::to_string(AVERAGE_DAY_RATE_EUR) + " € och ett timpris pa " +
      std::to_string(AVERAGE_HOURLY_RATE_EUR) + " €.";
  t.commitment = "Vi forbinder oss till samtliga villkor i anbudsforfragan.";
  t.work_package_labels = {"Mal", "Innehall", "Leverans", "Tidsplan", "Resurser"};
  t.gantt_phase = "Arbetsfas";
  t.section_titles = {{
      {"1.summary", "1. Sammanfattning"},
      {"2.scope", "2. Uppdragets omfattning och mal"},
      {"2.1.context", "2.1 Bakgrund och verksamhetsmiljo"},
      {"2.2.decomposition", "2.2 Tjanstens struktur"},
      {"2.3.methods", "2.3 Metoder"},
      {"2.4.work_packages", "2.4 Oversikt over arbetspaket"},
      {"3.outputs", "3. Resultat och leveranser"},
      {"4.schedule", "4. Tidsplan"},
      {"5.staff", "5. Team och resurser"},
      {"6.governance", "6. Styrning, rapportering och kvalitet"},
      {"7.price", "7. Pris och andra villkor"},
  }};
  return t;
}

// Each entry pairs this language's canonical label with lowercase spellings from all three
// languages, with and without Nordic letters (for example "mal" and "mål"), so a label written in
// any of them maps to the Finnish label.
std::vector<WorkPackageLabelAliases> finnish_aliases() {
  return {
      {"Tavoite", {"tavoite", "objective", "mal", "mål"}},
      {"Sisältö", {"sisalto", "sisältö", "content", "innehall", "innehåll"}},
      {"Tuotos", {"tuotos", "deliverable", "output", "leverans"}},
      {"Aikataulu", {"aikataulu", "schedule", "timeline", "tidsplan"}},
      {"Resurssit",
       {"resurssit", "resurssi", "resources", "resourcing", "resource", "resurser", "resurs"}},
  };
}

// The same spellings as finnish_aliases, but each maps to the English canonical label.
std::vector<WorkPackageLabelAliases> english_aliases() {
  return {
      {"Objective", {"objective", "tavoite", "mal", "mål"}},
      {"Content", {"content", "sisalto", "sisältö", "innehall", "innehåll"}},
      {"Deliverable", {"deliverable", "output", "tuotos", "leverans"}},
      {"Schedule", {"schedule", "timeline", "aikataulu", "tidsplan"}},
      {"Resources",
       {"resources", "resourcing", "resource", "resurssit", "resurssi", "resurser", "resurs"}},
  };
}

// The same spellings again, each mapped to the Swedish canonical label.
std::vector<WorkPackageLabelAliases> swedish_aliases() {
  return {
      {"Mal", {"mal", "mål", "tavoite", "objective"}},
      {"Innehall", {"innehall", "innehåll", "sisalto", "sisältö", "content"}},
      {"Leverans", {"leverans", "tuotos", "deliverable", "output"}},
      {"Tidsplan", {"tidsplan", "aikataulu", "schedule", "timeline"}},
      {"Resurser",
       {"resurser", "resurs", "resurssit", "resurssi", "resources", "resourcing", "resource"}},
  };
}

}  // namespace

// The input is made valid UTF-8, trimmed and lowercased before the comparison. For example, " EN "
// becomes "en", while "de" or an empty string gives "fi".
std::string normalize_language_code(std::string_view language) {
  std::string code = to_lower(trim(make_valid_utf8(language)));
  for (std::string_view supported : SUPPORTED_LANGUAGE_CODES) {
    if (code == supported) return code;
  }
  return "fi";
}

std::string language_name(std::string_view language) {
  std::string code = normalize_language_code(language);
  if (code == "en") return "English";
  if (code == "sv") return "Swedish";
  return "Finnish";
}

// A non-blank document_meta.language wins over the top-level language; a non-object payload, or
// one with neither key, ends up as "fi".
std::string document_language(const Json& payload) {
  if (!payload.is_object()) return "fi";
  std::string meta_language = trim(json_text(json_object(payload, "document_meta"), "language"));
  if (!meta_language.empty()) return normalize_language_code(meta_language);
  return normalize_language_code(json_text(payload, "language"));
}

// The three tables are built on the first call and kept, so the returned reference stays valid for
// the life of the program.
const LocalizedFixedTexts& localized_fixed_texts(std::string_view language) {
  static const LocalizedFixedTexts fi = finnish_texts();
  static const LocalizedFixedTexts en = english_texts();
  static const LocalizedFixedTexts sv = swedish_texts();
  std::string code = normalize_language_code(language);
  if (code == "en") return en;
  if (code == "sv") return sv;
  return fi;
}

// Scans the section keys in order; an unknown key gives an empty string.
std::string section_title(std::string_view language, std::string_view key) {
  for (const auto& [k, title] : localized_fixed_texts(language).section_titles) {
    if (k == key) return title;
  }
  return {};
}

// Json is an ordered object, so the keys come out in the order they are set here. The section
// titles become a nested object keyed by section key.
Json to_json(const LocalizedFixedTexts& t) {
  Json out = Json::object();
  out["cover_main_title"] = t.cover_main_title;
  out["cover_recipient"] = t.cover_recipient;
  out["cover_date"] = t.cover_date;
  out["cover_valid_until"] = t.cover_valid_until;
  out["cover_confidential_title"] = t.cover_confidential_title;
  out["cover_confidential_body"] = t.cover_confidential_body;
  out["toc_title"] = t.toc_title;
  out["toc_intro"] = t.toc_intro;
  out["toc_requirement"] = t.toc_requirement;
  out["toc_response"] = t.toc_response;
  out["offer_intro_title"] = t.offer_intro_title;
  out["signoff"] = t.signoff;
  out["price_intro"] = t.price_intro;
  out["pricing_basis"] = t.pricing_basis;
  out["commitment"] = t.commitment;
  out["work_package_labels"] = Json::array();
  for (const std::string& label : t.work_package_labels) out["work_package_labels"].push_back(label);
  out["gantt_phase"] = t.gantt_phase;
  Json titles = Json::object();
  for (const auto& [key, title] : t.section_titles) titles[key] = title;
  out["section_titles"] = std::move(titles);
  return out;
}

// The same pattern as localized_fixed_texts: three statics, with the normalized code choosing
// among them and unknown codes falling back to Finnish.
const std::vector<WorkPackageLabelAliases>& localized_work_package_alias_map(
    std::string_view language) {
  static const std::vector<WorkPackageLabelAliases> fi = finnish_aliases();
  static const std::vector<WorkPackageLabelAliases> en = english_aliases();
  static const std::vector<WorkPackageLabelAliases> sv = swedish_aliases();
  std::string code = normalize_language_code(language);
  if (code == "en") return en;
  if (code == "sv") return sv;
  return fi;
}

// Returns a fresh copy that the caller may change without touching the shared table.
std::vector<std::string> work_package_labels_for_language(std::string_view language) {
  const auto& labels = localized_fixed_texts(language).work_package_labels;
  return {labels.begin(), labels.end()};
}

// Joins the labels with ", "; for English this gives "Objective, Content, Deliverable, Schedule,
// Resources".
std::string work_package_label_text(std::string_view language) {
  std::string out;
  for (const std::string& label : localized_fixed_texts(language).work_package_labels) {
    if (!out.empty()) out += ", ";
    out += label;
  }
  return out;
}

// Each instruction ends with that joined label list. The Finnish text, which is also the fallback
// for unknown codes, names no other languages to leave out.
std::string strict_language_instruction(std::string_view language) {
  std::string code = normalize_language_code(language);
  std::string labels = work_package_label_text(code);
  if (code == "en") {
    return "All headings, field labels and prose must be fully in English. Do not leave Finnish "
           "or Swedish sentences, clauses or labels in the output. For work packages use exactly "
           "these field labels: " +
           labels + ".";
  }
  if (code == "sv") {
    return "Alla rubriker, faltetiketter och brodtext maste vara helt pa svenska. Lamna inte kvar "
           "finska eller engelska meningar, fraser eller etiketter i resultatet. For arbetspaket "
           "ska du anvanda exakt dessa faltetiketter: " +
           labels + ".";
  }
  return "Kaikkien otsikoiden, kenttälabelien ja leipätekstin tulee olla täysin suomeksi. "
         "Työpaketeissa käytä täsmälleen näitä kenttäotsikoita: " +
         labels + ".";
}

// Each marker in FI_LANGUAGE_MARKERS counts at most once, whether it is found in the lowered text
// or in its fold_nordic_letters form. An empty text scores 0.
int finnish_marker_score(std::string_view text) {
  std::string lowered = lower_normalized(text);
  if (lowered.empty()) return 0;
  std::string folded = fold_nordic_letters(lowered);
  int score = 0;
  for (std::string_view marker : FI_LANGUAGE_MARKERS) {
    if (contains(lowered, marker) || contains(folded, marker)) ++score;
  }
  return score;
}

namespace {

// Short Finnish words that English and Swedish do not use ("on" is English).
constexpr std::array<std::string_view, 16> FINNISH_FUNCTION_WORDS = {
    "ja",  "sekä",   "tai",    "ovat",   "että",   "joka",  "jotka",  "myös",
    "eri", "kanssa", "mukaan", "osalta", "kautta", "tässä", "niiden", "miten"};
// In fits_offer_language, any word that holds one of these doubled letters marks the text as
// Finnish.
constexpr std::array<std::string_view, 6> FINNISH_LETTER_PAIRS = {"ää", "öö", "yy", "uu", "aa", "ii"};
// Word endings of Finnish cases and derivations that Swedish words do not
// have; English also lacks "ssa" and "lla" as endings of two words in one
// text.
constexpr std::array<std::string_view, 7> FINNISH_CASE_ENDINGS = {"ssä", "stä", "llä", "ltä", "ksi", "inen", "isen"};
// These endings are checked only for English offers; the other endings are checked for both
// English and Swedish.
constexpr std::array<std::string_view, 2> FINNISH_CASE_ENDINGS_NOT_ENGLISH = {"ssa", "lla"};

}  // namespace

// Picks the member matching the normalized code; an unknown code gives the Finnish text.
std::string LocalizedText::in(std::string_view language) const {
  const std::string code = normalize_language_code(language);
  return std::string(code == "en" ? en : code == "sv" ? sv : fi);
}

// Finnish offers and empty text always fit. For English, any ä, ö or å fails at once. Then any
// Finnish marker, function word or doubled letter fails the text. Words of five or more code
// points with a Finnish ending are counted, and two such words fail it. For example, "hankinta ja
// tuotos" fails on the word "ja".
bool fits_offer_language(std::string_view text, std::string_view language) {
  const std::string code = normalize_language_code(language);
  if (code == "fi") return true;
  const std::string lowered = lower_normalized(text);
  if (lowered.empty()) return true;
  if (code == "en" && (contains(lowered, "ä") || contains(lowered, "ö") || contains(lowered, "å"))) return false;
  if (finnish_marker_score(lowered) > 0) return false;
  // A word is a run of letters and hyphens, so "work-package" is one word; the pattern is compiled
  // once.
  static const Regex WORD(R"([\p{L}-]+)");
  int ending_words = 0;
  for (const RegexMatch& match : WORD.find_all(lowered)) {
    const std::string word = match.str();
    for (std::string_view function_word : FINNISH_FUNCTION_WORDS) {
      if (word == function_word) return false;
    }
    for (std::string_view pair : FINNISH_LETTER_PAIRS) {
      if (contains(word, pair)) return false;
    }
    // cp_length counts code points, so "ä" counts as one letter. Words shorter than five skip the
    // ending test: a four-letter word ending in "ksi" is not counted.
    if (cp_length(word) < 5) continue;
    bool ending = false;
    // The endings are combined with OR, so a word that matches several endings still counts once.
    for (std::string_view e : FINNISH_CASE_ENDINGS) ending = ending || ends_with(word, e);
    if (code == "en") {
      for (std::string_view e : FINNISH_CASE_ENDINGS_NOT_ENGLISH) ending = ending || ends_with(word, e);
    }
    if (ending) ++ending_words;
  }
  // The text fits when at most one word had a Finnish ending.
  return ending_words < 2;
}

// Finnish text never needs translation. Otherwise two or more markers are required, a higher bar
// than the single marker that already fails fits_offer_language.
bool text_needs_translation(std::string_view text, std::string_view language) {
  if (normalize_language_code(language) == "fi") return false;
  return finnish_marker_score(text) >= 2;
}

// Joins the title and paragraphs with spaces, so the markers are counted once over the whole
// section; a non-object section never needs translation.
bool section_needs_translation(const Json& section, std::string_view language) {
  if (!section.is_object()) return false;
  std::string joined = json_text(section, "title");
  for (const std::string& paragraph : json_string_list(section, "paragraphs")) {
    joined += " ";
    joined += paragraph;
  }
  return text_needs_translation(joined, language);
}

// Checks only the payload's summary string. An absent summary reads as empty text, which scores 0.
bool summary_needs_translation(const Json& payload, std::string_view language) {
  if (!payload.is_object()) return false;
  return text_needs_translation(json_text(payload, "summary"), language);
}

}  // namespace quor
