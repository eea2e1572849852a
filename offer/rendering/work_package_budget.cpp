/*
 * Estimates person-days (htp) for each work package and turns them into a priced budget.
 * estimate_work_package_htp scores a package from a stated figure, or else from its duration,
 * bullet count and keyword markers. raw_budget_rows_for_payload gathers those estimates, and
 * scale_budget_rows lowers them to the smaller of the tender's target and cap in whole tenths of a
 * day, with exact cent amounts. Formatting, lookup, total-price and table functions each recompute
 * the scaled rows from the payload. The file also builds the cap sentence and filters price talk
 * out of paragraphs.
 */
#include "offer/rendering/work_package_budget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

#include "offer/analysis/noise_filters.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/rendering/work_package_sections.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/languages.h"
#include "offer/sources/month_keys.h"
#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Tokens are stems matched as substrings, so "käynnist" covers every inflection; spellings are
// listed both with and without Nordic letters.
constexpr std::string_view KICKOFF_TOKENS[] = {
    "aloitus", "kick-off", "kick off", "startmote", "startmöte", "uppstart", "käynnist", "avgrans", "avgräns"};
constexpr std::string_view SURVEY_TOKENS[] = {"kysely", "enkat",         "enkät",
                                                           "survey", "questionnaire", "lomake"};
constexpr std::string_view INTERVIEW_TOKENS[] = {"haastattel", "intervju"};
constexpr std::string_view SAMPLING_TOKENS[] = {"otanta", "urval", "sample survey", "sampling"};
constexpr std::string_view ANALYSIS_TOKENS[] = {
    "analy", "nykytila", "nulage", "nuläge", "benchmark", "vaikutusarvio", "konsekvens", "comparison", "vertailu"};
constexpr std::string_view WORKSHOP_TOKENS[] = {"tyopaja", "työpaja", "workshop"};
constexpr std::string_view REPORTING_TOKENS[] = {
    "raport", "report", "slutrapport", "delrapport", "presentation", "esittely", "presentationsmaterial"};
constexpr std::string_view RECOMMENDATION_TOKENS[] = {
    "suosit", "rekommend", "toimenpide", "atgards", "åtgärds", "conclusion", "johtopaat", "johtopäät"};
constexpr std::string_view MULTI_GROUP_TOKENS[] = {
    "kohderyh", "malgrupp", "målgrupp", "vaestoryh", "väestöryh", "befolkningsgrupp", "language group", "kieliryh"};

// Lower-cased words that mark a paragraph as price talk the fixed price block
// already says.
constexpr std::string_view PRICE_PARAGRAPH_TOKENS[] = {
    "kokonaishinta", "budjettijako",      "budjettitaulukko",     "päivähinta",
    "tuntihinta",    "kiinteään hintaan", "hinnoittelu perustuu", "htp"};

// The cap note's sentence and labels per language: budget, fixed, estimate,
// any other kind.
struct CapNoteTexts {
  std::string_view language;
  std::string_view before_label;
  std::string_view between;
  std::string_view after_amount;
  std::array<std::string_view, 4> labels;
};
// The Finnish entry is the default for an unknown language. Labels are ordered budget, fixed,
// estimate, other, to match the kind chosen in pricing_cap_note.
constexpr std::array<CapNoteTexts, 3> CAP_NOTE_TEXTS = {{
    {"fi", "Tarjouspyynnössä esitetty ", " on ", ", ja hinnoittelumme on sovitettu tämän raamin sisään.",
     {"budjettiraami", "kiinteä hintaraami", "hinta-arvio", "kattohinta"}},
    {"en", "The ", " stated in the request for tender is ", ", and our pricing has been aligned to this framework.",
     {"budget framework", "fixed price framework", "price estimate", "price ceiling"}},
    {"sv", "Det ", " som anges i anbudsforfragan ar ", ", och var prissattning har anpassats till denna ram.",
     {"budgetramen", "den fasta prisramen", "prisuppskattningen", "pristaket"}},
}};

// Returns 0 or 1, so a marker adds its weight once however many tokens match. Both the plain and
// the folded text are searched.
template <size_t N>
int marker(const std::string& lower, const std::string& folded, const std::string_view (&tokens)[N]) {
  for (std::string_view token : tokens)
    if (contains(lower, token) || contains(folded, token)) return 1;
  return 0;
}

