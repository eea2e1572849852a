// The guardrails of the light language polish: a rewrite may change the
// wording, never the figures, and may not shrink or swell too much.
//
// Figures are euro amounts, percentages, dates and years. A polished text
// that holds a figure its original did not hold is refused, also when the
// original held none. Amounts are compared by their digits, so "45 000 €"
// and "45 000 euroa" are the same amount. Unit words ("euroa", "euro",
// "eur", "prosenttia", ...) count only as whole words, the longest first, so
// "2024 eurooppalaista" is no amount.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Every amount written as a digit at the start of a word, up to 12 further
// digits or blanks, then "€" or a euro unit word; each whitespace-normalized.
// Numbers separated only by blanks fuse into one amount.
std::vector<std::string> extract_currency_amounts(std::string_view text);
// The ASCII digits of the text ("12 500 €" -> "12500").
std::string amount_key(std::string_view text);

// One key per figure of the text: "eur:45000", "pct:12.5", "date:1.3.2026"
// (also from 2026-03-01), "date:1.3." and "year:2026".
std::set<std::string> guarded_figure_keys(std::string_view text);
// True when the candidate holds a figure key that the original lacks.
bool introduces_new_figures(std::string_view candidate, std::string_view original);

// Length bounds of a rewrite: with W the old words (at least 1) and C the
// new, accepted when max(3, 0.65 x W) <= C <= 1.45 x W + 80 (integer parts);
// an empty side is refused.
bool polished_paragraphs_are_acceptable(const std::vector<std::string>& original_paragraphs,
                                        const std::vector<std::string>& candidate_paragraphs);

}  // namespace quor
