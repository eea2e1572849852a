/*
 * Keeps per-thread readings of source texts and of whole source sets so they are computed once per
 * scope. Each shared_* function looks up or creates an entry in the thread_local memo, returns the
 * cached reading when it is present and still valid, and otherwise computes it and stores it in
 * that entry. A PreparedTextScope installs the memo; only the outermost scope on a thread creates
 * and deletes it, so nested scopes share it. Outside a scope the lookups return null and every
 * call computes afresh. Readings that depend on the issuer domain or the day record that value
 * beside the cache, and a changed value forces a recomputation.
 */
#include "offer/analysis/prepared_text.h"

#include <algorithm>
#include <optional>

#include "offer/analysis/evidence_index.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// One text's readings. The signal lines also depend on the issuer's domain
// (page noise), kept beside them.
struct Entry {
  // Full copy of the text; entry_for compares it whole to find the entry.
  std::string text;
  // Domain the cached lines were read under; shared_signal_lines reuses them only while this
  // equals the current settings domain.
  std::string lines_domain;
  std::shared_ptr<const std::vector<std::string>> lines;
  std::shared_ptr<const NoticeFields> notice;
  std::shared_ptr<const SentenceTokens> sentences;
  // One excerpt per distinct max_chars, searched linearly; requests for 200 and 400 leave two
  // pairs.
  std::vector<std::pair<size_t, std::string>> coverage;  // by max_chars
};

// The readings of a whole set of sources.
struct AssetsEntry {
  // Copy of the asset set; each lookup compares it field by field with same_asset.
  SourceAssets assets;
  // Issuer domain when the entry was made; it is part of the lookup key, so a domain change makes
  // a new entry.
  std::string domain;
  // Day the cached meta was built for; a call with another day rebuilds the meta and replaces both
  // fields.
  std::optional<Date> meta_day;
  std::shared_ptr<const DocumentMeta> meta;
  std::shared_ptr<const ProcurementBrief> brief;
};

// Entries are held by unique_ptr so the raw pointers handed out stay valid while the vectors grow.
struct Memo {
  std::vector<std::unique_ptr<Entry>> entries;
  std::vector<std::unique_ptr<AssetsEntry>> assets_entries;
};

// Owned by the outermost PreparedTextScope on this thread; null means no scope is open.
thread_local Memo* active_memo = nullptr;

// The entry of a text in the open memo (made when missing); null outside a scope.
Entry* entry_for(std::string_view text) {
  if (!active_memo) return nullptr;
  for (const std::unique_ptr<Entry>& e : active_memo->entries) {
    // The size check skips the full comparison for texts of a different length.
    if (e->text.size() == text.size() && e->text == text) return e.get();
  }
  // A miss appends an empty entry, so later readings of the same text find it even before anything
  // is cached.
  active_memo->entries.push_back(std::make_unique<Entry>());
  active_memo->entries.back()->text = std::string(text);
  return active_memo->entries.back().get();
}

// The cheap count and size checks run before the string comparisons; every listed field must
// match.
bool same_asset(const SourceAsset& a, const SourceAsset& b) {
  return a.word_count == b.word_count && a.extracted_text.size() == b.extracted_text.size() && a.name == b.name &&
         a.path == b.path && a.mime == b.mime && a.extracted_text == b.extracted_text;
}

// The entry of a set of sources in the open memo (made when missing); null
// outside a scope. The readings also depend on the issuer's domain.
AssetsEntry* assets_entry_for(const SourceAssets& assets) {
  if (!active_memo) return nullptr;
  const std::string& domain = settings().tender_issuer_domain;
  for (const std::unique_ptr<AssetsEntry>& e : active_memo->assets_entries) {
    // std::equal over both ranges also requires equal lengths, so a set with one extra asset is a
    // different entry.
    if (e->domain == domain && std::equal(e->assets.begin(), e->assets.end(), assets.begin(), assets.end(), same_asset)) {
      return e.get();
    }
  }
  active_memo->assets_entries.push_back(std::make_unique<AssetsEntry>());
  active_memo->assets_entries.back()->assets = assets;
  active_memo->assets_entries.back()->domain = domain;
  return active_memo->assets_entries.back().get();
}

// Ids are handed out in first-seen order across the whole text, so a token has the same id in
// every sentence of it.
std::shared_ptr<const SentenceTokens> read_sentence_tokens(std::string_view text) {
  auto out = std::make_shared<SentenceTokens>();
  out->sentences = split_sentences(text);
  // Every character that is not a space lands in a sentence.
  out->blank = out->sentences.empty();
  out->tokens.reserve(out->sentences.size());
  // Reused key buffer, so a token that is already known needs no new string.
  std::string key;
  for (const std::string& sentence : out->sentences) {
    // A sentence is normalized already (NFC); its tokens as normalize_tokens
    // reads them, each once.
    std::vector<uint32_t> ids;
    visit_tokens(to_lower(sentence), [&](std::string_view token) {
      key.assign(token);
      // try_emplace keeps an existing token's id; a new token gets the current vocabulary size, so
      // the third distinct token gets id 2.
      auto [it, added] = out->vocabulary.try_emplace(key, static_cast<uint32_t>(out->vocabulary.size()));
      ids.push_back(it->second);
    });
    // Sort then unique makes each sentence's ids an ascending set: tokens "a b a" with ids 0, 1, 0
    // become {0, 1}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out->tokens.push_back(std::move(ids));
  }
  return out;
}

}  // namespace

// Only the first scope on a thread allocates the memo and marks itself owner; inner scopes leave
// owner_ false.
PreparedTextScope::PreparedTextScope() {
  if (!active_memo) {
    active_memo = new Memo();
    owner_ = true;
  }
}

// Only the owner frees the memo; shared_ptrs already handed out keep their readings alive.
PreparedTextScope::~PreparedTextScope() {
  if (owner_) {
    delete active_memo;
    active_memo = nullptr;
  }
}

// Cached lines are reused only when they were read under the current issuer domain; otherwise they
// are recomputed and overwrite both fields.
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

// Cached per text and max_chars pair; a new max_chars is appended beside the others.
std::string shared_coverage_excerpt(std::string_view text, size_t max_chars) {
  Entry* e = entry_for(text);
  if (e) {
    for (const auto& [chars, excerpt] : e->coverage) {
      if (chars == max_chars) return excerpt;
    }
  }
  std::string excerpt = excerpt_with_coverage(text, max_chars);
  if (e) e->coverage.emplace_back(max_chars, excerpt);
  return excerpt;
}

// Reused only when built for the same today.
std::shared_ptr<const DocumentMeta> shared_document_meta(const SourceAssets& assets, const Date& today) {
  AssetsEntry* e = assets_entry_for(assets);
  if (e && e->meta && e->meta_day == today) return e->meta;
  auto meta = std::make_shared<const DocumentMeta>(build_offer_document_meta(assets, today));
  if (e) {
    e->meta = meta;
    e->meta_day = today;
  }
  return meta;
}

std::shared_ptr<const ProcurementBrief> shared_procurement_brief(const SourceAssets& assets) {
  AssetsEntry* e = assets_entry_for(assets);
  if (e && e->brief) return e->brief;
  auto brief = std::make_shared<const ProcurementBrief>(extract_procurement_brief(assets));
  if (e) e->brief = brief;
  return brief;
}

}  // namespace quor
