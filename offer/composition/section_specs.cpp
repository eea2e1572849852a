/*
 * Builds the writing specs for each offer section from the procurement brief and the plan: a
 * title, focus instructions, minimum words and paragraphs, and required points. A work-plan page
 * limit then tightens the specs of the work-plan sections. Specs convert to and from JSON. For one
 * chunk of specs, the file narrows the model's inputs. A keyword set from the specs' titles, focus
 * and points ranks source sentences for an excerpt and evidence items for selection. Lowercased
 * title substrings decide which brief and plan fields go into the chunk slices and which role
 * hints are given. Word counters measure sections and payloads, both as typed structures and as
 * JSON.
 */
#include "offer/composition/section_specs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "offer/analysis/prepared_text.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/planning/section_required_points.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// The focus texts are used verbatim as a spec's focus. The decomposition, outputs, schedule and
// staff focuses are instead assembled around one item of the offer structure.
constexpr std::string_view SUMMARY_FOCUS =
    "Aloita kuvaamalla hankinnan kohde, palvelun sisältö, päätavoitteet, toteutuslogiikka, "
    "työpakettirakenne ja keskeiset tuotokset. Tiivistä miksi juuri tämä toteutus vastaa "
    "tarjouspyynnön vaatimuksiin ja arvioitaviin asioihin.";

constexpr std::string_view SCOPE_FOCUS =
    "Kuvaa hankinnan kohde ja tavoitteet tarjouspyynnön omalla jäsennyksellä. Kerro ensin "
    "täsmällisesti, mitä toimeksianto sisältää, ja numeroi sen keskeiset osa-alueet "
    "tarjouspyynnön järjestyksessä. Kuvaa sen jälkeen tulokset, joita tilaaja toimeksiannolta "
    "odottaa. Peilaa tarjouspyynnön sanamuotoja ja lisää asiantuntijan tarkennuksia, jotka "
    "osoittavat toimintaympäristön ja toimeksiannon toteuttamisen ymmärrystä.";

constexpr std::string_view CONTEXT_FOCUS_DEFAULT =
    "Kuvaa tausta, toimintaympäristö, ratkaistava ongelmakenttä ja miksi toimeksianto on "
    "tilaajalle merkityksellinen juuri nyt.";

constexpr std::string_view DECOMPOSITION_FOCUS_TAIL =
    "Jäsennä palvelu numeroiduiksi osa-alueiksi tarjouspyynnön omien määritelmien mukaisesti. "
    "Kerro kunkin osa-alueen sisältö. Perustele, miksi osa-alue kuuluu toimeksiantoon ja mitä "
    "tulosta tilaaja siltä odottaa. Älä kuvaa vielä tiedonkeruuta, haastatteluja tai "
    "analyysimenetelmiä yksityiskohtaisesti, sillä ne kuuluvat menetelmälukuun.";

constexpr std::string_view METHODS_FOCUS =
    "Kuvaa yksityiskohtaisesti, miten työ tehdään käytännössä. Esitä jokaiselle keskeiselle "
    "osa-alueelle oma toteutuslogiikkansa: mitä aineistoa käytetään, keitä kuullaan, mitä "
    "analyyseja tehdään, miten vaihtoehtoja verrataan ja mitä välituloksia syntyy. Jos "
    "tarjouspyyntö mainitsee seurakuntien tarpeiden arvioinnin, nykytila-analyysin, "
    "vaihtoehtoiset toimintamallit, taloudelliset vaikutukset tai toimenpide-ehdotukset, kuvaa "
    "eksplisiittisesti, miten juuri nämä tuotetaan. Kytke menetelmät tarjouspyynnön "
    "tavoitteisiin ja tuotoksiin. Älä toista mekaanisesti työpakettien nimiä tai "
    "luettelomerkkejä.";

constexpr std::string_view WORK_PACKAGES_FOCUS =
    "Johdata työpakettirakenne ennen yksittäisiä työpaketteja. Perustele, miksi työ on jaettu "
    "juuri näihin työpaketteihin ja miten kukin niistä vastaa osaan hankinnan kohteesta. Kuvaa, "
    "miten työpaketit muodostavat yhden etenevän ketjun. Nimeä riippuvuudet, päätöspisteet, "
    "välitulokset ja se, miten työpaketit valmistelevat loppuraportin ja ehdotukset. Pysy "
    "tiiviinä, yksi ajatus työpakettia kohden, äläkä kirjoita työpakettitaulukon kenttiä "
    "uudelleen.";

constexpr std::string_view OUTPUTS_FOCUS_MIDDLE =
    "Kuvaa, mitä tilaaja saa, missä tuotoksissa ja miten ne palvelevat päätöksentekoa ja "
    "kehittämistä. ";

constexpr std::string_view OUTPUTS_FOCUS_TAIL =
    "Vaihtele kappaleiden aloituksia; älä aloita useita peräkkäisiä tuotoksia samalla "
    "'Kirjallinen analyysi' -prefiksillä.";

