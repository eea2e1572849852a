/*
 * Builds the context chapter for the liberal adult education survey. context_flags scans the
 * brief's text once for three groups of word stems. The resulting flags go to one of three
 * per-language builders, and each builder returns four paragraphs in which a few clauses are
 * switched on or chosen by the flags. build_context_section_from_brief picks the builder from the
 * normalized language code, sets the localized title, and returns the section through
 * compact_section_for_work_plan together with the brief.
 */
#include "offer/composition/context_section.h"

#include <string>
#include <vector>

#include "offer/composition/work_plan_sections.h"
#include "offer/planning/case_profiles.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Clause switches derived once per brief. All start false, so a brief with no matching text gets
// the plainer phrasings in every language.
struct ContextFlags {
  // Adds the participation-barrier clause to the third paragraph.
  bool barriers = false;
  // Chooses the fourth paragraph's closing sentence about legislative, structural or economic
  // preparation over the one contrasting quick actions with longer preparation.
  bool structural = false;
  // Chooses the fourth paragraph's working-group sentence over the generic strategic-choices
  // sentence.
  bool working_group = false;
};

// Joins the procurement object, background, scope items, goals and source-map texts with single
// spaces, so the end of one field cannot fuse with the start of the next and form or hide a stem.
// The whole text is lowercased and normalized before any match.
ContextFlags context_flags(const ProcurementBrief& brief) {
  std::string text = brief.procurement_object + " " + brief.background;
  for (const std::string& item : brief.service_scope_items) text += " " + item;
  for (const std::string& goal : brief.client_goals) text += " " + goal;
  for (const SourceMapEntry& entry : brief.source_map) text += " " + entry.text;
  text = lower_normalized(text);
  ContextFlags flags;
  // Any one of the three stems is enough. Matching is by substring, so a stem inside a longer word
  // also counts.
  flags.barriers = contains(text, "este") || contains(text, "hakeutumi") || contains(text, "saavutettavu");
  // All three stems must appear somewhere in the joined text, not necessarily near each other. A
  // brief with only two of them leaves structural false, and the fourth paragraph then ends with
  // the quick-versus-longer sentence.
  flags.structural = contains(text, "lainsäädännöll") && contains(text, "rakenteell") && contains(text, "taloudell");
  flags.working_group = contains(text, "tulevaisuustyöryhm");
  return flags;
}

// Each language builder returns exactly four paragraphs in the same order, so the flags touch the
// same positions in every language. The third paragraph gains a clause and the fourth takes one of
// two middle sentences and one of two closing sentences.
std::vector<std::string> finnish_paragraphs(const ContextFlags& flags) {
  return {
      "Selvityksen taustalla on tilaajan tarve saada nykyistä täsmällisempi kuva siitä, miten hyvin vapaan "
      "sivistystyön mahdollisuudet tunnetaan eri väestöryhmissä ja miten tunnettuus eroaa alueiden, kieliryhmien ja "
      "päätöksenteon tasojen välillä. Keskeinen kysymys on, missä tunnettuus on riittävällä tasolla, missä se jää "
      "heikoksi ja keitä nykyiset tieto- ja palvelurakenteet eivät tavoita.",
      "Toimintaympäristö tekee toimeksiannosta vaativan, sillä vapaa sivistystyö ei ole yksi yhtenäinen palvelu "
      "vaan useiden oppilaitosmuotojen, sisältöjen ja alueellisten käytäntöjen kokonaisuus. Siksi tunnettuutta on "
      "tarkasteltava eriytetysti kohderyhmän, saavutettavuuden ja koetun merkityksellisyyden mukaan.",
      std::string("Tunnettuus tarkoittaa tässä enemmän kuin käsitteen tunnistamista. Tarkasteltavana on myös se, "
                  "millaiset tiedolliset, ") +
          (flags.barriers ? "osallistumista estävät, " : "") +
          "kielelliset, saavutettavuuteen liittyvät ja käytännölliset tekijät ratkaisevat, kokevatko ihmiset "
          "mahdollisuudet itselleen tarkoitetuiksi. Luku luo pohjan myöhemmälle kohderyhmäanalyysille sekä "
          "nopeiden ja pidemmän aikavälin toimien erottelulle.",
      std::string("Selvityksen tuloksilla on suora yhteys tilaajan myöhempään valmisteluun ja päätöksentekoon. ") +
          (flags.working_group
               ? "Ne tukevat vapaan sivistystyön tulevaisuustyöryhmän työtä sekä sitä, miten kentän tunnettuutta, "
                 "saavutettavuutta ja vaikuttavuutta vahvistetaan tulevina vuosina. "
               : "Ne tukevat seuraavia strategisia ratkaisuja, joilla tunnettuutta, saavutettavuutta ja palvelujen "
                 "käyttöä pyritään vahvistamaan tulevina vuosina. ") +
          (flags.structural
               ? "Juuri tästä syystä selvityksen on pystyttävä erottamaan viestinnälliset kehittämistoimet niistä "
                 "ratkaisuista, jotka edellyttävät lainsäädännöllistä, rakenteellista tai taloudellista valmistelua."
               : "Juuri tästä syystä selvityksen on pystyttävä erottamaan toisistaan nopeasti käynnistettävät toimet "
                 "ja sellaiset ratkaisut, jotka vaativat pidempää rakenteellista valmistelua."),
  };
}

