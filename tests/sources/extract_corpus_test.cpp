// Real documents gathered from public test suites: readable ones give
// sensible text, damaged, encrypted and image-only ones give empty text, and
// none of them crashes a reader.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "offer/sources/extract.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

const fs::path CORPUS = "../shared/corpus/office";

struct CorpusCase {
  const char* file;
  // Text the result must contain; "" means the result must be empty;
  // nullptr means any result will do.
  const char* expected;
};

constexpr CorpusCase CASES[] = {
    {"docx_tables.docx", "Lebron James\nBasketball"},
    {"docx_table_header_rowspan.docx", "A\nB\nC"},
    {"docx_footnotes.docx", "A footnote"},
    {"docx_track_changes_deletion.docx", "This is a text with a deletion."},
    {"docx_track_changes_insertion.docx", "two exciting insertions"},
    {"docx_text_box.docx", "Datum plane"},
    {"docx_header_footer_unicode.docx", "EUR - €"},
    {"docx_unicode_cjk_euro.docx", "Hello, 世界. This costs €10."},
    {"docx_sdt_content_controls.docx", "col1 content"},
    {"docx_alternate_document_path.docx", "This is italic, bold"},
    {"docx_strict_ooxml.docx", "Test"},
    {"docx_utf8_bom.docx", "This XML has a byte order mark."},
    {"docx_comments.docx", "I want some text to have a comment on it."},
    {"docx_encrypted_password_is_pass.docx", ""},
    {"corrupt_docx_truncated_zip.docx", ""},
    {"corrupt_docx_opc_bad_part_name.docx", nullptr},
    {"pptx_basic.pptx", "Everworker venn diagram"},
    {"pptx_table_cells.pptx", "merged cell"},
    {"pptx_japanese.pptx", "ゾルゲと尾崎、淡々と最期"},
    {"pptx_speaker_notes.pptx", ""},  // the text is in the notes only
    {"pptx_group_shapes.pptx", nullptr},
    {"pptx_smartart.pptx", nullptr},
    {"corrupt_pptx_missing_rels_target.pptx", nullptr},
    {"xlsx_10_sheets.xlsx", "Prime | 0.032500"},
    {"xlsx_16_sheets.xlsx", "10A | 10B | 10C | 10D"},
    {"xlsx_hidden_sheets_and_chartsheet.xlsx", "1 | 2\n3 | 4"},
    {"xlsx_inline_strings.xlsx", "12 | A | 1st Inline String | 12"},
    {"xlsx_inline_str_cdata.xlsx", "Hello CDATA | World"},
    {"xlsx_no_shared_string_table.xlsx", "38819 | 123"},
    {"xlsx_richtext_namespaced.xlsx", "shared string"},
    {"xlsx_strict_ooxml.xlsx", "test | 1"},
    {"xlsx_unicode_sheet_name.xlsx", "1\n2\n3"},
    {"xlsx_encrypted_password.xlsx", ""},
    {"corrupt_xlsx_empty_zip.xlsx", ""},
    {"rtf_accent_hex_escapes.rtf", "le café où on ne fume pas"},
    {"rtf_unicode_u_escapes.rtf", "“hi”‘hi’"},
    {"rtf_footnote.rtf", "amply annotated. It was"},
    {"rtf_table_simple.rtf", "E \tF \tG \tH"},
    {"rtf_table_nested.rtf", "Outside table"},
    {"rtf_word_headings.rtf", "Heading 1\nHeading 2"},
    {"rtf_word_list_complex.rtf", "Out of list!"},
    {"pdf_text_minimal.pdf", "Hello"},
    {"pdf_text_multilang.pdf", "Привет, мир"},
    {"pdf_text_japanese.pdf", "わたくしといふ現象は"},
    {"pdf_encrypted_r4_owner_password_only.pdf", "pdf encryption test"},
    {"pdf_encrypted_r6_empty_user_password.pdf", "pdf encryption test"},
    {"pdf_encrypted_aes256_user_password.pdf", ""},
    {"pdf_encrypted_rc4_40_user_password.pdf", ""},
    {"pdf_scanned_no_text_layer_book_page.pdf", ""},
    {"pdf_scanned_no_text_layer_two_columns.pdf", ""},
    {"corrupt_pdf_header_and_eof_only.pdf", ""},
    {"corrupt_pdf_damaged.pdf", "Beautiful is better than ugly."},
};

TEST(ExtractCorpus, RealOfficeDocuments) {
  if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
  for (const CorpusCase& c : CASES) {
    fs::path file = CORPUS / c.file;
    if (!fs::exists(file)) continue;
    std::string text = extract_text(file.string());
    if (!c.expected) continue;
    if (*c.expected == '\0') {
      EXPECT_EQ(text, "") << c.file;
    } else {
      EXPECT_NE(text.find(c.expected), std::string::npos) << c.file << ":\n" << text;
    }
  }
}

TEST(ExtractCorpus, RealTenderDocuments) {
  const fs::path tenders = "../shared/corpus/tenders";
  if (!fs::is_directory(tenders)) GTEST_SKIP() << "no corpus at " << tenders;
  size_t documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tenders)) {
    if (!entry.is_regular_file() || entry.path().filename() == "SOURCES.md") continue;
    ++documents;
    std::string text = extract_text(entry.path().string());
    EXPECT_GT(text.size(), 200u) << entry.path();
  }
  EXPECT_GT(documents, 0u);
}

// Inputs found by fuzzing that once kept a reader busy without end: each is
// read or refused at once. A regression fails here after a few seconds
// instead of hanging the test run.
TEST(ExtractCorpus, HostileInputsFinish) {
  const fs::path hostile = "../shared/corpus/hostile";
  if (!fs::is_directory(hostile)) GTEST_SKIP() << "no corpus at " << hostile;
  for (const auto& entry : fs::directory_iterator(hostile)) {
    if (entry.path().filename() == "SOURCES.md") continue;
    std::string file = entry.path().string();
    // A detached reader: a hanging one must not hold the test up.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([file, finished] {
      extract_text(file);
      finished->set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << file;
  }
}

}  // namespace
}  // namespace quor
