// Television thumbnails from a set that refuses the thumbnail list (so each comes on
// its own request), through the real worker, against the fake television on loopback
// with 0.05 s per answer: once where it answers one request at a time and once where
// it answers waiting requests together. Prints the refresh time of 500 thumbnails
// beside its goal, and how soon a command sent during the refresh began.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_common.h"

#include "data/data_paths.h"
#include "data/log.h"
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "worker/worker.h"
#include "worker/worker_event.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry;
using Clock = std::chrono::steady_clock;

constexpr int kArtworks = 500;
constexpr int kLatencyMs = 50;
constexpr double kCommandGoal = 2.0;  // seconds from sending a command to its start

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The worker's events with the time each came.
class Events {
public:
    void add(worker::WorkerEvent event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({Clock::now(), std::move(event)});
        }
        changed_.notify_all();
    }
    // The time of the first event (from `from` on) that `match` takes; fails after 5 minutes.
    Clock::time_point wait_for(std::size_t from, const std::function<bool(const worker::WorkerEvent&)>& match) {
        std::unique_lock lock(mutex_);
        Clock::time_point at{};
        const bool found = changed_.wait_for(lock, std::chrono::minutes(5), [&] {
            for (std::size_t i = from; i < events_.size(); ++i) {
                if (match(events_[i].second)) {
                    at = events_[i].first;
                    return true;
                }
            }
            return false;
        });
        if (!found) bench::fail("the worker did not get there within 5 minutes");
        return at;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<Clock::time_point, worker::WorkerEvent>> events_;
};

bool all_loaded(const worker::WorkerEvent& e) {
    const auto* t = e.get_if<worker::WorkerEvent::ThumbnailsLoaded>();
    return t && t->total == kArtworks && t->loaded == t->total;
}

bool some_loaded(const worker::WorkerEvent& e) {
    const auto* t = e.get_if<worker::WorkerEvent::ThumbnailsLoaded>();
    return t && t->loaded >= kArtworks / 5;
}

struct Run {
    double refresh = 0;        // seconds until every thumbnail was loaded
    double command_start = 0;  // seconds from sending the command to its JobStarted; 0 when none was sent
};

// One refresh on an empty thumbnail cache; with `command`, a command is sent once a
// fifth of the thumbnails came.
Run one_refresh(bool one_at_a_time, bool command, const fs::path& base, int round) {
    const fs::path dir = base / fmt::format("{}-{}-{}", one_at_a_time ? "serial" : "overlapping", command, round);
    auto paths = data::resolve_data_paths_under(dir);
    if (!paths) bench::fail("data folder: " + paths.error().text);

    fake_tv::ArtServer::Options o;
    o.address = "127.0.0.1";
    fake_tv::ArtServer server(o);
    fake_tv::D2dArtHandlers d2d(server);
    for (int i = 1; i <= kArtworks; ++i) {
        fake_tv::FakeArtwork a;
        a.content_id = fmt::format("MY_F{:04}", i);
        server.store().add(std::move(a));
    }
    server.faults().add_request("art-error", "get_thumbnail_list");
    server.faults().set_number("art-latency-ms", kLatencyMs);
    server.faults().set("art-one-at-a-time", one_at_a_time);

    auto events = std::make_shared<Events>();
    worker::WorkerContext context;
    context.shell_handles = std::make_shared<int>(0);
    context.sink = [events](worker::WorkerEvent event, const std::shared_ptr<void>&) { events->add(std::move(event)); };
    worker::WorkerOptions options;
    options.art.port = server.port();
    options.art.rest_port = 1;  // the device summary's REST probe finds a closed port at once
    auto spawned = worker::spawn_worker(*paths, std::move(context), options);
    if (!spawned) bench::fail("worker: " + spawned.error().text);
    std::optional<worker::WorkerHandle> handle(std::move(*spawned));
    auto send = [&](worker::WorkerCommand c) {
        if (!worker::queue_command(*handle, std::move(c))) bench::fail("the worker stopped");
    };

    send(worker::WorkerCommand::Connect{server.address()});
    events->wait_for(0, [](const worker::WorkerEvent& e) {
        if (auto* failed = e.get_if<worker::WorkerEvent::JobFailed>()) bench::fail("connect: " + failed->message);
        return e.get_if<worker::WorkerEvent::Connected>() != nullptr;
    });

    Run run;
    const std::size_t from = events->size();
    const auto start = Clock::now();
    send(worker::WorkerCommand::RefreshTvArtwork{server.address()});
    if (command) {
        events->wait_for(from, some_loaded);
        const std::size_t sent_at = events->size();
        const auto sent = Clock::now();
        send(worker::WorkerCommand::ReadArtModeSettings{server.address()});
        const auto began = events->wait_for(sent_at, [](const worker::WorkerEvent& e) {
            const auto* started = e.get_if<worker::WorkerEvent::JobStarted>();
            return started && started->status == "Reading Art Mode settings";
        });
        run.command_start = seconds(began - sent);
    }
    run.refresh = seconds(events->wait_for(from, all_loaded) - start);

    const auto exit = handle->exit;
    handle.reset();
    if (!exit->wait_for(std::chrono::seconds(30))) bench::fail("the worker did not end");
    server.stop();
    return run;
}

}  // namespace

int main() {
    const fs::path base = bench::fresh_temp_dir("tv-thumbnails-bench");
    fs::create_directories(base);
    (void)log::init_log(base / "app.log");
    std::printf("%d TV thumbnails, each on its own request (the list request is refused), %d ms per answer, %s\n",
                kArtworks, kLatencyMs, bench::load_text().c_str());

    const double per_answer = kLatencyMs / 1000.0;
    const double serial_goal = 1.2 * kArtworks * per_answer;  // 30 s
    const double overlapping_goal = 10.0;
    std::vector<bench::Goal> goals;
    for (bool one_at_a_time : {true, false}) {
        bench::Samples refresh, command;
        const int rounds = one_at_a_time ? 1 : 3;
        for (int r = 0; r < rounds; ++r) {
            refresh.add(one_refresh(one_at_a_time, false, base, r).refresh);
            command.add(one_refresh(one_at_a_time, true, base, r).command_start);
        }
        const char* mode = one_at_a_time ? "one request at a time" : "several requests at once";
        std::printf("television answering %s:\n", mode);
        std::printf("  refresh of %d thumbnails: %s\n", kArtworks, refresh.text("s").c_str());
        std::printf("  a command sent during the refresh began after: %s\n", command.text("s").c_str());
        const double goal = one_at_a_time ? serial_goal : overlapping_goal;
        const double ratio = refresh.median() / goal;
        goals.push_back(
            {fmt::format("thumbnails {} / {:.0f} s", one_at_a_time ? "one at a time" : "several at once", goal), ratio,
             one_at_a_time ? "<= 1.0" : "< 1.0", one_at_a_time ? ratio <= 1.0 : ratio < 1.0});
        const double start_ratio = command.max() / kCommandGoal;
        goals.push_back({fmt::format("command start ({}) / 2 s", one_at_a_time ? "one at a time" : "several at once"),
                         start_ratio, "<= 1.0", start_ratio <= 1.0});
    }
    fs::remove_all(base);
    std::printf("(%s)\n\n", bench::load_text().c_str());
    for (const auto& g : goals) bench::print_goal(g);
    return 0;
}
