/*
 * Turns uploaded tender documents into heading-delimited blocks and pulls requirement-like items
 * out of them. Each asset gets a role from its file name and opening text (request, then notice,
 * scoring, content, general, first match wins), its text becomes cleaned lines whose split heading
 * fragments are merged, and a walk over those lines closes a block at every structural heading and
 * tags it with file, role, heading category and a per-asset order. A contract notice first drops
 * its labelled header fields and adds its description as a final block. The remaining functions
 * read items from a block (marked lines, line-per-item headings, continuation lines, keyword
 * lines, else sentences), from numbered lists after a trigger line or inside a start/stop text
 * window, from fixed statement patterns, or from sentences naming a price with a euro amount.
 */
#include "offer/analysis/tender_segments.h"

#include <array>
#include <cmath>
#include <filesystem>

#include "offer/analysis/brief_items.h"
#include "offer/analysis/evidence_index.h"
#include "offer/analysis/noise_filters.h"
#include "offer/analysis/notice_fields.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// A line containing one of these words counts as a structural heading only if it is also mostly
// upper-case or opens with a number and period followed by a capital.
constexpr std::array<std::string_view, 19> HEADING_WORDS = {
    "hankinnan",
    "toimeksiannon",
    "tarjouksen",
    "vertailuperuste",
    "päätöksenteon",
    "tausta",
    "tarkoitus",
    "aikataulu",
    "lisätiedot",
    "nimettävät asiantuntijat",
    "hinnat",
    "soveltuvuusvaatimukset",
    "tilaajavastuulain mukaiset vaatimukset",
    "minimivaatimus",
    "maksimivaatimus",
    "vaatimuksen nimi",
    "tarjouspalvelun tiedot",
    "määräajat",
    "muut tiedot",
};

// Once a numbered list after a trigger has at least one item, a body containing one of these ends
// the list; spellings with and without diacritics are both listed.
constexpr std::array<std::string_view, 11> NONSTRUCTURAL_OFFER_HEADING_WORDS = {
    "lisäkysymykset",  "lisakysymykset",   "muut hankintaan liittyvät tiedot",
    "tarjousten jättäminen", "tarjousten jattaminen", "hankintapäätös",
    "hankintapaatos",  "sopimusehdot",     "sopimuksen tekeminen",
    "salassapito",     "sovellettavat ehdot",
};

// Role lists are tried in the order request, notice, scoring, content, so a document matching
// several gets the first role.
constexpr std::array<std::string_view, 7> REQUEST_ROLE_WORDS = {
    "tarjouskysely",
    "tarjouspyyntoraportti",
    "tarjouspyyntöraportti",
    "menettelyn tyyppi",
    "vertailuperusteiden määrittely järjestelmässä",
    "tarjousten tarjouspyynnön mukaisuuden tarkistaminen",
    "tarjoajien soveltuvuuden tarkistaminen",
};
// " ilmoitus " keeps its blanks so it matches only as a whole word; the probe is padded to allow
// this at its ends.
constexpr std::array<std::string_view, 4> NOTICE_ROLE_WORDS = {
    "hilmailmoitus", "hankintailmoitus", " ilmoitus ", "hilma"};
constexpr std::array<std::string_view, 5> SCORING_ROLE_WORDS = {
    "arviointi ja pisteytys", "pisteytys", "vertailuperusteet", "laadun vertailuperusteet", "liite 2"};
constexpr std::array<std::string_view, 11> CONTENT_ROLE_WORDS = {
    "palvelukuvaus",
    "hankekuvaus",
    "hankinnan kuvaus",
    "liite 1",
    "toimeksianto",
    "toimeksiannon tulokset",
    "hankinnan kohde",
    "selvitettäviä kysymyksiä",
    "selvitettavia kysymyksia",
    "toteutus ja raportointi",
    "palvelukeskuksen arvioinnin toimeksianto",
};

// The heading given to the description of a contract notice.
constexpr std::string_view NOTICE_DESCRIPTION_HEADING = "Hankinnan kuvaus";

