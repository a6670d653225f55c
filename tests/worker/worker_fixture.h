#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/log.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "support/temp_dir.h"
#include "worker/event_text.h"
#include "worker/fake_worker_clock.h"
#include "worker/worker.h"

// The real worker thread on a temporary data folder, a clock the test moves, and a
// sink that records every event in order.
namespace easelry::worker::testing {

// The events the window would receive, in order.
class EventLog {
public:
    void add(WorkerEvent event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }
    // Waits until `done` holds for the events so far; false after a minute.
    bool wait_for(const std::function<bool(const std::vector<WorkerEvent>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(events_); });
    }
    std::vector<WorkerEvent> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    std::vector<WorkerEvent> all() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WorkerEvent> events_;
};

// The scan's progress reports come and go with its speed: sequences leave them out.
inline std::vector<std::string> event_names(const std::vector<WorkerEvent>& events) {
    std::vector<std::string> names;
    for (const auto& e : events)
        if (!e.get_if<WorkerEvent::ScanProgress>()) names.push_back(event_name(e));
    return names;
}

template <class T>
std::vector<T> events_of(const std::vector<WorkerEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
        if (auto* p = e.get_if<T>()) out.push_back(*p);
    }
    return out;
}

template <class T>
T only_event(const std::vector<WorkerEvent>& events) {
    auto found = events_of<T>(events);
    if (found.size() != 1) throw std::runtime_error("expected exactly one event of the kind asked for");
    return found.front();
}

struct WorkerFixture {
    easelry::testing::TempDir base;
    data::DataPaths paths;
    std::shared_ptr<FakeWorkerClock> clock = std::make_shared<FakeWorkerClock>();
    std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
    WorkerOptions options;
    std::optional<WorkerHandle> handle;

    // A worker that has not ended by then is a fault of the test's own.
    static constexpr std::chrono::seconds kExitWait{10};

    WorkerFixture() {
        auto resolved = data::resolve_data_paths_under(base.path());
        if (!resolved) throw std::runtime_error(resolved.error().text);
        paths = *resolved;
        log::reset_for_tests();
        (void)log::init_log(paths.log_file);
        options.clock = clock;
    }
    ~WorkerFixture() {
        if (!end_worker()) ADD_FAILURE() << "the worker did not end within " << kExitWait.count() << " s";
    }
    WorkerFixture(const WorkerFixture&) = delete;
    WorkerFixture& operator=(const WorkerFixture&) = delete;

    // Files the worker loads at start.
    void write_settings(const data::Settings& settings) { check(data::save_settings(paths.settings_file, settings)); }
    void write_state(const data::PersistentState& state) { check(data::save_state(paths, state)); }
    void write_ownership(const data::Ownership& ownership) { check(data::save_ownership(paths, ownership)); }

    void start() {
        WorkerContext context;
        context.shell_handles = std::make_shared<int>(7);
        // The marks of where each piece of work begins are the shell's; the jobs' tests look at the jobs.
        context.sink = [log = events](WorkerEvent event, const std::shared_ptr<void>&) {
            if (!event.get_if<WorkerEvent::WorkBegun>()) log->add(std::move(event));
        };
        auto spawned = spawn_worker(paths, std::move(context), options);
        if (!spawned) throw std::runtime_error(spawned.error().text);
        handle = std::move(*spawned);
        clock->wait_for_idle();
    }

    // Lets the running worker go (its channel closes) and gives the next one a clock
    // of its own, so files can be changed before start() loads them again.
    void stop() {
        if (!end_worker())
            throw std::runtime_error("the worker did not end within " + std::to_string(kExitWait.count()) + " s");
        auto fresh = std::make_shared<FakeWorkerClock>();
        fresh->set_system_time(clock->system_now());
        clock = fresh;
        options.clock = clock;
    }

    // Queues the command, waits until the worker has handled it and returns the
    // events it posted.
    std::vector<WorkerEvent> run(WorkerCommand command) {
        if (!handle) start();
        events->take();
        check(queue_command(*handle, std::move(command)));
        clock->wait_for_idle(clock->wait_count());
        return events->take();
    }

    std::string log_text() const { return easelry::testing::read_file(paths.log_file); }

    std::filesystem::path collection(const std::string& folder) const { return paths.collections_dir / folder; }

    // Closes the worker's channel and waits for its thread to end, so that no worker
    // thread is still ending (and freeing) when the next test or the process exit runs.
    bool end_worker() {
        if (!handle) return true;
        std::shared_ptr<WorkerExit> exit = handle->exit;
        handle.reset();
        return !exit || exit->wait_for(kExitWait);
    }

    static void check(const Status& status) {
        if (!status) throw std::runtime_error(status.error().text);
    }
};

}  // namespace easelry::worker::testing
