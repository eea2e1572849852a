#include "offer/generation/fallback_draft.h"

#include <set>
#include <unordered_set>

#include "offer/analysis/brief_items.h"
#include "offer/analysis/evidence_index.h"
#include "offer/analysis/notice_fields.h"
#include "offer/analysis/prepared_text.h"
#include "offer/analysis/tender_segments.h"
#include "offer/composition/work_package_section_fields.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/sources/languages.h"
#include "offer/sources/regex.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// The sentences the fallback's windows reach at most.
constexpr size_t FALLBACK_SENTENCES = 220;

struct FallbackTexts {
  std::string_view title;
  std::string_view summary;
  std::string_view assumption;
};

FallbackTexts fallback_texts(std::string_view language) {
  if (language == "en") {
    return {"Draft Offer", "Draft created in fallback mode from source material.",
            "The offer contains assumptions where source material did not provide full detail."};
  }
  if (language == "sv") {
    return {"Utkast till offert", "Utkast skapades i fallback-läge från källmaterialet.",
            "Offerten innehåller antaganden där källmaterialet saknade detaljer."};
  }
  return {"Tarjousluonnos", "Luonnos tuotettiin fallback-tilassa lähdeaineistosta.",
          "Tarjous sisältää oletuksia kohdissa, joissa lähdeaineisto ei ollut riittävän tarkkaa."};
}

class SentenceWindows {
 public:
  explicit SentenceWindows(std::vector<std::string> sentences) : sentences_(std::move(sentences)) {}

  // Sentences [start, start + count) joined; empty past the end, so that
  // no paragraph repeats the opening sentences.
  std::string window(size_t start, size_t count) const { return join(start, count); }

 private:
  std::string join(size_t start, size_t count) const {
    std::string out;
    for (size_t i = start; i < start + count && i < sentences_.size(); ++i) {
      if (!out.empty()) out += " ";
      out += sentences_[i];
    }
    return normalize_whitespace(out);
  }

  std::vector<std::string> sentences_;
};

// A line of a table of contents: a title, a run of dot leaders, a page.
bool is_contents_line(std::string_view line) {
  static const Regex leaders(R"((?:\.\s?){4,}\s*\d*\s*$|…{2,}\s*\d*\s*$)");
  return leaders.search(line);
}

// A letterhead or heading line: a few words, no sentence end, no list mark
// ("Järvelän kaupunki", "Hyvinvoinnin toimiala", "1. Tausta").
bool is_label_line(const std::string& line) {
  static const Regex list_mark(R"(^(?:[-*•\x{F0B7}]|\d+\))\s)");
  if (list_mark.search(line) || count_words(line) > 4) return false;
  const std::string end = cp_substr(line, cp_length(line) - 1);
  return end != "." && end != "!" && end != "?" && end != ":";
}

// The first `wanted` sentences the windows are cut from: the cleaned signal
// lines of the sources (no page counters or running headers), without the
// labelled header fields of contract notices, metadata lines (notice
// numbers, URLs, CPV codes, dates with times, lots, addresses), contents
// lines and letterhead or heading lines, split into sentences; each sentence
// once. Sentences never run across lines, so a line seen before adds
// nothing, and the reading stops at the last sentence wanted.
std::vector<std::string> fallback_sentences(const SourceAssets& sources, size_t wanted) {
  std::string joined;
  for (const SourceAsset& a : sources) {
    if (!joined.empty()) joined += "\n\n";
    joined += text_without_notice_header(a.extracted_text);
  }
  static const Regex list_mark(R"(^(?:[-*•\x{F0B7}])\s+)");
  std::vector<std::string> out;
  std::unordered_set<std::string> seen_lines;
  std::unordered_set<std::string> seen_sentences;
  // The same lines as the scope and structure items read when the sources
  // have no notice header: read once per run.
  const std::shared_ptr<const std::vector<std::string>> lines = shared_signal_lines(joined);
  for (const std::string& line : *lines) {
    if (!seen_lines.insert(line).second) continue;
    if (is_notice_metadata_line(line) || is_contents_line(line) || is_label_line(line)) continue;
    // A list item reads as a sentence of its own in a paragraph.
    const std::string item = list_mark.replace(line, "");
    for (std::string& sentence : split_sentences(item == line ? line : sentence_from_fragment(item))) {
      if (!seen_sentences.insert(dedupe_key(sentence)).second) continue;
      out.push_back(std::move(sentence));
      if (out.size() == wanted) return out;
    }
  }
  return out;
}

