#pragma once

#include "worker/worker_command.h"
#include "worker/worker_state.h"

// Runs one command to its end. Results and failures leave only as events, log lines
// and saved files.
namespace easelry::worker {

void dispatch_command(WorkerState& worker, WorkerCommand command);

}  // namespace easelry::worker
