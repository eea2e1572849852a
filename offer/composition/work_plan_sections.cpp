/*
 * Builds the work-package sections and the work-package overview section of the work plan. It also
 * shortens work-plan paragraphs when a page limit of one to four pages is in force.
 * build_work_package_section_from_plan writes the five fields of a plan package in the "Label:
 * value" and bullet layout that extract_work_package_fields reads back.
 * build_work_package_overview_section_from_plan picks an overview variant from the plan case of
 * the brief and falls back to a chain built from package dependencies. It then passes the result
 * through compact_section_for_work_plan. All the compaction functions take their character and
 * sentence caps from compaction_limits.
 */
#include "offer/composition/work_plan_sections.h"

#include <array>

#include "offer/composition/section_specs.h"
#include "offer/composition/work_package_section_fields.h"
#include "offer/planning/case_profiles.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/planning/work_package_fields.h"
#include "offer/planning/work_package_synthesis.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Caps for one paragraph: characters for an intro paragraph, characters for any other paragraph,
// and the maximum sentence count.
struct CompactionLimits {
  size_t intro_chars;
  size_t other_chars;
  size_t sentences;
};

std::optional<CompactionLimits> compaction_limits(std::optional<int> page_limit) {
  // There is no compaction without a limit, for a non-positive limit, or from five pages up. One
  // or two pages give 220/260 characters and 2 sentences; three pages give 360/460 and 3; four
  // pages give 420/560 and 4.
  if (!page_limit || *page_limit <= 0 || *page_limit >= 5) return std::nullopt;
  if (*page_limit <= 2) return CompactionLimits{220, 260, 2};
  if (*page_limit == 3) return CompactionLimits{360, 460, 3};
  return CompactionLimits{420, 560, 4};
}

// A limit of 1..4 pages is in force.
bool compaction_in_force(std::optional<int> page_limit) { return compaction_limits(page_limit).has_value(); }

// Per-language texts: index 0 fi, 1 en, 2 sv.
size_t language_index(std::string_view language) {
  // Any code other than en and sv selects index 0.
  const std::string code = normalize_language_code(language);
  if (code == "en") return 1;
  if (code == "sv") return 2;
  return 0;
}

using Localized = std::array<std::string_view, 3>;

OfferSection overview_section(std::string_view language, std::vector<std::string> paragraphs) {
  OfferSection section;
  section.title = section_title(language, "2.4.work_packages");
  section.paragraphs = std::move(paragraphs);
  return section;
}

std::vector<std::string> localized_paragraphs(const std::vector<Localized>& texts, size_t lang) {
  std::vector<std::string> out;
  for (const Localized& text : texts) out.emplace_back(text[lang]);
  return out;
}

// The function-local static is built once on first use and returned by reference. Each entry is
// one paragraph with its three language variants.
const std::vector<Localized>& survey_overview_texts() {
  static const std::vector<Localized> texts = {
      {"Työpaketit on rakennettu niin, että selvitys etenee yhteisen tutkimusasetelman täsmentämisestä "
       "tiedonkeruuseen, tulosten syventämiseen ja analyysiin sekä kohdennettuihin kehittämisehdotuksiin. "
       "Luku kuvaa vaiheistuksen ja ohjauslogiikan; työpakettien sisällöt on esitetty työpakettitaulukoissa.",
       "The work packages are designed to move from analytical framing to empirical evidence: a shared study "
       "design leads through data collection, deepening and analysis to targeted development proposals. This "
       "chapter shows the phasing and steering logic rather than restating the work package tables.",
       "Arbetspaketen ar utformade sa att arbetet ror sig fran analytisk avgransning till empiriskt underlag: en "
       "gemensam undersokningsdesign leder via datainsamling, fordjupning och analys till riktade "
       "utvecklingsforslag. Kapitlet visar fasindelningen och styrlogiken i stallet for att upprepa "
       "arbetspaketstabellerna."},
      {"Alkuvaiheessa lukitaan tutkimusasetelma ja otanta sekä rakennetaan empiirinen perusta paneelikyselyllä, "
       "joka mittaa kohderyhmiä yhdenmukaisesti.",
       "The early phase fixes the study design and the sample and builds the empirical baseline across the "
       "target groups.",
       "I det inledande skedet faststalls undersokningsdesignen och urvalet, och det empiriska underlaget byggs "
       "upp for malgrupperna."},
      {"Keskivaiheessa kyselyn havaintoja syvennetään haastatteluilla ja päätöksentekijöiden näkemyksillä, ja "
       "määrällinen ja laadullinen aineisto yhdistetään selittämään tunnettuuden eroja ja osallistumisen esteitä.",
       "The middle phase deepens the survey findings with interviews and combines quantitative and qualitative "
       "material to explain gaps in awareness and barriers to participation.",
       "I mellanfasen fordjupas enkatresultaten med intervjuer, och kvantitativt och kvalitativt material "
       "kombineras for att forklara skillnader i kannedom och hinder for deltagande."},
      {"Loppuvaiheessa analyysi muunnetaan kohderyhmäkohtaisiksi kehittämistoimiksi, pidemmän aikavälin "
       "vaihtoehdoiksi ja raportoinniksi, jolloin tilaaja voi ohjata työtä vaiheittain.",
       "The final phase turns the analysis into target-group-specific development actions, longer-term options "
       "and reporting, so that the client can steer the work in stages.",
       "I slutfasen omsatts analysen i malgruppsspecifika utvecklingsatgarder, langsiktiga alternativ och "
       "rapportering, sa att bestallaren kan styra arbetet stegvis."},
  };
  return texts;
}