// Amounts beyond any real offer (and beyond exact cents) count as absent.
constexpr double MAX_AMOUNT_EUR = 1e13;

// Absent, NaN, infinite, zero, negative and over-limit values all become nullopt, so the callers
// only compare usable amounts.
std::optional<double> positive_amount(std::optional<double> amount) {
  if (!amount || !std::isfinite(*amount) || *amount <= 0 || *amount > MAX_AMOUNT_EUR) return std::nullopt;
  return amount;
}

// The smaller of two present values; when one is missing, the other is returned as it is.
std::optional<double> smaller(std::optional<double> a, std::optional<double> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

// Rounds to the nearest cent, so 1234.56 euros gives 123456.
std::int64_t cents_of(double euros) { return std::llround(euros * 100.0); }

// An empty field or the placeholder counts as 0. A single line carrying inline " - ", " • " or " *
// " separators counts as at least 3, so "a - b - c" scores 3.
int content_bullet_count(const std::string& content) {
  if (trim(content).empty() || trim(content) == WORK_PACKAGE_FIELD_EMPTY) return 0;
  int lines = static_cast<int>(non_blank_lines(content).size());
  if (lines <= 1 && (contains(content, " - ") || contains(content, " • ") || contains(content, " * ")))
    lines = std::max(lines, 3);
  return lines;
}

// The index is zero-based, so package 0 without a title is named "Työpaketti 1".
std::string title_or_number(const std::string& title, int package_index) {
  return title.empty() ? "Työpaketti " + std::to_string(package_index + 1) : title;
}

}  // namespace

// Both spellings are searched, the lower-cased one and one with Nordic letters folded.
WorkPackageEffortMarkers work_package_effort_markers(std::string_view text) {
  std::string lower = to_lower(normalize_whitespace(text));
  std::string folded = fold_nordic_letters(lower);
  WorkPackageEffortMarkers m;
  m.kickoff = marker(lower, folded, KICKOFF_TOKENS);
  m.survey = marker(lower, folded, SURVEY_TOKENS);
  m.interviews = marker(lower, folded, INTERVIEW_TOKENS);
  m.sampling = marker(lower, folded, SAMPLING_TOKENS);
  m.analysis = marker(lower, folded, ANALYSIS_TOKENS);
  m.workshop = marker(lower, folded, WORKSHOP_TOKENS);
  m.reporting = marker(lower, folded, REPORTING_TOKENS);
  m.recommendations = marker(lower, folded, RECOMMENDATION_TOKENS);
  m.multi_group = marker(lower, folded, MULTI_GROUP_TOKENS);
  return m;
}

int estimate_work_package_htp(std::string_view value, const Json& payload, int package_index,
                              const std::optional<std::string>& title_in,
                              const std::optional<WorkPackageFields>& fields_in) {
  // A leading figure of one to six digits followed by "htp" not joined to a letter or digit ends
  // the estimate: "12 htp" gives 12, and "0 htp" gives 1.
  static const Regex STATED(R"(^(\d{1,6})\s*htp(?![\p{L}\p{N}_]))", Regex::CASELESS);
  const std::string text = normalize_whitespace(value);
  if (std::optional<RegexMatch> stated = STATED.find(text)) return std::max(1, ascii_to_int(stated->str(1)));

  std::vector<WorkPackageSectionEntry> entries = collect_work_package_sections(payload);
  std::string title = title_in.value_or("");
  WorkPackageFields fields{};
  if (fields_in) fields = *fields_in;
  // A title or fields not passed in are read from the package's section; an out-of-range index
  // leaves them empty.
  if (!title_in || !fields_in) {
    bool has_section = package_index >= 0 && package_index < static_cast<int>(entries.size());
    if (!title_in && has_section) title = normalized_section_title(entries[package_index].section);
    if (!fields_in && has_section) fields = work_package_section_fields(entries[package_index].section, payload);
  }

  // Duration is the number of months named in the text; otherwise it is inferred from the schedule
  // at the package's timeline index, with a negative index read as 0.
  std::vector<std::string> named = parse_month_ranges(text);
  size_t months = named.size();
  if (months == 0)
    months = infer_work_package_months(static_cast<size_t>(std::max(0, work_package_timeline_index(payload, package_index))),
                                       schedule_section_months(payload))
                 .size();
  const int duration = std::max<int>(1, static_cast<int>(months));
  // Without sections four packages are assumed, so only index 3 counts as last.
  const int count = entries.empty() ? 4 : static_cast<int>(entries.size());
  const bool first = package_index == 0;
  const bool last = count > 1 && package_index == count - 1;

  std::string marker_text = title;
  for (const auto& [label, field_value] : fields)
    if (!trim(field_value).empty() && trim(field_value) != WORK_PACKAGE_FIELD_EMPTY) marker_text += " " + field_value;
  const WorkPackageEffortMarkers m = work_package_effort_markers(marker_text);
  // Bullets are counted only in the second field's content.
  const int bullets = content_bullet_count(fields[1].second);

  // Example: a first package with a kickoff, 2 months, 3 bullets and a survey gives base 6+1+1 = 8
  // and effort 8+2+3+4 = 17. The cap for first packages brings this to 10, and the survey floor
  // then raises it to 14, so later rules win over earlier ones.
  int base = 6 + m.kickoff + (first ? 1 : 0) + (last ? 2 : 0);
  int effort = base + 2 * std::max(0, duration - 1) + std::min(bullets, 4) + 4 * m.survey + 3 * m.interviews +
               4 * m.sampling + 4 * m.analysis + 2 * m.workshop + 3 * m.reporting + 2 * m.recommendations +
               2 * m.multi_group;
  std::string lower_title = to_lower(title);
  if (first || m.kickoff) effort = std::min(effort, 10);
  if (last || contains(lower_title, "report") || contains(lower_title, "raport")) effort = std::max(effort, 12);
  if (m.survey || m.interviews || m.sampling) effort = std::max(effort, 14);
  if (m.survey && m.interviews && m.analysis) effort += 2;
  // Whatever the markers add, the result stays within MIN_WORK_PACKAGE_HTP and
  // MAX_WORK_PACKAGE_HTP.
  return std::clamp(effort, MIN_WORK_PACKAGE_HTP, MAX_WORK_PACKAGE_HTP);
}

