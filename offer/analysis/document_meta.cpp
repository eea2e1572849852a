/*
 * Builds the offer document metadata (client name, document date, validity end date and
 * procurement title) from the extracted text of tender source assets, and converts that metadata
 * to and from JSON. Asset texts are joined, capped in characters and cleaned into signal lines,
 * once for all assets and once for content assets. Rule-based scans over these lines find the
 * client, the due date and the validity in months. A cascade of scored title candidates, tried
 * source by source, yields the title. Labelled notice fields then fill in or take precedence
 * according to labelled_or_ruled, with notices_only deciding whether they stand first.
 */
#include "offer/analysis/document_meta.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "offer/analysis/evidence_index.h"
#include "offer/analysis/notice_fields.h"
#include "offer/analysis/tender_segments.h"
#include "offer/sources/regex.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Limits are in code points, not bytes, because join_texts cuts with cp_substr. Signal lines use
// this cap, while title search uses the larger cap below so that derived_titles can look deeper
// into the text than the line scans do.
constexpr size_t META_LINE_LIMIT_CHARS = 70000;
constexpr size_t TITLE_TEXT_LIMIT_CHARS = 80000;
// Used when no "voimassa … kuukautta" count is found: the validity runs 90 days from the due date,
// or from today when no due date is known either.
constexpr int DEFAULT_VALIDITY_DAYS = 90;
// Offer validity read from a tender is kept within ten years.
constexpr int MAX_VALIDITY_MONTHS = 120;

// Whole lower-cased lines that are field labels of a notice's address block; a line equal to one
// of them is never taken as a name, whatever else it contains.
constexpr std::array<std::string_view, 14> NAME_FIELD_LABELS = {
    "maa",
    "puhelin",
    "internet",
    "aluekoodi",
    "postinumero",
    "postiosoite",
    "organisaatio",
    "postitoimipaikka",
    "sähköpostiosoite",
    "verkko-osoite",
    "hankinnan kohde",
    "nimi ja osoitteet",
    "organisaation tunniste",
    "organisaation virallinen nimi",
};

// Matched as substrings of the lower-cased line. The leading blank in " oy", " oyj" and " ry"
// requires the suffix to start a word, so "Business Tampere Oy" matches. A plausible name must
// contain at least one entry.
constexpr std::array<std::string_view, 14> ORGANISATION_WORDS = {
    "ministeriö", "ministeriet", "hallitus", "kirkko",          "virasto", "kunta",  "kaupunki",
    "keskus",     "kehitysyhtiö", "hyvinvointialue", " oy",    " oyj",    " ry",    "säätiö",
};

// In the last client fallback, a plausible name line counts only when one of these tokens appears
// within the next four lines, i.e. the name heads an address block.
constexpr std::array<std::string_view, 19> ADDRESS_TOKENS = {
    "www.",         "http",          "y-tunnus",    "fo-nummer", "organisaation tunniste",
    "postiosoite",  "postitoimipaikka", "postinumero", "verkko-osoite", "sähköpostiosoite",
    "puhelin",      "puh.",          "tfn",         "pl ",       "pb ",
    "helsinki",     "helsingfors",   "valtioneuvosto", "statsrådet",
};

// Both spellings appear, with and without diacritics; the stem "jättäm" also catches inflected
// forms.
constexpr std::array<std::string_view, 3> DUE_DATE_TRIGGERS = {"tarjous on jätettävä", "tarjousten jättäm",
                                                               "tarjousten jattam"};

// Substring hits on the lower-cased text reject a title candidate outright, as do the phrases
// below; TITLE_BLOCKED_EXACT rejects only whole-line matches.
constexpr std::array<std::string_view, 6> TITLE_BLOCKED_TOKENS = {"@",           "www.",     "y-tunnus",
                                                                  "kasarmikatu", "helsinki", "kuopio"};

constexpr std::array<std::string_view, 13> TITLE_BLOCKED_PHRASES = {
    "sitoumukseton",
    "arvio hankinnan laajuudesta",
    "euro",
    "pienhankintapalvelu",
    "hankintapäätös",
    "tarjousten jättäm",
    "tämä tarjouspyyntö on tehty hansel oy",
    "johtamisen ja kehittämisen konsultoinnin",
    "osarahoitetun hankkeen asiantuntijapalveluita koskeva tarjouspyyntö",
    "määrärahoista osarahoitetun hankkeen",
    "määrärahan",
    "kehitysyhtiö",
    "oy:lle",
};

