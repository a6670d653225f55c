#pragma once

#include "worker/worker_state.h"

// The reload that most library commands end with: manifest in line with the folders,
// library records rescanned, state saved, LibraryLoaded posted.
namespace easelry::worker {

// True when LibraryLoaded was posted; failures are reported as their own jobs.
bool reload_library(WorkerState& worker);

}  // namespace easelry::worker
