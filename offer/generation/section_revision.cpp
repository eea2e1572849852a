/*
 * Measures an offer payload's sections against their specs, selects the missing, thin or most
 * deficient ones, and builds and merges their expansion by a model. Every selector indexes the
 * payload by whitespace-normalized title and measures each spec the same way, and most return
 * specs in input order; the prioritized selector instead sorts them by a deficit score. The
 * expansion request carries a compacted payload, the brief and plan sliced to the chunk, and
 * focused source excerpts. The sections that come back are paired to the sent titles and merged
 * into the payload by title, either replaced in place or appended.
 */
#include "offer/generation/section_revision.h"

#include <algorithm>
#include <map>
#include <optional>

#include "offer/composition/offer_payload.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// These defaults apply whenever a spec's own minimum is zero or below.
const int DEFAULT_MINIMUM_PARAGRAPHS = 2;
const int DEFAULT_MINIMUM_WORDS = 80;

int minimum_paragraphs_of(const SectionSpec& spec) {
  return spec.minimum_paragraphs > 0 ? spec.minimum_paragraphs : DEFAULT_MINIMUM_PARAGRAPHS;
}
int minimum_words_of(const SectionSpec& spec) {
  return spec.minimum_words > 0 ? spec.minimum_words : DEFAULT_MINIMUM_WORDS;
}

bool is_critical_title(std::string_view title) {
  return std::find(CRITICAL_CONTENT_SECTION_TITLES.begin(), CRITICAL_CONTENT_SECTION_TITLES.end(), title) !=
         CRITICAL_CONTENT_SECTION_TITLES.end();
}

// Record sections by normalized title; a later section replaces an earlier.
std::map<std::string, const Json*> sections_by_title(const Json& payload) {
  // The map points into the payload, so it is valid only while that payload lives and its sections
  // array is unchanged.
  std::map<std::string, const Json*> out;
  for (const Json& section : json_array(payload, "sections")) {
    if (!section.is_object()) continue;
    std::string title = normalize_whitespace(json_text(section, "title"));
    if (title.empty()) continue;
    out[title] = &section;
  }
  return out;
}

std::vector<std::string> non_blank_paragraphs(const Json& section) {
  std::vector<std::string> out;
  for (const Json& p : json_array(section, "paragraphs")) {
    // Non-string paragraphs are converted to text rather than dropped. A paragraph counts only
    // when it has a non-whitespace character, yet it is kept unnormalized.
    std::string text = p.is_string() ? p.get<std::string>() : json_as_text(p);
    if (!normalize_whitespace(text).empty()) out.push_back(text);
  }
  return out;
}

// Coverage stays 1.0 unless the section is critical, so only critical sections can fail on
// coverage.
struct SectionMeasure {
  bool present = false;
  long long words = 0;
  int paragraphs = 0;
  bool critical = false;
  double coverage = 1.0;
};

SectionMeasure measure(const std::map<std::string, const Json*>& index, const SectionSpec& spec) {
  SectionMeasure m;
  std::string title = normalize_whitespace(spec.title);
  auto it = index.find(title);
  if (it == index.end()) return m;
  m.present = true;
  // Words are counted over the whole section record by section_word_count, while paragraphs count
  // only non-blank entries.
  m.words = section_word_count(*it->second);
  std::vector<std::string> paragraphs = non_blank_paragraphs(*it->second);
  m.paragraphs = static_cast<int>(paragraphs.size());
  m.critical = is_critical_title(title);
  if (m.critical) {
    std::string joined;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      if (i) joined += "\n";
      joined += paragraphs[i];
    }
    // Paragraphs are joined with newlines so that required points are checked against the
    // section's full text.
    m.coverage = required_point_coverage_ratio(joined, spec.required_points);
  }
  return m;
}

bool is_thin(const SectionMeasure& m, const SectionSpec& spec) {
  if (!m.present) return true;
  if (m.paragraphs < minimum_paragraphs_of(spec)) return true;
  // With the default 80 words the limit is int(0.85 x 80) = 68, so a section of 67 words is thin.
  if (m.words < static_cast<long long>(0.85 * minimum_words_of(spec))) return true;
  return m.critical && m.coverage < 0.55;
}