// Under a heading containing one of these, or equal to "tarjous", each short line becomes its own
// item instead of continuing the previous one.
constexpr std::array<std::string_view, 7> LINE_ITEM_HEADING_WORDS = {
    "päätuotokset", "työvaiheet", "testaaminen", "ei-luottamuksellinen asiakirja",
    "vertailuperuste", "kokemus", "osaaminen",
};

// Lines opening with these are not taken as items under line-item headings; they are compared
// against the lower-cased line.
constexpr std::array<std::string_view, 7> LINE_ITEM_EXCLUDED_OPENINGS = {
    "tämä asiakirja on julkinen",
    "käytetään tarjouksien vertailussa",
    "hankinnan kohteeseen sisältyy seuraavat työvaiheet",
    "hankinnan tuloksena syntyy seuraavat päätuotokset",
    "testauksen aikana",
    "valmis lopputulos tarkoittaa materiaaleja",
    "liikesalaisuuksiksi voidaan merkitä esimerkiksi",
};

// In a block without markers, a short line starts an item only if it contains one of these words.
constexpr std::array<std::string_view, 11> ITEM_KEYWORDS = {
    "tulee",    "kuvaus", "kokonaishinta", "aikataulu", "kokemus",   "selvitys",
    "arviointi", "toimenpide", "raportti", "tarjoaja", "asiantuntija",
};

// A sentence is a pricing candidate only if it contains one of these and a euro amount can be
// parsed from it.
constexpr std::array<std::string_view, 22> PRICING_WORDS = {
    "enimmäisarvo",
    "enimmäishinta",
    "kattohinta",
    "maksimihinta",
    "enimmillään",
    "enimmillaan",
    "enintään",
    "budjettivaraus",
    "budjetti",
    "budjetin",
    "varannut hankintaan",
    "ennakoitu arvo",
    "yhteenlaskettu arvo",
    "kiinteä hinta",
    "hinta-arvio",
    "arvio hankinnan laajuudesta",
    "sitoumukseton arvio",
    "price ceiling",
    "maximum value",
    "maximum amount",
    "pristak",
    "maximibelopp",
};

// In window extraction a line opening with one of these closes the open item without opening a new
// one.
constexpr std::array<std::string_view, 5> WINDOW_ITEM_STOP_OPENINGS = {
    "tarjouksen jättövaiheessa", "minimivaatimus", "maksimivaatimus",
    "hankinnan kohteen kriteerit", "tarjousten arviointi",
};

// Counts ASCII letters plus Å, Ä, Ö in both cases; digits, punctuation and other letters are
// ignored by the upper-case test.
bool is_heading_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'Å' || c == U'Ä' ||
         c == U'Ö' || c == U'å' || c == U'ä' || c == U'ö';
}

bool is_heading_upper(char32_t c) {
  return (c >= U'A' && c <= U'Z') || c == U'Å' || c == U'Ä' || c == U'Ö';
}

// Matches a line that is only digits and a period, such as "3.", the form a heading number takes
// when its text is on the next line.
bool is_bare_number_with_period(std::string_view text) {
  static const Regex pattern(R"(^\d+\.$)");
  return pattern.search(text);
}

size_t count_spaces(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += (c == ' ');
  return n;
}

// Lower-cases code point by code point so that positions in the result
// match positions in the input.
std::u32string lower_aligned(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = to_lower_cp(c);
  return out;
}

// Callers lower-case the text first; the openings are written in lower case.
bool starts_with_any(std::string_view text, const auto& openings) {
  for (std::string_view opening : openings) {
    if (starts_with(text, opening)) return true;
  }
  return false;
}

// Compacts the text to at most max_chars; an empty result is dropped, so lists never receive empty
// items.
void add_item(std::vector<std::string>& items, std::string_view text, size_t max_chars) {
  std::string compacted = compact_requirement_item(text, max_chars);
  if (!compacted.empty()) items.push_back(std::move(compacted));
}

std::vector<std::string> first_n(std::vector<std::string> items, size_t n) {
  if (items.size() > n) items.resize(n);
  return items;
}

}  // namespace

// Cleans the text into lines and then joins heading fragments split across lines.
std::vector<std::string> procurement_signal_lines(std::string_view text) {
  return merge_structural_lines(cleaned_signal_lines(text));
}

