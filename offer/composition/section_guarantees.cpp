/*
 * Puts plan-derived chapters and work-package sections into an offer payload and strips
 * procurement-process text from it. Each chapter guarantee calls its builder and hands the
 * optional result to put_plan_chapter, which replaces the first section whose title matches the
 * chapter, or else inserts or appends the built section. ensure_plan_chapters runs the six
 * guarantees in a fixed order and can apply a hook after each one. The sanitizer first filters
 * paragraphs and then reruns the chapter and work-package guarantees. It then searches the rebuilt
 * payload with counterparts and still_holds to decide which removals get a note. Every function
 * returns a modified copy and leaves its input payload untouched.
 */
#include "offer/composition/section_guarantees.h"

#include <map>

#include "offer/analysis/noise_filters.h"
#include "offer/composition/context_section.h"
#include "offer/composition/impact_schedule_section.h"
#include "offer/composition/methods_section.h"
#include "offer/composition/service_decomposition_section.h"
#include "offer/composition/summary_section.h"
#include "offer/composition/work_package_section_fields.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/planning/service_decomposition.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// A section the sanitizer cleaned: its title and the paragraphs it lost.
struct Removal {
  // Whitespace-normalized title of the cleaned section, used to look up its counterparts after the
  // chapters are rebuilt.
  std::string title;
  // The removed paragraphs, already whitespace-normalized and never blank.
  std::vector<std::string> paragraphs;
};

// The sections of the payload that stand for the section titled `title`:
// the same title, the same canonical chapter or the same work package.
std::vector<const OfferSection*> counterparts(const OfferPayload& payload, const std::string& title,
                                              std::string_view language) {
  // An empty key means the title maps to no canonical chapter. The !key.empty() guard then limits
  // matching to exact titles, so two unrelated key-less sections never count as counterparts.
  const std::string key = canonical_section_key(title, language);
  std::vector<const OfferSection*> out;
  for (const OfferSection& section : payload.sections) {
    // The title passed in is already normalized by the sanitizer, so both sides are compared in
    // the same whitespace form.
    const std::string other = normalize_whitespace(section.title);
    if (other == title || (!key.empty() && canonical_section_key(other, language) == key)) out.push_back(&section);
  }
  return out;
}

