/*
 * Turns the scope texts of a tender into the Finnish text of its work packages: items are split
 * into balanced groups, and each group gets a title, a purpose, a deliverable, method hints,
 * method details and scope bullets. Most choices come from keyword tables matched against
 * group_text, the items joined and lowered, with the first matching rule winning. Purpose and
 * deliverable share generic_theme_rule so that both name the same theme; when no theme matches,
 * they are built from the group's subjects. The expand_* functions then turn a stored WorkPackage
 * into full sentences with fixed Finnish openings, and expand_work_package_scope_bullets drops
 * bullets that mostly repeat the purpose or each other.
 */
#include "offer/planning/work_package_synthesis.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "offer/analysis/brief_items.h"
#include "offer/analysis/noise_filters.h"
#include "offer/planning/finnish_phrasing.h"
#include "offer/planning/service_decomposition.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

using Words = std::initializer_list<std::string_view>;

// Items are joined with one space each and then lowered as a whole, so a keyword can also match
// across the border of two items. For example, "Kysely" and "Otanta" become "kysely otanta". All
// keyword tables are written in lower case, so every match depends on this lowering.
std::string group_text(const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& item : items) {
    if (!joined.empty()) joined += ' ';
    joined += item;
  }
  return lower_normalized(joined);
}

// Plain substring search, not word matching: "ohjaamo" also matches "ohjaamon" and
// "ohjaamotoiminta". An empty keyword list never matches.
bool has_any(std::string_view text, Words words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// Takes the vector by value and truncates it, so a list of n items or fewer comes back as it was.
std::vector<std::string> first_n(std::vector<std::string> items, size_t n) {
  if (items.size() > n) items.resize(n);
  return items;
}

// Removes a leading pattern (anchored, case-insensitive) and the blanks after
// it; returns true when something was removed.
bool strip_leading(std::string& text, const Regex& pattern) {
  // The match must start at offset 0 and be non-empty. The ^ in the patterns anchors them already;
  // the end check also turns down an empty match, which would otherwise count as a removal.
  const auto match = pattern.find(text);
  if (!match || match->begin != 0 || match->end == 0) return false;
  text = trim(std::string_view(text).substr(match->end));
  return true;
}

// First letter upper-case, all other letters lower-case.
std::string capitalize_word_run(std::string_view text) {
  // The whole text is lowered before the first letter is raised, so a proper noun inside the run
  // loses its capital: "OHJAAMO Palvelut" becomes "Ohjaamo palvelut".
  const std::string lower = to_lower(text);
  return upper_first(lower);
}

// One row of the title table: any keyword in the group text selects the title.
struct TitleRule {
  Words keywords;
  std::string_view title;
};

// Theme titles of a package, first match wins.
const std::array<TitleRule, 23>& title_rules() {
  // Order decides ties, because the loop returns the first rule whose keyword occurs anywhere in
  // the group text. For example, a group that mentions both "raportti" and "kysely" gets the
  // reporting title, since that rule comes before the survey rule. A keyword listed under two
  // rules only ever reaches the earlier one. A new rule must go above any broader rule whose
  // keywords its groups also contain.
  static const std::array<TitleRule, 23> rules = {{
      {{"monikielinen neuvonta"}, "Monikielinen neuvonta"},
      {{"ohjaamo"}, "Ohjaamo-toiminta"},
      {{"kotoutumisajan ylittäneiden", "työllistymistä tukevat palvelut"}, "Työllistymistä tukevat palvelut"},
      {{"alueidenkäyttölakiin", "rakentamislakiin", "rajapinta"}, "Sääntelyn rajapinnat ja yhteensovitus"},
      {{"lain säännösten toimivuus"}, "Rakennusperintölain toimivuus ja vaikutukset"},
      {{"soveltamiseen liittyvät haasteet", "suojelun toteutumisen haasteet"},
       "Soveltamisen ja suojelun käytännön haasteet"},
      {{"velvollisuuksien", "vastuiden", "tehtävien selkeys"}, "Vastuut, tehtävät ja toimivuus"},
      {{"rakennusperintöl", "rakpl", "lain säännösten toimivuus"}, "Rakennusperintölain toimivuus ja vaikutukset"},
      {{"asumisneuvonnan tuesta", "lain toimivuus", "valtionavustuksilla", "varken", "lain tavoitteita"},
       "Lain toimivuuden ja vaikuttavuuden arviointi"},
      {{"väestömäärältään", "väestökehitykseltään", "vuokra-asujat", "omistusasujat", "ikäryhmät", "vähemmistöt",
        "kunnissa"},
       "Kuntien ja kohderyhmien vertailu"},
      {{"asunnottomuuden torjunnassa", "palveluverkossa", "pysyviä rakenteita", "verrokkimaista",
        "toimintamallilla"},
       "Toimintamalli, pysyvät rakenteet ja verrokkimaat"},
      {{"teollisuuspoliittinen strategia", "käynnistysvuosi", "yritysten lukumäärä", "keskeisimmät yritykset"},
       "Teollisuuspuistojen rajaus ja yritysprofiili"},
      {{"liikevaihto", "kv-konsernia", "työpaikat", "taustaorganisaatio", "kehittämistavoitteet",
        "laajentumiskapasiteetti"},
       "Taloudellinen profiili ja kasvuedellytykset"},
      {{"logistiikan infrastruktuuri", "energiainfrastruktuuri", "materiaalivirrat", "sähkönsiirtokapasiteetin",
        "osaavan työvoiman saatavuus", "teollinen symbioosi", "tki-panostukset"},
       "Infrastruktuuri, työvoima ja yhteistyöverkostot"},
      {{"taloushallinto", "kustannusrakenne", "tehokkuuden", "nykytila"}, "Nykytila- ja taloushallintoanalyysi"},
      {{"seurakuntien tarpeisiin", "seurakuntien tarpeet", "palvelukeskuksen tarjoamat palvelut",
        "käyttäjäkokemukset"},
       "Palvelukeskuksen toimivuus ja seurakuntatarpeet"},
      {{"palvelukeskus", "toimintamalli", "ulkoist", "yhteistyömalli"}, "Toimintamallien ja palvelukeskuksen arviointi"},
      {{"toimenpide-ehdotukset", "johtopäätökset", "esitysmateriaalit", "raportti"},
       "Toimintamallivaihtoehdot, johtopäätökset ja raportointi"},
      {{"kysely", "otanta", "väestörakennetta", "vastaus"}, "Otanta, kysely ja tiedonkeruu"},
      {{"haastattelu", "päätöksentekij", "sidosryh"}, "Haastattelut ja syventävä analyysi"},
      {{"ikä-", "koulutus-", "kieliryh", "alueellisia"}, "Tunnettuuden väestö- ja alue-erot"},
      {{"viestintä", "saavutettavuus", "toimenpite"}, "Kehittämistoimet ja kohderyhmäkohtaiset ratkaisut"},
      {{"lainsäädännöllisiä", "rakenteellisia", "taloudellisia"},
       "Rakenteelliset ja taloudelliset kehittämisvaihtoehdot"},
  }};
  return rules;
}

// Shared by theme rules 1 and 4 in generic_work_package_purpose; the deliverable below is shared
// by the same two rules in generic_work_package_deliverable.
constexpr std::string_view PURPOSE_INTERFACES =
    "Arvioidaan vastuiden, tehtävien ja sääntelyn rajapintojen toimivuutta sekä tehdään näkyväksi, missä kohtaa "
    "nykyinen kokonaisuus kaipaa täsmennystä tai yhteensovitusta.";
constexpr std::string_view DELIVERABLE_INTERFACES =
    "Kirjallinen analyysi vastuiden, tehtävien ja sääntelyn rajapintojen toimivuudesta sekä täsmennystarpeista.";
constexpr std::string_view PURPOSE_HERITAGE_LAW =
    "Arvioidaan rakennusperintölain toimivuutta, vaikutuksia ja käytännön soveltamista eri toimijoiden "
    "näkökulmista sekä tunnistetaan sääntelyn keskeiset kehittämistarpeet.";
constexpr std::string_view DELIVERABLE_HERITAGE_LAW =
    "Kirjallinen arvio rakennusperintölain toimivuudesta, vaikutuksista ja keskeisistä muutostarpeista.";

// Which theme rule of the purpose and deliverable table applies (1 to 9),
// 0 for none. The purpose also accepts "toimivuusarviointi" in rule 5.
int generic_theme_rule(std::string_view text, bool for_purpose) {
  // The checks run in a fixed order and the first hit returns. A text that holds both "rajapinta"
  // and "rakpl" therefore gets rule 1, not rule 5.
  if (has_any(text, {"alueidenkäyttölakiin", "rakentamislakiin", "rajapinta"})) return 1;
  if (has_any(text, {"lain säännösten toimivuus"})) return 2;
  if (has_any(text, {"soveltamiseen liittyvät haasteet", "suojelun toteutumisen haasteet"})) return 3;
  if (has_any(text, {"velvollisuuksien", "vastuiden", "tehtävien selkeys"})) return 4;
  if (has_any(text, {"rakennusperintöl", "rakpl", "lain säännösten toimivuus"}) ||
      (for_purpose && has_any(text, {"toimivuusarviointi"}))) {
    return 5;
  }
  // Both flags are computed before any test, so a text naming both services gets the combined rule
  // 6 and not rule 7.
  const bool multilingual = has_any(text, {"monikielinen neuvonta"});
  const bool ohjaamo = has_any(text, {"ohjaamo"});
  if (multilingual && ohjaamo) return 6;
  if (multilingual) return 7;
  if (ohjaamo) return 8;
  if (has_any(text, {"kotoutumisajan ylittäneiden", "työllistymistä tukevat palvelut"})) return 9;
  return 0;
}

// A subject that is a task ("selvitetään kustannukset", "kartoittaa
// palvelut") rather than a noun phrase cannot follow "Arvioidaan".
bool opens_with_verb(const std::string& text) {
  const std::string first = first_word_lower(text);
  return is_finnish_passive_verb(first) || is_finnish_infinitive_verb(first) || is_finnish_finite_verb(first);
}

// The first three group subjects with lower-cased initials: tasks as they
// are, noun phrases (a clause shortened to its noun phrase); a clause that
// holds no noun phrase ("kilpailutuksella hankitaan ...") is left out.
std::vector<std::string> lowered_subjects(const ScopeGroup& group) {
  // generic_group_subjects yields at most four subjects, deduplicated; this keeps at most three
  // after its own deduplication. Because clauses without a noun phrase are dropped, the result can
  // be empty even for a group that is not empty.
  std::vector<std::string> subjects;
  for (const auto& subject : generic_group_subjects(group)) {
    if (opens_with_verb(subject)) {
      subjects.push_back(lower_initial(subject));
    } else if (std::optional<std::string> phrase = noun_phrase_title(subject)) {
      subjects.push_back(lower_initial(*phrase));
    }
  }
  return first_n(dedupe_strings(subjects), 3);
}

// A single task among the subjects is enough to switch the purpose to the task-list form of
// task_list_purpose.
bool any_opens_with_verb(const std::vector<std::string>& texts) {
  return std::any_of(texts.begin(), texts.end(), [](const std::string& text) { return opens_with_verb(text); });
}

// "Arvioidaan ..." before the subjects, "Toteutetaan ..." when they are all
// assessments already: an "arviointi" is carried out, not assessed.
std::string assessment_verb(const std::vector<std::string>& subjects) {
  // Trailing blanks and periods are trimmed before the suffix test, so "vaikutusten arviointi."
  // still counts as an assessment. With all_of, an empty list also gives "Toteutetaan "; the
  // callers here always pass at least one subject.
  const bool assessments = std::all_of(subjects.begin(), subjects.end(), [](const std::string& subject) {
    return ends_with(trim_chars(lower_normalized(subject), " ."), "arviointi");
  });
  return assessments ? "Toteutetaan " : "Arvioidaan ";
}

// "Selvitetään kustannukset ja arvioidaan palvelupolut sekä vaikutukset.":
// each task in its passive form, each noun phrase after "arvioidaan"; a verb
// that repeats the one before it is left out and its object joined with
// "sekä".
std::string task_list_purpose(const std::vector<std::string>& subjects) {
  // Each subject becomes one clause. A subject that as_passive_clause can rewrite is used in that
  // form; any other task is kept as it is, and a noun phrase is put after "arvioidaan".
  std::vector<std::string> clauses;
  std::string previous_verb;
  for (const std::string& subject : subjects) {
    std::string clause;
    if (std::optional<std::string> passive = as_passive_clause(subject)) {
      clause = lower_initial(*passive);
    } else if (opens_with_verb(subject)) {
      clause = lower_initial(subject);
    } else {
      clause = "arvioidaan " + lower_initial(subject);
    }
    const std::string verb = first_word_lower(clause);
    // Only passive verbs are merged. previous_verb is updated after a merge as well, so three
    // clauses with the same verb chain together as "arvioidaan a sekä b sekä c".
    if (!clauses.empty() && verb == previous_verb && is_finnish_passive_verb(verb)) {
      // The verb is cut off by taking the text after the first space. If the clause has no space,
      // find returns npos, npos + 1 wraps to 0, and the whole clause is appended.
      clauses.back() += " sekä " + trim(std::string_view(clause).substr(clause.find(' ') + 1));
    } else {
      clauses.push_back(clause);
    }
    previous_verb = verb;
  }
  // Example: the subjects "selvitetään kustannukset", "palvelupolut" and "vaikutukset" give the
  // clauses "selvitetään kustannukset" and "arvioidaan palvelupolut sekä vaikutukset". The list
  // joins them with " ja ", and the first letter is raised.
  return sentence_from_fragment(upper_first(format_finnish_list(clauses)));
}

// One row of the method-hint table in infer_method_hints.
struct HintRule {
  Words keywords;
  std::string_view hint;
};

// A detail rule adds both of its sentences, first then second, when any of its keywords occurs.
struct DetailRule {
  Words keywords;
  std::string_view first;
  std::string_view second;
};

// Every matching rule contributes, in table order, and infer_operational_method_details keeps only
// five sentences. When three rules match, only the first sentence of the third one survives.
const std::array<DetailRule, 11>& detail_rules() {
  static const std::array<DetailRule, 11> rules = {{
      {{"käynnist", "kick", "aloitus", "rajaus", "toteutussuunnitel"},
       "Aloituspalaverissa vahvistetaan tavoitteet, rajaus, päätöspisteet ja yhteyshenkilöt.",
       "Työpakettikohtainen toteutussuunnitelma, aikataulu ja raportointirytmi hyväksytetään tilaajalla."},
      {{"kysely", "otanta", "väestöraken", "vastaus", "kieliryh"},
       "Otanta suunnitellaan kohderyhmittäin ja kieliversioittain niin, että ryhmien väliset vertailut ovat "
       "luotettavia.",
       "Kyselyrunko, tiedonkeruukanavat ja vastausten seuranta lukitaan ennen kenttätyötä, ja vastauskadot "
       "paikataan kohdennetulla lisäkeruulla."},
      {{"haastattelu", "päätöksentekij", "sidosryh"},
       "Haastatteluille määritellään tavoitemäärät, kohderyhmät ja teemarungot ennen aineistonkeruuta.",
       "Haastatteluaineisto analysoidaan teemoittain ja peilataan kysely- ja dokumenttiaineistoon."},
      {{"taloushallinto", "kustannus", "tehost", "säästö"},
       "Nykytilaa arvioidaan prosessi-, kustannus- ja henkilöstötietojen avulla, jotta säästö- ja "
       "tehostamispotentiaali tulee näkyviin.",
       "Vaihtoehtoja verrataan vaikutusten, toteuttamiskelpoisuuden ja kirkon erityisten reunaehtojen "
       "perusteella."},
      {{"toimintamalli", "ulkoist", "yhteistyömalli", "palvelukeskus"},
       "Nykyinen toimintamalli kuvataan suhteessa käyttäjien tarpeisiin ja päätöksentekorakenteisiin.",
       "Vaihtoehtoisia toimintamalleja tarkastellaan rinnakkain, mukaan lukien uudelleenjärjestelyt ja "
       "ulkoistamisen polut."},
      {{"materiaalien tuotanto", "varautumisohjeistus", "koulutusmateriaalit", "luonnosversiot",
        "kirjallinen aineisto"},
       "Sisällöt kirjoitetaan tuotantoversioiksi ja tarkistetaan käyttötilanteittain ja kohderyhmittäin.",
       "Luonnosversiot viimeistellään kommenttikierrosten jälkeen ennen testausta."},
      {{"sisällön määrittely", "sisältöraken", "materiaalien suunnittelu", "kohderyhmien tarpeiden"},
       "Materiaalikokonaisuuden rakenne määritellään kohderyhmien tarpeiden ja tilaajan tavoitteiden pohjalta.",
       "Ohjeistus, koulutusmateriaalit ja mahdolliset oppaat kirjoitetaan iteratiivisesti tilaajan kommenttien "
       "pohjalta."},
      {{"skenaario", "testaus", "harjoitus", "pilotointi"},
       "Skenaariot ja testausasetelma rakennetaan vastaamaan todellisia käyttötilanteita ennen pilotointia.",
       "Testauksesta kerätään strukturoitu palaute, jonka perusteella materiaalia tarkennetaan."},
      {{"koulutuspäivä", "käyttöönotto", "luovutus"},
       "Koulutuspäivän sisältö suunnitellaan niin, että materiaalin käyttö ja soveltaminen näytetään "
       "esimerkkien avulla.",
       "Luovutusvaiheessa varmistetaan, että tilaaja saa käyttökelpoisen materiaalin ja selkeän "
       "käyttöönottologiikan."},
      {{"viestintä", "saavutettavuus", "toimenpite", "kehittää"},
       "Toimenpiteet priorisoidaan kohderyhmäkohtaisesti sen mukaan, missä tunnettuuden ja saavutettavuuden "
       "puutteet ovat suurimmat.",
       "Suosituksille kuvataan toteutuslogiikka ja vaikutusmekanismi, jotta niiden toimeenpano on suunniteltavissa."},
      {{"raportti", "julkaisu", "käsikirjoitus", "johtopäät"},
       "Tulokset jäsennetään raporttiin, jossa nykytila, vaihtoehdot, vaikutukset ja suositukset erotetaan "
       "selkeästi toisistaan.",
       "Välitulokset käsitellään tilaajan kanssa ennen loppuraportin viimeistelyä."},
  }};
  return rules;
}

struct BulletRule {
  Words keywords;
  std::string_view bullet;
};

// First match wins. Index 7 is an empty placeholder: scope_bullet_for_item tests the communication
// case at that position with its own condition, so the rules before it keep their precedence over
// it.
const std::array<BulletRule, 19>& bullet_rules() {
  static const std::array<BulletRule, 19> rules = {{
      {{"ikä-", "koulutus-", "kieliryh"},
       "Analysoidaan tunnettuutta eri ikä-, koulutus- ja kieliryhmissä sekä muissa erityisryhmissä."},
      {{"asumisneuvonnan tuesta", "lain toimivuus", "valtionavustuksilla", "varken"},
       "Arvioidaan lain toimivuutta, vaikuttavuutta sekä valtionavustusten ja Varken tuen merkitystä tavoitteiden "
       "saavuttamisessa."},
      {{"väestömäärältään", "väestökehitykseltään", "vuokra-asujat", "omistusasujat", "vähemmistöt"},
       "Vertaillaan kuntia, väestöryhmiä ja asumismuotoja sen mukaan, miten tavoitteet ovat toteutuneet eri "
       "olosuhteissa."},
      {{"asunnottomuuden torjunnassa", "palveluverkossa", "pysyviä rakenteita", "verrokkimaista"},
       "Arvioidaan toimintamallin vaikuttavuutta, pysyvien rakenteiden tarvetta sekä verrokkimaiden ratkaisuja "
       "jatkomallin tueksi."},
      {{"alueellisia", "alueelliset", "kielikohtaisia eroja"},
       "Tarkastellaan alueellisia ja kielikohtaisia eroja sekä tunnistetaan niiden taustatekijöitä."},
      {{"esteitä koulutukseen hakeutumiselle", "hakeutumista estävät"},
       "Tunnistetaan koulutukseen hakeutumisen esteet ja jäsennetään ne keskeisiksi kehittämiskohteiksi."},
      {{"poliittisten päätöksentekijöiden", "päätöksentekijöiden keskuudessa"},
       "Toteutetaan kohdennetut haastattelut poliittisille päätöksentekijöille ja keskeisille sidosryhmille."},
      {{}, ""},  // rule 8 is tested separately (two words together)
      {{"lainsäädännöllisiä", "rakenteellisia", "taloudellisia toimenpiteitä"},
       "Arvioidaan lainsäädännölliset, rakenteelliset ja taloudelliset toimenpidevaihtoehdot "
       "kustannustehokkaasti."},
      {{"otantatutkimuksella", "väestörakennetta simuloivalla otanta"},
       "Suunnitellaan väestörakennetta simuloiva otanta ja toteutetaan siihen perustuva kyselytutkimus."},
      {{"oppilaitosmuodot", "oppilaitosmuotojen"},
       "Kartoitetaan oppilaitosmuotojen tunnettuus ja vertaillaan havaintoja eri kohderyhmien välillä."},
      {{"monikielinen neuvonta"},
       "Kuvataan monikielisen neuvonnan kohderyhmät, palvelusisältö, kieliversiot ja rooli kotoutumista tukevassa "
       "palvelukokonaisuudessa."},
      {{"ohjaamo"},
       "Arvioidaan Ohjaamo-toiminnan kohderyhmät, palvelusisältö, asiointilogiikka ja suhde muihin nuorten "
       "palveluihin."},
      {{"kotoutumisajan ylittäneiden", "työllistymistä tukevat palvelut"},
       "Arvioidaan kotoutumisajan ylittäneiden maahan muuttaneiden työllistymistä tukevien palvelujen "
       "kohdentuminen, palvelulogiikka ja kehittämistarpeet."},
      {{"soveltamiseen liittyvät haasteet"},
       "Tunnistetaan lain soveltamiseen liittyvät käytännön ongelmat, tulkintaepävarmuudet ja niiden vaikutukset "
       "suojelun toteutumiseen."},
      {{"suojelun toteutumisen haasteet"},
       "Jäsennetään, missä tilanteissa suojelu ei toteudu tavoitellulla tavalla ja mistä pullonkaulat käytännössä "
       "syntyvät."},
      {{"alueidenkäyttölakiin", "rakentamislakiin", "rajapinta"},
       "Tarkastellaan rakennusperintölain ja muun maankäyttöä sekä rakentamista koskevan sääntelyn rajapintoja ja "
       "yhteensovittamisen haasteita."},
      {{"velvollisuuksien", "vastuiden", "tehtävien selkeys"},
       "Arvioidaan eri toimijoiden velvollisuuksien, vastuiden ja tehtävien selkeyttä sekä sitä, miten nykyinen "
       "työnjako toimii käytännössä."},
      {{"lain säännösten toimivuus", "rakpl", "rakennusperintölain"},
       "Arvioidaan lain säännösten toimivuutta, vaikutuksia ja tarkoituksenmukaisuutta eri toimijoiden "
       "näkökulmista."},
  }};
  return rules;
}

// The bullet for position 7 of bullet_rules.
constexpr std::string_view COMMUNICATION_BULLET =
    "Muotoillaan kohderyhmäkohtaiset viestintä- ja saavutettavuustoimet havaintojen perusteella.";

// Matching uses the lowered text, but the returned bullet is a fixed sentence from the table or is
// built from the whitespace-normalized original.
std::string scope_bullet_for_item(const std::string& item) {
  const std::string lower = lower_normalized(item);
  for (size_t i = 0; i < bullet_rules().size(); ++i) {
    // Position 7 needs either the whole phrase or both "viestintä" and "saavutettavuus". A text
    // with only "viestintä" falls through to the later rules and to the verb openings.
    if (i == 7) {
      if (has_any(lower, {"viestintä- ja saavutettavuustoimia"}) ||
          (has_any(lower, {"viestintä"}) && has_any(lower, {"saavutettavuus"}))) {
        return std::string(COMMUNICATION_BULLET);
      }
      continue;
    }
    if (has_any(lower, bullet_rules()[i].keywords)) return std::string(bullet_rules()[i].bullet);
  }
  const std::string normalized = normalize_whitespace(item);
  // Each infinitive ends with a space, so only a whole first word matches: "Tuottaakseen" is not
  // rewritten.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> VERB_OPENINGS = {{
      {"Kartoittaa ", "Kartoitetaan "},
      {"Tunnistaa ", "Tunnistetaan "},
      {"Tuottaa ", "Tuotetaan "},
      {"Esittää ", "Esitetään "},
  }};
  // The test is case-insensitive, but only the exact capitalized form is rewritten. "Kartoittaa
  // nykytilan" becomes "Kartoitetaan nykytilan", while "kartoittaa nykytilan" comes back
  // unchanged, without upper_first.
  for (const auto& [verb, passive] : VERB_OPENINGS) {
    if (starts_with(lower, to_lower(verb))) {
      if (starts_with(normalized, verb)) return std::string(passive) + normalized.substr(verb.size());
      return normalized;
    }
  }
  return upper_first(normalized);
}

