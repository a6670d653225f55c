/*
 * Runs the upload, batch upload, thumbnail refresh and rotation jobs on the worker's own data.
 * Each entry point builds a WorkerJob that lasts for one call. Its JobEnv borrows the worker's
 * paths, settings, state, ownership, events, clock and cancel flag, and its SessionTelevision
 * works the worker's session slot. The television's upkeep calls lead back to ensure_art_session
 * and open_fresh_art_session, with their results reduced to a Status. resume_tv_thumbnails takes
 * the refresh a command interrupted and goes on with it only on the same connection.
 */
#include "worker/job_bridge.h"

#include <utility>

#include "data/log.h"

#include "worker/library_reload.h"
#include "worker/rotation.h"
#include "worker/session_upkeep.h"
#include "worker/thumbnail_refresh.h"
#include "worker/upload_job.h"

namespace easelry::worker {

namespace {

// Keeps only the error of a result and drops its value, because the upkeep callbacks of
// SessionUpkeep want a Status.
template <class T>
Status session_status(const Result<T>& result) {
    if (result) return success();
    return result.error();
}

}  // namespace

// television_ is declared before env_, so it is built first and env_.television can refer to it.
// The lambdas and references capture `worker` itself, so a WorkerJob must not outlive the
// WorkerState it was made from.
WorkerJob::WorkerJob(WorkerState& worker)
    : television_(worker.session,
                  SessionUpkeep{[&worker](const std::string& a) {
                                    return session_status(ensure_art_session(worker, a));
                                },
                                [&worker](const std::string& a) {
                                    return session_status(open_fresh_art_session(worker, a));
                                }},
                  worker.options.upload, worker.options.thumbnails),
      env_{.paths = worker.paths,
           .settings = worker.settings,
           .state = worker.state,
           .ownership = worker.ownership,
           .television = television_,
           .events = worker.context,
           .clock = worker.clock(),
           .cancel = worker.cancel.get(),
           .reload_library = [&worker] { reload_library(worker); },
           .prepare = {},
           .pending_rotation = &worker.pending_rotation,
           .unavailable_thumbnails = &worker.unavailable_tv_thumbnails,
           .command_waiting = worker.command_waiting,
           .thumbnail_resume = &worker.thumbnail_resume} {}

void run_upload_images(WorkerState& worker, const WorkerCommand::UploadImages& command) {
    WorkerJob job(worker);
    upload_images(job.env(), command);
}

Result<std::string> upload_batch(WorkerState& worker, const std::filesystem::path& image, bool display,
                                 const std::string& address) {
    WorkerJob job(worker);
    return upload_batch(job.env(), image, display, address);
}

Status refresh_tv_thumbnails(WorkerState& worker, const std::string& address, RefreshKind kind) {
    WorkerJob job(worker);
    return refresh_tv_thumbnails(job.env(), address, kind);
}

void resume_tv_thumbnails(WorkerState& worker) {
    // std::exchange empties the worker's slot before anything is checked, so a resume is tried at
    // most once, whether it goes on or is dropped.
    auto resume = std::exchange(worker.thumbnail_resume, std::nullopt);
    if (!resume) return;
    // Only on the session the refresh used: a command that connected elsewhere, or
    // lost the connection, has made the rest moot.
    if (!worker.session || worker.session->address != resume->address || worker.session->cert_sha256 != resume->tv_id) {
        log::info("The rest of the TV thumbnail refresh is dropped: its connection is gone");
        return;
    }
    WorkerJob job(worker);
    resume_tv_thumbnails(job.env(), std::move(*resume));
}

void run_rotation(WorkerState& worker, bool on_request) {
    WorkerJob job(worker);
    run_rotation(job.env(), on_request);
}

}  // namespace easelry::worker
