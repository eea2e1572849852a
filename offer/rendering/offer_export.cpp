#include "offer/rendering/offer_export.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "offer/composition/offer_payload.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/rendering/cover_page.h"
#include "offer/rendering/docx_document.h"
#include "offer/rendering/firm_identity.h"
#include "offer/rendering/front_matter.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/rendering/gantt_table.h"
#include "offer/rendering/page_header_footer.h"
#include "offer/rendering/work_package_budget.h"
#include "offer/rendering/work_package_sections.h"
#include "offer/rendering/work_package_tables.h"
#include "offer/rendering/work_plan_page_validation.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/extract.h"
#include "offer/sources/languages.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

constexpr const char* OFFER_FILE_PREFIX = "quor-sales_offer_";
constexpr const char* VALIDATION_FILE = "work_plan_page_validation.json";

OfferExportResult failure(std::string message) {
  OfferExportResult result;
  result.error = std::move(message);
  return result;
}

// One lock per run folder: exports of the same run run one after another,
// so they never share the cover picture, the patch file or a file name.
std::mutex& run_export_mutex(const std::filesystem::path& run_dir) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::error_code ec;
  std::string key = std::filesystem::weakly_canonical(run_dir, ec).string();
  if (ec || key.empty()) key = run_dir.lexically_normal().string();
  std::lock_guard lock(table_mutex);
  auto& slot = table[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// "quor-sales_offer_<stamp>.docx", or with "_2", "_3" ... when an earlier
// export of the same second already holds the name.
std::filesystem::path offer_file_path(const std::filesystem::path& run_dir) {
  std::string stem = OFFER_FILE_PREFIX + now_stamp();
  std::error_code ec;
  std::filesystem::path path = run_dir / (stem + ".docx");
  for (int n = 2; std::filesystem::exists(path, ec); ++n) path = run_dir / (stem + "_" + std::to_string(n) + ".docx");
  return path;
}

// The payload as the export reads it: normalized once more, so that an
// edited draft is rendered in its canonical form. The work-plan page limit
// that the draft carries (top level and in document_meta) is attached again,
// as the draft orchestration does after its own normalizations.
Json export_payload(const Json& payload) {
  Json out = to_json(normalize_offer_payload(payload, EXPORT_FALLBACK_TITLE));
  if (!payload.is_object()) return out;
  if (payload.contains("work_plan_page_limit") && payload["work_plan_page_limit"].is_number())
    out["work_plan_page_limit"] = payload["work_plan_page_limit"];
  const Json& meta = json_object(payload, "document_meta");
  if (meta.contains("work_plan_page_limit") && meta["work_plan_page_limit"].is_number() &&
      out["document_meta"].is_object())
    out["document_meta"]["work_plan_page_limit"] = meta["work_plan_page_limit"];
  return out;
}

// First sentence of the first paragraph, and what remains.
std::pair<std::string, std::vector<std::string>> split_section_ingress(const std::vector<std::string>& paragraphs) {
  std::vector<std::string> cleaned;
  for (const std::string& p : paragraphs) {
    std::string text = normalize_whitespace(p);
    if (!text.empty()) cleaned.push_back(std::move(text));
  }
  if (cleaned.empty()) return {"", {}};
  std::vector<std::string> sentences = split_sentences(cleaned.front());
  std::string ingress = sentences.empty() ? cleaned.front() : sentences.front();
  std::vector<std::string> rest;
  std::string remainder;
  for (size_t i = 1; i < sentences.size(); ++i) remainder += (remainder.empty() ? "" : " ") + sentences[i];
  if (!remainder.empty()) rest.push_back(remainder);
  rest.insert(rest.end(), cleaned.begin() + 1, cleaned.end());
  return {ingress, rest};
}

std::string total_sentence_prefix(const std::string& language) {
  if (language == "en") return "The total price of the offer is ";
  if (language == "sv") return "Anbudets totalpris ar ";
  return "Tarjouksen kokonaishinta on ";
}

bool stands_before(DocxDocument& doc, pugi::xml_node first, pugi::xml_node second) {
  for (pugi::xml_node c : body_children(doc)) {
    if (c == first) return true;
    if (c == second) return false;
  }
  return false;
}

// Deletes the top-level paragraphs from start up to (not including) anchor.
void delete_sample_content(DocxDocument& doc, Paragraph start, Paragraph anchor) {
  for (pugi::xml_node c = start.node; c && c != anchor.node;) {
    pugi::xml_node next = c.next_sibling();
    if (is_paragraph(c)) delete_node(c);
    c = next;
  }
}

void render_price_block(DocxDocument& doc, pugi::xml_node anchor, const Json& payload, const std::string& language,
                        const std::string& body_style) {
  const LocalizedFixedTexts& texts = localized_fixed_texts(language);
  insert_offer_paragraph_before(doc, anchor, texts.price_intro, ParagraphKind::ingress, body_style);
  insert_offer_paragraph_before(doc, anchor, texts.pricing_basis, ParagraphKind::body, body_style);
  // Without a known total the sentence is left out rather than printed
  // without an amount.
  if (std::optional<double> total = effective_total_price_amount(payload)) {
    insert_offer_paragraph_before(doc, anchor, total_sentence_prefix(language) + format_euro_amount(total) + ".",
                                  ParagraphKind::body, body_style);
  }
  std::string cap_note = pricing_cap_note(payload);
  if (!normalize_whitespace(cap_note).empty())
    insert_offer_paragraph_before(doc, anchor, cap_note, ParagraphKind::body, body_style);
  render_budget_table(doc, anchor, payload, body_style);
  insert_offer_paragraph_before(doc, anchor, texts.commitment, ParagraphKind::body, body_style);
}

struct ExportValues {
  std::string title;
  std::string client_name;
  std::string document_date;
  std::string valid_until;
  std::string language;
  std::optional<int> page_limit;
  std::string layout_mode;
};

ExportValues gather_values(const Json& payload, const Json& original) {
  const Json& meta = json_object(payload, "document_meta");
  ExportValues v;
  v.title = normalize_whitespace(json_text(meta, "procurement_title"));
  if (v.title.empty()) v.title = normalize_whitespace(json_text(payload, "title"));
  if (v.title.empty()) v.title = "Tarjous";
  v.client_name = normalize_whitespace(json_text(meta, "client_name"));
  v.document_date = normalize_whitespace(json_text(meta, "document_date"));
  v.valid_until = normalize_whitespace(json_text(meta, "valid_until"));
  // The normalized payload no longer carries the top-level language.
  v.language = json_text(meta, "language").empty() ? document_language(original) : document_language(payload);
  v.page_limit = work_plan_page_limit_from_payload(payload);
  v.layout_mode = work_plan_layout_mode(payload);
  return v;
}

ReplacementMap export_replacements(const ExportValues& v) {
  return {
      {"Tarjouksen otsikko tässä", v.title},
      {"[[HINTA_YHTEENSA]]", ""},
      {"[[HINNOITTELURAKENNE]]", ""},
      {"[[KAUPALLISET_EHDOT]]", ""},
      {"Asiakkaan nimi", v.client_name.empty() ? "Asiakkaan nimi" : v.client_name},
      {"15.5.2020", v.document_date.empty() ? "15.5.2020" : v.document_date},
      {"15.8.2020", v.valid_until.empty() ? "15.8.2020" : v.valid_until},
      {"nimi, puhelin email", "Zentrel Group, " + std::string(FIRM_CONTACT_EMAIL)},
  };
}

// Styles of the chapter titles: top-level ones keep the display look in a
// first-level heading style, subsections take the second-level one. The
// paragraphs carry their outline level themselves too, so that a reader's
// navigation and a generated table of contents see the chapters whatever
// the template's styles say.
struct HeadingStyles {
  std::string chapter;
  std::string subsection;
};

void render_sections(DocxDocument& doc, Paragraph anchor, const Json& payload, const ExportValues& v,
                     const std::string& body_style, const HeadingStyles& headings) {
  const std::vector<WorkPackageSectionEntry> packages = collect_work_package_sections(payload);
  pugi::xml_node at = anchor.node;
  bool gantt_placed = false;
  bool packages_rendered = false;
  for (const Json& section : json_array(payload, "sections")) {
    std::string heading = normalize_whitespace(json_text(section, "title"));
    if (heading.empty()) heading = "Osio";
    if (is_work_package_offer_title(heading)) continue;
    bool top_level = is_top_level_offer_title(heading);
    Paragraph title =
        top_level ? insert_offer_paragraph_before(doc, at, heading, ParagraphKind::display_heading, headings.chapter)
                  : insert_offer_paragraph_before(doc, at, heading, ParagraphKind::sub_heading, headings.subsection);
    set_paragraph_outline_level(title, top_level ? 0 : 1);

    std::vector<std::string> paragraphs = section_paragraph_texts(section);
    if (starts_with(heading, "2."))
      paragraphs = compact_export_work_plan_section_paragraphs(heading, paragraphs, v.page_limit);
    if (starts_with(heading, "7.")) {
      render_price_block(doc, at, payload, v.language, body_style);
      paragraphs = filter_price_section_paragraphs(paragraphs);
    } else if (top_level) {
      auto [ingress, rest] = split_section_ingress(paragraphs);
      if (!ingress.empty()) insert_offer_paragraph_before(doc, at, ingress, ParagraphKind::ingress, body_style);
      paragraphs = std::move(rest);
    }
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      if (normalize_whitespace(paragraphs[i]).empty()) continue;
      insert_offer_paragraph_before(doc, at, paragraphs[i], ParagraphKind::body, body_style);
      if (i == 0 && starts_with(heading, "4.") && !gantt_placed) {
        render_gantt_table(doc, at, payload, body_style);
        gantt_placed = true;
      }
    }
    if (starts_with(heading, "2.4") && !packages.empty() && !packages_rendered) {
      if (v.layout_mode == "compact" || v.layout_mode == "ultra_compact") {
        render_compact_work_package_table(doc, at, packages, payload, body_style);
      } else {
        for (const WorkPackageSectionEntry& entry : packages) render_work_package_table(doc, at, entry, body_style);
      }
      packages_rendered = true;
    }
  }
}

