// Test support: a procurement brief made of a few scope items and an
// object text, enough for the case detectors.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "offer/analysis/procurement_brief.h"

namespace quor::test {

inline ProcurementBrief brief_with(std::vector<std::string> scope, std::string object = "") {
  ProcurementBrief brief;
  brief.service_scope_items = std::move(scope);
  brief.procurement_object = std::move(object);
  return brief;
}

}  // namespace quor::test