constexpr std::array<std::string_view, 7> TITLE_BLOCKED_EXACT = {
    "tarjouspyynto",   "toimeksiantokuulutus", "tarjouspyyntö",        "hankinnan kohde",
    "hankinnan kuvaus", "arviointi ja pisteytys", "toimeksiannon tulokset",
};

// Each list adjusts the score at most once: any number of bonus hits add 10 in total, and any
// number of penalty hits subtract 12.
constexpr std::array<std::string_view, 6> TITLE_BONUS_WORDS = {
    "varautuminen", "koulutusmateriaal", "oppaiden tuottaminen", "asiantuntijapalvelut", "selvitys", "arviointi",
};

constexpr std::array<std::string_view, 8> TITLE_PENALTY_WORDS = {
    "hansel oy",    "johtamisen ja kehittämisen konsultoinnin",    "osarahoitetun hankkeen",
    "asiantuntijapalveluita koskeva tarjouspyyntö", "määrärahoista", "määrärahan",
    "kehitysyhtiö", "oy:lle",
};

// A next line containing any of these, or starting with one of the openings below, is not glued
// onto the previous line to form a two-line title.
constexpr std::array<std::string_view, 12> FOLLOWUP_BLOCKED_TOKENS = {
    "ministeriö", "ministeriet",     "kaupunki",   "kirjaamo", "www.", "y-tunnus",
    "fo-nummer",  "aleksanterinkatu", "valtioneuvosto", "statsrådet", "pl ", "pb ",
};

constexpr std::array<std::string_view, 7> FOLLOWUP_BLOCKED_OPENINGS = {
    "laki ", "työn ", "tausta", "tavoite", "hankinnan kuvaus", "palvelukuvaus", "liite ",
};

// When the preferred content file's own name contains one of these words and its cleaned stem
// scores above zero, that stem becomes the title without looking at the text.
constexpr std::array<std::string_view, 5> FILENAME_TITLE_NAME_WORDS = {
    "liite", "palvelukuvaus", "hankinnan kuvaus", "hankekuvaus", "toimeksianto",
};

// Lines containing these mark the call for tenders; the lines after them are searched for the
// title.
constexpr std::array<std::string_view, 4> REQUEST_TITLE_TRIGGERS = {
    "tarjouspyyntö", "tarjouspyynto", "toimeksiantokuulutus", "request for proposal",
};

// The texts joined by `separator`, as far as their first `max_chars`
// characters reach: a character takes at most four bytes, so a head of
// 4 * max_chars + 4 bytes holds them whole and cp_substr(head, 0, max_chars)
// is the same as of the whole join.
std::string join_texts(const std::vector<const SourceAsset*>& assets, std::string_view separator,
                       size_t max_chars) {
  // Example: max_chars 70000 gives a byte budget of 280004, enough for 70000 four-byte characters
  // plus slack. Assets beyond the budget are not copied at all.
  const size_t max_bytes = 4 * max_chars + 4;
  std::string out;
  for (size_t i = 0; i < assets.size() && out.size() < max_bytes; ++i) {
    if (i) out += separator;
    const std::string& text = assets[i]->extracted_text;
    // The inner min keeps the subtraction from wrapping when the appended separator has already
    // pushed out past max_bytes; the remaining room is then zero.
    out.append(text, 0, std::min(text.size(), max_bytes - std::min(max_bytes, out.size())));
  }
  return cp_substr(out, 0, max_chars);
}

// The pointers refer into `assets` and stay usable only while that container is alive and
// unchanged.
std::vector<const SourceAsset*> all_of(const SourceAssets& assets) {
  std::vector<const SourceAsset*> out;
  for (const auto& asset : assets) out.push_back(&asset);
  return out;
}

// Assets whose role is content; all assets when none is.
std::vector<const SourceAsset*> content_assets(const SourceAssets& assets) {
  std::vector<const SourceAsset*> out;
  for (const auto& asset : assets) {
    if (classify_procurement_source_asset(asset) == "content") out.push_back(&asset);
  }
  // With no content-role asset, every later "content" search runs over all assets instead of over
  // nothing.
  return out.empty() ? all_of(assets) : out;
}

std::vector<std::string> signal_lines_of(const std::vector<const SourceAsset*>& assets) {
  return cleaned_signal_lines(join_texts(assets, "\n", META_LINE_LIMIT_CHARS));
}

