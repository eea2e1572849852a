/*
 * Sorts procurement-machinery text from assignment substance with keyword and regex tests, and
 * reports process text found in an offer's methods and work-package sections. Each public test
 * lower-normalizes its input once and hands it to a *_low helper, so is_brief_scope_noise_text can
 * run three tests on one lowered copy. trim_procurement_object_text first strips a goal prefix and
 * then cuts at the first marker. The report keeps a section only when its title passes a
 * section-title test and at least one of its paragraphs passes is_procurement_process_item; the
 * JSON overload converts payload records and delegates.
 */
#include "offer/analysis/noise_filters.h"

#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// "2. Työpaketti 3: Analyysi", "Work package 1", "Arbetspaket 2: ...".
bool is_work_package_section_title(std::string_view title) {
  // An optional leading number such as "2.", one of the package words, then digits, then
  // optionally a colon and anything after it. "Työpaketti 3: Analyysi" matches, but "Työpaketti 3
  // ja 4" does not, because only a colon may follow the number. DOTALL lets the tail after the
  // colon span line breaks.
  static const Regex re(R"(^(?:\d+\.\s*)?(?:työpaketti|tyopaketti|work package|arbetspaket)\s+\d+(?:\s*:.*)?$)",
                        Regex::CASELESS | Regex::DOTALL);
  return re.search(title);
}

bool starts_with_question_opening(std::string_view low) {
  for (std::string_view opening : QUESTION_OPENINGS) {
    if (starts_with(low, opening)) return true;
  }
  return false;
}

// A leading "tavoite ja sisältö" (also without diacritics) and a leading
// "tavoite ja toteutus", each with the white space after it.
std::string strip_goal_and_content_prefix(std::string_view text) {
  static const Regex content(R"(^tavoite ja sis[aä]lt[oö]\s*)", Regex::CASELESS);
  static const Regex implementation(R"(^tavoite ja toteutus\s*)", Regex::CASELESS);
  std::string s(text);
  // The two prefixes are removed in this order, so "tavoite ja sisältö tavoite ja toteutus X"
  // loses both, while the reverse order keeps the second phrase.
  if (std::optional<RegexMatch> m = content.find(s)) s.erase(0, m->end);
  if (std::optional<RegexMatch> m = implementation.find(s)) s.erase(0, m->end);
  return s;
}

// The tests below on text that is already lower-cased and normalized.
bool process_item_low(std::string_view low) {
  return !low.empty() && contains_any(low, PROCUREMENT_PROCESS_TOKENS);
}

bool non_method_instruction_low(std::string_view low) {
  if (low.empty()) return false;
  // Only the bare word, with or without one period, counts; longer text containing it falls to the
  // token checks.
  if (low == "tarjouspyyntö" || low == "tarjouspyyntö.") return true;
  if (ends_with(low, "?")) return true;
  if (starts_with_question_opening(low)) return true;
  return contains_any(low, NON_METHOD_INSTRUCTION_TOKENS);
}

bool supplier_requirement_low(std::string_view low) {
  // A weight such as "hinta 40 %": "40" fills \d{1,3}, the optional decimal part is empty, and the
  // space before "%" is allowed.
  static const Regex scoring_weight(R"(\b(?:hinta|projektisuunnitelma)\s+\d{1,3}[,.]?\d*\s*%)");
  if (low.empty()) return false;
  return contains_any(low, SUPPLIER_REQUIREMENT_TOKENS) || contains_any(low, SCORING_NOISE_TOKENS) ||
         scoring_weight.search(low);
}

}  // namespace

bool is_procurement_process_item(std::string_view text) {
  return process_item_low(lower_normalized(text));
}

bool is_non_method_instruction_text(std::string_view text) {
  return non_method_instruction_low(lower_normalized(text));
}

bool is_supplier_requirement_scope_text(std::string_view text) {
  return supplier_requirement_low(lower_normalized(text));
}

bool is_brief_scope_noise_text(std::string_view text) {
  std::string low = lower_normalized(text);
  if (low.empty()) return true;
  if (process_item_low(low) || non_method_instruction_low(low) || supplier_requirement_low(low)) {
    return true;
  }
  if (contains_any(low, BRIEF_SCOPE_NOISE_TOKENS)) return true;
  // The two parts need not be adjacent, so "toteuttajan ja ohjausryhmän välillä" is noise as well
  // as the listed "toteuttajan ja tilaajan välillä".
  return contains(low, "toteuttajan ja") && contains(low, "välillä");
}

bool looks_like_stakeholder_group_item(std::string_view text) {
  // Periods are trimmed from both ends so that "Sidosryhmät." is judged like "sidosryhmät". An
  // action stem vetoes the match: "sidosryhmät arvioidaan" contains "arvioida" and is treated as a
  // task.
  std::string low = trim_chars(lower_normalized(text), ".");
  if (low.empty()) return false;
  return contains_any(low, STAKEHOLDER_TOKENS) && !contains_any(low, ACTION_TOKENS);
}

