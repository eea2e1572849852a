# Writes a C++ source that defines `std::string_view NAME()` in namespace quor,
# returning the text of the file INPUT. Run as
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<function> -P embed_text.cmake
# The source is rewritten only when its content changes.
set(delimiter "quor_embedded")
file(READ "${INPUT}" text)
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter ${delimiter}")
endif()
set(source "// Generated from ${INPUT}; do not edit.\n#include <string_view>\n\nnamespace quor {\n\n")
string(APPEND source "std::string_view ${NAME}() {\n  static constexpr std::string_view text = R\"${delimiter}(")
string(APPEND source "${text}")
string(APPEND source ")${delimiter}\";\n  return text;\n}\n\n}  // namespace quor\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
