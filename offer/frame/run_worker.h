// The run worker: one thread that executes offer runs strictly one at a time
// in submission order, with a heartbeat thread per executing run, progress
// reporting, two cancel checkpoints and finalization.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "offer/generation/offer_draft.h"
#include "offer/sources/source_asset.h"

namespace quor {

using DraftFunction = std::function<OfferDraftResult(
    const std::string& api_key, const std::string& draft_model, const std::string& polish_model,
    const SourceAssets& source_assets, const std::string& instruction, const std::string& language,
    std::optional<double> deadline_ts, const ProgressCallback& progress)>;

// One queued run. The key lives only in memory, for the life of the run.
struct OfferRunRequest {
  std::string run_id;
  std::string api_key;
  std::string draft_model;
  std::string polish_model;
  SourceAssets source_assets;
  std::string instruction;
  std::string language;  // as received
};

struct WorkerOptions {
  DraftFunction draft;                          // create_offer_draft when empty
  std::optional<double> budget_seconds;         // GENERATION_STAGE_BUDGET_SECONDS when unset
  std::optional<std::chrono::milliseconds> heartbeat_period;  // GENERATION_HEARTBEAT_SECONDS when unset
};

// Executes one run on the calling thread.
void execute_offer_run(const OfferRunRequest& request, const WorkerOptions& options = {});

// Options used by the worker thread for runs executed from now on.
void set_worker_options(WorkerOptions options);

// Queues the run on the single worker and returns at once.
void submit_offer_run(OfferRunRequest request);

// Blocks until the worker has no queued or executing run (tests).
void wait_for_idle_worker();

}  // namespace quor
