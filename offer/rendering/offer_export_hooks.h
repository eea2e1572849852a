// The export steps that the cover and the front matter (table of contents,
// intro page) provide. The export driver calls them at fixed places; until
// their writers exist they are placeholders that leave the document as it
// is (offer_export_hooks.cpp).
// A writer that takes one over deletes its placeholder there.
#pragma once

#include <filesystem>
#include <string>

#include "offer/rendering/docx_document.h"
#include "offer/sources/json_io.h"

namespace quor {

// Cover: returns the paragraph holding the cover picture, or null when the
// table cover was built instead (run_dir may be empty).
Paragraph rebuild_offer_cover(DocxDocument& doc, const Json& payload, const std::filesystem::path& run_dir);
// Table of contents, intro page and the breaks between them.
void rebuild_offer_front_matter(DocxDocument& doc, const Json& payload, Paragraph content_anchor,
                                const std::string& body_style, Paragraph cover_picture);

}  // namespace quor