// A short fixed text for a chapter that the source windows do not reach.
std::string_view chapter_placeholder(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> texts[] = {
      {"1.summary",
       "Tarjousluonnos on koottu tarjouspyynnön aineistosta, ja sen sisältö tarkennetaan ennen tarjouksen "
       "jättämistä."},
      {"2.scope", "Hankinnan kohde ja tavoitteet tarkennetaan tarjouspyynnön ja sen liitteiden perusteella."},
      {"2.2.decomposition", "Palvelun osa-alueet jäsennetään työpaketeiksi tarjouspyynnön kuvauksen mukaisesti."},
      {"2.3.methods",
       "Menetelmät valitaan hankinnan tavoitteiden ja käytettävissä olevien aineistojen perusteella."},
      {"4.schedule", "Aikataulu sovitetaan tarjouspyynnön määräaikoihin ja vahvistetaan aloituspalaverissa."},
      {"5.staff", "Toimeksiannolle nimetään vastuuhenkilö ja asiantuntijat tarjouspyynnön vaatimusten mukaisesti."},
      {"6.governance",
       "Työn etenemisestä raportoidaan tilaajalle sovitusti, ja tuotokset tarkistetaan ennen luovutusta."},
      {"3.outputs", "Tuotokset ja niiden hyväksymiskriteerit sovitaan tilaajan kanssa tarjouspyynnön mukaisesti."},
  };
  for (const auto& [k, text] : texts) {
    if (k == key) return text;
  }
  return {};
}

// The non-empty windows as paragraphs; the chapter's fixed text when none is.
std::vector<std::string> window_paragraphs(std::string_view key, std::vector<std::string> windows) {
  std::erase_if(windows, [](const std::string& w) { return w.empty(); });
  if (windows.empty()) windows.push_back(std::string(chapter_placeholder(key)));
  return windows;
}

}  // namespace

Json to_json(const EvidenceMapEntry& e) {
  Json j = Json::object();
  j["claim_id"] = e.claim_id;
  j["source_file"] = e.source_file;
  j["excerpt"] = e.excerpt;
  j["evidence_ref"] = e.evidence_ref;
  j["score"] = e.score;
  return j;
}

Json to_json(const std::vector<EvidenceMapEntry>& map) {
  Json j = Json::array();
  for (const EvidenceMapEntry& e : map) j.push_back(to_json(e));
  return j;
}

int score_overlap(std::string_view text, const EvidenceItem& item) {
  if (item.tokens.empty()) return 0;
  std::set<std::string> tokens = normalize_tokens(text);
  if (tokens.empty()) return 0;
  std::set<std::string_view> item_tokens(item.tokens.begin(), item.tokens.end());
  int score = 0;
  for (const std::string& t : tokens) score += item_tokens.count(t) ? 1 : 0;
  return score;
}

ClaimMapping map_claims_to_evidence(const OfferPayload& payload, const EvidenceIndex& index) {
  ClaimMapping out;
  if (index.empty()) return out;
  std::vector<std::set<std::string>> item_tokens;
  item_tokens.reserve(index.size());
  for (const EvidenceItem& item : index) item_tokens.emplace_back(item.tokens.begin(), item.tokens.end());
  for (size_t s = 0; s < payload.sections.size(); ++s) {
    const OfferSection& section = payload.sections[s];
    for (size_t p = 0; p < section.paragraphs.size(); ++p) {
      std::string claim_id = "S" + std::to_string(s + 1) + "P" + std::to_string(p + 1);
      std::set<std::string> tokens = normalize_tokens(section.paragraphs[p]);
      int best = -1;
      size_t best_index = 0;
      for (size_t i = 0; i < index.size(); ++i) {
        int score = 0;
        for (const std::string& t : tokens) score += item_tokens[i].count(t) ? 1 : 0;
        if (score > best) {
          best = score;
          best_index = i;
        }
      }
      if (best >= 2) {
        const EvidenceItem& item = index[best_index];
        out.evidence_map.push_back({claim_id, item.source_file.empty() ? "source" : item.source_file,
                                    item.excerpt, item.id, best});
      } else {
        out.assumptions.push_back(claim_id +
                                  ": Tekstissä on yleistä tarjoustoiminnan tulkintaa, jota ei voitu "
                                  "ankkuroida yksittäiseen lähdeotteeseen.");
        out.missing_information.push_back(claim_id +
                                          ": Lisää tarkempi lähdeaineisto kyseisen väitteen varmistamiseksi.");
      }
    }
  }
  out.assumptions = dedupe_strings(out.assumptions);
  out.missing_information = dedupe_strings(out.missing_information);
  return out;
}

