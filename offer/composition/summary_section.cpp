/*
 * Builds the summary chapter from the offer plan for two recognised tender cases, and derives a
 * short excerpt from a built section. build_summary_section_from_plan tries the impact-assessment
 * builder first and falls back to the survey builder; each builder returns nullopt when the brief
 * is not its case. Both builders gather texts from the plan, such as service areas and operational
 * work-package titles. If any entry fails fits_offer_language for the output language, the whole
 * list is dropped and fixed localized defaults take its place. The builders then concatenate fixed
 * localized sentences into four paragraphs and pass them through summary_section. The
 * anonymous-namespace helpers format numbered or joined lists and close sentences.
 */
#include "offer/composition/summary_section.h"

#include <array>

#include "offer/composition/work_plan_sections.h"
#include "offer/planning/case_profiles.h"
#include "offer/planning/service_decomposition.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Titles the section with the localized "1.summary" heading and keeps the paragraphs in their
// given order. Each paragraph is whitespace-normalized first, and any that end up empty are
// dropped. The vector is taken by value so that each paragraph can be moved into the section.
OfferSection summary_section(std::string_view code, std::vector<std::string> paragraphs) {
  OfferSection section;
  section.title = section_title(code, "1.summary");
  for (std::string& paragraph : paragraphs) {
    paragraph = normalize_whitespace(paragraph);
    if (!paragraph.empty()) section.paragraphs.push_back(std::move(paragraph));
  }
  return section;
}

// True when every text can stand in the language.
bool all_fit(const std::vector<std::string>& texts, std::string_view code) {
  // An empty list passes. A caller that clears its list on failure therefore ends up with an empty
  // list either way and uses its defaults.
  for (const std::string& text : texts) {
    if (!fits_offer_language(text, code)) return false;
  }
  return true;
}

// "1) a<separator>2) b ..." over the first `count` texts.
std::string numbered_list(const std::vector<std::string>& texts, size_t count, std::string_view separator) {
  std::string out;
  // Stops at whichever is smaller, the list size or count. For example, texts {a, b, c, d, e} with
  // count 4 and separator "; " give "1) a; 2) b; 3) c; 4) d". Numbering starts at 1, and an empty
  // list yields an empty string.
  for (size_t i = 0; i < texts.size() && i < count; ++i) {
    if (i) out += separator;
    out += std::to_string(i + 1) + ") " + texts[i];
  }
  return out;
}