std::vector<RawBudgetRow> raw_budget_rows_for_payload(const Json& payload) {
  std::vector<RawBudgetRow> rows;
  for (const WorkPackageSectionEntry& entry : collect_work_package_sections(payload)) {
    std::string title = title_or_number(normalized_section_title(entry.section), entry.package_index);
    WorkPackageFields fields = work_package_section_fields(entry.section, payload);
    // The fifth field feeds the stated-figure check, with the placeholder standing in when it is
    // empty.
    std::string resources = fields[4].second.empty() ? std::string(WORK_PACKAGE_FIELD_EMPTY) : fields[4].second;
    rows.push_back({title, estimate_work_package_htp(resources, payload, entry.package_index, title, fields)});
  }
  return rows;
}

std::optional<double> budget_target_amount(const Json& payload) {
  // Each amount is validated on its own, and the lower of the two becomes the scaling target.
  return smaller(positive_amount(extract_pricing_target_amount(payload)),
                 positive_amount(extract_pricing_cap_amount(payload)));
}

std::vector<BudgetRow> scale_budget_rows(const std::vector<RawBudgetRow>& raw, std::optional<double> target) {
  std::vector<BudgetRow> rows;
  std::int64_t total_days = 0;
  for (const RawBudgetRow& r : raw) total_days += std::max(0, r.htp);
  // This is the unscaled price in cents: each day is ten tenths at HTP_TENTH_PRICE_CENTS each.
  const std::int64_t base_cents = total_days * 10 * HTP_TENTH_PRICE_CENTS;
  target = positive_amount(target);
  // Targets only ever lower a price: without one, or when the estimate
  // already fits (to within half a euro), every row keeps its whole days.
  if (!target || total_days == 0 || cents_of(*target) >= base_cents - 50) {
    for (const RawBudgetRow& r : raw) {
      std::int64_t tenths = std::int64_t(std::max(0, r.htp)) * 10;
      rows.push_back({r.title, tenths, tenths * HTP_TENTH_PRICE_CENTS});
    }
    return rows;
  }
  // Largest remainder over whole tenths: row i's exact share is
  // days_i x tenths / total_days; its floor first, then one spare tenth each
  // to the largest remainders.
  const std::int64_t tenths = std::max<std::int64_t>(1, cents_of(*target) / HTP_TENTH_PRICE_CENTS);
  std::vector<std::int64_t> share(raw.size()), remainder(raw.size());
  std::int64_t given = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    std::int64_t numerator = std::int64_t(std::max(0, raw[i].htp)) * tenths;
    share[i] = numerator / total_days;
    remainder[i] = numerator % total_days;
    given += share[i];
  }
  std::vector<size_t> order(raw.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Ties on the remainder go to the row with more estimated days; stable_sort keeps input order
  // after that. Example: 3 and 5 days with 60 tenths give 22 and 37 with remainder 4 each, and the
  // 5-day row takes the spare tenth, making 38.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (remainder[a] != remainder[b]) return remainder[a] > remainder[b];
    return raw[a].htp > raw[b].htp;
  });
  // The spares always number fewer than the rows with a non-zero remainder, so a row with zero
  // days never gets one.
  for (size_t k = 0; k < order.size() && given < tenths; ++k, ++given) ++share[order[k]];
  // Amounts are tenths times an integer price in cents, so the row sums are exact.
  for (size_t i = 0; i < raw.size(); ++i) rows.push_back({raw[i].title, share[i], share[i] * HTP_TENTH_PRICE_CENTS});
  return rows;
}

