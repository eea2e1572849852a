// The method references layer: a visible methodological footing for the
// offer without asking the model. Signal words in the payload, the brief and
// the plan pick sources from a small curated list of evaluation and
// research-method references; the methods chapter gains one paragraph that
// names the principles behind them, and a fresh reference list with their
// citations replaces any earlier one.
//
// Pure functions of their arguments. Running the layer twice gives the same
// payload as running it once.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

struct CuratedReferenceSource {
  std::string_view id;
  std::string_view citation;
  // Lower-case words or phrases that select the source; empty slots unused.
  std::array<std::string_view, 8> signals;
};

// One clause per source and language, in the order the method paragraph
// lists them. Two sources have no clause.
struct MethodReferencePhrase {
  std::string_view id;
  std::string_view en;
  std::string_view sv;
  std::string_view fi;
};

// The curated sources, in selection order, and the method clauses.
inline constexpr std::array<CuratedReferenceSource, 9> CURATED_REFERENCE_SOURCES = {{
    {"oecd_dac_2019",
     "OECD (2019). Better Criteria for Better Evaluation: Revised Evaluation Criteria Definitions and Principles "
     "for Use. OECD/DAC Network on Development Evaluation. https://www.oecd.org/dac/evaluation/",
     {"arviointi", "arvioinnin", "arvioida", "vaikutus", "vaikuttavuus", "tuloksellisuus", "evaluation", "impact"}},
    {"utilization_focused_evaluation",
     "Patton, M. Q. (2008). Utilization-Focused Evaluation (4th ed.). Thousand Oaks, CA: SAGE.",
     {"hyödynnettävyys", "käyttökelpoisuus", "päätöksenteon", "suositus", "johtopäätös", "evaluation"}},
    {"tailored_design_surveys",
     "Dillman, D. A., Smyth, J. D. & Christian, L. M. (2014). Internet, Phone, Mail, and Mixed-Mode Surveys: "
     "The Tailored Design Method (4th ed.). Hoboken, NJ: Wiley.",
     {"kysely", "paneeli", "otanta", "otos", "vastaajakato", "vastausprosentti", "survey", "sample"}},
    {"tilastokeskus_statfin",
     "Tilastokeskus. StatFin-tietokanta. Helsinki: Tilastokeskus. https://pxdata.stat.fi/PxWeb/pxweb/fi/StatFin/",
     {"tilasto", "tilastollinen", "väestö", "väestöryhmä", "alueellinen", "maakunta", "kunta", "statfin"}},
    {"mixed_methods_design",
     "Creswell, J. W. & Plano Clark, V. L. (2018). Designing and Conducting Mixed Methods Research (3rd ed.). "
     "Thousand Oaks, CA: SAGE.",
     {"monimenetelmä", "mixed methods", "triangulaatio", "kysely", "haastattelu", "määrällinen", "laadullinen"}},
    {"content_analysis_methodology",
     "Krippendorff, K. (2018). Content Analysis: An Introduction to Its Methodology (4th ed.). Thousand Oaks, CA: "
     "SAGE.",
     {"sisällönanalyysi", "teemoittelu", "koodaus", "haastattelu", "dokumenttianalyysi", "aineistolähtöinen"}},
    {"contribution_analysis",
     "Mayne, J. (2008). Contribution Analysis: An Approach to Exploring Cause and Effect. ILAC Brief 16. Rome: "
     "Institutional Learning and Change Initiative.",
     {"kontribuutio", "vaikutusketju", "muutosteoria", "kausaali", "vaikutusmekanismi", "cause and effect"}},
    {"realistic_evaluation",
     "Pawson, R. & Tilley, N. (1997). Realistic Evaluation. London: SAGE.",
     {"realistinen", "mekanismi", "konteksti", "vaikutusmekanismi", "toimintalogiikka"}},
    {"case_study_research",
     "Yin, R. K. (2018). Case Study Research and Applications: Design and Methods (6th ed.). Thousand Oaks, CA: "
     "SAGE.",
     {"tapaustutkimus", "case", "vertailu", "verrokki", "benchmark", "toimintamalli"}},
}};

