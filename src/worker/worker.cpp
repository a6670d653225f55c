/*
 * Runs the program's background worker on a thread of its own. spawn_worker makes the command
 * channel, a cancel flag, an exit marker and an abandon flag that the Art, upload and thumbnail
 * timeouts share, then detaches a thread running worker_main. worker_main loads settings, library
 * state and ownership (falling back to defaults and telling the window), removes half-written
 * files, and loops: a received command is dispatched, otherwise left-over thumbnail work resumes,
 * otherwise the rotation is checked. stop_worker sets cancel and abandon and closes the channel,
 * which ends the loop; the thread then closes the session and marks the exit done for
 * WorkerExit::wait_for.
 */
#include "worker/worker.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "common/utf8.h"
#include "data/json_store.h"
#include "data/log.h"
#include "data/ownership.h"
#include "data/state.h"
#include "library/cache_files.h"
#include "worker/dispatch.h"
#include "worker/file_moves.h"
#include "worker/library_reload.h"
#include "worker/rotation.h"
#include "worker/rotation_trigger.h"
#include "worker/session_television.h"
#include "worker/thumbnail_refresh.h"

namespace easelry::worker {

namespace {

// How long an idle loop waits for a command before checking the rotation, so a due rotation starts
// at most about 30 seconds late while no command comes.
constexpr auto kIdleWait = std::chrono::seconds(30);

// What a program stopped mid-write left half-written: unfinished copies in the
// collection folders and the worker's temporary cache files. Nothing writes there yet.
void remove_unfinished_files(const data::DataPaths& paths) {
    std::error_code ec;
    // Iteration stops at the first error, so a missing or unreadable collections folder removes
    // nothing; only its direct subfolders are visited.
    for (std::filesystem::directory_iterator it(paths.collections_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        // An entry whose status cannot be read reports neither link nor folder and is skipped;
        // links are skipped so leftovers are removed only inside real collection folders.
        if (it->is_symlink(entry_ec) || !it->is_directory(entry_ec)) continue;
        remove_copy_leftovers(it->path());
    }
    // Both cache folders are cleaned; a count of zero logs nothing.
    for (const auto& cache : {paths.prepared_dir, paths.tv_thumbnails_dir})
        if (std::size_t removed = library::remove_temporary_leftovers(cache); removed > 0)
            log::info(fmt::format("Removed {} unfinished cache file(s) in {}", removed, path_text(cache)));
}

}  // namespace

Result<WorkerHandle> spawn_worker(data::DataPaths paths, WorkerContext context, WorkerOptions options,
                                  std::optional<data::Settings> settings) {
    if (!options.clock) options.clock = system_worker_clock();
    auto [sender, receiver] = make_channel<WorkerCommand>();
    // Shared so that the handle and the worker thread each keep the flag alive, whichever ends
    // first.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto exit = std::make_shared<WorkerExit>();
    // Every wait on the television ends when shut-down sets this.
    auto abandon = std::make_shared<std::atomic<bool>>(false);
    // One flag in all three timeouts: setting it once ends every wait on the television at once.
    options.art.timeouts.abandon = abandon;
    options.upload.timeouts.socket.abandon = abandon;
    options.thumbnails.socket.abandon = abandon;
    try {
        // The thread takes `exit` by value, so the marker outlives a handle that is dropped before
        // the worker ends.
        std::thread thread(
            [exit](CommandReceiver r, data::DataPaths p, CancelFlag c, WorkerContext ctx, WorkerOptions o,
                   std::optional<data::Settings> s) {
                worker_main(std::move(r), std::move(p), std::move(c), std::move(ctx), std::move(o), std::move(s));
                // This thread's TLS state (error queue, random generators) is freed now: at
                // process exit OpenSSL's own clean-up may run before the thread's end does.
                OPENSSL_thread_stop();
                exit->mark_done();
            },
            std::move(receiver), std::move(paths), cancel, std::move(context), std::move(options), std::move(settings));
        // Detached: nothing joins it, and its end is known only through WorkerExit.
        thread.detach();
    } catch (const std::system_error& e) {
        return Error(fmt::format("Could not start the background worker: {}", e.what()));
    }
    return WorkerHandle{std::move(sender), std::move(cancel), std::move(exit), std::move(abandon)};
}

void WorkerExit::mark_done() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before notifying, so a waiter that checks `done_` cannot miss the
        // end.
        done_ = true;
    }
    done_cv_.notify_all();
}