// Needs at least 6 letters, of which at least floor(85%) are upper-case. Example: "HANKINNAN
// KOHDE" has 14 letters, needs 11 and has 14, so true; "Hankinnan kohde" has 1, so false; "TAUST"
// has only 5 letters, so false.
bool is_upper_heading_text(std::string_view text) {
  std::u32string u = to_u32(normalize_whitespace(text));
  size_t letters = 0;
  size_t upper = 0;
  for (char32_t c : u) {
    if (!is_heading_letter(c)) continue;
    ++letters;
    if (is_heading_upper(c)) ++upper;
  }
  if (letters < 6) return false;
  return upper >= static_cast<size_t>(std::floor(0.85 * static_cast<double>(letters)));
}

// Tests run from cheapest to most specific; the last test differs from the numbered one above it
// by allowing no space after the period, as in "3.Tausta".
bool looks_like_structural_heading(std::string_view text) {
  static const Regex numbered_text(R"(^(\d+)\.\s+(.+)$)");
  static const Regex two_level_text(R"(^(\d+\.\d+)\s+(.+)$)");
  static const Regex number_then_capital(R"(^\d+\s+[A-ZÅÄÖ])");
  static const Regex numbered_capital(R"(^\d+\.\s*[A-ZÅÄÖ])");
  std::string norm = normalize_whitespace(text);
  // Empty lines and lines over 140 code points are never headings.
  if (norm.empty() || cp_length(norm) > 140) return false;
  if (is_bare_number_with_period(norm)) return true;
  // Any "N. text" or "N.N text" counts whatever its case, so a numbered list line like "1. Kuvaus"
  // is treated as a heading here too.
  if (numbered_text.search(norm) || two_level_text.search(norm)) return true;
  if (number_then_capital.search(norm)) return true;
  std::string lower = to_lower(norm);
  if (starts_with(lower, "tarjous (") || lower == "tarjous" || lower == "liikesalaisuudet") return true;
  bool has_heading_word = contains_any(lower, HEADING_WORDS);
  if (has_heading_word && is_upper_heading_text(norm)) return true;
  return has_heading_word && numbered_capital.search(norm);
}

bool is_nonstructural_offer_heading(std::string_view text) {
  return contains_any(lower_normalized(text), NONSTRUCTURAL_OFFER_HEADING_WORDS);
}

// Drops blank lines; a bare "3." absorbs the next line when that line is a heading or upper-case,
// and a heading then keeps absorbing following heading-like lines. Example: ["2.", "HANKINNAN
// KOHDE", "Teksti"] gives ["2. HANKINNAN KOHDE", "Teksti"].
std::vector<std::string> merge_structural_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = lines.size();
  while (i < n) {
    std::string current = normalize_whitespace(lines[i]);
    if (current.empty()) {
      ++i;
      continue;
    }
    size_t next = i + 1;
    if (is_bare_number_with_period(current) && next < n &&
        (looks_like_structural_heading(lines[next]) || is_upper_heading_text(lines[next]))) {
      current = normalize_whitespace(current + " " + lines[next]);
      ++next;
    }
    while (next < n) {
      std::string following = normalize_whitespace(lines[next]);
      // A blank line ends the merge; the outer loop then skips it.
      if (following.empty()) break;
      if (!looks_like_structural_heading(current)) break;
      if (!looks_like_structural_heading(following) && !is_upper_heading_text(following)) break;
      std::string lower = to_lower(current);
      bool open_ended = ends_with(lower, ",") || ends_with(lower, ":") || ends_with(lower, " ja") ||
                        ends_with(lower, " sekä");
      // A heading of more than four spaces stops absorbing unless it ends open with a comma,
      // colon, " ja" or " sekä", e.g. "2.1 Tarjouksen sisältö ja" still takes the next heading
      // line.
      if (!open_ended && count_spaces(current) > 4) break;
      current = normalize_whitespace(current + " " + following);
      ++next;
    }
    out.push_back(std::move(current));
    i = next;
  }
  return out;
}

