// The offer draft: the whole generation pipeline behind one call. The run
// worker and the synchronous draft endpoint call it with the run's key,
// models, source assets, instruction and language.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "offer/sources/json_io.h"
#include "offer/sources/source_asset.h"

namespace quor {

// What the transport told a pass whose model could not be reached: for the
// run's event log, never for the user's warnings.
struct ModelDiagnostic {
  std::string pass;    // "draft", "expansion", ...
  std::string detail;  // the pass's notes, joined
};

struct OfferDraftResult {
  Json draft_payload;   // the offer payload
  Json evidence_index;  // list of evidence items
  Json evidence_map;    // list of claim-to-evidence entries
  std::vector<std::string> warnings;  // Finnish warnings for the user
  std::vector<ModelDiagnostic> model_diagnostics;
};

// The warning of a pass whose model could not be reached.
inline constexpr std::string_view MODEL_UNREACHABLE_WARNING =
    "Kielimallia ei tavoitettu; osio laadittiin ilman mallia.";

// Called by the pipeline with its step name, a progress percentage and a
// Finnish detail text for the user.
using ProgressCallback =
    std::function<void(const std::string& step, int progress, const std::string& detail)>;

// Builds the draft. deadline_ts is an absolute time in epoch seconds (none:
// no deadline); model passes stop at it, but the plan-derived work packages
// and chapters and the procurement-procedure cleanup apply on every path,
// the early returns of the fallback draft included. Failures that the
// pipeline cannot degrade are thrown as std::exception with a message.
OfferDraftResult create_offer_draft(const std::string& api_key, const std::string& draft_model,
                                    const std::string& polish_model,
                                    const SourceAssets& source_assets,
                                    const std::string& instruction, const std::string& language,
                                    std::optional<double> deadline_ts = std::nullopt,
                                    const ProgressCallback& progress = {});

}  // namespace quor
