#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "worker/worker_event.h"

// How events leave the worker. The shell builds the context before the worker starts:
// its shared handles (window, the window's settings copy, the stay-in-tray flag, the
// caches) travel opaquely with every event, and the sink posts each event into the UI
// event loop. The worker never looks behind the handles and never waits for the sink.
namespace easelry::worker {

using WorkerEventSink = std::function<void(WorkerEvent event, const std::shared_ptr<void>& shell_handles)>;

struct WorkerContext {
    std::shared_ptr<void> shell_handles;
    WorkerEventSink sink;
};

// Hands one event to the sink; without a sink the event is dropped.
void post_worker_event(const WorkerContext& context, WorkerEvent event);

// Logs the activity text at INFO, then posts JobStarted.
void post_job_started(const WorkerContext& context, std::string_view status, std::string_view activity);

// Between the causes of one failure, as the log writes the lines of a text: the window
// shows them the same, and a line break left in a message is a name's own.
inline constexpr const char* kCauseSeparator = " | ";

// Logs "{job}: {message}" at ERROR, then posts JobFailed.
void post_job_failed(const WorkerContext& context, std::string_view job, std::string_view message, bool tv_lost);

}  // namespace easelry::worker