bool WorkerExit::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // True at once when the worker already ended; false only when `timeout` passes first.
    return done_cv_.wait_for(lock, timeout, [&] { return done_; });
}

Status queue_command(const WorkerHandle& handle, WorkerCommand command) {
    // Sending fails once the worker's side of the channel is gone; the caller gets the stopped
    // message.
    if (!handle.sender.send(std::move(command))) return Error(kWorkerStoppedMessage);
    return success();
}

void request_cancel_after_current_item(const WorkerHandle& handle) {
    // Jobs read this between items; run_upload_images clears it when it starts, so a cancel asked
    // before a batch begins does not stop that batch.
    if (handle.cancel) handle.cancel->store(true);
}

void stop_worker(const WorkerHandle& handle) {
    request_cancel_after_current_item(handle);
    // Cancel first, then abandon to end the waits on the television, then close the channel so the
    // loop sees Closed after the current job.
    if (handle.abandon) handle.abandon->store(true);
    handle.sender.close();
}

WorkerState load_worker_state(data::DataPaths paths, CancelFlag cancel, WorkerContext context, WorkerOptions options,
                              std::optional<data::Settings> settings) {
    WorkerState worker;
    worker.paths = std::move(paths);
    worker.cancel = std::move(cancel);
    worker.context = std::move(context);
    worker.options = std::move(options);
    // Needed again here because this function can be called without spawn_worker.
    if (!worker.options.clock) worker.options.clock = system_worker_clock();
    // Unreadable files give defaults; the data layer keeps a damaged file aside before
    // the first save over it, so the line here only says why the defaults are in use.
    if (settings) {
        worker.settings = std::move(*settings);
    } else if (auto loaded = data::load_settings(worker.paths)) {
        worker.settings = std::move(*loaded);
    } else {
        log::error(fmt::format("The worker goes on with default settings: {}", loaded.error().text));
        worker.settings = data::default_settings();
    }
    // What an empty state or ownership record loses is told in the window too.
    auto tell_lost = [&](const std::filesystem::path& file, const Error& error, std::string_view lost) {
        const std::string name = path_text(file.filename());
        // Posted as records work so the window shows the failure that follows as coming from the
        // records.
        post_worker_event(worker.context, WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Records});
        post_job_failed(worker.context, fmt::format("Reading {}", name),
                        fmt::format("{}. {}; the damaged file is kept aside as a \"{}.corrupt-\" copy before it is "
                                    "saved again",
                                    error.text, lost, name),
                        false);
    };
    // A newer version's keys past their room are left out; that is told the same way.
    auto tell_left_out = [&](const std::filesystem::path& file) {
        auto keys = data::take_left_out_keys(file);
        // No keys means nothing was left out of the file, and nothing is told.
        if (!keys) return;
        const std::string name = path_text(file.filename());
        post_worker_event(worker.context, WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Records});
        post_job_failed(worker.context, fmt::format("Reading {}", name),
                        fmt::format("Records this version does not know were left out of {} ({}): together they hold "
                                    "more than {} values. The whole file is kept aside as a \"{}.corrupt-\" copy "
                                    "before it is saved again",
                                    name, *keys, data::kMaxKeptUnknownValues, name),
                        false);
    };
    if (auto state = data::load_state(worker.paths)) {
        worker.state = std::move(*state);
        tell_left_out(worker.paths.state_file);
    } else {
        log::error(fmt::format("The worker goes on with an empty library state: {}", state.error().text));
        worker.state = data::default_state();
        tell_lost(worker.paths.state_file, state.error(),
                  "The display history and the \"On TV\" marks of the images start empty");
    }
    if (auto ownership = data::load_ownership(worker.paths)) {
        worker.ownership = std::move(*ownership);
        tell_left_out(worker.paths.ownership_file);
    } else {
        log::error(fmt::format("The worker goes on with an empty ownership record: {}", ownership.error().text));
        worker.ownership = data::default_ownership();
        tell_lost(worker.paths.ownership_file, ownership.error(),
                  "The record of the artworks this program uploaded starts empty: they are no longer known as its "
                  "own, and no cleanup deletes them");
    }
    return worker;
}