const std::vector<Localized>& impact_overview_texts() {
  static const std::vector<Localized> texts = {
      {"Työpaketit on rakennettu yhdeksi vaikutusarvioinnin toteutusketjuksi, joka etenee yhteisestä "
       "analyysikehikosta nykytilan ja vaikutusketjujen mallintamiseen, vaikutusmekanismien validointiin sekä "
       "skenaarioiden vertailuun ja suosituksiin. Luku kuvaa toteutuslogiikan ja ohjauspisteet.",
       "The work packages are structured as one coherent impact-assessment chain that runs from a shared "
       "analytical frame through current-state and impact-chain modelling and the validation of impact "
       "mechanisms to scenario comparison and recommendations. This chapter shows the implementation logic and "
       "the steering points.",
       "Arbetspaketen ar strukturerade som en sammanhallen konsekvensbedomningskedja som gar fran en gemensam "
       "analysram via modellering av nulaget och effektkedjorna och validering av effektmekanismerna till "
       "jamforelse av scenarier och rekommendationer. Kapitlet visar genomforandelogiken och styrpunkterna."},
      {"Avausvaiheessa lukitaan analyysikehikko, tietopohja ja skenaariologiikka.",
       "The opening phase fixes the analytical frame, the evidence base and the scenario logic.",
       "I inledningsfasen faststalls analysramen, kunskapsunderlaget och scenariologiken."},
      {"Keskivaiheessa rakennetaan nykytila- ja vaikutusketjuanalyysi, testataan se sidosryhmiltä saatavaa "
       "näyttöä vasten ja vertaillaan skenaariot yhdessä matriisissa.",
       "The middle phase builds the current-state and impact-chain analysis, tests it against stakeholder "
       "evidence and compares the scenarios in one matrix.",
       "I mellanfasen byggs analysen av nulaget och effektkedjorna upp, provas mot intressenternas underlag och "
       "scenarierna jamfors i en gemensam matris."},
      {"Loppuvaiheessa kootaan suosituspaketti, jossa havainnot, vaihtoehtoiset kehityspolut, riskit ja "
       "toimeenpanon edellytykset pidetään erillään.",
       "The closing phase assembles a recommendation package that keeps findings, alternative paths, risks and "
       "implementation conditions apart.",
       "I slutfasen sammanstalls ett rekommendationspaket dar iakttagelser, alternativa vagar, risker och "
       "forutsattningar for genomforandet halls isar."},
  };
  return texts;
}

