/*
 * Converts offer payloads between JSON and typed records, and normalizes drafts into one canonical
 * shape. normalize_offer_payload first takes the title, summary and core metadata from
 * normalize_offer_head. It then cleans each section, sorts the sections by a numeric key read from
 * their titles, and keeps one section per canonical key, merging or dropping the others depending
 * on review_approved. Lists, price placeholders, matrices, metadata and pricing facts are trimmed
 * and defaulted, and the offer plan's work-package schedules are rebuilt from the draft's date.
 * The typed overload goes through to_json, so both inputs follow the same rules. Separate helpers
 * decide which generation notes and warnings reach the user and which warnings signal fallback
 * content.
 */
#include "offer/composition/offer_payload.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "offer/analysis/procurement_brief.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/planning/work_package_fields.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Each pattern is compiled once on first use and then shared by every caller.
const Regex& top_level_re() {
  static const Regex re(TOP_LEVEL_SECTION_RE);
  return re;
}
const Regex& subsection_re() {
  static const Regex re(SUBSECTION_SECTION_RE);
  return re;
}
const Regex& work_package_title_re() {
  static const Regex re(WORK_PACKAGE_TITLE_RE, Regex::CASELESS);
  return re;
}

// Digits to a number; absurdly long numbers saturate instead of overflowing.
long long saturating_number(std::string_view digits) {
  // The ceiling is ten to the twelfth. Non-digits are skipped, so "1a2" reads as 12.
  constexpr long long kMax = 1'000'000'000'000LL;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + (c - '0');
    // The check runs after every digit, so value stays below ten to the thirteenth and cannot
    // overflow. For example, fourteen nines stop at the thirteenth digit and return kMax.
    if (value >= kMax) return kMax;
  }
  return value;
}

// A JSON value as text: strings as they stand, numbers in their JSON form;
// anything else (null, booleans, records, lists) reads as empty.
std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return dump_json(value, -1);
  return {};
}

// Returns empty for a non-record object, for a missing key, and for a present value that is
// neither string nor number.
std::string field_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(std::string(key));
  return it == object.end() ? std::string() : value_text(*it);
}

