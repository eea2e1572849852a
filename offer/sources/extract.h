// Text extraction from the uploaded formats. Every reader takes a file path
// and returns text; none fails loudly: an unreadable file gives empty text.
#pragma once

#include <string>

namespace quor {

// Dispatches on the lower-cased file extension; unknown kinds give "".
std::string extract_text(const std::string& path);

std::string extract_text_file(const std::string& path);  // .md, .csv, .txt

}  // namespace quor
