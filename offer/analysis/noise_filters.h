// Word lists and tests that tell the substance of an assignment from the
// machinery of the procurement (deadlines, question rounds, the tendering
// platform, supplier certificates, scoring weights, addresses), and the
// report of procurement-process text that has leaked into the methods and
// work-package sections of an offer. Every test whitespace-normalizes and
// lower-cases its text and looks for the listed stems as substrings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

inline constexpr std::array<std::string_view, 19> PROCUREMENT_PROCESS_TOKENS = {
    "hankintailmoituksen julkaisem", "tarjouspyynnön julkaisem", "tarjouspyynnon julkaisem",
    "kysymysten vastaanott",         "kysymyksiin vasta",        "lisäkysym",
    "lisakysym",                     "tarjousten jätt",          "tarjousten jatt",
    "tarjousten vastaanott",         "tarjousten ava",           "tarjousvertail",
    "hankintapäät",                  "hankintapaat",             "sopimuksen tekem",
    "hilmassa",                      "hilma",                    "cloudia",
    "kilpailutuksen aikataulu",
};

inline constexpr std::array<std::string_view, 30> NON_METHOD_INSTRUCTION_TOKENS = {
    "tarjouksessa tulee",
    "tarjouksen tulee",
    "tarjouksessa on ilmoitettava",
    "hankinnan tavoite",
    "selvitys koskien",
    "tehtävän selvityksen tulee kattaa",
    "viite:",
    "hankinnan kokonaishinta",
    "konsulttipäivän hinta",
    "työmääräarvio",
    "sitoumukseton arvio",
    "enimmäisbudjetti",
    "hankintaan varattu",
    "hankinnan laajuus",
    "hankintaa koskevat päätökset",
    "y-tunnus",
    "yhteystieto",
    "hansel oy",
    "tarjouspyyntö |",
    "tarjousten vertailu",
    "vertailuperuste",
    "valintaperuste",
    "kelloportinkatu",
    "kell oportinkatu",
    "myöhemmin vuonna",
    "editointikelpoisessa muodossa",
    "tilaajan hyväksymä",
    "tilaajan hyväksymiä",
    "valmis lopputulos tarkoittaa",
    "tarkoittaa materiaaleja",
};

// The trailing blanks belong to the openings.
inline constexpr std::array<std::string_view, 8> QUESTION_OPENINGS = {
    "voiko ", "mikä ", "mitä ", "miten ", "millä ", "kuinka monta ", "onko tarjoaja", "onko tarjoajan",
};

inline constexpr std::array<std::string_view, 22> SUPPLIER_REQUIREMENT_TOKENS = {
    "veroviranomaisen todistus",
    "verovelkatodistus",
    "eläkevakuutuksen ottamisesta",
    "elakevakuutuksen ottamisesta",
    "eläkevakuutusmaksujen suorittamisesta",
    "elakevakuutusmaksujen suorittamisesta",
    "erääntyneitä eläkevakuutusmaksuja",
    "eraantyneita elakevakuutusmaksuja",
    "vastuuvakuutuksen voimassaolosta",
    "maksetuista vakuutusmaksuista",
    "kaupparekisteriote",
    "ennakkoperintärekisteriote",
    "ennakkoperintarekisteriote",
    "työehtosopimuksesta",
    "tyoehtosopimuksesta",
    "keskeisistä työehdoista",
    "keskeisista tyoehdoista",
    "työterveyshuollon järjestämisestä",
    "tyoterveyshuollon jarjestamisesta",
    "tilaajavastuulain mukaiset vaatimukset",
    "tilaajavastuunmukaiset todistukset",
    "luotettava kumppani -raportilla",
};

inline constexpr std::array<std::string_view, 7> SCORING_NOISE_TOKENS = {
    "kokonaishinnan maksimipisteet",
    "hinnan pisteiden laskentatapa",
    "osaaminen, kokemus ja referenssit",
    "projektisuunnitelman laajuus",
    "vastaavuus tilajaan tarpeeseen",
    "määrä ja laajuus",
    "maara ja laajuus",
};