bool has_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits exclude addresses, phone numbers and codes; a final period excludes sentences; more than
// 90 code points excludes running text.
bool is_plausible_name(std::string_view line) {
  std::string norm = normalize_whitespace(line);
  std::string lower = to_lower(norm);
  if (norm.empty() || has_digit(norm) || contains(lower, "@") || contains(lower, "www.") ||
      starts_with(lower, "http") || cp_length(norm) > 90 || ends_with(norm, ".")) {
    return false;
  }
  for (std::string_view label : NAME_FIELD_LABELS) {
    if (lower == label) return false;
  }
  return contains_any(lower, ORGANISATION_WORDS);
}

// The organisation of "<organisation> pyytää (yrityksiltä) tarjouksia": the
// run of capitalised words before the verb, with the lower-case head noun
// after them ("Tampereen kaupunki", "Pohjoisen Keski-Suomen työllisyysalue",
// "Business Tampere Oy"); a parenthesis ("(jatkossa Tilaaja)") is dropped,
// and words before the name in the same sentence (a title) are left out.
std::string organisation_asking_for_tenders(const std::string& line) {
  // The lazy prefix stops at the first "pyytää … tarjouksia", and one optional word may stand
  // between the verb and its object, as in "yrityksiltä".
  static const Regex asking(R"(^(.{3,200}?)\s+pyytää\s+(?:\p{L}+\s+)?tarjouksia\b)", Regex::CASELESS);
  static const Regex parenthesis(R"(\s*\([^)]*\))");
  static const Regex space(R"(\s+)");
  auto m = asking.find(normalize_whitespace(line));
  if (!m) return {};
  // Parentheses are removed before the sentence cut, so a period inside them cannot move the cut.
  std::string before = parenthesis.replace(m->str(1), "");
  // Only the last sentence before the verb is kept; the name must lie in it.
  size_t sentence = before.rfind(". ");
  if (sentence != std::string::npos) before = before.substr(sentence + 2);
  std::vector<std::string> words = space.split(trim(before));
  auto capitalised = [](const std::string& word) {
    std::u32string w = to_u32(word);
    return !w.empty() && is_upper_cp(w[0]);
  };
  size_t start = words.size();
  // The head noun and its lower-case companions ("elinkeino- ja kehitysyhtiö").
  while (start > 0 && !capitalised(words[start - 1]) && words.size() - start < 3) --start;
  size_t named = start;
  while (named > 0 && capitalised(words[named - 1])) --named;
  // No capitalised word before the lower-case tail means no proper name, so nothing is returned.
  if (named == start) return {};
  std::string name;
  for (size_t i = named; i < words.size(); ++i) name += (name.empty() ? "" : " ") + words[i];
  name = trim(trim_chars(name, ",;:"));
  if (name.empty() || has_digit(name) || cp_length(name) > 90) return {};
  return name;
}

// Days since 1970-01-01 of a civil date, and back.
long long days_from_civil(Date d) {
  // Uses the well-known civil-day algorithm: the year is taken to start in March so the leap day
  // falls last, eras are 400-year cycles of 146097 days, and 719468 is the day count from
  // 0000-03-01 to 1970-01-01. Trace for 1970-01-01: y=1969, era=4, yoe=369, mp=10, doy=306,
  // doe=135080, and 4*146097+135080-719468=0.
  long long y = d.year - (d.month <= 2 ? 1 : 0);
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long mp = (d.month + 9) % 12;
  long long doy = (153 * mp + 2) / 5 + d.day - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civil_from_days(long long z) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // Year of era from day of era, correcting for the 4-, 100- and 400-year leap rules so that each
  // year's boundary lands exactly.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the following civil year, because the internal year begins in
  // March.
  return Date{static_cast<int>(y + (month <= 2 ? 1 : 0)), month, day};
}

Date add_days(const Date& date, int days) { return civil_from_days(days_from_civil(date) + days); }

std::optional<int> validity_months(const std::vector<std::string>& lines) {
  // The parenthesised form is tried first, so "kuusi (6) kuukautta" yields 6 from the digits
  // beside the word; the plain form covers "6 kuukautta".
  static const Regex in_parentheses(R"(\((\d+)\)\s*kuukautta)", Regex::CASELESS);
  static const Regex plain(R"((\d+)\s*kuukautta)", Regex::CASELESS);
  for (const std::string& line : lines) {
    std::string lower = to_lower(line);
    // Both words must be on the same line; the first line that has them and a number decides, and
    // later lines are ignored.
    if (!contains(lower, "voimassa") || !contains(lower, "kuukautta")) continue;
    auto m = in_parentheses.find(lower);
    if (!m) m = plain.find(lower);
    if (!m) continue;
    // Clamped before any arithmetic: a hostile count cannot overflow.
    std::string digits = m->str(1);
    // Five or more digits are at least 10000 and go straight to the cap. Example: "12" gives 12,
    // while "300" gives min(300, 120) = 120.
    if (digits.size() > 4) return MAX_VALIDITY_MONTHS;
    return std::min(std::atoi(digits.c_str()), MAX_VALIDITY_MONTHS);
  }
  return std::nullopt;
}

