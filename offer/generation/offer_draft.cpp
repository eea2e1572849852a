/*
 * Runs the whole offer-draft pipeline for one request. create_offer_draft builds a DraftRun, whose
 * run() first builds the generation context and the evidence index. It falls back to a
 * deterministic draft when there is no evidence or no time. Otherwise it drafts in chunks, then
 * runs model passes (recovery, thin-section expansion, translation, polish) and deterministic
 * guarantees (work packages, chapters, contamination cleanup), followed by a quality report,
 * evidence grounding and method references. Warnings and diagnostics collect in the run's members,
 * and finish copies them into the result. After every step the payload is rewrapped with the
 * document metadata from the context.
 */
#include "offer/generation/offer_draft.h"

#include <algorithm>
#include <utility>

#include "offer/analysis/evidence_index.h"
#include "offer/composition/offer_payload.h"
#include "offer/composition/quality_report.h"
#include "offer/composition/section_guarantees.h"
#include "offer/composition/section_specs.h"
#include "offer/generation/chat_client.h"
#include "offer/generation/chunked_draft.h"
#include "offer/generation/fallback_draft.h"
#include "offer/generation/generation_context.h"
#include "offer/generation/light_language_polish.h"
#include "offer/generation/method_references.h"
#include "offer/generation/missing_section_recovery.h"
#include "offer/generation/mixed_language_translation.h"
#include "offer/generation/section_revision.h"
#include "offer/sources/languages.h"
#include "offer/sources/text_utils.h"

namespace quor {

namespace {

std::string join_first(const std::vector<std::string>& items, size_t count) {
  return join_first_notes(items, count);
}

// One run of the pipeline: the context, the evidence and the warnings that
// the passes add to.
class DraftRun {
 public:
  // An absent deadline becomes 0.0, which the passes treat as no deadline. The language is stored
  // as its normalized code, so each pass receives the same code.
  DraftRun(const std::string& api_key, const std::string& draft_model, const std::string& polish_model,
           const SourceAssets& sources, const std::string& instruction, const std::string& language,
           std::optional<double> deadline_ts, const ProgressCallback& progress)
      : api_key_(api_key),
        draft_model_(draft_model),
        polish_model_(polish_model),
        sources_(sources),
        instruction_(instruction),
        language_(normalize_language_code(language)),
        deadline_(deadline_ts.value_or(0.0)),
        progress_(progress) {}

  OfferDraftResult run();

 private:
  // A missing callback makes reporting a no-op, and any exception the callback throws is
  // swallowed.
  void report(const std::string& step, int value, const std::string& detail) const {
    if (!progress_) return;
    try {
      progress_(step, value, detail);
    } catch (...) {
      // Reporting never stops the draft.
    }
  }
  bool out_of_time() const { return deadline_reached(deadline_); }
  void warn(std::string text) { warnings_.push_back(std::move(text)); }
  // One Finnish warning for a pass whose model could not be reached (the
  // same text once per run); the transport detail goes to the event log.
  void warn_model_unreachable(const std::string& pass, const std::vector<std::string>& notes) {
    // Every unreachable pass leaves its own diagnostic with all of its notes, while the visible
    // warning is added only if it is not already in the list.
    diagnostics_.push_back({pass, join_first(notes, notes.size())});
    const std::string text(MODEL_UNREACHABLE_WARNING);
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) warn(text);
  }
  // Warnings on what the tender reading could not find, naming what to check.
  void warn_about_brief();
  OfferPayload wrap(const OfferPayload& payload) const { return with_document_meta(payload, context_); }
  OfferPayload wrap(const Json& payload) const { return with_document_meta(payload, context_); }
  OfferPayload fallback_draft() const { return fallback_offer_draft(sources_, instruction_, language_); }
  // Maps the paragraphs to evidence and adds the automatic assumptions and
  // missing-information items.
  void ground(OfferPayload& payload);
  OfferDraftResult finish(const OfferPayload& payload) const;
  OfferDraftResult fallback_result();