constexpr std::string_view PRICE_FOCUS =
    "Aloita luku kiinteähintaisen kokonaishinnoittelun periaatteella, esitä tarjouksen "
    "kokonaishinta, budjettijako työpaketeittain ja sen jälkeen kokoa eksplisiittisesti "
    "tarjouspyynnön vaatimukset ja arvioitavat asiat sekä osoita, missä ja miten tähän "
    "tarjoukseen sisältyvä ratkaisu niihin vastaa.";

constexpr std::string_view GOVERNANCE_FOCUS =
    "Kuvaa yhteistyö tilaajan kanssa, päätöksenteko- ja ohjausrakenne, raportointikäytännöt, "
    "laadunvarmistus sekä riskienhallinta.";

// Used only when the signals yield no usable structure items. Its four entries line up with the
// structure_item indexes 0 to 3 read for decomposition, outputs, schedule and staff.
constexpr std::array<std::string_view, 4> DEFAULT_OFFER_STRUCTURE = {
    "Toteutussuunnitelma", "Tarjoajan kuvaus tehtävän tavoiteltavista lopputuloksista",
    "Tarjoajan tarjoama aikataulu tehtävän suorittamiselle",
    "Tarjoajan tarjoama henkilöstö tehtävän suorittamiselle"};

// Single-token structure items are kept only when their lower case equals one of these entries.
constexpr std::array<std::string_view, 4> SINGLE_TOKEN_STRUCTURE_ITEMS = {
    "aikataulu", "toteutussuunnitelma", "henkilöstö", "tavoiteltavat lopputulokset"};

// Guidance and role boundaries of the chunk context hints.
constexpr std::string_view METHODS_BOUNDARY =
    "Menetelmäluvussa kuvataan toteutustapa vaihe vaiheelta, ei toisteta yleistä hankintakuvausta.";
constexpr std::string_view METHODS_GUIDANCE =
    "Oleta, että palvelun osa-alueet on jo nimetty edellisessä luvussa. Jäsennä menetelmät sen "
    "mukaan, miten työ tehdään: mitä valmistellaan, mitä aineistoa käytetään, keitä kuullaan, "
    "mitä analyyseja tehdään, miten vaihtoehtoja verrataan ja mitä välituloksia syntyy. Kirjoita "
    "analyyttisesti syvällistä ja operatiivista tekstiä. Nimeä aineistot, analyysikehikot, "
    "validointi, päätössäännöt, välituotokset ja käytännön työvaiheet. Älä toista "
    "työpakettitaulukon luettelomerkkejä, työpakettien nimiä tai palvelun osa-alueiden kuvauksia "
    "sellaisenaan.";
constexpr std::string_view DECOMPOSITION_BOUNDARY =
    "Palvelun jäsennyksessä kuvataan mitä toimeksianto sisältää ja mitä tuloksia tilaaja odottaa, "
    "ei vielä yksityiskohtaista toteutustapaa.";
constexpr std::string_view DECOMPOSITION_GUIDANCE =
    "Jäsennä hankittava palvelu tarjouspyynnön omilla osa-alueilla ja pidä fokus sisällössä, "
    "tavoitteissa ja odotetuissa tuloksissa. Tiedonkeruu, haastattelut, analyysikehikot ja "
    "vertailumenetelmät kuvataan menetelmäluvussa.";
constexpr std::string_view WORK_PACKAGES_BOUNDARY =
    "Työpakettien kokonaisuus kuvaa paketoinnin logiikan, riippuvuudet ja punaisen langan, ei "
    "yksittäisten työpakettien kenttiä kokonaan uudelleen.";
constexpr std::string_view WORK_PACKAGES_GUIDANCE =
    "Kuvaa ensin miksi juuri nämä työpaketit on muodostettu. Käy työpaketit läpi järjestyksessä "
    "yhdellä tiiviillä lauseella kustakin ja päätä riippuvuuksiin, päätöspisteisiin ja siihen, "
    "miten paketit johtavat lopputuotoksiin. Älä kopioi työpakettien Tavoite-, Sisältö- tai "
    "Tuotos-kenttiä.";
constexpr std::string_view WORK_PACKAGE_BOUNDARY =
    "Työpaketissa kuvataan vain tämän työpaketin operatiiviset toimet ja tuotokset, ei muiden "
    "työpakettien sisältöä.";
constexpr std::string_view WORK_PACKAGE_GUIDANCE =
    "Pidä fokus vain tämän työpaketin toimissa, aikataulussa, tuotoksissa ja resursoinnissa.";
constexpr std::string_view SCOPE_BOUNDARY =
    "Avaus- ja kohdeluvuissa kuvataan mitä tehdään ja miksi, ei vielä koko menetelmälukua tai "
    "työpakettitaulukoiden detaljeja.";
constexpr std::string_view SCOPE_GUIDANCE =
    "Peilaa tarjouspyynnön omaa rakennetta. Numeroi hankinnan osa-alueet tarjouspyynnön "
    "järjestyksessä ennen asiantuntijatulkintaa. Pidä hankinnan kohde, tilaajan tavoitteet ja "
    "toimeksiannon tulokset selvästi erillään.";