// A finite verb among the text's first words: the text is a sentence of its
// own ("Koulutuksen toteutuksessa tulee noudattaa ...").
bool holds_clause_verb(const std::string& text) {
  // Only the first eight words are looked at, so a finite verb deep in a long noun phrase does not
  // turn the text into a sentence.
  static const Regex space("\\s+");
  size_t seen = 0;
  for (const std::string& word : space.split(normalize_whitespace(text))) {
    if (++seen > 8) break;
    if (is_finnish_finite_verb(word)) return true;
  }
  return false;
}

// Number of tokens two token sets share.
size_t shared_tokens(const std::set<std::string>& a, const std::set<std::string>& b) {
  size_t count = 0;
  for (const auto& token : a) count += b.count(token);
  return count;
}

// Two texts count as repeats when they share at least max(4, smaller size - 1) tokens. With sets
// of 8 and 7 tokens the threshold is 6; when the smaller set has 3 tokens the threshold is 4,
// which is more than it holds, so the pair never repeats. The early return for empty sets also
// keeps m - 1 from wrapping below zero.
bool repeats(const std::set<std::string>& candidate, const std::set<std::string>& other) {
  if (candidate.empty() || other.empty()) return false;
  const size_t m = std::min(candidate.size(), other.size());
  const size_t threshold = std::max<size_t>(4, m - 1);
  return shared_tokens(candidate, other) >= threshold;
}

}  // namespace