std::vector<BudgetRow> budget_row_values_for_payload(const Json& payload) {
  std::vector<RawBudgetRow> raw = raw_budget_rows_for_payload(payload);
  // Without work-package sections there is no budget at all, even with a target.
  if (raw.empty()) return {};
  return scale_budget_rows(raw, budget_target_amount(payload));
}

std::vector<BudgetRowText> budget_rows_for_payload(const Json& payload) {
  std::vector<BudgetRowText> out;
  for (const BudgetRow& row : budget_row_values_for_payload(payload))
    out.push_back({row.title, format_htp_amount(row.htp()), format_euro_amount(row.amount())});
  return out;
}

// Lookup order: the row at the index if its title matches, then the first row with the title, then
// the row at the index, else nullopt.
std::optional<double> scaled_work_package_htp(const Json& payload, int package_index, std::string_view title) {
  std::vector<BudgetRow> rows = budget_row_values_for_payload(payload);
  const bool in_range = package_index >= 0 && package_index < static_cast<int>(rows.size());
  if (in_range && rows[package_index].title == title) return rows[package_index].htp();
  for (const BudgetRow& row : rows)
    if (row.title == title) return row.htp();
  if (in_range) return rows[package_index].htp();
  return std::nullopt;
}

double compute_price_from_htp(double htp) {
  if (!std::isfinite(htp) || htp < 0) return 0;
  // Fractional days are dropped before pricing, so 2.9 days is priced as 2, and a negative or
  // non-finite value gives 0.
  return std::floor(htp) * AVERAGE_DAY_RATE_EUR;
}

std::string format_htp_amount(double htp) {
  if (!std::isfinite(htp)) return "0";
  double whole = std::round(htp);
  // Values within 0.0001 of a whole number print without decimals; others print with one decimal
  // and a comma, so 12.5 gives "12,5".
  if (std::fabs(htp - whole) < 0.0001) return std::to_string(static_cast<long long>(whole));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", htp);
  return replace_all(buffer, ".", ",");
}

std::optional<double> extract_total_price_amount(const Json& payload) {
  const Json& placeholders = json_object(payload, "pricing_placeholders");
  // The first parsed amount wins, searched in this order: the placeholders, then sections numbered
  // "7." or titled with "hinta", then the submission requirements.
  for (const char* key : {"total", "breakdown", "terms"})
    if (std::optional<double> amount = parse_euro_amount(json_text(placeholders, key))) return amount;
  for (const Json& section : json_array(payload, "sections")) {
    std::string title = to_lower(normalized_section_title(section));
    if (!starts_with(title, "7.") && !contains(title, "hinta")) continue;
    for (const std::string& paragraph : section_paragraph_texts(section))
      if (std::optional<double> amount = parse_euro_amount(paragraph)) return amount;
  }
  for (const std::string& item : json_string_list(json_object(payload, "procurement_brief"), "offer_submission_requirements"))
    if (std::optional<double> amount = parse_euro_amount(item)) return amount;
  return std::nullopt;
}

std::optional<double> calculated_total_price_amount(const Json& payload) {
  std::vector<RawBudgetRow> raw = raw_budget_rows_for_payload(payload);
  // Prices the unscaled estimates at the average day rate; without packages it falls back to an
  // amount stated in the payload.
  if (raw.empty()) return extract_total_price_amount(payload);
  double total = 0;
  for (const RawBudgetRow& row : raw) total += compute_price_from_htp(row.htp);
  return total;
}