template <typename T>
std::vector<T> first_of(const std::vector<T>& items, size_t n) {
  // Copies at most n items from the front; an n larger than the size copies the whole vector.
  return std::vector<T>(items.begin(), items.begin() + static_cast<long>(std::min(n, items.size())));
}

std::vector<std::string> cut(std::vector<std::string> items, size_t n) {
  // Takes the vector by value and truncates it to at most n items.
  if (items.size() > n) items.resize(n);
  return items;
}

std::vector<std::string> append_all(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string structure_item(const std::vector<std::string>& structure, size_t i,
                           std::string_view fallback) {
  // A structure shorter than i + 1 yields the fallback literal given by the caller, not an entry
  // of DEFAULT_OFFER_STRUCTURE.
  return i < structure.size() ? structure[i] : std::string(fallback);
}

bool spec_list_is_empty(const ProcurementBrief& b) {
  // Only these eight fields are checked. A brief whose other fields, such as schedule_constraints,
  // are filled still counts as empty here and is replaced by extraction.
  return b.background.empty() && b.procurement_object.empty() && b.service_scope_items.empty() &&
         b.client_goals.empty() && b.deliverables.empty() && b.procurement_title.empty() &&
         b.mandatory_requirements.empty() && b.scored_criteria.empty();
}

bool plan_is_empty(const OfferPlan& p) {
  // A plan is reused only when at least one of these five lists is non-empty; otherwise a fresh
  // plan is built.
  return p.operational_work_packages.empty() && p.service_decomposition.empty() &&
         p.narrative_sections.empty() && p.compliance_matrix.empty() && p.scoring_matrix.empty();
}

// Titles that are blank after normalization are dropped, so every consumer ignores specs without a
// title.
std::vector<std::string> chunk_titles(const SectionSpecs& specs) {
  std::vector<std::string> titles;
  for (const SectionSpec& s : specs) {
    std::string t = normalize_whitespace(s.title);
    if (!t.empty()) titles.push_back(t);
  }
  return titles;
}

}  // namespace

Json to_json(const SectionSpec& s) {
  Json j = Json::object();
  j["title"] = s.title;
  j["focus"] = s.focus;
  j["minimum_words"] = s.minimum_words;
  j["minimum_paragraphs"] = s.minimum_paragraphs;
  j["required_points"] = s.required_points;
  // maximum_words is written only when set and compact_preferred only when true, so a reader must
  // treat a missing key as unset or false.
  if (s.maximum_words) j["maximum_words"] = *s.maximum_words;
  if (s.compact_preferred) j["compact_preferred"] = true;
  return j;
}

Json to_json(const SectionSpecs& specs) {
  Json j = Json::array();
  for (const SectionSpec& s : specs) j.push_back(to_json(s));
  return j;
}

SectionSpec section_spec_from_json(const Json& v) {
  SectionSpec s;
  s.title = json_text(v, "title");
  s.focus = json_text(v, "focus");
  s.minimum_words = static_cast<int>(json_int(v, "minimum_words"));
  s.minimum_paragraphs = static_cast<int>(json_int(v, "minimum_paragraphs"));
  s.required_points = json_string_list(v, "required_points");
  // maximum_words is set only when the key yields a number, mirroring how to_json omits it.
  if (auto m = json_optional_number(v, "maximum_words")) s.maximum_words = static_cast<int>(*m);
  s.compact_preferred = json_bool(v, "compact_preferred");
  return s;
}

SectionSpecs section_specs_from_json(const Json& value) {
  SectionSpecs out;
  // Anything other than an array gives no specs, and non-object items in the array are skipped.
  if (!value.is_array()) return out;
  for (const Json& item : value) {
    if (item.is_object()) out.push_back(section_spec_from_json(item));
  }
  return out;
}

std::vector<std::string> normalized_offer_structure(const ProcurementSignals& signals) {
  std::vector<std::string> kept;
  for (const std::string& raw : signals.offer_structure) {
    std::string item = normalize_whitespace(raw);
    if (item.empty() || is_noise_line(item)) continue;
    // Example: "Aikataulu" is one token and is kept because its lower case is listed. Another
    // one-token heading that is not in the list is dropped.
    if (normalize_tokens(item).size() < 2) {
      std::string low = to_lower(item);
      if (std::find(SINGLE_TOKEN_STRUCTURE_ITEMS.begin(), SINGLE_TOKEN_STRUCTURE_ITEMS.end(), low) ==
          SINGLE_TOKEN_STRUCTURE_ITEMS.end()) {
        continue;
      }
    }
    kept.push_back(item);
  }
  kept = dedupe_strings(kept);
  // Duplicates are removed before the cap of 8, so the cap counts distinct items.
  if (!kept.empty()) return cut(kept, 8);
  return std::vector<std::string>(DEFAULT_OFFER_STRUCTURE.begin(), DEFAULT_OFFER_STRUCTURE.end());
}

