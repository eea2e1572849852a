// The offer's requirement table of contents: what the request for tender
// demands (its requirements, and the offer structure it asks for) on the
// left, and on the right where the offer answers each ("Luku 4", "Luvut
// 2-2.5", or a location from the plan's compliance matrix). Similar
// requirements fold into one canonical topic, and of several competing
// price lines only the one that matches the tender's price cap stays.
//
// Topics, references, the locations the plan wrote and the page's texts
// are in the document's language; requirements that fold into no topic are
// quoted as the tender states them. Pure functions over the payload, except
// the writer of the page.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/rendering/docx_document.h"
#include "offer/sources/json_io.h"

namespace quor {

struct TocRow {
  std::string requirement;
  std::string response;
  friend bool operator==(const TocRow&, const TocRow&) = default;
};

// The whitespace-normalized text without trailing points, or the canonical
// topic ("Aikataulu", "Henkilöstö", ...) of the first topic token it holds,
// named in the language ("Schedule", "Staff" ... in English).
std::string normalize_requirement_label(std::string_view text);  // Finnish
std::string normalize_requirement_label(std::string_view text, std::string_view language);
// The chapter that answers a requirement, in the language ("Luku 4",
// "Chapter 4", ...; "Ks. tarjousdokumentin pääluvut" when none does).
std::string section_reference_for_requirement(std::string_view requirement, std::string_view language);
// "2. Palvelun kuvaus" -> "Palvelun kuvaus": a leading number (digits joined
// by points) ending in a point and a blank; "2.2 Palvelun osat" stays.
std::string strip_section_number_prefix(std::string_view text);

// A requirement line that states the procurement's whole price (a euro
// amount with a budget or price keyword, not a day or unit price).
bool looks_like_top_level_price_requirement(std::string_view text);
// With a price cap and several price lines, keeps only the first whose
// amount is within 0.5 euros of the cap; the rows stay otherwise.
std::vector<TocRow> filter_offer_toc_pricing_rows(const std::vector<TocRow>& rows, const Json& payload);

// The rows: brief requirements (mandatory, supplier, submission) with
// their compliance-matrix location or chapter reference, then the matrix
// rows no requirement used; without either, the demanded offer structure
// or the canonical chapters.
std::vector<TocRow> build_offer_toc_rows(const Json& payload);

// Inserts the page before anchor: the heading, one introductory sentence
// and the two-column table (header row on the firm's orange).
void insert_offer_toc_before(DocxDocument& doc, pugi::xml_node anchor, const Json& payload);

}  // namespace quor
