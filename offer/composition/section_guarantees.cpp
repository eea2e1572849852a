#include "offer/composition/section_guarantees.h"

#include <map>
#include <optional>

#include "offer/composition/work_package_section_fields.h"
#include "offer/composition/work_plan_sections.h"
#include "offer/planning/instruction_overrides.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {

std::pair<OfferPayload, std::vector<std::string>> ensure_work_package_sections_present(
    const OfferPayload& payload, const OfferPlan& plan, std::string_view language) {
  if (plan.operational_work_packages.empty()) return {payload, {}};
  OfferPayload out = payload;
  const ProcurementBrief brief = procurement_brief_from_json(payload.procurement_brief);
  const InstructionOverrides overrides = instruction_overrides_from_json(payload.instruction_overrides);
  const std::optional<int> page_limit = effective_work_plan_page_limit(&brief, &overrides);

  // Package number -> index of its first section.
  std::map<int, size_t> by_number;
  for (size_t i = 0; i < out.sections.size(); ++i) {
    if (std::optional<int> number = work_package_number_from_title(out.sections[i].title)) {
      by_number.emplace(*number, i);
    }
  }

  for (const WorkPackage& package : plan.operational_work_packages) {
    const std::optional<int> number = work_package_number_from_title(package.title);
    if (!number) continue;
    OfferSection built = build_work_package_section_from_plan(package, language, page_limit);
    auto found = by_number.find(*number);
    if (found == by_number.end()) {
      by_number.emplace(*number, out.sections.size());
      out.sections.push_back(std::move(built));
      continue;
    }
    OfferSection& existing = out.sections[found->second];
    bool complete = true;
    for (const auto& [label, value] : extract_work_package_fields(existing.paragraphs, language)) {
      complete = complete && value != WORK_PACKAGE_FIELD_EMPTY;
    }
    if (!complete) existing = std::move(built);
  }
  return {std::move(out), {}};
}

OfferPayload ensure_work_package_overview_section(const OfferPayload& payload, const OfferPlan& plan,
                                                  std::string_view language, const ProcurementBrief* brief) {
  std::optional<OfferSection> built = build_work_package_overview_section_from_plan(plan, language, brief);
  if (!built) return payload;
  OfferPayload out = payload;
  for (OfferSection& section : out.sections) {
    if (starts_with(normalize_whitespace(section.title), "2.4")) {
      section = std::move(*built);
      return out;
    }
  }
  out.sections.push_back(std::move(*built));
  return out;
}

}  // namespace quor