// Uses the same bounding as numbered_list but adds no "n) " prefixes. It supplies the
// parenthesised service list in the impact deliverables sentence.
std::string joined(const std::vector<std::string>& texts, size_t count, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size() && i < count; ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

// Text followed by a period unless it already ends a sentence.
std::string with_period(const std::string& text) {
  const std::string out = normalize_whitespace(text);
  // Only the last byte is compared with '.', '!' and '?'. Text ending in ")" after a period
  // therefore still gets another period. Empty text stays empty rather than becoming a lone
  // period.
  if (out.empty() || out.back() == '.' || out.back() == '!' || out.back() == '?') return out;
  return out + ".";
}

// Impact summary.

constexpr LocalizedText IMPACT_DEFAULT_SERVICE_LIST = {
    "1) aluetalous ja työllisyys; 2) väestön toimintakyky ja huoltovarmuus; 3) kriisiajan ja poikkeusolojen "
    "kapasiteetti; 4) alueen elinvoima, muuttoliike ja investointikyky",
    "1) regional economy and employment; 2) the population's functional capacity and security of supply; 3) "
    "capacity in crises and emergencies; 4) the region's vitality, migration and investment capacity",
    "1) regionalekonomi och sysselsattning; 2) befolkningens funktionsformaga och forsorjningsberedskap; 3) "
    "kapaciteten i kriser och undantagsforhallanden; 4) regionens livskraft, flyttrorelse och investeringsformaga"};
// The default lists are already written in the "1) ..." form that numbered_list produces, so a
// fallback reads like a plan-derived list. The service default uses "; " and the phase default
// uses ", ", which match the separators passed at the call sites.
constexpr LocalizedText IMPACT_DEFAULT_PHASE_LIST = {
    "1) käynnistys ja analyysikehikon lukitus, 2) nykytila- ja vaikutusketjuanalyysi, 3) kuulemiset ja validointi, "
    "4) skenaariovaihtoehtojen vertailu, 5) johtopäätökset ja raportointi",
    "1) kick-off and fixing the analytical frame, 2) current-state and impact-chain analysis, 3) hearings and "
    "validation, 4) comparison of the scenario alternatives, 5) conclusions and reporting",
    "1) uppstart och faststallande av analysramen, 2) analys av nulaget och effektkedjorna, 3) horanden och "
    "validering, 4) jamforelse av scenarioalternativen, 5) slutsatser och rapportering"};
// Ends in an open parenthesis that the impact builder closes with ")." after the joined service
// titles. It is used only when the services come from the plan; IMPACT_DELIVERABLES_DEFAULT
// carries its own closing period.
constexpr LocalizedText IMPACT_DELIVERABLES_OPENING = {
    "selkeä pääraportti, päätöksenteon tiivistelmä sekä vaikutusalueittaiset analyysit (",
    "a clear main report, a decision summary and analyses by impact area (",
    "en tydlig huvudrapport, en beslutssammanfattning och analyser per konsekvensomrade ("};
constexpr LocalizedText IMPACT_DELIVERABLES_DEFAULT = {
    "selkeä pääraportti, päätöksenteon tiivistelmä sekä teemakohtaiset analyysit vaikutusalueittain.",
    "a clear main report, a decision summary and thematic analyses by impact area.",
    "en tydlig huvudrapport, en beslutssammanfattning och tematiska analyser per konsekvensomrade."};
constexpr LocalizedText IMPACT_OPENING = {
    "Tarjoamme toimeksiantoon riippumattoman ja päätöksentekoa tukevan vaikutusarvioinnin, joka kokoaa muutosten "
    "vaikutukset yhdeksi vertailukelpoiseksi kokonaisuudeksi.",
    "We offer an independent impact assessment that supports decision-making by bringing the effects of the "
    "changes together into one comparable whole.",
    "Vi erbjuder en oberoende konsekvensbedomning som stoder beslutsfattandet genom att samla forandringarnas "
    "effekter i en jamforbar helhet."};
// Lead-in texts end in ": " or a trailing blank because the builder appends the list straight
// after them without adding a separator.
constexpr LocalizedText IMPACT_FRAME_LEAD = {
    "Selvityksen sisällöllinen runko rakentuu seuraaviin vaikutusulottuvuuksiin: ",
    "The substantive frame of the work is built around the following impact dimensions: ",
    "Arbetets substantiella ram byggs kring foljande konsekvensdimensioner: "};
constexpr LocalizedText IMPACT_METHOD = {
    "Arviointi toteutetaan skenaariopohjaisesti yhdistämällä asiakirja-aineistot, tilastot ja kohdennetut "
    "kuulemiset yhteiseen analyysimatriisiin. Jokaiselta vaikutusulottuvuudelta kysytään samat kysymykset: mikä on "
    "vaikutusmekanismi, keihin vaikutukset kohdistuvat, miten ne jakautuvat alueellisesti, millä aikajänteellä ne "
    "syntyvät, mitä epävarmuuksia niihin liittyy, millaisia riskejä ja mahdollisuuksia ne avaavat ja mikä on niiden "
    "merkitys päätöksenteolle.",
    "The assessment is scenario-based and combines documents, statistics and targeted hearings in one analysis "
    "matrix. Every impact dimension is examined with the same questions: the impact mechanism, the groups affected, "
    "the regional distribution, the time span, the uncertainties, the risks and opportunities, and the relevance "
    "for decision-making.",
    "Bedomningen ar scenariobaserad och forenar dokument, statistik och riktade horanden i en gemensam "
    "analysmatris. Varje konsekvensdimension granskas med samma fragor: effektmekanismen, de beroerda grupperna, "
    "den regionala fordelningen, tidsperspektivet, osakerheterna, riskerna och mojligheterna samt betydelsen for "
    "beslutsfattandet."};
constexpr LocalizedText IMPACT_CHAIN_LEAD = {
    "Työpakettirakenne muodostaa yhden johdonmukaisen toteutusketjun: ",
    "The work package structure follows one coherent implementation chain: ",
    "Arbetspaketsstrukturen foljer en sammanhallen genomforandekedja: "};
constexpr LocalizedText IMPACT_CHAIN_CLOSING = {
    "Näin vaikutusketjut, oletukset ja johtopäätökset ovat läpinäkyviä ja tilaajan tarkistettavissa jokaisessa "
    "vaiheessa.",
    "This keeps the impact chains, assumptions and conclusions transparent and open to the client's review at "
    "every stage.",
    "Pa sa satt ar effektkedjorna, antagandena och slutsatserna transparenta och mojliga for bestallaren att "
    "granska i varje skede."};
constexpr LocalizedText IMPACT_REPORT = {
    "Raportointi pitää vaikutusketjut, skenaarioiden oletukset, havainnot, riskit, mahdollisuudet ja "
    "päätösvaihtoehdot selkeästi erillään.",
    "The reporting keeps impact chains, scenario assumptions, findings, risks, opportunities and decision "
    "alternatives clearly apart.",
    "Rapporteringen haller effektkedjor, scenarioantaganden, iakttagelser, risker, mojligheter och "
    "beslutsalternativ tydligt isar."};
constexpr LocalizedText IMPACT_OUTPUTS_LEAD = {
    "Työn lopputulokset sisältävät ",
    "The key outputs are ",
    "De viktigaste leverablerna ar "};

// Survey summary.

constexpr LocalizedText SURVEY_NO_PHASES = {
    "Työpakettirakenne etenee tutkimusasetelman täsmentämisestä tiedonkeruuseen, siitä havaintojen syventämiseen, "
    "analyysiin, raportointiin ja kehittämissuosituksiin.",
    "The work progresses from framing the study and the sample through data collection, deepening and analysis to "
    "reporting and recommendations.",
    "Arbetet gar fran avgransning av studien och urvalet via datainsamling, fordjupning och analys till "
    "rapportering och rekommendationer."};
// Ends in ": " so the numbered phases follow directly; with_period then closes the sentence.
constexpr LocalizedText SURVEY_PHASES_LEAD = {
    "Työpakettirakenne koostuu viidestä toisiaan täydentävästä vaiheesta: ",
    "The work package structure consists of five consecutive phases: ",
    "Arbetspaketsstrukturen bestar av fem efterfoljande faser: "};

// Chooses one of three fixed sentences by searching the lower-cased package title and
// subcontracted component for keywords. The panel and sample keywords are checked before the
// interview stem, so a package matching both gets the first sentence. A package matching neither
// gets the general sentence.
std::string subcontracting_sentence_fi(const WorkPackage& package) {
  const std::string title = to_lower(package.title);
  const std::string component = to_lower(package.subcontracted_component);
  // Applies contains to each word in turn and returns true on the first hit.
  const auto any_in = [](const std::string& text, std::initializer_list<std::string_view> words) {
    for (auto word : words) {
      if (contains(text, word)) return true;
    }
    return false;
  };
  // The title and the component are tested against slightly different word lists; a match on
  // either side is enough.
  if (any_in(title, {"paneelikysely", "kysely", "otanta"}) || any_in(component, {"otanta", "kysely", "paneeli"})) {
    return "Paneelikyselyn kenttätyö voidaan toteuttaa alihankintakumppanin avulla, mutta tutkimusasetelmasta, "
           "laadunvarmistuksesta, analyysista ja raportoinnista vastaa Zentrel Group.";
  }
  if (contains(title, "haastattel") || contains(component, "haastattel")) {
    return "Haastattelukeruu voidaan toteuttaa alihankintakumppanin avulla, mutta teemarakenteesta, analyysista ja "
           "raportoinnista vastaa Zentrel Group.";
  }
  return "Toteutuksessa voidaan hyödyntää alihankintakumppania, mutta Zentrel Group vastaa menetelmästä, "
         "laadunvarmistuksesta ja raportoinnista.";
}

}  // namespace

