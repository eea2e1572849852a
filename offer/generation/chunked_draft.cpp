/*
 * Builds an offer draft in batches of sections, calling the language model once for each batch.
 * Section specs are grouped by source size and section weight. Each batch may first get a
 * plain-text outline, parsed line by line, with a built-in fallback. A JSON generation call then
 * writes the batch's sections, and a targeted expansion call fills in any that are missing. The
 * first batch also supplies the title, summary and pricing placeholders. Sections, assumptions and
 * missing-information items are then appended to one payload in batch order. Token limits and word
 * targets come from small formulas over each spec's minimum_words. A deadline is checked between
 * steps.
 */
#include "offer/generation/chunked_draft.h"

#include <algorithm>

#include "offer/generation/chat_client.h"
#include "offer/generation/section_revision.h"
#include "offer/sources/languages.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

namespace {

// Blank titles are dropped, so the count can be lower than the batch size; generate_chunk_outline
// compares parsed outlines against this count.
std::vector<std::string> batch_titles(const SectionSpecs& batch) {
  std::vector<std::string> out;
  for (const SectionSpec& spec : batch) {
    std::string title = normalize_whitespace(spec.title);
    if (!title.empty()) out.push_back(title);
  }
  return out;
}

// Turns the items picked by select_relevant_evidence_items into id, source_file and excerpt
// records for the prompt, at most limit of them.
Json evidence_entries(const EvidenceIndex& index, const SectionSpecs& batch, int limit) {
  Json out = Json::array();
  for (const EvidenceItem& item : select_relevant_evidence_items(index, batch, limit)) {
    out.push_back(Json{{"id", item.id}, {"source_file", item.source_file}, {"excerpt", item.excerpt}});
  }
  return out;
}

// Each required pricing key is mapped to its fixed placeholder. These values seed the payload and
// the output contract, and fill in any key the model leaves blank.
Json pricing_placeholder_defaults() {
  Json out = Json::object();
  for (const auto& [key, placeholder] : REQUIRED_PRICING_KEYS) out[std::string(key)] = std::string(placeholder);
  return out;
}

// Non-string entries are turned into text through json_as_text, then normalized; blank results are
// dropped.
std::vector<std::string> text_list(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  for (const Json& v : json_array(object, key)) {
    std::string text = normalize_whitespace(v.is_string() ? v.get<std::string>() : json_as_text(v));
    if (!text.empty()) out.push_back(text);
  }
  return out;
}

}  // namespace

// Does nothing without a reporter, and swallows any exception it throws, so progress reporting
// cannot abort a draft.
void report_progress(const DraftProgressReporter& progress, const std::string& step, int value,
                     const std::string& detail) {
  if (!progress) return;
  try {
    progress(step, value, detail);
  } catch (...) {
    // A failing reporter never stops the draft.
  }
}

Json to_json(const SectionOutline& outline) {
  return Json{{"title", outline.title}, {"key_points", outline.key_points}};
}

Json to_json(const std::vector<SectionOutline>& outlines) {
  Json out = Json::array();
  for (const SectionOutline& o : outlines) out.push_back(to_json(o));
  return out;
}

// Negative word counts count as zero.
long long total_source_words(const SourceAssets& source_assets) {
  long long total = 0;
  for (const SourceAsset& asset : source_assets) total += std::max<long long>(0, asset.word_count);
  return total;
}

// When brief or plan is null, a local one is built and the pointer is redirected to it. The locals
// live until the function returns, which covers their use in build_offer_section_specs.
FastDraftSetup build_fast_draft_messages(const SourceAssets& source_assets, const EvidenceIndex&,
                                         std::string_view, std::string_view language,
                                         const ProcurementSignals& signals, const ProcurementBrief* brief,
                                         const OfferPlan* plan) {
  std::string code = normalize_language_code(language);
  ProcurementBrief own_brief;
  if (!brief) {
    own_brief = extract_procurement_brief(source_assets);
    brief = &own_brief;
  }
  OfferPlan own_plan;
  if (!plan) {
    own_plan = build_offer_plan(*brief, source_assets, code);
    plan = &own_plan;
  }
  FastDraftSetup out;
  out.section_specs = build_offer_section_specs(source_assets, signals, brief, plan, code);
  out.target_words = target_offer_word_count(source_assets, out.section_specs);
  return out;
}