Json run_page_validation(const std::filesystem::path& path, const Json& payload, const std::filesystem::path& run_dir) {
  try {
    Json record = validate_work_plan_docx_page_limit(path, payload, run_dir);
    if (record.is_object() && record.contains("status")) return record;
    throw std::runtime_error("page-limit check returned no record");
  } catch (const std::exception& e) {
    return Json{{"status", "skipped"}, {"reason", "validation_exception"}, {"message", normalize_whitespace(e.what())}};
  }
}

}  // namespace

OfferExportResult generate_offer_docx(const std::filesystem::path& run_dir, const Json& payload) {
  return generate_offer_docx_with_template(run_dir, payload, settings().template_path);
}

namespace {

enum class CoverKind { picture, table };

OfferExportResult export_offer(const std::filesystem::path& run_dir, const Json& payload_in,
                               const std::filesystem::path& template_path, CoverKind cover_kind) {
  // The picture's thread starts at once and loads its fonts while the
  // template is read; it draws from the payload's head while the whole
  // payload is normalized and the body built.
  std::optional<PendingCoverPicture> picture;
  if (cover_kind == CoverKind::picture) picture = prepare_cover_picture(run_dir);
  TemplateCheck check = template_has_required_placeholders(template_path);
  if (!check.ok) {
    std::string missing;
    for (const std::string& m : check.missing) missing += (missing.empty() ? "" : ", ") + m;
    return failure(EXPORT_ERROR_MISSING_PLACEHOLDERS + missing);
  }
  std::string open_error;
  std::unique_ptr<DocxDocument> doc = DocxDocument::open(template_path, &open_error);
  if (!doc) return failure(EXPORT_ERROR_TEMPLATE_OPEN + open_error);
  if (picture) start_cover_picture(*picture, *doc, to_json(normalize_offer_head(payload_in, EXPORT_FALLBACK_TITLE)));
  Json payload = export_payload(payload_in);
  if (!payload_has_content_sections(payload)) {
    if (picture) abandon_cover_picture(*picture);
    return failure(EXPORT_ERROR_NO_CONTENT);
  }

  std::string body_style = get_style_name(*doc, {"Normal", "Body Text", "Body Text (Body Styles)"}, "Normal");
  HeadingStyles headings;
  headings.chapter = get_style_name(*doc, {"Chapter Title", "Heading 1", "heading 1", "Otsikko 1"}, body_style);
  headings.subsection =
      get_style_name(*doc, {"Heading 2", "Level 2 Headings (Headings)", "heading 2", "Otsikko 2", "Normal"}, body_style);
  ExportValues values = gather_values(payload, payload_in);

  Paragraph anchor = find_body_paragraph(*doc, [](const std::string& text) {
    return text == "Hinta" || contains(text, "[[HINTA_YHTEENSA]]");
  });
  Paragraph sample_start =
      find_body_paragraph(*doc, [](const std::string& text) { return starts_with(to_lower(text), "1 otsikko"); });
  if (anchor && sample_start && stands_before(*doc, sample_start.node, anchor.node))
    delete_sample_content(*doc, sample_start, anchor);

  // The header's title and the footer's client fitted to their lines
  // before the plain replacement fills the other fields.
  fit_page_header_footer_texts(*doc, values.title, values.client_name);
  ReplacementMap replacements = export_replacements(values);
  replace_text_everywhere(*doc, replacements);

  Paragraph cover;
  if (picture) {
    cover = place_cover_picture(*doc, *picture);
  } else {
    rebuild_offer_cover_legacy(*doc, payload);
  }
  rebuild_offer_front_matter(*doc, payload, anchor, body_style, cover);
  render_sections(*doc, anchor, payload, values, body_style, headings);
  remove_placeholder_paragraphs(*doc);

  std::error_code ec;
  std::filesystem::create_directories(run_dir, ec);
  std::filesystem::path path = offer_file_path(run_dir);
  // Text the paragraph walk cannot reach (text boxes, nested tables, other
  // headers) and the cover dates, patched in the serialized parts; the file
  // is written once.
  std::vector<ZipEntry> entries = doc->entries();
  doc.reset();
  patch_docx_entries_text(entries, replacements);
  patch_docx_entries_cover_dates(entries, {{"Päivämäärä:", values.document_date}, {"Voimassa:", values.valid_until}});
  // No picture could be drawn: the document is built again around the
  // table cover (the edits above cannot be undone in place).
  if (picture && !finish_cover_picture(entries, *picture))
    return export_offer(run_dir, payload_in, template_path, CoverKind::table);
  std::string save_error = write_zip_entries(path, entries);
  if (!save_error.empty()) return failure(EXPORT_ERROR_SAVE + save_error);

  Json record = run_page_validation(path, payload, run_dir);
  // Made again by every export, like the cover picture.
  write_file_replacing(run_dir / VALIDATION_FILE, dump_json(record, 2));
  if (json_text(record, "status") == "failed") {
    std::string message = json_text(record, "message");
    return failure(message.empty() ? EXPORT_ERROR_PAGE_LIMIT : message);
  }
  OfferExportResult result;
  result.path = path.string();
  return result;
}

}  // namespace

