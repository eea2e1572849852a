#include "offer/analysis/notice_fields.h"

#include <array>

#include "offer/analysis/prepared_text.h"
#include "offer/sources/euro_amounts.h"
#include "offer/sources/regex.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Header lines looked at before the description begins.
constexpr size_t HEADER_LINE_LIMIT = 60;
constexpr size_t HEADER_TEXT_LIMIT_CHARS = 3000;

enum class FieldKind { title, client, due_date, value, description, notice_number, published, cpv };

struct FieldLabel {
  std::string_view label;  // lower case, without the colon
  FieldKind kind;
};

// Longer labels first, so that "hankinnan nimi" wins over "nimi".
constexpr std::array<FieldLabel, 19> FIELD_LABELS = {{
    {"tarjousten vastaanottamisen määräaika", FieldKind::due_date},
    {"hankinnan arvioitu kokonaisarvo", FieldKind::value},
    {"organisaation virallinen nimi", FieldKind::client},
    {"tarjousten määräaika", FieldKind::due_date},
    {"ilmoituksen numero", FieldKind::notice_number},
    {"hankinnan kuvaus", FieldKind::description},
    {"virallinen nimi", FieldKind::client},
    {"hankintayksikkö", FieldKind::client},
    {"hankinnan nimi", FieldKind::title},
    {"hankinnan arvo", FieldKind::value},
    {"julkaisupäivä", FieldKind::published},
    {"cpv-koodit", FieldKind::cpv},
    {"cpv-koodi", FieldKind::cpv},
    {"määräaika", FieldKind::due_date},
    {"julkaistu", FieldKind::published},
    {"ilmoitus", FieldKind::notice_number},
    {"kuvaus", FieldKind::description},
    {"nimi", FieldKind::title},
    {"arvo", FieldKind::value},
}};

// The "cpv" label is matched with its colon only ("CPV: 80400000").
constexpr std::string_view CPV_SHORT_LABEL = "cpv";

// A text's lines (split at line feeds, carriage returns and form feeds),
// white space normalized, empty ones left out: read as far as they are
// asked for.
class LazyLines {
 public:
  explicit LazyLines(std::string_view text) : text_(text) {}
  // True when the text has a line i (reading up to it).
  bool has(size_t i) {
    while (lines_.size() <= i && read_next()) {
    }
    return i < lines_.size();
  }
  const std::string& operator[](size_t i) const { return lines_[i]; }
  std::vector<std::string> all() && {
    while (read_next()) {
    }
    return std::move(lines_);
  }

