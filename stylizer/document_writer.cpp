/*
 * Builds house-style DOCX files from one common base. start_house_document creates an empty
 * document with set margins, the house font on the Normal style and, when a PNG logo can be read,
 * the logo in the first section header. generate_docx writes a generated document as a title, a
 * summary and sections, where each paragraph opens with its first sentence in the medium font.
 * generate_stylized_docx writes lines that already carry heading levels, block by block, with a
 * page break between blocks. Both writers report init and save failures as error text in the
 * result, not as exceptions.
 */
#include "stylizer/document_writer.h"

#include <fstream>
#include <sstream>

#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "stylizer/source_text.h"
#include "stylizer/stylizer_settings.h"

namespace quor {
namespace {

constexpr double LINE_SPACING = 1.2;

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The logo is skipped without notice if the file, its bytes, its PNG size, a section or a header
// is missing. The width is fixed and the height keeps the aspect ratio: a 400 by 100 image becomes
// a quarter as tall as it is wide. The first existing header paragraph is reused, or a new one is
// appended.
void add_logo(DocxDocument& doc, const std::filesystem::path& resources_dir) {
  std::filesystem::path logo = resources_dir / "logos" / std::string(LOGO_FILE_NAME);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(logo, ec)) return;
  auto bytes = read_file_bytes(logo);
  if (!bytes) return;
  auto size = png_size(*bytes);
  if (!size || size->first <= 0) return;
  std::vector<Section> sections = document_sections(doc);
  if (sections.empty()) return;
  pugi::xml_node header = section_header(doc, sections.front());
  if (!header) header = add_section_header(doc, sections.front());
  if (!header) return;
  std::vector<Paragraph> paragraphs = child_paragraphs(header);
  Paragraph p = paragraphs.empty() ? Paragraph{header.append_child("w:p")} : paragraphs.front();
  set_paragraph_spacing(p, std::nullopt, 18.0);
  long long width = static_cast<long long>(1.5 * EMU_PER_INCH);
  long long height = width * size->second / size->first;
  add_picture(doc, add_run(p), *bytes, width, height);
}

Paragraph body_paragraph(DocxDocument& doc) {
  Paragraph p = add_paragraph(doc, "", "Normal");
  set_paragraph_line_spacing(p, LINE_SPACING);
  return p;
}

// Invalid XML characters are stripped before the run is added. Bold and colour are set only when
// given.
void add_styled_run(Paragraph p, std::string_view text, std::string_view font, double size, bool bold = false,
                    std::optional<std::string> color = std::nullopt) {
  Run r = add_run(p, strip_invalid_xml_chars(text));
  RunFont f;
  f.name = std::string(font);
  f.size_pt = size;
  if (bold) f.bold = true;
  f.color = std::move(color);
  set_run_font(r, f);
}

// Decodes to code points, so a multibyte first letter is also uppercased. Only the first code
// point changes.
std::string upper_first_letter(std::string_view text) {
  std::u32string u = to_u32(text);
  if (!u.empty()) u[0] = to_upper_cp(u[0]);
  return to_utf8(u);
}

std::filesystem::path save_target(const std::filesystem::path& run_dir, const std::string& name) {
  return run_dir / name;
}

}  // namespace

// The margins are in twips: 1.6 inch at the top and 0.6 inch for the header, applied to every
// section.
std::unique_ptr<DocxDocument> start_house_document(const std::filesystem::path& resources_dir) {
  std::unique_ptr<DocxDocument> doc = DocxDocument::create_empty();
  if (!doc) return nullptr;
  for (Section s : document_sections(*doc)) {
    set_section_margin(s, "top", static_cast<int>(1.6 * TWIPS_PER_INCH));
    set_section_margin(s, "header", static_cast<int>(0.6 * TWIPS_PER_INCH));
  }
  RunFont normal;
  normal.name = std::string(HOUSE_FONT);
  normal.size_pt = 10;
  normal.bold = false;
  set_style_font(*doc, "Normal", normal);
  try {
    add_logo(*doc, resources_dir);
  } catch (...) {
    // The logo is decoration; the document goes on without it.
  }
  return doc;
}

// Paragraphs are normalized and blank ones dropped; the kept list is returned when it is empty or
// already long enough. Otherwise the result is built from the first kept paragraph alone. Five
// sentences split into two and three; a single sentence is returned twice.
std::vector<std::string> ensure_min_paragraphs(const std::vector<std::string>& paragraphs, size_t minimum) {
  std::vector<std::string> kept;
  for (const std::string& p : paragraphs) {
    std::string n = normalize_point_rationale_paragraph(p);
    if (!trim(n).empty()) kept.push_back(n);
  }
  if (kept.empty() || kept.size() >= minimum) return kept;
  std::vector<std::string> sentences = stylizer_split_sentences(kept.front());
  if (sentences.size() >= 2) {
    size_t half = std::max<size_t>(1, sentences.size() / 2);
    std::string first, second;
    for (size_t i = 0; i < sentences.size(); ++i) {
      std::string& target = i < half ? first : second;
      if (!target.empty()) target += ' ';
      target += sentences[i];
    }
    return {first, second};
  }
  return {kept.front(), kept.front()};
}

