/*
 * Builds a ProcurementBrief from a set of source assets and converts briefs and derived signals to
 * and from JSON. extract_procurement_brief segments the assets into blocks and feeds each one to a
 * Walk. The Walk routes a block by role and category into the lists of a BriefLists and records a
 * source-map entry for every item it adds. Fallback scans of the joined text then fill lists the
 * blocks left short; the lists are normalized and capped, and the notice value and page limit are
 * added last. Each list keeps only an item's first arrival, so block order decides which origin
 * the source map holds.
 */
#include "offer/analysis/procurement_brief.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "offer/analysis/brief_items.h"
#include "offer/analysis/document_meta.h"
#include "offer/analysis/evidence_index.h"
#include "offer/analysis/noise_filters.h"
#include "offer/analysis/notice_fields.h"
#include "offer/analysis/page_limit.h"
#include "offer/analysis/pricing_cap.h"
#include "offer/analysis/tender_segments.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

using Strings = std::vector<std::string>;

// Code-point length of every source-map excerpt, cut with cp_substr.
constexpr size_t EXCERPT_CHARS = 360;

Json string_list(const Strings& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

// Keeps the first n items in order, or all of them when there are fewer.
Strings first_n(Strings items, size_t n) {
  if (items.size() > n) items.resize(n);
  return items;
}

// Copies indices from up to to-1, clipped to the list size: from 1 to 8 over five sentences yields
// sentences 1 to 4.
Strings first_n_of(const Strings& items, size_t from, size_t to) {
  Strings out;
  for (size_t i = from; i < std::min(to, items.size()); ++i) out.push_back(items[i]);
  return out;
}

Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The separator goes only between items; an empty list gives an empty string.
std::string join(const Strings& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

// The text is lowercased before matching, and the word lists below are all lowercase to match it.
bool has_any(std::string_view text, const auto& words) { return contains_any(to_lower(text), words); }

bool is_noise(std::string_view text) { return is_brief_scope_noise_text(text); }

// What a source-map entry records about the block an item came from.
struct Origin {
  // Defaults used for a block with an empty file name or role.
  std::string source_file = "source";
  // Set to nullopt for fallback items that come from no single block.
  std::optional<std::string> source_role = std::string("general");
  std::string heading;
  std::string excerpt;
};

// The excerpt is cut from the text passed in, which is the block text or a notice text rebuilt
// from its lines.
Origin origin_of(const TenderBlock& block, const std::string& text) {
  Origin origin;
  origin.source_file = block.source_file.empty() ? "source" : block.source_file;
  origin.source_role = block.source_role.empty() ? "general" : block.source_role;
  origin.heading = normalize_whitespace(block.heading);
  origin.excerpt = cp_substr(text, 0, EXCERPT_CHARS);
  return origin;
}

// The lists as they are being filled, with the source map beside them.
struct BriefLists {
  Strings scope, goals, mandatory, criteria, deliverables, schedule, supplier, submission, attachments;
  std::vector<SourceMapEntry> source_map;

  // Records an item without adding it to any list; background and object texts are noted this way.
  void note(const std::string& category, const std::string& text, const Origin& origin) {
    source_map.push_back(SourceMapEntry{category, text, origin.source_file, origin.source_role, origin.heading,
                                        origin.excerpt});
  }

  // Each item is whitespace-normalized and appended only when non-empty and not already in this
  // list. Only appended items are noted, so a duplicate keeps the origin of its first arrival.
  // Adding the same item to two lists notes it twice, once under each category.
  void add(Strings& list, const std::string& category, const Strings& items, const Origin& origin) {
    for (const std::string& raw : items) {
      std::string item = normalize_whitespace(raw);
      if (item.empty() || std::find(list.begin(), list.end(), item) != list.end()) continue;
      list.push_back(item);
      note(category, item, origin);
    }
  }
};

constexpr std::array<std::string_view, 6> BACKGROUND_GOAL_WORDS = {"tavoite", "tuottaa",  "valmistella",
                                                                   "kehittää", "selvittää", "arvio"};
// A request block's object sentence that contains any of these is dropped.
constexpr std::array<std::string_view, 14> REQUEST_OBJECT_DROP_WORDS = {
    "y-tunnus",
    "kirjaamo@",
    "www.",
    "puh.",
    " pl ",
    " pb ",
    "valtioneuvosto",
    "tarjouskysely",
    "asiantuntijoille asetetut vaatimukset",
    "päävastuullisen asiantuntijan",
    "todistus ",
    "rekisteri",
    "hankintaohje",
    "rajoitetussa menettelyssä",
};
// A sentence counts as a budget sentence only with a parsed euro amount plus one of these words.
constexpr std::array<std::string_view, 5> BUDGET_WORDS = {"sitoumukseton", "enimmäisarvo", "enimmäishinta",
                                                          "budjett", "kokonaishinta"};
constexpr std::array<std::string_view, 8> OBJECT_GOAL_WORDS = {"tavoite", "selvittää", "tuottaa",   "kehittää",
                                                               "parantaa", "tunnistaa", "arvioi", "arviointi"};
constexpr std::array<std::string_view, 6> SUPPLIER_SENTENCE_WORDS = {"tulee",    "edellytetään", "vaat",
                                                                     "asiantuntija", "kokemus",  "resurss"};
constexpr std::array<std::string_view, 8> SUBMISSION_SENTENCE_WORDS = {
    "tarjouksen tulee", "tarjouksessa",    "kuvaus",        "aikataulu",
    "kokonaishinta",    "voimassaoloaika", "toteutustapa",  "henkilöstö"};
// A content block whose text contains one of these yields its items as scope items.
constexpr std::array<std::string_view, 4> CONTENT_SCOPE_TRIGGERS = {
    "selvitystyön sisältö", "selvityksessä tulee tarkastella", "erityisesti seuraavilla osa-alueilla",
    "hankinnan sisältö ja tavoite"};
// Scope items are cut before any of these, and an item that is only one of them ends the list.
constexpr std::array<std::string_view, 4> CONTENT_SCOPE_STOPS = {
    "palveluntuottajalta edellytetään", "lopputulos", "hankinnan ehdollisuus", "soveltuvuusvaatimukset"};
constexpr std::array<std::string_view, 6> NUMBERED_HEADING_EXCLUDED = {
    "sisällys", "liite", "palvelukuvaus", "hankekuvaus", "hankinnan kuvaus", "tarjouskysely"};
constexpr std::array<std::string_view, 4> TITLE_BLOCK_WORDS = {"hankinnan kuvaus", "liite 1", "liite 2",
                                                               "arviointi ja pisteytys"};
constexpr std::array<std::string_view, 5> GENERAL_GOAL_WORDS = {"tavoite", "selvittää", "arvio", "kehittää",
                                                                "tuottaa"};
constexpr std::array<std::string_view, 6> SCHEDULE_FALLBACK_WORDS = {"aikataulu", "käynnist",   "raportoidaan",
                                                                     "viimeistään", "luovutetaan", "mennessä"};
constexpr std::array<std::string_view, 4> DELIVERABLE_DROP_WORDS = {
    "hankinnan tavoite", "selvitys koskien", "tehtävän selvityksen tulee kattaa",
    "tarjouksessa tulee olla määriteltyinä"};
// Labels for scope items turned into deliverables, picked by position; at most five are used,
// matching the array size.
constexpr std::array<std::string_view, 5> DELIVERABLE_LABELS = {
    "Kirjallinen analyysi", "Päätöksenteon kooste", "Kehittämissuositusten pohja",
    "Toimeenpanoa tukeva tulosaineisto", "Raportoinnin lopputulos"};
constexpr std::array<std::string_view, 3> PREPAREDNESS_WORDS = {
    "varautumisohje", "varautumiseen liittyvien koulutusmateriaalien", "koulutusmateriaalien ja oppaiden tuottaminen"};

// scope_trigger_groups: Tried in order by scope_fallback_items; the static is built on the first
// call.
const std::vector<std::vector<std::string>>& scope_trigger_groups() {
  static const std::vector<std::vector<std::string>> groups = {
      {"selvitystyön sisältö", "selvityksessä tulee tarkastella", "erityisesti seuraavilla osa-alueilla",
       "palvelun sisältö", "hankinnan sisältö ja tavoite", "toimeksiannon sisältö"},
      {"tulee kattaa vähintään seuraavat osa-alueet", "selvitettäviä kysymyksiä", "selvitettavia kysymyksia",
       "toimeksianto sisältää"},
      {"hankinnan kohde", "hankinnan tavoite"},
  };
  return groups;
}

// The lines of a notice block without their list markers, first 12.
Strings notice_block_items(const TenderBlock& block) {
  // Strips a leading dash, star, bullet or U+F0B7, or a number followed by '.' or ')', plus the
  // whitespace after it: "2) Raportti" becomes "Raportti".
  static const Regex marker(R"(^(?:[-*•\x{F0B7}]|\d+[.)])\s+)");
  Strings items;
  for (const std::string& line : block.content_lines) {
    // The line is whitespace-normalized before the marker is removed, then compacted with limit
    // 420.
    std::string item = compact_requirement_item(marker.replace(normalize_whitespace(line), ""), 420);
    if (!item.empty() && !is_noise_line(item)) items.push_back(std::move(item));
  }
  // Dedupes before cutting to twelve, so repeats take no slots.
  return first_n(dedupe_strings(items), 12);
}

// Scope-normalized items without empty and noise results.
Strings scope_normalized(const Strings& items) {
  Strings out;
  for (const std::string& item : items) {
    std::string normalized = normalize_scope_item_for_service_decomposition(item);
    if (!normalized.empty() && !is_noise(normalized)) out.push_back(std::move(normalized));
  }
  return out;
}

bool is_budget_sentence(const std::string& sentence) {
  return parse_euro_amount(sentence).has_value() && has_any(sentence, BUDGET_WORDS);
}

// Keeps matching sentences in their original order.
Strings with_any(const Strings& sentences, const auto& words) {
  Strings out;
  for (const std::string& sentence : sentences) {
    if (has_any(sentence, words)) out.push_back(sentence);
  }
  return out;
}

// Cuts an item before the earliest stop marker that does not open it.
std::string cut_at_stop_marker(const std::string& item) {
  // Works in UTF-32 so the index found is a code-point offset, the unit cp_substr takes. The
  // search starts at index 1, so a marker that opens the item does not cut it.
  std::u32string lower = to_u32(to_lower(item));
  size_t cut = std::u32string::npos;
  for (std::string_view marker : CONTENT_SCOPE_STOPS) {
    std::u32string needle = to_u32(marker);
    size_t at = lower.find(needle, 1);
    if (at != std::u32string::npos && at < cut) cut = at;
  }
  if (cut == std::u32string::npos) return item;
  return normalize_whitespace(cp_substr(item, 0, cut));
}

bool equals_stop_marker(const std::string& item) {
  // True when the item is only a stop marker, ignoring case and surrounding spaces, periods,
  // colons, semicolons and commas.
  std::string key = trim_chars(lower_normalized(item), " .:;,");
  for (std::string_view marker : CONTENT_SCOPE_STOPS) {
    if (key == marker) return true;
  }
  return false;
}

// State of one pass over the blocks; the assets reference must outlive the Walk. Background and
// object texts go into content and fallback vectors, and the content vectors win after the pass.
struct Walk {
  const std::vector<SourceAsset>& assets;
  // True when some asset is classified as content; a request's object text then adds nothing to
  // scope, goals or the source map.
  bool content_documents_exist = false;
  // True when no document is a call for tenders or a content document: the
  // notices are then all there is, and their blocks are read like content.
  bool notices_as_content = false;
  BriefLists lists;
  Strings content_background, fallback_background, content_object, fallback_object;

  bool reads_as_content(const TenderBlock& block) const {
    return block.source_role == "content" || (notices_as_content && block.source_role == "notice");
  }

  // Background is noted directly under "background" because it goes into no list.
  void background_text(const TenderBlock& block, const std::string& text) {
    (reads_as_content(block) ? content_background : fallback_background).push_back(text);
    lists.note("background", text, origin_of(block, text));
  }

  void on_background(const TenderBlock& block, const std::string& text, const Strings& items) {
    if (!text.empty()) background_text(block, text);
    // Goals are the items with a goal word; when none has one, the first four items stand in.
    Strings goals = with_any(items, BACKGROUND_GOAL_WORDS);
    if (goals.empty()) goals = first_n(items, 4);
    lists.add(lists.goals, "client_goals", goals, origin_of(block, text));
  }

  void on_procurement_object(const TenderBlock& block, std::string text, const Strings& items) {
    // A request block's object text still becomes a fallback object when content documents exist,
    // but it adds nothing else.
    const bool substance = !(block.source_role == "request" && content_documents_exist);
    // A request's text is reduced to at most four of its first ten sentences that have no drop
    // word and are not noise. If every sentence is dropped, the text stays unchanged.
    if (block.source_role == "request" && !text.empty()) {
      Strings kept;
      for (const std::string& sentence : first_n(split_sentences(text), 10)) {
        if (has_any(sentence, REQUEST_OBJECT_DROP_WORDS) || is_noise(sentence)) continue;
        kept.push_back(sentence);
        if (kept.size() == 4) break;
      }
      if (!kept.empty()) text = normalize_whitespace(join(kept, " "));
    }
    // The origin's excerpt comes from the whole block text, not from the reduced text.
    const Origin origin = origin_of(block, block_text(block));
    std::string trimmed = trim_procurement_object_text(text);
    // A notice's description lines are its sentences.
    const bool notice_lines = notices_as_content && block.source_role == "notice";
    if (!trimmed.empty()) {
      (reads_as_content(block) ? content_object : fallback_object).push_back(trimmed);
      if (substance) lists.note("procurement_object", trimmed, origin);
    }
    const Strings sentences = notice_lines ? items : split_sentences(trimmed);
    // The first non-noise, non-budget sentence among the first four leads the scope candidates.
    std::optional<std::string> leading;
    for (const std::string& sentence : first_n(sentences, 4)) {
      if (!is_noise(sentence) && !is_budget_sentence(sentence)) {
        leading = sentence;
        break;
      }
    }
    if (!substance) return;
    Strings candidates;
    if (leading) candidates.push_back(*leading);
    // Without items the first six sentences are used; the dedupe removes the leading sentence when
    // it repeats.
    candidates = concat(candidates, items.empty() ? first_n(sentences, 6) : items);
    lists.add(lists.scope, "service_scope_items", scope_normalized(dedupe_strings(candidates)), origin);
    Strings goals;
    for (const std::string& item : with_any(items, OBJECT_GOAL_WORDS)) {
      if (!is_noise(item)) goals.push_back(item);
    }
    // Goals fall back to the first four non-noise sentences only when no item has a goal word and
    // some object text survived trimming.
    if (goals.empty() && !trimmed.empty()) {
      for (const std::string& sentence : sentences) {
        if (is_noise(sentence)) continue;
        goals.push_back(sentence);
        if (goals.size() == 4) break;
      }
    }
    lists.add(lists.goals, "client_goals", goals, origin);
  }

  void on_general(const TenderBlock& block, const std::string& text, const Strings& items) {
    static const Regex numbered_heading(R"(^\d+[.)]\s+)");
    const Origin origin = origin_of(block, text);
    const std::string lower_text = to_lower(text);
    // The items are cut before stop markers and normalized, an item that is only a stop marker
    // ends the scan, and at most eight survive the dedupe.
    if (reads_as_content(block) && contains_any(lower_text, CONTENT_SCOPE_TRIGGERS)) {
      Strings kept;
      for (const std::string& item : items) {
        std::string cut = cut_at_stop_marker(item);
        if (equals_stop_marker(cut)) break;
        std::string normalized = normalize_scope_item_for_service_decomposition(cut);
        if (!normalized.empty() && !is_noise(normalized)) kept.push_back(normalized);
      }
      lists.add(lists.scope, "service_scope_items", first_n(dedupe_strings(kept), 8), origin);
    }
    if (reads_as_content(block)) {
      // For a heading such as "3. Toteutus", rest is the heading without its number; a heading
      // with an excluded word adds nothing here.
      if (auto m = numbered_heading.find(block.heading)) {
        std::string rest = normalize_whitespace(block.heading.substr(m->end));
        if (!rest.empty() && !has_any(rest, NUMBERED_HEADING_EXCLUDED)) {
          // A generic heading adds its items, or its first eight sentences, as separate scope
          // items. Any other heading becomes one item: rest, or rest plus ": " and up to two
          // described sentences, such as "Kysely: S1 S2".
          if (is_generic_service_heading(rest)) {
            Strings source = items.empty() ? first_n(split_sentences(text), 8) : items;
            lists.add(lists.scope, "service_scope_items", first_n(scope_normalized(source), 8), origin);
          } else {
            Strings described;
            for (const std::string& sentence : split_sentences(text)) {
              if (sentence.empty() || is_procurement_process_item(sentence) ||
                  is_non_method_instruction_text(sentence)) {
                continue;
              }
              described.push_back(sentence);
              if (described.size() == 4) break;
            }
            std::string description = described.empty() ? rest : rest + ": " + join(first_n(described, 2), " ");
            std::string normalized = normalize_scope_item_for_service_decomposition(description);
            if (!normalized.empty() && !is_noise(normalized)) {
              lists.add(lists.scope, "service_scope_items", {normalized}, origin);
            }
          }
        }
      }
    }
    // Only a headingless block counts as background here, and not when it has a title word and is
    // 30 words or shorter.
    if (block.heading.empty() && !text.empty()) {
      bool title_block = contains_any(lower_text, TITLE_BLOCK_WORDS) && count_words(text) <= 30;
      if (!title_block) background_text(block, text);
    }
    // Every general block adds up to three items that have a goal word and are not
    // procurement-process items.
    Strings goals;
    for (const std::string& item : with_any(items, GENERAL_GOAL_WORDS)) {
      if (!is_procurement_process_item(item)) goals.push_back(item);
    }
    lists.add(lists.goals, "client_goals", first_n(goals, 3), origin);
  }

  void on_block(const TenderBlock& block) {
    const std::string& role = block.source_role;
    const std::string& category = block.category;
    // Request blocks of category general are skipped entirely, as are non-content notice and
    // scoring blocks of the descriptive categories. A notice read as content passes.
    if (role == "request" && category == "general") return;
    if (((role == "notice" && !notices_as_content) || role == "scoring") &&
        (category == "general" || category == "background" || category == "deliverables" ||
         category == "procurement_object")) {
      return;
    }
    // A notice's description comes one sentence or list item per line
    // (its substance, without the tendering procedure): each line is an item,
    // and the text is the items as sentences.
    const bool notice_lines = block.source_role == "notice" && notices_as_content;
    // For a notice read as content, the cleaned lines are the items and the text is rebuilt from
    // them. Text, sentences and excerpt then all come from those lines.
    const Strings items = notice_lines ? notice_block_items(block) : extract_block_items(block, 12);
    std::string text = block_text(block);
    if (notice_lines) {
      Strings sentences;
      for (const std::string& item : items) sentences.push_back(sentence_from_fragment(item));
      text = normalize_whitespace(join(sentences, " "));
    }
    const Strings sentences = split_sentences(text);
    const Origin origin = origin_of(block, text);
    if (category == "background") {
      on_background(block, text, items);
    } else if (category == "procurement_object") {
      on_procurement_object(block, text, items);
    } else if (category == "deliverables") {
      Strings outputs;
      // Uses the items, or the first six sentences when there are none, minus procurement-process
      // items.
      for (const std::string& item : items.empty() ? first_n(sentences, 6) : items) {
        if (!is_procurement_process_item(item)) outputs.push_back(item);
      }
      lists.add(lists.deliverables, "deliverables", outputs, origin);
    } else if (category == "schedule") {
      Strings dates;
      // Items and the first six sentences are merged and deduped before the schedule test, so an
      // item that is also a sentence counts once.
      for (const std::string& item : dedupe_strings(concat(items, first_n(sentences, 6)))) {
        if (is_schedule_relevant_text(item)) dates.push_back(item);
      }
      lists.add(lists.schedule, "schedule_constraints", dates, origin);
    } else if (category == "supplier_requirements") {
      // The items go to both the supplier and the mandatory lists, noted once under each category.
      Strings found = first_n(dedupe_strings(concat(items, with_any(sentences, SUPPLIER_SENTENCE_WORDS))), 8);
      lists.add(lists.supplier, "supplier_requirements", found, origin);
      lists.add(lists.mandatory, "mandatory_requirements", found, origin);
    } else if (category == "scored_criteria") {
      Strings criteria;
      // The first sentence always leads. Then come the items, or sentences 1 to 7 when there are
      // none, so the lead is not repeated.
      if (!sentences.empty()) criteria.push_back(sentences.front());
      criteria = concat(criteria, items.empty() ? first_n_of(sentences, 1, 8) : items);
      lists.add(lists.criteria, "scored_criteria", criteria, origin);
    } else if (category == "offer_submission_requirements") {
      Strings found = first_n(dedupe_strings(concat(items, with_any(sentences, SUBMISSION_SENTENCE_WORDS))), 10);
      lists.add(lists.submission, "offer_submission_requirements", found, origin);
      lists.add(lists.mandatory, "mandatory_requirements", found, origin);
    } else if (category == "pricing_requirements") {
      // Pricing items count as submission and mandatory requirements; there is no separate pricing
      // list.
      Strings found = items.empty() ? first_n(sentences, 5) : items;
      lists.add(lists.submission, "offer_submission_requirements", found, origin);
      lists.add(lists.mandatory, "mandatory_requirements", found, origin);
    } else if (category == "attachments_and_references") {
      lists.add(lists.attachments, "attachments_and_references", items.empty() ? first_n(sentences, 5) : items,
                origin);
    } else {
      on_general(block, text, items);
    }
  }
};

// Scope items from the numbered lists after the trigger phrases: the first
// group that yields anything, replaced by a later one only when that yields
// at least two; the search stops at the first group with two or more.
Strings scope_fallback_items(const Strings& content_lines) {
  // Traced: group one yields one item, group two yields none, group three yields three. chosen
  // becomes group one's item, then group three's three, and the loop stops.
  Strings chosen;
  for (const auto& group : scope_trigger_groups()) {
    Strings found =
        dedupe_strings(scope_normalized(extract_numbered_items_after_trigger_in_lines(content_lines, group, 14)));
    if (found.empty()) continue;
    if (chosen.empty() || found.size() >= 2) chosen = found;
    if (found.size() >= 2) break;
  }
  return chosen;
}

// Texts are joined with blank lines and the whole is cut to BRIEF_TEXT_LIMIT_CHARS code points, so
// later assets can be cut off.
std::string joined_texts(const std::vector<const SourceAsset*>& assets) {
  std::string out;
  for (size_t i = 0; i < assets.size(); ++i) {
    if (i) out += "\n\n";
    out += assets[i]->extracted_text;
  }
  return cp_substr(out, 0, BRIEF_TEXT_LIMIT_CHARS);
}

std::optional<PageLimitSignal> page_limit_from_assets(const SourceAssets& assets) {
  // The first asset with a parsable limit wins. A signal line that parses is kept as the source;
  // otherwise the whole head is parsed and its first 280 characters serve as the source.
  for (const SourceAsset& asset : assets) {
    if (trim(asset.extracted_text).empty()) continue;
    // The scan reads at most the first 80,000 characters of a document.
    const std::string head = cp_substr(asset.extracted_text, 0, BRIEF_TEXT_LIMIT_CHARS);
    std::string matched_line;
    for (const std::string& line : cleaned_signal_lines(head)) {
      if (parse_work_plan_page_limit(line)) {
        matched_line = line;
        break;
      }
    }
    std::optional<int> pages = parse_work_plan_page_limit(matched_line.empty() ? head : matched_line);
    if (!pages) continue;
    std::string source = matched_line.empty() ? cp_substr(normalize_whitespace(head), 0, 280) : matched_line;
    return PageLimitSignal{*pages, normalize_whitespace(source), "source_asset", "chapter_2"};
  }
  return std::nullopt;
}

// The value a contract notice states ("Hankinnan arvo: 30 000 EUR") enters
// the money lines when nothing else in the tender names the price, so that
// the price signal finds it; a tender's own ceiling or budget always wins.
void add_notice_value_when_unpriced(ProcurementBrief& brief, const SourceAssets& assets) {
  if (extract_pricing_cap_signal(brief)) return;
  for (const SourceAsset& asset : assets) {
    // Only the first asset whose notice value line parses as euros is used; the return after the
    // list loop ends the search.
    const std::string line = normalize_whitespace(read_notice_fields(asset.extracted_text).value_line);
    if (line.empty() || !parse_euro_amount(line)) continue;
    const std::string role = classify_procurement_source_asset(asset);
    const std::string file = source_file_name(asset);
    const std::string excerpt = cp_substr(line, 0, EXCERPT_CHARS);
    // The source map always carries the line (the price signal reads it);
    // a list takes it while it has room.
    for (auto [list, category, limit] :
         {std::tuple{&brief.offer_submission_requirements, "offer_submission_requirements", size_t{12}},
          std::tuple{&brief.mandatory_requirements, "mandatory_requirements", size_t{16}}}) {
      // A list that already holds the line gets neither the line nor a map entry from this pass.
      // Otherwise the map entry is added even when the list is full at 12 or 16.
      if (std::find(list->begin(), list->end(), line) != list->end()) continue;
      if (list->size() < limit) list->push_back(line);
      brief.source_map.push_back(SourceMapEntry{category, line, file, role, "", excerpt});
    }
    return;
  }
}

}  // namespace

ProcurementBrief extract_procurement_brief(const SourceAssets& assets) {
  const std::vector<TenderBlock> blocks = segment_procurement_blocks(assets);

  std::vector<const SourceAsset*> all_assets;
  std::vector<const SourceAsset*> content;
  for (const SourceAsset& asset : assets) {
    all_assets.push_back(&asset);
    if (classify_procurement_source_asset(asset) == "content") content.push_back(&asset);
  }
  const bool content_documents_exist = !content.empty();
  // False only when no asset is content or request; notices are then read as content.
  const bool calls_for_tenders_exist =
      content_documents_exist || std::any_of(assets.begin(), assets.end(), [](const SourceAsset& asset) {
        return classify_procurement_source_asset(asset) == "request";
      });
  // Without content documents, the content text falls back to all assets.
  if (content.empty()) content = all_assets;
  const std::string full_text = joined_texts(all_assets);
  const std::string content_text = joined_texts(content);
  const std::string normalized_full_text = normalize_whitespace(full_text);
  const std::string first_file = assets.empty() ? "source" : source_file_name(assets.front());

  // Aggregate order: assets, the content flag, notices_as_content, then the lists and the four
  // text vectors, all empty.
  Walk walk{assets, content_documents_exist, !calls_for_tenders_exist, {}, {}, {}, {}, {}};
  for (const TenderBlock& block : blocks) walk.on_block(block);
  BriefLists& lists = walk.lists;

  // Content background is used whole; fallback background is used only when no content block gave
  // any.
  const Strings& background_texts = walk.content_background.empty() ? walk.fallback_background : walk.content_background;
  Strings object_texts = walk.content_object;
  // Object texts in order of preference: content object texts, then the first four scope items
  // joined, then fallback object texts.
  if (object_texts.empty() && !lists.scope.empty()) {
    object_texts = {join(first_n(lists.scope, 4), " ")};
  } else if (object_texts.empty()) {
    object_texts = walk.fallback_object;
  }

  // With fewer than two scope items, the numbered-list fallback over the content text is appended
  // and the whole capped at twelve. Its items are noted with no role and the start of the full
  // text as excerpt, even when they repeat an existing item.
  if (lists.scope.size() < 2) {
    Strings fallback = scope_fallback_items(cleaned_signal_lines(content_text));
    Origin origin;
    origin.source_file = first_file;
    origin.source_role = std::nullopt;
    origin.excerpt = cp_substr(normalized_full_text, 0, EXCERPT_CHARS);
    for (const std::string& item : fallback) lists.note("service_scope_items", item, origin);
    lists.scope = first_n(dedupe_strings(concat(lists.scope, fallback)), 12);
  }

  // Shared by the numbered-list fallbacks below.
  const Strings full_lines = cleaned_signal_lines(full_text);
  const Strings structure_fallback = extract_numbered_items_after_trigger_in_lines(
      full_lines,
      {"tarjouksessa tulee olla määriteltyinä seuraavat seikat", "tarjouksen sisältö", "tarjouksen tulee sisältää",
       "asiakirjasta tulee käydä ilmi vähintään"},
      12);

  // Origin for items found in the whole text: role "general", empty heading, excerpt from the
  // start of all text.
  Origin whole_text;
  whole_text.source_file = first_file;
  whole_text.excerpt = cp_substr(normalized_full_text, 0, EXCERPT_CHARS);
  const Strings pricing = pricing_sentence_candidates(full_text);
  lists.add(lists.submission, "offer_submission_requirements", pricing, whole_text);
  lists.add(lists.mandatory, "mandatory_requirements", pricing, whole_text);
  const Strings supplier = extract_supplier_requirement_fallback_items(full_text);
  lists.add(lists.supplier, "supplier_requirements", supplier, whole_text);
  lists.add(lists.mandatory, "mandatory_requirements", supplier, whole_text);
  const Strings submission = extract_offer_submission_fallback_items(full_text);
  lists.add(lists.submission, "offer_submission_requirements", submission, whole_text);
  lists.add(lists.mandatory, "mandatory_requirements", submission, whole_text);

  // Structure items extend the submission list, deduped and capped at twelve, but get no
  // source-map entry.
  lists.submission = first_n(dedupe_strings(concat(lists.submission, structure_fallback)), 12);
  // With fewer than four submission items another trigger list is tried, again up to twelve items.
  if (lists.submission.size() < 4) {
    Strings more = extract_numbered_items_after_trigger_in_lines(
        full_lines, {"asiakirjasta tulee käydä ilmi vähintään", "tarjouksen tulee sisältää", "tarjouksen sisältö"}, 12);
    lists.submission = first_n(dedupe_strings(concat(lists.submission, more)), 12);
  }

  // Mandatory falls back to the supplier items then the submission items, deduped, at most
  // sixteen.
  if (lists.mandatory.empty()) {
    lists.mandatory = first_n(dedupe_strings(concat(lists.supplier, lists.submission)), 16);
  }

  if (lists.schedule.empty()) {
    Strings found;
    for (const std::string& sentence : split_sentences(full_text)) {
      // Sentences with a schedule word that are not submission deadlines, compacted with limit
      // 260; at most ten after dedupe.
      if (is_submission_deadline_text(sentence) || !has_any(sentence, SCHEDULE_FALLBACK_WORDS)) continue;
      found.push_back(compact_requirement_item(sentence, 260));
    }
    lists.schedule = first_n(dedupe_strings(found), 10);
  }

  if (lists.criteria.empty()) {
    Strings found = extract_numbered_items_after_trigger_in_lines(
        full_lines, {"vertailuperusteet", "päätöksenteon perusteet", "tarjoukset arvioidaan", "vertailussa huomioidaan"},
        12);
    // When the text has this phrase, a fixed criterion sentence goes first.
    if (contains(to_lower(full_text), "kokonaistaloudellisen edullisuuden")) {
      found.insert(found.begin(), "Tarjoukset arvioidaan kokonaistaloudellisen edullisuuden perusteella.");
    }
    lists.criteria = first_n(dedupe_strings(found), 12);
  }

  if (lists.goals.empty() && !lists.scope.empty()) lists.goals = first_n(lists.scope, 4);

  // Each list is normalized by its own kind and cap; mandatory and supplier share the requirements
  // kind with caps 16 and 12.
  lists.scope = normalize_brief_items(lists.scope, "scope", 12);
  lists.deliverables = normalize_brief_items(lists.deliverables, "deliverables", 12);
  lists.goals = normalize_brief_items(lists.goals, "goals", 12);
  lists.mandatory = normalize_brief_items(lists.mandatory, "requirements", 16);
  lists.criteria = normalize_brief_items(lists.criteria, "criteria", 12);
  lists.supplier = normalize_brief_items(lists.supplier, "requirements", 12);
  lists.submission = normalize_brief_items(lists.submission, "offer_submission", 12);
  lists.attachments = normalize_brief_items(lists.attachments, "references", 12);
  lists.schedule = normalize_brief_items(lists.schedule, "schedule", 10);

  // Deliverables with a drop phrase are removed after normalization; if none remain, up to five
  // scope items become labelled ones.
  std::erase_if(lists.deliverables, [](const std::string& item) { return has_any(item, DELIVERABLE_DROP_WORDS); });
  if (lists.deliverables.empty() && !lists.scope.empty()) {
    Strings labelled;
    // Item i takes DELIVERABLE_LABELS[i]. Its trailing periods are stripped, lower_initial is
    // applied, and one period is appended, so i below 5 stays within the array.
    for (size_t i = 0; i < std::min<size_t>(5, lists.scope.size()); ++i) {
      std::string item = normalize_whitespace(lists.scope[i]);
      while (!item.empty() && item.back() == '.') item.pop_back();
      item = lower_initial(item);
      labelled.push_back(std::string(DELIVERABLE_LABELS[i]) + ": " + item + ".");
    }
    lists.deliverables = dedupe_strings(labelled);
  }

  // The fixed item is added after normalization, so the list can reach thirteen; the final cap of
  // twelve then drops the last scope item.
  if (has_any(join(object_texts, " "), PREPAREDNESS_WORDS) &&
      std::none_of(lists.scope.begin(), lists.scope.end(),
                   [](const std::string& item) { return contains(to_lower(item), "varautumisohje"); })) {
    lists.scope.insert(lists.scope.begin(),
                       "Varautumisohjeistus, koulutusmateriaalit ja oppaat tuotetaan ja testataan käytännössä.");
  }

  const DocumentMeta meta = build_offer_document_meta(assets);

  ProcurementBrief brief;
  // At most three background texts and three object texts are joined.
  brief.background = normalize_whitespace(join(first_n(background_texts, 3), " "));
  brief.procurement_object = normalize_whitespace(join(first_n(object_texts, 3), " "));
  // Each list is deduped and capped once more to its final size.
  brief.service_scope_items = first_n(dedupe_strings(lists.scope), 12);
  brief.client_goals = first_n(dedupe_strings(lists.goals), 12);
  brief.mandatory_requirements = first_n(dedupe_strings(lists.mandatory), 16);
  brief.scored_criteria = first_n(dedupe_strings(lists.criteria), 12);
  brief.deliverables = first_n(dedupe_strings(lists.deliverables), 12);
  brief.schedule_constraints = first_n(dedupe_strings(lists.schedule), 10);
  brief.supplier_requirements = first_n(dedupe_strings(lists.supplier), 12);
  brief.offer_submission_requirements = first_n(dedupe_strings(lists.submission), 12);
  brief.attachments_and_references = first_n(dedupe_strings(lists.attachments), 12);
  brief.source_map = std::move(lists.source_map);
  brief.client_name = meta.client_name;
  brief.procurement_title = meta.procurement_title;

  // Runs after the lists are final so the cap check sees the finished brief.
  add_notice_value_when_unpriced(brief, assets);

  // A page limit the brief states wins; the asset scan runs only when the brief yields none.
  std::optional<PageLimitSignal> limit = extract_work_plan_page_limit_signal(brief);
  if (!limit) limit = page_limit_from_assets(assets);
  if (limit) {
    brief.work_plan_page_limit = limit->pages;
    brief.work_plan_page_limit_source = normalize_whitespace(limit->source);
  }
  return brief;
}

ProcurementSignals derive_procurement_signals_from_brief(const ProcurementBrief& brief) {
  Strings submission;
  for (const std::string& item : brief.offer_submission_requirements) {
    std::string norm = normalize_whitespace(item);
    if (!norm.empty()) submission.push_back(std::move(norm));
  }
  const std::string joined = to_lower(join(submission, " "));
  Strings canonical;
  // Canonical section names come from keywords in the submission items or from non-empty brief
  // lists.
  if (contains(joined, "toteutussuunnitel") || contains(joined, "toteutustapa") ||
      contains(joined, "kuvaus toimeksiannon toteutustavasta")) {
    canonical.push_back("Toteutussuunnitelma");
  }
  if (contains(joined, "lopputulo") || contains(joined, "tavoiteltavista lopputuloksista") ||
      !brief.deliverables.empty()) {
    canonical.push_back("Tavoiteltavat lopputulokset");
  }
  if (std::any_of(submission.begin(), submission.end(),
                  [](const std::string& item) { return contains(to_lower(item), "aikataulu"); }) ||
      !brief.schedule_constraints.empty()) {
    canonical.push_back("Aikataulu");
  }
  if (contains(joined, "henkilöstö") || contains(joined, "henkilosto") || contains(joined, "asiantuntija") ||
      contains(joined, "resurso") || !brief.supplier_requirements.empty()) {
    canonical.push_back("Henkilöstö");
  }
  Strings structure = canonical;
  // When no canonical name applies, short non-noise submission items (up to 90 code points) serve;
  // failing that, all submission items.
  if (structure.empty()) {
    for (const std::string& item : submission) {
      if (cp_length(item) <= 90 && !is_noise_line(item)) structure.push_back(item);
    }
  }
  if (structure.empty()) structure = submission;
  ProcurementSignals signals;
  // Structure is capped at eight and scope at fourteen.
  signals.offer_structure = first_n(dedupe_strings(structure), 8);
  signals.scope_requirements = first_n(dedupe_strings(brief.service_scope_items), 14);
  return signals;
}

ProcurementSignals extract_procurement_signals(const SourceAssets& assets) {
  return derive_procurement_signals_from_brief(extract_procurement_brief(assets));
}

Json to_json(const SourceMapEntry& entry) {
  Json out = Json::object();
  out["category"] = entry.category;
  out["text"] = entry.text;
  out["source_file"] = entry.source_file;
  // source_role is written only when present, so a role of nullopt round-trips as absent.
  if (entry.source_role) out["source_role"] = *entry.source_role;
  out["source_heading"] = entry.source_heading;
  out["excerpt"] = entry.excerpt;
  return out;
}

SourceMapEntry source_map_entry_from_json(const Json& value) {
  SourceMapEntry entry;
  entry.category = json_text(value, "category");
  entry.text = json_text(value, "text");
  entry.source_file = json_text(value, "source_file");
  // A role that is absent or not a string reads back as nullopt.
  if (value.is_object() && value.contains("source_role") && value["source_role"].is_string()) {
    entry.source_role = value["source_role"].get<std::string>();
  }
  entry.source_heading = json_text(value, "source_heading");
  entry.excerpt = json_text(value, "excerpt");
  return entry;
}

Json to_json(const ProcurementBrief& brief) {
  Json out = Json::object();
  out["background"] = brief.background;
  out["procurement_object"] = brief.procurement_object;
  out["service_scope_items"] = string_list(brief.service_scope_items);
  out["client_goals"] = string_list(brief.client_goals);
  out["mandatory_requirements"] = string_list(brief.mandatory_requirements);
  out["scored_criteria"] = string_list(brief.scored_criteria);
  out["deliverables"] = string_list(brief.deliverables);
  out["schedule_constraints"] = string_list(brief.schedule_constraints);
  out["supplier_requirements"] = string_list(brief.supplier_requirements);
  out["offer_submission_requirements"] = string_list(brief.offer_submission_requirements);
  out["attachments_and_references"] = string_list(brief.attachments_and_references);
  Json map = Json::array();
  for (const auto& entry : brief.source_map) map.push_back(to_json(entry));
  out["source_map"] = std::move(map);
  out["client_name"] = brief.client_name;
  out["procurement_title"] = brief.procurement_title;
  // The limit and its source are written together, only when a limit exists.
  if (brief.work_plan_page_limit) {
    out["work_plan_page_limit"] = *brief.work_plan_page_limit;
    out["work_plan_page_limit_source"] = brief.work_plan_page_limit_source;
  }
  return out;
}

ProcurementBrief procurement_brief_from_json(const Json& value) {
  ProcurementBrief brief;
  brief.background = json_text(value, "background");
  brief.procurement_object = json_text(value, "procurement_object");
  brief.service_scope_items = json_string_list(value, "service_scope_items");
  brief.client_goals = json_string_list(value, "client_goals");
  brief.mandatory_requirements = json_string_list(value, "mandatory_requirements");
  brief.scored_criteria = json_string_list(value, "scored_criteria");
  brief.deliverables = json_string_list(value, "deliverables");
  brief.schedule_constraints = json_string_list(value, "schedule_constraints");
  brief.supplier_requirements = json_string_list(value, "supplier_requirements");
  brief.offer_submission_requirements = json_string_list(value, "offer_submission_requirements");
  brief.attachments_and_references = json_string_list(value, "attachments_and_references");
  // Map entries that are not objects are skipped.
  for (const auto& entry : json_array(value, "source_map")) {
    if (entry.is_object()) brief.source_map.push_back(source_map_entry_from_json(entry));
  }
  brief.client_name = json_text(value, "client_name");
  brief.procurement_title = json_text(value, "procurement_title");
  if (auto pages = json_optional_number(value, "work_plan_page_limit")) {
    // Fractions are floored, so 12.7 becomes 12. A non-finite value or one beyond ±1e9 leaves both
    // the limit and its source unset.
    double whole = std::floor(*pages);
    if (std::isfinite(whole) && whole >= -1e9 && whole <= 1e9) {
      brief.work_plan_page_limit = static_cast<int>(whole);
      brief.work_plan_page_limit_source = json_text(value, "work_plan_page_limit_source");
    }
  }
  return brief;
}

Json to_json(const ProcurementSignals& signals) {
  Json out = Json::object();
  out["offer_structure"] = string_list(signals.offer_structure);
  out["scope_requirements"] = string_list(signals.scope_requirements);
  return out;
}

ProcurementSignals procurement_signals_from_json(const Json& value) {
  ProcurementSignals signals;
  signals.offer_structure = json_string_list(value, "offer_structure");
  signals.scope_requirements = json_string_list(value, "scope_requirements");
  return signals;
}

}  // namespace quor
