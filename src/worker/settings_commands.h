#pragma once

#include "worker/worker_command.h"
#include "worker/worker_state.h"

// The window's settings save.
namespace easelry::worker {

// Saves the window's settings with the worker's own token and certificate pin, syncs
// the start-up entry first, and answers with SettingsSaved (or JobFailed).
void run_save_settings(WorkerState& worker, const WorkerCommand::SaveSettings& command);

}  // namespace easelry::worker
