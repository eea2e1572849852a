// What a run reads out of the same source text again and again, kept once:
// a text's cleaned signal lines, its notice fields, its sentences with
// their tokens, and its coverage excerpts. While
// a PreparedTextScope is open on a thread, each reading of a text is made on
// its first request and shared by every later request for the same text on
// that thread, until the scope closes; outside a scope every request reads
// the text afresh. The results are the same either way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "offer/analysis/document_meta.h"
#include "offer/analysis/notice_fields.h"
#include "offer/analysis/procurement_brief.h"
#include "offer/sources/source_asset.h"

namespace quor {

// Opens the thread's memo (a scope inside another one shares the outer
// memo); closing the outermost scope frees everything kept.
class PreparedTextScope {
 public:
  PreparedTextScope();
  ~PreparedTextScope();
  PreparedTextScope(const PreparedTextScope&) = delete;
  PreparedTextScope& operator=(const PreparedTextScope&) = delete;

 private:
  bool owner_ = false;
};

// cleaned_signal_lines(text), shared.
std::shared_ptr<const std::vector<std::string>> shared_signal_lines(std::string_view text);

// read_notice_fields(text), shared.
std::shared_ptr<const NoticeFields> shared_notice_fields(std::string_view text);

// split_sentences(text) with each sentence's normalize_tokens as numbers
// into a vocabulary of the text's tokens (ascending, each once).
struct SentenceTokens {
  std::vector<std::string> sentences;
  std::vector<std::vector<uint32_t>> tokens;  // per sentence
  std::unordered_map<std::string, uint32_t> vocabulary;
  bool blank = true;  // normalize_whitespace(text) is empty
};
std::shared_ptr<const SentenceTokens> shared_sentence_tokens(std::string_view text);

// excerpt_with_coverage(text, max_chars), shared.
std::string shared_coverage_excerpt(std::string_view text, size_t max_chars);

// build_offer_document_meta(assets, today) and extract_procurement_brief(assets),
// shared by every request for the same assets (every field alike) in the scope.
std::shared_ptr<const DocumentMeta> shared_document_meta(const SourceAssets& assets, const Date& today);
std::shared_ptr<const ProcurementBrief> shared_procurement_brief(const SourceAssets& assets);

}  // namespace quor
