// RTF reader: a small parser of groups and control words that keeps the
// body text, with the crude control-word blanking as its fallback.
#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "offer/sources/extract.h"
#include "offer/sources/json_io.h"
#include "offer/sources/regex.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Where a group's text goes: BODY text is kept, SKIP drops it, and FONT_TABLE reads font entries
// into the font code page map instead of emitting them.
enum class Destination { BODY, SKIP, FONT_TABLE };

struct GroupState {
  Destination destination = Destination::BODY;
  int unicode_skip = 1;  // \ucN: fallback characters after each \uN
  int codepage = 0;      // 0: the document's code page
};

// Destinations that hold no body text.
bool is_skipped_destination(std::string_view word) {
  static constexpr std::string_view SKIPPED[] = {
      "colortbl",   "stylesheet", "info",          "pict",        "objdata",
      "listtable",  "listoverridetable", "revtbl", "rsidtbl",     "generator",
      "xmlnstbl",   "filetbl",    "header",        "headerl",     "headerr",
      "headerf",    "footer",     "footerl",       "footerr",     "footerf",
      "footnote",   "annotation", "atnid",         "atnauthor",   "fldinst",
      "themedata",  "colorschememapping", "datastore", "latentstyles", "pgdsctbl",
      "nonesttables", "mmathPr",  "userprops",     "docvar",      "template",
      "private",    "bkmkstart",  "bkmkend",       "fontemb",     "fontfile",
      "xe",         "tc",         "txe",           "pn"};
  // An exact, case-sensitive match over the fixed list; control() has already cut the word to 32
  // characters.
  return std::find(std::begin(SKIPPED), std::end(SKIPPED), word) != std::end(SKIPPED);
}

// Symbols written as control words.
const char* control_word_text(std::string_view word) {
  // Values are string literals, so the returned pointer outlives the call. Words not listed give
  // nullptr, and control_word then emits nothing.
  static const std::unordered_map<std::string_view, const char*> TEXTS = {
      {"par", "\n"},         {"line", "\n"},        {"sect", "\n"},        {"page", "\n"},
      {"row", "\n"},         {"nestrow", "\n"},     {"tab", "\t"},         {"cell", "\t"},
      {"nestcell", "\t"},    {"emdash", "\u2014"},  {"endash", "\u2013"},  {"bullet", "\u2022"},
      {"lquote", "\u2018"},  {"rquote", "\u2019"},  {"ldblquote", "\u201C"},
      {"rdblquote", "\u201D"}, {"emspace", "\u2003"}, {"enspace", "\u2002"},
      {"qmspace", "\u2005"}, {"zwj", "\u200D"},     {"zwnj", "\u200C"}};
  auto it = TEXTS.find(word);
  return it == TEXTS.end() ? nullptr : it->second;
}

