// The offer's front matter between the cover and the chapters: the
// requirement table of contents (requirement_toc.h) and the intro page
// ("Tarjouksemme": an opening, the template's own intro texts, the
// summary, a contact sentence and the sign-off), each on a page of its own.
// The template's front matter (its contents, summary and intro pages) is
// replaced.
//
// The template speaks Finnish: its intro texts and sign-off are used only
// in a Finnish offer; an English or Swedish offer gets its own opening,
// contact sentence and sign-off, and none of the template's Finnish pages.
//
// After a cover picture the cover is a section of its own: no margins, no
// header or footer, and no paragraph after the picture (the picture's own
// paragraph closes the section), so the picture fills page 1 exactly and
// the table of contents starts page 2.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "offer/rendering/docx_document.h"
#include "offer/sources/json_io.h"

namespace quor {

// Paragraph beginnings (lower-cased, whitespace-normalized) of template
// intro texts that never reach the intro page.
inline constexpr std::array<std::string_view, 2> COVER_EXPERTISE_PREFIXES = {"Zentrel Group Oy:n erikoisalaa",
                                                                               "Zentrel Group tarjoaa"};
inline constexpr std::array<std::string_view, 3> TEMPLATE_INTRO_BOILERPLATE_PREFIXES = {
    "Työssämme yhdistyvät tutkimuksen", "Tyossamme yhdistyvat tutkimuksen", "Yrityksemme johtavana ajatuksena"};

struct IntroPageCopy {
  std::vector<std::string> paragraphs;
  std::string signoff;
};

// The intro paragraphs for the payload, starting with the language's
// opening, then the kept template texts, the summary chapter or the
// payload summary, and the contact sentence.
std::vector<std::string> build_intro_page_paragraphs(const std::vector<std::string>& template_texts,
                                                     const Json& payload);

// In a Finnish offer, the template's texts between "Tarjouksemme" and the
// sign-off ("Yhteistyöterveisin ...") and that sign-off line; otherwise, or
// when the template has no such texts, none and the localized sign-off.
IntroPageCopy extract_intro_page_copy(DocxDocument& doc, const Json& payload);

// Replaces the template's front matter with the table of contents and the
// intro page before content_anchor, with the breaks after the cover, after
// the table of contents and after the intro page. cover_picture is the
// paragraph that rebuild_offer_cover returned (null with the table cover).
// Nothing happens without a content anchor.
void rebuild_offer_front_matter(DocxDocument& doc, const Json& payload, Paragraph content_anchor,
                                const std::string& body_style, Paragraph cover_picture);

}  // namespace quor
