// The offer plan: the deterministic skeleton of an offer, made from the
// procurement brief before any text is generated. It holds the numbered
// service areas, the chain of work packages, the compliance and scoring
// matrices and the eight narrative themes. The plan travels inside the offer
// payload under "offer_plan" and is stored with the run result, so the JSON
// keys below are a stored format.
//
// Nothing here fails: an empty brief gives a plan made of fallback texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offer/analysis/procurement_brief.h"
#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

// One numbered area of the procured service. Paired impact areas (a heading
// item followed by its detail item) also carry detail and merged_description;
// these two are written to JSON only when set.
struct ServiceArea {
  int number = 0;
  std::string title;
  std::string description;
  std::string detail;
  std::string merged_description;
  friend bool operator==(const ServiceArea&, const ServiceArea&) = default;
};

// One package of the work chain. subcontracted_component and
// subcontracting_note are set only by the instruction overrides and are
// written to JSON only when set.
struct WorkPackage {
  std::string title;  // "Työpaketti N: name" (localized)
  std::string purpose;
  std::vector<std::string> scope_bullets;
  std::vector<std::string> methods;
  std::vector<std::string> method_details;
  std::string deliverable;
  std::string schedule;
  std::string resources;  // role names joined with ", "
  std::vector<std::string> dependencies;
  std::vector<std::string> service_components;
  std::string subcontracted_component;
  std::string subcontracting_note;
  friend bool operator==(const WorkPackage&, const WorkPackage&) = default;
};

struct ComplianceRow {
  std::string requirement;
  std::string response_location;
  std::string attachment_reference;  // "Liite: CV" or empty
  friend bool operator==(const ComplianceRow&, const ComplianceRow&) = default;
};

struct ScoringRow {
  std::string criterion;
  std::string response_strategy;
  std::string response_location;
  friend bool operator==(const ScoringRow&, const ScoringRow&) = default;
};

struct NarrativeSection {
  std::string title;
  std::string focus;
  std::vector<std::string> required_points;
  friend bool operator==(const NarrativeSection&, const NarrativeSection&) = default;
};

struct OpeningSection {
  std::string procurement_title;
  std::string procurement_object;
  std::vector<std::string> service_content;  // first 5 scope items
  std::vector<std::string> goals;            // first 5 goals
  std::string background;
  friend bool operator==(const OpeningSection&, const OpeningSection&) = default;
};

struct OfferPlan {
  OpeningSection opening_section;
  std::vector<ServiceArea> service_decomposition;
  std::vector<WorkPackage> operational_work_packages;
  std::vector<ComplianceRow> compliance_matrix;
  std::vector<ScoringRow> scoring_matrix;
  std::vector<NarrativeSection> narrative_sections;
  friend bool operator==(const OfferPlan&, const OfferPlan&) = default;
};

// JSON edge. Readers are tolerant: absent or ill-typed fields read as empty,
// non-object list entries are skipped.
Json to_json(const ServiceArea& area);
Json to_json(const WorkPackage& package);
Json to_json(const ComplianceRow& row);
Json to_json(const ScoringRow& row);
Json to_json(const NarrativeSection& section);
Json to_json(const OfferPlan& plan);
// The two matrices as JSON arrays (the payload copies them to its top level).
Json compliance_matrix_to_json(const std::vector<ComplianceRow>& rows);
Json scoring_matrix_to_json(const std::vector<ScoringRow>& rows);

ServiceArea service_area_from_json(const Json& value);
WorkPackage work_package_from_json(const Json& value);
ComplianceRow compliance_row_from_json(const Json& value);
ScoringRow scoring_row_from_json(const Json& value);
NarrativeSection narrative_section_from_json(const Json& value);
OfferPlan offer_plan_from_json(const Json& value);
std::vector<WorkPackage> work_packages_from_json(const Json& array);

// Builds the plan from the brief. The source assets are accepted for the
// callers' convenience but not read. language is "fi", "en" or "sv"; titles
// of the work packages follow it, everything else is Finnish. The brief is
// not changed. No two packages share a name or a purpose, and every name is
// a noun phrase: a package that would repeat an earlier one, or whose items
// name nothing it could be called after, is the generic package of its
// place in the chain; no method sentence is given by two packages.
OfferPlan build_offer_plan(const ProcurementBrief& brief, const SourceAssets& sources = {},
                           std::string_view language = "fi");

// The chapter of the offer that answers a requirement ("Luvut 2-2.4",
// "Luku 4", ..., "Luvut 1-7" when no rule matches).
std::string response_location_for_requirement(std::string_view text);
// The sentence telling how the offer answers a scored criterion.
std::string response_strategy_for_criterion(std::string_view text);
// "Liite: CV" for requirements about experts and experience, else empty.
std::string attachment_reference_for_requirement(std::string_view text);

// Required points of the work-package overview section: one point per each
// of the first 5 packages ("title - purpose; tuottaa: ...; edellyttää: ...")
// followed by "Riippuvuudet", "Välitulokset", "Päätöspisteet"; first `limit`
// (a limit below 1 counts as 1).
std::vector<std::string> work_package_chain_required_points(const OfferPlan& plan, int limit = 8);

// Share (0..1) of the required points (with at least 2 tokens) that the
// section text covers; 0 when the text has no tokens, 1 when no point counts.
double required_point_coverage_ratio(std::string_view section_text,
                                     const std::vector<std::string>& required_points);

}  // namespace quor