SectionSpecs build_offer_section_specs(const SourceAssets& sources, const ProcurementSignals& signals,
                                       const ProcurementBrief* brief_in, const OfferPlan* plan_in,
                                       std::string_view language_in) {
  std::string language = normalize_language_code(language_in);
  // A supplied brief or plan is used only when it is non-empty by the checks above. The fallback
  // plan is built from whichever brief was chosen.
  ProcurementBrief brief = brief_in && !spec_list_is_empty(*brief_in) ? *brief_in
                                                                       : extract_procurement_brief(sources);
  OfferPlan plan = plan_in && !plan_is_empty(*plan_in) ? *plan_in : build_offer_plan(brief, sources, language);
  const OpeningSection& opening = plan.opening_section;
  std::vector<std::string> structure = normalized_offer_structure(signals);
  auto title = [&](std::string_view key) { return section_title(language, key); };

  SectionSpecs specs;
  // Summary points are up to three service contents and three goals, followed by two fixed labels.
  // After deduplication the list is cut to 8, so the fixed labels are the first to go when there
  // are many duplicates-free items.
  specs.push_back({title("1.summary"), std::string(SUMMARY_FOCUS), 220, 4,
                   cut(dedupe_strings(append_all(append_all(first_of(opening.service_content, 3),
                                                            first_of(opening.goals, 3)),
                                                 {"Työpakettirakenne", "Keskeiset tuotokset"})),
                       8)});
  {
    // Scope points are the procurement object first, then up to 6 decomposition points, 4 goals
    // and 4 deliverables, cut to 8 after deduplication. Example: the object plus six decomposition
    // points already make 7 items, so only one goal survives.
    std::vector<std::string> points = {brief.procurement_object};
    points = append_all(points, service_decomposition_required_points(plan.service_decomposition, 6));
    points = append_all(points, first_of(opening.goals, 4));
    points = append_all(points, first_of(brief.deliverables, 4));
    specs.push_back({title("2.scope"), std::string(SCOPE_FOCUS), 320, 4, cut(dedupe_strings(points), 8)});
  }
  std::string background = normalize_whitespace(opening.background);
  // The plan's opening background becomes the focus when it is not blank; otherwise the default
  // context focus is used.
  specs.push_back({title("2.1.context"), background.empty() ? std::string(CONTEXT_FOCUS_DEFAULT) : background,
                   220, 3, first_of(brief.client_goals, 4)});
  // The decomposition focus quotes structure item 0, falling back to "toteutussuunnitelma".
  specs.push_back({title("2.2.decomposition"),
                   "Vastaa tarjouspyynnön toteutusrakenteeseen: " +
                       structure_item(structure, 0, "toteutussuunnitelma") + ". " +
                       std::string(DECOMPOSITION_FOCUS_TAIL),
                   260, 4, cut(decomposition_required_points(brief, plan, 8), 8)});
  specs.push_back({title("2.3.methods"), std::string(METHODS_FOCUS), 360, 5,
                   cut(dedupe_strings(methods_required_points(brief, plan)), 8)});
  specs.push_back({title("2.4.work_packages"), std::string(WORK_PACKAGES_FOCUS), 280, 4,
                   cut(work_package_chain_required_points(plan, 8), 8)});
  // The outputs, schedule and staff focuses quote structure items 1, 2 and 3 in turn, each with
  // its own fallback.
  specs.push_back({title("3.outputs"),
                   "Vastaa tarjouspyynnön lopputulosodotuksiin: " +
                       structure_item(structure, 1, "tavoiteltavat lopputulokset") + ". " +
                       std::string(OUTPUTS_FOCUS_MIDDLE) + std::string(OUTPUTS_FOCUS_TAIL),
                   220, 4, first_of(brief.deliverables, 6)});
  specs.push_back({title("4.schedule"),
                   "Vastaa tarjouspyynnön aikatauluvaatimuksiin: " + structure_item(structure, 2, "aikataulu") +
                       ". Kuvaa vaiheistus, välitulokset, raportointipisteet ja keskeiset määräajat "
                       "työpakettien kautta.",
                   210, 4, first_of(brief.schedule_constraints, 6)});
  specs.push_back({title("5.staff"),
                   "Vastaa tarjouspyynnön henkilöstö- ja osaamisvaatimuksiin: " +
                       structure_item(structure, 3, "henkilöstö") +
                       ". Kuvaa roolit, osaamiset, työnjako ja vastuuketju ilman keksittyjä "
                       "henkilötietoja.",
                   190, 4,
                   cut(dedupe_strings(append_all(first_of(brief.supplier_requirements, 4),
                                                 {"Vastuuasiantuntija", "Työnjako", "Resursointi"})),
                       8)});
  {
    // Price points are three fixed labels plus up to four compliance requirements and four scoring
    // criteria, at most 11 items. The cut to 8 leaves room for at most five matrix entries.
    std::vector<std::string> points = {"Palvelun kokonaishinta", "Työpakettikohtainen budjettijako",
                                       "Sitoutuminen tarjouspyynnön ehtoihin"};
    for (size_t i = 0; i < plan.compliance_matrix.size() && i < 4; ++i)
      points.push_back(plan.compliance_matrix[i].requirement);
    for (size_t i = 0; i < plan.scoring_matrix.size() && i < 4; ++i)
      points.push_back(plan.scoring_matrix[i].criterion);
    specs.push_back({title("7.price"), std::string(PRICE_FOCUS), 220, 4, cut(dedupe_strings(points), 8)});
  }
  // Specs keep this push order, so governance comes after price. Its points are capped at 6 rather
  // than 8.
  specs.push_back({title("6.governance"), std::string(GOVERNANCE_FOCUS), 210, 4,
                   cut(dedupe_strings(append_all(first_of(brief.attachments_and_references, 3),
                                                 {"Raportointi", "Laadunvarmistus", "Riskienhallinta"})),
                       6)});
  // Only specs whose titles map to a work-plan key are changed by the page limit.
  return apply_work_plan_page_limit_to_section_specs(specs, brief);
}

