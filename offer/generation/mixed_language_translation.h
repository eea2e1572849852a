// Translation of mixed-language offers: in an English or Swedish offer, the
// sections and the summary that still read as Finnish (the Finnish-marker
// test) are sent to the model three sections at a time and written back in
// the offer's language.
//
// Titles never change here. An answer is taken only for a section that was
// sent: by title, or by position when the model translated the title too
// (see pair_section_answers); it replaces that section's paragraphs only
// when it has text and no longer reads as Finnish, so an answer in the wrong
// language leaves the section as it was. Never fails: model failures and the
// deadline become Finnish notes, and the closing note says what was really
// translated.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

inline constexpr std::string_view TRANSLATION_DONE_NOTE = "Sekakieliset osiot käännettiin kohdekielelle ennen vientiä.";
inline constexpr std::string_view TRANSLATION_BUDGET_NOTE =
    "Kielikohtainen käännöspassi keskeytyi aikabudjetin täyttymiseen.";

// "Käännöspassi jätti kääntämättä <n> sekakielistä osiota." (the summary
// counts as one).
std::string translation_left_note(size_t untranslated);

// (system text, user text). The summary is sent in any case; the model is
// asked to translate it only when translate_summary is true.
std::pair<std::string, std::string> build_language_translation_messages(const Json& current_payload,
                                                                        std::string_view language,
                                                                        const Json& section_batch,
                                                                        bool translate_summary);

// (payload, notes). Finnish offers, and offers with nothing that reads as
// Finnish, come back unchanged without notes. deadline_ts: absolute epoch
// seconds; 0 or less means none.
std::pair<Json, std::vector<std::string>> translate_mixed_language_sections(std::string_view api_key,
                                                                            std::string_view model, const Json& payload,
                                                                            std::string_view language,
                                                                            double deadline_ts);

}  // namespace quor
