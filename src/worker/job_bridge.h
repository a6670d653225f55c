#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "worker/job_env.h"
#include "worker/session_television.h"
#include "worker/thumbnail_refresh.h"
#include "worker/worker_command.h"
#include "worker/worker_state.h"

// The jobs on the worker's own data: its session slot as their television, its
// context as the sink of their events.
namespace easelry::worker {

// A job's view of `worker` for the length of one call.
class WorkerJob {
public:
    explicit WorkerJob(WorkerState& worker);
    JobEnv& env() { return env_; }

private:
    SessionTelevision television_;
    JobEnv env_;
};

// The jobs on the worker's own data, session slot and events.
void run_upload_images(WorkerState& worker, const WorkerCommand::UploadImages& command);
Result<std::string> upload_batch(WorkerState& worker, const std::filesystem::path& image, bool display,
                                 const std::string& address);
Status refresh_tv_thumbnails(WorkerState& worker, const std::string& address,
                             RefreshKind kind = RefreshKind::automatic);
// Goes on with the thumbnails a refresh left when a command came.
void resume_tv_thumbnails(WorkerState& worker);
void run_rotation(WorkerState& worker, bool on_request = false);

}  // namespace easelry::worker
