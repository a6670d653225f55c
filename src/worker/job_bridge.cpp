#include "worker/job_bridge.h"

#include "worker/import_job.h"
#include "worker/library_reload.h"
#include "worker/rotation.h"
#include "worker/session_upkeep.h"
#include "worker/thumbnail_refresh.h"
#include "worker/upload_job.h"

namespace easelry::worker {

void PostedJobEvents::job_started(std::string_view status, std::string_view activity) {
    post_job_started(context_, status, activity);
}
void PostedJobEvents::job_failed(std::string_view job, std::string_view message, bool tv_lost) {
    post_job_failed(context_, job, message, tv_lost);
}
void PostedJobEvents::job_finished(std::string message) {
    post_worker_event(context_, WorkerEvent::JobFinished{std::move(message), std::nullopt});
}
void PostedJobEvents::import_progress(std::string name, std::uint64_t index, std::uint64_t total) {
    post_worker_event(context_, WorkerEvent::ImportProgress{std::move(name), index, total});
}
void PostedJobEvents::upload_progress(std::string name, std::uint64_t index, std::uint64_t total) {
    post_worker_event(context_, WorkerEvent::UploadProgress{std::move(name), index, total});
}
void PostedJobEvents::upload_finished(std::optional<std::string> last_displayed, std::uint64_t done,
                                      std::uint64_t total) {
    post_worker_event(context_, WorkerEvent::UploadFinished{std::move(last_displayed), done, total});
}
void PostedJobEvents::tv_artwork_loaded(std::vector<tv::TvArtwork> artworks, std::string current,
                                        std::vector<std::string> owned) {
    post_worker_event(context_,
                      WorkerEvent::TvArtworkLoaded{std::move(artworks), std::move(current), std::move(owned)});
}
void PostedJobEvents::thumbnails_loaded(ThumbnailReport report) {
    post_worker_event(context_,
                      WorkerEvent::ThumbnailsLoaded{std::move(report.thumbnails), std::move(report.unavailable),
                                                    std::move(report.error), report.loaded, report.total});
}

namespace {

template <class T>
Status session_status(const Result<T>& result) {
    if (result) return success();
    return result.error();
}

}  // namespace

WorkerJob::WorkerJob(WorkerState& worker)
    : television_(worker.session,
                  SessionUpkeep{[&worker](const std::string& a) {
                                    return session_status(ensure_art_session(worker, a));
                                },
                                [&worker](const std::string& a) {
                                    return session_status(open_fresh_art_session(worker, a));
                                }},
                  worker.options.upload, worker.options.thumbnails),
      events_(worker.context),
      env_{.paths = worker.paths,
           .settings = worker.settings,
           .state = worker.state,
           .ownership = worker.ownership,
           .television = television_,
           .events = events_,
           .clock = worker.clock(),
           .cancel = worker.cancel.get(),
           .reload_library = [&worker] { reload_library(worker); },
           .prepare = {},
           .pending_rotation = &worker.pending_rotation} {}

void import_images(const std::filesystem::path& collections_dir, const WorkerContext& context,
                   const std::string& folder, const std::vector<std::filesystem::path>& files) {
    PostedJobEvents events(context);
    import_images(collections_dir, events, folder, files);
}

void run_upload_images(WorkerState& worker, const WorkerCommand::UploadImages& command) {
    WorkerJob job(worker);
    upload_images(job.env(), command);
}

Result<std::string> upload_batch(WorkerState& worker, const std::filesystem::path& image, bool display,
                                 const std::string& address) {
    WorkerJob job(worker);
    return upload_batch(job.env(), image, display, address);
}

Status refresh_tv_thumbnails(WorkerState& worker, const std::string& address) {
    WorkerJob job(worker);
    return refresh_tv_thumbnails(job.env(), address);
}

void run_rotation(WorkerState& worker, bool on_request) {
    WorkerJob job(worker);
    run_rotation(job.env(), on_request);
}

}  // namespace easelry::worker
