// Starts the real stylvane_api program on a free loopback port with its own
// resources and data folders, and checks its documents with python-docx and
// LibreOffice.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/service_process.h"

namespace quor {

// The stylizer with the resources the build lays down (logos included), its
// data under root/data and model calls going to a closed loopback port.
class StylizerServiceProcess : public test::ServiceProcess {
 public:
  explicit StylizerServiceProcess(const std::filesystem::path& root)
      : test::ServiceProcess({"apps/stylvane_api",
                              "Stylvane API running on http://127.0.0.1:",
                              {"STYLVANE_HOST", "STYLVANE_CA_BUNDLE"},
                              120,
                              "docs/stylizer_openapi.json"},
                             root,
                             {{"STYLVANE_RESOURCES_DIR", std::string(QUOR_BINARY_DIR) + "/resources"},
                              {"STYLVANE_DATA_DIR", (root / "data").string()},
                              {"STYLVANE_PORT", "0"},
                              {"STYLVANE_OPENAI_BASE_URL", "http://127.0.0.1:9"}}) {}
};

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline int run_shell(const std::string& command) { return std::system(command.c_str()); }

// The system interpreter that has python-docx ("" when none).
inline std::string python_with_docx() {
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (run_shell(std::string(candidate) + " -c 'import docx' >/dev/null 2>&1") == 0) return candidate;
  }
  return "";
}

// The body paragraph texts python-docx reads, one per line; nullopt when it
// cannot open the file.
inline std::optional<std::string> python_docx_text(const std::string& python, const std::filesystem::path& docx,
                                                   const std::filesystem::path& work) {
  std::filesystem::path script = work / "read_docx.py";
  std::filesystem::path out = work / "python_docx.txt";
  std::ofstream(script) << "import docx,sys\n"
                           "d = docx.Document(sys.argv[1])\n"
                           "open(sys.argv[2], 'w', encoding='utf-8').write('\\n'.join(p.text for p in d.paragraphs))\n";
  if (run_shell(python + " '" + script.string() + "' '" + docx.string() + "' '" + out.string() + "'") != 0) {
    return std::nullopt;
  }
  return read_whole_file(out);
}

// Converts the documents to PDF with LibreOffice in one call; the text of
// each PDF (pdftotext), in order; nullopt for a file that did not convert.
inline std::vector<std::optional<std::string>> libreoffice_texts(const std::vector<std::filesystem::path>& docs,
                                                                 const std::filesystem::path& work) {
  std::filesystem::path out = work / "pdf";
  std::filesystem::create_directories(out);
  std::string files;
  for (const auto& d : docs) files += " '" + d.string() + "'";
  run_shell("cd '" + work.string() + "' && timeout 300 soffice -env:UserInstallation=file://" +
            (work / "lo_profile").string() + " --headless --convert-to pdf --outdir '" + out.string() + "'" + files +
            " >/dev/null 2>&1");
  std::vector<std::optional<std::string>> texts;
  for (const auto& d : docs) {
    std::filesystem::path pdf = out / d.filename().replace_extension(".pdf");
    std::filesystem::path txt = out / d.filename().replace_extension(".txt");
    if (!std::filesystem::exists(pdf) ||
        run_shell("pdftotext '" + pdf.string() + "' '" + txt.string() + "' >/dev/null 2>&1") != 0) {
      texts.push_back(std::nullopt);
      continue;
    }
    texts.push_back(read_whole_file(txt));
  }
  return texts;
}

}  // namespace quor