bool is_severely_thin(const SectionMeasure& m, const SectionSpec& spec) {
  if (!m.present) return true;
  // The paragraph floor is one below the minimum but never below 1: a minimum of 2 asks for 1, and
  // a minimum of 4 asks for 3.
  if (m.paragraphs < std::max(1, minimum_paragraphs_of(spec) - 1)) return true;
  if (m.words < static_cast<long long>(0.7 * minimum_words_of(spec))) return true;
  return m.critical && m.coverage < 0.4;
}

template <typename Pred>
SectionSpecs filter_specs(const Json& payload, const SectionSpecs& specs, Pred pred) {
  auto index = sections_by_title(payload);
  SectionSpecs out;
  for (const SectionSpec& spec : specs) {
    // Specs with blank titles are skipped by every filter, and the specs returned keep their input
    // order.
    if (normalize_whitespace(spec.title).empty()) continue;
    if (pred(measure(index, spec), spec)) out.push_back(spec);
  }
  return out;
}

std::vector<std::string> spec_titles(const SectionSpecs& specs) {
  std::vector<std::string> out;
  for (const SectionSpec& spec : specs) {
    std::string title = normalize_whitespace(spec.title);
    if (!title.empty()) out.push_back(title);
  }
  return out;
}

}  // namespace

Json sections_output_contract() {
  return Json{{"sections", Json::array({Json{{"title", "string"}, {"paragraphs", Json::array({"string"})}}})}};
}

Json summary_and_sections_output_contract() {
  return Json{{"summary", "string"}, {"sections", sections_output_contract()["sections"]}};
}

SectionSpecs missing_section_specs(const Json& payload, const SectionSpecs& specs) {
  return filter_specs(payload, specs, [](const SectionMeasure& m, const SectionSpec&) { return !m.present; });
}

SectionSpecs thin_section_specs(const Json& payload, const SectionSpecs& specs) {
  return filter_specs(payload, specs, is_thin);
}

SectionSpecs severe_thin_section_specs(const Json& payload, const SectionSpecs& specs) {
  return filter_specs(payload, specs, is_severely_thin);
}

SectionSpecs prioritized_thin_section_specs(const Json& payload, const SectionSpecs& specs, int limit) {
  static const Regex top_level(TOP_LEVEL_SECTION_RE);
  auto index = sections_by_title(payload);
  struct Scored {
    long long score;
    size_t order;
    const SectionSpec* spec;
  };
  std::vector<Scored> scored;
  for (size_t i = 0; i < specs.size(); ++i) {
    const SectionSpec& spec = specs[i];
    std::string title = normalize_whitespace(spec.title);
    SectionMeasure m = measure(index, spec);
    long long score = 0;
    if (!m.present) {
      // A missing section scores its whole word minimum plus 40 per required paragraph, which with
      // the defaults is 80 + 80 = 160. None of the bonuses below apply to it.
      score = minimum_words_of(spec) + 40LL * minimum_paragraphs_of(spec);
    } else {
      long long word_deficit = std::max<long long>(0, minimum_words_of(spec) - m.words);
      long long paragraph_deficit = std::max(0, minimum_paragraphs_of(spec) - m.paragraphs);
      long long coverage_deficit = 0;
      // Coverage below 0.72 adds 260 per unit of shortfall, truncated, so a coverage of 0.5 adds
      // int(57.2) = 57.
      if (m.critical && m.coverage < 0.72) coverage_deficit = static_cast<long long>((0.72 - m.coverage) * 260);
      // A present section with no deficit is left out; the point and title bonuses alone never
      // select it.
      if (word_deficit == 0 && paragraph_deficit == 0 && coverage_deficit == 0) continue;
      // Take a present section that is neither critical nor top-level, with 50 of 80 words, 1 of 2
      // paragraphs and 3 required points. It scores 30 + 90 + 30 = 150.
      score = word_deficit + 90 * paragraph_deficit + coverage_deficit +
              10 * static_cast<long long>(spec.required_points.size());
      if (top_level.search(title)) score += 120;
      if (m.critical) score += 100;
    }
    scored.push_back({score, i, &spec});
  }
  // The stable sort keeps spec order among equal scores.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  SectionSpecs out;
  // A limit of zero or below still yields one spec whenever any spec was scored.
  size_t cap = static_cast<size_t>(std::max(1, limit));
  for (const Scored& s : scored) {
    if (out.size() >= cap) break;
    out.push_back(*s.spec);
  }
  return out;
}

