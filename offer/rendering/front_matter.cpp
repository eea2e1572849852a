/*
 * Builds the offer's intro page text and rewrites the front matter between the cover and the first
 * chapter. build_intro_page_paragraphs puts together the intro from a language-specific opening,
 * the kept template texts, a summary and a contact sentence. extract_intro_page_copy feeds it the
 * Finnish template's intro texts and sign-off, or falls back to generated copy.
 * rebuild_offer_front_matter reads that copy first. It then deletes the template's front matter up
 * to the content anchor and inserts, before the anchor, the table of contents, the break after the
 * cover and the intro page.
 */
#include "offer/rendering/front_matter.h"

#include <map>

#include "offer/rendering/firm_identity.h"
#include "offer/rendering/offer_docx_editing.h"
#include "offer/rendering/requirement_toc.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// These template headings and texts are all lower case. The headings are compared whole against
// lower-cased paragraph text, the sign-off and the opening as beginnings, and the contact phrase
// anywhere in lower-normalized text.
constexpr const char* TEMPLATE_INTRO_HEADING = "tarjouksemme";
constexpr const char* TEMPLATE_TOC_HEADING = "tarjouksen sisältö";
constexpr const char* TEMPLATE_SUMMARY_HEADING = "tarjouksen yhteenveto";
constexpr const char* TEMPLATE_SIGNOFF_PREFIX = "yhteistyöterveisin";
constexpr const char* FI_OPENING_PREFIX = "kiitämme mahdollisuudesta tarjota zentrel group oy:n asiantuntijapalveluita";
constexpr const char* FI_CONTACT_PHRASE = "annamme mielellämme lisätietoja tarjouksestamme";

// The contact phrase of each language (lower case): an intro that already
// holds it gets no second contact sentence.
constexpr std::array<std::string_view, 3> CONTACT_PHRASES = {
    FI_CONTACT_PHRASE, "we are happy to provide further information on our offer",
    "vi ger garna ytterligare information om vart anbud"};

// Chapter titles (lower case) that mark the summary chapter in each language.
constexpr std::array<std::string_view, 3> SUMMARY_TITLE_WORDS = {"yhteenveto", "summary", "sammanfattning"};

// Only "en" and "sv" have their own openings; any other language code, "fi" included, gets the
// Finnish one. The English and Swedish openings name the client and fall back to a generic phrase
// when client_name is empty. The Finnish opening never names the client.
std::string opening_paragraph(const std::string& language, const std::string& client) {
  if (language == "en")
    return "Thank you for the opportunity to offer Zentrel Group Oy's expert services in support of " +
           (client.empty() ? std::string("your organisation") : client) +
           ". We hope that our offer conveys both our genuine wish to work with you and our competence and "
           "experience in similar demanding projects.";
  if (language == "sv")
    return "Vi tackar for mojligheten att erbjuda Zentrel Group Oy:s experttjanster till stod for utvecklingen av " +
           (client.empty() ? std::string("er organisation") : client) +
           ". Vi hoppas att vart anbud formedlar bade var uppriktiga vilja att samarbeta med er och var kompetens och "
           "erfarenhet av motsvarande krävande projekt.";
  return "Kiitämme mahdollisuudesta tarjota Zentrel Group Oy:n asiantuntijapalveluita tarjouspyynnön mukaisen "
         "toimeksiannon toteuttamiseen. Toivomme, että tarjouksemme välittää sekä aidon halumme tehdä yhteistyötä "
         "kanssanne että osaamisemme ja kokemuksemme vastaavista vaativista hankkeista.";
}

// Uses the same language fallback as the opening. Each sentence begins with its language's entry
// in CONTACT_PHRASES, so an intro holding it counts as having its contact.
std::string contact_sentence(const std::string& language) {
  std::string email(FIRM_CONTACT_EMAIL);
  if (language == "en")
    return "We are happy to provide further information on our offer. Contact: Zentrel Group, " + email + ".";
  if (language == "sv")
    return "Vi ger garna ytterligare information om vart anbud. Kontaktperson: Zentrel Group, " + email + ".";
  return "Annamme mielellämme lisätietoja tarjouksestamme. Yhteyshenkilönä toimii: Zentrel Group, " + email + ".";
}

