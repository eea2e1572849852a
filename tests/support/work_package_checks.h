// Test support: the work-package sections of a drafted payload.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "offer/composition/offer_payload.h"
#include "offer/composition/work_package_section_fields.h"
#include "offer/generation/generation_context.h"

namespace quor::test {

// How many work packages the plan of a draft of these sources has.
inline size_t plan_package_count(const SourceAssets& sources, const std::string& language) {
  return build_generation_context(sources, language).offer_plan.operational_work_packages.size();
}

// The payload has `count` work-package sections, each with all five fields
// filled under the labels of the language.
inline void expect_complete_work_packages(const Json& payload, const std::string& language, size_t count) {
  size_t packages = 0;
  for (const Json& section : json_array(payload, "sections")) {
    const std::string title = json_text(section, "title");
    if (!is_work_package_section_title(title)) continue;
    ++packages;
    for (const auto& [label, value] : extract_work_package_fields(json_string_list(section, "paragraphs"), language)) {
      EXPECT_NE(value, WORK_PACKAGE_FIELD_EMPTY) << title << " / " << label;
    }
  }
  EXPECT_EQ(packages, count);
}

}  // namespace quor::test
