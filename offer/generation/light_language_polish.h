// The light language polish: the last model pass of a run smooths the
// wording of the summary and of the prose chapters, conservatively.
//
// Only the texts that may change are sent; work-package sections, the price
// chapter and the reference list never are. A rewritten section is taken
// only when its length stays within bounds, and a rewritten paragraph only
// when it holds no amount, percentage or date that its original lacked
// (polish_guardrails.h). Nothing but the summary and section paragraphs
// ever changes; sections keep their titles and order. A failed or refused polish leaves the payload exactly as it
// was; the pass never adds a note.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/sources/json_io.h"

namespace quor {

// False for an empty title, the reference list, work-package sections, the
// price chapter and any title naming a price ("hinta", "price", "pris").
bool is_light_language_polish_section(std::string_view title, std::string_view language);

// What is sent: the normalized summary and the polishable sections that have
// text (title and non-blank paragraphs, normalized).
Json light_language_polish_input(const Json& payload, std::string_view language);

// (system text, user text).
std::pair<std::string, std::string> build_light_language_polish_messages(const Json& polish_payload,
                                                                         std::string_view language);

// (payload, notes); the notes are always empty. deadline_ts: absolute epoch
// seconds; 0 or less means none.
std::pair<Json, std::vector<std::string>> light_language_polish_payload(std::string_view api_key,
                                                                        std::string_view polish_model,
                                                                        const Json& payload, std::string_view language,
                                                                        double deadline_ts);

}  // namespace quor
