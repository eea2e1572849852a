// A small PCRE2 wrapper: patterns compiled once (UTF + UCP, JIT where the
// platform has it), matched on UTF-8 text. Invalid UTF-8 subjects never match
// and never crash. Hold patterns as `static const Regex`.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct RegexMatch {
  size_t begin = 0;  // byte offset of the whole match
  size_t end = 0;
  // groups[0] is the whole match; unset groups are std::nullopt.
  std::vector<std::optional<std::string>> groups;

  // The text of group i, empty when unset.
  std::string str(size_t i = 0) const;
  bool matched(size_t i) const { return i < groups.size() && groups[i].has_value(); }
};

class Regex {
 public:
  enum Flags : unsigned {
    NONE = 0,
    CASELESS = 1u << 0,
    MULTILINE = 1u << 1,
    DOTALL = 1u << 2,
    EXTENDED = 1u << 3,
  };

  // Aborts with a message on an invalid pattern: patterns are program text.
  explicit Regex(std::string_view pattern, unsigned flags = NONE);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  Regex(Regex&& other) noexcept;

  // True when the pattern matches anywhere in subject.
  bool search(std::string_view subject) const;
  // The first match at or after byte offset start.
  std::optional<RegexMatch> find(std::string_view subject, size_t start = 0) const;
  // All non-overlapping matches, left to right.
  std::vector<RegexMatch> find_all(std::string_view subject) const;
  // Replaces every match with the result of fn.
  std::string replace(std::string_view subject,
                      const std::function<std::string(const RegexMatch&)>& fn) const;
  // Replaces every match with a template where $1..$9 and ${name} are not
  // interpreted: "\\1" .. "\\9" insert groups, anything else is literal.
  std::string replace(std::string_view subject, std::string_view replacement) const;
  // Splits subject at every match (like Python's re.split without groups).
  std::vector<std::string> split(std::string_view subject) const;
  // True when the whole subject matches.
  bool full_match(std::string_view subject) const;

 private:
  // utf_checked: the subject is already known to be valid UTF-8.
  std::optional<RegexMatch> find_impl(std::string_view subject, size_t start, bool utf_checked) const;

  void* code_ = nullptr;  // pcre2_code*
  size_t group_count_ = 0;
};

}  // namespace quor
