// The harvesting of "details" for the composed methods chapter: concrete
// sentences taken from the offer plan's work packages and service areas and
// from the procurement brief. A pool of candidate texts is built and
// filtered (procurement procedure, instructions to the tenderer, project
// administration, notice header lines), searched by keyword lists, each hit
// rewritten into a method sentence in the offer language, and near-
// duplicates pruned. All searches of one chapter share one set of used
// detail keys, so a detail is taken at most once per chapter.
//
// Everything here is pure apart from the composition's used-key set, and
// never fails: absent fields count as empty.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/offer_plan.h"

namespace quor {

using Keywords = std::span<const std::string_view>;

// The running state of one methods composition.
struct MethodsComposition {
  const ProcurementBrief* brief = nullptr;
  std::vector<ServiceArea> service_items;  // areas with a non-blank description or title
  std::vector<WorkPackage> packages;
  std::string language;             // "fi", "en" or "sv"
  std::set<std::string> used_keys;  // sorted tokens joined by blanks
};

// The state for one chapter; the brief must outlive it.
MethodsComposition start_methods_composition(const ProcurementBrief& brief, const OfferPlan& plan,
                                             std::string_view language);

// Project-administration phrases: always administrative (hard), and
// administrative unless the text also names substance (soft).
inline constexpr std::array<std::string_view, 22> ADMINISTRATIVE_HARD_PHRASES = {
    "aloituspalaveri",
    "aloitusvaiheen työpaja",
    "yhteinen aloitus",
    "päätöspiste",
    "päätöspisteet",
    "yhteyshenkilö",
    "yhteyshenkilöt",
    "toteutussuunnitelma",
    "toteutussuunnitelman",
    "raportointirytmi",
    "raportointikäytäntö",
    "raportointikäytännöt",
    "ohjaus- ja raportointikäytäntö",
    "ohjaus- ja raportointikäytännöt",
    "kommentointirytmi",
    "hyväksymispiste",
    "hyväksymispisteet",
    "toimitusmuodot",
    "aineisto- ja arviointikysymyskartan vahvistaminen",
    "arviointikysymyskartan vahvistaminen",
    "aineistojen, arviointikysymysten ja päätöspisteiden tarkennus",
    "raportointi- ja avustusaineiston dokumenttianalyysi",
};

inline constexpr std::array<std::string_view, 2> ADMINISTRATIVE_SOFT_EXTRA_PHRASES = {
    "työpaja tilaajan kanssa",
    "sopiminen",
};

inline constexpr std::array<std::string_view, 29> SUBSTANTIVE_MARKERS = {
    "aineisto",    "analyysi", "arvio",          "arviointi", "vaikut",      "vertail",
    "haastattel",  "kuulemi",  "kysely",         "kunn",      "kohderyh",    "asukasryh",
    "verrokk",     "laki",     "toimintamalli",  "raport",    "suosit",      "johtopäät",
    "sidosryh",    "verkosto", "päätösaineisto", "hakemus",   "toimeenpano", "taloushallinto",
    "palvelukesk", "nykytila", "materiaal",      "testaus",   "koulutus",
};

// A candidate containing one of these (lower-cased) never becomes a detail.
inline constexpr std::array<std::string_view, 22> POOL_SKIP_PHRASES = {
    "eivät ole tämän hankinnan kohteena",
    "muut hankkeen toimenpiteet",
    "sopimusneuvottelujen yhteydessä",
    "tilaajan ja palveluntuottajan kesken",
    "hankemerkinnöin",
    "toteutetun prosessin kuvaus sisällytetään raporttiin",
    "hyödynnettyjen materiaalien, toimintamallien ja prosessien tulee olla sellaisia",
    "hankinnan kohteena on yksinomaan",
    "hankinnan kokonaishinta",
    "konsulttipäivän hinta",
    "työmääräarvio",
    "editointikelpoisena",
    "editointikelpoisessa muodossa",
    "tarjousten vertailu",
    "vertailuperuste",
    "valintaperuste",
    "myöhemmin vuonna",
    "tilaajan hyväksymä",
    "tilaajan hyväksymiä",
    "valmis lopputulos tarkoittaa",
    "tarkoittaa materiaaleja",
    "välisellä ajalla",
};

// Whether the token set matches any keyword: the keyword (normalized,
// lower-cased) is a token, or with partial matching and at least 4
// characters, a token contains it or it contains a token.
bool keyword_match(const std::set<std::string>& tokens, Keywords keywords, bool partial = true);

// Tokens of the package's title, purpose, methods, method details and scope
// bullets.
std::set<std::string> package_tokens(const WorkPackage& package);

// The packages whose tokens match the keywords (partially); the fallback
// when none does.
std::vector<WorkPackage> matching_packages(const std::vector<WorkPackage>& packages, Keywords keywords,
                                           const std::vector<WorkPackage>& fallback = {});

// A detail about running the project rather than about method.
bool is_administrative_detail(std::string_view text);

// A line of a notice's or letter's header rather than of its content: a
// business ID, a postal or street address, a notice number or CPV code,
// the notice's labelled header fields, a web address or an e-mail address.
bool is_header_line_text(std::string_view text);

// The brief categories in the order the pool visits them.
inline constexpr std::array<std::string_view, 9> METHODS_BRIEF_CATEGORIES = {
    "background",
    "procurement_object",
    "service_scope_items",
    "client_goals",
    "deliverables",
    "mandatory_requirements",
    "scored_criteria",
    "offer_submission_requirements",
    "attachments_and_references",
};

// One brief value expanded into candidate texts by its category (sentences
// and compound items split, scope items normalized), de-duplicated.
std::vector<std::string> expand_brief_value(std::string_view text, std::string_view category);

// The candidate texts of one search, de-duplicated: brief items and source-
// map texts of the allowed categories (all when none are named) when
// with_brief_items, then the service items when with_service_items, then
// each package's method details, methods and scope bullets. Every candidate
// passes the procurement-process, instruction, header-line and skip-phrase
// filters; all but source-map texts also the administrative test.
std::vector<std::string> methods_detail_pool(const MethodsComposition& composition,
                                             const std::vector<WorkPackage>& packages, bool with_service_items,
                                             bool with_brief_items, Keywords brief_categories);

struct DetailSearch {
  Keywords keywords{};
  size_t limit = 2;
  Keywords exclude_keywords{};
  std::vector<WorkPackage> packages{};  // empty: all packages of the plan
  bool with_service_items = false;
  Keywords brief_categories{};  // empty: no brief items
  Keywords exclude_phrases{};
};

// Up to limit polished details from the pool that match the keywords, none
// of the exclude keywords (exactly) nor exclude phrases, each adding tokens
// that no earlier hit of the search covered, and none taken before in the
// composition. Every candidate examined past the filters uses up its key,
// even when its polished form is empty.
std::vector<std::string> find_details(MethodsComposition& composition, const DetailSearch& search);

// The detail rewritten into a method sentence for the language code, or
// empty text: "tarjouspyyntö" removed, Finnish questions and known tender
// phrasings replaced by fixed method sentences, verbless texts opened with
// "Tässä vaiheessa tehdään" / "This phase includes" / "I detta skede
// genomförs", and a final period.
std::string polish_method_detail(std::string_view text, std::string_view language);

// The items without near-duplicates: an item sharing at least max(4,
// 0.55 x the smaller set) tokens with a kept item is dropped, and so is an
// item that falls in an already used keyword group (a group holds an item
// when two of its keywords occur in it).
std::vector<std::string> prune_redundant_details(const std::vector<std::string>& items,
                                                 std::span<const std::vector<std::string_view>> groups);

// The normalized non-empty items of both lists in order, without exact
// repeats, at most maximum.
std::vector<std::string> merge_detail_lists(const std::vector<std::string>& primary,
                                            const std::vector<std::string>& secondary, size_t maximum);

// The whitespace-normalized, non-empty texts joined by blanks and
// lower-cased: the one text the brief-level keyword tests read.
std::string lower_joined_text(const std::vector<std::string>& parts);

// The text of the language code: "en" and "sv" their own, Finnish otherwise.
std::string_view localized_choice(std::string_view language, std::string_view fi, std::string_view en,
                                  std::string_view sv);

// "<header>. <base>" made a sentence, followed by the details, joined by
// blanks and normalized.
std::string methods_step_paragraph(std::string_view header, std::string_view base,
                                   const std::vector<std::string>& details);

}  // namespace quor