// Keeps every operational package, not only the first five. Any trailing period stays, because
// only the work-package prefix is removed. numbered_list later caps the output at five entries.
std::vector<std::string> survey_summary_phase_titles(const OfferPlan& plan) {
  std::vector<std::string> out;
  for (const WorkPackage& package : plan.operational_work_packages) {
    std::string title = work_package_title_without_number(package.title);
    if (!title.empty()) out.push_back(std::move(title));
  }
  return out;
}

// The cap of five is applied before the titles are stripped. An empty title among the first five
// therefore shortens the list instead of pulling in a sixth package. Trailing periods are removed
// because the impact builder writes ". " straight after the list.
std::vector<std::string> impact_summary_phase_titles(const OfferPlan& plan) {
  std::vector<std::string> out;
  for (size_t i = 0; i < plan.operational_work_packages.size() && i < 5; ++i) {
    std::string title = stripped_work_package_title(plan.operational_work_packages[i].title);
    if (!title.empty()) out.push_back(std::move(title));
  }
  return out;
}

std::string survey_subcontracting_summary_sentence(const OfferPlan& plan, std::string_view language) {
  const std::string code = normalize_language_code(language);
  // Only the first package whose note is non-blank after normalization decides the sentence;
  // packages without a note are skipped. en and sv get fixed sentences, and every other code gets
  // the keyword-chosen sentence for that package. An empty return means no package has a note.
  for (const WorkPackage& package : plan.operational_work_packages) {
    if (normalize_whitespace(package.subcontracting_note).empty()) continue;
    if (code == "en") {
      return "The subcontracted fieldwork is carried out under Zentrel Group's method lead and analytical control.";
    }
    if (code == "sv") {
      return "Det underlevererade faltarbetet genomfors under Zentrel Groups metodledning och analytiska kontroll.";
    }
    return subcontracting_sentence_fi(package);
  }
  return {};
}