constexpr Localized THEMED_INTRO = {
    "Työpaketit on rakennettu vaiheittaiseksi toteutusketjuksi, jossa jokainen vaihe tuottaa analyyttisen "
    "perustan seuraavalle. Luku kuvaa vaiheistuksen; työpakettien kentät on esitetty työpakettitaulukoissa.",
    "The work packages are arranged as a phased implementation chain in which each phase produces the analytical "
    "basis for the next. This chapter shows the phasing rather than the fields of the work package tables.",
    "Arbetspaketen ar ordnade som en stegvis genomforandekedja dar varje fas tar fram det analytiska underlaget "
    "for nasta. Kapitlet visar fasindelningen snarare an faltens innehall i arbetspaketstabellerna."};
constexpr Localized THEMED_OPENING = {
    "Alkuvaiheessa lukitaan toimeksiannon rajaus, arviointikehikko ja käytännön toteutusmalli.",
    "The opening phase fixes the scope, the evaluation frame and the practical implementation model.",
    "I det inledande skedet faststalls avgransningen, utvarderingsramen och den praktiska genomforandemodellen."};
constexpr Localized THEMED_CLOSING = {
    "Loppuvaiheessa havainnot kootaan päätöksentekoa tukevaksi kokonaisuudeksi, jossa johtopäätökset, "
    "muutosvaihtoehdot ja raportoinnin tuotokset erottuvat selvästi toisistaan.",
    "In the final phase the findings are brought together into a decision-ready whole in which conclusions, "
    "change options and reporting outputs stand clearly apart.",
    "I slutfasen sammanfors iakttagelserna till en beslutsfardig helhet dar slutsatser, forandringsalternativ och "
    "rapporteringens resultat star tydligt isar."};

std::string themed_middle_sentence(const std::vector<std::string>& middle, size_t lang) {
  std::string summary;
  // Joins at most three middle themes with ", ". Middle {A, B, C, D} gives "A, B, C", and D is
  // left out.
  for (size_t i = 0; i < middle.size() && i < 3; ++i) {
    if (i) summary += ", ";
    summary += middle[i];
  }
  // An empty summary selects a variant without the theme clause. lang 1 and 2 have their own
  // sentences; any other value uses the shared tail below.
  if (lang == 1) {
    return summary.empty()
               ? "In the middle phase, the work goes deeper into the thematic questions of the assignment so that "
                 "the client receives a comparable picture of the current state, the main constraints and the most "
                 "relevant development directions."
               : "In the middle phase, the work goes deeper into the thematic questions of " + summary +
                     ", so that the client receives a comparable picture of the current state, the main "
                     "constraints and the most relevant development directions.";
  }
  if (lang == 2) {
    return summary.empty()
               ? "I mellanfasen fordjupas arbetet i uppdragets tematiska fragor sa att bestallaren far en "
                 "jamforbar bild av nulaget, de centrala begransningarna och de viktigaste utvecklingsriktningarna."
               : "I mellanfasen fordjupas arbetet i de tematiska fragorna " + summary +
                     ", sa att bestallaren far en jamforbar bild av nulaget, de centrala begransningarna och de "
                     "viktigaste utvecklingsriktningarna.";
  }
  const std::string tail =
      ", jolloin tilaaja saa vertailukelpoisen kuvan nykytilasta, keskeisistä ongelmakohdista ja niistä "
      "vaihtoehdoista, joilla toimeksiannon ydinkysymyksiä voidaan ratkaista.";
  return summary.empty() ? "Keskivaiheessa työ syvenee toimeksiannon temaattisiin kokonaisuuksiin" + tail
                         : "Keskivaiheessa työ syvenee temaattisiin kokonaisuuksiin " + summary + tail;
}

OfferSection themed_overview(const std::vector<WorkPackage>& packages, std::string_view language, size_t lang) {
  // Themes are the stripped titles of all packages, with empty ones dropped.
  std::vector<std::string> themes;
  for (const WorkPackage& package : packages) {
    std::string theme = stripped_work_package_title(package.title);
    if (!theme.empty()) themes.push_back(theme);
  }
  std::vector<std::string> middle;
  // The first and last themes stand for the opening and closing phases, which THEMED_OPENING and
  // THEMED_CLOSING already describe. Themes {A, B, C, D} therefore give middle {B, C}, and two or
  // fewer themes leave middle empty.
  if (themes.size() > 2) middle.assign(themes.begin() + 1, themes.end() - 1);
  return overview_section(language, {std::string(THEMED_INTRO[lang]), std::string(THEMED_OPENING[lang]),
                                     themed_middle_sentence(middle, lang), std::string(THEMED_CLOSING[lang])});
}