// The prefix constants are in mixed case, so each is lower-normalized on every call before being
// compared with the already lower-normalized text.
bool starts_with_any_prefix(const std::string& lower) {
  for (std::string_view prefix : COVER_EXPERTISE_PREFIXES)
    if (starts_with(lower, lower_normalized(prefix))) return true;
  for (std::string_view prefix : TEMPLATE_INTRO_BOILERPLATE_PREFIXES)
    if (starts_with(lower, lower_normalized(prefix))) return true;
  return false;
}

// A template intro text that the intro page leaves out.
bool excluded_template_text(const std::string& text, const std::string& opening) {
  // A text is dropped when it is the generated opening itself, the template's Finnish opening or
  // contact sentence (a fresh contact sentence is appended later), a cover or boilerplate
  // paragraph, or a mention of the sister brand. The comparison with the opening uses the raw
  // text; the other checks use its lower-normalized form.
  std::string lower = lower_normalized(text);
  return text == opening || starts_with(lower, FI_OPENING_PREFIX) || contains(lower, FI_CONTACT_PHRASE) ||
         starts_with_any_prefix(lower) || contains(lower, FIRM_INTRO_EXCLUSION_MARKER);
}

// The paragraphs of the first "1." chapter that is the summary, at most two.
std::vector<std::string> summary_chapter_paragraphs(const Json& payload) {
  // Only the first matching section counts, even when it has no paragraphs. A title matches when,
  // whitespace-normalized, it starts with "1." and, lower-cased, contains a summary word anywhere:
  // "1. Yhteenveto" and "1.2 Summary of work" both match.
  for (const Json& section : json_array(payload, "sections")) {
    std::string title = normalize_whitespace(json_text(section, "title"));
    if (!starts_with(title, "1.") || !contains_any(to_lower(title), SUMMARY_TITLE_WORDS)) continue;
    std::vector<std::string> texts;
    for (const Json& p : json_array(section, "paragraphs")) texts.push_back(json_as_text(p));
    std::vector<std::string> out = dedupe_strings(texts);
    // The cut to two comes after dedupe_strings; a section with one paragraph gives one.
    if (out.size() > 2) out.resize(2);
    return out;
  }
  return {};
}

// Uses exact, case-sensitive comparison. It keeps a summary chapter paragraph that repeats an
// intro paragraph from being added twice.
bool has_paragraph(const std::vector<std::string>& paragraphs, const std::string& text) {
  return std::find(paragraphs.begin(), paragraphs.end(), text) != paragraphs.end();
}

// Lower-cases the expected text once and captures it by value, so the returned predicate does not
// depend on the argument's lifetime. The predicate compares it in full with the lower-cased
// paragraph text.
auto lower_equals(std::string expected) {
  expected = to_lower(expected);
  return [expected](const std::string& text) { return to_lower(text) == expected; };
}

// Removes every blank paragraph between the two body children, page
// breaks included (a section break or picture paragraph stays): the front
// matter puts its own break after the cover.
void remove_blank_paragraphs_between(DocxDocument& doc, pugi::xml_node start, pugi::xml_node end) {
  pugi::xml_node body = doc.body();
  // Both bounds must be direct children of the body; otherwise nothing is removed.
  if (!start || !end || start.parent() != body || end.parent() != body) return;
  bool after_start = false;
  for (pugi::xml_node c = body.first_child(); c && c != end;) {
    // The next sibling is taken before any removal, so removing c does not end the walk.
    pugi::xml_node next = c.next_sibling();
    // Only children strictly between the bounds can go: after_start turns on only after start
    // itself has been checked, and the loop stops at end.
    if (after_start && is_paragraph(c) && is_blank_paragraph(Paragraph{c}) && !c.child("w:pPr").child("w:sectPr"))
      body.remove_child(c);
    if (c == start) after_start = true;
    c = next;
  }
}