// A non-array gives an empty list. Entries keep their order, each is whitespace-normalized,
// entries that end up empty are dropped, and duplicates are kept.
std::vector<std::string> normalized_text_list(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& entry : value) {
    std::string text = normalize_whitespace(value_text(entry));
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// Returns a reference to a static null rather than a temporary, so lookups can be chained, as in
// member(member(p, "a"), "b"), with no null checks. A found member is a reference into object and
// lives only as long as object does.
const Json& member(const Json& object, std::string_view key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(std::string(key));
  return it == object.end() ? null_value : *it;
}

// A finite amount from a number or a numeric text; null for anything else,
// including NaN, infinities and values out of the double range.
std::optional<double> amount_value(const Json& value) {
  // Numbers are taken as they are, but a stored NaN or infinity still yields null.
  if (value.is_number()) {
    double number = value.get<double>();
    if (std::isfinite(number)) return number;
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  // Surrounding blanks are trimmed first, so " -3 " reads as -3.
  std::string text = trim(value.get<std::string>());
  if (text.empty()) return std::nullopt;
  std::string_view view = text;
  // std::from_chars does not accept a leading '+', so one plus sign is removed by hand. After
  // that, "++1" and "+-1" are rejected, while "+12.5" gives 12.5.
  const bool plus = view.front() == '+';
  if (plus) view.remove_prefix(1);
  if (view.empty() || view.front() == '+' || (plus && view.front() == '-')) return std::nullopt;
  double number = 0.0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), number);
  // The whole text must be consumed, so "12abc" is null rather than 12. Values too large for a
  // double, such as "1e999", come back with an error and are null.
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  // from_chars can parse spellings such as "inf" or "nan", so finiteness is checked again here.
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

Json amount_json(const std::optional<double>& amount) {
  if (amount && std::isfinite(*amount)) return *amount;
  return nullptr;
}

// The first character is lowercased as a code point, not as a byte, so a multi-byte first letter
// is handled whole.
std::string lower_first(std::string_view text) {
  std::u32string chars = to_u32(text);
  if (!chars.empty()) chars[0] = to_lower_cp(chars[0]);
  return to_utf8(chars);
}

std::string localized_section_title(std::string_view language, std::string_view key) {
  return section_title(language, key);
}

// The amounts become JSON null when absent. work_plan_page_limit is left out entirely when absent,
// not written as null.
Json document_meta_json(const DocumentMeta& meta) {
  Json out = Json::object();
  out["client_name"] = meta.client_name;
  out["document_date"] = meta.document_date;
  out["valid_until"] = meta.valid_until;
  out["procurement_title"] = meta.procurement_title;
  out["language"] = meta.language;
  out["offer_structure"] = meta.offer_structure;
  out["pricing_cap_amount"] = amount_json(meta.pricing_cap_amount);
  out["pricing_cap_kind"] = meta.pricing_cap_kind;
  out["pricing_cap_source"] = meta.pricing_cap_source;
  out["pricing_target_amount"] = amount_json(meta.pricing_target_amount);
  if (meta.work_plan_page_limit) out["work_plan_page_limit"] = *meta.work_plan_page_limit;
  return out;
}

// Only JSON numbers from 1 to 1,000,000 are accepted, and fractions are truncated. So 2.7 gives 2,
// 0.5 is rejected, and the text "3" is rejected.
std::optional<int> positive_int(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double number = value.get<double>();
  if (!std::isfinite(number) || number < 1 || number > 1'000'000) return std::nullopt;
  return static_cast<int>(number);
}

// Reads the metadata exactly as stored, with no whitespace normalization. A value that is not a
// record gives empty fields and null amounts.
DocumentMeta document_meta_as_read(const Json& value) {
  DocumentMeta meta;
  meta.client_name = field_text(value, "client_name");
  meta.document_date = field_text(value, "document_date");
  meta.valid_until = field_text(value, "valid_until");
  meta.procurement_title = field_text(value, "procurement_title");
  meta.language = field_text(value, "language");
  meta.offer_structure = json_string_list(value, "offer_structure");
  meta.pricing_cap_amount = amount_value(member(value, "pricing_cap_amount"));
  meta.pricing_cap_kind = field_text(value, "pricing_cap_kind");
  meta.pricing_cap_source = field_text(value, "pricing_cap_source");
  meta.pricing_target_amount = amount_value(member(value, "pricing_target_amount"));
  meta.work_plan_page_limit = positive_int(member(value, "work_plan_page_limit"));
  return meta;
}

// Any non-record, including null or a list, is replaced by an empty record, so the output always
// carries a record under that key.
Json record_or_empty(const Json& value) { return value.is_object() ? value : Json::object(); }

Json compliance_json(const std::vector<ComplianceRow>& rows) {
  Json out = Json::array();
  for (const ComplianceRow& row : rows) {
    out.push_back({{"requirement", row.requirement},
                   {"response_location", row.response_location},
                   {"attachment_reference", row.attachment_reference}});
  }
  return out;
}

Json scoring_json(const std::vector<ScoringRow>& rows) {
  Json out = Json::array();
  for (const ScoringRow& row : rows) {
    out.push_back({{"criterion", row.criterion},
                   {"response_strategy", row.response_strategy},
                   {"response_location", row.response_location}});
  }
  return out;
}

// Non-record entries are skipped in both modes. With normalize false, rows are kept as read, even
// with an empty requirement. With normalize true, all three fields are whitespace-normalized, and
// rows whose requirement ends up empty are dropped.
std::vector<ComplianceRow> compliance_rows(const Json& value, bool normalize) {
  std::vector<ComplianceRow> rows;
  if (!value.is_array()) return rows;
  for (const Json& entry : value) {
    if (!entry.is_object()) continue;
    ComplianceRow row{field_text(entry, "requirement"), field_text(entry, "response_location"),
                      field_text(entry, "attachment_reference")};
    if (normalize) {
      row.requirement = normalize_whitespace(row.requirement);
      row.response_location = normalize_whitespace(row.response_location);
      row.attachment_reference = normalize_whitespace(row.attachment_reference);
      if (row.requirement.empty()) continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Follows the same rules as compliance_rows, with criterion as the field that must be non-empty
// when normalizing.
std::vector<ScoringRow> scoring_rows(const Json& value, bool normalize) {
  std::vector<ScoringRow> rows;
  if (!value.is_array()) return rows;
  for (const Json& entry : value) {
    if (!entry.is_object()) continue;
    ScoringRow row{field_text(entry, "criterion"), field_text(entry, "response_strategy"),
                   field_text(entry, "response_location")};
    if (normalize) {
      row.criterion = normalize_whitespace(row.criterion);
      row.response_strategy = normalize_whitespace(row.response_strategy);
      row.response_location = normalize_whitespace(row.response_location);
      if (row.criterion.empty()) continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The section at 1-based input position `position` in canonical shape, or
// null when it has no paragraph with text.
std::optional<OfferSection> clean_section(const Json& entry, size_t position) {
  // position counts every input entry, including the non-record ones the caller skips. The
  // fallback number therefore matches the entry's place in the input list.
  std::string fallback = "Osio " + std::to_string(position);
  std::string title = field_text(entry, "title");
  if (title.empty()) title = fallback;
  // Evidence markers are stripped from the title, because they belong in evidence_refs and not in
  // the heading.
  title = strip_evidence_refs(trim(title));
  // A title made only of markers or blanks would leave a heading with no text.
  if (title.empty()) title = fallback;

  OfferSection section;
  section.title = std::move(title);
  const Json& paragraphs = member(entry, "paragraphs");
  if (paragraphs.is_array()) {
    for (const Json& paragraph : paragraphs) {
      // Paragraphs have their markers stripped, but they are not trimmed here. Entries that are
      // not text or numbers read as empty and are dropped.
      std::string text = strip_evidence_refs(value_text(paragraph));
      if (!text.empty()) section.paragraphs.push_back(std::move(text));
    }
  }
  // A section with a title but no paragraph text is removed entirely.
  if (section.paragraphs.empty()) return std::nullopt;
  // Outputs sections get their repeated opening prefixes varied, so that several paragraphs do not
  // all start with the same words.
  if (is_outputs_section_title(section.title)) {
    section.paragraphs = diversify_output_paragraph_openings(std::move(section.paragraphs));
  }
  const Json& refs = member(entry, "evidence_refs");
  if (refs.is_array()) {
    for (const Json& ref : refs) {
      // Evidence refs are trimmed, and empty or non-text refs are dropped. Refs are kept only for
      // sections that survive the paragraph check.
      std::string text = trim(value_text(ref));
      if (!text.empty()) section.evidence_refs.push_back(std::move(text));
    }
  }
  return section;
}

std::string payload_language(const Json& payload) { return document_language(payload); }

}  // namespace

// ---------------------------------------------------------------- JSON edge

Json to_json(const OfferSection& section) {
  Json out = Json::object();
  out["title"] = section.title;
  out["paragraphs"] = section.paragraphs;
  out["evidence_refs"] = section.evidence_refs;
  return out;
}

// Writes the complete record, including defaults. payload.language is not written at the top
// level; the typed normalize overload adds it itself.
Json to_json(const OfferPayload& payload) {
  Json out = Json::object();
  out["title"] = payload.title;
  out["summary"] = payload.summary;
  Json sections = Json::array();
  for (const OfferSection& section : payload.sections) sections.push_back(to_json(section));
  out["sections"] = std::move(sections);
  out["pricing_placeholders"] = {{"total", payload.pricing_placeholders.total},
                                 {"breakdown", payload.pricing_placeholders.breakdown},
                                 {"terms", payload.pricing_placeholders.terms}};
  out["assumptions"] = payload.assumptions;
  out["missing_information"] = payload.missing_information;
  out["document_meta"] = document_meta_json(payload.document_meta);
  out["procurement_brief"] = record_or_empty(payload.procurement_brief);
  out["offer_plan"] = record_or_empty(payload.offer_plan);
  out["compliance_matrix"] = compliance_json(payload.compliance_matrix);
  out["scoring_matrix"] = scoring_json(payload.scoring_matrix);
  out["quality_report_v2"] = record_or_empty(payload.quality_report_v2);
  out["pricing_cap_amount"] = amount_json(payload.pricing_cap_amount);
  out["pricing_cap_kind"] = payload.pricing_cap_kind;
  out["pricing_cap_source"] = payload.pricing_cap_source;
  out["pricing_target_amount"] = amount_json(payload.pricing_target_amount);
  out["instruction_overrides"] = record_or_empty(payload.instruction_overrides);
  out["review_approved"] = payload.review_approved;
  if (payload.work_plan_page_limit) out["work_plan_page_limit"] = *payload.work_plan_page_limit;
  return out;
}

// Lenient reading without cleanup. String and number entries are kept even when empty, and other
// entry kinds are skipped rather than read as empty.
OfferSection section_from_json(const Json& value) {
  OfferSection section;
  section.title = field_text(value, "title");
  const Json& paragraphs = member(value, "paragraphs");
  if (paragraphs.is_array()) {
    for (const Json& p : paragraphs) {
      if (p.is_string() || p.is_number()) section.paragraphs.push_back(value_text(p));
    }
  }
  const Json& refs = member(value, "evidence_refs");
  if (refs.is_array()) {
    for (const Json& r : refs) {
      if (r.is_string() || r.is_number()) section.evidence_refs.push_back(value_text(r));
    }
  }
  return section;
}

OfferPayload payload_from_json(const Json& value) {
  OfferPayload payload;
  payload.title = field_text(value, "title");
  payload.summary = field_text(value, "summary");
  // A missing or non-array "sections" is iterated as an empty list. Non-record entries are
  // skipped.
  for (const Json& entry : member(value, "sections").is_array() ? member(value, "sections")
                                                                 : Json::array()) {
    if (entry.is_object()) payload.sections.push_back(section_from_json(entry));
  }
  const Json& placeholders = member(value, "pricing_placeholders");
  if (placeholders.is_object()) {
    // A placeholder text replaces the default only when it is non-empty, so an empty string keeps
    // the default.
    if (auto t = field_text(placeholders, "total"); !t.empty()) payload.pricing_placeholders.total = t;
    if (auto t = field_text(placeholders, "breakdown"); !t.empty()) {
      payload.pricing_placeholders.breakdown = t;
    }
    if (auto t = field_text(placeholders, "terms"); !t.empty()) payload.pricing_placeholders.terms = t;
  }
  payload.assumptions = json_string_list(value, "assumptions");
  payload.missing_information = json_string_list(value, "missing_information");
  // The older key "missing_info" is read only when "missing_information" gives nothing.
  if (payload.missing_information.empty()) {
    payload.missing_information = json_string_list(value, "missing_info");
  }
  payload.document_meta = document_meta_as_read(member(value, "document_meta"));
  payload.procurement_brief = record_or_empty(member(value, "procurement_brief"));
  payload.offer_plan = record_or_empty(member(value, "offer_plan"));
  payload.compliance_matrix = compliance_rows(member(value, "compliance_matrix"), false);
  payload.scoring_matrix = scoring_rows(member(value, "scoring_matrix"), false);
  payload.quality_report_v2 = record_or_empty(member(value, "quality_report_v2"));
  payload.pricing_cap_amount = amount_value(member(value, "pricing_cap_amount"));
  payload.pricing_cap_kind = field_text(value, "pricing_cap_kind");
  payload.pricing_cap_source = field_text(value, "pricing_cap_source");
  payload.pricing_target_amount = amount_value(member(value, "pricing_target_amount"));
  payload.instruction_overrides = record_or_empty(member(value, "instruction_overrides"));
  // Only a JSON boolean true counts as approved. The text "true" or the number 1 reads as false.
  payload.review_approved = member(value, "review_approved").is_boolean() &&
                            member(value, "review_approved").get<bool>();
  payload.work_plan_page_limit = positive_int(member(value, "work_plan_page_limit"));
  payload.language = field_text(value, "language");
  return payload;
}

// ------------------------------------------------------------ normalization

OfferPayload normalize_offer_head(const Json& input, std::string_view fallback_title) {
  // Any non-record input is treated as an empty record, so every lookup below falls through to its
  // defaults.
  static const Json empty_object = Json::object();
  const Json& payload = input.is_object() ? input : empty_object;
  OfferPayload out;
  // Title and summary. A title that was only evidence markers falls back too.
  std::string fallback = strip_evidence_refs(fallback_title);
  std::string title = trim(field_text(payload, "title"));
  // A missing title takes the marker-stripped fallback. A title that becomes empty only after
  // stripping is caught by the next line.
  out.title = title.empty() ? fallback : strip_evidence_refs(title);
  if (out.title.empty()) out.title = fallback;
  out.summary = strip_evidence_refs(trim(field_text(payload, "summary")));

  // A document_meta that is not a record reads as an empty one.
  const Json& meta = member(payload, "document_meta");
  DocumentMeta& m = out.document_meta;
  m.client_name = normalize_whitespace(field_text(meta, "client_name"));
  m.document_date = normalize_whitespace(field_text(meta, "document_date"));
  m.valid_until = normalize_whitespace(field_text(meta, "valid_until"));
  m.procurement_title = normalize_whitespace(field_text(meta, "procurement_title"));
  // The language is taken from document_language over the whole payload, not from
  // document_meta.language. The other metadata fields are left at their defaults here and are
  // filled by normalize_offer_payload.
  m.language = payload_language(payload);
  return out;
}

OfferPayload normalize_offer_payload(const Json& input, std::string_view fallback_title,
                                     const NormalizeOptions& options) {
  static const Json empty_object = Json::object();
  const Json& payload = input.is_object() ? input : empty_object;
  OfferPayload out = normalize_offer_head(payload, fallback_title);
  const std::string language = out.document_meta.language;

  // Sections.
  const Json& sections = member(payload, "sections");
  if (sections.is_array()) {
    // The counter advances before the record check, so position stays aligned with the input index
    // even when entries are skipped.
    size_t position = 0;
    for (const Json& entry : sections) {
      ++position;
      if (!entry.is_object()) continue;
      if (auto section = clean_section(entry, position)) out.sections.push_back(std::move(*section));
    }
  }
  // Read once: it chooses merge versus drop below and is also carried into the output.
  const bool approved = member(payload, "review_approved").is_boolean() &&
                        member(payload, "review_approved").get<bool>();
  // Sorting runs before pruning, so a merge appends losing sections' paragraphs in canonical
  // order, and the survivors keep their sorted places. Approved drafts merge so that reviewed text
  // is not lost; unapproved ones simply drop the losers.
  out.sections = prune_duplicate_canonical_sections(
      sort_offer_sections(std::move(out.sections)), language,
      approved ? DuplicateSections::merge : DuplicateSections::drop);

  // Lists.
  out.assumptions = normalized_text_list(member(payload, "assumptions"));
  out.missing_information = normalized_text_list(member(payload, "missing_information"));
  if (out.missing_information.empty()) {
    out.missing_information = normalized_text_list(member(payload, "missing_info"));
  }

  // Price placeholders: each key its text, else its default; others dropped.
  const Json& placeholders = member(payload, "pricing_placeholders");
  if (placeholders.is_object()) {
    // Keys with empty text leave the default already held in out.pricing_placeholders. Keys other
    // than these three are never read.
    auto take = [&](std::string_view key, std::string& slot) {
      std::string text = normalize_whitespace(field_text(placeholders, key));
      if (!text.empty()) slot = std::move(text);
    };
    take("total", out.pricing_placeholders.total);
    take("breakdown", out.pricing_placeholders.breakdown);
    take("terms", out.pricing_placeholders.terms);
  }

  // The rest of the metadata, so that the result is the same full record on
  // every pass.
  const Json& meta = member(payload, "document_meta");
  DocumentMeta& m = out.document_meta;
  // These fields are filled here, so running normalization again on its own output gives the same
  // complete record.
  m.offer_structure = normalized_text_list(member(meta, "offer_structure"));
  m.pricing_cap_amount = amount_value(member(meta, "pricing_cap_amount"));
  m.pricing_cap_kind = normalize_whitespace(field_text(meta, "pricing_cap_kind"));
  m.pricing_cap_source = normalize_whitespace(field_text(meta, "pricing_cap_source"));
  m.pricing_target_amount = amount_value(member(meta, "pricing_target_amount"));

  // Matrices and carried records.
  out.compliance_matrix = compliance_rows(member(payload, "compliance_matrix"), true);
  out.scoring_matrix = scoring_rows(member(payload, "scoring_matrix"), true);
  out.procurement_brief = record_or_empty(member(payload, "procurement_brief"));
  out.quality_report_v2 = record_or_empty(member(payload, "quality_report_v2"));
  out.instruction_overrides = record_or_empty(member(payload, "instruction_overrides"));
  // The default schedule months start from the draft's own date, so that a
  // payload normalized again at export keeps the schedule it was approved with.
  std::optional<Date> start = parse_finnish_date(m.document_date);
  if (!start) start = options.draft_date;
  // This must run after out.procurement_brief is set, because the schedule text is derived from
  // the cleaned brief.
  out.offer_plan = refresh_offer_plan_schedule_fields(record_or_empty(member(payload, "offer_plan")),
                                                      out.procurement_brief, start);

  // Pricing facts: the payload's own, else the metadata's.
  out.pricing_cap_amount = amount_value(member(payload, "pricing_cap_amount"));
  if (!out.pricing_cap_amount) out.pricing_cap_amount = m.pricing_cap_amount;
  out.pricing_target_amount = amount_value(member(payload, "pricing_target_amount"));
  if (!out.pricing_target_amount) out.pricing_target_amount = m.pricing_target_amount;
  out.pricing_cap_kind = normalize_whitespace(field_text(payload, "pricing_cap_kind"));
  if (out.pricing_cap_kind.empty()) out.pricing_cap_kind = m.pricing_cap_kind;
  out.pricing_cap_source = normalize_whitespace(field_text(payload, "pricing_cap_source"));
  if (out.pricing_cap_source.empty()) out.pricing_cap_source = m.pricing_cap_source;

  out.review_approved = approved;
  return out;
}

// Goes through the JSON form, so typed and JSON inputs share one set of rules.
OfferPayload normalize_offer_payload(const OfferPayload& payload, std::string_view fallback_title,
                                     const NormalizeOptions& options) {
  Json value = to_json(payload);
  // to_json does not write payload.language, so it is added here for document_language to see.
  if (!payload.language.empty()) value["language"] = payload.language;
  return normalize_offer_payload(value, fallback_title, options);
}

// ------------------------------------------------------------ section canon

SectionSortKey section_sort_key(std::string_view raw_title) {
  // The key is a tuple of major, minor and extra numbers plus the lowercased title. Sections
  // therefore order by number first and then by title text.
  std::string title = normalize_whitespace(raw_title);
  std::string lower = to_lower(title);
  // The subsection pattern is tried before the top-level one. For example, a title matching it
  // with group "2.3" gives {2, 3, 0}.
  if (auto m = subsection_re().find(title)) {
    std::string pair = m->str(1);
    size_t dot = pair.find('.');
    return {saturating_number(pair.substr(0, dot)), saturating_number(pair.substr(dot + 1)), 0, lower};
  }
  if (auto m = top_level_re().find(title)) {
    return {saturating_number(m->str(1)), 0, 0, lower};
  }
  // Work-package titles get {2, 3, 100+n}. They sort after the 2.3 methods chapter {2, 3, 0} and
  // before 2.4 {2, 4, 0}; for example, package 2 gives {2, 3, 102}.
  if (work_package_title_re().search(title)) {
    // n is the first run of digits anywhere in the title.
    static const Regex digits(R"(\d+)");
    long long n = 0;
    if (auto d = digits.find(title)) n = saturating_number(d->str());
    return {2, 3, 100 + n, lower};
  }
  // Unrecognized titles go to the end, ordered among themselves by lowercased title.
  return {999, 999, 999, lower};
}

// Sorts index pairs with a stable sort, so sections with equal keys keep their input order. The
// sections are then moved out in the new order.
std::vector<OfferSection> sort_offer_sections(std::vector<OfferSection> sections) {
  std::vector<std::pair<SectionSortKey, size_t>> keys;
  keys.reserve(sections.size());
  for (size_t i = 0; i < sections.size(); ++i) keys.emplace_back(section_sort_key(sections[i].title), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<OfferSection> out;
  out.reserve(sections.size());
  for (const auto& [key, index] : keys) out.push_back(std::move(sections[index]));
  return out;
}

// The JSON overload keeps only record entries and copies them into the result in sorted order.
Json sort_offer_sections(const Json& sections) {
  std::vector<std::pair<SectionSortKey, const Json*>> keys;
  if (sections.is_array()) {
    for (const Json& entry : sections) {
      if (entry.is_object()) keys.emplace_back(section_sort_key(field_text(entry, "title")), &entry);
    }
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (const auto& [key, entry] : keys) out.push_back(*entry);
  return out;
}

bool is_work_package_section_title(std::string_view title) {
  return work_package_title_re().search(normalize_whitespace(title));
}

// The word comes from WORK_PACKAGE_SECTION_WORDS by normalized language code, and the last
// matching row wins. The Finnish word is the default. For example, number 2 with name " Kick  off
// " gives the word, then "2: Kick off". An empty name gives no colon.
std::string work_package_section_title(int number, std::string_view name, std::string_view language) {
  std::string code = normalize_language_code(language);
  std::string word = "Työpaketti";
  for (const auto& [lang, w] : WORK_PACKAGE_SECTION_WORDS) {
    if (lang == code) word = std::string(w);
  }
  std::string title = word + " " + std::to_string(number);
  std::string clean_name = normalize_whitespace(name);
  if (!clean_name.empty()) title += ": " + clean_name;
  return title;
}

// Check order matters. The work-package number is tested first. Numeric prefixes are tested on the
// normalized title and keywords on its lowercase form. So "2.2 Tuotokset" maps to "3.outputs"
// rather than to decomposition.
std::string canonical_section_key(std::string_view raw_title, std::string_view language) {
  std::string title = normalize_whitespace(raw_title);
  if (auto n = work_package_number_from_title(title)) {
    return std::string(WORK_PACKAGE_SECTION_KEY_PREFIX) + std::to_string(*n);
  }
  std::string lower = to_lower(title);
  auto has = [&](std::initializer_list<std::string_view> tokens) { return contains_any(lower, tokens); };
  if (starts_with(title, "1.")) return "1.summary";
  if (starts_with(title, "2.1")) return "2.1.context";
  if (starts_with(title, "2.2")) {
    return has({"lopputulo", "tuotok"}) ? "3.outputs" : "2.2.decomposition";
  }
  if (starts_with(title, "2.3")) return "2.3.methods";
  if (starts_with(title, "2.4")) return "2.4.work_packages";
  if (starts_with(title, "3.") || has({"lopputulo", "tuotok", "outputs", "leveranser"})) {
    return "3.outputs";
  }
  if (starts_with(title, "4.") || has({"aikataulu", "schedule", "tidsplan"})) return "4.schedule";
  if (starts_with(title, "5.") || has({"henkil", "resurso", "team", "resource", "resurser"})) {
    return "5.staff";
  }
  if (starts_with(title, "6.") || has({"ohjaus", "raportointi", "laatu", "governance", "kvalitet"})) {
    return "6.governance";
  }
  if (starts_with(title, "7.") || has({"hinta", "price", "pris"})) return "7.price";
  // A last resort: an exact match with the localized canonical title for the language. An empty
  // result means the section has no key and is never pruned.
  for (std::string_view key : CANONICAL_SECTION_KEYS) {
    if (title == normalize_whitespace(localized_section_title(language, key))) return std::string(key);
  }
  return {};
}

std::pair<int, long long> canonical_section_priority(std::string_view raw_title, std::string_view key,
                                                     std::string_view language) {
  // Returns (rank, minus length). Rank 3 is an exact localized title, 2 is a number prefix
  // matching the key or any work-package key, and 1 is a keyword-only match. Within a rank the
  // shorter title, counted in code points, ranks higher. For example, two "2.3" titles of 10 and
  // 25 characters give {2,-10} and {2,-25}, and the first wins.
  std::string title = normalize_whitespace(raw_title);
  long long length = static_cast<long long>(cp_length(title));
  std::string exact = normalize_whitespace(localized_section_title(language, key));
  if (!exact.empty() && title == exact) return {3, -length};
  bool numbered = (key == "3.outputs" && starts_with(title, "3.")) ||
                  (key == "2.2.decomposition" && starts_with(title, "2.2")) ||
                  (key == "2.3.methods" && starts_with(title, "2.3")) ||
                  (key == "2.4.work_packages" && starts_with(title, "2.4")) ||
                  starts_with(key, WORK_PACKAGE_SECTION_KEY_PREFIX);
  return {numbered ? 2 : 1, -length};
}

std::vector<OfferSection> prune_duplicate_canonical_sections(std::vector<OfferSection> sections,
                                                             std::string_view language,
                                                             DuplicateSections policy) {
  std::vector<std::string> keys(sections.size());
  std::map<std::string, std::pair<std::pair<int, long long>, size_t>> best;
  for (size_t i = 0; i < sections.size(); ++i) {
    keys[i] = canonical_section_key(sections[i].title, language);
    if (keys[i].empty()) continue;
    auto priority = canonical_section_priority(sections[i].title, keys[i], language);
    auto it = best.find(keys[i]);
    // The comparison is strict, so when priorities tie, the earliest section in list order keeps
    // the key.
    if (it == best.end() || priority > it->second.first) best[keys[i]] = {priority, i};
  }
  if (policy == DuplicateSections::merge) {
    // Fold each losing section into the winner of its key, in list order, so
    // that no paragraph the reviewer approved disappears.
    std::set<size_t> grown;
    for (size_t i = 0; i < sections.size(); ++i) {
      if (keys[i].empty()) continue;
      size_t winner = best[keys[i]].second;
      if (winner == i) continue;
      OfferSection& target = sections[winner];
      // Only paragraphs and refs not already present in the winner, by exact text, are appended. A
      // winner is marked grown only when it gains a paragraph.
      for (std::string& paragraph : sections[i].paragraphs) {
        if (std::find(target.paragraphs.begin(), target.paragraphs.end(), paragraph) ==
            target.paragraphs.end()) {
          target.paragraphs.push_back(std::move(paragraph));
          grown.insert(winner);
        }
      }
      for (std::string& ref : sections[i].evidence_refs) {
        if (std::find(target.evidence_refs.begin(), target.evidence_refs.end(), ref) ==
            target.evidence_refs.end()) {
          target.evidence_refs.push_back(std::move(ref));
        }
      }
    }
    // Merged outputs sections are varied again, because appended paragraphs may repeat the opening
    // prefix.
    for (size_t index : grown) {
      if (is_outputs_section_title(sections[index].title)) {
        sections[index].paragraphs =
            diversify_output_paragraph_openings(std::move(sections[index].paragraphs));
      }
    }
  }
  std::vector<OfferSection> out;
  out.reserve(sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    // Unkeyed sections and each key's winner are kept in their current order. Under the drop
    // policy, losing sections disappear along with their content.
    if (keys[i].empty() || best[keys[i]].second == i) out.push_back(std::move(sections[i]));
  }
  return out;
}

bool is_outputs_section_title(std::string_view title) {
  // A section counts as outputs when it is numbered "3." and has one of the outputs word stems, or
  // when its normalized lowercase title equals one of the two fixed titles.
  std::string lower = lower_normalized(title);
  if (lower.empty()) return false;
  if (starts_with(lower, "3.") && (contains(lower, "lopputul") || contains(lower, "tuotos"))) return true;
  return lower == "lopputulokset ja tuotokset" || lower == "tavoiteltavat lopputulokset";
}

std::vector<std::string> diversify_output_paragraph_openings(std::vector<std::string> paragraphs) {
  static constexpr std::string_view kPrefix = "Kirjallinen analyysi:";
  static constexpr std::array<std::string_view, 5> kOpenings = {
      "Päätöksenteon kooste:", "Kehittämissuositusten pohja:", "Toimeenpanoa tukeva tulosaineisto:",
      "Raportoinnin lopputulos:", "Jatkokehittämisen tietopohja:"};
  std::vector<size_t> hits;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (starts_with(normalize_whitespace(paragraphs[i]), kPrefix)) hits.push_back(i);
  }
  // The first paragraph with the prefix keeps it, and each later one is rewritten. With a single
  // hit or none, the list is returned untouched.
  if (hits.size() <= 1) return paragraphs;
  // Openings cycle through the five fixed phrases. With hits at paragraphs 0, 2 and 5, paragraph 2
  // gets the first phrase and paragraph 5 the second; a seventh hit would reuse the first.
  // Rewritten paragraphs no longer start with the prefix, so a second pass changes nothing.
  for (size_t k = 0; k + 1 < hits.size(); ++k) {
    std::string text = normalize_whitespace(paragraphs[hits[k + 1]]);
    // The text was normalized before the prefix test, so cutting kPrefix.size() bytes removes
    // exactly the prefix. The rest has its first letter lowercased so it reads on after the new
    // opening.
    std::string rest = trim(std::string_view(text).substr(kPrefix.size()));
    paragraphs[hits[k + 1]] =
        normalize_whitespace(std::string(kOpenings[k % kOpenings.size()]) + " " + lower_first(rest));
  }
  return paragraphs;
}

Json refresh_offer_plan_schedule_fields(const Json& offer_plan, const Json& procurement_brief,
                                        const std::optional<Date>& start_date) {
  // A non-record plan becomes an empty record. A plan with no record packages, or a brief that is
  // not a record, is returned unchanged.
  if (!offer_plan.is_object()) return Json::object();
  const Json& packages = member(offer_plan, "operational_work_packages");
  size_t count = 0;
  if (packages.is_array()) {
    for (const Json& p : packages) count += p.is_object() ? 1 : 0;
  }
  if (count == 0 || !procurement_brief.is_object()) return offer_plan;
  Json plan = offer_plan;
  Json kept = Json::array();
  const ProcurementBrief brief = procurement_brief_from_json(procurement_brief);
  int index = 0;
  for (const Json& p : packages) {
    if (!p.is_object()) continue;
    // Non-record packages are dropped. Each kept package's schedule is rebuilt from its 1-based
    // place among the record packages and their total, so three packages get 1, 2 and 3 of 3.
    Json package = p;
    package["schedule"] = schedule_text_for_package(++index, static_cast<int>(count), brief, start_date);
    kept.push_back(std::move(package));
  }
  plan["operational_work_packages"] = std::move(kept);
  return plan;
}

// ----------------------------------------------------------------- content

bool payload_has_content_sections(const OfferPayload& payload) {
  // Only paragraph text counts, so sections that have titles but only blank paragraphs make this
  // false.
  for (const OfferSection& section : payload.sections) {
    for (const std::string& p : section.paragraphs) {
      if (!normalize_whitespace(p).empty()) return true;
    }
  }
  return false;
}

bool payload_has_content_sections(const Json& payload) {
  const Json& sections = member(payload, "sections");
  if (!sections.is_array()) return false;
  // Non-record section entries give null from member and are skipped like sections without a
  // paragraph list.
  for (const Json& section : sections) {
    const Json& paragraphs = member(section, "paragraphs");
    if (!paragraphs.is_array()) continue;
    for (const Json& p : paragraphs) {
      if (!normalize_whitespace(value_text(p)).empty()) return true;
    }
  }
  return false;
}

// ------------------------------------------------------- notes and warnings

bool is_benign_generation_note(std::string_view note) {
  // Empty notes count as benign. The others are matched as lowercased, normalized text against
  // fixed phrases.
  std::string lower = lower_normalized(note);
  if (lower.empty()) return true;
  return contains(lower, "json korjattiin automaattisesti") ||
         contains(lower, "outline fallback käytössä") ||
         (contains(lower, "outline ") && contains(lower, "osiota jäsentyi")) ||
         contains(lower, "onnistui aiempien virheiden jälkeen");
}

std::vector<std::string> user_visible_generation_notes(const std::vector<std::string>& notes) {
  std::vector<std::string> out;
  for (const std::string& note : notes) {
    // Notes are normalized, and empty or benign ones are dropped; duplicates and order are kept.
    std::string text = normalize_whitespace(note);
    if (!text.empty() && !is_benign_generation_note(text)) out.push_back(std::move(text));
  }
  return out;
}

namespace {

std::vector<std::string> fallback_reasons(const std::vector<std::string>& warnings,
                                          std::string_view summary) {
  static constexpr std::array<std::string_view, 4> kMarks = {
      "fallback-korvaus käytössä", "fallback-tilassa", "käytettiin fallback-sisältöä",
      "luonnos tehtiin fallback-tilassa"};
  std::vector<std::string> reasons;
  for (const std::string& warning : warnings) {
    std::string text = normalize_whitespace(warning);
    if (text.empty()) continue;
    std::string lower = to_lower(text);
    // Warnings about the outline fallback are skipped even when they also contain one of the
    // marks.
    if (contains(lower, "outline fallback käytössä")) continue;
    if (contains_any(lower, kMarks)) reasons.push_back(text);
  }
  // A summary that mentions fallback adds a fixed reason, whatever the warnings say.
  if (contains(lower_normalized(summary), "fallback")) {
    reasons.push_back("Luonnoksen yhteenveto kertoo fallback-tilasta.");
  }
  return dedupe_strings(reasons);
}

}  // namespace

std::vector<std::string> detect_fallback_reasons(const std::vector<std::string>& warnings,
                                                 const OfferPayload& payload) {
  return fallback_reasons(warnings, payload.summary);
}

std::vector<std::string> detect_fallback_reasons(const std::vector<std::string>& warnings,
                                                 const Json& payload) {
  return fallback_reasons(warnings, field_text(payload, "summary"));
}

std::vector<std::string> prune_non_actionable_generation_warnings(
    const std::vector<std::string>& warnings, const Json& /*quality_report*/) {
  static constexpr std::string_view kRecovery = "puuttuvien osioiden palautus:";
  std::vector<std::string> texts;
  for (const std::string& warning : warnings) {
    std::string text = normalize_whitespace(warning);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  auto recovery_done = [&](const std::string& lower) {
    // A recovery warning counts as done only when it starts with the recovery prefix and reports
    // zero remaining.
    return starts_with(lower, kRecovery) && contains(lower, "jäljellä 0");
  };
  bool recovery_complete = false;
  // A full first pass is needed because the completed-recovery warning may come after the draft
  // note it makes obsolete.
  for (const std::string& text : texts) recovery_complete = recovery_complete || recovery_done(to_lower(text));

  std::vector<std::string> kept;
  for (std::string& text : texts) {
    std::string lower = to_lower(text);
    // Dropped warnings are the fixed routine messages, the completed recovery warning itself, and
    // draft notes about still-missing sections, the last only when recovery completed. The
    // remaining warnings keep their order and are not deduplicated.
    bool drop = contains(lower, "täydennysvaihe ei tuottanut käytettävää sisältöä, säilytettiin päädraft") ||
                contains(lower, "kohdennettu täydennys onnistui") || starts_with(lower, "kielipolish ") ||
                starts_with(lower, "kuratoitu lähdekerros lisättiin") ||
                (recovery_complete && starts_with(lower, "draft-vaiheen huomioita:") &&
                 contains(lower, "pyydettyä osiota puuttui edelleen")) ||
                recovery_done(lower);
    if (!drop) kept.push_back(std::move(text));
  }
  return kept;
}

}  // namespace quor
