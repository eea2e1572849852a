// Splitting and normalizing the items cut from tender text before they
// enter the procurement brief: compound items split at known cue words,
// fragments and noise dropped, continuations joined, scope items rewritten
// into clean sentences. The sentence helpers serve planning and
// composition as well.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

inline constexpr std::array<std::string_view, 9> COMPOUND_SCOPE_ENDINGS = {
    "arviointi",    "tarkastelu",   "tunnistaminen", "laatiminen",  "selvittäminen",
    "kehittäminen", "tuottaminen",  "esittäminen",   "uudistamisen valmistelu",
};

inline constexpr std::array<std::string_view, 23> INLINE_SCOPE_CUES = {
    "miten",
    "millaista",
    "millainen",
    "onko",
    "olisiko",
    "mitä",
    "kartoittaa",
    "tunnistaa",
    "tuottaa",
    "esittää",
    "selvittää",
    "tarkastelu",
    "säästö- ja tehostamispotentiaalien",
    "konkreettisten ja toteuttamiskelpoisten",
    "vaihtoehtoisten toimintamallien",
    "palvelukeskustoiminnan nykyisen",
    "erityisesti taloushallinnon",
    "seurakuntien tarpeiden selvittäminen",
    "analyysin nykytilasta",
    "selkeät ja perustellut vaihtoehdot",
    "konkreettiset toimenpide-ehdotukset",
    "arvion ehdotusten",
    "hankinnan tavoitteena on",
};

inline constexpr std::array<std::string_view, 11> OFFER_SUBMISSION_SPLIT_CUES = {
    "kuvaus tarjoajasta ja referensseistä",
    "kuvaus toimeksiannon toteutustavasta",
    "toteutussuunnitelma",
    "tarjoajan kuvaus tehtävän tavoiteltavista lopputuloksista",
    "tavoiteltavista lopputuloksista",
    "tarjoajan tarjoama aikataulu",
    "aikataulu",
    "tarjoajan tarjoama henkilöstö",
    "henkilöstö",
    "kokonaishinta",
    "tarjouksen voimassaoloaika",
};

inline constexpr std::array<std::string_view, 4> SCORED_CRITERIA_SPLIT_CUES = {
    "asiantuntemus ja kokemus",
    "esitetty toteutustapa",
    "työskentelymenetelmä",
    "hinta",
};

// Categories: "scope", "deliverables", "goals", "requirements", "criteria",
// "offer_submission", "references", "schedule".

// The normalized text when it fits in max_chars, else its first sentence
// cut to max_chars.
std::string compact_requirement_item(std::string_view text, size_t max_chars = 220);
// A clean sentence: trailing ". ; :" and blanks stripped, the prefix (when
// given) put before the text with its first character lower-cased, and a
// period unless it ends with ".", "!" or "?".
std::string sentence_from_fragment(std::string_view text, std::string_view prefix = {});
// ("Heading", "body") for "Heading: body" with a short heading; else
// ("", whole text).
std::pair<std::string, std::string> split_scope_item_heading_and_body(std::string_view text);
// The normalized text with its first character lower-cased.
std::string lower_initial(std::string_view text);
std::vector<std::string> split_compound_brief_item(std::string_view text, std::string_view category);
// One sentence, or empty text when the item is to be dropped.
std::string normalize_scope_item_for_service_decomposition(std::string_view text);
std::vector<std::string> normalize_brief_items(const std::vector<std::string>& items,
                                               std::string_view category, size_t max_count);

}  // namespace quor