// The cover's section: the picture paragraph itself closes it, with no
// margins, header or footer.
void close_cover_section(DocxDocument& doc, Paragraph cover_picture, Paragraph heading) {
  // Every margin, the header and footer distances and the gutter of the cover section are zero, so
  // the picture can reach the page edges.
  const std::map<std::string, int> zero = {{"top", 0},    {"right", 0},  {"bottom", 0}, {"left", 0},
                                           {"header", 0}, {"footer", 0}, {"gutter", 0}};
  // The break goes right before the contents heading, so the cover's section ends there and the
  // heading opens the next page.
  Paragraph section_break = insert_section_break_before(doc, heading.node, zero, "nextPage", true);
  remove_empty_body_paragraphs_before(doc, section_break.node);
  // An empty paragraph after a full-page picture would spill onto a page of
  // its own, so the section's properties move into the picture paragraph.
  pugi::xml_node sect = section_break.node.child("w:pPr").child("w:sectPr");
  pugi::xml_node cover_properties = paragraph_properties(cover_picture);
  cover_properties.remove_child("w:sectPr");
  cover_properties.append_copy(sect);
  delete_paragraph(section_break);
  dedupe_section_break_paragraphs_before(doc, heading.node, cover_picture.node);
}

}  // namespace

// The result comes in this order: the opening; the kept template texts in their order; summary
// chapter paragraphs only when no template text survived; the payload summary; and a contact
// sentence only when no paragraph yet holds a contact phrase.
std::vector<std::string> build_intro_page_paragraphs(const std::vector<std::string>& template_texts,
                                                     const Json& payload) {
  const std::string language = document_language(payload);
  const std::string client = normalize_whitespace(json_text(json_object(payload, "document_meta"), "client_name"));
  const std::string opening = opening_paragraph(language, client);
  std::vector<std::string> out = {opening};
  for (const std::string& raw : template_texts) {
    std::string text = normalize_whitespace(raw);
    if (!text.empty() && !excluded_template_text(text, opening)) out.push_back(text);
  }
  // Summary chapter paragraphs stand in for template texts only when none was kept, and any
  // already present are skipped.
  if (out.size() == 1) {
    for (const std::string& p : summary_chapter_paragraphs(payload))
      if (!has_paragraph(out, p)) out.push_back(p);
  }
  std::string summary = normalize_whitespace(json_text(payload, "summary"));
  // The payload summary is added after the opening alone, or after the opening and one other
  // paragraph when it differs from that paragraph. Example: opening plus one template text (size
  // 2) takes a different summary and reaches 3; opening plus two texts (size 3) takes none.
  if (!summary.empty()) {
    if (out.size() == 1) out.push_back(summary);
    else if (out.size() < 3 && std::find(out.begin() + 1, out.end(), summary) == out.end()) out.push_back(summary);
  }
  bool has_contact = false;
  // Every paragraph is checked, the opening included. The template's own contact sentence was
  // already excluded, so the appended sentence takes its place.
  for (const std::string& p : out) has_contact = has_contact || contains_any(lower_normalized(p), CONTACT_PHRASES);
  if (!has_contact) out.push_back(contact_sentence(language));
  return out;
}

IntroPageCopy extract_intro_page_copy(DocxDocument& doc, const Json& payload) {
  const std::string language = document_language(payload);
  // The fallback is built from no template texts: the opening, the summary chapter or payload
  // summary, the contact sentence, and the localized sign-off.
  IntroPageCopy fallback{build_intro_page_paragraphs({}, payload), localized_fixed_texts(language).signoff};
  // The template's intro is Finnish: other languages never take it.
  if (language != "fi") return fallback;
  // The heading must equal the intro heading in full, case aside; the sign-off only has to start
  // with the prefix.
  Paragraph heading = find_body_paragraph(doc, lower_equals(TEMPLATE_INTRO_HEADING));
  Paragraph signoff = find_body_paragraph(
      doc, [](const std::string& text) { return starts_with(to_lower(text), TEMPLATE_SIGNOFF_PREFIX); });
  if (!heading || !signoff) return fallback;
  std::vector<std::string> texts;
  bool inside = false;
  bool ordered = false;
  // Collects the non-empty texts strictly between the heading and the sign-off. ordered records
  // whether the heading came first; a sign-off met before the heading leaves it false and gives
  // the fallback.
  for (Paragraph p : body_paragraphs(doc)) {
    if (p == signoff) {
      ordered = inside;
      break;
    }
    if (inside) {
      std::string text = normalize_whitespace(paragraph_text(p));
      if (!text.empty()) texts.push_back(text);
    }
    if (p == heading) inside = true;
  }
  if (!ordered || texts.empty()) return fallback;
  // The template's own sign-off line, whitespace-normalized, replaces the localized one.
  return IntroPageCopy{build_intro_page_paragraphs(texts, payload), normalize_whitespace(paragraph_text(signoff))};
}

