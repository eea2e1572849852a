#include "offer/planning/work_package_synthesis.h"

namespace quor {

std::vector<ScopeGroup> balanced_scope_groups(const std::vector<std::string>&, int) { return {}; }
std::string format_finnish_list(const std::vector<std::string>&) { return {}; }
std::string summarize_scope_item_for_title(std::string_view) { return "Toteutuskokonaisuus"; }
std::vector<std::string> generic_group_subjects(const ScopeGroup&) { return {}; }
std::string operational_work_package_title(const ScopeGroup&) { return "Toteutuskokonaisuus"; }
std::string generic_work_package_purpose(const ScopeGroup&, std::string_view) { return {}; }
std::string generic_work_package_deliverable(const ScopeGroup&, std::string_view) { return {}; }
std::vector<std::string> infer_method_hints(const std::vector<std::string>&) { return {}; }
std::vector<std::string> infer_operational_method_details(const std::vector<std::string>&) { return {}; }
std::vector<std::string> infer_operational_scope_bullets(const ScopeGroup&) { return {}; }
std::string expand_work_package_purpose(const WorkPackage&) { return "-"; }
std::vector<std::string> expand_work_package_scope_bullets(const WorkPackage&) { return {}; }
std::string expand_work_package_deliverable(const WorkPackage&) { return "-"; }
std::string strip_known_prefix(std::string_view text, const std::vector<std::string>&) { return std::string(text); }
std::string strip_known_prefixes(std::string_view text, const std::vector<std::string>&) { return std::string(text); }

}  // namespace quor