inline constexpr std::array<std::string_view, 29> BRIEF_SCOPE_NOISE_TOKENS = {
    "y-tunnus",
    "fo-nummer",
    "kirjaamo@",
    "www.",
    "puh.",
    "00023 valtioneuvosto",
    "aleksanterinkatu",
    "kasarmikatu",
    "tarjouskysely",
    "tarjouskilpailuun osallistuvia",
    "kuultavien tahojen luetteloa täydennetään",
    "keskeiset ehdot",
    "sopimuskausi",
    "valmiit lopputuotokset",
    "yhteenlaskettu arvo",
    "kiinteähintaista kilpailutusta",
    "projektin aluksi",
    "ohjausryhmä",
    "tarjoukseen on sisällyttävä",
    "powerpointesityksen",
    "julkaisusarjan raporttina",
    "toteuttajan ja tilaajan välillä",
    "ilmoituksen viite",
    "hankinnan tausta",
    "päiväys",
    "julkisten hankintojen yleiset sopimusehdot",
    "asiakirjojen julkisuus",
    "tarjous liitteineen",
    "erimielisyyksien ratkaiseminen",
};

inline constexpr std::array<std::string_view, 7> STAKEHOLDER_TOKENS = {
    "kaupungit ja kunnat",    "valtion viranomaiset",     "alueelliset vastuumuseot",
    "järjestökenttä",         "kohteiden omistajat",      "muut olennaiset toimijat",
    "sidosryhmät",
};

inline constexpr std::array<std::string_view, 9> ACTION_TOKENS = {
    "arvioi",        "arvioida",     "selvittää", "selvitetään", "tarkastellaan",
    "analysoidaan",  "tuotetaan",    "vertail",   "kehittäm",
};

// Matched case-insensitively.
inline constexpr std::array<std::string_view, 13> PROCUREMENT_OBJECT_CUT_MARKERS = {
    "Alla on alustava esimerkkiluettelo tahoista",
    "Kuultavien tahojen luetteloa täydennetään",
    "Keskeiset ehdot",
    "Hankinnan lopputulos",
    "Hankinnan sopimuskausi",
    "Valmiit lopputuotokset",
    "Hankinnan mukaisen työn yhteenlaskettu arvo",
    "Projektin aluksi",
    "Tarjoukseen on sisällyttävä",
    "Tilaaja toimittaa",
    "Nimi ja osoitteet",
    "Organisaation virallinen nimi",
    "Miljöministeriet Alexandersgatan",
};

// Exact lower-cased matches.
inline constexpr std::array<std::string_view, 12> GENERIC_SERVICE_HEADINGS = {
    "tausta",
    "tavoite",
    "palvelukuvaus",
    "sisältö",
    "palvelun sisältö",
    "tavoite ja sisältö",
    "selvityksen sisältö",
    "toimeksiannon sisältö",
    "hankinnan kohde",
    "hankinnan kuvaus",
    "tavoite ja toteutus",
    "tausta ja tavoitteet",
};

bool is_procurement_process_item(std::string_view text);
// Instructions to the tenderer, questions and tender administration.
bool is_non_method_instruction_text(std::string_view text);
// Supplier certificates, scoring noise and scoring weights ("hinta 40 %").
bool is_supplier_requirement_scope_text(std::string_view text);
// Anything that does not belong in the brief's scope lists; empty text is
// noise.
bool is_brief_scope_noise_text(std::string_view text);
// A bare list of parties to be heard, not a task.
bool looks_like_stakeholder_group_item(std::string_view text);
bool is_generic_service_heading(std::string_view text);
// Cuts a procurement-object text before the first cut marker that does not
// open the text, after removing a leading "tavoite ja sisältö"/"tavoite ja
// toteutus".
std::string trim_procurement_object_text(std::string_view text);
bool is_methods_section_title(std::string_view title);
bool is_work_package_overview_title(std::string_view title);

// One offer section reduced to what the report reads.
struct SectionParagraphs {
  std::string title;
  std::vector<std::string> paragraphs;
};

struct ContaminatedSection {
  std::string title;
  std::vector<std::string> paragraphs;
};

struct ProcessContaminationReport {
  long long section_count = 0;
  long long work_package_count = 0;
  std::vector<ContaminatedSection> sections;
  std::vector<std::string> work_packages;
  std::vector<std::string> paragraphs;
};

Json to_json(const ProcessContaminationReport& report);

// Procurement-process paragraphs in the methods, work-package overview and
// work-package sections.
ProcessContaminationReport procurement_process_contamination_report(
    const std::vector<SectionParagraphs>& sections);
// The same over an offer payload's `sections` (entries that are not
// records are ignored).
ProcessContaminationReport procurement_process_contamination_report(const Json& payload);

}  // namespace quor