// True when some paragraph of the sections holds a removed paragraph, or one
// of its procurement-process sentences (also without a field label such as
// "Aikataulu:").
bool still_holds(const std::vector<const OfferSection*>& sections, const std::vector<std::string>& removed) {
  // Needles are built from each removed paragraph as a whole and from each of its sentences that
  // is itself a procurement item. When such a sentence has the form "Label: rest" and the rest is
  // also an item, the text after the first ": " is added as well.
  std::vector<std::string> needles;
  for (const std::string& paragraph : removed) {
    needles.push_back(lower_normalized(paragraph));
    for (const std::string& sentence : split_sentences(paragraph)) {
      if (!is_procurement_process_item(sentence)) continue;
      needles.push_back(lower_normalized(sentence));
      const size_t colon = sentence.find(": ");
      if (colon != std::string::npos && is_procurement_process_item(sentence.substr(colon + 2))) {
        needles.push_back(lower_normalized(sentence.substr(colon + 2)));
      }
    }
  }
  // Matching is substring search on lower-normalized text, and the first hit ends the search.
  for (const OfferSection* section : sections) {
    for (const std::string& paragraph : section->paragraphs) {
      const std::string text = lower_normalized(paragraph);
      for (const std::string& needle : needles) {
        // Empty needles are skipped so that a paragraph that normalizes to nothing cannot count as
        // a hit.
        if (!needle.empty() && contains(text, needle)) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool is_plan_chapter_title(PlanChapter chapter, std::string_view title_in) {
  const std::string title = normalize_whitespace(title_in);
  // Matching is by title prefix only, and only for the first matching section in put_plan_chapter.
  // The switch covers every enumerator, so the final return is reached only for a value outside
  // the enum.
  switch (chapter) {
    case PlanChapter::summary:
      return starts_with(title, "1.");
    case PlanChapter::context:
      return starts_with(title, "2.1");
    case PlanChapter::service_decomposition:
      return is_decomposition_section_title(title);
    case PlanChapter::methods:
      return starts_with(title, "2.3");
    case PlanChapter::work_package_overview:
      return starts_with(title, "2.4");
    case PlanChapter::schedule:
      return starts_with(title, "4.");
  }
  return false;
}

OfferPayload put_plan_chapter(const OfferPayload& payload, PlanChapter chapter,
                              const std::optional<OfferSection>& built) {
  // A builder with nothing to compose leaves the payload exactly as it was.
  if (!built) return payload;
  OfferPayload out = payload;
  for (OfferSection& section : out.sections) {
    if (is_plan_chapter_title(chapter, section.title)) {
      // Only the first matching section is replaced; later sections with the same prefix stay as
      // they are.
      section = *built;
      return out;
    }
  }
  // The summary goes to the front. Other chapters are appended, and the caller's normalization
  // later moves them to their canonical place.
  if (chapter == PlanChapter::summary) {
    out.sections.insert(out.sections.begin(), *built);
  } else {
    out.sections.push_back(*built);
  }
  return out;
}

std::pair<OfferPayload, std::vector<std::string>> ensure_work_package_sections_present(
    const OfferPayload& payload, const OfferPlan& plan, std::string_view language) {
  // With no packages in the plan there is nothing to guarantee, so the payload comes back
  // unchanged with no notes.
  if (plan.operational_work_packages.empty()) return {payload, {}};
  OfferPayload out = payload;
  const ProcurementBrief brief = procurement_brief_from_json(payload.procurement_brief);
  const InstructionOverrides overrides = instruction_overrides_from_json(payload.instruction_overrides);
  // The page limit is read from the brief and overrides stored as JSON in the payload, not from
  // caller arguments, and is passed to every package builder.
  const std::optional<int> page_limit = effective_work_plan_page_limit(&brief, &overrides);

  // Package number -> index of its first section.
  std::map<int, size_t> by_number;
  for (size_t i = 0; i < out.sections.size(); ++i) {
    if (std::optional<int> number = work_package_number_from_title(out.sections[i].title)) {
      // emplace keeps the first index for a number, so only the first section of each package
      // number is checked or replaced.
      by_number.emplace(*number, i);
    }
  }

  for (const WorkPackage& package : plan.operational_work_packages) {
    const std::optional<int> number = work_package_number_from_title(package.title);
    if (!number) continue;
    // A section is built for every numbered package, even when the existing section turns out to
    // be complete and the built one is thrown away.
    OfferSection built = build_work_package_section_from_plan(package, language, page_limit);
    auto found = by_number.find(*number);
    if (found == by_number.end()) {
      // Recording the appended index means a later plan package with the same number finds this
      // section and checks its fields instead of appending again.
      by_number.emplace(*number, out.sections.size());
      out.sections.push_back(std::move(built));
      continue;
    }
    OfferSection& existing = out.sections[found->second];
    bool complete = true;
    for (const auto& [label, value] : extract_work_package_fields(existing.paragraphs, language)) {
      // complete turns false as soon as any extracted field equals WORK_PACKAGE_FIELD_EMPTY. If
      // the extractor yields no pairs at all, it stays true.
      complete = complete && value != WORK_PACKAGE_FIELD_EMPTY;
    }
    // The whole section is replaced, including any paragraphs outside the five fields.
    if (!complete) existing = std::move(built);
  }
  return {std::move(out), {}};
}

OfferPayload ensure_summary_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                    const OfferPlan& plan, std::string_view language) {
  const std::optional<OfferSection> built = build_summary_section_from_plan(brief, plan, language);
  OfferPayload out = put_plan_chapter(payload, PlanChapter::summary, built);
  if (built) {
    std::string excerpt = summary_excerpt_from_section(*built);
    // An empty excerpt keeps the payload's previous summary text.
    if (!excerpt.empty()) out.summary = std::move(excerpt);
  }
  return out;
}

OfferPayload ensure_context_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                    const OfferPlan& plan, std::string_view language) {
  return put_plan_chapter(payload, PlanChapter::context, build_context_section_from_brief(brief, plan, language));
}

OfferPayload ensure_service_decomposition_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                                  const OfferPlan& plan, std::string_view language) {
  return put_plan_chapter(payload, PlanChapter::service_decomposition,
                          build_service_decomposition_section_from_plan(brief, plan, language));
}

OfferPayload ensure_methods_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                    const OfferPlan& plan, std::string_view language) {
  return put_plan_chapter(payload, PlanChapter::methods, build_methods_section_from_plan(brief, plan, language));
}