std::optional<Date> due_date(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!contains_any(to_lower(lines[i]), DUE_DATE_TRIGGERS)) continue;
    // The date may stand on the trigger line itself or on the one right after it.
    if (auto date = parse_finnish_date(lines[i])) return date;
    if (i + 1 < lines.size()) {
      if (auto date = parse_finnish_date(lines[i + 1])) return date;
    }
  }
  return std::nullopt;
}

std::string finish_title(std::string_view text) {
  return capitalize_leading_alpha(sentence_case_text(text));
}

struct Scored {
  std::string text;
  // The start value equals the score of a rejected candidate, so an empty candidate list returns
  // empty text that no caller accepts, since each requires a score above zero.
  int score = -10000;
};

// The first candidate with the highest score.
Scored best_candidate(const std::vector<std::string>& candidates) {
  Scored best;
  bool any = false;
  for (const std::string& raw : candidates) {
    // "Hankinnan nimi: X" offers X.
    const std::string candidate = strip_title_label(raw);
    int score = procurement_title_candidate_score(candidate);
    // Strict comparison keeps the earliest candidate among equal scores, so the order in which
    // candidates are pushed decides ties.
    if (!any || score > best.score) {
      best = Scored{candidate, score};
      any = true;
    }
  }
  return best;
}

// Texts following "hankinnan tavoite:", "tuotetaan" or "hankinta koskee
// seuraavaa toimeksiantoa:" that name a study ("selvitys ..."), with
// "selvitys koskien" / "selvitys liittyen" shortened to "Selvitys".
std::vector<std::string> derived_titles(std::string_view text) {
  // The capture starts at "selvitys" and runs 8 to 180 characters up to the next period, colon or
  // newline.
  static const Regex pattern(
      R"((?:hankinnan tavoite\s*:|tuotetaan|hankinta koskee seuraavaa toimeksiantoa\s*:)\s*(selvitys [^.:\n]{8,180}))",
      Regex::CASELESS);
  static const Regex shorten(R"(selvitys\s+(?:koskien|liittyen))", Regex::CASELESS);
  std::vector<std::string> out;
  for (const RegexMatch& m : pattern.find_all(text)) {
    out.push_back(normalize_whitespace(shorten.replace(m.str(1), "Selvitys")));
  }
  return out;
}

// Lower ranks are preferred; roles outside the list rank 5, after "notice".
int role_rank(const std::string& role) {
  static constexpr std::array<std::string_view, 5> order = {"content", "request", "general", "scoring", "notice"};
  for (size_t i = 0; i < order.size(); ++i) {
    if (role == order[i]) return static_cast<int>(i);
  }
  return static_cast<int>(order.size());
}

const SourceAsset* preferred_of(const std::vector<const SourceAsset*>& assets) {
  const SourceAsset* best = nullptr;
  int best_rank = 0;
  for (const SourceAsset* asset : assets) {
    int rank = role_rank(classify_procurement_source_asset(*asset));
    // Ties on rank go to the lexicographically smallest name, so the choice does not depend on
    // asset order. An empty list gives nullptr.
    if (!best || rank < best_rank || (rank == best_rank && asset->name < best->name)) {
      best = asset;
      best_rank = rank;
    }
  }
  return best;
}

std::string own_file_name(const SourceAsset& asset) {
  // The asset's own name wins; otherwise the last component of its path is used.
  if (!asset.name.empty()) return asset.name;
  return std::filesystem::path(asset.path).filename().string();
}