// Splits the items into contiguous runs, in input order, whose sizes differ by at most one. The
// first `remainder` groups take the extra item: with 7 items and desired 3, base is 2 and
// remainder is 1, giving sizes 3, 2 and 2.
std::vector<ScopeGroup> balanced_scope_groups(const std::vector<std::string>& texts, int desired) {
  std::vector<std::string> items;
  for (const auto& text : texts) {
    std::string normalized = normalize_whitespace(text);
    // The blank test uses the normalized text, but the original text is what gets stored.
    if (!normalized.empty()) items.push_back(text);
  }
  if (items.empty()) return {};
  // desired is clamped to the range 1 to the item count: zero or a negative value gives one group,
  // and 10 with 7 items gives seven groups of one. With no non-blank items the result is empty.
  const size_t count = static_cast<size_t>(std::clamp<long long>(desired, 1, static_cast<long long>(items.size())));
  const size_t base = items.size() / count;
  const size_t remainder = items.size() % count;
  std::vector<ScopeGroup> groups;
  size_t position = 0;
  for (size_t g = 0; g < count; ++g) {
    const size_t size = base + (g < remainder ? 1 : 0);
    groups.emplace_back(items.begin() + static_cast<long>(position), items.begin() + static_cast<long>(position + size));
    position += size;
  }
  return groups;
}