 private:
  bool read_next() {
    while (!done_) {
      size_t end = pos_;
      while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r' && text_[end] != '\f') ++end;
      std::string line = normalize_whitespace(text_.substr(pos_, end - pos_));
      done_ = end >= text_.size();
      pos_ = end + 1;
      if (!line.empty()) {
        lines_.push_back(std::move(line));
        return true;
      }
    }
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool done_ = false;
  std::vector<std::string> lines_;
};

std::vector<std::string> text_lines(std::string_view text) { return LazyLines(text).all(); }

struct LabelMatch {
  FieldKind kind;
  std::string value;  // text after "Label:" on the same line; empty for a lone label
  bool alone = false;
};

// The field a line opens: a lone label (colon optional) or "Label: value".
std::optional<LabelMatch> match_label(const std::string& line) {
  const std::string lower = to_lower(line);
  const std::string bare = trim(trim_chars(lower, ":"));
  for (const FieldLabel& field : FIELD_LABELS) {
    if (bare == field.label) return LabelMatch{field.kind, "", true};
  }
  for (const FieldLabel& field : FIELD_LABELS) {
    if (!starts_with(lower, field.label)) continue;
    std::string_view rest = std::string_view(lower).substr(field.label.size());
    size_t spaces = 0;
    while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
    if (spaces >= rest.size() || rest[spaces] != ':') continue;
    // The value keeps the line's own letter case (counted in code points:
    // case mapping may change byte lengths).
    const size_t offset = cp_length(field.label) + spaces + 1;
    return LabelMatch{field.kind, trim(cp_substr(line, offset)), false};
  }
  if (starts_with(lower, CPV_SHORT_LABEL) && lower.size() > 3 && lower[3] == ':') {
    return LabelMatch{FieldKind::cpv, trim(cp_substr(line, 4)), false};
  }
  return std::nullopt;
}

// The label as written, without the colon: the line up to the colon.
std::string label_text(const std::string& line) {
  size_t colon = line.find(':');
  return trim(colon == std::string::npos ? line : line.substr(0, colon));
}

// The description without a leading repeat of the title.
std::string without_leading_title(const std::string& first_line, const std::string& title) {
  if (title.empty()) return first_line;
  const std::string lower_line = to_lower(first_line);
  const std::string lower_title = to_lower(normalize_whitespace(title));
  if (!starts_with(lower_line, lower_title)) return first_line;
  std::string rest = cp_substr(first_line, cp_length(lower_title));
  return trim(trim_chars(trim(rest), ",;:-"));
}

// Stems of the tendering procedure in a notice's description.
constexpr std::string_view PROCEDURE_STEMS[] = {
    "pyytää tarjouksia",
    "pyytää yrityksiltä tarjouksia",
    "pyytää tarjoustanne",
    "menettelyllä",
    "menettely on",
    "hankintasopimus",
    "puitejärjestelyyn",
    "puitejärjestelynä",
    "kuvattu tarkemmin",
    "on kuvattu tarjouspyynnössä",
    "tarkemmat tiedot",
    "käyvät ilmi",
    "on eritelty",
    "liitteet löytyvät",
    "liitteenä olevassa",
    "hankinta-asiakirj",
    "tarjouspyyntöasiakirj",
    "kynnysarvo",
    "hankintalak",
    "hankintalain",
    "valitsee tarjouksista",
    "kokonaistaloudellis",
    "hinta-laatusuhde",
    "arviointikriteer",
    "vertailuperuste",
    "tasapisteisiin",
    "arvonnalla",
    "tarjousvertailu",
    "valinnan perusteena",
    "rinnakkais",
    "varaa itselleen oikeuden",
    "sitoudu",
    "määräostovelvoit",
    "korvausvelvollisuu",
    "ilmoitettu arvo",
    "todellisen tarpeen mukaan",
    "ovat arvioita",
    "on arvio, joka",
    "tarjoaja voi jättää",
    "tarjoajan vastuulla",
    "tarjoajaa sitovia",
    "tarjouksen tekijä",
    "sopimuskau",
    "sopimusaika",
    "sopimuskumppani",
    "optio",
    "lisäost",
    "valitaan yksi",
    "valitaan osa-alueittain",
    "valitsee yhden",
    "tehdään toistaiseksi",
    "tekee sopimuksen",
    "hankinnan arvo",
    "ennakoitu arvo",
    "arvioitu kokonaisarvo",
    "alv 0",
    "hankinnan laajuus",
    "hankinnan määrä",
    "hankittava määrä",
    "hankittava henkilö",
    "hankinta on jaettu",
    "kappale",
    "maksetaan",
    "tulospalkkio",
    "mikäli tarjoaja",
    "cpv",
    "pyydämme",
};

// Words that hold a letter.
size_t letter_words(const std::string& text) {
  static const Regex word(R"(\S*\p{L}\S*)");
  return word.find_all(text).size();
}

// Sentences of one line, also where a period is followed at once by a
// capital ("kanssa.Pyydämme").
std::vector<std::string> line_sentences(const std::string& line) {
  static const Regex glued(R"((?<=[a-zåäö)]\.)(?=\p{Lu}))");
  return split_sentences(glued.replace(line, " "), false);
}

}  // namespace

bool is_notice_procedure_sentence(std::string_view sentence) {
  const std::string low = lower_normalized(sentence);
  for (std::string_view stem : PROCEDURE_STEMS) {
    if (contains(low, stem)) return true;
  }
  return false;
}

