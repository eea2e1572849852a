// Small Finnish grammar rules for sentences the planning builds from tender
// items: which word opens a fragment (a passive verb such as "arvioidaan",
// an infinitive such as "arvioida", or a noun), turning the verbs of the
// tenders' task lists between their passive and infinitive forms, and
// telling a noun phrase (a work-package title) from a clause or a lone verb.
// Word lists are data; unknown words are treated as nouns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quor {

// The lower-cased first word of a text, without trailing punctuation.
std::string first_word_lower(std::string_view text);

// "arvioidaan", "selvitetään", "kuvataan", ...: a word of at least six
// letters ending in "aan" or "ään", or a passive of the verb table.
bool is_finnish_passive_verb(std::string_view word);
// "arvioida", "selvittää", "koota", ...: an infinitive of the verb table.
bool is_finnish_infinitive_verb(std::string_view word);
// "on", "ovat", "tulee", "voidaan", ...: a finite verb that makes a clause.
bool is_finnish_finite_verb(std::string_view word);

// The passive of a known infinitive ("selvittää" -> "selvitetään"), the
// infinitive of a known passive ("arvioidaan" -> "arvioida"); none for
// words outside the table. The case of the first letter is kept.
std::optional<std::string> finnish_passive_of(std::string_view infinitive);
std::optional<std::string> finnish_infinitive_of(std::string_view passive);

// The fragment as a passive clause: a known infinitive opening becomes its
// passive ("kartoittaa palvelut" -> "kartoitetaan palvelut"); a passive
// opening is kept; none when the fragment opens with neither.
std::optional<std::string> as_passive_clause(std::string_view fragment);

// A work-package name that reads as a noun phrase: cut at a clause
// boundary (a relative pronoun or a conjunction such as "että"),
// with no verb left in it (no lone verb, no verb opening, no finite verb),
// not ending on a genitive or another word that leaves it unfinished, and
// of at least two words when it was cut; none when no noun phrase is left.
std::optional<std::string> noun_phrase_title(std::string_view name);

}  // namespace quor