// Blank entries are dropped after normalizing. The last two items are joined with " ja " and
// earlier ones with ", ", with no comma before "ja": {"a", "b", "c"} gives "a, b ja c".
std::string format_finnish_list(const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  for (const auto& text : texts) {
    std::string normalized = normalize_whitespace(text);
    if (!normalized.empty()) items.push_back(std::move(normalized));
  }
  if (items.empty()) return {};
  if (items.size() == 1) return items[0];
  std::string out;
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + " ja " + items.back();
}

// A specific heading wins as it stands, only normalized and with its first letter raised.
// Otherwise the title is cut from the body, or from the whole text when heading and body are both
// empty.
std::string summarize_scope_item_for_title(std::string_view text) {
  const auto [heading, body] = split_scope_item_heading_and_body(text);
  if (!heading.empty() && !is_generic_service_heading(heading)) return upper_first(normalize_whitespace(heading));
  std::string work = normalize_whitespace(heading.empty() ? body : std::string(body));
  if (heading.empty() && work.empty()) work = normalize_whitespace(text);
  // Leading phrases, each removed once, in this order. The verbs are whole
  // words and tried longest first, so "Arvioidaan" never leaves "daan".
  static const std::array<Regex, 11> leading = {
      Regex("^hankinnan tavoite\\s*:\\s*", Regex::CASELESS),
      Regex("^selvitys koskien\\s*", Regex::CASELESS),
      Regex("^selvitys\\s*", Regex::CASELESS),
      Regex("^tavoite ja sisältö\\s*", Regex::CASELESS),
      Regex("^tavoite ja toteutus\\s*", Regex::CASELESS),
      Regex("^tehtävän selvityksen tulee kattaa vähintään seuraavat osa-alueet\\s*", Regex::CASELESS),
      Regex("^hankkeessa toteutetaan\\s*", Regex::CASELESS),
      Regex("^\\d+\\s*", Regex::CASELESS),
      Regex("^esim\\.?\\s*", Regex::CASELESS),
      Regex("^jne\\.?\\s*", Regex::CASELESS),
      Regex("^(?:arvioidaan|kartoittaa|tunnistaa|selvittää|arviointi|tuottaa|esittää|arvioi)(?![\\p{L}\\p{N}-]),?\\s*",
            Regex::CASELESS),
  };
  // The later patterns see the text left by the earlier ones, so "Selvitys 1 arvioidaan x" first
  // loses "Selvitys", then "1 ", then "arvioidaan".
  for (const auto& pattern : leading) strip_leading(work, pattern);
  work = trim_chars(trim(work), ".");
  // Only the part before the first comma, colon or semicolon is kept. For example, "Selvitys
  // koskien palvelujen saatavuutta, laatua" becomes "palvelujen saatavuutta".
  const size_t cut = work.find_first_of(",:;");
  if (cut != std::string::npos) work = work.substr(0, cut);
  std::vector<std::string> words;
  static const Regex SPACE("\\s+");
  // At most six words are kept, so long clauses stay short enough for a title.
  for (auto& word : SPACE.split(trim(work))) {
    if (!word.empty() && words.size() < 6) words.push_back(word);
  }
  std::string summary;
  for (const auto& word : words) {
    if (!summary.empty()) summary += ' ';
    summary += word;
  }
  summary = capitalize_word_run(trim(summary));
  // When stripping leaves nothing, for example when the item was only "Selvitys.", the fixed
  // default title is used.
  return summary.empty() ? "Toteutuskokonaisuus" : summary;
}