// The first matching test wins, so order matters: "Hankinnan kohde ja tausta" contains "tausta"
// and reads as background before the object words are tried. An empty heading gives "general".
std::string classify_procurement_heading(std::string_view heading) {
  std::string h = lower_normalized(heading);
  if (h.empty()) return "general";
  if (contains(h, "hankinnan kuvaus") || contains(h, "palvelukuvaus") || h == "tavoite ja sisältö" ||
      h == "tavoite ja sisalto") {
    return "procurement_object";
  }
  if (contains(h, "tausta") || contains(h, "tarkoitus")) return "background";
  static constexpr std::array<std::string_view, 5> object_words = {
      "hankinnan kohde", "toimeksiannon kohde", "hankinnan sisältö", "työvaiheet", "testaaminen"};
  // The ends_with test catches headings like "Hankkeen tavoitteet".
  if (contains_any(h, object_words) || ends_with(h, "tavoitteet")) return "procurement_object";
  static constexpr std::array<std::string_view, 3> deliverable_words = {"tulokset", "tuotokset",
                                                                         "toteutus ja raportointi"};
  if (contains_any(h, deliverable_words)) return "deliverables";
  if (contains(h, "aikataulu") || contains(h, "sopimuskausi")) return "schedule";
  static constexpr std::array<std::string_view, 7> supplier_words = {
      "tarjoajalle asetettavat vaatimukset",
      "nimettävät asiantuntijat",
      "soveltuvuusvaatimukset",
      "tilaajavastuulain mukaiset vaatimukset",
      "minimivaatimus",
      "maksimivaatimus",
      "vaatimuksen nimi"};
  if (contains_any(h, supplier_words)) return "supplier_requirements";
  static constexpr std::array<std::string_view, 9> criteria_words = {
      "vertailuperuste",        "päätöksenteon perusteet",    "valintaperuste",
      "tarjouksen sisällöllinen laatu", "palveluntuottajan kokemus", "henkilöiden osaaminen",
      "henkiloiden osaaminen",  "hankinnan kohteen kriteerit", "tarjousten arviointi"};
  if (contains_any(h, criteria_words)) return "scored_criteria";
  static constexpr std::array<std::string_view, 3> submission_words = {
      "tarjouksen sisältö", "toimittaminen", "ei-luottamuksellinen asiakirja"};
  if (contains_any(h, submission_words) || h == "tarjous") return "offer_submission_requirements";
  static constexpr std::array<std::string_view, 3> pricing_words = {"hinnat", "hinnoitteluperusteet",
                                                                     "kustannusarvio"};
  // "pricing_requirements" has no list of its own in ProcurementBrief.
  if (contains_any(h, pricing_words)) return "pricing_requirements";
  static constexpr std::array<std::string_view, 7> attachment_words = {
      "lisätiedot",       "liite",          "lähteitä",  "kyselyn kysymykset",
      "poimintoja vastauksista", "organisaatiotyypit", "tuloskooste"};
  // "lähteet" must match the whole heading, while "liite" matches anywhere, e.g. "Liite 3".
  if (contains_any(h, attachment_words) || h == "lähteet") return "attachments_and_references";
  if (contains(h, "päätöksentekoon") || contains(h, "valmisteluun")) return "background";
  return "general";
}

// Falls back from the asset name to the path's file name and finally to "source", the value
// SourceMapEntry uses when the file is unknown.
std::string source_file_name(const SourceAsset& asset) {
  if (!asset.name.empty()) return asset.name;
  if (!asset.path.empty()) {
    std::string file = std::filesystem::path(asset.path).filename().string();
    if (!file.empty()) return file;
  }
  return "source";
}

