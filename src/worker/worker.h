#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.h"
#include "data/data_paths.h"
#include "worker/command_channel.h"
#include "worker/job_env.h"
#include "worker/job_television.h"
#include "worker/worker_command.h"
#include "worker/worker_context.h"
#include "worker/worker_state.h"

// The background worker: one detached thread that runs the window's commands one at
// a time, in arrival order, and looks at the daily rotation when it has been idle.
namespace easelry::worker {

using CommandSender = ChannelSender<WorkerCommand>;
using CommandReceiver = ChannelReceiver<WorkerCommand>;

inline constexpr const char* kWorkerStoppedMessage = "The background worker stopped unexpectedly";
// The job name under which a failed Connect command is reported.
inline constexpr const char* kConnectJobName = "Connection";
// The job of ApplyArtModeSetting, as its failure names it.
inline constexpr const char* kArtModeSettingJob = "Art Mode setting";
// The job of SetCollectionRotation: its failure shows the stored flags again.
inline constexpr const char* kCollectionRotationJob = "Collection rotation";

// Tells when the worker thread has ended (after its queue closed and the last
// command ran), so shut-down can wait for it a bounded time.
class WorkerExit {
public:
    void mark_done();
    // True when the thread ended within `timeout`.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
};

// The shell's side: cloned into every window-callback handler. Dropping the last
// clone closes the channel, which ends the worker after the queued commands.
struct WorkerHandle {
    CommandSender sender;
    CancelFlag cancel;
    std::shared_ptr<WorkerExit> exit;
    // Set by stop_worker: the television transfer under way is dropped (art_timeouts.h).
    std::shared_ptr<std::atomic<bool>> abandon = {};
};

// Creates the channel and the cancel flag and starts worker_main on a detached thread.
// `settings` are those the shell loaded: the worker reads the file only without them.
Result<WorkerHandle> spawn_worker(data::DataPaths paths, WorkerContext context, WorkerOptions options = {},
                                  std::optional<data::Settings> settings = std::nullopt);

// Queues a command; fails with kWorkerStoppedMessage when the worker is gone.
Status queue_command(const WorkerHandle& handle, WorkerCommand command);

// The window's "cancel after the current item": read between items of uploads and mirrors.
void request_cancel_after_current_item(const WorkerHandle& handle);

// Shut-down: the queue closes for every clone of the handle, so an idle worker wakes
// and ends at once, however many clones are still held; a running job stops at once,
// dropping the television transfer under way.
void stop_worker(const WorkerHandle& handle);

// The thread's entry: loads settings (unless given), state and ownership, then receives
// until the channel closes.
void worker_main(CommandReceiver receiver, data::DataPaths paths, CancelFlag cancel, WorkerContext context,
                 WorkerOptions options, std::optional<data::Settings> settings);

// The worker data as loaded at start; unreadable files give defaults (logged).
WorkerState load_worker_state(data::DataPaths paths, CancelFlag cancel, WorkerContext context, WorkerOptions options,
                              std::optional<data::Settings> settings = std::nullopt);

// Looks at the rotation after an idle time-out and runs it when it is due.
void rotation_tick(WorkerState& worker, JobEnv& env);

}  // namespace easelry::worker