inline constexpr std::array<MethodReferencePhrase, 7> METHOD_REFERENCE_PHRASES = {{
    {"tailored_design_surveys",
     "survey and sampling choices follow Tailored Design Method principles to control coverage, non-response and "
     "question clarity",
     "enkät- och urvalsval planeras enligt Tailored Design Method-principer för att hantera täckning, bortfall och "
     "frågornas tydlighet",
     "kysely- ja otantaratkaisut suunnitellaan Tailored Design Method -periaatteiden mukaisesti vastauskadon, "
     "kohderyhmäpeiton ja kysymysten selkeyden hallitsemiseksi"},
    {"mixed_methods_design", "quantitative and qualitative evidence is combined through a mixed-methods design",
     "kvantitativa och kvalitativa underlag kombineras genom en mixed methods-design",
     "määrällinen ja laadullinen aineisto yhdistetään monimenetelmällisen tutkimusasetelman periaatteilla"},
    {"content_analysis_methodology", "interview and document material is coded using content analysis principles",
     "intervju- och dokumentmaterial kodas med stöd av principer för innehållsanalys",
     "haastattelu- ja dokumenttiaineisto koodataan sisällönanalyysin periaatteita hyödyntäen"},
    {"oecd_dac_2019",
     "evaluation questions are interpreted against established relevance, coherence, effectiveness and impact "
     "criteria",
     "utvärderingsfrågor tolkas mot etablerade kriterier för relevans, koherens, effektivitet och genomslag",
     "arviointikysymykset suhteutetaan vakiintuneisiin relevanssin, johdonmukaisuuden, tuloksellisuuden ja "
     "vaikuttavuuden arviointikriteereihin"},
    {"contribution_analysis",
     "effect pathways distinguish observed change, plausible contribution and alternative explanations",
     "effektkedjor skiljer mellan observerad förändring, rimligt bidrag och alternativa förklaringar",
     "vaikutusketjujen tulkinnassa erotetaan havaittu muutos, toimeksiannon uskottava kontribuutio ja "
     "vaihtoehtoiset selitykset"},
    {"realistic_evaluation", "context-mechanism-outcome reasoning is used when interpreting why results arise",
     "tolkningen beaktar relationen mellan kontext, mekanism och resultat",
     "tulkinnassa huomioidaan kontekstin, mekanismin ja lopputuloksen välinen suhde"},
    {"case_study_research", "case comparisons are structured with explicit units of analysis and comparable evidence",
     "falljämförelser struktureras med tydliga analysenheter och jämförbara belägg",
     "tapaus- ja vertailuasetelmat jäsennetään selkeiden analyysiyksiköiden ja vertailukelpoisen aineiston varaan"},
}};

// The paragraph openings that mark a methods chapter as already referenced.
inline constexpr std::array<std::string_view, 3> METHOD_REFERENCE_MARKERS = {
    "Menetelmävalintojen teoreettinen perusta", "The theoretical basis for the methodological choices",
    "Den teoretiska grunden för metodvalen"};

// "References" (en), "Källor" (sv), "Lähteet" (any other code).
std::string reference_section_title(std::string_view language);
// "Lähteet", "References", "Källor" (also without the Nordic letters), bare
// or after a chapter number ("7. Lähteet", "8 References").
bool is_reference_section_title(std::string_view title);

// Depth first, records in field order, lists in order: every non-blank text
// (whitespace-normalized) until `out` holds `limit` fragments.
void collect_reference_signal_fragments(const Json& value, std::vector<std::string>& out, size_t limit = 180);
// The fragments of the payload, then the brief, then the plan (180 in all),
// joined, lower-cased and cut to 60000 characters.
std::string reference_signal_text(const Json& payload, const Json& procurement_brief, const Json& offer_plan);

// The sources whose signals occur in the signal text (at most 8).
std::vector<CuratedReferenceSource> select_curated_references(const Json& payload, const Json& procurement_brief,
                                                              const Json& offer_plan, std::string_view language);

// The clauses of the selected sources, in phrase order, at most 5.
std::vector<std::string> method_reference_phrases(const std::vector<CuratedReferenceSource>& selected,
                                                  std::string_view language);
// The method paragraph; empty when no selected source has a clause.
std::string build_method_reference_paragraph(const std::vector<CuratedReferenceSource>& selected,
                                             std::string_view language);

// (payload, notes): the method paragraph appended to the first methods
// section (once), every reference list replaced by a new one at the end,
// sections sorted; the note "Kuratoitu lähdekerros lisättiin (<n>
// lähdettä).". Nothing selected: the payload unchanged and no notes.
std::pair<Json, std::vector<std::string>> add_reference_layer(const Json& payload, const Json& procurement_brief,
                                                              const Json& offer_plan, std::string_view language);

}  // namespace quor
