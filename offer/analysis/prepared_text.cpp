#include "offer/analysis/prepared_text.h"

#include <algorithm>

#include "offer/analysis/evidence_index.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"

namespace quor {

namespace {

// One text's readings. The signal lines also depend on the issuer's domain
// (page noise), kept beside them.
struct Entry {
  std::string text;
  std::string lines_domain;
  std::shared_ptr<const std::vector<std::string>> lines;
  std::shared_ptr<const NoticeFields> notice;
  std::shared_ptr<const SentenceTokens> sentences;
};

struct Memo {
  std::vector<std::unique_ptr<Entry>> entries;
};

thread_local Memo* active_memo = nullptr;

// The entry of a text in the open memo (made when missing); null outside a scope.
Entry* entry_for(std::string_view text) {
  if (!active_memo) return nullptr;
  for (const std::unique_ptr<Entry>& e : active_memo->entries) {
    if (e->text.size() == text.size() && e->text == text) return e.get();
  }
  active_memo->entries.push_back(std::make_unique<Entry>());
  active_memo->entries.back()->text = std::string(text);
  return active_memo->entries.back().get();
}

std::shared_ptr<const SentenceTokens> read_sentence_tokens(std::string_view text) {
  auto out = std::make_shared<SentenceTokens>();
  out->blank = normalize_whitespace(text).empty();
  out->sentences = split_sentences(text);
  out->tokens.reserve(out->sentences.size());
  for (const std::string& sentence : out->sentences) {
    std::vector<uint32_t> ids;
    for (const std::string& token : normalize_tokens(sentence)) {
      auto [it, added] = out->vocabulary.emplace(token, static_cast<uint32_t>(out->vocabulary.size()));
      ids.push_back(it->second);
    }
    std::sort(ids.begin(), ids.end());
    out->tokens.push_back(std::move(ids));
  }
  return out;
}

}  // namespace

PreparedTextScope::PreparedTextScope() {
  if (!active_memo) {
    active_memo = new Memo();
    owner_ = true;
  }
}

PreparedTextScope::~PreparedTextScope() {
  if (owner_) {
    delete active_memo;
    active_memo = nullptr;
  }
}

std::shared_ptr<const std::vector<std::string>> shared_signal_lines(std::string_view text) {
  const std::string& domain = settings().tender_issuer_domain;
  Entry* e = entry_for(text);
  if (e && e->lines && e->lines_domain == domain) return e->lines;
  auto lines = std::make_shared<const std::vector<std::string>>(cleaned_signal_lines(text));
  if (e) {
    e->lines = lines;
    e->lines_domain = domain;
  }
  return lines;
}

std::shared_ptr<const NoticeFields> shared_notice_fields(std::string_view text) {
  Entry* e = entry_for(text);
  if (e && e->notice) return e->notice;
  auto fields = std::make_shared<const NoticeFields>(read_notice_fields(text));
  if (e) e->notice = fields;
  return fields;
}

std::shared_ptr<const SentenceTokens> shared_sentence_tokens(std::string_view text) {
  Entry* e = entry_for(text);
  if (e && e->sentences) return e->sentences;
  std::shared_ptr<const SentenceTokens> read = read_sentence_tokens(text);
  if (e) e->sentences = read;
  return read;
}

}  // namespace quor