long long section_word_count(const OfferSection& section) {
  // The title's words count toward the section total.
  long long n = static_cast<long long>(count_words(section.title));
  for (const std::string& p : section.paragraphs) n += static_cast<long long>(count_words(p));
  return n;
}

long long section_word_count(const Json& section) {
  // A non-object counts as zero words, and non-string paragraph entries are ignored.
  if (!section.is_object()) return 0;
  long long n = static_cast<long long>(count_words(json_text(section, "title")));
  for (const Json& p : json_array(section, "paragraphs")) {
    if (p.is_string()) n += static_cast<long long>(count_words(p.get<std::string>()));
  }
  return n;
}

long long payload_word_count(const OfferPayload& payload) {
  // The payload total adds the summary to every section's count, titles included.
  long long n = static_cast<long long>(count_words(payload.summary));
  for (const OfferSection& s : payload.sections) n += section_word_count(s);
  return n;
}

long long payload_word_count(const Json& payload) {
  long long n = static_cast<long long>(count_words(json_text(payload, "summary")));
  for (const Json& s : json_array(payload, "sections")) n += section_word_count(s);
  return n;
}

std::optional<int> work_plan_page_budget_words(std::optional<int> pages) {
  // A missing, zero or negative page limit means no budget.
  if (!pages || *pages <= 0) return std::nullopt;
  // The budget is 260 words per page, clamped to the range 420 to 1400. Example: 1 page gives 260,
  // raised to 420; 3 pages give 780; 6 pages give 1560, lowered to 1400.
  long long words = static_cast<long long>(*pages) * 260;
  return static_cast<int>(std::max(420LL, std::min(1400LL, words)));
}

std::string work_plan_related_section_key(std::string_view title_in) {
  std::string title = normalize_whitespace(title_in);
  // The prefix is compared raw, so "2.10" maps to "2.1". "2. " needs the space, so numbered
  // subsections never fall to "2".
  for (std::string_view key : {"2.1", "2.2", "2.3", "2.4"}) {
    if (starts_with(title, key)) return std::string(key);
  }
  if (starts_with(title, "2. ")) return "2";
  if (is_work_package_section_title(title)) return "work_package";
  // An empty key means the section is not part of the work plan and the page limit leaves it
  // alone.
  return "";
}

SectionSpecs apply_work_plan_page_limit_to_section_specs(const SectionSpecs& specs,
                                                         const ProcurementBrief& brief) {
  // Only the brief's limit counts here, because overrides are passed as nullptr.
  std::optional<int> budget = work_plan_page_budget_words(effective_work_plan_page_limit(&brief, nullptr));
  if (!budget) return specs;
  struct Rule {
    std::string_view key;
    double share;
    int cap;
    int floor;
  };
  // Each rule gives a share of the word budget, a cap on minimum paragraphs and a floor on target
  // words.
  static constexpr std::array<Rule, 6> RULES = {{{"2", 0.14, 2, 80},
                                                {"2.1", 0.12, 2, 70},
                                                {"2.2", 0.22, 3, 110},
                                                {"2.3", 0.30, 3, 160},
                                                {"2.4", 0.12, 2, 80},
                                                {"work_package", 0.10, 1, 48}}};
  SectionSpecs out = specs;
  // Work-package specs share one 0.10 slice, so they are counted first to divide it.
  int wp_count = 0;
  for (const SectionSpec& s : out) {
    if (work_plan_related_section_key(s.title) == "work_package") ++wp_count;
  }
  for (SectionSpec& s : out) {
    std::string key = work_plan_related_section_key(s.title);
    if (key.empty()) continue;
    const Rule* rule = nullptr;
    for (const Rule& r : RULES) {
      if (r.key == key) rule = &r;
    }
    if (!rule) continue;
    double share = rule->share;
    // Example: with a budget of 780 and three work packages, 780 × 0.10 / 3 = 26, raised to the
    // floor of 48. Maximum words become 68 and minimum paragraphs become 1.
    if (key == "work_package") share = wp_count > 0 ? rule->share / wp_count : rule->share;
    // Python-style rounding of the share: halves go to the even integer.
    int target = std::max(rule->floor, static_cast<int>(std::nearbyint(*budget * share)));
    // A spec with no minimum takes the target. Otherwise the minimum can only shrink: for 2.3 with
    // a budget of 780, min(360, 234) gives 234 and the maximum becomes 254.
    int current = s.minimum_words > 0 ? s.minimum_words : target;
    s.minimum_words = std::min(current, target);
    s.maximum_words = std::max(s.minimum_words, target + 20);
    // A missing paragraph minimum defaults to 2 before the rule's cap applies; for 2.3, min(5, 3)
    // gives 3.
    int paragraphs = s.minimum_paragraphs > 0 ? s.minimum_paragraphs : 2;
    s.minimum_paragraphs = std::min(paragraphs, rule->cap);
    s.compact_preferred = true;
  }
  return out;
}

