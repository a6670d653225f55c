#pragma once

#include <optional>
#include <vector>

#include "common/result.h"
#include "data/data_paths.h"
#include "library/collections/collection_folders.h"
#include "library/collections/manifest.h"
#include "worker/worker_context.h"

// The reload that most library commands end with: manifest in line with the folders,
// library records rescanned, state saved, LibraryLoaded posted (also when the save
// fails, which is told as its own failure).
namespace easelry::worker {

struct WorkerState;

// True when LibraryLoaded was posted; failures are reported as their own jobs.
// `in_view`: the reload is the job's own result (LibraryLoaded::in_view).
bool reload_library(WorkerState& worker, bool in_view = false);

// The manifest in line with the folders (library::sync_collection_manifest). A damaged
// manifest that the sync built anew from the folders is told in the window once, as a
// failed job that says what was lost. `left_out` and `not_saved` as there.
Result<library::Manifest> sync_manifest(const data::DataPaths& paths, const WorkerContext& events,
                                        std::vector<library::LeftOutFolder>* left_out = nullptr,
                                        std::optional<Error>* not_saved = nullptr);

}  // namespace easelry::worker