OfferExportResult generate_offer_docx_with_template(const std::filesystem::path& run_dir, const Json& payload_in,
                                                    const std::filesystem::path& template_path) {
  std::lock_guard run_lock(run_export_mutex(run_dir));
  return export_offer(run_dir, payload_in, template_path, CoverKind::picture);
}

TemplateCheck template_has_required_placeholders(const std::filesystem::path& template_path) {
  // The main part's text: every paragraph at any depth, one line each, so a
  // placeholder split over runs is still found.
  std::string text = extract_docx_text(template_path.string());
  TemplateCheck check;
  for (const auto& [key, placeholder] : REQUIRED_PRICING_KEYS)
    if (!contains(text, placeholder)) check.missing.emplace_back(placeholder);
  check.ok = check.missing.empty();
  return check;
}

Json offer_export_manifest_record(const std::string& run_id, const std::string& docx_path,
                                  const std::string& template_path, const std::string& template_variant,
                                  const std::string& api_variant, const Json& work_plan_page_validation) {
  Json record = {
      {"ok", true},
      {"run_id", run_id},
      {"exported_at", iso_now()},
      {"docx_path", docx_path},
      {"template_path", template_path},
      {"template_variant", template_variant.empty() ? "default" : template_variant},
  };
  if (!api_variant.empty()) record["api_variant"] = api_variant;
  if (work_plan_page_validation.is_object() && !work_plan_page_validation.empty())
    record["work_plan_page_validation"] = work_plan_page_validation;
  return record;
}

}  // namespace quor