// Target = max(sum of minimum_words, min(3200, max(floor, 1.45 × source words))), where floor is
// 1800 from 1000 source words up, else 1400. Example: 800 source words and minimums summing to
// 1500 give max(1500, min(3200, max(1400, 1160))) = 1500.
int target_offer_word_count(const SourceAssets& source_assets, const SectionSpecs& specs) {
  long long s = total_source_words(source_assets);
  long long b = 0;
  for (const SectionSpec& spec : specs) b += std::max(0, spec.minimum_words);
  long long base = static_cast<long long>(static_cast<double>(s) * 1.45);
  long long floor = s >= 1000 ? 1800 : 1400;
  long long target = std::max(b, std::min<long long>(3200, std::max(floor, base)));
  return static_cast<int>(target);
}

// Each spec weighs its minimum_words, but at least 80. A batch closes when adding the next spec
// would reach max_items or exceed max_words. Example with 680/3 and weights 300, 250, 200: 300+250
// = 550 fits, 750 would not, so the batches are [300, 250] and [200]. A single spec heavier than
// max_words still gets its own batch. Blank titles are skipped.
std::vector<SectionSpecs> chunk_section_specs_by_weight(const SectionSpecs& specs, int max_words, int max_items) {
  std::vector<SectionSpecs> out;
  SectionSpecs current;
  long long current_words = 0;
  size_t cap = static_cast<size_t>(std::max(1, max_items));
  for (const SectionSpec& spec : specs) {
    if (normalize_whitespace(spec.title).empty()) continue;
    long long weight = std::max(80, spec.minimum_words);
    if (!current.empty() && (current.size() >= cap || current_words + weight > max_words)) {
      out.push_back(std::move(current));
      current.clear();
      current_words = 0;
    }
    current.push_back(spec);
    current_words += weight;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Under 900 source words, batches use 680 words and 3 items; under 1200, they use 600 words and 2
// items. Larger sources give each foundational section a batch of its own. The other sections in
// between are buffered and chunked at 760 words and 3 items, with order kept.
std::vector<SectionSpecs> build_generation_batches(const SectionSpecs& specs, const SourceAssets& source_assets) {
  long long s = total_source_words(source_assets);
  if (s < 900) return chunk_section_specs_by_weight(specs, 680, 3);
  if (s < 1200) return chunk_section_specs_by_weight(specs, 600, 2);
  std::vector<SectionSpecs> out;
  SectionSpecs pending;
  auto close_pending = [&] {
    for (SectionSpecs& batch : chunk_section_specs_by_weight(pending, 760, 3)) out.push_back(std::move(batch));
    pending.clear();
  };
  for (const SectionSpec& spec : specs) {
    std::string title = normalize_whitespace(spec.title);
    if (title.empty()) continue;
    // Title prefixes decide this: "1." and "2.1"–"2.4" always count; "2. " counts only from 320
    // minimum words; "3." counts only from 220 minimum words when the source has 1700 or more
    // words.
    bool foundational = starts_with(title, "1.") || starts_with(title, "2.1") || starts_with(title, "2.2") ||
                        starts_with(title, "2.3") || starts_with(title, "2.4") ||
                        (starts_with(title, "2. ") && spec.minimum_words >= 320) ||
                        (starts_with(title, "3.") && spec.minimum_words >= 220 && s >= 1700);
    if (!foundational) {
      pending.push_back(spec);
      continue;
    }
    close_pending();
    out.push_back(SectionSpecs{spec});
  }
  close_pending();
  return out;
}

// A batch holding only a section "1." or "2.4" skips the model outline and uses the spec-based
// fallback; an empty batch does too.
bool should_call_model_outline(const SectionSpecs& batch) {
  std::vector<std::string> titles = batch_titles(batch);
  if (titles.empty()) return false;
  if (titles.size() == 1 && (starts_with(titles[0], "1.") || starts_with(titles[0], "2.4"))) return false;
  return true;
}

// Outline points come from the spec's required points, or from its focus, or else a fixed default
// point. Each outline is capped at four points.
std::vector<SectionOutline> fallback_outline_sections(const SectionSpecs& batch) {
  std::vector<SectionOutline> out;
  for (const SectionSpec& spec : batch) {
    std::string title = normalize_whitespace(spec.title);
    if (title.empty()) continue;
    SectionOutline outline;
    outline.title = title;
    for (const std::string& point : spec.required_points) {
      std::string text = normalize_whitespace(point);
      if (!text.empty()) outline.key_points.push_back(text);
    }
    if (outline.key_points.empty()) {
      std::string focus = normalize_whitespace(spec.focus);
      outline.key_points.push_back(focus.empty() ? "Toteutuksen kuvaus" : focus);
    }
    if (outline.key_points.size() > 4) outline.key_points.resize(4);
    out.push_back(std::move(outline));
  }
  return out;
}

// 260 tokens per spec, kept between 450 and 1200. For example, 1 spec gives 450, 3 give 780, and 5
// give 1200.
int estimate_outline_max_tokens(const SectionSpecs& batch) {
  return std::min(1200, std::max(450, 260 * static_cast<int>(batch.size())));
}

// Words are summed from minimum_words, with 120 for a spec without one. Tokens = 2.15 × words +
// 150 per spec, plus 220 for a methods title and 180 for a summary title, clamped to 1800–4200.
// Example: specs of 500 and 400 words, one a methods title, give 1935 + 300 + 220 = 2455.
int estimate_chunk_max_tokens(const SectionSpecs& batch) {
  long long words = 0;
  bool methods = false;
  bool summary = false;
  for (const SectionSpec& spec : batch) {
    words += spec.minimum_words > 0 ? spec.minimum_words : 120;
    std::string title = normalize_whitespace(spec.title);
    std::string lower = to_lower(title);
    if (contains(lower, "menetel")) methods = true;
    if (starts_with(title, "1.") || contains(lower, "yhteenveto")) summary = true;
  }
  long long tokens = static_cast<long long>(2.15 * static_cast<double>(words)) + 150LL * static_cast<long long>(batch.size());
  if (methods) tokens += 220;
  if (summary) tokens += 180;
  return static_cast<int>(std::clamp<long long>(tokens, 1800, 4200));
}

// Expects lines of the form "TITLE || p1 ;; p2". The first pass goes through the required titles
// in order and takes only the first line that starts with the title plus " ||" or equals it. A
// bare title line yields no points and leaves that title uncovered.
std::vector<SectionOutline> parse_outline_text(std::string_view raw_text,
                                               const std::vector<std::string>& required_titles) {
  std::vector<std::string> lines;
  {
    std::string text(raw_text);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = normalize_whitespace(std::string_view(text).substr(start, end - start));
      if (!line.empty()) lines.push_back(line);
      start = end + 1;
    }
  }
  auto points_after_bars = [](const std::string& line) {
    std::vector<std::string> points;
    size_t bars = line.find("||");
    if (bars == std::string::npos) return points;
    std::string rest = line.substr(bars + 2);
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find(";;", start);
      if (end == std::string::npos) end = rest.size();
      std::string point = normalize_whitespace(std::string_view(rest).substr(start, end - start));
      if (!point.empty()) points.push_back(point);
      start = end + 2;
    }
    // At most five points are kept from a line, even when the model sends more.
    if (points.size() > 5) points.resize(5);
    return points;
  };

  std::vector<std::string> titles;
  for (const std::string& t : required_titles) titles.push_back(normalize_whitespace(t));

  std::vector<SectionOutline> first;
  std::vector<std::string> covered;
  for (const std::string& title : titles) {
    if (title.empty()) continue;
    for (const std::string& line : lines) {
      if (!(starts_with(line, title + " ||") || line == title)) continue;
      std::vector<std::string> points = points_after_bars(line);
      if (!points.empty()) {
        first.push_back({title, points});
        covered.push_back(title);
      }
      break;
    }
  }
  auto is_required = [&](const std::string& t) { return std::find(titles.begin(), titles.end(), t) != titles.end(); };
  auto is_covered = [&](const std::string& t) { return std::find(covered.begin(), covered.end(), t) != covered.end(); };
  // Blank required titles do not block the early return.
  bool all = std::all_of(titles.begin(), titles.end(), [&](const std::string& t) { return t.empty() || is_covered(t); });
  if (all) return first;
  // The second pass catches lines whose title part, before "||", normalizes to a still uncovered
  // required title. Spacing variants like "TITLE||a" are picked up here. These results follow the
  // first pass's results, in line order.
  for (const std::string& line : lines) {
    size_t bars = line.find("||");
    if (bars == std::string::npos) continue;
    std::string title = normalize_whitespace(line.substr(0, bars));
    if (!is_required(title) || is_covered(title)) continue;
    std::vector<std::string> points = points_after_bars(line);
    if (points.empty()) continue;
    first.push_back({title, points});
    covered.push_back(title);
  }
  return first;
}