Json compact_payload_for_revision(const Json& payload, const std::vector<std::string>& target_titles) {
  std::vector<std::string> targets;
  for (const std::string& t : target_titles) targets.push_back(normalize_whitespace(t));
  Json out = Json::object();
  out["title"] = normalize_whitespace(json_text(payload, "title"));
  out["summary"] = safe_excerpt(json_text(payload, "summary"), 400);
  Json titles = Json::array();
  Json target_sections = Json::array();
  for (const Json& section : json_array(payload, "sections")) {
    if (!section.is_object()) continue;
    std::string title = normalize_whitespace(json_text(section, "title"));
    if (title.empty()) continue;
    titles.push_back(title);
    if (std::find(targets.begin(), targets.end(), title) == targets.end()) continue;
    Json paragraphs = Json::array();
    for (const std::string& p : non_blank_paragraphs(section)) {
      // Only the first three non-blank paragraphs of each target are sent, each cut to 260
      // characters, while every section title is listed.
      if (paragraphs.size() >= 3) break;
      paragraphs.push_back(safe_excerpt(p, 260));
    }
    target_sections.push_back(Json{{"title", title}, {"paragraphs", paragraphs}});
  }
  out["existing_section_titles"] = titles;
  out["target_sections"] = target_sections;
  return out;
}

Json chapter_constraints_for(const ProcurementBrief& brief) {
  std::optional<int> pages = effective_work_plan_page_limit(&brief, nullptr);
  std::optional<int> budget = work_plan_page_budget_words(pages);
  // Both the page limit and its word budget must exist. Otherwise the constraints are an empty
  // object, and the expansion prompt then omits its page-budget sentence.
  if (!pages || !budget) return Json::object();
  return Json{{"work_plan_page_limit", *pages},
              {"approx_work_plan_word_budget", *budget},
              {"applies_to", "all chapter 2 sections and work package descriptions"}};
}

Json prompt_source_entries(const SourceAssets& source_assets, const SectionSpecs& specs, size_t max_chars) {
  Json out = Json::array();
  for (const SourceAsset& asset : source_assets) {
    out.push_back(Json{{"name", asset.name},
                       {"word_count", asset.word_count},
                       {"excerpt", focused_source_excerpt(asset.extracted_text, specs, max_chars)}});
  }
  return out;
}

std::pair<std::string, std::string> build_targeted_section_expansion_messages(
    const Json& current_payload, const SectionSpecs& specs, const SourceAssets& source_assets,
    std::string_view instruction, std::string_view language, const ProcurementBrief& brief,
    const OfferPlan& plan) {
  std::string code = normalize_language_code(language);
  Json constraints = chapter_constraints_for(brief);
  std::string system = "You are a senior proposal writer. Expand only the requested sections in " +
                       language_name(code) + ".\n" + strict_language_instruction(code) + "\n" +
                       "Do not rewrite the whole offer. Keep titles exactly as given. Meet or exceed the "
                       "minimum_words and minimum_paragraphs of every requested section. Write substantive "
                       "procurement-ready content, not short filler paragraphs. Avoid repeating the same generic "
                       "procurement language already present in neighboring sections. Preserve section-specific "
                       "roles: methods belong in methods, outcomes in outcomes, schedule in schedule, staffing in "
                       "staffing. Do not invent missing factual details; use assumptions if needed. For work "
                       "package sections include the exact localized field labels required for the target "
                       "language explicitly. If expanding a methods section, add concrete execution detail rather "
                       "than generic restatement. If expanding a work package, make Sisalto operational and "
                       "Tuotos explicit.";
  if (!constraints.empty()) {
    system += "\nIf the procurement brief limits the work plan to " +
              std::to_string(json_int(constraints, "work_plan_page_limit")) +
              " pages, keep expanded chapter 2 sections concise and within the shared chapter budget of roughly " +
              std::to_string(json_int(constraints, "approx_work_plan_word_budget")) + " words.";
  }
  system += "\nReturn strictly valid JSON object with key sections only.";

  Json user = Json::object();
  user["task"] = "Expand thin or missing sections only";
  user["instruction"] = std::string(instruction);
  user["procurement_brief"] = slice_procurement_brief_for_chunk(brief, specs);
  user["offer_plan"] = slice_offer_plan_for_chunk(plan, specs);
  user["chapter_constraints"] = constraints;
  user["current_payload_context"] = compact_payload_for_revision(current_payload, spec_titles(specs));
  user["section_specs_to_expand"] = to_json(specs);
  user["chunk_context_hints"] = build_chunk_context_hints(specs);
  // Each source asset gets an excerpt focused on this chunk's specs, with 2200 as the character
  // limit.
  user["sources"] = prompt_source_entries(source_assets, specs, 2200);
  user["output_contract"] = sections_output_contract();
  return {system, dump_json(user, -1)};
}