// Mirrors the Finnish builder paragraph for paragraph, with the same flag positions.
std::vector<std::string> english_paragraphs(const ContextFlags& flags) {
  return {
      "The assignment sits in a policy environment where the client needs a much sharper picture of how well the "
      "opportunities of liberal adult education are known in different population groups and how awareness "
      "differs between regions and language groups. The key question is where awareness is sufficient, where it "
      "is weak and whom the present information and service structures fail to reach.",
      "The operating environment is demanding, because liberal adult education is not one uniform service but a "
      "field of several institution types, contents and regional practices. Awareness must therefore be examined "
      "separately by target group, accessibility and perceived relevance.",
      std::string("Awareness here means more than recognising the term. The study also examines what kinds of "
                  "information deficits, ") +
          (flags.barriers ? "participation barriers, " : "") +
          "linguistic, accessibility-related and practical factors decide whether people see the opportunities as "
          "meant for them.",
      std::string("The findings therefore support both immediate development actions and longer-term preparation. ") +
          (flags.working_group
               ? "They support the work of the future working group on liberal adult education and the way the "
                 "field's awareness, accessibility and impact are strengthened in the coming years. "
               : "They support the strategic choices through which awareness, accessibility and the use of the "
                 "services are to be strengthened in the coming years. ") +
          (flags.structural
               ? "For this reason the study must separate communication-related development actions from solutions "
                 "that require legislative, structural or economic preparation."
               : "For this reason the study must separate actions that can be launched quickly from solutions that "
                 "need longer structural preparation."),
  };
}

// Mirrors the Finnish builder paragraph for paragraph, with the same flag positions.
std::vector<std::string> swedish_paragraphs(const ContextFlags& flags) {
  return {
      "Uppdraget placerar sig i en verksamhetsmiljo dar bestallaren behover en betydligt skarpare bild av hur val "
      "mojligheterna inom det fria bildningsarbetet ar kanda i olika befolkningsgrupper och hur kannedomen skiljer "
      "sig mellan regioner och sprakgrupper. Den centrala fragan ar var kannedomen ar tillracklig, var den ar svag "
      "och vilka de nuvarande informations- och servicestrukturerna inte nar.",
      "Verksamhetsmiljon ar kravande eftersom det fria bildningsarbetet inte ar en enhetlig tjanst utan en helhet "
      "av flera typer av laroanstalter, innehall och regionala arbetssatt. Darfor maste kannedomen granskas "
      "separat efter malgrupp, tillganglighet och upplevd relevans.",
      std::string("Kannedom betyder har mer an att kanna igen begreppet. Studien granskar ocksa vilka "
                  "informationsbrister, ") +
          (flags.barriers ? "deltagandehinder, " : "") +
          "sprakliga, tillganglighetsrelaterade och praktiska faktorer som avgor om manniskor upplever "
          "mojligheterna som avsedda for dem.",
      std::string("Resultaten stoder darfor bade omedelbara utvecklingsatgarder och langsiktig beredning. ") +
          (flags.working_group
               ? "De stoder arbetet i framtidsarbetsgruppen for det fria bildningsarbetet och hur faltets "
                 "kannedom, tillganglighet och genomslag starks under de kommande aren. "
               : "De stoder de strategiska beslut genom vilka kannedomen, tillgangligheten och anvandningen av "
                 "tjansterna ska starkas under de kommande aren. ") +
          (flags.structural
               ? "Darfor maste studien kunna skilja kommunikativa utvecklingsatgarder fran losningar som kraver "
                 "lagstiftningsmassig, strukturell eller ekonomisk beredning."
               : "Darfor maste studien kunna skilja atgarder som kan inledas snabbt fran losningar som kraver "
                 "langre strukturell beredning."),
  };
}

}  // namespace

std::optional<OfferSection> build_context_section_from_brief(const ProcurementBrief& brief, const OfferPlan&,
                                                             std::string_view language) {
  // Any brief that is_liberal_adult_education_survey rejects gets nullopt before its text is
  // scanned.
  if (!is_liberal_adult_education_survey(brief)) return std::nullopt;
  const std::string code = normalize_language_code(language);
  const ContextFlags flags = context_flags(brief);
  OfferSection section;
  section.title = section_title(code, "2.1.context");
  // Only "en" and "sv" select another builder. Every other code gets the Finnish paragraphs, while
  // the title is still looked up with that same code.
  section.paragraphs = code == "en"   ? english_paragraphs(flags)
                       : code == "sv" ? swedish_paragraphs(flags)
                                      : finnish_paragraphs(flags);
  // Callers receive what compact_section_for_work_plan returns for this section and brief, not
  // necessarily the paragraphs exactly as built.
  return compact_section_for_work_plan(section, &brief);
}

}  // namespace quor