constexpr Localized FIVE_PACKAGE_INTRO = {
    "Olemme jäsentäneet toimeksiannon viiteen peräkkäiseen työpakettiin. Työ etenee yhdessä vahvistetusta "
    "arviointikehikosta nykytilan arviointiin, käyttäjänäkökulmaan, vaihtoehtojen vertailuun ja suosituksiin, ja "
    "luku kuvaa vaiheistuksen eikä menetelmäkuvausta.",
    "We have structured the assignment into five consecutive work packages. The work advances from a jointly "
    "confirmed evaluation frame to a current-state assessment, the user perspective, a comparison of alternatives "
    "and recommendations; this chapter shows the phasing, not the method description.",
    "Vi har strukturerat uppdraget i fem efterfoljande arbetspaket. Arbetet gar fran en gemensamt bekraftad "
    "utvarderingsram till en nulagesbedomning, anvandarperspektivet, en jamforelse av alternativ och "
    "rekommendationer; kapitlet visar fasindelningen, inte metodbeskrivningen."};
constexpr Localized FIVE_PACKAGE_CLOSING = {
    "Vaiheet muodostavat ketjun, jossa kukin vaihe valmistelee seuraavaa, ja operatiivinen sisältö on esitetty "
    "työpakettitaulukoissa.",
    "The phases form a chain in which each phase prepares the next, while the operative content is set out in the "
    "work package tables.",
    "Faserna bildar en kedja dar varje fas forbereder nasta, medan det operativa innehallet finns i "
    "arbetspaketstabellerna."};
// Sentence tails indexed by package position. The orthodox builder prefixes tail k with the title
// of package k, whatever that package contains.
constexpr std::array<Localized, 5> FIVE_PACKAGE_STATEMENTS = {{
    {"varmistaa rajauksen, analyysikehikon, aineistot ja kuulemisten rungon koko arvioinnille.",
     "establishes the scope, the analytical frame, the core materials and the hearing plan that guide the rest of "
     "the evaluation.",
     "faststaller avgransningen, analysramen, det centrala materialet och horandeplanen for hela utvarderingen."},
    {"muodostaa faktapohjan keskushallinnon ja taloushallinnon nykytilan arvioinnille.",
     "builds the factual basis for the assessment of central administration and financial administration.",
     "bygger faktaunderlaget for bedomningen av centralforvaltningen och ekonomiforvaltningen."},
    {"täydentää analyysia palvelukeskuksen toimivuuden ja seurakuntien tarpeiden näkökulmasta.",
     "complements the analysis with service-centre functionality and parish needs from the user perspective.",
     "kompletterar analysen med servicecentrets funktion och forsamlingarnas behov ur anvandarperspektivet."},
    {"kokoaa havainnot vaihtoehtoisiksi toimintamalleiksi ja vertailee niiden vaikutuksia.",
     "turns the findings into clearly comparable operating model alternatives and impact assessments.",
     "omsatter iakttagelserna i jamforbara alternativa verksamhetsmodeller och bedomer deras konsekvenser."},
    {"kokoaa analyysin johtopäätöksiksi, kehittämisesityksiksi ja päätöksentekoa tukevaksi raportoinniksi.",
     "brings the analysis together into conclusions, recommendations and reporting for decision-making.",
     "sammanfor analysen till slutsatser, rekommendationer och rapportering som stoder beslutsfattandet."},
}};

constexpr Localized GENERIC_CHAIN_INTRO = {
    "Olemme jäsentäneet toimeksiannon peräkkäisiksi työpaketeiksi siten, että jokainen vaihe tuottaa selkeän "
    "välituloksen seuraavan vaiheen perustaksi. Näin toteutuslogiikka on läpinäkyvä ja lopulliset johtopäätökset "
    "sekä kehittämisesitykset rakentuvat vaiheittain syvenevän analyysin varaan.",
    "We have structured the assignment into consecutive work packages so that each phase produces a clear "
    "intermediate output for the next one. This makes the implementation logic transparent and ensures that the "
    "final conclusions and recommendations are grounded in a progressively deepening analysis.",
    "Vi har strukturerat uppdraget i efterfoljande arbetspaket sa att varje fas producerar ett tydligt "
    "mellanresultat for nasta steg. Detta gor genomforandelogiken transparent och sakerstaller att slutsatser och "
    "rekommendationer bygger pa en analys som fordjupas steg for steg."};
