// How the offer service describes itself to the desktop platform's launcher
// and administration tools: the capabilities manifest
// (CAPABILITIES_MANIFEST_PATH, BASE_DIR/.quor-admin/capabilities.json) read
// afresh for every request, its defaults, and the fixed map of the endpoints
// the service supports.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "offer/sources/json_io.h"

namespace quor {

// supported_integration_endpoints: key -> path, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 16> SUPPORTED_INTEGRATION_ENDPOINTS = {{
    {"health", "/integration/health"},
    {"metadata", "/integration/metadata"},
    {"capabilities", "/integration/capabilities"},
    {"privacy_metadata", "/integration/privacy/metadata"},
    {"privacy_dsar_export", "/integration/privacy/dsar/export"},
    {"privacy_dsar_erase", "/integration/privacy/dsar/erase"},
    {"privacy_retention_status", "/integration/privacy/retention/status"},
    {"retention_run", "/integration/jobs/retention/run"},
    {"generate_offer_draft", "/generate-offer-draft"},
    {"v2_create_run", "/v2/runs"},
    {"v2_run_status", "/v2/runs/<run_id>"},
    {"v2_run_result", "/v2/runs/<run_id>/result"},
    {"v2_run_cancel", "/v2/runs/<run_id>/cancel"},
    {"v2_export_docx", "/v2/runs/<run_id>/export-docx"},
    {"export_offer_docx", "/export-offer-docx"},
    {"delete_run_data", "/delete-run-data"},
}};

// Capabilities of the default manifest, in this order.
inline constexpr std::array<std::string_view, 6> DEFAULT_CAPABILITIES = {
    "user_role_management_via_auth", "shared_openai_key", "release_feed_check",
    "docs_ingest",                   "offer_generation",  "docx_export"};
inline constexpr std::array<std::string_view, 2> DEFAULT_DOCS_SOURCES = {"README.md", "docs"};
// Names only: the service never holds these secrets.
inline constexpr std::array<std::string_view, 2> DEFAULT_REQUIRED_SECRETS = {"AUTH_BASE_URL",
                                                                            "OPENAI_API_KEY_SHARED"};
inline constexpr std::string_view RELEASE_FEED_PATH = "/quor-sales/latest-mac.yml";

// The supported endpoints as a JSON object.
Json supported_integration_endpoints();

// "https://" + the release-feed host setting + RELEASE_FEED_PATH.
std::string default_release_feed();

// The manifest record that stands in when there is no usable file.
Json default_capabilities_manifest();

// The manifest as the answers use it: every field of the defaults' set, from
// the file at `path` when it holds a non-empty object (a field it lacks, or
// holds in another type, takes its fallback: the default texts, an empty
// release feed and empty lists), else the defaults whole.
Json read_capabilities_manifest(const std::filesystem::path& path);

// The answers of /integration/metadata and /integration/capabilities, from
// the manifest of read_capabilities_manifest.
Json integration_metadata(const Json& manifest);
Json integration_capabilities(const Json& manifest);

}  // namespace quor
