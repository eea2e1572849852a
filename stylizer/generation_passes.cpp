/*
 * Builds source assets from saved uploads and runs the three model passes that produce a memo or
 * report. create_generation_payload checks the language and the total word count, then sends a
 * draft request with the source excerpts. It polishes the normalized draft and sends the polished
 * document, with the same excerpts, to a grounding pass. Draft and grounding failures throw
 * GenerationError; a polish failure keeps the draft and may add a warning. Each pass result is
 * normalized and put through enforce_paragraph_logic before the next pass or the caller sees it.
 */
#include "stylizer/generation_passes.h"

#include "offer/generation/chat_client.h"
#include "offer/sources/languages.h"
#include "offer/sources/source_asset.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "stylizer/source_text.h"
#include "stylizer/stylizer_settings.h"

namespace quor {
namespace {

// Each source adds at most this many characters to the prompts; the word and heading counts sent
// with it come from the whole extracted text.
constexpr size_t SOURCE_EXCERPT_CHARS = 9000;
// If all assets together have fewer words than this, the run ends before any model call.
constexpr long long MIN_SOURCE_WORDS = 120;

// The three system prompts are fixed English text. Draft and polish append the language rule;
// grounding gets the target language only through its user message.
std::string draft_system_text(std::string_view language) {
  return "You are an expert editorial analyst. Return strictly valid JSON only, with the keys title, summary and "
         "sections; sections is a list of objects with title and paragraphs. Write 2 to 5 paragraphs per section. "
         "Every paragraph is one lead-point sentence followed by 4 to 6 rationale sentences. Use only facts, names, "
         "numbers, dates and claims explicitly present in the source excerpts. Never invent metrics, timelines, "
         "organizations, persons, quotes, findings or recommendations; where the sources do not support a point, "
         "write a neutral limitation sentence instead of a guess. Use short, direct, clear language without jargon. "
         "Do not let any external template shape the structure. For memo and report alike, build the sections "
         "entirely from the logic of the sources, without fixed or template-driven heading sets; the output kind "
         "controls only depth and length. " +
         language_output_rule(language);
}

std::string polish_system_text(std::string_view language) {
  return "You are a brand editor for Zentrel Group. Rewrite only style and clarity and keep the section structure. "
         "Return strictly valid JSON only, in the same shape: title, summary and sections with title and "
         "paragraphs. Every paragraph is one lead-point sentence followed by 4 to 6 rationale sentences. Add no new "
         "factual content; where a sentence would need guessing, write a cautious limitation statement. Use concise, "
         "direct language without consultant jargon. Keep the structure source-driven, add no fixed memo or report "
         "heading sets, and improve only style, clarity and the internal logic of paragraphs. " +
         language_output_rule(language);
}

std::string grounding_system_text() {
  return "You are a strict factual grounding verifier. Return strictly valid JSON only, in the same shape: title, "
         "summary and sections with title and paragraphs. Verify every factual statement against the source "
         "excerpts. Never invent facts, numbers, entities, causality, quotes or conclusions. Rewrite an unsupported "
         "statement as a neutral limitation statement. Preserve the section order and the paragraph count. Keep the "
         "wording concise and businesslike.";
}

// Reports get a larger answer limit than any other kind. The same limit serves the polish call,
// its retry and the grounding call.
int polish_token_limit(std::string_view kind) { return kind == "report" ? 6200 : 4200; }

}  // namespace

// An unknown extension maps to the generic binary type rather than to an empty string.
std::string mime_type_for_name(std::string_view file_name) {
  std::string mime = mime_type_for(std::string(file_name));
  return mime.empty() ? "application/octet-stream" : mime;
}

std::vector<StylizerSourceAsset> build_input_assets(const std::vector<std::filesystem::path>& saved_files) {
  std::vector<StylizerSourceAsset> out;
  for (size_t i = 0; i < saved_files.size(); ++i) {
    StylizerSourceAsset a;
    // Ids follow upload order, starting at A1. The text is extracted and counted once here, and
    // sources_block reuses it.
    a.id = "A" + std::to_string(i + 1);
    a.name = saved_files[i].filename().string();
    a.path = saved_files[i].string();
    a.mime = mime_type_for_name(a.name);
    a.extracted_text = stylizer_extract_text(a.path);
    a.word_count = static_cast<long long>(count_words(a.extracted_text));
    a.heading_count = static_cast<long long>(count_headings(a.extracted_text));
    out.push_back(std::move(a));
  }
  return out;
}

// Only en and sv are recognized, ignoring case and surrounding blanks. Anything else, an empty
// code included, yields Finnish.
std::string language_name_for(std::string_view code) {
  std::string c = to_lower(trim(code));
  if (c == "en") return "English";
  if (c == "sv") return "Swedish";
  return "Finnish";
}

std::string language_output_rule(std::string_view language_code) {
  std::string c = to_lower(trim(language_code));
  // Unknown codes are forced to fi before naming, so the rule never cites an unrecognized code.
  // For example, " EN" becomes "en" and English, while "de" becomes "fi" and Finnish.
  if (c != "fi" && c != "en" && c != "sv") c = "fi";
  std::string name = language_name_for(c);
  return "Target output language is " + name + " (code: " + c +
         "). If the source materials are in another language, translate all generated content into " + name +
         ". Write the title, summary, section titles and paragraphs in " + name +
         ". Do not mix languages within a sentence. Keep proper nouns and official names unless a standard "
         "translated form exists.";
}

// The grounding request passes this sentence as the wording for unsupported statements. Any code
// other than en and sv gets the Finnish sentence.
std::string missing_detail_text(std::string_view language_code) {
  std::string c = to_lower(trim(language_code));
  if (c == "en") return "The source material does not provide enough detail for this point.";
  if (c == "sv") return "Källmaterialet innehåller inte tillräckligt med detaljer för denna punkt.";
  return "Aineisto ei sisällä riittävästi yksityiskohtaista tietoa tämän kohdan tueksi.";
}

Json sources_block(const std::vector<StylizerSourceAsset>& assets) {
  Json list = Json::array();
  for (const StylizerSourceAsset& a : assets) {
    Json j = Json::object();
    j["name"] = a.name;
    j["word_count"] = a.word_count;
    j["heading_count"] = a.heading_count;
    // Each entry carries the file name and the word and heading counts along with the excerpt, so
    // the model sees how large a file is even when its excerpt is cut.
    j["excerpt"] = safe_excerpt(a.extracted_text, SOURCE_EXCERPT_CHARS, false);
    list.push_back(std::move(j));
  }
  return list;
}

GenerationPayload create_generation_payload(std::string_view api_key, std::string_view draft_model,
                                            std::string_view polish_model,
                                            const std::vector<StylizerSourceAsset>& assets,
                                            std::string_view output_kind, std::string_view transformation_mode,
                                            std::string_view instruction, std::string_view language) {
  GenerationPayload result;
  std::string target = normalize_language_code(language);
  std::string given = to_lower(trim(language));
  // A warning is added only when a non-empty given code differs from the normalized target; the
  // run then goes on with the target.
  if (!given.empty() && given != target) {
    result.warnings.push_back("Tuntematon kieli '" + given + "', käytetään '" + target + "'.");
  }
  // Sums the counts from build_input_assets. For example, files of 50 and 60 words total 110,
  // which is below 120, so the run throws.
  long long words = 0;
  for (const StylizerSourceAsset& a : assets) words += a.word_count;
  if (words < MIN_SOURCE_WORDS) {
    throw GenerationError(
        "Aineistosta poimittiin liian vähän tekstiä memo/report-generointiin. Tarkista tiedoston tekstisisältö "
        "tai kokeile stilisointitilaa.");
  }
  const std::string kind(output_kind);
  // Built once, so the draft and grounding passes see identical excerpts.
  const Json sources = sources_block(assets);

  // Draft.
  Json draft_user = Json::object();
  draft_user["task"] = "Create a structured draft document from raw source materials.";
  draft_user["language"] = target;
  draft_user["translation_policy"] = "Translate to target language when source language differs.";
  draft_user["output_kind"] = kind;
  draft_user["transformation_mode"] = std::string(transformation_mode);
  draft_user["instruction"] = std::string(instruction);
  // The draft request carries the length targets of all kinds at once, and output_kind tells the
  // model which one applies.
  draft_user["output_constraints"] = Json{{"memo_target_length", "compact"},
                                          {"report_target_length", "extended"},
                                          {"stylized_plus_target_length", "compact_to_medium"},
                                          {"lead_plus_rationale", "1 + 4-6 sentences"}};
  draft_user["sources"] = sources;
  // The draft call runs at temperature 0 with 3600 in the position where the later calls pass
  // polish_tokens, whatever the output kind.
  ChatResult draft_call =
      call_stylizer_chat(api_key, draft_model, draft_system_text(target), dump_json(draft_user, -1), 0.0, 3600);
  std::optional<Json> draft_json;
  if (draft_call.ok()) draft_json = extract_json_object(*draft_call.answer);
  // A failed call and an answer without a JSON object both end the run. The reason given is the
  // call's error, or a fixed Finnish note when the call succeeded.
  if (!draft_json) {
    std::string reason = draft_call.ok() ? "Draft-vaiheen JSON-rakenne puuttuu." : draft_call.error.value_or("");
    throw GenerationError("Draft-vaihe epäonnistui, fallback estetty memo/report-tilassa. Syy: " + reason);
  }
  // STYLIZER_FALLBACK_TITLE is used when the model gives no title. An empty section list after
  // normalization is fatal.
  GeneratedDocument draft = normalize_document_payload(*draft_json, STYLIZER_FALLBACK_TITLE);
  if (draft.sections.empty()) {
    throw GenerationError("Draft-vaihe tuotti tyhjän rakenteen, fallback estetty memo/report-tilassa.");
  }
  // Paragraphs are capped at seven sentences before the polish pass sees them.
  draft = enforce_paragraph_logic(draft);

  // Polish: failures keep the draft.
  const int polish_tokens = polish_token_limit(kind);
  Json polish_user = Json::object();
  polish_user["task"] = "Polish draft content to match brand tone of voice.";
  polish_user["language"] = target;
  polish_user["translation_policy"] = "Translate to target language when source language differs.";
  polish_user["output_kind"] = kind;
  polish_user["transformation_mode"] = std::string(transformation_mode);
  polish_user["instruction"] = std::string(instruction);
  polish_user["brand_rules"] = Json::array(
      {"Be short and clear", "Stick to one main point per paragraph", "Use direct language", "Avoid slang and jargon"});
  polish_user["draft"] = to_json(draft);
  ChatResult polish_call = call_stylizer_chat(api_key, polish_model, polish_system_text(target),
                                              dump_json(polish_user, -1), 0.0, polish_tokens);
  // Only the empty-answer error triggers a retry. The retry runs once, with a shorter system
  // prompt, an explicit JSON shape and temperature 0.1. Any other error goes straight to the
  // fallback below.
  bool empty_answer = !polish_call.ok() && polish_call.error == std::string(OPENAI_EMPTY_ANSWER_ERROR);
  if (empty_answer) {
    Json retry_user = Json::object();
    retry_user["task"] = "Polish style only, preserve structure exactly.";
    retry_user["language"] = target;
    retry_user["output_kind"] = kind;
    retry_user["instruction"] = std::string(instruction);
    retry_user["must_return"] = "strict_json_only";
    retry_user["shape"] = Json{{"title", "string"},
                               {"summary", "string"},
                               {"sections", Json::array({Json{{"title", "string"}, {"paragraphs", {"string"}}}})}};
    retry_user["draft"] = to_json(draft);
    polish_call = call_stylizer_chat(
        api_key, polish_model,
        "Return strictly valid JSON only. Do not add markdown. Preserve section structure and paragraph count.",
        dump_json(retry_user, -1), 0.1, polish_tokens);
  }
  // polished starts as the draft, so every failing branch below leaves the draft in place. An
  // empty answer that persists after the retry adds no warning. Any other call error, an answer
  // without a JSON object or an empty section list each add one.
  GeneratedDocument polished = draft;
  if (!polish_call.ok()) {
    if (polish_call.error != std::string(OPENAI_EMPTY_ANSWER_ERROR)) {
      result.warnings.push_back("Polish-vaiheessa virhe: " + polish_call.error.value_or(""));
    }
  } else if (auto polish_json = extract_json_object(*polish_call.answer)) {
    // The draft title is the fallback, so a polish answer without a title keeps the draft's title.
    GeneratedDocument candidate = normalize_document_payload(*polish_json, draft.title);
    if (candidate.sections.empty()) {
      result.warnings.push_back("Polish-vaihe tuotti tyhjän rakenteen, draft-versio palautettiin");
    } else {
      polished = candidate;
    }
  } else {
    result.warnings.push_back("Polish-vaiheen JSON jouduttiin korvaamaan draft-versiolla");
  }
  // Applied to both outcomes, so the grounding pass always gets paragraphs of at most seven
  // sentences.
  polished = enforce_paragraph_logic(polished);

  // Grounding.
  Json ground_user = Json::object();
  ground_user["task"] = "Ground candidate document strictly to source material.";
  ground_user["language"] = target;
  ground_user["output_kind"] = kind;
  ground_user["unsupported_statement_rewrite"] = missing_detail_text(target);
  ground_user["candidate"] = to_json(polished);
  ground_user["sources"] = sources;
  // Grounding uses the draft model and the polish answer limit. Unlike polish it has no retry, and
  // any failure throws.
  ChatResult ground_call = call_stylizer_chat(api_key, draft_model, grounding_system_text(),
                                              dump_json(ground_user, -1), 0.0, polish_tokens);
  std::optional<Json> ground_json;
  if (ground_call.ok()) ground_json = extract_json_object(*ground_call.answer);
  if (!ground_json) {
    std::string reason = ground_call.ok() ? "Grounding-vaiheen JSON-rakenne puuttuu." : ground_call.error.value_or("");
    throw GenerationError("Grounding-vaihe epäonnistui memo/report-tilassa. Syy: " + reason);
  }
  // The polished title is the fallback here. The grounded document must still have sections, or
  // the run throws.
  GeneratedDocument grounded = normalize_document_payload(*ground_json, polished.title);
  if (grounded.sections.empty()) {
    throw GenerationError("Grounding-vaihe tuotti tyhjän rakenteen memo/report-tilassa.");
  }
  result.document = enforce_paragraph_logic(grounded);
  return result;
}

}  // namespace quor