Json merge_payload_sections(const Json& base_payload, const Json& section_updates) {
  // A base that is not an object is replaced by an empty one, so every update then ends up
  // appended.
  Json out = base_payload.is_object() ? base_payload : Json::object();
  // Updates by title, in first-seen order; a later update replaces the record.
  std::vector<std::string> order;
  std::map<std::string, Json> updates;
  if (section_updates.is_array()) {
    for (const Json& update : section_updates) {
      if (!update.is_object()) continue;
      std::string title = normalize_whitespace(json_text(update, "title"));
      if (title.empty()) continue;
      if (!updates.count(title)) order.push_back(title);
      updates[title] = update;
    }
  }
  Json sections = Json::array();
  std::map<std::string, bool> used;
  for (const Json& section : json_array(out, "sections")) {
    std::string title = section.is_object() ? normalize_whitespace(json_text(section, "title")) : "";
    auto it = title.empty() ? updates.end() : updates.find(title);
    // A matching section is replaced wholesale by the update record at its own position. Duplicate
    // existing titles are each replaced by the same update.
    if (it != updates.end()) {
      sections.push_back(it->second);
      used[title] = true;
    } else {
      sections.push_back(section);
    }
  }
  // Updates that match no existing title are appended in first-seen order, so base A, B with
  // updates B, C gives A, the new B, then C.
  for (const std::string& title : order) {
    if (!used.count(title)) sections.push_back(updates[title]);
  }
  out["sections"] = sections;
  return out;
}

std::vector<Json> pair_section_answers(const std::vector<std::string>& sent_titles, const Json& answers,
                                       const std::vector<std::string>& other_titles) {
  std::vector<std::string> sent;
  for (const std::string& title : sent_titles) sent.push_back(normalize_whitespace(title));
  auto index_of = [](const std::vector<std::string>& titles, const std::string& title) {
    return static_cast<size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin());
  };
  std::vector<std::string> others;
  for (const std::string& title : other_titles) others.push_back(normalize_whitespace(title));

  std::vector<Json> paired(sent.size(), Json());
  std::vector<const Json*> untitled;  // answers whose titles match nothing
  if (answers.is_array()) {
    for (const Json& answer : answers) {
      if (!answer.is_object()) continue;
      std::string title = normalize_whitespace(json_text(answer, "title"));
      // An empty title maps to the out-of-range index, so the answer counts as unmatched.
      size_t at = title.empty() ? sent.size() : index_of(sent, title);
      if (at < sent.size()) {
        paired[at] = answer;
      } else if (title.empty() || index_of(others, title) == others.size()) {
        untitled.push_back(&answer);
      }
    }
  }
  std::vector<size_t> open;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (paired[i].is_null()) open.push_back(i);
  }
  // Unmatched answers fill the open slots by position only when their count equals the open count.
  // For sent A, B, C with an answer for A and one untitled answer, two slots stay open against one
  // answer, so nothing is filled and B and C remain null.
  if (open.size() == untitled.size()) {
    for (size_t k = 0; k < open.size(); ++k) paired[open[k]] = *untitled[k];
  }
  return paired;
}

std::vector<std::string> normalized_paragraphs(const Json& section) {
  std::vector<std::string> out;
  for (const std::string& p : non_blank_paragraphs(section)) out.push_back(normalize_whitespace(p));
  return out;
}

std::vector<SectionSpecs> chunk_section_specs(const SectionSpecs& specs, int chunk_size) {
  // A chunk size below 1 is treated as 1, and blank-title specs are skipped, so 5 titled specs
  // with size 2 give chunks of 2, 2 and 1.
  size_t size = static_cast<size_t>(std::max(1, chunk_size));
  std::vector<SectionSpecs> out;
  for (const SectionSpec& spec : specs) {
    if (normalize_whitespace(spec.title).empty()) continue;
    if (out.empty() || out.back().size() >= size) out.emplace_back();
    out.back().push_back(spec);
  }
  return out;
}

}  // namespace quor