std::optional<double> effective_total_price_amount(const Json& payload) {
  std::vector<BudgetRow> rows = budget_row_values_for_payload(payload);
  // With packages the total is the sum of the scaled rows, in cents, so it matches the table.
  if (!rows.empty()) {
    std::int64_t cents = 0;
    for (const BudgetRow& row : rows) cents += row.amount_cents;
    return static_cast<double>(cents) / 100.0;
  }
  std::optional<double> target = positive_amount(extract_pricing_target_amount(payload));
  std::optional<double> cap = positive_amount(extract_pricing_cap_amount(payload));
  std::optional<double> calculated = positive_amount(calculated_total_price_amount(payload));
  // Both branches give the smallest valid amount among target, cap and calculated price.
  if (target) return smaller(smaller(target, cap), calculated);
  return smaller(calculated, cap);
}

std::string pricing_cap_note(const Json& payload) {
  std::optional<PricingCapSignal> signal = extract_pricing_cap_signal(payload);
  // Empty when there is no cap or its amount is not a usable positive value.
  if (!signal || !positive_amount(signal->amount)) return {};
  const std::string language = document_language(payload);
  const CapNoteTexts* texts = &CAP_NOTE_TEXTS[0];
  for (const CapNoteTexts& t : CAP_NOTE_TEXTS)
    if (t.language == language) texts = &t;
  const std::string kind = to_lower(normalize_whitespace(signal->kind));
  // An unrecognized kind falls through to the ceiling label: in Finnish, a kind of "budget" reads
  // "Tarjouspyynnössä esitetty budjettiraami on …".
  std::string_view label = kind == "budget"     ? texts->labels[0]
                           : kind == "fixed"    ? texts->labels[1]
                           : kind == "estimate" ? texts->labels[2]
                                                : texts->labels[3];
  return std::string(texts->before_label) + std::string(label) + std::string(texts->between) +
         format_euro_amount(signal->amount) + std::string(texts->after_amount);
}

std::vector<std::string> filter_price_section_paragraphs(const std::vector<std::string>& paragraphs) {
  std::vector<std::string> kept;
  for (const std::string& paragraph : paragraphs) {
    std::string text = normalize_whitespace(paragraph);
    // Empty paragraphs and procurement-process items are dropped before the price checks.
    if (text.empty() || is_procurement_process_item(text)) continue;
    std::string lower = to_lower(text);
    // A paragraph holding a price token, a euro sign or "euro" in any case is left out; kept
    // paragraphs come back whitespace-normalized.
    if (contains_any(lower, PRICE_PARAGRAPH_TOKENS) || contains(text, "€") || contains(lower, "euro")) continue;
    kept.push_back(std::move(text));
  }
  return kept;
}

void render_budget_table(DocxDocument& doc, pugi::xml_node anchor, const Json& payload, const std::string& style_name) {
  std::vector<BudgetRowText> rows = budget_rows_for_payload(payload);
  // Nothing is written when there are no work packages.
  if (rows.empty()) return;
  Table table = insert_table_before(doc, anchor, static_cast<int>(rows.size()) + 1, 3);
  set_table_fixed_layout(table);
  set_table_borders(table, "D9E0EC", "8");
  set_table_column_widths_inches(table, {3.8, 0.8, 1.8});
  // The fields are, in order: font, size 10, bold, white text, and the caller's style; the body
  // format differs only in weight and colour.
  CellTextFormat header{OFFER_FONT_MEDIUM, 10, true, "FFFFFF", style_name};
  CellTextFormat body{OFFER_FONT_REGULAR, 10, false, "", style_name};
  const std::array<const char*, 3> headers = {"Työpaketti", "htp", "Budjetti"};
  for (int c = 0; c < 3; ++c) {
    Cell cell = table_cell(table, 0, c);
    set_cell_text(doc, cell, headers[c], header);
    set_cell_shading(cell, "FF6633");
  }
  // Data rows are offset by one below the heading row.
  for (size_t r = 0; r < rows.size(); ++r) {
    const int row = static_cast<int>(r) + 1;
    set_cell_text(doc, table_cell(table, row, 0), rows[r].title, body);
    set_cell_text(doc, table_cell(table, row, 1), rows[r].htp, body);
    set_cell_text(doc, table_cell(table, row, 2), rows[r].amount, body);
  }
}

}  // namespace quor
