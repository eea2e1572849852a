/*
 * Builds the paragraph for each service area of the service-decomposition chapter, with one
 * builder for each tender case: survey, service assessment, impact assessment, generic assessment,
 * and a general scope-and-result form. Every builder normalizes the language code and picks a
 * heading. For any code other than "fi" it writes the opening plus a short template, and
 * area_heading may put "Service area N" / "Delomrade N" in place of a Finnish heading. For Finnish
 * it adds fixed themed sentences, chosen by keyword tests on lower-cased area texts, where the
 * first matching test wins. All output goes through join_sentences, so optional sentences that
 * come back empty leave no gap.
 */
#include "offer/planning/service_area_paragraphs.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "offer/analysis/brief_items.h"
#include "offer/planning/case_profiles.h"
#include "offer/planning/service_decomposition.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// Returns true at the first word found as a substring, and false for an empty list. Callers
// lower-case the text first, so the listed stems are lower-case.
bool has_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto word : words) {
    if (contains(text, word)) return true;
  }
  return false;
}

// Strips every trailing period after whitespace normalization, then trims the result.
std::string without_final_period(std::string_view text) {
  std::string out = normalize_whitespace(text);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return trim(out);
}

// The sentences joined with single blanks, empty ones left out.
std::string join_sentences(const std::vector<std::string>& sentences) {
  // Each sentence is whitespace-normalized before joining. This also collapses double blanks
  // inside template strings, such as the one left when an empty description is spliced into the
  // impact fallback. Empty sentences are skipped, so an optional sentence like the impact detail
  // sentence adds nothing when unset.
  std::string out;
  for (const std::string& sentence : sentences) {
    const std::string text = normalize_whitespace(sentence);
    if (text.empty()) continue;
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

// The heading as it can stand in the language: itself, or in English and
// Swedish "Service area N" / "Delomrade N" when it or the area's own texts
// read as Finnish (a one-word heading alone says too little).
struct AreaHeading {
  // Used right after the position marker, so it can start with a capital, e.g. "Service area 2".
  std::string opening;  // as written after "N) "
  // Used mid-sentence, so the English fallback is the lower-case phrase "the service area" rather
  // than a numbered label.
  std::string inner;    // inside a sentence
};

// The heading is kept only when it is non-empty and the heading, title and description together
// fit the offer language. Testing all three texts means a short heading is judged with more
// context. Otherwise "en" and "sv" get numbered replacements. Any other code returns the heading
// unchanged, possibly empty. Example: heading "Kuntien vertailu" in an English offer at position 3
// fails the check and becomes "Service area 3", with inner "the service area".
AreaHeading area_heading(std::string_view heading_in, const ServiceArea& area, int position, std::string_view code) {
  const std::string heading = normalize_whitespace(heading_in);
  if (!heading.empty() && fits_offer_language(heading + " " + area.title + " " + area.description, code)) {
    return {heading, heading};
  }
  if (code == "en") return {"Service area " + std::to_string(position), "the service area"};
  if (code == "sv") return {"Delomrade " + std::to_string(position), "delomradet"};
  return {heading, heading};
}

// Example: position 2 and heading "Kuntien vertailu" give the fragment "2) Kuntien vertailu",
// which sentence_from_fragment turns into the opening sentence.
std::string opening_sentence(int position, std::string_view heading) {
  return sentence_from_fragment(std::to_string(position) + ") " + std::string(heading));
}

using Three = std::array<std::string_view, 3>;

// The text is the lower-cased heading plus description. Tests run in order and the first hit picks
// all three sentences. For example, a text containing both "viestintä" and "este" gets the
// communication set. The bare stem "este" matches any word containing it, and only texts that
// matched none of the earlier tests reach it.
Three survey_theme_sentences(std::string_view text) {
  if (contains(text, "päätöksentekij")) {
    return {"Tässä osa-alueessa tarkastellaan, millainen kuva vapaan sivistystyön merkityksestä ja "
            "toimintamuodoista poliittisilla päätöksentekijöillä on.",
            "Painopiste on siinä, missä päätöksentekijöiden tietopohja on vahva ja missä se jää ohueksi tai "
            "sattumanvaraiseksi.",
            "Tilaaja saa tästä osa-alueesta analyysin päätöksentekijöiden tunnettuudesta, näkemyksistä ja "
            "tiedontarpeista."};
  }
  // Any one of the three stems is enough; they need not all appear.
  if (has_any(text, {"lainsäädännöll", "rakenteell", "taloudell"})) {
    return {"Tässä osa-alueessa tarkastellaan, millaisilla lainsäädännöllisillä, rakenteellisilla ja "
            "taloudellisilla ratkaisuilla tunnettuutta voidaan vahvistaa pitkällä aikavälillä.",
            "Tavoitteena on erottaa nopeasti käyttöön otettavat viestinnälliset keinot niistä ratkaisuista, jotka "
            "edellyttävät erillistä valmistelua.",
            "Tilaaja saa jäsennetyn näkemyksen vaihtoehdoista, niiden vaikutuslogiikasta ja "
            "etenemisjärjestyksestä."};
  }
  if (has_any(text, {"viestintä", "saavutettavu", "toimet"})) {
    return {"Tässä osa-alueessa selvityksen havainnot muunnetaan kohderyhmäkohtaisiksi viestintä- ja "
            "saavutettavuustoimiksi.",
            "Painopiste on niissä toimissa, jotka voidaan käynnistää nopeasti ja joiden vaikutus näkyy jo lyhyellä "
            "aikavälillä.",
            "Tilaaja saa priorisoidun toimenpidekokonaisuuden, jossa kunkin toimen vaikuttavuus ja "
            "kustannustehokkuus on perusteltu."};
  }
  if (contains(text, "este")) {
    return {"Tässä osa-alueessa tunnistetaan, millaiset tiedolliset, käytännölliset, kielelliset tai "
            "saavutettavuuteen liittyvät tekijät estävät koulutukseen hakeutumista.",
            "Tarkastelussa erotetaan esteiden eri lajit toisistaan, jotta kehittämistoimet voidaan kohdistaa "
            "oikein.",
            "Tilaaja saa jäsennetyn kuvan keskeisistä pullonkauloista ja siitä, mihin toimet kannattaa kohdistaa "
            "ensin."};
  }
  if (has_any(text, {"alueell", "kielikoht"})) {
    return {"Tässä osa-alueessa tarkastellaan, miten tunnettuus vaihtelee alueiden ja kieliryhmien välillä.",
            "Tavoitteena on tehdä näkyväksi, ovatko havaitut erot satunnaisia vai järjestelmällisiä.",
            "Tilaaja saa vertailukelpoisen analyysin alueellisista ja kielikohtaisista eroista sekä niiden "
            "taustatekijöistä."};
  }
  // Reached when no stem matched, including for an empty text, so every survey area gets three
  // themed sentences.
  return {"Tässä osa-alueessa muodostetaan väestöryhmittäinen peruskuva siitä, miten hyvin vapaan "
          "sivistystyön mahdollisuudet tunnetaan eri ikä-, koulutus- ja kieliryhmissä.",
          "Painopiste on perusjakauman tunnistamisessa, jotta myöhemmät ryhmävertailut ja kehittämistoimet "
          "rakentuvat luotettavalle pohjalle.",
          "Tilaaja saa analyysin tunnettuuden tasosta ja ryhmien välisistä eroista selvityksen empiiriseksi "
          "lähtökohdaksi."};
}

// Five theme sentences of an impact area: two before the detail sentence,
// three after it.
struct ImpactTheme {
  // The impact paragraph places sentences 0 and 1 before the optional detail sentence and
  // sentences 2 to 4 after it.
  std::array<std::string, 5> sentences;
};

// The text is the lower-cased heading, description and detail; the original-case description is
// used only by the fallback. Themes are tested in order: crisis, welfare, vitality, economy. A
// text naming both "huoltovarmu" and "kriisiajan" therefore gets the crisis set.
ImpactTheme impact_theme(std::string_view text, const std::string& description) {
  if (has_any(text, {"kriisiajan", "poikkeusolo", "häiriötilan", "suuronnettomu"})) {
    return {{"Tässä osa-alueessa arvioidaan, miten muutokset vaikuttavat alueen kykyyn vastata häiriötilanteisiin, "
             "suuronnettomuuksiin ja poikkeusoloihin.",
             "Tarkastelu kohdistuu päivystys- ja hoitokapasiteetin jatkuvuuteen sekä riippuvuuteen yksittäisistä "
             "toimipisteistä, henkilöstöstä tai siirtoketjuista.",
             "Samalla eritellään, näkyykö vaikutus vasteajoissa, hoitoketjuissa, henkilöstön riittävyydessä vai "
             "logistiikassa.",
             "Arviointi erottaa normaaliajan tehokkuuden kriisiajan toimintakyvystä.",
             "Näin päätöksenteon pohjaksi saadaan perusteltu kuva vaikutuksista turvallisuuteen, hoitovalmiuteen ja "
             "huoltovarmuuteen."}};
  }
  if (has_any(text, {"huoltovarmu", "toimintakyky", "saavutettavu", "tervey"})) {
    return {{"Tässä osa-alueessa arvioidaan, miten muutokset vaikuttavat palvelujen saavutettavuuteen, väestön "
             "toimintakykyyn, terveyteen ja arjen huoltovarmuuteen.",
             "Tarkastelu kohdistuu siihen, miten palvelujen saatavuus, matkaetäisyydet ja hoidon jatkuvuus muuttuvat "
             "eri väestöryhmissä ja kunnissa.",
             "Arviointi tarkentaa myös, näkyykö vaikutus paikallisina palveluaukkoina vai kasvavina terveyseroina.",
             "Arvioinnissa tehdään näkyväksi vaikutukset haavoittuvassa asemassa oleviin ryhmiin.",
             "Tämän osa-alueen perusteella tilaaja voi arvioida, tuoko muutos vain järjestelmätason tehokkuutta vai "
             "pysyviä hyvinvointivaikutuksia."}};
  }
  if (has_any(text, {"elinvoima", "muuttoliike", "investoint", "vetovoima", "yritystoiminta", "väestökehity"})) {
    return {{"Tässä osa-alueessa arvioidaan, miten muutokset vaikuttavat alueen elinvoimaan, vetovoimaan, "
             "muuttoliikkeeseen ja investointikykyyn.",
             "Tarkastelu erottaa välittömät mainevaikutukset pitkän aikavälin väestö- ja investointivaikutuksista.",
             "Arvioinnissa puretaan myös vaikutuskanavat: työvoiman saatavuus, kasvu, palvelukuva, "
             "sijoittumispäätökset ja lykkääntyvät investoinnit.",
             "Analyysi tekee näkyväksi, mitkä vaikutuksista ovat symbolisia ja mitkä konkreettisia.",
             "Näin tilaaja saa päätöksentekonsa tueksi kuvan alueen pitkän aikavälin kehityspohjasta ja "
             "tarvittavista vastatoimista."}};
  }
  if (has_any(text, {"talous", "työllisy", "kerrannaisvaikut"})) {
    return {{"Tässä osa-alueessa arvioidaan, millaisia suoria ja välillisiä talous- ja työllisyysvaikutuksia "
             "muutoksilla on.",
             "Tarkastelu kattaa aluetalouden kokonaisuuden, työpaikat, yritystoiminnan edellytykset ja "
             "kerrannaisvaikutukset.",
             "Samalla eritellään, missä vaikutukset syntyvät: henkilöstössä, hankintaketjuissa, asiakasvirroissa ja "
             "investointiodotuksissa.",
             "Arviointi erottaa lyhyen aikavälin sopeutumisen pitkän aikavälin rakennemuutoksesta toimialoittain, "
             "kunnittain ja väestöryhmittäin.",
             "Tämän perusteella tilaaja saa arvion vaikutuksista alueen elinvoimaan, työllisyyspohjaan ja julkiseen "
             "talouteen."}};
  }
  // The fallback embeds the description with its final periods removed and its first letter
  // lowered, so it reads as the object of "arvioidaan". An empty description leaves a double
  // blank, which join_sentences later collapses.
  return {{sentence_from_fragment("Tässä osa-alueessa arvioidaan " + lower_initial(without_final_period(description)) +
                                  " osana toimeksiannon kokonaisvaikutuksia"),
           "Tarkastelu kohdistuu siihen, miten muutos välittyy alueelle ja eri toimijaryhmiin.",
           "Samalla tunnistetaan muutokseen liittyvät riskit ja mahdollisuudet.",
           "Arviointi erottaa suorat, välilliset ja pitkän aikavälin vaikutukset.",
           "Näin tilaaja saa osa-alueesta jäsennellyn kokonaiskuvan päätöksenteon tueksi."}};
}

// Detail, deepening and synthesis sentences of a generic assessment area.
Three generic_assessment_sentences(std::string_view text) {
  // Each test needs both stems where two are given. The first matching test decides the detail,
  // deepening and synthesis sentences returned together.
  if (contains(text, "lain säännösten") && contains(text, "vaikut")) {
    return {"Tarkastelussa erotetaan toisistaan säännösten tavoitteet, soveltaminen ja tosiasialliset vaikutukset.",
            "Arvioinnissa syvennytään siihen, miten säännökset ohjaavat menettelyjä, valvontaa, seuraamuksia ja "
            "muutoksenhakua.",
            "Synteesi osoittaa, missä säännösten tavoite, oikeusvaikutus ja käytäntö ovat linjassa ja missä on "
            "muutostarve."};
  }
  if (contains(text, "soveltamiseen") && contains(text, "haaste")) {
    return {"Tarkastelussa tunnistetaan, missä tulkinta, menettelyt tai ohjeistus aiheuttavat vaikeuksia.",
            "Arvioinnissa eritellään, johtuvatko haasteet säännösten sanamuodosta, tulkinnasta, ohjeistuksesta, "
            "alueellisista käytännöistä vai muuttuneesta toimintaympäristöstä.",
            "Synteesi osoittaa, onko korjaus haettava sääntelystä vai toimeenpanosta."};
  }
  if (contains(text, "suojelun toteutumisen")) {
    return {"Tarkastelussa tunnistetaan, missä suojelun tavoitteet toteutuvat ja missä syntyy aukkoja.",
            "Arvioinnissa eritellään tilanteet, joissa tavoitteet törmäävät käytäntöön, resursseihin tai "
            "valvontaan.",
            "Synteesi osoittaa, millaisia korjauspolkuja eri tilanteet edellyttävät."};
  }
  // Any one of the three stems suffices here, unlike generic_assessment_heading, which requires
  // all three.
  if (has_any(text, {"velvollisuuksien", "vastuiden", "tehtävien"})) {
    return {"Tarkastelussa arvioidaan, onko eri toimijoiden välinen työnjako selkeä.",
            "Arvioinnissa jäsennetään, miten toimivalta ja vastuut jakautuvat kuntien, lupa- ja "
            "valvontaviranomaisen, alueellisten elinvoimakeskusten, Museoviraston ja muiden toimijoiden välillä.",
            "Synteesi osoittaa, tarvitaanko vastuunjakoon täsmennyksiä."};
  }
  if (has_any(text, {"rajapinta", "alueidenkäyttölaki", "rakentamislaki"})) {
    return {"Tarkastelussa arvioidaan lakien yhteensovittamista ja niitä rajapintoja, joissa soveltaminen on "
            "epäselvää.",
            "Arvioinnissa syvennytään siihen, toimiiko rajapinta johdonmukaisesti asemakaava-alueella ja sen "
            "ulkopuolella.",
            "Synteesi osoittaa, missä selkeyttämistä tarvitaan sääntelyllä, ohjeistuksella tai lakien selkeämmällä "
            "yhteiskäytöllä."};
  }
  // The default set for texts that matched none of the tests above.
  return {"Tarkastelussa jäsennetään nykytila, keskeiset ongelmakohdat, vaikutukset ja kehittämistarpeet.",
          "Arvioinnissa eritellään, mitkä ongelmista ovat rakenteellisia, mitkä käytäntöihin liittyviä ja mitkä "
          "ratkaistavissa ohjeistuksella.",
          "Synteesi kytkee nykytilan, havainnot ja kehittämistarpeet yhdeksi kokonaisuudeksi."};
}

// Uses the same keyword groups as generic_assessment_sentences, with the interface stems tested
// first. The lower-cased text is used for matching, while the original-case description is what
// the fallback rewrites into a partitive object phrase.
std::string generic_assessment_focus_sentence(std::string_view text, std::string_view description) {
  if (has_any(text, {"rajapinta", "alueidenkäyttölaki", "rakentamislaki"})) {
    return "Tässä osa-alueessa arvioidaan rakennusperintölain, alueidenkäyttölain ja rakentamislain välistä "
           "sääntelyn rajapintaa sekä lain soveltamista asemakaava-alueella ja sen ulkopuolella.";
  }
  if (contains(text, "lain säännösten") && contains(text, "vaikut")) {
    return "Tässä osa-alueessa tarkastellaan lain säännösten toimivuutta ja niiden vaikutuksia eri toimijoiden "
           "näkökulmasta.";
  }
  if (contains(text, "soveltamiseen") && contains(text, "haaste")) {
    return "Tässä osa-alueessa tarkastellaan lain soveltamiseen liittyviä haasteita.";
  }
  if (contains(text, "suojelun toteutumisen")) {
    return "Tässä osa-alueessa tarkastellaan suojelun toteutumisen haasteita.";
  }
  if (has_any(text, {"velvollisuuksien", "vastuiden", "tehtävien"})) {
    return "Tässä osa-alueessa tarkastellaan eri toimijoiden velvollisuuksien, vastuiden ja tehtävien selkeyttä ja "
           "toimivuutta.";
  }
  return sentence_from_fragment("Tässä osa-alueessa tarkastellaan " + generic_assessment_object_phrase(description));
}

}  // namespace

// Finnish uses the cleaned heading directly. Other codes pass it through area_heading so a Finnish
// heading does not leak into an English or Swedish paragraph.
std::string build_survey_service_area_paragraph(const ServiceArea& area, int position, std::string_view language) {
  const std::string code = normalize_language_code(language);
  const std::string heading = clean_service_area_heading(area.title, area.description);
  if (code != "fi") {
    // The scope sentence is empty when the description is empty or does not fit the language. The
    // result fallback then guarantees a second sentence, chosen by keywords from title and
    // description.
    std::string scope = service_area_scope_sentence(area.description, code);
    if (scope.empty()) scope = service_area_result_fallback(area.title + " " + area.description, code);
    return join_sentences({opening_sentence(position, area_heading(heading, area, position, code).opening), scope});
  }
  // Always yields three themed sentences, because survey_theme_sentences has a default set.
  const Three themed = survey_theme_sentences(to_lower(heading + " " + area.description));
  return join_sentences({opening_sentence(position, heading), std::string(themed[0]), std::string(themed[1]),
                         std::string(themed[2])});
}

// The heading comes from the title alone, and clean_service_area_heading is only a fallback when
// the title is blank.
std::string build_service_assessment_area_paragraph(const ServiceArea& area, int position,
                                                    std::string_view language) {
  const std::string code = normalize_language_code(language);
  std::string heading = normalize_whitespace(area.title);
  if (heading.empty()) heading = clean_service_area_heading(area.title, area.description);
  if (code != "fi") {
    const AreaHeading shown = area_heading(heading, area, position, code);
    if (code == "en") {
      return join_sentences({opening_sentence(position, shown.opening),
                             "This service area assesses the current operating model, target groups and role of " +
                                 lower_initial(shown.inner) + " within the broader service system.",
                             "This area produces a structured analysis of " + shown.inner +
                                 " and the related development needs."});
    }
    // Any code other than "fi" and "en" gets this Swedish wording.
    return join_sentences({opening_sentence(position, shown.opening),
                           "I detta delomrade bedoms nulaget, malgrupperna och rollen for " +
                               lower_initial(shown.inner) + " inom den bredare servicestrukturen.",
                           "Detta delomrade ger bestallaren en strukturerad analys av " + shown.inner +
                               " och de utvecklingsbehov som ar kopplade till helheten."});
  }
  // When split_scope_item_heading_and_body finds a heading part, only its body part is matched.
  // Otherwise the whole normalized description is. The body is lower-cased for the stem tests
  // below.
  const auto [colon_heading, body_part] = split_scope_item_heading_and_body(area.description);
  const std::string body = to_lower(colon_heading.empty() ? normalize_whitespace(area.description) : body_part);
  const std::string heading_lower = to_lower(heading);
  std::vector<std::string> sentences{opening_sentence(position, heading)};
  // The four branches are exclusive and tested in order. A body naming both "statusvapaa" and
  // "nuorille" gets the multilingual-advice sentences, not the Ohjaamo ones.
  if (has_any(body, {"statusvapaa", "yleisneuvonta", "kahdeksalla eri kielellä", "helppo suomen"})) {
    sentences.insert(sentences.end(),
                     {"Monikielisen neuvonnan kohdalla arvioidaan palvelun kohderyhmät, kieliversiot ja "
                      "saavutettavuus suhteessa asiakkaiden tarpeisiin.",
                      "Keskeistä on selvittää, miten hyvin neuvonta tavoittaa eri asiakasryhmät ja millainen "
                      "palvelulogiikka sen taustalla on.",
                      "Samalla arvioidaan, miten statusvapaa yleisneuvonta ja kahdeksalla kielellä tarjottava "
                      "palvelumalli toimivat osana kokonaisuutta.",
                      "Johtopäätöksenä kaupungille hahmottuu, millainen työnjako monikielisen neuvonnan ja muiden "
                      "palvelujen välillä on tarkoituksenmukainen."});
  } else if (contains(heading_lower, "ohjaamo") || has_any(body, {"alle 30-vuot", "matalan kynnyksen", "nuorille"})) {
    sentences.insert(sentences.end(),
                     {"Ohjaamo-toiminnan osalta arvioidaan palvelun kohderyhmät ja sisältö alle 30-vuotiaiden "
                      "nuorten tarpeiden näkökulmasta.",
                      "Arvioinnissa tarkennetaan, miten matalan kynnyksen toimintamalli toteutuu käytännössä.",
                      "Lisäksi arvioidaan, missä määrin Ohjaamo toimii nuorille todellisena yhteisenä "
                      "sisäänkäyntinä palveluihin.",
                      "Tämän tarkastelun pohjalta kaupunki voi linjata Ohjaamo-toiminnan roolin ja "
                      "kehittämissuunnan."});
  } else if (has_any(heading_lower, {"kotoutumisajan ylittäneiden", "työllistymistä tukevat palvelut"}) ||
             contains(body, "valtavirran työllisyyspalveluissa")) {
    sentences.insert(sentences.end(),
                     {"Kotoutumisajan ylittäneiden maahan muuttaneiden työllistymistä tukevien palvelujen osalta "
                      "arvioidaan palvelujen kohdentuminen ja asiakassegmentit.",
                      "Erityinen huomio kohdistuu palvelujen kattavuuteen ja niihin kohtiin, joissa palveluketjussa "
                      "on aukkoja.",
                      "Arviointi kohdistuu erityisesti siihen, miten tavoitetaan ne asiakkaat, jotka eivät "
                      "kiinnity valtavirran työllisyyspalveluihin.",
                      "Näin kaupungille muodostuu päätöspohja palvelujen kohdentamisesta ja järjestämistavasta."});
  } else {
    // The default embeds the heading with a lowered initial as the object of "arvioidaan".
    sentences.insert(sentences.end(),
                     {"Tässä osa-alueessa arvioidaan " + lower_initial(heading) +
                          " nykyinen palvelulupaus, kohderyhmät, toimintalogiikka, tuotantomalli ja keskeiset "
                          "taloudelliset reunaehdot.",
                      "Tarkastelussa tehdään näkyväksi, miten palvelu liittyy muuhun palveluketjuun ja missä "
                      "kohdin organisointia tai resursointia on tarpeen muuttaa.",
                      "Arviointi jäsentää samalla, miten palvelulupaus toteutuu käytännössä ja mitkä tekijät "
                      "vahvistavat tai heikentävät sitä.",
                      "Tämän osa-alueen perusteella voidaan arvioida, missä määrin nykyinen tuotantomalli tukee "
                      "palvelulle asetettuja tavoitteita."});
  }
  return join_sentences(sentences);
}

std::string build_impact_assessment_area_paragraph(const ServiceArea& area, int position,
                                                   std::string_view language) {
  const std::string code = normalize_language_code(language);
  // Final periods are stripped so the heading reads cleanly after "N) " and inside the theme text.
  std::string heading = without_final_period(area.title);
  if (heading.empty()) heading = clean_service_area_heading(area.title, area.description);
  if (code != "fi") {
    const AreaHeading shown = area_heading(heading, area, position, code);
    if (code == "en") {
      return join_sentences({opening_sentence(position, shown.opening),
                             "This area assesses " + shown.inner +
                                 " as one of the key impact dimensions of the assignment.",
                             "The analysis makes visible how the examined changes affect the region, the service "
                             "system and long-term development conditions."});
    }
    return join_sentences({opening_sentence(position, shown.opening),
                           "I detta delomrade bedoms " + shown.inner + " som en central effektdimension i uppdraget.",
                           "Analysen gor synligt hur de granskade forandringarna paverkar regionen, servicesystemet "
                           "och de langsiktiga utvecklingsforutsattningarna."});
  }
  // The detail text is included in the theme signal, so a paired detail item can decide the theme
  // even when the title and description do not.
  const std::string description = normalize_whitespace(area.description);
  const ImpactTheme theme = impact_theme(to_lower(heading + " " + description + " " + area.detail), description);
  std::string detail_sentence;
  // area.detail is set only when build_service_decomposition_items pairs a heading item with a
  // following detail item. For other areas the detail sentence stays empty and join_sentences
  // drops it.
  const std::string detail = without_final_period(area.detail);
  if (!detail.empty()) {
    detail_sentence = sentence_from_fragment(
        "Tässä toimeksiannossa tarkastelua täsmennetään erityisesti seuraavaan vaikutusulottuvuuteen: " +
        lower_initial(detail));
  }
  // The order is fixed: opening, two theme sentences, the optional detail sentence, then three
  // theme sentences.
  return join_sentences({opening_sentence(position, heading), theme.sentences[0], theme.sentences[1],
                         detail_sentence, theme.sentences[2], theme.sentences[3], theme.sentences[4]});
}

std::string build_generic_assessment_area_paragraph(const ServiceArea& area, int position,
                                                    std::string_view language, const ProcurementBrief* brief) {
  // A null brief never delegates, so generic wording is used. With an "impact" profile the impact
  // builder takes over completely, language handling included.
  if (brief && generic_assessment_profile(*brief) == "impact") {
    return build_impact_assessment_area_paragraph(area, position, language);
  }
  const std::string code = normalize_language_code(language);
  const std::string heading = generic_assessment_heading(area.title, area.description);
  if (code != "fi") {
    const AreaHeading shown = area_heading(heading, area, position, code);
    if (code == "en") {
      return join_sentences({opening_sentence(position, shown.opening),
                             "This area assesses " + shown.inner + " as part of the wider evaluation framework.",
                             "The client receives a written analysis of the current state, the key findings and "
                             "the main development needs."});
    }
    return join_sentences({opening_sentence(position, shown.opening),
                           "I detta delomrade bedoms " + shown.inner + " som en del av den samlade utvarderingen.",
                           "Bestallaren far en skriftlig analys av nulaget, de centrala observationerna och de "
                           "viktigaste utvecklingsbehoven."});
  }
  // The title stands in for an empty description, so the keyword tests and the focus sentence
  // always have some text.
  std::string description = normalize_whitespace(area.description);
  if (description.empty()) description = normalize_whitespace(area.title);
  const std::string text = to_lower(description);
  const Three rest = generic_assessment_sentences(text);
  // The focus sentence comes before the three sentences of the same keyword family, giving five
  // sentences after the opening.
  return join_sentences({opening_sentence(position, heading), generic_assessment_focus_sentence(text, description),
                         std::string(rest[0]), std::string(rest[1]), std::string(rest[2])});
}

// This form works the same way for every language code: the opening heading goes through
// area_heading, and both the scope and the result helpers handle non-Finnish codes themselves.
std::string build_scope_and_result_area_paragraph(const ServiceArea& area, int position, std::string_view language,
                                                  const ProcurementBrief& brief) {
  const std::string code = normalize_language_code(language);
  const std::string heading = clean_service_area_heading(area.title, area.description);
  const std::string description = normalize_whitespace(area.description);
  // Either helper can return an empty string, for example a scope text that does not fit the
  // language; that sentence is then simply absent.
  return join_sentences({opening_sentence(position, area_heading(heading, area, position, code).opening),
                         service_area_scope_sentence(description.empty() ? heading : description, code),
                         service_area_expected_result_sentence(area, brief, code, position)});
}

}  // namespace quor