constexpr Localized GENERIC_CHAIN_CLOSING = {
    "Työpakettiketju tekee päätöspisteet ja välitulokset näkyviksi, jolloin tilaaja voi ohjata työtä vaiheittain "
    "ennen lopullisten suositusten lukitsemista.",
    "The work package chain creates explicit decision points and intermediate outputs, so the client can steer "
    "the work as evidence accumulates and before final recommendations are locked.",
    "Arbetspaketskedjan skapar tydliga beslutspunkter och mellanresultat, sa att bestallaren kan styra arbetet "
    "innan de slutliga rekommendationerna faststalls."};

OfferSection generic_chain_overview(const std::vector<WorkPackage>& packages, std::string_view language,
                                    size_t lang) {
  std::vector<std::string> paragraphs{std::string(GENERIC_CHAIN_INTRO[lang])};
  for (size_t i = 0; i < packages.size(); ++i) {
    std::string dependency;
    // A package builds on its first dependency after dedupe_strings. Without one, the previous
    // package's title is used, so the first package without dependencies gets no reference. The
    // reference text comes from work_package_dependency_reference and goes into
    // concise_overview_package_sentence.
    std::vector<std::string> dependencies = dedupe_strings(packages[i].dependencies);
    if (!dependencies.empty()) {
      dependency = dependencies.front();
    } else if (i > 0) {
      dependency = packages[i - 1].title;
    }
    const std::string reference =
        dependency.empty() ? std::string() : work_package_dependency_reference(dependency, language);
    paragraphs.push_back(concise_overview_package_sentence(packages[i], language, reference));
  }
  paragraphs.emplace_back(GENERIC_CHAIN_CLOSING[lang]);
  return overview_section(language, std::move(paragraphs));
}

bool brief_has_content(const ProcurementBrief& brief) {
  // The JSON dump of a default-constructed brief is computed once. A brief whose dump equals it
  // has no serialized field that differs from its default.
  static const std::string EMPTY = dump_json(to_json(ProcurementBrief{}));
  return dump_json(to_json(brief)) != EMPTY;
}

// Blank text becomes the same "-" marker that extract_work_package_fields writes for an unfilled
// field, so writing and reading agree.
std::string value_or_dash(std::string text) {
  text = normalize_whitespace(text);
  return text.empty() ? std::string(WORK_PACKAGE_FIELD_EMPTY) : text;
}

}  // namespace

std::string work_package_title_without_number(std::string_view title) {
  // Removes a leading work-package word of any of the three languages, case-insensitively,
  // together with its number, an optional colon and the blanks. "Work package 2: Analysis."
  // becomes "Analysis.". Titles without that prefix are only normalized and trimmed.
  static const Regex OPENING(R"(^(?:ty[öo]paketti|work\s+package|arbetspaket)\s*\d+\s*:?\s*)", Regex::CASELESS);
  return trim(OPENING.replace(normalize_whitespace(title), ""));
}

std::string stripped_work_package_title(std::string_view title) {
  std::string theme = work_package_title_without_number(title);
  while (!theme.empty() && theme.back() == '.') theme.pop_back();
  return trim(theme);
}