// Example: four paragraphs with 100 words in total average 25 words, which is within the 28-word
// limit, so the memo counts as short.
bool is_short_memo_with_short_paragraphs(const GeneratedDocument& doc, std::string_view output_kind) {
  if (output_kind != "memo") return false;
  size_t count = 0, words = 0;
  for (const GeneratedSection& s : doc.sections) {
    for (const std::string& p : s.paragraphs) {
      std::string n = normalize_point_rationale_paragraph(p);
      if (trim(n).empty()) continue;
      ++count;
      words += count_words(n);
    }
  }
  if (count < 1 || count > 8) return false;
  return static_cast<double>(words) / count <= 28.0;
}

DocxWriteResult generate_docx(const std::filesystem::path& run_dir, const GeneratedDocument& document,
                              std::string_view output_kind, const std::filesystem::path& resources_dir) {
  std::unique_ptr<DocxDocument> doc;
  try {
    doc = start_house_document(resources_dir);
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("DOCX-alustus epäonnistui: ") + e.what()};
  }
  if (!doc) return {std::nullopt, "DOCX-alustus epäonnistui: empty document"};

  // A blank title is replaced by the fallback. The title is uppercased and written bold, in the
  // accent colour, at 13 pt.
  std::string title = trim(document.title).empty() ? std::string(STYLIZER_FALLBACK_TITLE) : document.title;
  Paragraph title_p = body_paragraph(*doc);
  add_styled_run(title_p, to_upper(title), HOUSE_FONT_BOLD, 13, true, std::string(HOUSE_ACCENT_COLOR));

  std::string summary = normalize_point_rationale_paragraph(document.summary);
  if (!trim(summary).empty()) {
    Paragraph p = body_paragraph(*doc);
    add_styled_run(p, summary, HOUSE_FONT, 10);
  }
  const bool short_memo = is_short_memo_with_short_paragraphs(document, output_kind);
  for (const GeneratedSection& section : document.sections) {
    std::string heading = trim(section.title).empty() ? "Osio" : upper_first_letter(trim(section.title));
    Paragraph h = body_paragraph(*doc);
    add_styled_run(h, heading, HOUSE_FONT_MEDIUM, 11);
    for (const std::string& paragraph : ensure_min_paragraphs(section.paragraphs)) {
      Paragraph p = body_paragraph(*doc);
      // Short memos get each paragraph as one plain run. In other documents the first sentence is
      // set in the medium font and the rest follows in the same paragraph. If no sentences are
      // found, the paragraph stays empty.
      if (short_memo) {
        add_styled_run(p, paragraph, HOUSE_FONT, 10);
        continue;
      }
      std::vector<std::string> sentences = stylizer_split_sentences(paragraph);
      if (sentences.empty()) continue;
      add_styled_run(p, sentences.front(), HOUSE_FONT_MEDIUM, 10);
      std::string rest;
      for (size_t i = 1; i < sentences.size(); ++i) {
        if (!rest.empty()) rest += ' ';
        rest += sentences[i];
      }
      if (!rest.empty()) add_styled_run(p, " " + rest, HOUSE_FONT, 10);
    }
  }
  // The file name is made from the output kind and the current time stamp.
  std::string name = "stylvane_" + std::string(output_kind) + "_" + now_stamp() + ".docx";
  std::filesystem::path target = save_target(run_dir, name);
  std::string error = doc->save(target);
  if (!error.empty()) return {std::nullopt, "DOCX tallennus epäonnistui: " + error};
  return {target.string(), std::nullopt};
}

DocxWriteResult generate_stylized_docx(const std::filesystem::path& run_dir,
                                       const std::vector<std::vector<StyledLine>>& blocks, std::string_view stamp,
                                       const std::filesystem::path& resources_dir) {
  std::unique_ptr<DocxDocument> doc;
  try {
    doc = start_house_document(resources_dir);
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("DOCX init failed: ") + e.what()};
  }
  if (!doc) return {std::nullopt, "DOCX init failed: empty document"};
  bool written = false;
  // A block with no visible text is skipped and gets no page break. A break goes before every
  // written block except the first.
  for (const std::vector<StyledLine>& block : blocks) {
    bool has_text = false;
    for (const StyledLine& l : block) has_text = has_text || !trim(l.text).empty();
    if (!has_text) continue;
    if (written) {
      Paragraph br = add_paragraph(*doc, "", "Normal");
      add_break(add_run(br), "page");
    }
    written = true;
    for (const StyledLine& line : block) {
      Paragraph p = body_paragraph(*doc);
      // The paragraph is added before this check, so an empty line still leaves an empty paragraph
      // behind as spacing.
      if (line.text.empty()) continue;
      if (line.level == 1) {
        add_styled_run(p, line.text, HOUSE_FONT_BOLD, 13, true, std::string(HOUSE_ACCENT_COLOR));
      } else if (line.level == 2 || line.level == 3) {
        add_styled_run(p, line.text, HOUSE_FONT_MEDIUM, 11);
      } else {
        add_styled_run(p, line.text, HOUSE_FONT, 10);
      }
    }
  }
  // A document with no written block gets a placeholder paragraph instead of an empty body.
  if (!written) {
    Paragraph p = body_paragraph(*doc);
    add_styled_run(p, "Aineistosta ei löytynyt tekstisisältöä.", HOUSE_FONT, 10);
  }
  std::string name = "stylvane_stylized_" + std::string(stamp) + ".docx";
  std::filesystem::path target = save_target(run_dir, name);
  std::string error = doc->save(target);
  if (!error.empty()) return {std::nullopt, "DOCX save failed: " + error};
  return {target.string(), std::nullopt};
}

}  // namespace quor
