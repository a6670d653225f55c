/*
 * Tests the background worker's loop through WorkerFixture, which owns a fake clock, the settings
 * and state files, and a recorder of posted events. RotationFixture writes settings and state,
 * fixes the local time, then starts the worker. Each tick fires one idle time-out and counts the
 * rotation attempts among the events recorded since the previous tick. With no television present,
 * every attempt fails without writing last_rotation, so a repeat attempt shows up as another
 * count. The other tests cover draining queued commands, the cancel flag, stopping, start-up
 * cleanup of half-written files, and logging before posting.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/cache_files.h"
#include "support/temp_dir.h"
#include "worker/file_moves.h"
#include "worker/worker_fixture.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::WorkerFixture;

// Rotation runs show up as "Automatic rotation" jobs; without a television every run
// fails before it changes anything, so last_rotation stays as the test wrote it.
int rotation_runs(const std::vector<WorkerEvent>& events) {
    int runs = 0;
    for (const auto& e : events) {
        // An attempt is seen either as a failure of the job with this name or as a start with the
        // rotation status text; either one adds to the count.
        if (auto* f = e.get_if<WorkerEvent::JobFailed>(); f && f->job == "Automatic rotation") ++runs;
        if (auto* s = e.get_if<WorkerEvent::JobStarted>(); s && s->status == "Running automatic rotation") ++runs;
    }
    return runs;
}

struct RotationFixture : WorkerFixture {
    // The settings and state are written before start() so that the worker reads them when it
    // starts; enabled and time default to an active 07:00 trigger.
    void start_at(int hour, int minute, int second, std::optional<std::string> last_rotation, bool enabled = true,
                  std::string time = "07:00") {
        data::Settings settings = data::default_settings();
        settings.rotation_enabled = enabled;
        settings.rotation_time = std::move(time);
        write_settings(settings);
        data::PersistentState state = data::default_state();
        state.last_rotation = std::move(last_rotation);
        write_state(state);
        // The clock's date is the one the done-today test stores as last_rotation, so that string
        // means "already rotated today".
        clock->set_local_time(2026, 12, 15, hour, minute, second);
        start();
    }
    int tick() {
        clock->run_idle_timeout();
        // take() empties the recorder, so each tick counts only what its own time-out produced.
        return rotation_runs(events->take());
    }
};

// Starting at 06:59:00, each idle tick moves the clock on 30 seconds, as the comments below trace.
TEST(WorkerLoop, RotationRunsAtTheFirstIdleTickAtOrAfterTheSetTime) {
    RotationFixture f;
    f.start_at(6, 59, 0, "2026-12-14");
    EXPECT_EQ(f.tick(), 0);  // 06:59:30
    EXPECT_EQ(f.tick(), 1);  // 07:00:00
    // The trigger fires at most once in any clock minute, even if the run failed.
    EXPECT_EQ(f.tick(), 0);  // 07:00:30: this minute was looked at already
    EXPECT_EQ(f.tick(), 1);  // 07:01:00: the run left last_rotation unchanged, so it tries again
}

// Three ways the trigger stays quiet: last_rotation already equals today, rotation is disabled, or
// the time string cannot be read as a time.
TEST(WorkerLoop, NoRotationOnADayThatAlreadyHasOneOrWhenItIsOff) {
    RotationFixture done_today;
    done_today.start_at(9, 0, 0, "2026-12-15");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(done_today.tick(), 0);

    RotationFixture off;
    off.start_at(9, 0, 0, std::nullopt, false);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(off.tick(), 0);

    RotationFixture not_a_time;
    not_a_time.start_at(9, 0, 0, std::nullopt, true, "seven am");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(not_a_time.tick(), 0);
}

// A start long after 07:00 with yesterday's rotation still counts as due, so the first idle tick
// runs it.
TEST(WorkerLoop, AStartLaterInTheDayRunsAtTheFirstIdleTick) {
    RotationFixture f;
    f.start_at(9, 15, 0, "2026-12-14");
    EXPECT_EQ(f.tick(), 1);
}

// Each command comes 20 seconds after the last, which is shorter than the idle time-out, so the
// trigger waits until a tick with no command in between.
TEST(WorkerLoop, CommandsLessThanThirtySecondsApartPostponeTheTrigger) {
    RotationFixture f;
    f.start_at(7, 5, 0, "2026-12-14");
    for (int i = 0; i < 5; ++i) {
        f.clock->advance(20s);
        // The collection name matches nothing; the command only has to reach the worker and reset
        // its idle wait.
        EXPECT_EQ(rotation_runs(f.run(WorkerCommand::SetCollectionRotation{"missing", true})), 0);
    }
    EXPECT_EQ(f.tick(), 1);
}

// Saving settings while running must update the worker's own copy; without that, the trigger would
// still see rotation as off.
TEST(WorkerLoop, SaveSettingsReplacesTheCopyTheTriggerReads) {
    RotationFixture f;
    f.start_at(9, 0, 0, "2026-12-14", false);
    EXPECT_EQ(f.tick(), 0);
    data::Settings on = data::default_settings();
    on.rotation_enabled = true;
    auto events = f.run(WorkerCommand::SaveSettings{on});
    ASSERT_EQ(testing::event_names(events), std::vector<std::string>{"SettingsSaved"});
    EXPECT_EQ(f.tick(), 1);
}

TEST(WorkerLoop, QueuedCommandsStillRunAfterTheLastSenderIsGone) {
    WorkerFixture f;
    f.start();
    for (const char* name : {"First", "Second", "Third"}) {
        // All three commands are queued before the worker is ended, so they sit in the channel
        // when the last sender goes away.
        ASSERT_TRUE(queue_command(*f.handle, WorkerCommand::CreateCollection{name}));
    }
    ASSERT_TRUE(f.end_worker());
    // The worker keeps draining the queue after end_worker, and the commands run in the order they
    // were sent.
    ASSERT_TRUE(f.events->wait_for([](const std::vector<WorkerEvent>& events) {
        return testing::events_of<WorkerEvent::LibraryLoaded>(events).size() == 3;
    }));
    auto finished = testing::events_of<WorkerEvent::JobFinished>(f.events->all());
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0].message, "Created the collection \"First\"");
    EXPECT_EQ(finished[2].message, "Created the collection \"Third\"");
}

// A cancel request outlives a rescan and is cleared only when a mirror batch starts, even an empty
// one.
TEST(WorkerLoop, ACancelRequestStaysSetUntilABatchClearsIt) {
    WorkerFixture f;
    f.start();
    request_cancel_after_current_item(*f.handle);
    EXPECT_TRUE(f.handle->cancel->load());
    f.run(WorkerCommand::RescanLibrary{});
    EXPECT_TRUE(f.handle->cancel->load());
    f.run(WorkerCommand::MirrorCollections{"", {}, {}, 0});
    EXPECT_FALSE(f.handle->cancel->load());
}

TEST(WorkerLoop, StoppingEndsAnIdleWorkerAtOnceWhileClonesOfItsHandleAreHeld) {
    WorkerFixture f;
    f.start();
    // The clone shares the cancel and exit state, so it sees what stop_worker does.
    WorkerHandle clone = *f.handle;  // as a handler that outlives shut-down would keep one
    stop_worker(*f.handle);
    EXPECT_TRUE(clone.cancel->load());
    // The fake clock never reaches the idle time-out: only the stop can wake the worker.
    EXPECT_TRUE(clone.exit->wait_for(std::chrono::seconds(20)));
    // After the stop, sending through any clone fails with the same text as a lost receiver.
    Status sent = queue_command(clone, WorkerCommand::RescanLibrary{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text, "The background worker stopped unexpectedly");
}

// What a stopped program left half-written goes at the next start; finished files and
// the user's own stay.
TEST(WorkerLoop, UnfinishedCopiesAndCacheFilesOfAStoppedProgramAreRemovedAtStart) {
    // Only files made by the copy and cache naming helpers are removed; a user file with a similar
    // suffix and the finished prepared file stay.
    WorkerFixture f;
    const fs::path lakes = f.collection("Lakes");
    fs::create_directories(lakes);
    const fs::path copy = temporary_copy_path(lakes);
    easelry::testing::write_file(copy, "half a picture");
    easelry::testing::write_file(lakes / "lake.jpg", "a picture");
    easelry::testing::write_file(lakes / "notes.jpg.tmp-a-1", "the user's own");
    fs::create_directories(f.paths.prepared_dir);
    const fs::path prepared = f.paths.prepared_dir / "0123-fill-v1.jpg";
    easelry::testing::write_file(prepared, "prepared");
    const fs::path killed = library::unique_temporary_name(prepared);
    easelry::testing::write_file(killed, "half prepared");
    fs::create_directories(f.paths.tv_thumbnails_dir);
    const fs::path thumbnail = library::unique_temporary_name(f.paths.tv_thumbnails_dir / "ab.jpg");
    easelry::testing::write_file(thumbnail, "half a thumbnail");

    f.start();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(thumbnail));
    EXPECT_TRUE(fs::exists(lakes / "lake.jpg"));
    EXPECT_TRUE(fs::exists(lakes / "notes.jpg.tmp-a-1"));
    EXPECT_TRUE(fs::exists(prepared));
}

TEST(WorkerLoop, SendingToAStoppedWorkerReportsIt) {
    auto [sender, receiver] = make_channel<WorkerCommand>();
    WorkerHandle handle{sender, std::make_shared<std::atomic<bool>>(false)};
    { auto gone = std::move(receiver); }
    Status sent = queue_command(handle, WorkerCommand::RescanLibrary{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text, "The background worker stopped unexpectedly");
}

}  // namespace
}  // namespace easelry::worker

namespace easelry::worker {
namespace {

TEST(WorkerEvents, StartAndFailureAreLoggedBeforeTheyArePosted) {
    testing::WorkerFixture f;
    std::vector<bool> logged_first;
    WorkerContext context;
    // The sink reads the log when each event arrives, proving the log line was written before the
    // post; it also checks that the shell handles are passed through.
    context.sink = [&](WorkerEvent event, const std::shared_ptr<void>& handles) {
        const std::string log = f.log_text();
        std::string expected;
        if (auto* s = event.get_if<WorkerEvent::JobStarted>()) expected = "[INFO] " + s->activity;
        if (auto* e = event.get_if<WorkerEvent::JobFailed>()) expected = "[ERROR] " + e->job + ": " + e->message;
        logged_first.push_back(log.find(expected) != std::string::npos);
        EXPECT_EQ(handles.get(), context.shell_handles.get());
    };
    // The lambda holds context by reference, so this assignment after the sink is set is still
    // what it compares against.
    context.shell_handles = std::make_shared<int>(1);
    post_job_started(context, "Working", "Doing the first thing");
    post_job_failed(context, "Some job", "", true);
    post_job_failed(context, "Other job", "it broke", false);
    EXPECT_EQ(logged_first, (std::vector<bool>{true, true, true}));
    // An empty failure message still produces "job: " followed by the line end.
    EXPECT_NE(f.log_text().find("[ERROR] Some job: \n"), std::string::npos);  // empty message: colon and blank

    // A sink that throws, or none at all, never reaches the worker.
    context.sink = [](WorkerEvent, const std::shared_ptr<void>&) { throw std::runtime_error("window gone"); };
    // Neither a throwing sink nor a context without one may let an exception out; reaching the end
    // of the test is the check.
    post_worker_event(context, WorkerEvent::MatteFinished{1, 1});
    post_worker_event(WorkerContext{}, WorkerEvent::MatteFinished{1, 1});
}

}  // namespace
}  // namespace easelry::worker