std::string filename_candidate_of(const std::vector<const SourceAsset*>& assets) {
  static const Regex leading_annex(
      R"(^liite\s*\d+\s*(?:palvelukuvaus|hankinnan kuvaus|hankekuvaus)|^(?:palvelukuvaus|hankinnan kuvaus|hankekuvaus))",
      Regex::CASELESS);
  static const Regex tender_words(
      R"(\b(?:tarjouspyyntoraportti|tarjouspyyntöraportti|tarjouspyynto|tarjouspyyntö|tarjouskysely|pienhankinta|final|toimeksianto)\b)",
      Regex::CASELESS);
  static const Regex leading_junk(R"(^[^A-Za-z0-9åäöÅÄÖ]+)");
  // Files saved from the notice service start with the notice number.
  static const Regex notice_number(R"(^(?:19|20)\d{2}\s+\d{5,6}\s+)");
  const SourceAsset* asset = preferred_of(assets);
  if (!asset) return {};
  std::string stem = std::filesystem::path(own_file_name(*asset)).stem().string();
  // Underscores and hyphens become blanks first so the blank-separated patterns below can match.
  // Example: "Liite_2_Hankekuvaus-kuntien-varautuminen" becomes "Liite 2 Hankekuvaus kuntien
  // varautuminen", and the annex removal below then leaves "kuntien varautuminen".
  stem = normalize_whitespace(replace_all(replace_all(stem, "_", " "), "-", " "));
  stem = notice_number.replace(stem, "");
  stem = leading_annex.replace(stem, "");
  stem = tender_words.replace(stem, "");
  // Strips punctuation left at the front after the removals above.
  stem = leading_junk.replace(trim(stem), "");
  return normalize_whitespace(stem);
}

// A labelled client is taken as written, unless it is no name at all.
std::string labelled_client_name(const std::string& value) {
  std::string name = normalize_whitespace(value);
  std::string lower = to_lower(name);
  // No check for organisation words here, unlike is_plausible_name: any short text that is not an
  // address, a link or notice metadata is accepted.
  if (name.empty() || cp_length(name) > 120 || contains(lower, "@") || contains(lower, "www.") ||
      starts_with(lower, "http") || is_notice_metadata_line(name)) {
    return {};
  }
  return name;
}

// True when contract notices are all the tender there is: some document is
// a notice and none is a call for tenders or a content document.
bool notices_only(const SourceAssets& assets) {
  bool notice = false;
  for (const SourceAsset& asset : assets) {
    const std::string role = classify_procurement_source_asset(asset);
    if (role == "request" || role == "content") return false;
    notice = notice || role == "notice";
  }
  // Empty assets give false.
  return notice;
}

// A labelled field fills in when the rules give nothing or a metadata line,
// and stands first when `labelled_first` (a notice's own fields when the
// notices are all there is); it never overrides what the rules found in a
// call for tenders.
std::string labelled_or_ruled(const std::string& ruled, const std::string& labelled, bool labelled_first) {
  if (labelled.empty()) return ruled;
  if (labelled_first || ruled.empty() || is_notice_metadata_line(ruled)) return labelled;
  return ruled;
}