bool is_generic_service_heading(std::string_view text) {
  std::string low = lower_normalized(text);
  for (std::string_view heading : GENERIC_SERVICE_HEADINGS) {
    if (low == heading) return true;
  }
  return false;
}

std::string trim_procurement_object_text(std::string_view text) {
  // Built once into a caseless alternation. Each marker is wrapped in \Q...\E so its punctuation
  // matches literally.
  static const Regex markers = [] {
    std::string pattern;
    for (std::string_view marker : PROCUREMENT_OBJECT_CUT_MARKERS) {
      if (!pattern.empty()) pattern += '|';
      pattern += "\\Q";
      pattern += marker;
      pattern += "\\E";
    }
    return Regex(pattern, Regex::CASELESS);
  }();
  std::string s = normalize_whitespace(text);
  if (s.empty()) return s;
  s = strip_goal_and_content_prefix(s);
  if (s.empty()) return s;
  // Only a marker after the first character cuts: a text that opens with a
  // marker keeps it.
  size_t second = cp_byte_offset(s, 1);
  // The search starts at the byte offset of the second code point. The kept head is normalized
  // again to drop the space left before the marker, so "Selvitys X. Keskeiset ehdot: ..." becomes
  // "Selvitys X.".
  if (std::optional<RegexMatch> m = markers.find(s, second)) {
    s = normalize_whitespace(std::string_view(s).substr(0, m->begin));
  }
  return s;
}

bool is_methods_section_title(std::string_view title) {
  std::string low = lower_normalized(title);
  if (low.empty()) return false;
  // The "2.3" prefix identifies a methods section by its number alone; the overview test below
  // uses "2.4" the same way.
  return starts_with(low, "2.3") || contains(low, "menetelm") || contains(low, "methods") ||
         contains(low, "metoder") || contains(low, "toteutustapa") || contains(low, "toteutusmalli");
}

bool is_work_package_overview_title(std::string_view title) {
  std::string low = lower_normalized(title);
  if (low.empty()) return false;
  return starts_with(low, "2.4") || contains(low, "työpakettien kokonaisuus") ||
         contains(low, "work package chain") || contains(low, "arbetspaketshelhet");
}

Json to_json(const ProcessContaminationReport& report) {
  Json sections = Json::array();
  for (const ContaminatedSection& s : report.sections) {
    Json entry = Json::object();
    entry["title"] = s.title;
    entry["paragraphs"] = s.paragraphs;
    sections.push_back(std::move(entry));
  }
  Json j = Json::object();
  j["section_count"] = report.section_count;
  j["work_package_count"] = report.work_package_count;
  j["sections"] = std::move(sections);
  j["work_packages"] = report.work_packages;
  j["paragraphs"] = report.paragraphs;
  return j;
}

ProcessContaminationReport procurement_process_contamination_report(
    const std::vector<SectionParagraphs>& sections) {
  ProcessContaminationReport report;
  for (const SectionParagraphs& section : sections) {
    std::string title = normalize_whitespace(section.title);
    bool work_package = is_work_package_section_title(title);
    // Sections with any other title are never inspected.
    if (!work_package && !is_methods_section_title(title) && !is_work_package_overview_title(title)) {
      continue;
    }
    ContaminatedSection found{title, {}};
    for (const std::string& paragraph : section.paragraphs) {
      if (is_procurement_process_item(paragraph)) {
        found.paragraphs.push_back(normalize_whitespace(paragraph));
      }
    }
    // A section with no process paragraphs is dropped, so its title appears neither in sections
    // nor in work_packages.
    if (found.paragraphs.empty()) continue;
    report.paragraphs.insert(report.paragraphs.end(), found.paragraphs.begin(),
                             found.paragraphs.end());
    if (work_package) report.work_packages.push_back(title);
    report.sections.push_back(std::move(found));
  }
  // The counts are derived from the vector sizes after the loop, so they always equal the lengths
  // written to JSON.
  report.section_count = static_cast<long long>(report.sections.size());
  report.work_package_count = static_cast<long long>(report.work_packages.size());
  return report;
}

ProcessContaminationReport procurement_process_contamination_report(const Json& payload) {
  std::vector<SectionParagraphs> sections;
  for (const Json& section : json_array(payload, "sections")) {
    // Entries that are not objects are skipped.
    if (!section.is_object()) continue;
    sections.push_back({json_text(section, "title"), json_string_list(section, "paragraphs")});
  }
  return procurement_process_contamination_report(sections);
}

}  // namespace quor
