#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "worker/worker_command.h"
#include "worker/worker_state.h"

// Uploads local images to the television and records what was uploaded.
namespace easelry::worker {

// The UploadImages command: clears the cancel flag, uploads one image after the other
// (UploadProgress, UploadFinished, JobFailed "Batch upload"), reloads the library when
// anything was uploaded.
void run_upload_images(WorkerState& worker, const WorkerCommand::UploadImages& command);

// One image: prepare, make sure of the session, upload, record the ownership and the
// library record and save both; with `display` also select it and count the display.
// Returns the television's content id.
Result<std::string> upload_batch(WorkerState& worker, const std::filesystem::path& image, bool display,
                                 const std::string& address);

}  // namespace easelry::worker
