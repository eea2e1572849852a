// One generation request of the stylizer, from the uploaded files to the
// DOCX, the run manifest and the result record: run folders, saved uploads,
// extraction, the stylized paths (with translation for "stylized_plus")
// and the hand-over to the memo and report passes.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// A request the engine refuses for its input (the HTTP layer answers 400).
struct InvalidInputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UploadedBytes {
  std::string file_name;
  std::string bytes;
};

// A source of a stylized document.
struct StylizedAsset {
  std::string file_name;
  std::string path;
  std::string ext;
  std::string extracted_text;
  long long word_count = 0;
  long long heading_count = 0;
};

struct TranslationOutcome {
  std::vector<StylizedAsset> assets;
  std::vector<std::string> warnings;
  bool performed = false;      // at least one source came back translated
  int needed = 0;              // sources that needed a translation
  int failed = 0;              // of those, translations that failed
  bool skipped_no_key = false; // needed, but there was no key
};

// Translates lines in one model call; (lines, "") or ({}, error text).
std::pair<std::vector<std::string>, std::string> translate_line_batch(std::string_view api_key,
                                                                      std::string_view model,
                                                                      const std::vector<std::string>& lines,
                                                                      std::string_view target_language);
TranslationOutcome translate_stylized_assets(const std::vector<StylizedAsset>& assets, std::string_view api_key,
                                             std::string_view model, std::string_view target_language);

// "run_YYYYMMDD_HHMMSS_micro" in local time.
std::string new_stylizer_run_id();

class DesktopGenerationEngine {
 public:
  DesktopGenerationEngine(std::filesystem::path resources_root, std::filesystem::path runs_dir);

  // The result record. Throws InvalidInputError ("no_supported_files") or
  // std::runtime_error with the failure text; a failed request leaves no
  // run folder behind.
  Json generate_document(const std::vector<UploadedBytes>& files, std::string_view instruction,
                         std::string_view output_kind, std::string_view draft_model, std::string_view polish_model,
                         std::string_view language, std::string_view api_key);

  const std::filesystem::path& runs_dir() const { return runs_dir_; }

 private:
  Json run(const std::string& run_id, const std::filesystem::path& run_dir, const std::vector<UploadedBytes>& files,
           std::string_view instruction, std::string_view output_kind, std::string_view draft_model,
           std::string_view polish_model, std::string_view language, std::string_view api_key);

  std::filesystem::path resources_root_;
  std::filesystem::path runs_dir_;
};

}  // namespace quor