  // The model passes; each leaves `current` as it was when it fails.
  void recover_missing(OfferPayload& current, const SectionSpecs& specs);
  void expand_thin_sections(OfferPayload& current, const SectionSpecs& specs, int target_words);
  void translate_mixed_language(OfferPayload& current);
  void polish_language(OfferPayload& current);
  void add_method_references(OfferPayload& current);

  // The chapter guarantees in their order: summary, context, service
  // decomposition, methods, work-package overview, schedule, each followed
  // by the wrap.
  OfferPayload chapter_guarantees_pass(const OfferPayload& payload) const;
  // Procurement-procedure text out of the methods, overview and work-package
  // sections, the chapters rebuilt; wrapped, its first three notes warned.
  OfferPayload contamination_cleanup_pass(const OfferPayload& payload);
  // The deterministic guarantees of a draft that the model passes did not
  // reach (the early returns): work packages, chapters, cleanup.
  OfferPayload guaranteed_without_model_passes(const OfferPayload& payload);

  // quality_report_v2 of the payload against the run's brief and plan.
  std::optional<Json> quality_report_pass(const OfferPayload& payload) const;

  // These members are references to the caller's arguments, so a DraftRun must not outlive the
  // call that created it; create_offer_draft keeps it local for that reason.
  const std::string& api_key_;
  const std::string& draft_model_;
  const std::string& polish_model_;
  const SourceAssets& sources_;
  const std::string& instruction_;
  std::string language_;
  double deadline_;
  const ProgressCallback& progress_;