std::string ruled_title_from_assets(const SourceAssets& assets, const std::vector<std::string>& all_lines) {
  // Content documents first.
  const std::vector<const SourceAsset*> content = content_assets(assets);
  // Two caps apply: the joined text keeps up to 80000 characters for derived_titles, and the lines
  // are cut from its first 70000.
  const std::string content_text = join_texts(content, "\n", TITLE_TEXT_LIMIT_CHARS);
  const std::vector<std::string> content_lines = cleaned_signal_lines(cp_substr(content_text, 0, META_LINE_LIMIT_CHARS));
  const std::string file_candidate = filename_candidate_of(content);

  // Shortcut: a good-scoring file name from an annex or description file is trusted before any
  // text is scored.
  if (procurement_title_candidate_score(file_candidate) > 0) {
    if (const SourceAsset* preferred = preferred_of(content)) {
      if (contains_any(to_lower(own_file_name(*preferred)), FILENAME_TITLE_NAME_WORDS)) {
        return finish_title(file_candidate);
      }
    }
  }

  // The file name is pushed first, so it wins ties against every text candidate.
  std::vector<std::string> candidates = {file_candidate};
  for (const std::string& derived : derived_titles(content_text)) {
    std::string finished = finish_title(derived);
    if (looks_like_procurement_title_candidate(finished)) candidates.push_back(finished);
  }
  // Candidates come from structurally merged lines of the first 30 lines, the first 20 lines as
  // they are, and pairs formed from the first 18 lines joined with their next line.
  const std::vector<std::string> head30(content_lines.begin(),
                                        content_lines.begin() + std::min<size_t>(30, content_lines.size()));
  for (const std::string& line : merge_structural_lines(head30)) candidates.push_back(line);
  for (size_t i = 0; i < std::min<size_t>(20, content_lines.size()); ++i) candidates.push_back(content_lines[i]);
  for (size_t i = 0; i < std::min<size_t>(18, content_lines.size()); ++i) {
    if (i + 1 >= content_lines.size()) break;
    const std::string& next = content_lines[i + 1];
    // A pair is skipped when its second line starts a new section or is an address or body-text
    // line, since gluing those on would produce a false title.
    if (looks_like_structural_heading(next) || looks_like_non_title_followup_line(next)) continue;
    candidates.push_back(normalize_whitespace(content_lines[i] + " " + next));
  }
  Scored best = best_candidate(candidates);
  if (best.score > 0) return finish_title(best.text);

  // The call for tenders: the lines after its "tarjouspyyntö" line.
  for (size_t i = 0; i < std::min<size_t>(40, all_lines.size()); ++i) {
    if (!contains_any(to_lower(all_lines[i]), REQUEST_TITLE_TRIGGERS)) continue;
    std::vector<std::string> near;
    // Up to seven lines after the trigger are tried, each alone and each joined with the next line
    // unless that line is a heading; the first trigger whose window yields a positive score
    // decides.
    for (size_t j = i + 1; j < std::min(all_lines.size(), i + 8); ++j) {
      std::string line = normalize_whitespace(all_lines[j]);
      if (line.empty()) continue;
      near.push_back(line);
      if (j + 1 < all_lines.size() && !looks_like_structural_heading(all_lines[j + 1])) {
        near.push_back(normalize_whitespace(line + " " + all_lines[j + 1]));
      }
    }
    Scored found = best_candidate(near);
    if (found.score > 0) return finish_title(found.text);
  }

  // Third and fourth sources: the first 20 merged lines from the first 60, then the first 20 raw
  // lines.
  const std::vector<std::string> head60(all_lines.begin(), all_lines.begin() + std::min<size_t>(60, all_lines.size()));
  std::vector<std::string> merged = merge_structural_lines(head60);
  if (merged.size() > 20) merged.resize(20);
  best = best_candidate(merged);
  if (best.score > 0) return finish_title(best.text);

  const std::vector<std::string> head20(all_lines.begin(), all_lines.begin() + std::min<size_t>(20, all_lines.size()));
  best = best_candidate(head20);
  if (best.score > 0) return finish_title(best.text);

  // Fifth source: study titles found in the whole lower-cased text. The first one that passes the
  // candidate check is returned without scoring.
  const std::string all_lower = to_lower(join_texts(all_of(assets), "\n", TITLE_TEXT_LIMIT_CHARS));
  for (const std::string& derived : derived_titles(all_lower)) {
    std::string candidate = upper_first(derived);
    if (looks_like_procurement_title_candidate(candidate)) return finish_title(candidate);
  }
  // Last resort: the file-name stem of the preferred asset among all assets, returned even when it
  // scores below zero or is empty.
  return finish_title(filename_candidate_of(all_of(assets)));
}

std::string title_from_assets(const SourceAssets& assets, const std::vector<std::string>& all_lines) {
  // Notice fields are read again here; the title gets the same finishing as ruled titles, so both
  // forms compare alike.
  std::string labelled = normalize_whitespace(notice_fields_of_assets(assets).title);
  if (!labelled.empty()) labelled = finish_title(labelled);
  return labelled_or_ruled(ruled_title_from_assets(assets, all_lines), labelled, notices_only(assets));
}

}  // namespace

DocumentMeta build_offer_document_meta(const SourceAssets& assets) {
  // Convenience overload that dates the document and its default validity from the local date.
  return build_offer_document_meta(assets, today_local());
}

DocumentMeta build_offer_document_meta(const SourceAssets& assets, const Date& today) {
  // Lines from all assets serve the due date, the validity and the title; content lines are tried
  // first for the client.
  const std::vector<std::string> all_lines = signal_lines_of(all_of(assets));
  const std::vector<std::string> content_lines = signal_lines_of(content_assets(assets));
  const NoticeFields notice = notice_fields_of_assets(assets);
  const std::string labelled_client = labelled_client_name(notice.client);
  DocumentMeta meta;
  meta.client_name = client_name_from_lines(content_lines);
  if (meta.client_name.empty()) meta.client_name = client_name_from_lines(all_lines);
  // The labelled client stands first only when notices are all there is and the label also reads
  // as an organisation name; otherwise it fills in only for an empty or metadata result.
  meta.client_name = labelled_or_ruled(meta.client_name, labelled_client,
                                       notices_only(assets) && is_plausible_name(labelled_client));
  meta.document_date = format_finnish_date(today);
  // A date found in the text takes precedence over the notice field.
  std::optional<Date> due = due_date(all_lines);
  if (!due) due = notice.due_date;
  std::optional<int> months = validity_months(all_lines);
  Date until;
  // Example: a due date with a "6 kuukautta" validity ends six calendar months later; with a due
  // date but no count, it ends 90 days after the due date; with neither, 90 days after today.
  if (due && months) {
    until = add_calendar_months(*due, *months);
  } else if (due) {
    until = add_days(*due, DEFAULT_VALIDITY_DAYS);
  } else {
    until = add_days(today, DEFAULT_VALIDITY_DAYS);
  }
  meta.valid_until = format_finnish_date(until);
  meta.procurement_title = extract_procurement_title(assets, all_lines);
  return meta;
}