std::string compact_paragraph_for_work_plan(std::string_view text, std::optional<int> page_limit, bool intro) {
  const std::string normalized = normalize_whitespace(text);
  const std::optional<CompactionLimits> limits = compaction_limits(page_limit);
  // Empty text, or a page limit that imposes no compaction, returns the normalized text unchanged.
  if (normalized.empty() || !limits) return normalized;
  const size_t char_limit = std::max<size_t>(1, intro ? limits->intro_chars : limits->other_chars);
  const std::vector<std::string> sentences = split_sentences(normalized);
  // If split_sentences yields nothing, the normalized text is returned whole.
  if (sentences.empty()) return normalized;
  std::string out;
  size_t taken = 0;
  for (const std::string& sentence : sentences) {
    if (taken >= limits->sentences) break;
    // Whole sentences are kept from the start until either cap is reached. The first sentence is
    // always kept even when it exceeds the character cap, so a non-empty paragraph never compacts
    // to empty. Lengths are counted in code points, plus one per joining blank. At two pages, for
    // a non-intro paragraph (260 characters, 2 sentences), sentences of 150 and 120 keep only the
    // first, because 150+1+120=271 > 260.
    if (taken > 0 && cp_length(out) + 1 + cp_length(sentence) > char_limit) break;
    if (taken > 0) out += ' ';
    out += sentence;
    ++taken;
  }
  return out;
}

OfferSection compact_section_for_work_plan(const OfferSection& section, const ProcurementBrief* brief) {
  // A null brief leaves the section untouched.
  if (!brief) return section;
  const std::optional<int> limit = effective_work_plan_page_limit(brief, nullptr);
  if (!compaction_in_force(limit)) return section;
  // The whole section, including its title, is copied before its paragraphs are replaced with the
  // compacted ones.
  OfferSection out = section;
  out.paragraphs.clear();
  for (const std::string& paragraph : section.paragraphs) {
    // Blank paragraphs compact to nothing; the first non-blank one is the intro.
    std::string compacted = compact_paragraph_for_work_plan(paragraph, limit, out.paragraphs.empty());
    if (!compacted.empty()) out.paragraphs.push_back(std::move(compacted));
  }
  return out;
}

std::vector<std::string> compact_export_work_plan_section_paragraphs(const std::string& title,
                                                                     const std::vector<std::string>& paragraphs,
                                                                     std::optional<int> page_limit) {
  std::vector<std::string> normalized;
  for (const std::string& paragraph : paragraphs) {
    std::string text = normalize_whitespace(paragraph);
    if (!text.empty()) normalized.push_back(std::move(text));
  }
  // Paragraphs are normalized and blanks dropped even when no compaction applies.
  if (!compaction_in_force(page_limit)) return normalized;
  const std::string key = work_plan_related_section_key(title);
  // Only titles that map to a work-plan key and begin with "2." are capped and compacted; others
  // come back normalized.
  if (key.empty() || !starts_with(normalize_whitespace(title), "2.")) return normalized;

  const int pages = *page_limit;
  // At three pages or fewer each paragraph is compacted as if under a two-page limit; four pages
  // keeps its own caps.
  const int stricter = pages <= 3 ? 2 : pages;
  size_t cap = 1;
  // Any other key keeps one paragraph. Keys "2" and "2.1" keep 1 paragraph at three pages and 2 at
  // four; keys "2.2" and "2.3" keep 2 or 3.
  if (key == "2" || key == "2.1") cap = pages <= 3 ? 1 : 2;
  if (key == "2.2" || key == "2.3") cap = pages <= 3 ? 2 : 3;

  // Only a non-blank first paragraph of the list counts as the intro.
  const bool first_is_intro = !paragraphs.empty() && !normalize_whitespace(paragraphs.front()).empty();
  std::vector<std::string> out;
  for (size_t i = 0; i < normalized.size() && out.size() < cap; ++i) {
    // Only index 0 can be an intro. Input {"", "A", "B"} normalizes to {"A", "B"} with
    // first_is_intro false, so "A" gets the 260-character non-intro cap rather than the 220 intro
    // cap.
    out.push_back(compact_paragraph_for_work_plan(normalized[i], stricter, i == 0 && first_is_intro));
  }
  return out;
}