// Each item gives one subject, cleaned by clean_service_area_heading; a generic heading is passed
// as empty so that only the body is used. The result keeps at most four after deduplication.
std::vector<std::string> generic_group_subjects(const ScopeGroup& group) {
  std::vector<std::string> subjects;
  for (const auto& item : group) {
    const auto [heading, body] = split_scope_item_heading_and_body(item);
    if (!heading.empty() && !is_generic_service_heading(heading)) {
      subjects.push_back(clean_service_area_heading(heading, body));
    } else {
      subjects.push_back(clean_service_area_heading("", body));
    }
  }
  return first_n(dedupe_strings(subjects), 4);
}

// Keyword themes take precedence. Without one, the title comes from the group's first item only;
// an empty group summarizes the default word instead.
std::string operational_work_package_title(const ScopeGroup& group) {
  const std::string text = group_text(group);
  for (const auto& rule : title_rules()) {
    if (has_any(text, rule.keywords)) return std::string(rule.title);
  }
  return summarize_scope_item_for_title(group.empty() ? std::string("Toteutuskokonaisuus") : group.front());
}

// for_purpose is true, so "toimivuusarviointi" alone already selects the heritage-law theme (rule
// 5).
std::string generic_work_package_purpose(const ScopeGroup& group, std::string_view title_hint) {
  const std::string text = group_text(group);
  switch (generic_theme_rule(text, true)) {
    case 1:
    case 4:
      return std::string(PURPOSE_INTERFACES);
    case 2:
    case 5:
      return std::string(PURPOSE_HERITAGE_LAW);
    case 3:
      return "Tunnistetaan lain soveltamiseen ja suojelun toteutumiseen liittyvät käytännön ongelmat sekä "
             "jäsennetään ne päätöksenteon kannalta käyttökelpoisiksi kehittämiskohteiksi.";
    case 6:
      return "Arvioidaan monikielisen neuvonnan ja Ohjaamo-toiminnan nykytila, kohderyhmät, palvelulogiikka ja "
             "kehittämistarpeet osana tilaajan palvelukokonaisuutta.";
    case 7:
      return "Arvioidaan monikielisen neuvonnan nykytila, kohderyhmät, kieliversiot, palvelulogiikka ja "
             "kehittämistarpeet osana tilaajan palvelukokonaisuutta.";
    case 8:
      return "Arvioidaan Ohjaamo-toiminnan kohderyhmät, palvelusisältö, asiointilogiikka ja suhde muihin nuorten "
             "palveluihin.";
    case 9:
      return "Arvioidaan kotoutumisajan ylittäneiden maahan muuttaneiden työllistymistä tukevien palvelujen "
             "nykytila, kohdentuminen ja kehittämistarpeet.";
    default:
      break;
  }
  // After the fixed themes, the choice goes in this order: any task gives a task list; one noun
  // phrase uses "siitä"; several use "niistä"; with no subjects, the title hint decides; with no
  // usable hint, a generic sentence is used.
  const std::vector<std::string> subjects = lowered_subjects(group);
  if (any_opens_with_verb(subjects)) return task_list_purpose(subjects);
  if (subjects.size() == 1) {
    // One subject: "siitä", never "niistä".
    return assessment_verb(subjects) + subjects.front() +
           " osana toimeksiannon ydinsisältöä ja muodostetaan siitä jäsennetty analyysi sekä keskeiset "
           "kehittämistarpeet.";
  }
  if (!subjects.empty()) {
    // Example: the subjects "palvelujen saatavuus" and "asiakastyytyväisyys" give "Arvioidaan
    // palvelujen saatavuus ja asiakastyytyväisyys osana toimeksiannon ydinsisältöä ja muodostetaan
    // niistä ...".
    return assessment_verb(subjects) + format_finnish_list(subjects) +
           " osana toimeksiannon ydinsisältöä ja muodostetaan niistä vertailukelpoinen analyysi sekä keskeiset "
           "kehittämistarpeet.";
  }
  std::string hint = normalize_whitespace(title_hint);
  if (!hint.empty() && opens_with_verb(hint)) return task_list_purpose({hint});
  // noun_phrase_title only tests the hint here. When a phrase is found, the whole hint is used,
  // not the phrase it returns.
  if (!hint.empty() && !noun_phrase_title(hint)) hint.clear();
  if (!hint.empty()) {
    return assessment_verb({hint}) + lower_initial(hint) +
           " osana toimeksiannon ydinsisältöä ja muodostetaan siitä jäsennetty analyysi tilaajan päätöksenteon "
           "tueksi.";
  }
  return "Arvioidaan toimeksiannon ydinsisältöä operatiivisesti ja muodostetaan siitä tilaajan käyttöön jäsennetty "
         "analyysi sekä kehittämistarpeet.";
}