  // Left default-constructed until run() fills it, so wrap and the passes are only meaningful
  // after that first step.
  GenerationContext context_;
  EvidenceIndex evidence_;
  Json evidence_map_ = Json::array();
  std::vector<std::string> warnings_;
  std::vector<ModelDiagnostic> diagnostics_;
};

void DraftRun::warn_about_brief() {
  const ProcurementBrief& brief = context_.procurement_brief;
  if (brief.service_scope_items.empty()) {
    warn("Tarjousaineistosta ei tunnistettu hankinnan sisältöä (tehtäviä tai palvelun kuvausta). Tarkista, että "
         "ladattu aineisto sisältää tarjouspyynnön tai hankinnan kuvauksen, ja täydennä työn sisältö luonnokseen.");
  }
  if (normalize_whitespace(context_.document_meta.procurement_title).empty()) {
    warn("Hankinnan nimeä ei tunnistettu aineistosta. Tarkista tarjouksen otsikko ennen asiakirjan vientiä.");
  }
  if (normalize_whitespace(context_.document_meta.client_name).empty()) {
    warn("Tilaajaorganisaation nimeä ei tunnistettu aineistosta. Tarkista asiakkaan nimi kansilehdeltä ja "
         "alatunnisteista ennen asiakirjan vientiä.");
  }
}

void DraftRun::ground(OfferPayload& payload) {
  // Each call replaces the evidence map, while the assumptions and missing-information items are
  // appended to what the payload already holds and then deduplicated, so repeated items appear
  // once.
  ClaimMapping mapping = map_claims_to_evidence(payload, evidence_);
  evidence_map_ = to_json(mapping.evidence_map);
  payload.assumptions.insert(payload.assumptions.end(), mapping.assumptions.begin(), mapping.assumptions.end());
  payload.assumptions = dedupe_strings(payload.assumptions);
  payload.missing_information.insert(payload.missing_information.end(), mapping.missing_information.begin(),
                                     mapping.missing_information.end());
  payload.missing_information = dedupe_strings(payload.missing_information);
}

OfferDraftResult DraftRun::finish(const OfferPayload& payload) const {
  OfferDraftResult out;
  out.draft_payload = to_json(payload);
  out.evidence_index = to_json(evidence_);
  out.evidence_map = evidence_map_;
  out.warnings = warnings_;
  out.model_diagnostics = diagnostics_;
  return out;
}

OfferDraftResult DraftRun::fallback_result() {
  // The fallback path gets the deterministic guarantees and grounding but no quality report and no
  // reference layer.
  OfferPayload payload = guaranteed_without_model_passes(wrap(fallback_draft()));
  ground(payload);
  return finish(payload);
}

void DraftRun::recover_missing(OfferPayload& current, const SectionSpecs& specs) {
  size_t missing = missing_section_specs(to_json(current), specs).size();
  // The recovery pass is skipped when nothing is missing or time has run out.
  if (missing == 0 || out_of_time()) return;
  // Reports 56 before the recovery, which then reports its own batches from 62 to 70.
  report("section_recover", 56, "Palautetaan " + std::to_string(missing) + " puuttuvaa osiota");
  auto [recovered, notes] =
      recover_missing_sections(api_key_, draft_model_, to_json(current), specs, sources_, instruction_, language_,
                               context_.procurement_brief, context_.offer_plan, deadline_, progress_);
  if (!notes.empty()) warn("Puuttuvien osioiden palautus: " + join_first(notes, 4));
  OfferPayload wrapped = wrap(recovered);
  // The recovered payload is adopted only if it lacks fewer specs than before. Example: 3 missing
  // before and 1 after means it is adopted; 3 after means it is discarded, though its notes were
  // already warned.
  if (missing_section_specs(to_json(wrapped), specs).size() < missing) current = std::move(wrapped);
}

void DraftRun::translate_mixed_language(OfferPayload& current) {
  auto [translated, notes] =
      translate_mixed_language_sections(api_key_, polish_model_, to_json(current), language_, deadline_);
  // The result is always adopted, because the translation returns the payload unchanged where it
  // fails. Only its first three notes become warnings.
  current = wrap(translated);
  for (size_t i = 0; i < notes.size() && i < 3; ++i) warn(notes[i]);
}

void DraftRun::polish_language(OfferPayload& current) {
  if (out_of_time()) return;
  report("language_polish", 80, "Viimeistellään kieltä kevyellä polish-kierroksella");
  // Only the polished payload is kept; the notes of the polish pass are discarded.
  current = wrap(light_language_polish_payload(api_key_, polish_model_, to_json(current), language_, deadline_).first);
}

void DraftRun::add_method_references(OfferPayload& current) {
  report("references", 84, "Lisätään menetelmäviitteet ja lähdeluettelo");
  // The layer's note is bookkeeping and never becomes a warning.
  current = wrap(add_reference_layer(to_json(current), to_json(context_.procurement_brief),
                                     to_json(context_.offer_plan), language_)
                     .first);
}

void DraftRun::expand_thin_sections(OfferPayload& current, const SectionSpecs& specs, int target_words) {
  Json current_json = to_json(current);
  SectionSpecs thin = thin_section_specs(current_json, specs);
  SectionSpecs severe = severe_thin_section_specs(current_json, specs);
  long long words = payload_word_count(current);
  // Example: a target of 1000 words gives a threshold of 820, so a 700-word draft counts as short.
  long long threshold = static_cast<long long>(0.82 * target_words);
  bool short_draft = words < threshold;
  const std::string short_warning = "Draft jäi tavoitteesta lyhyeksi (" + std::to_string(words) +
                                    " sanaa < noin " + std::to_string(target_words) +
                                    "). Yritetään kohdennettua täydennystä.";
  // Expansion runs only when a section is severely thin or the draft is short, at least one
  // section is thin, and time remains. Otherwise the short-draft warning, if it applies, is all
  // this pass adds.
  if (!(severe.size() > 0 || short_draft) || thin.empty() || out_of_time()) {
    if (short_draft) warn(short_warning);
    return;
  }

  report("section_enrich", 72, "Täydennetään " + std::to_string(thin.size()) + " ohutta osiota");
  // Severely thin sections take priority over the merely thin ones, and at most four are sent.
  SectionSpecs chosen = prioritized_thin_section_specs(current_json, severe.empty() ? thin : severe, 4);
  auto [system, user] = build_targeted_section_expansion_messages(
      current_json, chosen, sources_, instruction_, language_, context_.procurement_brief, context_.offer_plan);
  JsonGeneration generated = run_json_generation_with_retries(api_key_, draft_model_candidates(draft_model_),
                                                              system, user, sections_output_contract(), 4600,
                                                              0.1, deadline_);
  // A pass whose model could not be reached has one warning, and announces
  // no expansion that never happened.
  if (generated.model_unreachable) {
    warn_model_unreachable("expansion", generated.notes);
    return;
  }
  if (short_draft) warn(short_warning);
  if (!generated.notes.empty()) warn("Täydennysvaiheen huomioita: " + join_first(generated.notes, 3));
  if (generated.object) {
    const Json& sections = json_array(*generated.object, "sections");
    // json_array is evaluated first, but the merge happens only when the answer really holds a
    // sections array.
    if (generated.object->contains("sections") && (*generated.object)["sections"].is_array()) {
      OfferPayload merged = wrap(merge_payload_sections(current_json, sections));
      // The merge must add more than 120 words to be adopted. Example: from 700 words, the merged
      // draft needs at least 821.
      if (payload_word_count(merged) > words + 120) {
        current = std::move(merged);
        warn("Kohdennettu täydennys onnistui: ohuet osiot laajenivat.");
        return;
      }
    }
  }
  // This is reached when there was no object, no sections array, or a gain of 120 words or fewer,
  // and the current payload stays as it was.
  warn("Täydennysvaihe ei tuottanut käytettävää sisältöä, säilytettiin päädraft.");
}

OfferPayload DraftRun::chapter_guarantees_pass(const OfferPayload& payload) const {
  // The callback rewraps the payload after each chapter guarantee, so every guarantee sees the
  // document metadata.
  return ensure_plan_chapters(payload, context_.procurement_brief, context_.offer_plan, language_,
                              [this](const OfferPayload& next) { return wrap(next); });
}

OfferPayload DraftRun::contamination_cleanup_pass(const OfferPayload& payload) {
  auto [cleaned, notes] = sanitize_procurement_process_contamination(payload, context_.offer_plan, language_);
  for (size_t i = 0; i < notes.size() && i < 3; ++i) warn(notes[i]);
  return wrap(cleaned);
}

OfferPayload DraftRun::guaranteed_without_model_passes(const OfferPayload& payload) {
  // The notes of the work-package guarantee are dropped on this path, whereas the full pipeline
  // warns its first three.
  OfferPayload current = wrap(ensure_work_package_sections_present(payload, context_.offer_plan, language_).first);
  current = chapter_guarantees_pass(current);
  return contamination_cleanup_pass(current);
}

// quality_report_v2 of the payload against the run's brief and plan.
std::optional<Json> DraftRun::quality_report_pass(const OfferPayload& payload) const {
  return to_json(build_quality_report_v2(payload, context_.procurement_brief, context_.offer_plan, sources_));
}

OfferDraftResult DraftRun::run() {
  // Everything after this depends on the context: the brief and plan, the document metadata and
  // the procurement signals.
  context_ = build_generation_context(sources_, language_, instruction_);
  // The metadata language is overwritten with the normalized code.
  context_.document_meta.language = language_;

  evidence_ = build_evidence_index(sources_);
  // Without evidence there is nothing for the model to draw on or for grounding to map, so the run
  // goes straight to the fallback draft.
  if (evidence_.empty()) {
    warn("Lähdeaineistosta ei löydetty riittävästi analysoitavaa sisältöä. Luonnos tehtiin fallback-tilassa.");
    return fallback_result();
  }

  warn_about_brief();
  report("draft_prepare", 20, "Valmistellaan draft-vaihetta");
  if (out_of_time()) {
    warn("Generoinnin aikabudjetti täyttyi ennen draft-vaihetta. Luonnos tehtiin fallback-tilassa.");
    return fallback_result();
  }

  FastDraftSetup setup =
      build_fast_draft_messages(sources_, evidence_, instruction_, language_, context_.procurement_signals,
                                &context_.procurement_brief, &context_.offer_plan);

  report("draft_model", 30, "Generoidaan rakennepohjainen tarjousluonnos osioissa");
  ChunkedDraft chunked = generate_chunked_offer_payload(
      api_key_, draft_model_, polish_model_, sources_, evidence_, instruction_, language_,
      context_.procurement_signals, setup.section_specs, setup.target_words, &context_.procurement_brief,
      &context_.offer_plan, deadline_, progress_);
  std::vector<std::string> visible = user_visible_generation_notes(chunked.notes);
  // An unreachable model gets the single shared warning instead of its notes, and only notes
  // judged user-visible are ever warned.
  if (chunked.model_unreachable) {
    warn_model_unreachable("draft", chunked.notes);
  } else if (!visible.empty()) {
    warn("Draft-vaiheen huomioita: " + join_first(visible, 4));
  }

  OfferPayload current;
  if (!chunked.payload) {
    // When the model was unreachable, its warning is already recorded, so the two failure warnings
    // are not added.
    if (!chunked.model_unreachable) {
      warn("Draft-vaiheen osioitu JSON-tuotto epäonnistui useista yrityksistä huolimatta.");
      warn("Fallback-korvaus käytössä: draft-vaiheen tulos korvattiin fallback-sisällöllä.");
    }
    current = wrap(fallback_draft());
  } else {
    current = wrap(*chunked.payload);
  }
  // A draft with no content sections is replaced by the fallback draft, keeping the draft's title
  // when it has one.
  if (!payload_has_content_sections(current)) {
    warn("Draft-vaihe tuotti tyhjän sisältörungon. Käytettiin fallback-sisältöä.");
    OfferPayload fallback = fallback_draft();
    if (!normalize_whitespace(current.title).empty()) fallback.title = current.title;
    current = wrap(fallback);
  }

  report("draft_done", 45, "Draft-vaihe valmis");
  // Running out of time after drafting skips every model pass but still applies the guarantees,
  // the quality report and grounding; the reference layer is not added on this path.
  if (out_of_time()) {
    warn("Generoinnin aikabudjetti täyttyi draft-vaiheen jälkeen. Säilytettiin draft-sisältö.");
    current = guaranteed_without_model_passes(current);
    if (std::optional<Json> quality = quality_report_pass(current)) current.quality_report_v2 = *quality;
    ground(current);
    return finish(current);
  }

  // Recovery runs before expansion, so the thin-section check also covers the sections that were
  // just recovered.
  recover_missing(current, setup.section_specs);

  report("section_review", 60, "Tarkistetaan osiokohtainen kattavuus");
  expand_thin_sections(current, setup.section_specs, setup.target_words);

  {
    auto [ensured, notes] = ensure_work_package_sections_present(current, context_.offer_plan, language_);
    current = wrap(ensured);
    for (size_t i = 0; i < notes.size() && i < 3; ++i) warn(notes[i]);
  }
  // The order after drafting: the work-package guarantee, then translation, the chapter guarantees
  // and the cleanup, and the polish last among the model passes.
  translate_mixed_language(current);
  current = chapter_guarantees_pass(current);
  current = contamination_cleanup_pass(current);
  polish_language(current);

  if (std::optional<Json> quality = quality_report_pass(current)) current.quality_report_v2 = *quality;
  // The quality report is built first because the warning pruning takes it as input.
  warnings_ = prune_non_actionable_generation_warnings(warnings_, current.quality_report_v2);

  report("grounding", 82, "Liitetään evidenssi ja oletukset");
  // Grounding runs after the polish but before the reference layer, so the evidence map does not
  // include the method paragraph or the reference list.
  ground(current);

  add_method_references(current);

  // Progress stops at 86 here; the steps after this pipeline continue from there.
  report("generation_done", 86, "Generointi valmis, siirrytään viimeistelyyn");
  return finish(current);
}

}  // namespace

OfferDraftResult create_offer_draft(const std::string& api_key, const std::string& draft_model,
                                    const std::string& polish_model, const SourceAssets& source_assets,
                                    const std::string& instruction, const std::string& language,
                                    std::optional<double> deadline_ts, const ProgressCallback& progress) {
  DraftRun run(api_key, draft_model, polish_model, source_assets, instruction, language, deadline_ts, progress);
  return run.run();
}

}  // namespace quor