OfferSection build_work_package_section_from_plan(const WorkPackage& package, std::string_view language,
                                                  std::optional<int> page_limit) {
  // Fields are written in positions 0 to 4 with the language's labels, the same positions
  // extract_work_package_fields reads. Content is written as a bare "Label:" line followed by one
  // bullet paragraph per item.
  const auto& labels = localized_fixed_texts(language).work_package_labels;
  OfferSection section;
  section.title = normalize_whitespace(package.title);

  const std::string objective =
      value_or_dash(compact_paragraph_for_work_plan(expand_work_package_purpose(package), page_limit, false));
  section.paragraphs.push_back(labels[0] + ": " + objective);

  std::vector<std::string> bullets;
  for (const std::string& bullet : expand_work_package_scope_bullets(package)) {
    if (!normalize_whitespace(bullet).empty()) bullets.push_back(bullet);
  }
  // Under compaction only the first two non-blank bullets survive, and each is compacted on its
  // own.
  if (compaction_in_force(page_limit) && bullets.size() > 2) bullets.resize(2);
  if (bullets.empty()) {
    section.paragraphs.push_back(labels[1] + ": " + std::string(WORK_PACKAGE_FIELD_EMPTY));
  } else {
    section.paragraphs.push_back(labels[1] + ":");
    for (const std::string& bullet : bullets) {
      const std::string text = compact_paragraph_for_work_plan(bullet, page_limit, false);
      // Text that already starts with a bullet marker keeps it rather than gaining a second "- ".
      section.paragraphs.push_back(is_bullet_item(text) ? text : "- " + text);
    }
  }

  const std::string deliverable =
      value_or_dash(compact_paragraph_for_work_plan(expand_work_package_deliverable(package), page_limit, false));
  section.paragraphs.push_back(labels[2] + ": " + deliverable);
  // Schedule and resources are not compacted. Resources come from expand_work_package_resources,
  // given the package and its own resources value.
  section.paragraphs.push_back(labels[3] + ": " + value_or_dash(package.schedule));
  section.paragraphs.push_back(labels[4] + ": " +
                               value_or_dash(expand_work_package_resources(package, package.resources)));
  return section;
}

std::optional<OfferSection> build_orthodox_work_package_overview_section_from_plan(const OfferPlan& plan,
                                                                                   std::string_view language) {
  const std::vector<WorkPackage>& packages = plan.operational_work_packages;
  // At least five packages are needed, and only the first five are used; a sixth or later package
  // does not appear.
  if (packages.size() < 5) return std::nullopt;
  const size_t lang = language_index(language);
  std::vector<std::string> paragraphs{std::string(FIVE_PACKAGE_INTRO[lang])};
  for (size_t k = 0; k < 5; ++k) {
    // Title and statement are joined by one blank and normalized, so trailing blanks in a title do
    // not double the gap.
    paragraphs.push_back(normalize_whitespace(packages[k].title + " " + std::string(FIVE_PACKAGE_STATEMENTS[k][lang])));
  }
  paragraphs.emplace_back(FIVE_PACKAGE_CLOSING[lang]);
  return overview_section(language, std::move(paragraphs));
}

std::optional<OfferSection> build_work_package_overview_section_from_plan(const OfferPlan& plan,
                                                                          std::string_view language,
                                                                          const ProcurementBrief* brief) {
  const std::vector<WorkPackage>& packages = plan.operational_work_packages;
  // With no operational packages there is no overview.
  if (packages.empty()) return std::nullopt;
  const size_t lang = language_index(language);
  // The case variants need something to recognise the case from.
  if (brief && !brief_has_content(*brief)) brief = nullptr;
  std::optional<OfferSection> built;
  // Without a brief that has content, the case is generic and only the chain overview can result.
  // The survey and impact texts ignore the package titles, while the themed and five-package
  // variants use them.
  const PlanCase plan_case = brief ? select_plan_case(*brief) : PlanCase::generic;
  if (plan_case == PlanCase::survey_research) {
    built = overview_section(language, localized_paragraphs(survey_overview_texts(), lang));
  } else if (plan_case == PlanCase::impact_assessment) {
    built = overview_section(language, localized_paragraphs(impact_overview_texts(), lang));
  } else if (brief && (is_service_production_assessment_case(*brief) || is_generic_assessment_case(*brief))) {
    built = themed_overview(packages, language, lang);
  } else if (brief && is_orthodox_governance_assessment_case(*brief) && packages.size() >= 5) {
    built = build_orthodox_work_package_overview_section_from_plan(plan, language);
  }
  if (!built) built = generic_chain_overview(packages, language, lang);
  // Compaction receives the brief after the content check. A brief without content has been set to
  // null by then, so the overview is returned uncompacted.
  return compact_section_for_work_plan(*built, brief);
}

}  // namespace quor