// for_purpose is false, so "toimivuusarviointi" alone does not select rule 5 here. The purpose and
// the deliverable of such a group can therefore come from different branches.
std::string generic_work_package_deliverable(const ScopeGroup& group, std::string_view title_hint) {
  const std::string text = group_text(group);
  switch (generic_theme_rule(text, false)) {
    case 1:
    case 4:
      return std::string(DELIVERABLE_INTERFACES);
    case 2:
    case 5:
      return std::string(DELIVERABLE_HERITAGE_LAW);
    case 3:
      return "Kirjallinen analyysi lain soveltamisen ja suojelun toteutumisen keskeisistä käytännön haasteista.";
    case 6:
      return "Kirjallinen analyysi monikielisestä neuvonnasta ja Ohjaamo-toiminnasta sekä niitä koskevista "
             "kehittämistarpeista.";
    case 7:
      return "Kirjallinen analyysi monikielisestä neuvonnasta, sen kohdentumisesta ja kehittämistarpeista.";
    case 8:
      return "Kirjallinen analyysi Ohjaamo-toiminnasta, sen kohdentumisesta ja kehittämistarpeista.";
    case 9:
      return "Kirjallinen analyysi kotoutumisajan ylittäneiden maahan muuttaneiden työllistymistä tukevista "
             "palveluista sekä niiden kehittämistarpeista.";
    default:
      break;
  }
  const std::vector<std::string> subjects = lowered_subjects(group);
  std::string hint = normalize_whitespace(title_hint);
  // The hint is kept only when it is a task or yields a noun phrase. A task hint only selects the
  // generic analysis sentence below.
  if (!hint.empty() && !opens_with_verb(hint) && !noun_phrase_title(hint)) hint.clear();
  // Tasks cannot be named as "osa-alueet"; the work stage's own analysis is.
  if (any_opens_with_verb(subjects) || (subjects.empty() && opens_with_verb(hint))) {
    return "Kirjallinen analyysi työvaiheen havainnoista, johtopäätöksistä ja kehittämistarpeista.";
  }
  if (subjects.size() == 1) {
    return "Kirjallinen analyysi osa-alueesta " + subjects.front() + " sekä siihen liittyvistä kehittämistarpeista.";
  }
  if (!subjects.empty()) {
    return "Kirjallinen analyysi osa-alueista " + format_finnish_list(subjects) +
           " sekä niitä koskevista kehittämistarpeista.";
  }
  if (!hint.empty()) {
    return "Kirjallinen analyysi osa-alueesta " + lower_initial(hint) + " sekä siihen liittyvistä kehittämistarpeista.";
  }
  return "Kirjallinen analyysi työvaiheen havainnoista, johtopäätöksistä ja kehittämistarpeista.";
}