// Builds the plain-text outline prompt. Sources are cut to 1800 and evidence to 12 items, less
// than the 2400 and 14 used for the full draft.
std::pair<std::string, std::string> build_chunk_outline_messages(
    const SourceAssets& source_assets, const EvidenceIndex& evidence_index, std::string_view instruction,
    std::string_view language, const SectionSpecs& batch, const ProcurementBrief& brief, const OfferPlan& plan) {
  std::string code = normalize_language_code(language);
  std::string system =
      "You are a senior public-procurement proposal writer. Work in " + language_name(code) + ".\n" +
      strict_language_instruction(code) + "\n" +
      "Create a compact outline only. Return plain text only, one line per requested section. Use exactly this "
      "format per line: TITLE || point 1 ;; point 2 ;; point 3. Each section must have 3-5 short concrete points "
      "grounded in source material and section requirements. For methods sections, points must describe concrete "
      "execution steps rather than generic capabilities. For work package sections, points must cover operational "
      "actions and outputs under the exact localized field labels required for the target language. Do not write "
      "full paragraphs. Do not omit any requested section. Do not output JSON.";
  Json user = Json::object();
  user["task"] = "Create compact section outlines";
  user["instruction"] = std::string(instruction);
  user["procurement_brief"] = slice_procurement_brief_for_chunk(brief, batch);
  user["offer_plan"] = slice_offer_plan_for_chunk(plan, batch);
  user["section_specs_to_outline"] = to_json(batch);
  user["required_section_titles"] = batch_titles(batch);
  user["chunk_context_hints"] = build_chunk_context_hints(batch);
  user["sources"] = prompt_source_entries(source_assets, batch, 1800);
  user["evidence_index"] = evidence_entries(evidence_index, batch, 12);
  return {system, dump_json(user, -1)};
}