std::set<std::string> section_specs_keyword_set(const SectionSpecs& specs) {
  // The keyword set is the union of normalized tokens from every spec's title, focus and required
  // points.
  std::set<std::string> out;
  for (const SectionSpec& s : specs) {
    for (const std::string& t : normalize_tokens(s.title)) out.insert(t);
    for (const std::string& t : normalize_tokens(s.focus)) out.insert(t);
    for (const std::string& p : s.required_points) {
      for (const std::string& t : normalize_tokens(p)) out.insert(t);
    }
  }
  return out;
}

std::string focused_source_excerpt(std::string_view text, const SectionSpecs& specs, size_t max_chars) {
  // The sentences and their tokens are read once per text in a run.
  const std::shared_ptr<const SentenceTokens> read = shared_sentence_tokens(text);
  // Blank text yields an empty excerpt, not a coverage excerpt.
  if (read->blank) return "";
  std::set<std::string> keywords = section_specs_keyword_set(specs);
  // The start, middle and end of the text, read only when needed.
  auto coverage = [&] { return shared_coverage_excerpt(text, max_chars); };
  if (keywords.empty()) return coverage();
  const std::vector<std::string>& sentences = read->sentences;
  // A sentence scores one for each of its tokens that is a keyword.
  std::vector<bool> is_keyword(read->vocabulary.size(), false);
  for (const std::string& k : keywords) {
    auto it = read->vocabulary.find(k);
    if (it != read->vocabulary.end()) is_keyword[it->second] = true;
  }
  struct Scored {
    size_t score;
    size_t index;
  };
  std::vector<Scored> matching;
  size_t best = 0;
  for (size_t i = 0; i < sentences.size(); ++i) {
    size_t score = 0;
    for (uint32_t t : read->tokens[i]) score += is_keyword[t];
    // Sentences that score zero are never candidates. best is the highest score seen.
    if (score > 0) matching.push_back({score, i});
    best = std::max(best, score);
  }
  // Highest score first, text order within a score (a stable sort by
  // score, made by counting: scores are small whole numbers).
  std::vector<size_t> starts(best + 2, 0);
  // Score s lands in bucket best - s. Example: with best 3 and scores 1, 3, 1, the score-3
  // sentence takes position 0 and the two score-1 sentences take positions 1 and 2 in text order.
  for (const Scored& s : matching) ++starts[best - s.score + 1];
  for (size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
  std::vector<Scored> scored(matching.size());
  for (const Scored& s : matching) scored[starts[best - s.score]++] = s;
  std::set<std::string> taken_lower;
  std::vector<std::string> taken;
  size_t total = 0;
  // Selection stops once 75 percent of max_chars is filled.
  size_t stop_at = max_chars * 75 / 100;
  // A sentence met before is passed over as it was then: already taken (or
  // its lower case is), or longer than what is left, which only shrinks.
  std::unordered_set<std::string_view> met;
  for (const Scored& s : scored) {
    const std::string& sentence = sentences[s.index];
    if (!met.insert(sentence).second) continue;
    std::string low = to_lower(sentence);
    if (taken_lower.count(low)) continue;
    // Length is measured in code points, plus one for the newline joiner after the first sentence.
    size_t cost = cp_length(sentence) + (taken.empty() ? 0 : 1);
    // An over-budget sentence is skipped, but later and shorter sentences may still fit.
    if (total + cost > max_chars) continue;
    taken.push_back(sentence);
    taken_lower.insert(low);
    total += cost;
    if (total >= stop_at) break;
  }
  // When no keyword sentence fits, the coverage excerpt is returned.
  if (taken.empty()) return coverage();
  std::string joined;
  for (const std::string& s : taken) {
    if (!joined.empty()) joined += "\n";
    joined += s;
  }
  size_t joined_len = cp_length(joined);
  // A thin result is padded. Example: with max_chars 1000 and 300 joined characters, which is
  // below 450, the coverage excerpt is appended when it is longer, and the combined text is
  // whitespace-normalized and cut to 1000.
  if (joined_len < max_chars * 45 / 100) {
    const std::string filled = coverage();
    if (cp_length(filled) > joined_len) return cp_substr(normalize_whitespace(joined + " " + filled), 0, max_chars);
  }
  return cp_substr(joined, 0, max_chars);
}

EvidenceIndex select_relevant_evidence_items(const EvidenceIndex& index, const SectionSpecs& specs,
                                             int limit_in) {
  // A limit below 1 is raised to 1. An empty index gives nothing, and no keywords give the first
  // limit items.
  size_t limit = static_cast<size_t>(std::max(1, limit_in));
  if (index.empty()) return {};
  std::set<std::string> keywords = section_specs_keyword_set(specs);
  if (keywords.empty()) return first_of(index, limit);
  struct Scored {
    size_t score;
    size_t position;
  };
  std::vector<Scored> scored;
  for (size_t i = 0; i < index.size(); ++i) {
    const EvidenceItem& item = index[i];
    size_t score = 0;
    // Precomputed tokens are preferred; the excerpt is tokenized only when the item has none.
    // Every token occurrence that is a keyword adds one point.
    if (!item.tokens.empty()) {
      for (const std::string& t : item.tokens) score += keywords.count(t);
    } else {
      for (const std::string& t : normalize_tokens(item.excerpt)) score += keywords.count(t);
    }
    scored.push_back({score, i});
  }
  // The stable sort keeps index order among equal scores.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  EvidenceIndex out;
  std::set<std::string> ids;
  for (const Scored& s : scored) {
    // Since scores descend, the first zero score ends the ranked pass.
    if (s.score == 0 || out.size() >= limit) break;
    out.push_back(index[s.position]);
    ids.insert(index[s.position].id);
  }
  // Remaining slots are filled in index order, skipping ids already taken.
  for (const EvidenceItem& item : index) {
    if (out.size() >= limit) break;
    if (ids.count(item.id)) continue;
    out.push_back(item);
    ids.insert(item.id);
  }
  return out;
}

Json slice_procurement_brief_for_chunk(const ProcurementBrief& brief, const SectionSpecs& specs) {
  std::vector<std::string> titles = chunk_titles(specs);
  std::string blob;
  bool any_work_package = false;
  for (const std::string& t : titles) {
    if (!blob.empty()) blob += " ";
    blob += t;
    if (is_work_package_section_title(t)) any_work_package = true;
  }
  // The titles are joined and lowercased, and each flag below is a plain substring test. Because
  // "2." is only a substring, a title such as "2.3 Menetelmät" also sets scope.
  blob = to_lower(blob);
  auto has = [&](std::initializer_list<std::string_view> needles) {
    for (std::string_view n : needles) {
      if (contains(blob, n)) return true;
    }
    return false;
  };
  bool scope = has({"1.", "2.", "kohde", "tavoite", "palvelun jäsennys", "lopputulokset"});
  bool methods = has({"menetel"}) || any_work_package;
  bool schedule = has({"aikataulu"}) || any_work_package;
  bool staff = has({"henkilöstö", "resurss", "resurso"});
  bool requirements = has({"vaatimukset", "arvioitavat"});
  bool governance = has({"ohjaus", "raportointi", "laatu"});
  // Unwanted fields become empty arrays, so the slice always carries the same keys.
  auto list = [](const std::vector<std::string>& items, size_t n, bool wanted) {
    return wanted ? Json(first_of(items, n)) : Json::array();
  };
  Json j = Json::object();
  j["procurement_title"] = brief.procurement_title;
  j["background"] = brief.background;
  j["procurement_object"] = brief.procurement_object;
  // An unset or zero page limit is written as null.
  j["work_plan_page_limit"] =
      brief.work_plan_page_limit && *brief.work_plan_page_limit != 0 ? Json(*brief.work_plan_page_limit) : Json();
  j["work_plan_page_limit_source"] = brief.work_plan_page_limit_source;
  j["service_scope_items"] = list(brief.service_scope_items, 8, scope || methods);
  j["client_goals"] = list(brief.client_goals, 6, scope || governance);
  j["deliverables"] = list(brief.deliverables, 6, scope || methods);
  j["schedule_constraints"] = list(brief.schedule_constraints, 6, schedule);
  j["supplier_requirements"] = list(brief.supplier_requirements, 6, staff);
  j["mandatory_requirements"] = list(brief.mandatory_requirements, 8, requirements);
  j["scored_criteria"] = list(brief.scored_criteria, 8, requirements);
  j["attachments_and_references"] = list(brief.attachments_and_references, 6, governance || requirements);
  return j;
}

Json slice_offer_plan_for_chunk(const OfferPlan& plan, const SectionSpecs& specs) {
  std::vector<std::string> titles = chunk_titles(specs);
  bool detail = false;
  bool methods = false;
  bool all_packages = false;
  bool compliance = false;
  bool scoring = false;
  std::vector<std::string> wp_titles;
  for (const std::string& t : titles) {
    std::string low = to_lower(t);
    if (starts_with(t, "2.2") || starts_with(t, "2. ") || contains(low, "hankinnan kohde") ||
        contains(low, "palvelun jäsennys")) {
      detail = true;
    }
    if (contains(low, "menetel")) methods = true;
    if (starts_with(t, "2.4")) all_packages = true;
    if (is_work_package_section_title(t)) wp_titles.push_back(t);
    if (contains(low, "vaatimukset")) compliance = scoring = true;
    if (contains(low, "arvioitavat")) scoring = true;
  }
  Json j = Json::object();
  // The whole plan is serialized only to take its opening section.
  j["opening_section"] = to_json(plan).value("opening_section", Json::object());
  Json decomposition = Json::array();
  for (size_t i = 0; i < plan.service_decomposition.size() && decomposition.size() < 6; ++i) {
    const ServiceArea& area = plan.service_decomposition[i];
    // Methods-only chunks get each area's number and title, with the title falling back to the
    // description. Areas with both blank are skipped and do not count toward the cap of 6. Other
    // chunks get full areas.
    if (methods && !detail) {
      std::string title = normalize_whitespace(area.title);
      if (title.empty()) title = normalize_whitespace(area.description);
      if (title.empty()) continue;
      Json item = Json::object();
      item["number"] = area.number;
      item["title"] = title;
      decomposition.push_back(item);
    } else {
      decomposition.push_back(to_json(area));
    }
  }
  j["service_decomposition"] = decomposition;
  Json packages = Json::array();
  for (const WorkPackage& wp : plan.operational_work_packages) {
    std::string title = normalize_whitespace(wp.title);
    if (title.empty()) continue;
    // Without a 2.4 title, a package is included only when its normalized title equals a chunk's
    // work-package title exactly.
    if (all_packages || std::find(wp_titles.begin(), wp_titles.end(), title) != wp_titles.end()) {
      packages.push_back(to_json(wp));
    }
  }
  j["operational_work_packages"] = packages;
  Json rows = Json::array();
  // A "vaatimukset" title sends both matrices, while "arvioitavat" sends only scoring; each is
  // limited to 8 rows.
  if (compliance) {
    for (size_t i = 0; i < plan.compliance_matrix.size() && i < 8; ++i) rows.push_back(to_json(plan.compliance_matrix[i]));
  }
  j["compliance_matrix"] = rows;
  Json scoring_rows = Json::array();
  if (scoring) {
    for (size_t i = 0; i < plan.scoring_matrix.size() && i < 8; ++i) scoring_rows.push_back(to_json(plan.scoring_matrix[i]));
  }
  j["scoring_matrix"] = scoring_rows;
  static constexpr std::array<std::string_view, 7> NARRATIVE_MARKERS = {
      "hankinnan kohde", "menetelm", "lopputul", "aikataulu", "henkilöstö", "vaatimuksiin", "ohjaus"};
  Json narrative = Json::array();
  for (const NarrativeSection& ns : plan.narrative_sections) {
    if (narrative.size() >= 6) break;
    std::string low = to_lower(normalize_whitespace(ns.title));
    // Up to 6 narrative sections whose lowercased title contains any marker are kept.
    if (low.empty() || !contains_any(low, NARRATIVE_MARKERS)) continue;
    narrative.push_back(to_json(ns));
  }
  j["narrative_sections"] = narrative;
  // Field order of the slice: opening, decomposition, packages, matrices, narrative.
  Json ordered = Json::object();
  for (const char* key : {"opening_section", "service_decomposition", "operational_work_packages",
                          "compliance_matrix", "scoring_matrix", "narrative_sections"}) {
    ordered[key] = j[key];
  }
  return ordered;
}

Json build_chunk_context_hints(const SectionSpecs& specs) {
  Json titles = Json::array();
  Json boundaries = Json::array();
  Json guidance = Json::object();
  // Every non-blank title is listed, but only recognized kinds get a boundary and guidance. The
  // first matching test wins, in the order methods, 2.2, 2.4, work package, scope; a "2.4" title
  // that mentions methods gets the methods texts.
  for (const SectionSpec& s : specs) {
    std::string title = normalize_whitespace(s.title);
    if (title.empty()) continue;
    titles.push_back(title);
    std::string low = to_lower(title);
    std::string_view boundary;
    std::string_view text;
    if (contains(low, "menetel")) {
      boundary = METHODS_BOUNDARY;
      text = METHODS_GUIDANCE;
    } else if (starts_with(title, "2.2")) {
      boundary = DECOMPOSITION_BOUNDARY;
      text = DECOMPOSITION_GUIDANCE;
    } else if (starts_with(title, "2.4")) {
      boundary = WORK_PACKAGES_BOUNDARY;
      text = WORK_PACKAGES_GUIDANCE;
    } else if (is_work_package_section_title(title)) {
      boundary = WORK_PACKAGE_BOUNDARY;
      text = WORK_PACKAGE_GUIDANCE;
    } else if (contains(low, "hankinnan kohde") || starts_with(title, "2. ")) {
      boundary = SCOPE_BOUNDARY;
      text = SCOPE_GUIDANCE;
    } else {
      continue;
    }
    // Boundaries are pushed once per matching title, so several work-package titles repeat the
    // same text. Guidance is keyed by title, so a duplicate title overwrites its earlier entry.
    boundaries.push_back(std::string(boundary));
    guidance[title] = std::string(text);
  }
  Json j = Json::object();
  j["section_titles"] = titles;
  j["role_boundaries"] = boundaries;
  j["section_specific_guidance"] = guidance;
  return j;
}

}  // namespace quor
