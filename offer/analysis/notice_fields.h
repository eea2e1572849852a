// Contract notices as users copy them from the public notice service: a
// block of labelled header fields (title, contracting organisation, notice
// number, publication date, deadline, value, CPV codes) above a free-text
// description. Users meet two layouts, and both are read: "Label: value" on
// one line, or the label on a line of its own and the value on the next.
//
// This module reads those fields, tells a notice from other documents by
// its header, gives the description apart from the header for segmentation,
// and recognises metadata lines (notice numbers, CPV codes, dates with
// times, lot lines, postal addresses, URLs) that are never a title or a
// client. Pure functions; odd input gives empty answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/sources/source_asset.h"
#include "offer/sources/text_utils.h"

namespace quor {

// The labelled fields of one document's header, each empty when absent.
struct NoticeFields {
  std::string title;        // "Hankinnan nimi", "Nimi"
  std::string client;       // "Hankintayksikkö", "(Organisaation) virallinen nimi"
  std::optional<Date> due_date;  // "Tarjousten (vastaanottamisen) määräaika", "Määräaika"
  std::string value_line;   // "Hankinnan arvo: 30 000 EUR (alv 0 %)", label kept
  std::string description;  // the text under "Kuvaus" / "Hankinnan kuvaus"
  bool has_description = false;
  // Lines before the description that are no labelled field (all lines of
  // a text without a description). Empty when the text has neither a
  // description nor a notice-only label: no notice layout reads them then.
  std::vector<std::string> other_lines;
  // Number of notice-only labels seen (notice number, publication date, CPV).
  int notice_label_count = 0;
};

// Reads the labelled fields of a text (its first lines up to the
// description; the description runs to the end). The description loses a
// leading repeat of the title.
NoticeFields read_notice_fields(std::string_view text);

// True when the text opens with the header of a contract notice: at least
// two of the notice-only labels (notice number, publication date, CPV).
bool has_notice_header(std::string_view text);

// The text without a notice's labelled header fields: its other lines and
// the substance of its description; a text that carries no notice header (at
// least two notice-only labels, or a description under a labelled title or
// client) comes back unchanged.
std::string text_without_notice_header(std::string_view text);

// A description sentence about the tendering procedure rather than what is
// bought: how tenders are asked for, chosen and contracted, thresholds and
// laws, options and framework terms, where the annexes are, the estimated
// value, quantities and payment terms.
bool is_notice_procedure_sentence(std::string_view sentence);

// The description of a notice as its substance, one sentence per line and
// its list items after them: procedure sentences, list introductions and
// fragments of fewer than three words are left out,
// "(jäljempänä X)" asides are dropped, "Hankinnan kohteena on X" gives X,
// and a lot line ("Osa-alue 1: X") becomes the list item "- X".
std::string notice_substance_text(std::string_view description);

// The labelled fields of the first asset that has them, in upload order;
// each field is taken from the first asset that states it.
NoticeFields notice_fields_of_assets(const SourceAssets& assets);

// A line that carries notice metadata rather than a name: a notice number,
// "Ilmoituksen numero", a URL, a CPV code, a date with a time, a lot line
// ("Osa-alue 2: ..."), a postal address, a business id or record number, or
// a header label.
bool is_notice_metadata_line(std::string_view line);

// The text with a leading title label ("Hankinnan nimi:", "Nimi:") removed.
std::string strip_title_label(std::string_view text);

}  // namespace quor