// Every matching rule adds its hint, so a text can get several. "arvio" and "väestö" are stems and
// match many word forms.
std::vector<std::string> infer_method_hints(const std::vector<std::string>& texts) {
  static const std::array<HintRule, 5> rules = {{
      {{"kysely", "otanta", "väestö", "vastaus"},
       "Otannan ja tiedonkeruun tarkennettu suunnittelu sekä vastauskattavuuden seuranta"},
      {{"haastattelu"}, "Puolistrukturoidut haastattelut valituille sidosryhmille ja päätöksentekijöille"},
      {{"arvio", "analy", "nykytila", "tehost", "vaikutus"},
       "Nykytila-analyysi ja vaihtoehtojen vaikutusten systemaattinen vertailu"},
      {{"viestintä", "saavutettavuus", "toimenpide"},
       "Toimenpidesuositusten jalostaminen kohderyhmäkohtaisiksi kehittämistoimiksi"},
      {{"raportti", "julkaisu", "käsikirjoitus"},
       "Tulosten jäsentäminen raportiksi, johtopäätöksiksi ja esitysmateriaaliksi"},
  }};
  // The default hints are used only when no rule matched. At most four hints are kept, so when all
  // five rules match, the reporting hint is dropped.
  const std::string text = group_text(texts);
  std::vector<std::string> hints;
  for (const auto& rule : rules) {
    if (has_any(text, rule.keywords)) hints.emplace_back(rule.hint);
  }
  if (hints.empty()) {
    hints = {"Yhteinen käynnistys ja työn rajauksen tarkentaminen",
             "Aineistojen ja havaintojen systemaattinen analyysi",
             "Tulosten kokoaminen johtopäätöksiksi ja päätösehdotuksiksi"};
  }
  return first_n(dedupe_strings(hints), 4);
}

