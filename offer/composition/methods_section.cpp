#include "offer/composition/methods_section.h"

namespace quor {

// Seam: the methods composition is not built yet, so the model's chapter
// stays.
std::optional<OfferSection> build_methods_section_from_plan(const ProcurementBrief&, const OfferPlan&,
                                                            std::string_view) {
  return std::nullopt;
}

}  // namespace quor
