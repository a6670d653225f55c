#pragma once

#include "worker/job_env.h"
#include "worker/worker_command.h"
#include "worker/worker_state.h"

// Runs one command to its end. Results and failures leave only as events, log lines
// and saved files. The commands that reach the television get `env`, the worker's
// job environment; those on the local library and settings get the worker's data.
namespace easelry::worker {

void dispatch_command(WorkerState& worker, JobEnv& env, WorkerCommand command);

}  // namespace easelry::worker