// Code page of an RTF font character set; 0 when it says nothing.
int charset_codepage(long charset) {
  // A charset number without a case gives 0, which leaves the font's code page unset unless a \cpg
  // word supplies one.
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// In these code pages a byte below 0x80 can be the trailing half of a character, so text_byte
// keeps it pending after a lead byte instead of writing it out.
bool is_double_byte(int codepage) {
  return codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950;
}

// The ICU converter of a Windows or Mac code page, opened once per
// parser. Only plain table-based converters are used: ICU answers some
// "ibm-N" numbers with algorithmic or stateful converters (BOCU-1, SCSU,
// UTF-7, ISO-2022 ...) that no RTF writer means, and some of those never
// finish on hostile bytes. Null: decode as Windows-1252.
class CodepageConverters {
 public:
  CodepageConverters() = default;
  // Copying is deleted because the destructor closes the raw converters, and a copy would close
  // them twice.
  CodepageConverters(const CodepageConverters&) = delete;
  CodepageConverters& operator=(const CodepageConverters&) = delete;
  ~CodepageConverters() {
    for (auto& [cp, conv] : open_) {
      if (conv) ucnv_close(conv);
    }
  }

  // A failed open is cached as null as well, so each code page is looked up once per parser. Once
  // 16 entries are cached, a new code page is opened and closed again on every call and null is
  // returned.
  UConverter* get(int codepage) {
    auto it = open_.find(codepage);
    if (it != open_.end()) return it->second;
    UConverter* conv = nullptr;
    std::string name = converter_name(codepage);
    if (!name.empty()) {
      UErrorCode status = U_ZERO_ERROR;
      conv = ucnv_open(name.c_str(), &status);
      if (U_FAILURE(status)) conv = nullptr;
    }
    // A document can name any number of code pages; past a few, the rest
    // read as Windows-1252.
    if (open_.size() >= 16) {
      if (conv) ucnv_close(conv);
      return nullptr;
    }
    open_.emplace(codepage, conv);
    return conv;
  }

 private:
  // The name under which ICU has a table-based converter for the code
  // page, "" when it has none. Looking a name up that ICU lacks searches
  // its data files, so every answer is remembered for the process.
  static std::string converter_name(int codepage) {
    // Shared by every parser on every thread; the lock is held across the trial opens, so
    // concurrent first lookups are serialized.
    static std::mutex mutex;
    static std::map<int, std::string> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(codepage);
    if (it != known.end()) return it->second;
    std::string found;
    // The three name forms are tried in order, and the first that opens and is table-based wins;
    // for 1251, "windows-1251" is tried first.
    for (const std::string& name :
         {"windows-" + std::to_string(codepage), "cp" + std::to_string(codepage),
          "ibm-" + std::to_string(codepage)}) {
      UErrorCode status = U_ZERO_ERROR;
      UConverter* candidate = ucnv_open(name.c_str(), &status);
      if (U_FAILURE(status) || !candidate) continue;
      bool usable = is_table_based(ucnv_getType(candidate));
      ucnv_close(candidate);
      if (usable) {
        found = name;
        break;
      }
    }
    // Code pages are numbers a document chooses; remember a bounded number.
    if (known.size() < 4096) known.emplace(codepage, found);
    // Once 4096 answers are stored, further code pages are searched again on each call.
    return found;
  }

  static bool is_table_based(UConverterType type) {
    return type == UCNV_SBCS || type == UCNV_DBCS || type == UCNV_MBCS || type == UCNV_LATIN_1 ||
           type == UCNV_US_ASCII;
  }
  // Owned converters keyed by code page; a null value marks a code page without a usable converter
  // and is skipped by the destructor.
  std::map<int, UConverter*> open_;
};

std::string decode_codepage(std::string_view bytes, int codepage, CodepageConverters& converters) {
  if (bytes.empty()) return {};
  // 1252 and non-positive code pages bypass ICU entirely.
  if (codepage == 1252 || codepage <= 0) return decode_windows_1252(bytes);
  UConverter* conv = converters.get(codepage);
  if (!conv) return decode_windows_1252(bytes);
  // One converter serves every run of its code page in the parser, so state left by the previous
  // decode is cleared first.
  ucnv_reset(conv);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), conv, status);
  // Any conversion failure falls back to decoding the same bytes as Windows-1252.
  if (U_FAILURE(status) || text.isBogus()) return decode_windows_1252(bytes);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A single pass over the input: braces push and pop GroupState, backslashes go to control(), and
// other bytes go to text_byte(). Bytes of 0x80 and above gather in pending_ until a brace, other
// output or a code page change makes flush_bytes decode them together, so a multi-byte character
// not split by markup decodes as one.
class RtfParser {
 public:
  explicit RtfParser(std::string_view input) : in_(input) {}

