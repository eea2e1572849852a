// The memo and report model passes: draft, polish and grounding, over the
// stylizer's source assets.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"
#include "stylizer/generated_document.h"

namespace quor {

// One saved upload of a memo or report run.
struct StylizerSourceAsset {
  std::string id;    // "A1", "A2", ...
  std::string name;  // saved file name
  std::string path;
  std::string mime;
  std::string extracted_text;
  long long word_count = 0;
  long long heading_count = 0;
};

// A generation that cannot go on; the message is Finnish and user-facing.
struct GenerationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<StylizerSourceAsset> build_input_assets(const std::vector<std::filesystem::path>& saved_files);
std::string mime_type_for_name(std::string_view file_name);

// Target language name for a code ("Finnish" for anything unknown).
std::string language_name_for(std::string_view code);
std::string language_output_rule(std::string_view language_code);
// The neutral sentence that replaces an unsupported statement.
std::string missing_detail_text(std::string_view language_code);

// Sources block of the prompts.
Json sources_block(const std::vector<StylizerSourceAsset>& assets);

struct GenerationPayload {
  GeneratedDocument document;
  std::vector<std::string> warnings;
};

// Throws GenerationError with the Finnish message of the failing step.
GenerationPayload create_generation_payload(std::string_view api_key, std::string_view draft_model,
                                            std::string_view polish_model,
                                            const std::vector<StylizerSourceAsset>& assets,
                                            std::string_view output_kind, std::string_view transformation_mode,
                                            std::string_view instruction, std::string_view language);

}  // namespace quor