std::string notice_substance_text(std::string_view description) {
  static const Regex aside(R"(\s*\((?:jäljempänä|jatkossa)[^)]*\))", Regex::CASELESS);
  static const Regex object_opening(R"(^hankinnan kohteena (?:on|ovat)\s+)", Regex::CASELESS);
  static const Regex lot(R"(^(?:osa-alue|osa)\s*\d+\s*:\s*(.+)$)", Regex::CASELESS);
  static const Regex bullet(R"(^(?:[-*•\x{F0B7}]|\d+[.)])\s+\S)");
  // Prose first, list items after it: a prose line after a list item
  // would read as that item's continuation.
  std::string prose;
  std::string items;
  for (const std::string& line : text_lines(description)) {
    if (bullet.search(line)) {
      items += line + "\n";
      continue;
    }
    if (auto m = lot.find(line)) {
      items += "- " + upper_first(trim(m->str(1))) + "\n";
      continue;
    }
    for (std::string sentence : line_sentences(aside.replace(line, ""))) {
      sentence = normalize_whitespace(sentence);
      // Procedure, list introductions ("Nämä pääteemat ovat:") and
      // fragments ("40 – 60 henkilöä/vuosi.") carry nothing of their own.
      if (is_notice_procedure_sentence(sentence) || ends_with(sentence, ":") || letter_words(sentence) < 3) {
        continue;
      }
      if (auto m = object_opening.find(sentence); m && m->begin == 0) {
        sentence = upper_first(sentence.substr(m->end));
      }
      prose += sentence + "\n";
    }
  }
  return prose + items;
}

NoticeFields read_notice_fields(std::string_view text) {
  NoticeFields out;
  // A text whose header holds neither a description nor a notice-only
  // label has no notice layout, and its other lines are read no further.
  LazyLines lines(text);
  bool seen[8] = {false, false, false, false, false, false, false, false};
  size_t i = 0;
  for (; lines.has(i); ++i) {
    if (i >= HEADER_LINE_LIMIT && out.notice_label_count == 0) break;
    std::optional<LabelMatch> match;
    if (i < HEADER_LINE_LIMIT) match = match_label(lines[i]);
    if (!match) {
      out.other_lines.push_back(lines[i]);
      continue;
    }
    if (match->kind == FieldKind::description) {
      out.has_description = true;
      std::vector<std::string> body;
      if (!match->value.empty()) body.push_back(match->value);
      for (size_t j = i + 1; lines.has(j); ++j) body.push_back(lines[j]);
      if (!body.empty()) body.front() = without_leading_title(body.front(), out.title);
      std::string description;
      for (const std::string& line : body) {
        if (line.empty()) continue;
        if (!description.empty()) description += "\n";
        description += line;
      }
      out.description = std::move(description);
      break;
    }
    const std::string& label_line = lines[i];
    std::string value = match->value;
    if (match->alone && lines.has(i + 1) && !match_label(lines[i + 1])) {
      value = lines[++i];
    }
    const int slot = static_cast<int>(match->kind);
    const bool first = !seen[slot];
    seen[slot] = true;
    switch (match->kind) {
      case FieldKind::title:
        if (first) out.title = value;
        break;
      case FieldKind::client:
        if (first || out.client.empty()) out.client = value;
        break;
      case FieldKind::due_date:
        if (!out.due_date) out.due_date = parse_finnish_date(value);
        break;
      case FieldKind::value:
        if (out.value_line.empty() && !value.empty()) {
          out.value_line = label_text(label_line) + ": " + value;
        }
        break;
      case FieldKind::notice_number:
      case FieldKind::published:
      case FieldKind::cpv:
        if (first) ++out.notice_label_count;
        break;
      case FieldKind::description:
        break;
    }
  }
  if (!out.has_description && out.notice_label_count == 0) out.other_lines.clear();
  // A description sentence that opens with the value label and names an
  // amount ("Hankinnan arvo on arviolta noin 200 000 eur") states the value
  // when no field does.
  if (out.value_line.empty()) {
    for (const std::string& sentence : split_sentences(out.description)) {
      if (opens_with_procurement_value_label(sentence) && parse_euro_amount(sentence)) {
        out.value_line = normalize_whitespace(sentence);
        break;
      }
    }
  }
  return out;
}

