#include "offer/frame/document_export.h"

#include <zip.h>

#include <memory>
#include <pugixml.hpp>

#include "offer/sources/settings.h"
#include "offer/sources/unicode.h"

namespace quor {

DocxExport export_offer_docx(const std::filesystem::path&, const Json&) {
  // The document renderer is not linked in yet: no document, no error text.
  return {};
}

namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

std::string read_entry(zip_t* archive, zip_int64_t index) {
  zip_stat_t st;
  if (zip_stat_index(archive, index, 0, &st) != 0) return {};
  zip_file_t* f = zip_fopen_index(archive, index, 0);
  if (!f) return {};
  std::string out;
  char buf[65536];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  return out;
}

// The text of every w:t element of a part, joined without separators, so a
// placeholder split over several runs is still found.
std::string part_text(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return {};
  std::string text;
  for (pugi::xpath_node node : doc.select_nodes("//*[local-name()='t']")) text += node.node().text().get();
  return text;
}

bool is_text_part(const std::string& name) {
  if (!starts_with(name, "word/") || !ends_with(name, ".xml")) return false;
  std::string leaf = name.substr(5);
  return leaf == "document.xml" || starts_with(leaf, "header") || starts_with(leaf, "footer");
}

}  // namespace

TemplateCheck check_template_placeholders(const std::filesystem::path& template_path) {
  TemplateCheck out;
  std::error_code ec;
  out.exists = std::filesystem::is_regular_file(template_path, ec);
  if (!out.exists) return out;
  std::string text;
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(template_path.c_str(), ZIP_RDONLY, &err));
  if (archive) {
    zip_int64_t n = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* name = zip_get_name(archive.get(), i, 0);
      if (name && is_text_part(name)) text += part_text(read_entry(archive.get(), i)) + "\n";
    }
  }
  for (const auto& [key, placeholder] : REQUIRED_PRICING_KEYS) {
    if (!contains(text, placeholder)) out.missing_placeholders.emplace_back(placeholder);
  }
  return out;
}

}  // namespace quor
