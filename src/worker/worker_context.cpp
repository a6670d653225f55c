/*
 * Hands worker events to the shell's sink and pairs job start and failure events with a log line.
 * The job helpers log before posting, so the line is logged even when no sink is set or the sink
 * throws.
 */
#include "worker/worker_context.h"

#include <string>

#include <fmt/format.h>

#include "data/log.h"

namespace easelry::worker {

void post_worker_event(const WorkerContext& context, WorkerEvent event) {
    if (!context.sink) return;
    try {
        // The handles go along with every event, unread here.
        context.sink(std::move(event), context.shell_handles);
    } catch (...) {
        // A sink that cannot post drops the event; the worker is not told.
    }
}

void post_job_started(const WorkerContext& context, std::string_view status, std::string_view activity) {
    log::info(activity);
    post_worker_event(context, WorkerEvent::JobStarted{std::string(status), std::string(activity)});
}

void post_job_failed(const WorkerContext& context, std::string_view job, std::string_view message, bool tv_lost) {
    log::error(fmt::format("{}: {}", job, message));
    post_worker_event(context, WorkerEvent::JobFailed{std::string(job), std::string(message), tv_lost});
}

}  // namespace easelry::worker