std::string classify_procurement_source_asset(const SourceAsset& asset) {
  // Only the document's own file name counts, never the folders above it:
  // a user folder named after a tendering service must not turn every
  // upload into a notice.
  std::string path_name;
  if (!asset.path.empty()) path_name = std::filesystem::path(asset.path).filename().string();
  // The probe joins the asset name, the path's file name and only the first ROLE_TEXT_LIMIT_CHARS
  // characters of the text, lower-cased and normalized.
  std::string probe = lower_normalized(asset.name + " " + path_name + " " +
                                       cp_substr(asset.extracted_text, 0, ROLE_TEXT_LIMIT_CHARS));
  // " ilmoitus " needs its blanks at both ends of the probe as well.
  probe = " " + probe + " ";
  // Request words are checked first, so a request report that also mentions "hilma" stays a
  // request.
  if (contains_any(probe, REQUEST_ROLE_WORDS)) return "request";
  // The notice header test reads the whole extracted text, not just the probe.
  if (contains_any(probe, NOTICE_ROLE_WORDS) || has_notice_header(asset.extracted_text)) return "notice";
  if (contains_any(probe, SCORING_ROLE_WORDS)) return "scoring";
  if (contains_any(probe, CONTENT_ROLE_WORDS)) return "content";
  return "general";
}

// Blocks of all assets go into one vector in asset order; order restarts at 0 for each asset and
// counts only emitted blocks.
std::vector<TenderBlock> segment_procurement_blocks(const SourceAssets& assets) {
  std::vector<TenderBlock> blocks;
  for (const SourceAsset& asset : assets) {
    const std::string file = source_file_name(asset);
    const std::string role = classify_procurement_source_asset(asset);
    const std::string text = cp_substr(asset.extracted_text, 0, SEGMENT_TEXT_LIMIT_CHARS);
    // A contract notice loses its labelled header fields (they are metadata,
    // read by the notice reader), and the substance of its description
    // (without the tendering procedure) becomes one block under the heading
    // "Hankinnan kuvaus".
    std::vector<std::string> lines;
    std::vector<std::string> description_lines;
    bool notice_layout = false;
    // A notice whose reader finds neither a description nor any labels falls through to plain line
    // reading below.
    if (role == "notice") {
      NoticeFields fields = read_notice_fields(text);
      notice_layout = fields.has_description || fields.notice_label_count > 0;
      if (notice_layout) {
        std::string rest;
        // The remaining lines are rejoined with newlines so that they pass through the same
        // cleaning and heading merge as any other text.
        for (const std::string& line : fields.other_lines) rest += line + "\n";
        lines = procurement_signal_lines(rest);
        if (fields.has_description) {
          description_lines = procurement_signal_lines(notice_substance_text(fields.description));
        }
      }
    }
    if (!notice_layout) lines = procurement_signal_lines(text);
    std::string heading;
    std::vector<std::string> current;
    int order = 0;
    // Emits a block only when it has a heading or non-blank content; text before the first heading
    // becomes a block with an empty heading and category "general". Heading and lines are reset
    // either way.
    auto close_block = [&]() {
      std::vector<std::string> content;
      for (const std::string& line : current) {
        std::string norm = normalize_whitespace(line);
        if (!norm.empty()) content.push_back(std::move(norm));
      }
      if (!heading.empty() || !content.empty()) {
        TenderBlock block;
        block.source_file = file;
        block.source_path = asset.path;
        block.source_role = role;
        block.heading = heading;
        block.category = classify_procurement_heading(heading);
        block.content_lines = std::move(content);
        block.order = order++;
        blocks.push_back(std::move(block));
      }
      heading.clear();
      current.clear();
    };
    // Every heading line closes the block before it; a final close emits the last block, which
    // leaves the heading empty for the description walk.
    auto walk = [&](const std::vector<std::string>& walked) {
      for (const std::string& line : walked) {
        if (looks_like_structural_heading(line)) {
          close_block();
          heading = normalize_whitespace(line);
        } else {
          current.push_back(line);
        }
      }
      close_block();
    };
    walk(lines);
    if (!description_lines.empty()) {
      // The description starts under this heading; if its first line is itself a heading, a
      // heading-only "Hankinnan kuvaus" block with no content is emitted.
      heading = std::string(NOTICE_DESCRIPTION_HEADING);
      walk(description_lines);
    }
  }
  return blocks;
}

