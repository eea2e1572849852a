/*
 * Pins the methods-detail helpers: the phrase tables, polishing raw plan lines into method
 * sentences, keyword matching over normalized tokens, the administrative and header-line filters,
 * the detail pool drawn from the brief and the plan, and the detail search.
 * start_methods_composition returns state that find_details updates: a detail one search hands out
 * is not returned by later searches on the same composition. The last test covers pruning
 * near-duplicates, capped merging, joining a step paragraph and picking a localized text by
 * language code.
 */
#include "offer/composition/methods_details.h"

#include <gtest/gtest.h>

#include "offer/sources/text_utils.h"

namespace quor {
namespace {

// Builds a work package with only the title, details, methods and scope bullets these helpers
// read.
WorkPackage package(std::string title, std::vector<std::string> method_details, std::vector<std::string> methods = {},
                    std::vector<std::string> scope = {}) {
  WorkPackage p;
  p.title = std::move(title);
  p.method_details = std::move(method_details);
  p.methods = std::move(methods);
  p.scope_bullets = std::move(scope);
  return p;
}

// Turns a braced list of literals into the view vector that the keyword parameters take.
std::vector<std::string_view> words(std::initializer_list<std::string_view> list) { return list; }

// Pins the ends and sizes of the phrase tables, so any edit to them fails here.
TEST(MethodsDetailTables, SizesAndEntries) {
  EXPECT_EQ(ADMINISTRATIVE_HARD_PHRASES.front(), "aloituspalaveri");
  EXPECT_EQ(ADMINISTRATIVE_HARD_PHRASES.back(), "raportointi- ja avustusaineiston dokumenttianalyysi");
  EXPECT_EQ(SUBSTANTIVE_MARKERS.size(), 29u);
  EXPECT_EQ(SUBSTANTIVE_MARKERS.back(), "koulutus");
  EXPECT_EQ(POOL_SKIP_PHRASES.size(), 22u);
  EXPECT_EQ(POOL_SKIP_PHRASES.back(), "välisellä ajalla");
}

TEST(MethodsDetailPolish, RewritesIntoMethodSentences) {
  struct Case {
    std::string_view language;
    std::string_view text;
    std::string_view expected;
  };
  // A line the verb test finds verbless gets the language's opening, a lowered first letter and a
  // period. A line that passes the test only gains a period. A line ending in analyysi or
  // vaikutusarvio is rebuilt around that noun, with the rest kept in its original case form.
  // Sentences that are only a procurement word are removed.
  const std::vector<Case> cases = {
      // Questions become the fixed sentence of the first stem they hold.
      {"fi", "Miten asukasryhmien asema on muuttunut?", "Vaikutuksia tarkastellaan eri asukasryhmien näkökulmasta."},
      {"fi", "Onko väestökehitys vaikuttanut avustusten käyttöön?",
       "Havaintoja verrataan väestömäärältään ja kehitykseltään erilaisiin kuntiin."},
      // In English only the verb test applies: the question gets the opening.
      {"en", "Miten asukasryhmien asema on muuttunut?", "This phase includes miten asukasryhmien asema on muuttunut?"},
      // A question without a known stem has " on " and stays as it is.
      {"fi", "Miten palvelu on järjestetty?", "Miten palvelu on järjestetty?"},
      {"fi", "Kuntien vertailu", "Tässä vaiheessa tehdään kuntien vertailu."},
      {"fi", "Aineisto kootaan yhteen", "Aineisto kootaan yhteen."},
      {"fi", "Tarjouspyyntö. Haastattelut toteutetaan etäyhteydellä", "Haastattelut toteutetaan etäyhteydellä."},
      {"fi", "tarjouspyyntö", ""},
      {"fi", "Rekisteri- ja kustannusaineistojen analyysi.",
       "Analyysissa tarkastellaan rekisteri- ja kustannusaineistojen."},
      {"fi", "Alueellinen vaikutusarvio", "Vaikutusarviossa tarkastellaan alueellinen."},
      {"fi", "Analyysi", "Tässä vaiheessa tehdään analyysi."},
      {"fi", "Toimintaympäristömuutosten vaikutusarvio",
       "Arvioimme, miten toimintaympäristön muutokset ovat vaikuttaneet tavoitteiden saavuttamiseen."},
      {"fi", "Vaikutusmekanismien ja tukimallin toimivuuden analyysi",
       "Analyysissa tarkastellaan vaikutusmekanismeja ja tukimallin toimivuutta."},
      {"fi", "Materiaali voi sisältää toimenpidekortit eri tilanteisiin",
       "Materiaalikokonaisuuteen voidaan sisällyttää esimerkiksi toimenpidekortteja erilaisiin häiriötilanteisiin."},
      {"fi", "tarkoittaa esimerkiksi sitä, että Oppaat ja tarkistuslistat",
       "Materiaalikokonaisuuteen voidaan sisällyttää esimerkiksi oppaat ja tarkistuslistat."},
      {"fi", "Elinkeinoelämän varautumisohje on sisällöllisesti valmis",
       "Varautumisohje viimeistellään sisällöllisesti valmiiksi ja käytännössä toimivaksi kokonaisuudeksi."},
      {"en", "The team compares the options", "The team compares the options."},
      {"en", "Stakeholder interviews", "This phase includes stakeholder interviews."},
      {"sv", "Intervjuer med intressenter", "I detta skede genomförs intervjuer med intressenter."},
      {"sv", "Materialet samlas in", "Materialet samlas in."},
  };
  for (const Case& c : cases) {
    // Each case is checked on its own, and the language and raw text are added to the failure
    // message.
    EXPECT_EQ(polish_method_detail(c.text, c.language), c.expected) << c.language << ": " << c.text;
  }
}

TEST(MethodsDetailKeywords, PartialAndExactMatching) {
  const std::set<std::string> tokens = normalize_tokens("Aineisto toimitetaan sähköisessä muodossa pilottina");
  // Matching is partial by default, so "tausta-aineisto" hits the token "aineisto". The third
  // argument false asks for exact matching, and then only "aineisto" itself matches.
  EXPECT_TRUE(keyword_match(tokens, words({"tausta-aineisto"})));
  EXPECT_FALSE(keyword_match(tokens, words({"tausta-aineisto"}), false));
  EXPECT_TRUE(keyword_match(tokens, words({"aineisto"}), false));
  // A two-word keyword matches the two adjacent tokens as a phrase.
  EXPECT_TRUE(keyword_match(tokens, words({"sähköisessä muodossa"})));
  // "pilot" matches as the start of the token "pilottina".
  EXPECT_TRUE(keyword_match(tokens, words({"pilot"})));
  // A blank keyword never matches, even partially.
  EXPECT_FALSE(keyword_match(tokens, words({"raportti", "   "})));
  // Keywords shorter than four characters only match whole tokens.
  EXPECT_FALSE(keyword_match(normalize_tokens("muodossa"), words({"muo"})));

  const std::vector<WorkPackage> packages = {package("Työpaketti 1: Käynnistys", {"Aloituspalaveri pidetään."}),
                                             package("Työpaketti 2: Haastattelut", {"Kuullaan sidosryhmiä."})};
  // Neither package's detail contains "haastattelu", so the single hit here comes from package 2's
  // title.
  EXPECT_EQ(matching_packages(packages, words({"haastattelu"})).size(), 1u);
  EXPECT_TRUE(matching_packages(packages, words({"vertailu"})).empty());
  // When nothing matches, the third argument is returned as the fallback list.
  EXPECT_EQ(matching_packages(packages, words({"vertailu"}), {packages[0]}).front().title, packages[0].title);
}

TEST(MethodsDetailFilters, AdministrativeAndHeaderLines) {
  for (std::string_view text :
       {"Aloituspalaveri ja tavoitteiden yhteinen läpikäynti",
        "Yhteistyö-, ohjaus- ja raportointikäytäntöjen sopiminen", "Aikataulun sopiminen", "Työpaja tilaajan kanssa"}) {
    // Kickoffs, agreeing on reporting or schedule, and workshops with the client count as
    // administrative.
    EXPECT_TRUE(is_administrative_detail(text)) << text;
  }
  // The word for agreeing does not make a line administrative when the subject is interviews.
  // Analysis lines and empty text are not administrative either.
  for (std::string_view text : {"Haastattelujen sopiminen kuntien kanssa", "Kyselyaineiston analyysi", ""}) {
    EXPECT_FALSE(is_administrative_detail(text)) << text;
  }

  for (std::string_view text : {
           "Järvelän kaupunki, Y-tunnus 0123456-7",
           "Tampereen kaupunki 0211675-2 Aleksis Kiven katu",
           "Ilmoitus: 2026-057856 Julkaistu: 25.9.2026",
           "Organisaation virallinen nimi: Tampereen kaupunki",
           "Hankintayksikkö Teknologian tutkimuskeskus VTT Oy Ilmoituksen numero Julkaisupäivä",
           "CPV-koodit 80400000 Kuvaus",
           "Kirjaamo, PL 123, 33101 Tampere",
           "Kauppakatu 14 B, Järvelä",
           "Lisätietoja www.jarvela.fi",
           "Tarjoukset osoitteeseen https://tarjoukset.example.fi/ilmoitus",
           "Yhteyshenkilö hankinnat@jarvela.fi, puh. 040 123 4567",
           "Nimi: Kohti työtä ja ammattia -kotoutumiskoulutus",
       }) {
    // Identifiers, notice numbers, publishing dates, labelled names, postal boxes, street
    // addresses, links, e-mails and phone numbers mark a line as header material.
    EXPECT_TRUE(is_header_line_text(text)) << text;
  }
  for (std::string_view text : {
           "Järvelän kaupungissa asuu noin 38 000 asukasta, joista 75 vuotta täyttäneitä on noin 4 300.",
           "Palvelut vuosina 2022–2025 arvioidaan kokonaisuutena.",
           "Haastattelut toteutetaan kesä–elokuussa 2026.",
           "Kaupungin ikääntymispoliittinen ohjelma 2024–2027 ohjaa työtä.",
           "",
       }) {
    // Population figures, year ranges and month spans inside prose do not make a line a header,
    // and neither does empty text.
    EXPECT_FALSE(is_header_line_text(text)) << text;
  }
}

// Every source of the pool drops procurement-procedure text and header
// lines, whether it came from the brief, a service area or a package.
TEST(MethodsDetailPool, FiltersEverySource) {
  ProcurementBrief brief;
  brief.background =
      "Nimi: Kotihoidon arviointi Organisaation virallinen nimi: Järvelän kaupunki Ilmoitus: 2026-012345 "
      "Julkaistu: 1.3.2026. Kotihoidon asiakasmäärät ovat kasvaneet. Hankintapäätös tehdään toukokuussa.";
  brief.client_goals = {"Aloituspalaveri pidetään kesäkuussa ja sovitaan toimitusmuodot.",
                        "Tarjousten vertailu tehdään laatupisteillä.", "Palvelujen vaikutukset arvioidaan."};
  SourceMapEntry entry;
  entry.category = "client_goals";
  entry.text = "Raportointikäytännöt sovitaan ohjausryhmässä.";
  brief.source_map = {entry};

  OfferPlan plan;
  plan.service_decomposition = {{1, "Hilma-ilmoitus", "Kysymykset lähetetään Hilmassa 10.4. mennessä.", "", ""},
                                {2, "Kauppakatu 14", "Kirjaamo, PL 123, 00100 Helsinki", "", ""},
                                {3, "Kotihoito", "Kotihoidon asiakaskyselyn toteutus", "", ""}};
  plan.operational_work_packages = {
      package("Työpaketti 1: Aineisto",
              {"- Lisäkysymykset esitetään tarjouspyynnön mukaisesti.", "• Rekisteriaineisto analysoidaan.",
               "Yhteyshenkilö vahvistetaan.", "Lisätiedot: www.jarvela.fi/hankinnat"},
              {"Aineistojen systemaattinen analyysi"}, {"Aloituspalaveri ja tavoitteiden läpikäynti"})};

  MethodsComposition composition = start_methods_composition(brief, plan, "fi");
  // The pool lists background sentences, goals, source-map text, each service area's description
  // before its title, then package details and methods. Header fragments, the tender-decision
  // sentence, the kickoff and the tender-comparison goals, the procedure and contact lines are
  // dropped. The bullet mark is stripped, and the administrative scope bullet never enters.
  const std::vector<std::string> pool = methods_detail_pool(composition, composition.packages, true, true, {});
  const std::vector<std::string> expected = {
      "Kotihoidon asiakasmäärät ovat kasvaneet.",
      "Palvelujen vaikutukset arvioidaan.",
      "Raportointikäytännöt sovitaan ohjausryhmässä.",
      "Kotihoidon asiakaskyselyn toteutus",
      "Kotihoito",
      "Rekisteriaineisto analysoidaan.",
      "Aineistojen systemaattinen analyysi",
  };
  EXPECT_EQ(pool, expected);

  // Source-map texts skip only the administrative test; the categories
  // limit both the brief lists and the source map.
  const std::array<std::string_view, 1> goals = {"client_goals"};
  // With no packages and only the client_goals category, just the goal list and the source-map
  // entry of that category remain. The background sentences are left out.
  const std::vector<std::string> goal_pool = methods_detail_pool(composition, {}, false, true, goals);
  EXPECT_EQ(goal_pool, (std::vector<std::string>{"Palvelujen vaikutukset arvioidaan.",
                                                 "Raportointikäytännöt sovitaan ohjausryhmässä."}));
}

TEST(MethodsDetailPool, ExpandsBriefValuesByCategory) {
  // Background text splits at sentence ends. A single sentence comes back as one item.
  EXPECT_EQ(expand_brief_value("Yksi lause ilman jakoa", "background"),
            (std::vector<std::string>{"Yksi lause ilman jakoa"}));
  EXPECT_EQ(expand_brief_value("Ensimmäinen lause on tässä. Toinen lause tulee perään.", "background"),
            (std::vector<std::string>{"Ensimmäinen lause on tässä.", "Toinen lause tulee perään."}));
  // A category with no split rule is returned as one item.
  EXPECT_EQ(expand_brief_value("Muu teksti", "attachments_and_references"), (std::vector<std::string>{"Muu teksti"}));
  // Scored criteria split after each points figure, so each criterion keeps its own score.
  EXPECT_EQ(expand_brief_value("Asiantuntemus ja kokemus 40 pistettä hinta 60 pistettä", "scored_criteria"),
            (std::vector<std::string>{"Asiantuntemus ja kokemus 40 pistettä", "hinta 60 pistettä"}));
}

TEST(MethodsDetailSearch, KeysAreUsedOncePerComposition) {
  ProcurementBrief brief;
  OfferPlan plan;
  plan.operational_work_packages = {
      package("Työpaketti 1: Aineisto", {"Haastatteluaineisto ja dokumenttiaineisto kootaan yhteen.",
                                         "Dokumenttiaineisto kootaan.", "Tarjouspyyntö aineisto."}),
      package("Työpaketti 2: Kuulemiset", {"Haastatteluaineisto ja dokumenttiaineisto kootaan yhteen.",
                                           "Sidosryhmien haastattelut toteutetaan syksyllä.",
                                           "Dokumenttiaineisto täydennetään haastatteluaineistolla."})};
  // The composition is the shared state here: every find_details call below on it sees what the
  // calls before it took.
  MethodsComposition composition = start_methods_composition(brief, plan, "fi");
  const std::array<std::string_view, 1> evidence = {"aineisto"};
  const std::array<std::string_view, 2> hearing = {"haastattelu", "aineisto"};

  // The second detail adds no token beyond the first; the third polishes
  // to a bare "aineisto." after the word "tarjouspyyntö" goes.
  DetailSearch first_search{.keywords = evidence, .limit = 2};
  EXPECT_EQ(find_details(composition, first_search),
            (std::vector<std::string>{"Haastatteluaineisto ja dokumenttiaineisto kootaan yhteen.",
                                      "Tässä vaiheessa tehdään aineisto."}));
  // A later search over the same (all) packages finds only what is new.
  DetailSearch second_search{.keywords = hearing, .limit = 4};
  // The second line of package 1, skipped earlier for adding no new token, was not used, so it is
  // returned here. Package 2's copy of the first line stays out because that text was already
  // handed out.
  EXPECT_EQ(find_details(composition, second_search),
            (std::vector<std::string>{"Dokumenttiaineisto kootaan.", "Sidosryhmien haastattelut toteutetaan syksyllä.",
                                      "Dokumenttiaineisto täydennetään haastatteluaineistolla."}));
  // Running the same search again on the same composition finds nothing, because every match has
  // been used.
  EXPECT_TRUE(find_details(composition, second_search).empty());

  // Exclude keywords match exactly; exclude phrases as lower-case text.
  MethodsComposition fresh = start_methods_composition(brief, plan, "fi");
  const std::array<std::string_view, 1> exclude = {"haastattelut"};
  const std::array<std::string_view, 1> phrase = {"täydennetään haastattelu"};
  DetailSearch filtered{.keywords = hearing,
                        .limit = 5,
                        .exclude_keywords = exclude,
                        .packages = {plan.operational_work_packages[1]},
                        .exclude_phrases = phrase};
  // Limited to package 2, the interview sentence drops on the exact keyword "haastattelut". The
  // supplementing sentence drops because its lower-cased text contains the excluded phrase. Only
  // the shared first line is left.
  EXPECT_EQ(find_details(fresh, filtered),
            (std::vector<std::string>{"Haastatteluaineisto ja dokumenttiaineisto kootaan yhteen."}));
}

TEST(MethodsDetailLists, PruneMergeAndStepParagraph) {
  const std::vector<std::vector<std::string_view>> groups = {{"kuulemis", "sidosryh"}};
  const std::vector<std::string> items = {
      "Kuulemisissa hyödynnetään sidosryhmien näkemyksiä.",
      "Sidosryhmien kuulemiset kohdennetaan kuntiin.",  // same group
      "Kunnat kootaan vertailuun kolmessa vaiheessa aineiston pohjalta.",
      "Kunnat kootaan vertailuun kolmessa vaiheessa tilastojen pohjalta.",  // 6 of 7 tokens shared
      "  ",
      "Vertailu laaditaan lyhyesti.",
  };
  // The second item shares the kuulemis/sidosryh group with the first and is dropped. The fourth
  // shares six of seven tokens with the third and is dropped. The blank item is removed, and the
  // rest keep their order.
  EXPECT_EQ(prune_redundant_details(items, groups),
            (std::vector<std::string>{"Kuulemisissa hyödynnetään sidosryhmien näkemyksiä.",
                                      "Kunnat kootaan vertailuun kolmessa vaiheessa aineiston pohjalta.",
                                      "Vertailu laaditaan lyhyesti."}));

  // Items are trimmed, empty ones dropped and duplicates across both lists skipped, and the result
  // is capped at three.
  EXPECT_EQ(merge_detail_lists({"A.", " B. ", ""}, {"B.", "C.", "D."}, 3),
            (std::vector<std::string>{"A.", "B.", "C."}));
  // A cap of zero returns an empty list even when there is input.
  EXPECT_EQ(merge_detail_lists({}, {"A."}, 0), std::vector<std::string>{});

  // The heading, the opening and each trimmed detail are joined with single spaces, and a period
  // is added where a part lacks one.
  EXPECT_EQ(methods_step_paragraph("1) Aineistopohjan muodostaminen", "Työ käynnistyy kokoamalla aineisto",
                                   {"Aineisto luokitellaan.", " Havainnot kirjataan.  "}),
            "1) Aineistopohjan muodostaminen. Työ käynnistyy kokoamalla aineisto. Aineisto luokitellaan. Havainnot "
            "kirjataan.");
  // The code is compared ignoring case but otherwise exactly. "en-GB" is not "en", so it falls
  // back to the Finnish text, while "SV" selects Swedish.
  EXPECT_EQ(localized_choice("en-GB", "fi", "en", "sv"), "fi");
  EXPECT_EQ(localized_choice("SV", "fi", "en", "sv"), "sv");
}

}  // namespace
}  // namespace quor