OfferPayload fallback_offer_draft(const SourceAssets& sources, std::string_view instruction,
                                  std::string_view language_in) {
  std::string language = normalize_language_code(language_in);
  FallbackTexts texts = fallback_texts(language);

  std::string joined;
  for (const SourceAsset& a : sources) {
    if (!joined.empty()) joined += "\n\n";
    joined += a.extracted_text;
  }
  std::vector<std::string> sentences = fallback_sentences(sources, FALLBACK_SENTENCES);
  if (sentences.empty()) sentences.push_back("Lähdeaineistosta ei saatu riittävästi analysoitavaa tekstiä.");
  SentenceWindows w(sentences);

  std::vector<std::string> scope = extract_numbered_items_after_trigger(
      joined, {"tulee kattaa vähintään seuraavat osa-alueet", "hankinnan kohde"}, 8);
  std::vector<std::string> structure = extract_numbered_items_after_trigger(
      joined, {"tarjouksessa tulee olla määriteltyinä seuraavat seikat", "tarjouksen sisältö"}, 8);

  auto chapter = [&](std::string_view key, size_t first) {
    return OfferSection{section_title(language, key),
                        window_paragraphs(key, {w.window(first, 4), w.window(first + 4, 4), w.window(first + 8, 4)}),
                        {}};
  };

  OfferPayload payload;
  payload.title = std::string(texts.title);
  payload.summary = std::string(texts.summary);
  payload.language = language;
  // Chapters the source windows do not cover still get a short fixed text,
  // so that the fallback carries every canonical chapter.
  payload.sections.push_back(
      OfferSection{section_title(language, "1.summary"), window_paragraphs("1.summary", {w.window(128, 4)}), {}});
  payload.sections.push_back(chapter("2.scope", 0));
  const std::string context_window = w.window(0, 2);
  payload.sections.push_back(OfferSection{
      section_title(language, "2.1.context"),
      {context_window.empty()
           ? std::string("Tausta ja toimintaympäristö tarkennetaan tarjouspyynnön liitteiden perusteella.")
           : "Tausta ja toimintaympäristö tarkennetaan tarjouspyynnön liitteiden perusteella: " + context_window},
      {}});
  payload.sections.push_back(chapter("2.2.decomposition", 12));
  payload.sections.push_back(chapter("2.3.methods", 24));
  payload.sections.push_back(OfferSection{
      section_title(language, "2.4.work_packages"),
      {"Toteutus jakautuu neljään työpakettiin, jotka etenevät hankinnan kohteen jäsennyksestä "
       "tiedonkeruuseen, analyysiin ja tulosten raportointiin."},
      {}});
  for (size_t k = 1; k <= 4; ++k) {
    size_t o = 36 + 10 * (k - 1);
    std::string objective = k <= scope.size() ? scope[k - 1] : w.window(o, 2);
    OfferSection wp;
    wp.title = work_package_section_title(static_cast<int>(k), "", language);
    // A field whose window lies past the end is marked empty; the
    // work-package guarantee then writes the package from the plan.
    const std::pair<std::string_view, std::string> fields[] = {
        {"Tavoite: ", objective},          {"Sisältö: ", w.window(o + 2, 3)}, {"Tuotos: ", w.window(o + 5, 2)},
        {"Aikataulu: ", w.window(o + 7, 2)}, {"Resurssit: ", w.window(o + 9, 3)}};
    for (const auto& [label, text] : fields) {
      wp.paragraphs.push_back(std::string(label) + (text.empty() ? std::string(WORK_PACKAGE_FIELD_EMPTY) : text));
    }
    payload.sections.push_back(std::move(wp));
  }
  payload.sections.push_back(chapter("4.schedule", 80));
  payload.sections.push_back(chapter("5.staff", 92));
  payload.sections.push_back(chapter("6.governance", 104));
  payload.sections.push_back(chapter("3.outputs", 116));
  payload.sections.push_back(OfferSection{
      section_title(language, "7.price"),
      {"Tarjouksen kokonaishinta, hinnoittelurakenne ja kaupalliset ehdot esitetään "
       "hinnoitteluosiossa."},
      {}});
  if (!structure.empty()) {
    std::string items;
    for (const std::string& s : structure) {
      if (!items.empty()) items += "; ";
      items += s;
    }
    // The note on the tender's requested structure opens the offer.
    payload.sections.front().paragraphs.insert(
        payload.sections.front().paragraphs.begin(),
        "Tarjouspyynnössä pyydetty rakenne huomioitiin seuraavasti: " + items);
  }

  payload.assumptions.push_back(std::string(texts.assumption));
  std::string instr = normalize_whitespace(instruction);
  if (!instr.empty()) payload.assumptions.push_back("Käyttäjän ohje huomioitu: " + cp_substr(instr, 0, 220));
  InstructionOverrides overrides = parse_instruction_overrides(instruction);
  payload.pricing_target_amount = overrides.pricing_target_amount;
  payload.instruction_overrides = to_json(overrides);
  return payload;
}

}  // namespace quor