std::string block_text(const TenderBlock& block) {
  std::string joined;
  for (const std::string& line : block.content_lines) {
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  return normalize_whitespace(joined);
}

// Per line: a lone marker makes the next non-heading line an item; a marked or numbered line is an
// item; under line-item headings each short line is an item; otherwise a short line extends the
// last item. Items are compacted to 420 characters, deduplicated and cut to max_items; a block
// yielding none falls back to its sentences.
std::vector<std::string> extract_block_items(const TenderBlock& block, size_t max_items) {
  // Markers are -, *, •, U+F0B7, o or O, or a number with "." or ")", each followed by whitespace.
  static const Regex marked_line(R"(^(?:[-*•\x{F0B7}oO]|\d+[.)])\s+(.+)$)");
  std::string heading = lower_normalized(block.heading);
  const bool prefers_lines = heading == "tarjous" || contains_any(heading, LINE_ITEM_HEADING_WORDS);
  std::vector<std::string> items;
  bool bullet_seen = false;
  for (const std::string& raw : block.content_lines) {
    std::string line = normalize_whitespace(raw);
    if (line.empty()) continue;
    // The marker stood alone on its line and its text follows on the next one.
    if (line == "*" || line == "-" || line == "O" || line == "o" || line == "•" || line == "\uF0B7") {
      bullet_seen = true;
      continue;
    }
    if (auto m = marked_line.find(line)) {
      std::string text = normalize_whitespace(m->str(1));
      if (!text.empty() && !is_noise_line(text)) add_item(items, text, 420);
      bullet_seen = false;
      continue;
    }
    const size_t length = cp_length(line);
    const bool heading_line = looks_like_structural_heading(line);
    // A heading line after a lone marker adds nothing and the marker stays pending for the next
    // line.
    if (bullet_seen && !heading_line) {
      if (!is_noise_line(line)) add_item(items, line, 420);
      bullet_seen = false;
      continue;
    }
    if (prefers_lines && length <= 220 && !heading_line && !is_noise_line(line) &&
        !is_procurement_process_item(line) && !starts_with_any(to_lower(line), LINE_ITEM_EXCLUDED_OPENINGS)) {
      add_item(items, line, 420);
      continue;
    }
    // Lines under 220 code points glue onto the last item, which is compacted again to 420
    // characters.
    if (!items.empty() && length < 220 && !heading_line) {
      items.back() = compact_requirement_item(items.back() + " " + line, 420);
      continue;
    }
    // A short non-heading line reaches this test only while no item exists yet, or at exactly 220
    // code points, so in an unmarked block the first item must carry a keyword and later lines
    // extend it.
    if (length <= 220 && !heading_line && contains_any(to_lower(line), ITEM_KEYWORDS)) {
      add_item(items, line, 420);
    }
  }
  items = dedupe_strings(items);
  if (!items.empty()) return first_n(std::move(items), max_items);
  // Without items, every sentence of the joined block text becomes a candidate.
  std::vector<std::string> sentences;
  for (const std::string& sentence : split_sentences(block_text(block))) {
    add_item(sentences, sentence, 420);
  }
  return first_n(dedupe_strings(sentences), max_items);
}

std::vector<std::string> extract_numbered_items_after_trigger(std::string_view text,
                                                              const std::vector<std::string>& triggers,
                                                              size_t max_items) {
  // Lines are only cleaned here; heading fragments are not merged.
  return extract_numbered_items_after_trigger_in_lines(cleaned_signal_lines(text), triggers, max_items);
}

// Finds the first line containing a trigger and reads numbered or bulleted items from up to 89
// lines after it; if that yields no items, the next trigger line is tried.
std::vector<std::string> extract_numbered_items_after_trigger_in_lines(const std::vector<std::string>& lines,
                                                                       const std::vector<std::string>& triggers,
                                                                       size_t max_items) {
  static const Regex numbered_line(R"(^(\d+)[\.\)]\s+(.+)$)");
  static const Regex bullet_line(R"(^[-*•\x{F0B7}oO]\s+(.+)$)");
  static const Regex capital_line(R"(^[A-ZÅÄÖ][A-ZÅÄÖ0-9 ,\-]{3,}$)");
  static const Regex number_opening(R"(^\d+[.)])");
  // Zero asks for nothing, so return before scanning.
  if (max_items == 0) return {};
  for (size_t t = 0; t < lines.size(); ++t) {
    if (!contains_any(to_lower(lines[t]), triggers)) continue;
    std::vector<std::string> items;
    const size_t last = std::min(lines.size(), t + 1 + 89);
    for (size_t i = t + 1; i < last; ++i) {
      const std::string& line = lines[i];
      if (auto m = numbered_line.find(line)) {
        // Spaces and hyphens are trimmed; bodies under 8 code points are skipped, e.g. "1. Hinta"
        // with its 5-letter body.
        std::string body = normalize_whitespace(trim_chars(m->str(2), " -"));
        if (is_noise_line(body) || cp_length(body) < 8) continue;
        // Before the first item an upper-case body is still taken; after it such a body ends the
        // list.
        if (!items.empty() && (is_upper_heading_text(body) || is_nonstructural_offer_heading(body))) break;
        items.push_back(body);
        if (items.size() >= max_items) break;
        continue;
      }
      if (auto m = bullet_line.find(line)) {
        std::string body = normalize_whitespace(m->str(1));
        if (!body.empty() && !is_noise_line(body)) items.push_back(body);
        if (items.size() >= max_items) break;
        continue;
      }
      // Unmarked lines before the first item are skipped.
      if (items.empty()) continue;
      // A line of at least four capitals, digits, spaces, commas or hyphens starting with a
      // capital ends the list.
      if (capital_line.search(line)) break;
      // A short unmarked line continues the last item; a line opening with a number that missed
      // the numbered pattern, such as "2.Kohde" without a space, ends the list.
      if (cp_length(line) < 160 && !number_opening.search(line)) {
        items.back() = normalize_whitespace(items.back() + " " + line);
        continue;
      }
      break;
    }
    items = dedupe_strings(items);
    if (!items.empty()) return first_n(std::move(items), max_items);
  }
  return {};
}

// Takes the first start marker found case-insensitively and cuts a window up to the earliest stop
// marker after it or the text's end; lines opening "N." start items whose text may continue on
// following lines, and stop openings close an item.
std::vector<std::string> extract_numbered_items_from_window(std::string_view text,
                                                            const std::vector<std::string>& start_markers,
                                                            const std::vector<std::string>& stop_markers,
                                                            size_t max_items) {
  static const Regex item_start(R"(^\s*\d+\.(?:\s+(.*))?$)");
  // Removing "\r" keeps CRLF text from leaving carriage returns at line ends.
  const std::u32string source = to_u32(replace_all(text, "\r", ""));
  // The lowered copy keeps code point positions, so offsets found in it slice the original text
  // with its case intact.
  const std::u32string lowered = lower_aligned(source);
  for (const std::string& marker : start_markers) {
    std::u32string needle = lower_aligned(to_u32(marker));
    if (needle.empty()) continue;
    size_t start = lowered.find(needle);
    if (start == std::u32string::npos) continue;
    size_t end = lowered.size();
    for (const std::string& stop : stop_markers) {
      std::u32string stop_needle = lower_aligned(to_u32(stop));
      if (stop_needle.empty()) continue;
      // Stops are searched after the end of the start marker so the marker's own text cannot end
      // the window.
      size_t at = lowered.find(stop_needle, start + needle.size());
      if (at != std::u32string::npos && at < end) end = at;
    }
    const std::string window = to_utf8(std::u32string_view(source).substr(start, end - start));
    std::vector<std::string> items;
    std::string current;
    bool open = false;
    auto finish = [&]() {
      if (!open) return;
      std::string norm = normalize_whitespace(current);
      // Noise and items beyond max_items are dropped when an item closes.
      if (!norm.empty() && !is_noise_line(norm) && items.size() < max_items) {
        add_item(items, norm, 420);
      }
      current.clear();
      open = false;
    };
    size_t pos = 0;
    // Running to pos equal to the size reads the last line even without a trailing newline.
    while (pos <= window.size()) {
      size_t newline = window.find('\n', pos);
      if (newline == std::string::npos) newline = window.size();
      std::string_view line(window.data() + pos, newline - pos);
      // A bare "3." opens an item whose text comes from the following lines.
      if (auto m = item_start.find(line)) {
        finish();
        open = true;
        current = m->str(1);
      } else if (starts_with_any(lower_normalized(line), WINDOW_ITEM_STOP_OPENINGS)) {
        finish();
      } else if (open) {
        current += ' ';
        current += line;
      }
      pos = newline + 1;
    }
    finish();
    // The first start marker that yields items wins; otherwise the next marker is tried.
    if (!items.empty()) return first_n(dedupe_strings(items), max_items);
  }
  return {};
}

// Keeps, unsorted and uncapped, every sentence containing a keyword.
std::vector<std::string> clause_sentence_candidates(std::string_view text,
                                                    const std::vector<std::string>& keywords) {
  std::vector<std::string> out;
  for (const std::string& sentence : split_sentences(text)) {
    std::string norm = normalize_whitespace(sentence);
    if (!norm.empty() && contains_any(to_lower(norm), keywords)) out.push_back(std::move(norm));
  }
  return out;
}

// Numbered items from the suitability windows come first, then at most one named-expert experience
// sentence and one reference-download line read from the normalized text; the result is
// deduplicated and capped at 12.
std::vector<std::string> extract_supplier_requirement_fallback_items(std::string_view text) {
  static const Regex named_expert(R"(Nimettävällä[^.]*? tulee olla kokemusta [^.]*\.)", Regex::CASELESS);
  static const Regex references(R"(Lataa tiedot referensseistä\.[^.)]*\))", Regex::CASELESS);
  std::vector<std::string> items = extract_numbered_items_from_window(
      text, {"Soveltuvuusvaatimukset", "Tilaajavastuulain mukaiset vaatimukset", "Tarjoajan on täytettävä seuraavat"},
      {"Tarjouksen jättövaiheessa", "Minimivaatimus", "Hankinnan kohteen kriteerit", "Tarjousten arviointi"}, 12);
  const std::string norm = normalize_whitespace(text);
  if (auto m = named_expert.find(norm)) add_item(items, m->str(0), 420);
  if (auto m = references.find(norm)) add_item(items, m->str(0), 420);
  return first_n(dedupe_strings(items), 12);
}

std::vector<std::string> extract_offer_submission_fallback_items(std::string_view text) {
  // Each pattern adds at most its first match, in this order; the attachments pattern lazily spans
  // up to 2000 characters to reach "projektisuunnitelmaksi.", and the validity pattern ends at
  // "kuukautta".
  static const std::array<Regex, 6> statements = {
      Regex(R"(Tarjouksen liitteinä tulee toimittaa .{0,2000}?projektisuunnitelmaksi\.)", Regex::CASELESS),
      Regex(R"(Tarjouksessa tulee määritellä, miltä osin tarjouksen tietoja pidetään liike- tai )"
            R"(ammattisalaisuuden piiriin kuuluvina[^.]{0,300}\.)",
            Regex::CASELESS),
      Regex(R"(Tarjouksia ja niiden liitteitä ei palauteta[^.]{0,300}\.)", Regex::CASELESS),
      Regex(R"(Aika, joka tarjousten on oltava voimassa niiden jättämiselle asetetusta määräajasta )"
            R"(alkaen\s+\d+\s+kuukautta)",
            Regex::CASELESS),
      Regex(R"(Hinnat ilmoitettava alv 0%\.?)", Regex::CASELESS),
      Regex(R"(Myöhästyneitä tarjouksia ei hyväksytä[^.]{0,300}\.)", Regex::CASELESS),
  };
  const std::string norm = normalize_whitespace(text);
  std::vector<std::string> items;
  for (const Regex& statement : statements) {
    if (auto m = statement.find(norm)) add_item(items, m->str(0), 420);
  }
  return first_n(dedupe_strings(items), 12);
}

// Candidates are compacted to 320 characters, deduplicated and cut to 6.
std::vector<std::string> pricing_sentence_candidates(std::string_view text) {
  std::vector<std::string> items;
  for (const std::string& sentence : split_sentences(text)) {
    std::string norm = normalize_whitespace(sentence);
    if (norm.empty() || !contains_any(to_lower(norm), PRICING_WORDS)) continue;
    if (!parse_euro_amount(norm)) continue;
    add_item(items, norm, 320);
  }
  return first_n(dedupe_strings(items), 6);
}

}  // namespace quor