std::optional<OfferSection> build_impact_summary_section_from_plan(const ProcurementBrief& brief,
                                                                   const OfferPlan& plan, std::string_view language) {
  // Returning nullopt here lets build_summary_section_from_plan fall through to the survey
  // builder.
  if (select_plan_case(brief) != PlanCase::impact_assessment) return std::nullopt;
  const std::string code = normalize_language_code(language);

  std::vector<std::string> services;
  std::vector<std::string> service_texts;  // each service with its description, to tell its language by
  // Areas whose title and description are both blank are skipped. An area without a title gets a
  // heading derived from its description by clean_service_area_heading.
  for (const ServiceArea& area : plan.service_decomposition) {
    const std::string title = normalize_whitespace(area.title);
    const std::string description = normalize_whitespace(area.description);
    if (title.empty() && description.empty()) continue;
    services.push_back(title.empty() ? clean_service_area_heading("", description) : title);
    service_texts.push_back(services.back() + " " + description);
  }
  // One service that does not fit the language discards all of them. As a result, the frame
  // sentence and the deliverables sentence either both use plan titles or both use defaults.
  if (!all_fit(service_texts, code)) services.clear();
  // Only the first four services are listed. With six areas the result is "1) ...; 2) ...; 3) ...;
  // 4) ..." and the last two are left out.
  const std::string service_list =
      services.empty() ? IMPACT_DEFAULT_SERVICE_LIST.in(code) : numbered_list(services, 4, "; ");

  std::vector<std::string> phases = impact_summary_phase_titles(plan);
  if (!all_fit(phases, code)) phases.clear();
  // A phase list that fails the language check is replaced by the five-step default, independently
  // of whether the services were kept.
  const std::string phase_list = phases.empty() ? IMPACT_DEFAULT_PHASE_LIST.in(code) : numbered_list(phases, 5, ", ");

  // This choice is keyed on services, not phases. With plan services, up to four unnumbered titles
  // close the parenthesis, for example "(A; B; C; D).". With default services the sentence has no
  // parenthesis.
  const std::string deliverables = services.empty() ? IMPACT_DELIVERABLES_DEFAULT.in(code)
                                                    : IMPACT_DELIVERABLES_OPENING.in(code) +
                                                          joined(services, 4, "; ") + ").";

  // The phase list is followed directly by ". ", which is why impact_summary_phase_titles strips
  // trailing periods. The service list gets its closing "." here as well. The four paragraphs are
  // then normalized and filtered by summary_section.
  return summary_section(code, {IMPACT_OPENING.in(code) + " " + IMPACT_FRAME_LEAD.in(code) + service_list + ".",
                                IMPACT_METHOD.in(code),
                                IMPACT_CHAIN_LEAD.in(code) + phase_list + ". " + IMPACT_CHAIN_CLOSING.in(code),
                                IMPACT_REPORT.in(code) + " " + IMPACT_OUTPUTS_LEAD.in(code) + deliverables});
}