JobEnv worker_job_env(WorkerState& worker, JobTelevision& television) {
    // The environment holds references into `worker` and `television`, so both must outlive it, as
    // the locals in worker_main do.
    return JobEnv{.paths = worker.paths,
                  .settings = worker.settings,
                  .state = worker.state,
                  .ownership = worker.ownership,
                  .television = television,
                  .events = worker.context,
                  .clock = worker.clock(),
                  .cancel = worker.cancel.get(),
                  .reload_library = [&worker] { reload_library(worker); },
                  .prepare = {},
                  .pending_rotation = &worker.pending_rotation,
                  .unavailable_thumbnails = &worker.unavailable_tv_thumbnails,
                  .command_waiting = worker.command_waiting,
                  .thumbnail_resume = &worker.thumbnail_resume,
                  .closing = worker.closing};
}

void rotation_tick(WorkerState& worker, JobEnv& env) {
    // rotation_due also gets last_minute_key along with the settings and the last rotation date;
    // run_rotation happens only when it answers yes.
    LocalDateTime now = local_date_time(worker.clock().system_now());
    if (rotation_due(worker.settings.rotation_enabled, worker.settings.rotation_time, worker.state.last_rotation, now,
                     worker.last_minute_key)) {
        post_worker_event(worker.context, WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Rotation});
        run_rotation(env);
    }
}

void worker_main(CommandReceiver receiver, data::DataPaths paths, CancelFlag cancel, WorkerContext context,
                 WorkerOptions options, std::optional<data::Settings> settings) {
    WorkerState worker = load_worker_state(std::move(paths), std::move(cancel), std::move(context), std::move(options),
                                           std::move(settings));
    remove_unfinished_files(worker.paths);
    // Lets long jobs see that a command waits and yield to it.
    worker.command_waiting = [&receiver] { return receiver.has_pending(); };
    // Closing once the channel is closed or shut-down has set the abandon flag.
    worker.closing = [&receiver, abandon = worker.options.art.timeouts.abandon] {
        return receiver.closed() || tv::abandoned(abandon);
    };
    SessionTelevision television(worker);
    JobEnv env = worker_job_env(worker, television);
    std::optional<WorkerCommand> command;
    for (;;) {
        // Work left by a refresh for a command goes on as soon as no command waits.
        const bool resume = worker.thumbnail_resume.has_value();
        // With thumbnail work left, the wait is zero: a waiting command is taken first, and
        // otherwise the receive times out at once and the work resumes.
        const WorkerClock::Duration wait = resume ? WorkerClock::Duration::zero() : WorkerClock::Duration(kIdleWait);
        auto deadline = worker.clock().steady_now() + wait;
        ReceiveStatus status = receiver.receive_until(worker.clock(), deadline, command);
        // A closed channel ends the loop even with thumbnail work left.
        if (status == ReceiveStatus::Closed) break;
        try {
            if (status == ReceiveStatus::Received) {
                // Moved out and reset so the next receive starts with an empty slot.
                WorkerCommand current = std::move(*command);
                command.reset();
                post_worker_event(worker.context,
                                  WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, current.origin});
                dispatch_command(worker, env, std::move(current));
            } else if (resume) {
                post_worker_event(worker.context,
                                  WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::ThumbnailResume});
                resume_tv_thumbnails(env);
            } else {
                rotation_tick(worker, env);
            }
        } catch (const std::exception& e) {
            // A broken invariant in one command must not take the remaining commands down.
            log::report_panic(fmt::format("background worker: {}", e.what()));
        }
    }
    // The session is closed on the worker's own thread before the exit is marked done.
    television.close_session();
}

}  // namespace easelry::worker
