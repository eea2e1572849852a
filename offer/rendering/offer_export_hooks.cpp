// Placeholders for the export steps whose writers do not exist yet. Each
// leaves the document unchanged; see offer_export_hooks.h.
#include "offer/rendering/offer_export_hooks.h"

namespace quor {

Paragraph rebuild_offer_cover(DocxDocument&, const Json&, const std::filesystem::path&) { return {}; }

void rebuild_offer_front_matter(DocxDocument&, const Json&, Paragraph, const std::string&, Paragraph) {}

}  // namespace quor