// Model candidates are tried in order at temperature 0. A candidate is accepted once the parsed
// outlines reach the count of required titles. Otherwise, and when the deadline passes, the
// spec-based fallback is used and a fallback note is added. model_unreachable is cleared only on
// success.
OutlineResult generate_chunk_outline(std::string_view api_key, std::string_view draft_model,
                                     const SourceAssets& source_assets, const EvidenceIndex& evidence_index,
                                     std::string_view instruction, std::string_view language,
                                     const SectionSpecs& batch, const ProcurementBrief& brief,
                                     const OfferPlan& plan, double deadline_ts) {
  OutlineResult out;
  std::vector<std::string> required = batch_titles(batch);
  if (!should_call_model_outline(batch)) {
    out.outlines = fallback_outline_sections(batch);
    return out;
  }
  auto [system, user] =
      build_chunk_outline_messages(source_assets, evidence_index, instruction, language, batch, brief, plan);
  int max_tokens = estimate_outline_max_tokens(batch);
  int attempt = 0;
  for (const std::string& model : draft_model_candidates(draft_model)) {
    ++attempt;
    if (deadline_reached(deadline_ts)) {
      out.notes.push_back("Outline-vaiheen aikabudjetti täyttyi.");
      break;
    }
    std::string prefix = "outline " + model + " yritys " + std::to_string(attempt) + ": ";
    ChatResult result = call_openai_chat(api_key, model, system, user, 0.0, max_tokens, false,
                                         "outline_generation:" + model + ":attempt_" + std::to_string(attempt));
    if (!result.ok()) {
      // A failed call always carries an error; value_or keeps the note well formed regardless.
      out.notes.push_back(prefix + result.error.value_or(""));
      out.model_unreachable = out.model_unreachable || result.unreachable;
      continue;
    }
    std::vector<SectionOutline> outlines = parse_outline_text(*result.answer, required);
    if (outlines.size() >= required.size()) {
      out.outlines = std::move(outlines);
      out.model_unreachable = false;
      return out;
    }
    out.notes.push_back(prefix + std::to_string(outlines.size()) + "/" + std::to_string(required.size()) +
                        " osiota jäsentyi");
  }
  out.outlines = fallback_outline_sections(batch);
  out.notes.push_back(std::string(OUTLINE_FALLBACK_NOTE));
  return out;
}