void rebuild_offer_front_matter(DocxDocument& doc, const Json& payload, Paragraph content_anchor,
                                const std::string& body_style, Paragraph cover_picture) {
  // Without an anchor there is nowhere to insert, so the document is left as it is.
  if (!content_anchor) return;
  const LocalizedFixedTexts& texts = localized_fixed_texts(document_language(payload));

  // The template's front matter, in whatever language it is written.
  Paragraph start = earliest_body_paragraph(
      doc, {lower_equals(texts.toc_title), lower_equals(TEMPLATE_TOC_HEADING), lower_equals(TEMPLATE_SUMMARY_HEADING),
            lower_equals(texts.offer_intro_title), lower_equals(TEMPLATE_INTRO_HEADING)});
  // The intro copy is read before the removal below, which can delete the very paragraphs it is
  // read from.
  IntroPageCopy intro = extract_intro_page_copy(doc, payload);
  if (start) remove_body_elements_between(doc, start.node, content_anchor.node);

  // Every later insertion also goes before content_anchor, so the pieces land in call order:
  // contents, page break, intro title, intro paragraphs, sign-off, page break.
  insert_offer_toc_before(doc, content_anchor.node, payload);

  // The cover handling runs only when a paragraph with the localized contents title exists. The
  // cover is the picture paragraph or, failing that, the first body table.
  if (Paragraph heading = find_body_paragraph(doc, lower_equals(texts.toc_title))) {
    std::vector<Table> tables = body_tables(doc);
    pugi::xml_node cover = cover_picture ? cover_picture.node : (tables.empty() ? pugi::xml_node() : tables.front().node);
    // Whatever break the template had after its cover gives way to ours.
    if (cover) remove_blank_paragraphs_between(doc, cover, heading.node);
    if (cover_picture) {
      close_cover_section(doc, cover_picture, heading);
    } else {
      Paragraph page_break = insert_page_break_before(doc, heading.node, body_style);
      remove_empty_body_paragraphs_before(doc, page_break.node);
    }
    // These passes run once the break is in place, clearing empty paragraphs before the heading
    // and between the cover and the heading.
    remove_empty_body_paragraphs_before(doc, heading.node);
    if (cover) remove_empty_body_paragraphs_between(doc, cover, heading.node);
  }

  Paragraph toc_break = insert_page_break_before(doc, content_anchor.node, body_style);
  remove_empty_body_paragraphs_before(doc, toc_break.node);

  insert_offer_paragraph_before(doc, content_anchor.node, texts.offer_intro_title, ParagraphKind::display_heading,
                                body_style);
  // The first intro paragraph, the opening, is set as ingress; the rest are body text.
  for (size_t i = 0; i < intro.paragraphs.size(); ++i)
    insert_offer_paragraph_before(doc, content_anchor.node, intro.paragraphs[i],
                                  i == 0 ? ParagraphKind::ingress : ParagraphKind::body, body_style);
  Paragraph signoff =
      insert_offer_paragraph_before(doc, content_anchor.node, intro.signoff, ParagraphKind::body, body_style);
  rewrite_paragraph_with_font(signoff, intro.signoff, OFFER_FONT_REGULAR, 10);

  // This break closes the intro page, so the chapter at the anchor starts a new page.
  insert_page_break_before(doc, content_anchor.node, body_style);
}

}  // namespace quor
