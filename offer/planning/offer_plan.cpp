/*
 * Builds an offer plan from a procurement brief: service areas, operational work packages,
 * compliance and scoring matrices, narrative sections and the opening section. The brief's lists
 * are deduplicated, and case-specific fixed lists may replace the scope items and deliverables.
 * Service areas come from the service decomposition, or else from deliverables, goals or a fixed
 * text, and their texts are grouped into two or three core groups. Case-specific work packages are
 * used when available. Otherwise a generic chain is built: a start package, one package per group
 * and a closing reporting package, each depending on the one before it. Two helpers at the end
 * list the chain's required points and measure how many of them a section text covers.
 */
#include "offer/planning/offer_plan.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "offer/planning/case_work_packages.h"
#include "offer/planning/finnish_phrasing.h"
#include "offer/planning/service_decomposition.h"
#include "offer/planning/work_package_fields.h"
#include "offer/planning/work_package_synthesis.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

using Words = std::initializer_list<std::string_view>;

// Case-sensitive substring search; every caller lower-cases the text first.
bool has_any(std::string_view text, Words words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// An n larger than the list returns the whole list, and zero returns an empty list.
std::vector<std::string> first_n(const std::vector<std::string>& items, size_t n) {
  return {items.begin(), items.begin() + static_cast<long>(std::min(n, items.size()))};
}

// Keeps the original order of the last n items, and returns the whole list when n exceeds its
// size.
std::vector<std::string> last_n(const std::vector<std::string>& items, size_t n) {
  return {items.end() - static_cast<long>(std::min(n, items.size())), items.end()};
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> lists) {
  std::vector<std::string> out;
  for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

constexpr std::string_view FALLBACK_AREA_TEXT = "Hankinnan kohteen toteutus ja raportointi";

// Takes up to three deliverables, else up to three goals, else the fixed text, and numbers the
// areas 1, 2, 3 in that order.
std::vector<ServiceArea> fallback_service_areas(const std::vector<std::string>& deliverables,
                                                const std::vector<std::string>& goals) {
  std::vector<std::string> texts = first_n(deliverables, 3);
  if (texts.empty()) texts = first_n(goals, 3);
  if (texts.empty()) texts = {std::string(FALLBACK_AREA_TEXT)};
  std::vector<ServiceArea> areas;
  for (const auto& text : texts) {
    ServiceArea area;
    area.number = static_cast<int>(areas.size()) + 1;
    area.title = summarize_scope_item_for_title(text);
    area.description = text;
    areas.push_back(std::move(area));
  }
  return areas;
}

// Each area gives one item, the first non-empty of merged_description, detail, description and
// title; an area with all four blank gives none. Only when no area gives anything does the whole
// deliverable list, then the goal list, then three fixed items take over.
std::vector<std::string> core_items_of(const std::vector<ServiceArea>& areas, const std::vector<std::string>& deliverables,
                                       const std::vector<std::string>& goals) {
  std::vector<std::string> items;
  for (const auto& area : areas) {
    for (const auto* text : {&area.merged_description, &area.detail, &area.description, &area.title}) {
      const std::string normalized = normalize_whitespace(*text);
      if (!normalized.empty()) {
        items.push_back(normalized);
        break;
      }
    }
  }
  if (items.empty()) items = deliverables;
  if (items.empty()) items = goals;
  if (items.empty()) {
    items = {"Hankinnan kohteen tarkennettu toteutus", "Analyysi ja johtopäätökset", "Raportointi ja käyttöönotto"};
  }
  return items;
}

// Asks for three groups when there are at least three items, else two. If fewer come back, filler
// groups are added until there are two. A filler uses the area at the current group count, clamped
// to the last area. With one group and three areas it is areas[1]'s description, or its title when
// the description is blank. Such a filler can equal an earlier group, and the chain builder treats
// that case as a repeated group.
std::vector<ScopeGroup> core_groups_of(const std::vector<std::string>& items, const std::vector<ServiceArea>& areas) {
  auto groups = balanced_scope_groups(items, items.size() >= 3 ? 3 : 2);
  while (groups.size() < 2) {
    std::string filler = "Työn ydinvaihe";
    if (!areas.empty()) {
      const ServiceArea& area = areas[std::min(groups.size(), areas.size() - 1)];
      const std::string description = normalize_whitespace(area.description);
      const std::string title = normalize_whitespace(area.title);
      if (!description.empty()) filler = description;
      else if (!title.empty()) filler = title;
    }
    groups.push_back({filler});
  }
  return groups;
}

// Uses the description, else the title, and skips areas where both are blank.
std::vector<std::string> area_descriptions(const std::vector<ServiceArea>& areas) {
  std::vector<std::string> out;
  for (const auto& area : areas) {
    std::string text = normalize_whitespace(area.description);
    if (text.empty()) text = normalize_whitespace(area.title);
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// Always the Finnish form; the chain passes it through localization afterwards.
std::string title_text(int number, std::string_view name) {
  return "Työpaketti " + std::to_string(number) + ": " + std::string(name);
}

// The core packages of a generic chain by their place (the first core
// package is the chain's second package): used when a package would repeat
// an earlier one, or its name is no noun phrase and its group offers none.
struct GenericCorePackage {
  std::string_view title;
  std::string_view purpose;
  std::string_view deliverable;
  std::string_view bullet;
  // Both sentences replace a package's method details when it is a repeated group or has no unused
  // details left.
  std::string_view method_details[2];
};

// Five entries. Because generic_core_package clamps its index, the sixth and every later core
// package reuse the last entry.
constexpr GenericCorePackage GENERIC_CORE_PACKAGES[] = {
    {"Tiedonkeruu ja nykytilan kartoitus",
     "Kootaan hankinnan kohteesta tarvittava aineisto ja kuvataan nykytila tilaajan tavoitteiden näkökulmasta.",
     "Nykytilan kuvaus ja aineistokooste jatkotyön pohjaksi.",
     "Aineistojen kokoaminen ja nykytilan jäsentäminen",
     {"Aineistot kootaan tilaajan lähteistä ja täydennetään tarvittaessa haastatteluin.",
      "Nykytila kuvataan tilaajan kanssa sovitun rakenteen mukaan."}},
    {"Aineiston analyysi ja vaihtoehtojen arviointi",
     "Analysoidaan kerätty aineisto ja arvioidaan toteutusvaihtoehdot tilaajan tavoitteiden kannalta.",
     "Kirjallinen analyysi ja toteutusvaihtoehtojen vertailu.",
     "Aineiston analyysi ja vaihtoehtojen vertailu",
     {"Aineisto analysoidaan sovitun arviointikehikon mukaisesti.",
      "Vaihtoehtoja verrataan tilaajan tavoitteiden ja reunaehtojen valossa."}},
    {"Kehittämisehdotusten valmistelu",
     "Muotoillaan analyysin pohjalta kehittämisehdotukset ja kuvataan niiden toimeenpanon edellytykset.",
     "Perustellut kehittämisehdotukset toimeenpanon edellytyksineen.",
     "Kehittämisehdotusten muotoilu ja priorisointi",
     {"Ehdotukset muotoillaan yhdessä tilaajan kanssa ja priorisoidaan vaikuttavuuden mukaan.",
      "Jokaiselle ehdotukselle kuvataan toteutuksen edellytykset ja vastuut."}},
    {"Tulosten syventäminen ja täydentävät tarkastelut",
     "Syvennetään keskeisiä havaintoja täydentävillä tarkasteluilla tilaajan kanssa sovitulla tavalla.",
     "Täydentävien tarkastelujen yhteenveto.",
     "Täydentävät tarkastelut ja havaintojen syventäminen",
     {"Täydentävät tarkastelut kohdistetaan avoimiksi jääneisiin kysymyksiin.",
      "Havainnot täsmennetään tilaajan kanssa sovitulla tavalla."}},
    {"Toimeenpanon tuki ja jatkotoimet",
     "Tuetaan tulosten käyttöönottoa ja kuvataan jatkotoimet ja niiden vastuut.",
     "Toimeenpanon tuen kuvaus ja jatkotoimien suunnitelma.",
     "Toimeenpanon tuki ja jatkotoimien suunnittelu",
     {"Toimeenpanon tuki suunnitellaan tilaajan organisaation tarpeiden mukaan.",
      "Jatkotoimille nimetään vastuut ja aikataulu."}},
};

// For example, core index 7 returns entry 4, the last one.
const GenericCorePackage& generic_core_package(size_t core_index) {
  constexpr size_t count = sizeof(GENERIC_CORE_PACKAGES) / sizeof(GENERIC_CORE_PACKAGES[0]);
  return GENERIC_CORE_PACKAGES[std::min(core_index, count - 1)];
}

// Lower-normalized and trimmed of ". ; : ," and spaces at both ends, so "Analyysi." and "analyysi"
// compare equal as names or purposes.
std::string comparison_key(std::string_view text) { return trim_chars(lower_normalized(text), " .;:,"); }

// The package name as a noun phrase: the group's own title when it is one
// (shortened at a clause boundary if need be), else the title summary of a
// later item of the group that is one; empty when none is.
std::string noun_phrase_package_name(const ScopeGroup& group, const std::string& name) {
  if (std::optional<std::string> phrase = noun_phrase_title(name)) return *phrase;
  for (size_t i = 1; i < group.size(); ++i) {
    if (std::optional<std::string> phrase = noun_phrase_title(summarize_scope_item_for_title(group[i]))) {
      return *phrase;
    }
  }
  return {};
}

// The method sentences that no earlier package gives.
std::vector<std::string> unused_method_details(std::vector<std::string> details,
                                               const std::vector<WorkPackage>& earlier) {
  // Only exact string matches against the method details of any earlier package count as used. The
  // list is taken by value and filtered in place.
  std::erase_if(details, [&](const std::string& detail) {
    return std::any_of(earlier.begin(), earlier.end(), [&](const WorkPackage& package) {
      return std::find(package.method_details.begin(), package.method_details.end(), detail) !=
             package.method_details.end();
    });
  });
  return details;
}

// The brief's deduplicated lists, possibly replaced by case-fixed lists. area_descriptions is
// filled only after the service decomposition exists.
struct ChainInputs {
  std::vector<std::string> scope_items;
  std::vector<std::string> goals;
  std::vector<std::string> deliverables;
  std::vector<std::string> roles;
  std::vector<std::string> area_descriptions;
};

std::vector<WorkPackage> generic_work_package_chain(const ProcurementBrief& brief, const std::vector<ScopeGroup>& groups,
                                                    const ChainInputs& in, std::string_view language) {
  // The start package, one package per group and the closing package. The total is known before
  // any package is built because titles and schedules need it.
  const int count = static_cast<int>(groups.size()) + 2;
  std::vector<WorkPackage> packages;
  // The first package gets two resource roles and every later one gets three. Each package depends
  // only on the localized title of the package built just before it.
  auto finish = [&](WorkPackage package, int number, std::string_view finnish_name) {
    package.title = localized_work_package_title(title_text(number, finnish_name), number, language, count);
    package.schedule = schedule_text_for_package(number, count, brief);
    package.resources = join_resource_roles(in.roles, number == 1 ? 2 : 3);
    if (!packages.empty()) package.dependencies = {packages.back().title};
    packages.push_back(std::move(package));
  };

  {
    WorkPackage start;
    start.purpose =
        "Varmistaa yhteinen käsitys hankinnan kohteesta, tavoitteista, rajauksesta ja toteutuksen pelisäännöistä "
        "ennen varsinaista työskentelyä.";
    start.scope_bullets = {"Aloituspalaveri ja tavoitteiden yhteinen läpikäynti",
                           "Tarkennettu toteutussuunnitelma ja työpakettikohtainen vaiheistus",
                           "Yhteistyö-, ohjaus- ja raportointikäytäntöjen sopiminen"};
    // The start package's methods are inferred from the procurement object and the background
    // alone.
    const std::vector<std::string> basis = {brief.procurement_object, brief.background};
    start.methods = infer_method_hints(basis);
    start.method_details = infer_operational_method_details(basis);
    start.deliverable = "Hyväksytetty toteutussuunnitelma, tarkennettu aikataulu ja yhteinen työskentelymalli.";
    start.service_components = first_n(in.area_descriptions, 2);
    finish(std::move(start), 1, "Käynnistys, rajaus ja toteutuksen täsmennys");
  }

  // No two packages share a name or a purpose: a package that would repeat
  // an earlier one (a filler group that is an earlier group again, or two
  // groups of one theme) takes the generic package of its place instead.
  std::vector<std::string> names = {"käynnistys, rajaus ja toteutuksen täsmennys",
                                    "analyysi, johtopäätökset ja raportointi"};
  // Only the start purpose is seeded, because the closing package is built after the loop.
  std::vector<std::string> purposes = {comparison_key(packages.front().purpose)};
  std::vector<std::string> seen_groups;
  // An empty key counts as taken, so a core package with an empty name or purpose falls back to
  // the generic package.
  auto taken = [](const std::vector<std::string>& keys, const std::string& key) {
    return key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  int number = 2;
  for (size_t g = 0; g < groups.size(); ++g) {
    const ScopeGroup& group = groups[g];
    const GenericCorePackage& generic = generic_core_package(g);
    std::string group_key;
    // Item keys are joined with newlines, so two groups count as the same only when they hold the
    // same items in the same order.
    for (const auto& item : group) group_key += comparison_key(item) + "\n";
    const bool repeated_group = taken(seen_groups, group_key);
    seen_groups.push_back(group_key);

    std::string name = noun_phrase_package_name(group, operational_work_package_title(group));
    WorkPackage core;
    core.purpose = generic_work_package_purpose(group, name);
    core.deliverable = generic_work_package_deliverable(group, name);
    core.scope_bullets = infer_operational_scope_bullets(first_n(group, 4));
    // A group that names nothing a package can be called after (its items
    // are clauses) reads as the generic package of its place, and so does
    // one that would repeat an earlier package.
    if (repeated_group || name.empty() || taken(purposes, comparison_key(core.purpose))) {
      name = std::string(generic.title);
      core.purpose = std::string(generic.purpose);
      core.deliverable = std::string(generic.deliverable);
      if (repeated_group) core.scope_bullets = {std::string(generic.bullet)};
    }
    // If the generic title is itself taken, for example past the fifth core package, it is still
    // used, because the fallback assigns the same title again.
    if (name.empty() || taken(names, comparison_key(name))) name = std::string(generic.title);
    names.push_back(comparison_key(name));
    purposes.push_back(comparison_key(core.purpose));
    // Methods come from the group plus the first two deliverables and goals, so neighbouring core
    // packages can still infer the same method sentences, which unused_method_details then filters
    // out.
    const auto basis = concat({group, first_n(in.deliverables, 2), first_n(in.goals, 2)});
    core.methods = infer_method_hints(basis);
    // A method sentence an earlier package already gives is not repeated;
    // a package left without any takes the generic ones of its place.
    core.method_details = unused_method_details(infer_operational_method_details(basis), packages);
    // A repeated group always takes the generic sentences, even when some unused details remain.
    if (repeated_group || core.method_details.empty()) {
      core.method_details = {std::string(generic.method_details[0]), std::string(generic.method_details[1])};
    }
    core.service_components = dedupe_strings(first_n(group, 3));
    finish(std::move(core), number, name);
    ++number;
  }

  {
    WorkPackage last;
    last.purpose =
        "Koota havainnot, vaikutusarviot ja toimenpide-ehdotukset tilaajan päätöksenteon ja toimeenpanon tueksi.";
    // Up to four deliverables, or three fixed reporting bullets when there are none; the later cap
    // of six never cuts these.
    std::vector<std::string> bullets = first_n(in.deliverables, 4);
    if (bullets.empty()) {
      bullets = {"Tulosten kokoaminen yhtenäiseksi raportiksi", "Johtopäätösten ja toimenpide-ehdotusten viimeistely",
                 "Tulosten esittely tilaajalle"};
    }
    last.scope_bullets = first_n(dedupe_strings(bullets), 6);
    const auto basis = concat({in.deliverables, in.goals, in.scope_items});
    last.methods = infer_method_hints(basis);
    // Compared against every core package too, so the closing package does not repeat their method
    // sentences.
    last.method_details = unused_method_details(infer_operational_method_details(basis), packages);
    if (last.method_details.empty()) {
      last.method_details = {"Tulokset kootaan raportiksi, jossa johtopäätökset ja suositukset perustellaan aineistolla.",
                             "Loppuraportti ja esitysaineisto viimeistellään tilaajan kommenttien pohjalta."};
    }
    last.deliverable = "Valmis raportti, johtopäätökset, toimenpidesuositukset ja esitysmateriaali.";
    // The last two area descriptions, or the first two deliverables when there are no areas.
    last.service_components = in.area_descriptions.empty() ? first_n(in.deliverables, 2) : last_n(in.area_descriptions, 2);
    finish(std::move(last), count, "Analyysi, johtopäätökset ja raportointi");
  }
  return packages;
}

// Eight sections in a fixed order, each with a heading, a lead text and supporting points. A blank
// procurement object or background falls back to a placeholder lead.
std::vector<NarrativeSection> narrative_sections_of(const ProcurementBrief& brief, const ChainInputs& in,
                                                    const std::vector<std::string>& requirements,
                                                    const std::vector<std::string>& criteria) {
  auto or_default = [](const std::string& text, std::string_view fallback) {
    const std::string normalized = normalize_whitespace(text);
    return normalized.empty() ? std::string(fallback) : normalized;
  };
  std::vector<std::string> staff_points = dedupe_strings(brief.supplier_requirements);
  // The brief's supplier requirements, or the inferred roles when there are none.
  if (staff_points.empty()) staff_points = in.roles;
  return {
      {"Hankinnan kohde, palvelun sisältö ja tavoitteet",
       or_default(brief.procurement_object, "Kuvataan hankinnan kohde, palvelun sisältö ja päätavoitteet."),
       concat({first_n(in.scope_items, 4), first_n(in.goals, 3)})},
      {"Menetelmät ja toteutustapa",
       "Kuvataan konkreettisesti, miten tarjoaja toteuttaa työn eri vaiheissa ja millä menetelmillä tuotetaan "
       "pyydetyt tulokset.",
       infer_method_hints(concat({in.scope_items, in.deliverables, in.goals}))},
      {"Tausta, toimintaympäristö ja ongelmakenttä",
       or_default(brief.background, "Jäsennetään toimintaympäristö, tausta ja ratkaistava ongelmakenttä."),
       first_n(in.goals, 4)},
      {"Tavoiteltavat lopputulokset ja tuotokset",
       "Kuvataan, mitä tilaaja saa käyttöönsä ja miten tuotokset tukevat päätöksentekoa.", first_n(in.deliverables, 5)},
      {"Aikataulu ja vaiheistus", "Kuvataan työpakettien eteneminen, välitulokset ja keskeiset määräajat.",
       dedupe_strings(brief.schedule_constraints)},
      {"Henkilöstö ja resursointi",
       "Kuvataan vastuuroolit, osaamiset ja työnjako ilman keksittyjä henkilötietoja.", staff_points},
      {"Vaatimuksiin vastaaminen ja arvioitavat asiat",
       "Tehdään eksplisiittinen silta tarjouspyynnön vaatimuksiin ja arvioitaviin asioihin.",
       concat({first_n(requirements, 4), first_n(criteria, 3)})},
      {"Ohjaus, raportointi ja laadunvarmistus",
       "Kuvataan yhteistyö tilaajan kanssa, raportointikäytännöt, laadunvarmistus ja riskienhallinta.",
       concat({first_n(in.deliverables, 2), first_n(dedupe_strings(brief.attachments_and_references), 2)})},
  };
}

}  // namespace

// The first matching rule wins, so the order matters. "Menetelmät ja raportti" goes to chapters
// 2-2.4 because method words are checked first. "raportointi" does not contain "raportti", so it
// falls through to chapter 6.
std::string response_location_for_requirement(std::string_view text) {
  const std::string lower = lower_normalized(text);
  if (has_any(lower, {"toteutustapa", "toteutussuunnitel", "menetel"})) return "Luvut 2-2.4";
  if (has_any(lower, {"lopputulo", "tuotos", "raportti", "julkaisu"})) return "Luvut 3 ja 7";
  if (has_any(lower, {"aikataulu"})) return "Luku 4";
  if (has_any(lower, {"henkil", "vastuuasiantuntija", "tiimi", "cv", "kokemus", "referenssi"})) {
    return "Luku 5 / Liitteet";
  }
  if (has_any(lower, {"hinta", "hinno", "tuntihinta", "päivähinta", "kokonaishinta"})) return "Luku 7";
  if (has_any(lower, {"laadunvarmist", "risk", "raportointi", "ohjaus"})) return "Luku 6";
  return "Luvut 1-7";
}

// Rules are checked in order, so a criterion naming both experience and method gets the experience
// strategy. "laatu" counts as a method criterion.
std::string response_strategy_for_criterion(std::string_view text) {
  const std::string lower = lower_normalized(text);
  if (has_any(lower, {"kokemus", "osaaminen", "asiantuntija", "cv"})) {
    return "Nostetaan esiin vastuuasiantuntijan ja tiimin relevantti kokemus sekä liiteviitteet.";
  }
  if (has_any(lower, {"menetel", "toteutustapa", "laatu"})) {
    return "Kuvataan menetelmät konkreettisina vaiheina ja perustellaan, miksi ne tuottavat tilaajalle "
           "päätöksenteon kannalta käyttökelpoista tietoa.";
  }
  if (has_any(lower, {"hinta"})) return "Hinnoittelu esitetään läpinäkyvästi ja työn rakenteeseen sidottuna.";
  return "Arvioitava asia tuodaan eksplisiittisesti esiin omassa vastauskohdassaan ja sidotaan lähdeaineiston "
         "vaatimuksiin.";
}

// Returns a CV attachment reference for requirements about CVs, experience or experts, and an
// empty string for all others.
std::string attachment_reference_for_requirement(std::string_view text) {
  const std::string lower = lower_normalized(text);
  return has_any(lower, {"cv", "kokemus", "asiantuntija"}) ? "Liite: CV" : "";
}

// The source assets are not read. Fixed case lists replace scope items and deliverables even when
// the brief has its own; goals are replaced only when the brief gives none. Groups and area
// descriptions are computed even when case-specific packages take over, and in that case they go
// unused.
OfferPlan build_offer_plan(const ProcurementBrief& brief, const SourceAssets&, std::string_view language) {
  ChainInputs in;
  in.scope_items = dedupe_strings(brief.service_scope_items);
  in.goals = dedupe_strings(brief.client_goals);
  in.deliverables = dedupe_strings(brief.deliverables);
  const auto requirements = dedupe_strings(brief.mandatory_requirements);
  const auto criteria = dedupe_strings(brief.scored_criteria);
  in.roles = infer_resource_roles(brief);
  if (const auto fixed = case_fixed_lists(brief)) {
    in.scope_items = fixed->scope_items;
    in.deliverables = fixed->deliverables;
    if (in.goals.empty()) in.goals = fixed->goals;
  }

  OfferPlan plan;
  plan.service_decomposition = build_service_decomposition_items(brief, in.scope_items);
  if (plan.service_decomposition.empty()) {
    plan.service_decomposition = fallback_service_areas(in.deliverables, in.goals);
  }
  const auto core_items = core_items_of(plan.service_decomposition, in.deliverables, in.goals);
  const auto groups = core_groups_of(core_items, plan.service_decomposition);
  in.area_descriptions = area_descriptions(plan.service_decomposition);
  if (auto packages = case_work_packages(brief, plan.service_decomposition, in.roles, language)) {
    plan.operational_work_packages = std::move(*packages);
  } else {
    plan.operational_work_packages = generic_work_package_chain(brief, groups, in, language);
  }

  for (const auto& requirement : requirements) {
    // One compliance row per deduplicated requirement: the requirement, its answer location and an
    // optional attachment reference.
    plan.compliance_matrix.push_back({requirement, response_location_for_requirement(requirement),
                                      attachment_reference_for_requirement(requirement)});
  }
  for (const auto& criterion : criteria) {
    // Scoring rows reuse the requirement location rules to place each criterion.
    plan.scoring_matrix.push_back(
        {criterion, response_strategy_for_criterion(criterion), response_location_for_requirement(criterion)});
  }
  plan.narrative_sections = narrative_sections_of(brief, in, requirements, criteria);

  plan.opening_section.procurement_title = normalize_whitespace(brief.procurement_title);
  plan.opening_section.procurement_object = normalize_whitespace(brief.procurement_object);
  plan.opening_section.service_content = first_n(in.scope_items, 5);
  plan.opening_section.goals = first_n(in.goals, 5);
  plan.opening_section.background = normalize_whitespace(brief.background);
  return plan;
}

// Takes at most the first five packages, skipping those with a blank title. A package's point
// reads "title - purpose; tuottaa: deliverable; edellyttää: up to two dependencies", or just the
// title when all three parts are blank.
std::vector<std::string> work_package_chain_required_points(const OfferPlan& plan, int limit) {
  std::vector<std::string> points;
  const auto& packages = plan.operational_work_packages;
  for (size_t i = 0; i < packages.size() && i < 5; ++i) {
    const WorkPackage& package = packages[i];
    const std::string title = normalize_whitespace(package.title);
    if (title.empty()) continue;
    std::vector<std::string> parts;
    const std::string purpose = first_sentence(package.purpose);
    if (!normalize_whitespace(purpose).empty()) parts.push_back(normalize_whitespace(purpose));
    const std::string deliverable = normalize_whitespace(package.deliverable);
    if (!deliverable.empty()) parts.push_back("tuottaa: " + deliverable);
    const auto dependencies = first_n(dedupe_strings(package.dependencies), 2);
    if (!dependencies.empty()) {
      std::string joined;
      for (const auto& dependency : dependencies) joined += (joined.empty() ? "" : ", ") + dependency;
      parts.push_back("edellyttää: " + joined);
    }
    if (parts.empty()) {
      points.push_back(title);
      continue;
    }
    std::string point = title + " - ";
    for (size_t p = 0; p < parts.size(); ++p) point += (p ? "; " : "") + parts[p];
    points.push_back(point);
  }
  // Three fixed topics are always appended after the package points.
  points.insert(points.end(), {"Riippuvuudet", "Välitulokset", "Päätöspisteet"});
  // A limit below one still keeps one point. Because package points come first, a limit of five or
  // less with five package points leaves out the fixed topics.
  return first_n(dedupe_strings(points), static_cast<size_t>(std::max(1, limit)));
}

// The text's tokens are looked up by count, so each shared token adds at most one. A point needs
// min(size/3, 4) shared tokens, but never fewer than two. Examples: 15 tokens need 4, 9 tokens
// need 3, and 4 tokens need 2.
double required_point_coverage_ratio(std::string_view section_text, const std::vector<std::string>& required_points) {
  const auto text_tokens = normalize_tokens(section_text);
  // An empty text covers nothing, even when no point would be considered.
  if (text_tokens.empty()) return 0.0;
  size_t considered = 0;
  size_t covered = 0;
  for (const auto& point : required_points) {
    const auto tokens = normalize_tokens(point);
    // One-token points are too short to test and are left out of the ratio.
    if (tokens.size() < 2) continue;
    ++considered;
    size_t shared = 0;
    for (const auto& token : tokens) shared += text_tokens.count(token);
    size_t third = tokens.size() / 3;
    if (third == 0) third = 2;
    const size_t threshold = std::max<size_t>(2, std::min<size_t>(4, third));
    if (shared >= threshold) ++covered;
  }
  // When every point was skipped there is nothing to cover, so the ratio is full.
  if (considered == 0) return 1.0;
  return static_cast<double>(covered) / static_cast<double>(considered);
}

}  // namespace quor