std::string client_name_from_lines(const std::vector<std::string>& lines) {
  // Requires "pyytää tarjoustanne" right after a name of 3 to 81 characters that begins with a
  // letter; the line must start with the name.
  static const Regex requester(R"(^(\p{L}[\p{L}\p{N} &.,/\\-]{2,80})\s+pyytää tarjoustanne)", Regex::CASELESS);
  // Lines are tried in this order: a labelled official name on one line, the same label alone
  // followed by a name, the requester sentence, the organisation before "pyytää … tarjouksia", and
  // a name line that heads an address block.
  static const Regex official_name(R"(^organisaation virallinen nimi\s*:\s*(.+)$)", Regex::CASELESS);
  for (size_t i = 0; i < std::min<size_t>(120, lines.size()); ++i) {
    const std::string line = normalize_whitespace(lines[i]);
    // An implausible value on the labelled line moves the scan on to the next line; the
    // label-alone check is skipped for this line.
    if (auto m = official_name.find(line)) {
      if (is_plausible_name(m->str(1))) return normalize_whitespace(m->str(1));
      continue;
    }
    if (to_lower(line) != "organisaation virallinen nimi") continue;
    // With the label on its own line, the name is looked for in the next five lines.
    for (size_t j = i + 1; j < std::min(lines.size(), i + 6); ++j) {
      if (is_plausible_name(lines[j])) return normalize_whitespace(lines[j]);
    }
  }
  for (size_t i = 0; i < std::min<size_t>(80, lines.size()); ++i) {
    if (auto m = requester.find(normalize_whitespace(lines[i]))) return normalize_whitespace(m->str(1));
  }
  for (size_t i = 0; i < std::min<size_t>(80, lines.size()); ++i) {
    std::string name = organisation_asking_for_tenders(lines[i]);
    if (!name.empty()) return name;
  }
  for (size_t i = 0; i < std::min<size_t>(120, lines.size()); ++i) {
    std::string line = normalize_whitespace(lines[i]);
    std::string lower = to_lower(line);
    if (has_digit(line) || ends_with(line, ".") || cp_length(line) > 90) continue;
    if (lower == "liite 1" || lower == "liite 2" || lower == "hankinnan kuvaus") continue;
    if (!is_plausible_name(line)) continue;
    // The address token must appear within the next four lines.
    for (size_t j = i + 1; j < std::min(lines.size(), i + 5); ++j) {
      if (contains_any(to_lower(lines[j]), ADDRESS_TOKENS)) return line;
    }
  }
  return {};
}

std::string extract_procurement_title(const SourceAssets& assets,
                                      const std::optional<std::vector<std::string>>& signal_lines) {
  // The caller's signal lines of all assets are reused when given; otherwise they are computed
  // from all assets here.
  if (signal_lines) return title_from_assets(assets, *signal_lines);
  return title_from_assets(assets, signal_lines_of(all_of(assets)));
}

const SourceAsset* preferred_source_asset(const SourceAssets& assets) { return preferred_of(all_of(assets)); }

std::string filename_title_candidate(const SourceAssets& assets) { return filename_candidate_of(all_of(assets)); }

bool looks_like_procurement_title_candidate(std::string_view text) {
  static const Regex numbered(R"(^\d+[.)])");
  static const Regex case_number(R"(^vn/\d+/\d+)");
  std::string norm = normalize_whitespace(text);
  size_t length = cp_length(norm);
  // Length is counted in code points, between 12 and 180 inclusive.
  if (length < 12 || length > 180) return false;
  std::string lower = to_lower(norm);
  if (contains_any(lower, TITLE_BLOCKED_TOKENS) || contains_any(lower, TITLE_BLOCKED_PHRASES)) return false;
  if (contains(lower, "hankinnan tavoite:") || contains(lower, "tehtävän selvityksen tulee kattaa")) return false;
  // Rejects numbered list items such as "1." or "2)".
  if (numbered.search(lower)) return false;
  for (std::string_view exact : TITLE_BLOCKED_EXACT) {
    if (lower == exact) return false;
  }
  // Annex headings and case numbers of the form vn/<digits>/<digits> are rejected.
  if (starts_with(lower, "liite ") || case_number.search(lower)) return false;
  // Header fields of a notice, URLs, codes, dates with times, lots and
  // addresses are metadata, never a title.
  if (is_notice_metadata_line(norm)) return false;
  return !is_nonstructural_offer_heading(lower);
}