// Sentences come in rule pairs; deduplication and the cap of five apply to single sentences.
std::vector<std::string> infer_operational_method_details(const std::vector<std::string>& texts) {
  const std::string text = group_text(texts);
  std::vector<std::string> details;
  for (const auto& rule : detail_rules()) {
    if (has_any(text, rule.keywords)) {
      details.emplace_back(rule.first);
      details.emplace_back(rule.second);
    }
  }
  if (details.empty()) {
    details = {"Työ etenee vaiheittain: rajaus, aineiston keruu, analyysi, johtopäätökset ja raportointi.",
               "Jokaisessa vaiheessa tuotokset tarkistetaan tilaajan kanssa ennen seuraavaan vaiheeseen "
               "siirtymistä."};
  }
  return first_n(dedupe_strings(details), 5);
}

// Each non-blank item maps to one bullet. Items that fall under the same rule collapse into one
// bullet after deduplication, and at most five are kept.
std::vector<std::string> infer_operational_scope_bullets(const ScopeGroup& group) {
  std::vector<std::string> bullets;
  for (const auto& item : group) {
    if (normalize_whitespace(item).empty()) continue;
    bullets.push_back(scope_bullet_for_item(item));
  }
  return first_n(dedupe_strings(bullets), 5);
}

// The first method detail stands in for an empty purpose. "-" is returned when both are empty.
std::string expand_work_package_purpose(const WorkPackage& package) {
  std::string source = normalize_whitespace(package.purpose);
  if (source.empty() && !package.method_details.empty()) source = normalize_whitespace(package.method_details.front());
  if (source.empty()) return "-";
  const std::string first = first_word_lower(source);
  // "Työpaketin tavoitteena on" takes an infinitive or a noun phrase; a
  // passive verb goes after "Työpaketissa", and a sentence of its own (one
  // that says "Työpaketissa" already, or holds its own verb) stands alone.
  if (first == "työpaketissa" || starts_with(to_lower(source), "työpaketin tavoite")) {
    return sentence_from_fragment(source);
  }
  // Example: "selvitetään kustannukset" gets the prefix "Työpaketissa ".
  if (is_finnish_passive_verb(first)) return sentence_from_fragment(source, "Työpaketissa ");
  // The infinitive test comes first, so "kartoittaa ..." goes after "Työpaketin tavoitteena on"
  // even when a finite verb follows within the first eight words.
  if (!is_finnish_infinitive_verb(first) && holds_clause_verb(source)) return sentence_from_fragment(upper_first(source));
  return sentence_from_fragment(source, "Työpaketin tavoitteena on ");
}

std::vector<std::string> expand_work_package_scope_bullets(const WorkPackage& package) {
  // Scope bullets come before method details, so a bullet wins over a detail that repeats it.
  std::vector<std::string> candidates = package.scope_bullets;
  candidates.insert(candidates.end(), package.method_details.begin(), package.method_details.end());
  candidates = dedupe_strings(candidates);
  const auto purpose_tokens = normalize_tokens(package.purpose);
  std::vector<std::string> kept;
  std::vector<std::set<std::string>> kept_tokens;
  for (const auto& candidate : candidates) {
    // The cap of six counts kept bullets, not candidates looked at.
    if (kept.size() >= 6) break;
    const auto tokens = normalize_tokens(candidate);
    // A candidate that mostly repeats the purpose is dropped, since the purpose is already shown
    // above the bullets.
    if (repeats(tokens, purpose_tokens)) continue;
    bool duplicate = false;
    // A candidate is compared with every bullet kept before it, so the earlier of two
    // near-duplicates stays.
    for (const auto& other : kept_tokens) duplicate = duplicate || repeats(tokens, other);
    if (duplicate) continue;
    kept.push_back(candidate);
    kept_tokens.push_back(tokens);
  }
  return kept;
}

std::string expand_work_package_deliverable(const WorkPackage& package) {
  const std::string deliverable = normalize_whitespace(package.deliverable);
  // "-" stands in for an empty deliverable, as in expand_work_package_purpose.
  if (deliverable.empty()) return "-";
  // Text that already has the opening, in any case, is kept as it is, so expanding it a second
  // time leaves it unchanged.
  if (starts_with(to_lower(deliverable), "työpaketin konkreettinen tuotos on")) {
    return sentence_from_fragment(deliverable);
  }
  return sentence_from_fragment(deliverable, "Työpaketin konkreettinen tuotos on ");
}

// Only the first matching prefix is removed. Blank prefixes are skipped.
std::string strip_known_prefix(std::string_view text, const std::vector<std::string>& prefixes) {
  const std::string normalized = normalize_whitespace(text);
  for (const auto& prefix : prefixes) {
    const std::string wanted = to_lower(normalize_whitespace(prefix));
    if (wanted.empty()) continue;
    // Lengths are counted in code points, so a prefix with "ä" or "ö" is compared over the same
    // number of letters however many bytes they take.
    const size_t length = cp_length(wanted);
    if (to_lower(cp_substr(normalized, 0, length)) != wanted) continue;
    std::string rest = normalized.substr(cp_byte_offset(normalized, length));
    size_t skip = 0;
    // After the prefix, any run of spaces, colons, commas and hyphens is skipped. With the prefix
    // "Tavoite", "tavoite: - selvittää X" becomes "selvittää X".
    while (skip < rest.size() && (rest[skip] == ' ' || rest[skip] == ':' || rest[skip] == ',' || rest[skip] == '-')) {
      ++skip;
    }
    return normalize_whitespace(rest.substr(skip));
  }
  return normalized;
}

// The prefixes are applied again until a pass changes nothing, so repeated or stacked openings all
// go: "Tavoite: Tavoite: X" becomes "X".
std::string strip_known_prefixes(std::string_view text, const std::vector<std::string>& prefixes) {
  std::string current = normalize_whitespace(text);
  for (;;) {
    std::string next = strip_known_prefix(current, prefixes);
    if (next == current) return next;
    current = std::move(next);
  }
}

}  // namespace quor
