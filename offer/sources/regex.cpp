// Wraps PCRE2 for UTF-8 subjects. The width macro must come before pcre2.h, which uses it to pick
// the 8-bit API. The constructor compiles a pattern once with UTF and Unicode properties, tries
// JIT and records the capture count. find and find_all go through find_impl, which copies each
// group's text into a RegexMatch. replace and split are built on find_all, so they share its
// stepping over empty matches. full_match matches separately, anchored at both ends. The Regex
// owns the compiled code, and the destructor frees it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "offer/sources/regex.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <pcre2.h>

namespace quor {

namespace {

struct MatchDataDeleter {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};

}  // namespace

// An out-of-range index and an unset group both give an empty string; use matched to tell an unset
// group from one that matched empty text.
std::string RegexMatch::str(size_t i) const {
  if (i < groups.size() && groups[i]) return *groups[i];
  return {};
}

// Each flag bit maps onto one PCRE2 option. UTF and UCP are always on, so classes such as \w and
// caseless matching follow Unicode rather than ASCII.
Regex::Regex(std::string_view pattern, unsigned flags) {
  uint32_t options = PCRE2_UTF | PCRE2_UCP;
  if (flags & CASELESS) options |= PCRE2_CASELESS;
  if (flags & MULTILINE) options |= PCRE2_MULTILINE;
  if (flags & DOTALL) options |= PCRE2_DOTALL;
  if (flags & EXTENDED) options |= PCRE2_EXTENDED;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &error, &offset, nullptr);
  // A bad pattern prints the error offset, PCRE2's message and the pattern itself, then aborts.
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    std::fprintf(stderr, "invalid regex at %zu: %s: %.*s\n", static_cast<size_t>(offset),
                 reinterpret_cast<char*>(buffer), static_cast<int>(pattern.size()), pattern.data());
    std::abort();
  }
  // The return value is ignored: where JIT is unavailable or fails, pcre2_match runs the
  // interpreter on the same code.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  group_count_ = count;
  code_ = code;
}

Regex::~Regex() {
  if (code_) pcre2_code_free(static_cast<pcre2_code*>(code_));
}

// The source is left with null code, so its destructor frees nothing and the code is freed once.
Regex::Regex(Regex&& other) noexcept : code_(other.code_), group_count_(other.group_count_) {
  other.code_ = nullptr;
}

std::optional<RegexMatch> Regex::find(std::string_view subject, size_t start) const {
  return find_impl(subject, start, false);
}

std::optional<RegexMatch> Regex::find_impl(std::string_view subject, size_t start,
                                           bool utf_checked) const {
  // A start equal to the size is still allowed, so an empty match at the very end can be found.
  if (start > subject.size()) return std::nullopt;
  auto* code = static_cast<pcre2_code*>(code_);
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
      pcre2_match_data_create_from_pattern(code, nullptr));
  // PCRE2 validates the whole subject on every call unless told it is valid;
  // repeated matching over one subject validates it only once.
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                       utf_checked ? PCRE2_NO_UTF_CHECK : 0, md.get(), nullptr);
  // A negative rc covers no match as well as errors, such as invalid UTF-8; all give nullopt.
  if (rc < 0) return std::nullopt;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  RegexMatch m;
  m.begin = ov[0];
  m.end = ov[1];
  // rc is one more than the highest group that took part, so groups at or beyond rc stay nullopt,
  // as do PCRE2_UNSET ones below it. For example, (a)|(b) on "b" gives rc 3: group 1 unset, group
  // 2 "b".
  m.groups.resize(group_count_ + 1);
  for (size_t i = 0; i <= group_count_; ++i) {
    if (static_cast<int>(i) < rc && ov[2 * i] != PCRE2_UNSET) {
      m.groups[i] = std::string(subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
    }
  }
  return m;
}

bool Regex::search(std::string_view subject) const { return find(subject).has_value(); }

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> out;
  size_t pos = 0;
  bool utf_checked = false;
  while (pos <= subject.size()) {
    auto m = find_impl(subject, pos, utf_checked);
    if (!m) break;
    // Once one match has succeeded, PCRE2 has validated the whole subject, so later calls skip the
    // UTF check.
    utf_checked = true;
    size_t next = m->end;
    // After an empty match, stepping on one byte and then over continuation bytes (10xxxxxx)
    // avoids an endless loop and lands on a character boundary. For example, "x*" on the two-byte
    // "é" matches empty at 0, steps to 2, matches empty there and stops.
    if (m->end == m->begin) {
      // Empty match: step over one whole UTF-8 character.
      next = m->end + 1;
      while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80)
        ++next;
    }
    out.push_back(std::move(*m));
    pos = next;
  }
  return out;
}

std::string Regex::replace(std::string_view subject,
                           const std::function<std::string(const RegexMatch&)>& fn) const {
  std::string out;
  size_t last = 0;
  for (const RegexMatch& m : find_all(subject)) {
    // Matches come left to right without overlap, so each gap since the last match is copied
    // unchanged.
    out.append(subject.substr(last, m.begin - last));
    out += fn(m);
    last = m.end;
  }
  out.append(subject.substr(last));
  return out;
}

std::string Regex::replace(std::string_view subject, std::string_view replacement) const {
  return replace(subject, [&](const RegexMatch& m) {
    std::string out;
    // Only a backslash followed by one digit is a group reference. "\\12" inserts group 1 and then
    // a literal 2, and a group beyond the count inserts nothing.
    for (size_t i = 0; i < replacement.size(); ++i) {
      char c = replacement[i];
      if (c == '\\' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
          replacement[i + 1] <= '9') {
        out += m.str(static_cast<size_t>(replacement[i + 1] - '0'));
        ++i;
      } else {
        out.push_back(c);
      }
    }
    return out;
  });
}

std::vector<std::string> Regex::split(std::string_view subject) const {
  std::vector<std::string> out;
  size_t last = 0;
  for (const RegexMatch& m : find_all(subject)) {
    // Empty matches at either end are dropped, so they add no empty piece. Empty matches inside
    // the text still split it.
    if (m.end == m.begin && (m.begin == 0 || m.begin == subject.size())) continue;
    out.emplace_back(subject.substr(last, m.begin - last));
    last = m.end;
  }
  // The tail after the last match is always added, so no match, or an empty subject, gives a
  // single piece.
  out.emplace_back(subject.substr(last));
  return out;
}

bool Regex::full_match(std::string_view subject) const {
  auto* code = static_cast<pcre2_code*>(code_);
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
      pcre2_match_data_create_from_pattern(code, nullptr));
  // Both anchors require the match to span the whole subject, not merely to start at 0.
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                       PCRE2_ANCHORED | PCRE2_ENDANCHORED, md.get(), nullptr);
  return rc >= 0;
}

}  // namespace quor