bool looks_like_non_title_followup_line(std::string_view text) {
  std::string lower = lower_normalized(text);
  // An empty line also counts as a non-title follow-up, so it is never joined.
  if (lower.empty() || contains_any(lower, FOLLOWUP_BLOCKED_TOKENS)) return true;
  for (std::string_view opening : FOLLOWUP_BLOCKED_OPENINGS) {
    if (starts_with(lower, opening)) return true;
  }
  return false;
}

// Example: a 72-character title with a colon, a bonus word and eight words scores 8+10+2-0=20. A
// 40-character line without a colon or bonus word and with five words scores -(32/16) = -2 and is
// never chosen, since callers need a positive score.
int procurement_title_candidate_score(std::string_view text) {
  if (!looks_like_procurement_title_candidate(text)) return -10000;
  std::string norm = normalize_whitespace(text);
  std::string lower = to_lower(norm);
  int score = 0;
  if (contains(lower, ":")) score += 8;
  if (contains_any(lower, TITLE_BONUS_WORDS)) score += 10;
  if (contains_any(lower, TITLE_PENALTY_WORDS)) score -= 12;
  if (ends_with(lower, ":") || ends_with(lower, "-") || ends_with(lower, "–")) score -= 4;
  if (count_words(norm) >= 6) score += 2;
  long long length = static_cast<long long>(cp_length(norm));
  // The distance from 72 characters costs one point per full 16 characters, using integer
  // division.
  score -= static_cast<int>(std::llabs(length - 72) / 16);
  return score;
}

namespace {

Json optional_amount(const std::optional<double>& amount) {
  // NaN and infinities have no JSON form and are written as null, like a missing amount.
  if (amount && std::isfinite(*amount)) return *amount;
  return nullptr;
}

}  // namespace

Json to_json(const DocumentMeta& meta) {
  Json out = Json::object();
  out["client_name"] = meta.client_name;
  out["document_date"] = meta.document_date;
  out["valid_until"] = meta.valid_until;
  out["procurement_title"] = meta.procurement_title;
  out["language"] = meta.language;
  Json structure = Json::array();
  for (const auto& item : meta.offer_structure) structure.push_back(item);
  out["offer_structure"] = std::move(structure);
  out["pricing_cap_amount"] = optional_amount(meta.pricing_cap_amount);
  out["pricing_cap_kind"] = meta.pricing_cap_kind;
  out["pricing_cap_source"] = meta.pricing_cap_source;
  out["pricing_target_amount"] = optional_amount(meta.pricing_target_amount);
  // Unlike the amounts, an unset page limit is left out of the object rather than written as null.
  if (meta.work_plan_page_limit) out["work_plan_page_limit"] = *meta.work_plan_page_limit;
  return out;
}

DocumentMeta document_meta_from_json(const Json& value) {
  DocumentMeta meta;
  meta.client_name = json_text(value, "client_name");
  meta.document_date = json_text(value, "document_date");
  meta.valid_until = json_text(value, "valid_until");
  meta.procurement_title = json_text(value, "procurement_title");
  meta.language = json_text(value, "language");
  meta.offer_structure = json_string_list(value, "offer_structure");
  // Non-finite numbers read back are dropped, matching how optional_amount writes them.
  auto finite = [](std::optional<double> v) -> std::optional<double> {
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
  };
  meta.pricing_cap_amount = finite(json_optional_number(value, "pricing_cap_amount"));
  meta.pricing_cap_kind = json_text(value, "pricing_cap_kind");
  meta.pricing_cap_source = json_text(value, "pricing_cap_source");
  meta.pricing_target_amount = finite(json_optional_number(value, "pricing_target_amount"));
  if (auto pages = json_optional_number(value, "work_plan_page_limit")) {
    // The page limit is floored, so 12.7 becomes 12 and -3.2 becomes -4. It is kept only within
    // ±1e9, so the cast to int stays in range.
    double whole = std::floor(*pages);
    if (std::isfinite(whole) && whole >= -1e9 && whole <= 1e9) {
      meta.work_plan_page_limit = static_cast<int>(whole);
    }
  }
  return meta;
}

}  // namespace quor
