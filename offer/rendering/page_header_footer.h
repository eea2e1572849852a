// The offer title in the page header and the client in the page footer,
// fitted to the room their line leaves them: a long title is shortened at
// a word boundary and ends with an ellipsis instead of wrapping under the
// firm's name; an unknown client leaves the footer without the
// template's placeholder "Asiakkaan nimi".
//
// Widths are measured with the cover's regular typeface at the line's
// font size, with a margin for the typeface the reader substitutes.
#pragma once

#include <string>

#include "offer/rendering/docx_document.h"

namespace quor {

inline constexpr const char* HEADER_TITLE_FIELD = "Tarjouksen otsikko tässä";
inline constexpr const char* FOOTER_CLIENT_FIELD = "Asiakkaan nimi";

// In every header and footer part: a text element holding the title field
// gets the fitted title; one holding the client field gets the fitted
// client, or loses the field when client_name is empty. The run keeps its
// formatting. Fields split over several text elements are left to the
// export's plain replacement.
void fit_page_header_footer_texts(DocxDocument& doc, const std::string& title, const std::string& client_name);

// The width in points that a header or footer line of the section leaves
// for a field when other_text stands in the same line: the text width
// less that text and a gap, never below 72 points.
double header_field_width_pt(int text_width_twips, double other_text_width_pt);

}  // namespace quor