OfferPayload ensure_work_package_overview_section(const OfferPayload& payload, const OfferPlan& plan,
                                                  std::string_view language, const ProcurementBrief* brief) {
  return put_plan_chapter(payload, PlanChapter::work_package_overview,
                          build_work_package_overview_section_from_plan(plan, language, brief));
}

OfferPayload ensure_schedule_section(const OfferPayload& payload, const ProcurementBrief& brief,
                                     const OfferPlan& plan, std::string_view language) {
  return put_plan_chapter(payload, PlanChapter::schedule,
                          build_impact_schedule_section_from_plan(brief, plan, language));
}

OfferPayload ensure_plan_chapters(const OfferPayload& payload, const ProcurementBrief& brief, const OfferPlan& plan,
                                  std::string_view language,
                                  const std::function<OfferPayload(const OfferPayload&)>& after_each) {
  // next is taken by value, and an empty std::function skips the hook.
  const auto step = [&](OfferPayload next) { return after_each ? after_each(next) : next; };
  // Each step works on the previous result. The summary runs first, so its front insertion happens
  // before any other chapter is appended.
  OfferPayload out = step(ensure_summary_section(payload, brief, plan, language));
  out = step(ensure_context_section(out, brief, plan, language));
  out = step(ensure_service_decomposition_section(out, brief, plan, language));
  out = step(ensure_methods_section(out, brief, plan, language));
  out = step(ensure_work_package_overview_section(out, plan, language, &brief));
  return step(ensure_schedule_section(out, brief, plan, language));
}

std::pair<OfferPayload, std::vector<std::string>> sanitize_procurement_process_contamination(
    const OfferPayload& payload, const OfferPlan& plan, std::string_view language) {
  OfferPayload out = payload;
  std::vector<Removal> removals;
  // Only methods, overview and work-package sections are scanned; all other sections pass through
  // untouched.
  for (OfferSection& section : out.sections) {
    const std::string title = normalize_whitespace(section.title);
    if (!is_methods_section_title(title) && !is_work_package_overview_title(title) &&
        !is_work_package_section_title(title)) {
      continue;
    }
    std::vector<std::string> kept;
    Removal removal{title, {}};
    size_t non_empty = 0;
    for (const std::string& paragraph : section.paragraphs) {
      std::string text = normalize_whitespace(paragraph);
      // Blank paragraphs are dropped and do not count toward non_empty.
      if (text.empty()) continue;
      ++non_empty;
      if (is_procurement_process_item(text)) {
        removal.paragraphs.push_back(std::move(text));
      } else {
        kept.push_back(std::move(text));
      }
    }
    // A section with no procurement item keeps its original paragraphs, including blank and
    // unnormalized ones. Example: four non-empty paragraphs with one item give kept.size() 3,
    // which differs from 4, so the section is rewritten with the three normalized paragraphs.
    if (kept.size() == non_empty) continue;
    section.paragraphs = std::move(kept);
    removals.push_back(std::move(removal));
  }

  // The brief comes from the payload's own JSON.
  const ProcurementBrief brief = procurement_brief_from_json(payload.procurement_brief);
  // Rebuilt chapters may replace a stripped methods or overview section entirely, and the presence
  // guarantee may replace a stripped work-package section whose fields became empty.
  out = ensure_plan_chapters(out, brief, plan, language);
  out = ensure_work_package_sections_present(out, plan, language).first;

  std::vector<std::string> notes;
  for (const Removal& removal : removals) {
    // No note is written when a rebuilt counterpart still carries the removed text, for example
    // when a builder put it back.
    if (still_holds(counterparts(out, removal.title, language), removal.paragraphs)) continue;
    notes.push_back("Procurement process -teksti poistettiin osiosta " + removal.title + ".");
  }
  return {std::move(out), std::move(notes)};
}

}  // namespace quor