// include_envelope is set only for the first chunk. Its prompt and contract then also ask for
// title, summary and pricing placeholders; later chunks ask for sections only. The contract is
// returned for the repair step and is also embedded in the user message.
ChunkMessages build_chunked_draft_messages(const SourceAssets& source_assets, const EvidenceIndex& evidence_index,
                                           std::string_view instruction, std::string_view language,
                                           const ProcurementSignals& signals, const SectionSpecs& batch,
                                           const std::vector<SectionOutline>& outlines,
                                           const ProcurementBrief& brief, const OfferPlan& plan,
                                           bool include_envelope, int chunk_index, int chunk_count,
                                           int target_words) {
  std::string code = normalize_language_code(language);
  Json constraints = chapter_constraints_for(brief);
  const std::string opening = "You are a senior public-procurement proposal writer for Zentrel Group. Write in " +
                              language_name(code) + ".\n" + strict_language_instruction(code) + "\n" +
                              "Generate only the requested section chunk, not the full offer.";
  const std::string keep_titles =
      "Keep section titles exactly as requested and keep their order. You must return exactly one section object "
      "for every requested title; do not omit any requested section. Write concrete, source-grounded, client-ready "
      "paragraphs; avoid generic filler. Use the provided section_outlines as the structural backbone and expand "
      "them into full paragraphs.";
  const std::string labels_and_methods =
      "For work package sections include the exact localized field labels required for the target language "
      "explicitly. When a section concerns methods, describe the actual execution logic step by step instead of "
      "general capabilities.";
  std::string page_limit;
  // The page-limit sentence is added only when chapter constraints exist; it quotes their
  // work-plan page limit and approximate word budget.
  if (!constraints.empty()) {
    page_limit = "\nIf the procurement brief limits the work plan to " +
                 std::to_string(json_int(constraints, "work_plan_page_limit")) +
                 " pages, keep chapter 2 content concise, non-repetitive and within roughly " +
                 std::to_string(json_int(constraints, "approx_work_plan_word_budget")) + " words in total.";
  }
  ChunkMessages out;
  Json section_contract = sections_output_contract();
  std::string task;
  if (include_envelope) {
    out.system_text = opening +
                      " Return strictly valid JSON with keys: title, summary, sections, pricing_placeholders. " +
                      keep_titles +
                      " Use the procurement title from procurement_brief as the offer title; do not invent a new "
                      "title and do not prefix it with 'Tarjous:'. " +
                      labels_and_methods + page_limit +
                      "\npricing_placeholders must use exact values total='[[HINTA_YHTEENSA]]', "
                      "breakdown='[[HINNOITTELURAKENNE]]', terms='[[KAUPALLISET_EHDOT]]'. Do not output markdown "
                      "or commentary.";
    out.output_contract = Json::object();
    out.output_contract["title"] = "string";
    out.output_contract["summary"] = "string";
    out.output_contract["sections"] = section_contract["sections"];
    out.output_contract["pricing_placeholders"] = pricing_placeholder_defaults();
    task = "Generate the first chunk of a detailed offer draft including title and summary";
  } else {
    out.system_text = opening + " Return strictly valid JSON with key sections only. " + keep_titles + " " +
                      labels_and_methods + page_limit + "\nDo not output markdown or commentary.";
    out.output_contract = section_contract;
    task = "Generate only the requested offer sections";
  }
  Json user = Json::object();
  user["task"] = task;
  user["instruction"] = std::string(instruction);
  user["chunk_index"] = chunk_index;
  user["chunk_count"] = chunk_count;
  user["target_total_words"] = target_words;
  user["procurement_brief"] = slice_procurement_brief_for_chunk(brief, batch);
  user["offer_plan"] = slice_offer_plan_for_chunk(plan, batch);
  user["chapter_constraints"] = constraints;
  user["mandatory_offer_structure"] = normalized_offer_structure(signals);
  user["mandatory_scope_requirements"] = signals.scope_requirements;
  user["section_specs_to_generate"] = to_json(batch);
  user["required_section_titles"] = batch_titles(batch);
  user["section_outlines"] = to_json(outlines);
  user["chunk_context_hints"] = build_chunk_context_hints(batch);
  user["work_package_operational_rules"] = Json{{"scope_bullets_must_be_actions", true},
                                                {"methods_must_describe_execution_steps", true},
                                                {"deliverables_must_be_concrete_outputs", true}};
  user["sources"] = prompt_source_entries(source_assets, batch, 2400);
  user["evidence_index"] = evidence_entries(evidence_index, batch, 14);
  user["output_contract"] = out.output_contract;
  out.user_text = dump_json(user, -1);
  return out;
}