  // Call once: it seeds the root group and moves out_ away.
  std::string run() {
    stack_.push_back(GroupState{});
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        flush_bytes();
        skip_left_ = 0;
        // Past MAX_DEPTH, further opens are only counted, which keeps the stack bounded; their
        // content uses the deepest stored state, and matching closes decrement the count before
        // any real pop.
        if (stack_.size() >= MAX_DEPTH) {
          ++overflow_depth_;
        } else {
          stack_.push_back(stack_.back());
        }
      } else if (c == '}') {
        ++pos_;
        flush_bytes();
        skip_left_ = 0;
        if (overflow_depth_ > 0) {
          --overflow_depth_;
        } else if (stack_.size() > 1) {
          stack_.pop_back();
        }
      } else if (c == '\\') {
        control();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        text_byte(static_cast<unsigned char>(c));
      }
    }
    // Bytes still pending and a dangling high surrogate are written out at the end.
    flush_bytes();
    drop_lone_surrogate();
    return std::move(out_);
  }

 private:
  static constexpr size_t MAX_DEPTH = 4096;

  GroupState& state() { return stack_.back(); }
  bool in_body() { return state().destination == Destination::BODY; }

  // A group code page of 0 means no known font code page, so the \ansicpg value (default 1252)
  // applies.
  int current_codepage() {
    int cp = state().codepage;
    return cp > 0 ? cp : document_codepage_;
  }

  // True when a fallback character after \uN is being swallowed.
  bool swallow() {
    if (skip_left_ <= 0) return false;
    --skip_left_;
    return true;
  }

  void emit(std::string_view text) {
    if (!in_body()) return;
    // Pending bytes are flushed first so output keeps input order.
    flush_bytes();
    out_ += text;
  }

  // A high surrogate not followed by its low half stands for nothing valid.
  void drop_lone_surrogate() {
    if (!high_surrogate_) return;
    high_surrogate_ = 0;
    out_ += to_utf8(U'\uFFFD');
  }

  void emit_code_point(char32_t c) {
    if (!in_body()) return;
    if (!pending_.empty()) flush_bytes();
    if (high_surrogate_) {
      char32_t high = high_surrogate_;
      high_surrogate_ = 0;
      if (c >= 0xDC00 && c <= 0xDFFF) {
        out_ += to_utf8(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
        return;
      }
      out_ += to_utf8(U'\uFFFD');
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      high_surrogate_ = c;
      return;
    }
    // A lone low surrogate cannot be encoded as UTF-8, so it becomes U+FFFD.
    if (c >= 0xDC00 && c <= 0xDFFF) c = U'\uFFFD';
    out_ += to_utf8(c);
  }

  // A byte of text in the current code page (a literal or a \'xx escape).
  void text_byte(unsigned char b) {
    if (swallow() || !in_body()) return;
    drop_lone_surrogate();
    int cp = current_codepage();
    // Bytes below 0x80 go straight out, except in a double-byte code page while a lead byte is
    // pending, where the byte joins pending_ as the trailing half.
    if (b < 0x80 && !(is_double_byte(cp) && !pending_.empty())) {
      flush_bytes();
      out_ += static_cast<char>(b);
      return;
    }
    // When the code page changes mid-run, earlier bytes are decoded under their own code page
    // first.
    if (!pending_.empty() && pending_codepage_ != cp) flush_bytes();
    pending_codepage_ = cp;
    pending_ += static_cast<char>(b);
  }

  void flush_bytes() {
    drop_lone_surrogate();
    if (pending_.empty()) return;
    std::string bytes;
    // The swap empties pending_ before decoding.
    bytes.swap(pending_);
    out_ += decode_codepage(bytes, pending_codepage_, converters_);
  }

  void control() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    char c = in_[pos_];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      size_t start = pos_;
      // The letters up to the first non-letter form the word, cut to 32 characters. An optional
      // '-' and digits form the parameter; digits past the tenth are consumed but ignored, and a
      // '-' without digits leaves has_param false. One following space belongs to the word and is
      // consumed.
      while (pos_ < in_.size() && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') ||
                                   (in_[pos_] >= 'A' && in_[pos_] <= 'Z'))) {
        ++pos_;
      }
      std::string_view word = in_.substr(start, std::min<size_t>(pos_ - start, 32));
      bool has_param = false;
      bool negative = false;
      long param = 0;
      if (pos_ < in_.size() && in_[pos_] == '-') {
        negative = true;
        ++pos_;
      }
      size_t digits = 0;
      while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
        if (digits < 10) param = param * 10 + (in_[pos_] - '0');
        ++digits;
        ++pos_;
      }
      has_param = digits > 0;
      if (negative) param = -param;
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      control_word(word, has_param, param);
      return;
    }
    // Control symbols: a single non-letter after the backslash.
    ++pos_;
    switch (c) {
      // Up to two hex digits; a non-hex character ends the escape early and stays in the input,
      // and with no digits nothing is emitted. Example: \'e9 passes byte 0xE9 to text_byte.
      case '\'': {
        int value = 0;
        int got = 0;
        while (got < 2 && pos_ < in_.size()) {
          char h = in_[pos_];
          int v = h >= '0' && h <= '9'   ? h - '0'
                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                         : -1;
          if (v < 0) break;
          value = value * 16 + v;
          ++got;
          ++pos_;
        }
        if (got > 0) text_byte(static_cast<unsigned char>(value));
        return;
      }
      // Only the current group is marked, so the skip ends at its '}'.
      case '*':
        state().destination = Destination::SKIP;
        return;
      case '\\':
      case '{':
      case '}':
        // An escaped brace or backslash counts as one fallback character while swallowing.
        if (!swallow()) emit(std::string_view(&c, 1));
        return;
      case '~':
        if (!swallow()) emit("\u00A0");
        return;
      case '_':
        if (!swallow()) emit("\u2011");
        return;
      case '\n':
      case '\r':
        if (!swallow()) emit("\n");
        return;
      default:  // \- optional hyphen, \: index entries, \| formulas
        // Other symbols produce nothing but still use up one fallback slot.
        swallow();
        return;
    }
  }

  void control_word(std::string_view word, bool has_param, long param) {
    if (word == "u" && has_param) {
      if (swallow()) return;
      long value = param < 0 ? param + 65536 : param;
      if (value >= 0 && value <= 0xFFFF) emit_code_point(static_cast<char32_t>(value));
      skip_left_ = state().unicode_skip;
      return;
    }
    // Checked before swallow(), so the payload is always jumped over and never counts as a
    // fallback character; pos_ is clamped to the end of input.
    if (word == "bin") {
      // Binary data of the given length follows; it is never text.
      if (has_param && param > 0) {
        pos_ = std::min(in_.size(), pos_ + static_cast<size_t>(param));
      }
      return;
    }
    // Any other control word counts as one fallback character.
    if (swallow()) return;
    if (word == "uc") {
      state().unicode_skip = has_param && param >= 0 && param < 16 ? static_cast<int>(param) : 1;
      return;
    }
    if (word == "ansicpg") {
      if (has_param && param > 0) document_codepage_ = static_cast<int>(param);
      return;
    }
    if (word == "fonttbl") {
      // Font names in the table are not BODY text, so they are not emitted; f, fcharset and cpg
      // words fill font_codepages_ until the group closes.
      state().destination = Destination::FONT_TABLE;
      return;
    }
    if (state().destination == Destination::FONT_TABLE) {
      if (word == "f" && has_param) table_font_ = param;
      if (word == "fcharset" && has_param) {
        if (int cp = charset_codepage(param)) font_codepages_[table_font_] = cp;
      }
      // A \cpg after \fcharset overrides it because it is stored later.
      if (word == "cpg" && has_param && param > 0) font_codepages_[table_font_] = static_cast<int>(param);
      return;
    }
    if (word == "deff" && has_param) {
      default_font_ = param;
      return;
    }
    // Outside the font table, \fN selects the group's code page; an unknown font gives 0, meaning
    // the document code page.
    if (word == "f" && has_param) {
      auto it = font_codepages_.find(param);
      state().codepage = it == font_codepages_.end() ? 0 : it->second;
      return;
    }
    // \plain returns to the code page of the \deff font.
    if (word == "plain") {
      auto it = font_codepages_.find(default_font_);
      state().codepage = it == font_codepages_.end() ? 0 : it->second;
      return;
    }
    // Text is dropped until this group's '}'.
    if (is_skipped_destination(word)) {
      state().destination = Destination::SKIP;
      return;
    }
    if (const char* text = control_word_text(word)) emit(text);
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<GroupState> stack_;
  // Opens past MAX_DEPTH that have not yet been closed.
  size_t overflow_depth_ = 0;
  // Parser-wide, not per group; it is reset at every brace.
  int skip_left_ = 0;
  int document_codepage_ = 1252;
  // Document-wide map from font number to code page, filled from the font table.
  std::map<long, int> font_codepages_;
  long table_font_ = 0;
  long default_font_ = 0;
  // Undecoded non-ASCII bytes, all read under pending_codepage_.
  std::string pending_;
  int pending_codepage_ = 1252;
  char32_t high_surrogate_ = 0;
  CodepageConverters converters_;
  std::string out_;
};

