#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "worker/job_env.h"
#include "worker/session_television.h"
#include "worker/worker_context.h"
#include "worker/worker_state.h"

// The jobs on the worker's own data: its session slot as their television, its
// context as their events.
namespace easelry::worker {

class PostedJobEvents final : public JobEvents {
public:
    explicit PostedJobEvents(const WorkerContext& context) : context_(context) {}

    void job_started(std::string_view status, std::string_view activity) override;
    void job_failed(std::string_view job, std::string_view message, bool tv_lost) override;
    void job_finished(std::string message) override;
    void import_progress(std::string name, std::uint64_t index, std::uint64_t total) override;
    void upload_progress(std::string name, std::uint64_t index, std::uint64_t total) override;
    void upload_finished(std::optional<std::string> last_displayed, std::uint64_t done, std::uint64_t total) override;
    void tv_artwork_loaded(std::vector<tv::TvArtwork> artworks, std::string current,
                           std::vector<std::string> owned) override;
    void thumbnails_loaded(ThumbnailReport report) override;

private:
    const WorkerContext& context_;
};

// A job's view of `worker` for the length of one call.
class WorkerJob {
public:
    explicit WorkerJob(WorkerState& worker);
    JobEnv& env() { return env_; }

private:
    SessionTelevision television_;
    PostedJobEvents events_;
    JobEnv env_;
};

}  // namespace easelry::worker
