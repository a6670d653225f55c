#pragma once

#include "worker/worker_state.h"

// The daily rotation: shows the next image of the rotation collections and trims the
// program's uploads on the television to the number the settings keep.
namespace easelry::worker {

// Reports through JobStarted, UploadFinished or JobFailed ("Automatic rotation").
void run_rotation(WorkerState& worker);

}  // namespace easelry::worker