std::optional<OfferSection> build_survey_summary_section_from_plan(const ProcurementBrief& brief,
                                                                   const OfferPlan& plan, std::string_view language) {
  // The fixed texts below describe one survey topic, so this gate uses
  // is_liberal_adult_education_survey rather than the case selection used by the impact builder.
  if (!is_liberal_adult_education_survey(brief)) return std::nullopt;
  const std::string code = normalize_language_code(language);
  // decision_makers switches clauses in every language version. structural only changes the last
  // paragraph of the fallback version at the end.
  const SurveySignalMap signals = survey_research_signal_map(brief);
  std::vector<std::string> phases = survey_summary_phase_titles(plan);
  if (!all_fit(phases, code)) phases.clear();
  std::string subcontracting = survey_subcontracting_summary_sentence(plan, code);
  // A non-empty sentence gets a leading blank so it can follow the previous sentence of the
  // methods paragraph directly; an empty one adds nothing.
  if (!subcontracting.empty()) subcontracting = " " + subcontracting;
  // With plan phases, the lead is followed by at most five numbered titles, joined with ", " for
  // fi and "; " otherwise. For example, titles {"A", "B."} give lead + "1) A, 2) B.". with_period
  // then adds no second period, because survey titles keep their trailing one.
  const std::string phase_paragraph =
      phases.empty() ? SURVEY_NO_PHASES.in(code)
                     : with_period(SURVEY_PHASES_LEAD.in(code) + numbered_list(phases, 5, code == "fi" ? ", " : "; "));

  // en and sv get their own fixed paragraphs. Every other normalized code falls through to the
  // version at the end.
  if (code == "en") {
    // Wrapping the first literal in std::string makes the + chain concatenate strings rather than
    // add pointers.
    return summary_section(
        code,
        {std::string("The object of the assignment is to produce an up-to-date and analytically robust picture of how "
                     "well the opportunities of liberal adult education are known in Finland. The study covers age, "
                     "education and language groups and other specific groups and examines regional and "
                     "language-based differences") +
             (signals.decision_makers ? " as well as the visibility of liberal adult education and its "
                                        "institutions among political decision-makers."
                                      : "."),
         std::string("The service rests on three complementary data-collection methods: a panel survey that "
                     "simulates the population structure, targeted stakeholder interviews") +
             (signals.decision_makers ? " and a dedicated decision-maker survey." : " and other targeted "
                                                                                    "complementary evidence.") +
             subcontracting +
             " Quantitative and qualitative evidence is interpreted in one analytical frame, so that the level of "
             "awareness, the barriers and the development needs can be explained and not only described.",
         phase_paragraph,
         "As the key output, the client receives a written analysis of the level of awareness, regional and "
         "language-based differences and barriers to participation, together with a recommendation package that "
         "separates short-term communication and accessibility actions from structural, legislative and economic "
         "measures."});
  }
  if (code == "sv") {
    return summary_section(
        code,
        {std::string("Uppdraget syftar till att ge en aktuell och analytiskt hallbar bild av hur val mojligheterna "
                     "inom det fria bildningsarbetet ar kanda i Finland. Studien omfattar olika alders-, "
                     "utbildnings- och sprakgrupper samt andra sarskilda grupper och granskar regionala och "
                     "sprakliga skillnader") +
             (signals.decision_makers ? " samt synligheten for det fria bildningsarbetet och dess laroanstalter "
                                        "bland politiska beslutsfattare."
                                      : "."),
         std::string("Tjansten bygger pa tre kompletterande datainsamlingsmetoder: en panelenkat som simulerar "
                     "befolkningsstrukturen, riktade intervjuer med aktorer") +
             (signals.decision_makers ? " och en separat enkät till beslutsfattare."
                                      : " och annan riktad kompletterande evidens.") +
             subcontracting +
             " Kvantitativt och kvalitativt underlag tolkas i en gemensam analysram, sa att kannedomens niva, "
             "hindren och utvecklingsbehoven kan forklaras och inte enbart beskrivas.",
         phase_paragraph,
         "Som central leverans far bestallaren en skriftlig analys av kannedomens niva, de regionala och sprakliga "
         "skillnaderna och hindren for deltagande, tillsammans med ett rekommendationspaket som skiljer kortsiktiga "
         "kommunikations- och tillganglighetsatgarder fran strukturella, lagstiftningsmassiga och ekonomiska "
         "atgarder."});
  }
  // This fallback version is the only one whose final paragraph also depends on
  // signals.structural.
  return summary_section(
      code,
      {std::string("Hankinnan kohteena on selvitys, jonka tarkoituksena on tuottaa ajantasainen ja kattava kuva vapaan "
                   "sivistystyön mahdollisuuksien tunnettuudesta Suomessa. ") +
           "Selvitys kattaa eri ikä-, koulutus- ja kieliryhmät sekä muut erityisryhmät, ja siinä tarkastellaan "
           "alueellisia ja kielikohtaisia eroja" +
           (signals.decision_makers ? " sekä vapaan sivistystyön ja sen oppilaitosten tunnettuutta poliittisten "
                                      "päätöksentekijöiden keskuudessa."
                                    : "."),
       std::string("Palvelun sisältö rakentuu kolmen toisiaan täydentävän tiedonkeruumenetelmän varaan: "
                   "väestörakennetta simuloiva paneelikysely, kohdennetut toimijahaastattelut") +
           (signals.decision_makers ? " sekä poliittisille päättäjille suunnattu erillinen kysely."
                                    : " sekä muu tulkintaa syventävä täydentävä tiedonkeruu.") +
           subcontracting +
           " Määrällinen ja laadullinen aineisto kootaan yhteiseen analyysikehikkoon, jotta tunnettuuden taso, "
           "hakeutumisen esteet ja kehittämistarpeet voidaan selittää eikä vain kuvata.",
       phase_paragraph,
       std::string("Keskeisenä tuotoksena tilaaja saa kirjallisen analyysin tunnettuuden tasosta, alueellisista ja "
                   "kielikohtaisista eroista, koulutukseen hakeutumisen esteistä") +
           (signals.decision_makers ? " sekä päätöksentekijöiden näkemyksistä." : ".") +
           " Lisäksi raportti sisältää priorisoidut viestinnälliset ja saavutettavuutta parantavat kehittämistoimet" +
           (signals.structural ? " sekä erikseen jäsennetyt lainsäädännölliset, rakenteelliset ja taloudelliset "
                                 "jatkotoimet."
                               : " sekä pidemmän aikavälin jatkotoimet.")});
}

std::optional<OfferSection> build_summary_section_from_plan(const ProcurementBrief& brief, const OfferPlan& plan,
                                                            std::string_view language) {
  // Impact is tried first, so a brief that passes both gates gets the impact summary. nullopt is
  // returned only when neither builder applies.
  if (auto impact = build_impact_summary_section_from_plan(brief, plan, language)) return impact;
  return build_survey_summary_section_from_plan(brief, plan, language);
}

// Only non-empty paragraphs count toward the three taken, so blank paragraphs do not use up a
// slot. Each taken paragraph contributes first_sentence of its normalized text, prefixed with a
// blank. The final normalize_whitespace pass tidies the joined result.
std::string summary_excerpt_from_section(const OfferSection& section) {
  std::string out;
  size_t taken = 0;
  for (const std::string& paragraph : section.paragraphs) {
    if (taken == 3) break;
    const std::string text = normalize_whitespace(paragraph);
    if (text.empty()) continue;
    ++taken;
    out += " " + first_sentence(text);
  }
  return normalize_whitespace(out);
}

}  // namespace quor