bool has_notice_header(std::string_view text) {
  return read_notice_fields(cp_substr(text, 0, HEADER_TEXT_LIMIT_CHARS)).notice_label_count >= 2;
}

std::string text_without_notice_header(std::string_view text) {
  const std::shared_ptr<const NoticeFields> shared = shared_notice_fields(text);
  const NoticeFields& fields = *shared;
  const bool layout = fields.notice_label_count >= 2 ||
                      (fields.has_description && (!fields.title.empty() || !fields.client.empty()));
  if (!layout) return std::string(text);
  std::string out;
  for (const std::string& line : fields.other_lines) out += line + "\n";
  out += notice_substance_text(fields.description);
  return out;
}

NoticeFields notice_fields_of_assets(const SourceAssets& assets) {
  NoticeFields out;
  for (const SourceAsset& asset : assets) {
    const std::shared_ptr<const NoticeFields> shared = shared_notice_fields(asset.extracted_text);
    const NoticeFields& fields = *shared;
    if (out.title.empty()) out.title = fields.title;
    if (out.client.empty()) out.client = fields.client;
    if (!out.due_date) out.due_date = fields.due_date;
    if (out.value_line.empty()) out.value_line = fields.value_line;
    if (!out.has_description && fields.has_description) {
      out.has_description = true;
      out.description = fields.description;
    }
    out.notice_label_count = std::max(out.notice_label_count, fields.notice_label_count);
  }
  return out;
}

bool is_notice_metadata_line(std::string_view line) {
  static const Regex notice_number(R"((?<!\d)(?:19|20)\d{2}[- ]\d{5,6}(?!\d))");
  static const Regex cpv_code(R"((?<!\d)\d{8}(?:-\d)?(?!\d))");
  static const Regex date_with_time(
      R"(\d{1,2}\.\d{1,2}\.\d{4}\s*(?:klo|kello|at)?\s*\d{1,2}[.:]\d{2}|\bklo\s*\d{1,2}(?:[.:]\d{2})?\b)",
      Regex::CASELESS);
  // A business id line or a record number ("Dnro JÄR/412/02.08.00/2026").
  static const Regex record_number(R"(^(?:dnro|diaarinumero|asianumero)\b|(?<!\d)\d{7}-\d(?!\d))");
  static const Regex lot_line(R"(^(?:osa-alue|osa|osakokonaisuus|lot)\s*\d+\s*[:.)-])", Regex::CASELESS);
  // A postcode before a place name, a post-office box, a street and number
  // that end the line or come before a comma ("Kauppakatu 12, Sodankylä";
  // never "Valtatie 4 parantaminen").
  static const Regex postal_address(
      R"((?<!\d)\d{5}\s+\p{Lu}|^(?i:pl|pb|po box)\s*\d+|\b\p{L}+(?i:katu|tie|kuja|väylä|polku|gatan|vägen)\s+\d+\s*\p{L}?\s*(?:,|$))");
  const std::string norm = normalize_whitespace(line);
  if (norm.empty()) return false;
  const std::string lower = to_lower(norm);
  if (contains(lower, "ilmoituksen numero") || contains(lower, "hankintailmoitus") || contains(lower, "cpv") ||
      contains(lower, "http") || contains(lower, "www.") || contains(lower, "y-tunnus") ||
      record_number.search(lower)) {
    return true;
  }
  if (notice_number.search(norm) || cpv_code.search(norm) || date_with_time.search(norm) ||
      lot_line.search(norm)) {
    return true;
  }
  if (postal_address.search(norm)) return true;
  // A header label alone or with its value; a title label alone too.
  if (std::optional<LabelMatch> match = match_label(norm)) {
    return match->alone || match->kind != FieldKind::title;
  }
  return false;
}

std::string strip_title_label(std::string_view text) {
  static const Regex label(R"(^\s*(?:hankinnan nimi\s*:?|nimi\s*:)\s*)", Regex::CASELESS);
  const std::string norm = normalize_whitespace(text);
  auto m = label.find(norm);
  if (!m || m->begin != 0 || m->end >= norm.size()) return norm;
  return normalize_whitespace(std::string_view(norm).substr(m->end));
}

}  // namespace quor