// Trims blanks and tabs at the ends of each line and the whole text, and
// lets at most one empty line stand between lines of text.
std::string tidy_lines(std::string_view text) {
  std::string out;
  int empty_run = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim_chars(text.substr(start, end - start), " \t");
    if (line.empty()) {
      ++empty_run;
    } else {
      if (!out.empty()) out += empty_run > 0 ? "\n\n" : "\n";
      out += line;
      empty_run = 0;
    }
    start = end + 1;
  }
  return out;
}

// Bytes that are plainly not text (NUL and other C0 controls besides tab,
// line feed, form feed and carriage return).
bool looks_binary(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return true;
  }
  return false;
}

}  // namespace

// A UTF-8 BOM and leading whitespace are skipped. Input not starting with "{\rtf" yields empty
// text, which sends extract_rtf_text to the crude path.
std::string rtf_to_text(std::string_view bytes) {
  size_t start = 0;
  if (starts_with(bytes, "\xEF\xBB\xBF")) start = 3;
  while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t' ||
                                  bytes[start] == '\r' || bytes[start] == '\n')) {
    ++start;
  }
  if (bytes.substr(start, 5) != "{\\rtf") return {};
  return make_valid_utf8(tidy_lines(RtfParser(bytes.substr(start)).run()));
}

std::string rtf_crude_text(std::string_view text) {
  // Each lowercase control word with optional digits and one space becomes a space, and then each
  // brace does. Example: "{\b bold}" becomes "{ bold}" and then "  bold ". The regexes are
  // compiled once per process.
  static const Regex control_word(R"(\\[a-z]+\d* ?)");
  static const Regex brace(R"([{}])");
  return brace.replace(control_word.replace(make_valid_utf8(text), " "), " ");
}

// An unreadable file gives empty text. When the parser yields only blanks, the raw bytes are
// decoded, refused if they look binary, given '\n' line ends, and stripped crudely. over is set
// when the text exceeds max_text_bytes.
std::string extract_rtf_text(const std::string& path, size_t max_text_bytes, bool* too_large) {
  return detail::refusing_reader(
      [&](bool& over) -> std::string {
        auto bytes = read_file(path);
        if (!bytes) return {};
        std::string text = rtf_to_text(*bytes);
        if (trim(text).empty()) {
          std::string plain = decode_text_bytes(*bytes);
          if (looks_binary(plain)) return {};
          plain = replace_all(replace_all(plain, "\r\n", "\n"), "\r", "\n");
          text = rtf_crude_text(plain);
        }
        over = text.size() > max_text_bytes;
        return text;
      },
      too_large);
}

}  // namespace quor