// Brief and plan are copied or built once and shared by every batch. A deadline hit before a
// batch, or a batch without any object, returns at once with the notes and flags so far and
// without setting the payload. Only after every batch has succeeded is the payload stored.
ChunkedDraft generate_chunked_offer_payload(std::string_view api_key, std::string_view draft_model,
                                            std::string_view, const SourceAssets& source_assets,
                                            const EvidenceIndex& evidence_index, std::string_view instruction,
                                            std::string_view language, const ProcurementSignals& signals,
                                            const SectionSpecs& section_specs, int target_words,
                                            const ProcurementBrief* brief_in, const OfferPlan* plan_in,
                                            double deadline_ts, const DraftProgressReporter& progress) {
  ChunkedDraft out;
  std::string code = normalize_language_code(language);
  ProcurementBrief brief = brief_in ? *brief_in : extract_procurement_brief(source_assets);
  OfferPlan plan = plan_in ? *plan_in : build_offer_plan(brief, source_assets, code);
  std::vector<SectionSpecs> batches = build_generation_batches(section_specs, source_assets);
  if (batches.empty()) {
    out.notes.push_back("Osioerittely puuttui eikä chunked-draftia voitu muodostaa.");
    return out;
  }
  std::vector<std::string> models = draft_model_candidates(draft_model);

  Json payload = Json::object();
  payload["title"] = std::string(DRAFT_FALLBACK_TITLE);
  payload["summary"] = "";
  payload["sections"] = Json::array();
  payload["pricing_placeholders"] = pricing_placeholder_defaults();
  std::vector<std::string> assumptions;
  std::vector<std::string> missing_information;

  const int n = static_cast<int>(batches.size());
  for (int i = 1; i <= n; ++i) {
    const SectionSpecs& batch = batches[static_cast<size_t>(i - 1)];
    std::string label = "Osioerä " + std::to_string(i);
    if (deadline_reached(deadline_ts)) {
      out.notes.push_back("Generoinnin aikabudjetti täyttyi ennen seuraavaa osioerää.");
      return out;
    }
    // Progress runs from 24 by integer steps of 18/n; with n = 3 the batches report 24, 30 and 36.
    report_progress(progress, "draft_model", 24 + (i - 1) * 18 / n,
           "Generoidaan tarjousluonnosta osioissa (" + std::to_string(i) + "/" + std::to_string(n) + ")");

    OutlineResult outline = generate_chunk_outline(api_key, draft_model, source_assets, evidence_index,
                                                   instruction, code, batch, brief, plan, deadline_ts);
    // Only the first three outline notes and the first four generation notes are quoted, keeping
    // each batch's note short.
    if (!outline.notes.empty()) out.notes.push_back(label + " outline: " + join_first_notes(outline.notes, 3));

    ChunkMessages messages = build_chunked_draft_messages(source_assets, evidence_index, instruction, code, signals,
                                                          batch, outline.outlines, brief, plan, i == 1, i, n,
                                                          target_words);
    JsonGeneration generated =
        run_json_generation_with_retries(api_key, models, messages.system_text, messages.user_text,
                                         messages.output_contract, estimate_chunk_max_tokens(batch), 0.1,
                                         deadline_ts);
    if (!generated.notes.empty()) out.notes.push_back(label + ": " + join_first_notes(generated.notes, 4));
    if (!generated.object) {
      out.notes.push_back(label + " epäonnistui.");
      // Reports unreachable when either the generation or this batch's outline found the host
      // unreachable.
      out.model_unreachable = generated.model_unreachable || outline.model_unreachable;
      return out;
    }
    Json answer = *generated.object;

    SectionSpecs missing = missing_section_specs(answer, batch);
    // The expansion call is skipped once the deadline has passed. Its limit is the missing specs'
    // estimate plus 400, capped at 3600, and its sections are merged into the batch answer before
    // the remaining gap is counted.
    if (!missing.empty() && !deadline_reached(deadline_ts)) {
      auto [system, user] = build_targeted_section_expansion_messages(answer, missing, source_assets, instruction,
                                                                      code, brief, plan);
      int tokens = std::min(3600, estimate_chunk_max_tokens(missing) + 400);
      JsonGeneration repair = run_json_generation_with_retries(api_key, models, system, user,
                                                               sections_output_contract(), tokens, 0.1, deadline_ts);
      if (!repair.notes.empty()) out.notes.push_back(label + " palautus: " + join_first_notes(repair.notes, 3));
      if (repair.object) {
        const Json& sections = json_array(*repair.object, "sections");
        if (!sections.empty()) answer = merge_payload_sections(answer, sections);
      }
      size_t still = missing_section_specs(answer, batch).size();
      if (still > 0) {
        out.notes.push_back(label + ": " + std::to_string(still) + " pyydettyä osiota puuttui edelleen.");
      }
    }

    // Only the first batch's title, summary and pricing placeholders are used. Blank values keep
    // the defaults, key by key for the placeholders.
    if (i == 1) {
      std::string title = normalize_whitespace(json_text(answer, "title"));
      if (!title.empty()) payload["title"] = title;
      std::string summary = normalize_whitespace(json_text(answer, "summary"));
      if (!summary.empty()) payload["summary"] = summary;
      const Json& placeholders = json_object(answer, "pricing_placeholders");
      Json merged = pricing_placeholder_defaults();
      for (const char* key : {"total", "breakdown", "terms"}) {
        std::string value = normalize_whitespace(json_text(placeholders, key));
        if (!value.empty()) merged[key] = value;
      }
      payload["pricing_placeholders"] = merged;
    }
    for (const Json& section : json_array(answer, "sections")) payload["sections"].push_back(section);
    for (const std::string& item : text_list(answer, "assumptions")) assumptions.push_back(item);
    for (const std::string& item : text_list(answer, "missing_information")) missing_information.push_back(item);
    // Both lists are deduplicated after every batch, so items repeated across batches appear once.
    assumptions = dedupe_strings(assumptions);
    missing_information = dedupe_strings(missing_information);
  }
  // The default summary applies only when no first-batch summary survived normalization.
  if (normalize_whitespace(json_text(payload, "summary")).empty()) payload["summary"] = std::string(DRAFT_DEFAULT_SUMMARY);
  payload["assumptions"] = assumptions;
  payload["missing_information"] = missing_information;
  out.payload = std::move(payload);
  return out;
}

}  // namespace quor
