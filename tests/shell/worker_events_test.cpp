/*
 * Feeds worker events through apply_worker_event, which turns each one into window state, and
 * checks what the window facade then shows: the shared status line, each page's own status, the
 * activity log, the list models and the TV connection rows. A ShellContext holds the settings,
 * caches and flags shared with the window. WorkBegun events name the page or source of the job
 * whose events follow, and the tests check which page those later events report to and how long
 * each outcome stays. Most table tests build a fresh facade and context for every case so no state
 * leaks between cases. A few tests send commands through a real command channel to check the
 * origin they carry.
 */
#include <QSignalSpy>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/list_rows.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"
#include "main/worker_events.h"
#include "worker/command_channel.h"
#include "worker/rotation.h"
#include "worker/worker.h"
#include "worker/worker_clock.h"

namespace easelry::shell {
namespace {

using worker::WorkerEvent;

// Shared facade and context for tests that build state step by step. The facade has no parent, and
// the context points at it; it is declared first, so it is destroyed after the context.
struct EventsFixture : ::testing::Test {
    WindowFacade window{nullptr};
    ShellContext shared{&window};
    void apply(WorkerEvent e) { apply_worker_event(window, shared, e); }
};

TEST_F(EventsFixture, ResultsAndProgressGiveTheirTextsAndFlags) {
    struct Case {
        WorkerEvent event;
        const char* status;
        StatusKind::Value kind;
        bool busy;
        float progress;
        const char* activity;
    };
    // Indexes are zero-based and shown one higher: UploadProgress{a.jpg, 1, 4} reads "Uploading 2
    // of 4" with progress 1 / 4 = 0.25, and MatteProgress 2 of 4 gives 0.5. A total of 0, as in
    // the duplicate case, still reads "1 of 0" with progress 0. Each Finished event here clears
    // busy and sets progress to 1. MirrorFinished runs uploaded, deleted, kept, skipped, canceled,
    // so {1, 2, 3, 0, false} reads "uploaded 1, kept 3, deleted 2". Skipped images turn a batch
    // Failed, and trimmed ids reach the status but not the log.
    const std::vector<Case> cases = {
        {WorkerEvent::JobStarted{"Working", "Started it"}, "Working", StatusKind::Working, true, 0, "Started it"},
        {WorkerEvent::UploadProgress{"a.jpg", 1, 4}, "Uploading 2 of 4", StatusKind::Idle, true, 0.25f,
         "Preparing and uploading a.jpg"},
        {WorkerEvent::UploadFinished{std::string("MY_F7"), 2, 3},
         "Completed 2 of 3 item(s). Last displayed content ID: MY_F7.", StatusKind::Done, false, 1,
         "Batch finished: 2 of 3. Last displayed content ID: MY_F7."},
        {WorkerEvent::UploadFinished{std::nullopt, 2, 3}, "Completed 2 of 3 item(s).", StatusKind::Done, false, 1,
         "Batch finished: 2 of 3."},
        {WorkerEvent::UploadFinished{std::nullopt, 8, 40, {}, true}, "Canceled after 8 of 40 item(s).",
         StatusKind::Done, false, 1, "Batch canceled: 8 of 40."},
        {WorkerEvent::UploadFinished{std::nullopt, 1, 3, {"x.jpg"}, true},
         "Canceled after 1 of 3 item(s); skipped 1 unreadable image: x.jpg", StatusKind::Failed, false, 1,
         "Batch canceled: 1 of 3; skipped 1 unreadable image: x.jpg"},
        {WorkerEvent::UploadFinished{.last_displayed = "MY_F9", .done = 1, .total = 1, .trimmed = {"MY_F1", "MY_F2"}},
         "Completed 1 of 1 item(s). Last displayed content ID: MY_F9. Retention trim deleted 2 older upload(s): MY_F1, "
         "MY_F2.",
         StatusKind::Done, false, 1, "Batch finished: 1 of 1. Last displayed content ID: MY_F9."},
        {WorkerEvent::MirrorProgress{"Deleting", "MY_F1", 0, 2}, "Deleting 1 of 2", StatusKind::Idle, true, 0,
         "Deleting during folder mirror: MY_F1"},
        {WorkerEvent::MirrorFinished{1, 2, 3, 0, false}, "Mirror complete: uploaded 1, kept 3, deleted 2",
         StatusKind::Done, false, 1,
         "Mirror complete: uploaded 1, kept 3, deleted 2. Fresh validation skipped 0 deletion(s)."},
        {WorkerEvent::MirrorFinished{1, 2, 3, 4, true}, "Mirror canceled after uploading 1 and deleting 2 item(s)",
         StatusKind::Done, false, 1,
         "Mirror canceled after uploading 1 and deleting 2 item(s). Fresh validation skipped 4 deletion(s)."},
        {WorkerEvent::DuplicateProgress{"MY_F2", 0, 0}, "Deleting duplicate 1 of 0", StatusKind::Idle, true, 0,
         "Deleting duplicate TV artwork MY_F2"},
        {WorkerEvent::DuplicatesFinished{1, 2}, "Deleted 1 of 2 duplicate My Photos item(s)", StatusKind::Done, false,
         1, "Duplicate cleanup finished: 1 of 2"},
        {WorkerEvent::MatteProgress{"MY_F3", 2, 4}, "Removing matte 3 of 4", StatusKind::Idle, true, 0.5f,
         "Removing matte from TV artwork MY_F3"},
        {WorkerEvent::MatteFinished{3, 4}, "Removed mattes from 3 of 4 artwork item(s)", StatusKind::Done, false, 1,
         "Matte removal finished: 3 of 4"},
        {WorkerEvent::ImportProgress{"b.png", 0, 2}, "Copying 1 of 2", StatusKind::Idle, true, 0, "Copying b.png"},
        {WorkerEvent::ArtModeSettings{"{}"}, "Art Mode settings response received", StatusKind::Done, false, 0,
         "Art settings: {}"},
        {WorkerEvent::JobFailed{"Connection", "refused", false}, "Connection failed", StatusKind::Failed, false, 0,
         "ERROR Connection: refused"},
    };
    for (const auto& c : cases) {
        // A new facade for each case, with the kind reset to Idle, so the Idle expected after a
        // progress event is not left over from an earlier case.
        WindowFacade w(nullptr);
        ShellContext s{&w};
        w.setStatusKind(StatusKind::Idle);
        apply_worker_event(w, s, c.event);
        EXPECT_EQ(w.statusText().toStdString(), c.status);
        EXPECT_EQ(w.statusKind(), c.kind) << c.status;
        EXPECT_EQ(w.busy(), c.busy) << c.status;
        EXPECT_FLOAT_EQ(w.progress(), c.progress) << c.status;
        // The log is compared whole, so each event must write exactly one line into an empty log.
        EXPECT_EQ(w.activityLog().toStdString(), c.activity);
    }
}

TEST_F(EventsFixture, AQuietSaveInTheMiddleOfAJobKeepsItBusy) {
    apply(WorkerEvent::JobStarted{"Refreshing TV artwork", "Reading"});
    data::Settings saved = data::default_settings();
    saved.tv_ip = "127.0.0.5";
    saved.rotation_enabled = true;
    // SettingsSaved's second field marks a quiet save made while a job runs: it stores the
    // settings in the shared context but keeps the job's busy state and status text.
    apply(WorkerEvent::SettingsSaved{saved, true});
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Refreshing TV artwork");
    EXPECT_EQ(shared.settings->copy().tv_ip, "127.0.0.5");
    // After the quiet save the shared stay-in-tray flag still reads false; only after the
    // non-quiet answer below does it read true.
    EXPECT_FALSE(shared.stay_in_tray->load());
    // The answer to the window's own save ends its busy state.
    apply(WorkerEvent::SettingsSaved{saved, false});
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.statusText(), "Settings saved");
    EXPECT_TRUE(shared.stay_in_tray->load());
}

TEST_F(EventsFixture, ConnectedFillsTheTelevisionAndRefreshesTheArtPage) {
    int refreshes = 0;
    QObject::connect(&window, &WindowFacade::refreshTvArt, [&] { ++refreshes; });
    // An earlier Find TV result that the connect must clear.
    window.discoveredTvs()->set_rows({TvListItem{.name = "old"}});
    WorkerEvent::Connected connected;
    connected.device.api_version = "4.3.4.0";
    connected.device.artmode_state = " ON ";
    connected.device.warnings = {"REST device information unavailable: refused"};
    connected.auth_status = "Authenticated with saved token";
    connected.settings.tv_ip = "127.0.0.9";
    // Connected fills the TV rows from the device record: an empty name and model show as
    // "Unknown", and an Art Mode state of " ON ", spaces included, still counts as on, while the
    // log quotes it unchanged.
    apply(connected);
    EXPECT_TRUE(window.tvConnected());
    EXPECT_EQ(window.tvDeviceName(), "Unknown");
    EXPECT_EQ(window.tvModel(), "Unknown");
    EXPECT_EQ(window.artApiStatus(), "Available through Art channel");
    EXPECT_TRUE(window.artModeOn());
    EXPECT_EQ(window.discoveredTvs()->count(), 0);
    EXPECT_EQ(window.statusText(), "Connected to the Art Mode API");
    EXPECT_EQ(window.activityLog(),
              "Authenticated with saved token. Art API 4.3.4.0, Art Mode  ON \n"
              "Warning: REST device information unavailable: refused");
    EXPECT_EQ(shared.settings->copy().tv_ip, "127.0.0.9");
    // refreshTvArt is emitted only while the TV Art page is current: none on the first connect,
    // one after switching to that page and connecting again.
    EXPECT_EQ(refreshes, 0);
    window.setCurrentPage(Pages::TvArt);
    apply(connected);
    EXPECT_EQ(refreshes, 1);

    // Another television than the records name: the status says so.
    connected.different_tv = true;
    apply(connected);
    EXPECT_EQ(window.statusText(),
              "Connected to the Art Mode API. This is a different TV from the one Easelry last used");

    // A job other than Connect reached another set: the same words, while the job goes on.
    window.setActivityLog({});
    // OtherTelevision keeps the Working kind of the running job and logs the longer explanation.
    // The log is emptied first so the expectation is the whole log.
    window.setStatusKind(StatusKind::Working);
    apply(WorkerEvent::OtherTelevision{});
    EXPECT_EQ(window.statusText(), "This is a different TV from the one Easelry last used");
    EXPECT_EQ(window.statusKind(), StatusKind::Working);
    EXPECT_EQ(window.activityLog(),
              "This is a different TV from the one Easelry last used: only the uploads Easelry made to this TV count "
              "as its own");
}

// A job deleted an artwork: the activity log says so and the image it came from is
// no longer "On TV" in the collections, before any rescan.
TEST_F(EventsFixture, ADeletionIsLoggedAndItsImageLosesTheOnTvMarkAtOnce) {
    library::Collection art;
    art.folder = "Art";
    art.name = "Art";
    // Two images of the Art collection, each with a TV content id, so both rows start marked as on
    // the TV.
    shared.caches->collections.replace({art});
    library::LibraryImage a;
    a.relative_path = "Art/a.jpg";
    a.folder = "Art";
    a.tv_content_id = "MY_F0001";
    library::LibraryImage b = a;
    b.relative_path = "Art/b.jpg";
    b.tv_content_id = "MY_F0002";
    apply(WorkerEvent::LibraryLoaded{{a, b}, {art}});
    ASSERT_EQ(window.images()->rows().size(), 2u);
    EXPECT_TRUE(window.images()->rows()[0].on_tv);
    // ArtworkDeleted carries the log line and the relative paths of the images whose artwork went.
    // Only Art/a.jpg loses its id, in the cached records and in the rows, while b keeps MY_F0002.
    apply(WorkerEvent::ArtworkDeleted{
        "Rotation retention trim deleted TV artwork MY_F0001 (uploaded by Easelry from Art/a.jpg)", {"Art/a.jpg"}});
    EXPECT_TRUE(window.activityLog().endsWith(
        "Rotation retention trim deleted TV artwork MY_F0001 (uploaded by Easelry from Art/a.jpg)"));
    const auto images = shared.caches->images.copy();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_FALSE(images[0].tv_content_id.has_value());
    EXPECT_EQ(images[1].tv_content_id, "MY_F0002");
    // The image list's tiles follow the changed records, not the ones they were made from.
    ASSERT_EQ(window.images()->rows().size(), 2u);
    EXPECT_FALSE(window.images()->rows()[0].on_tv);
    EXPECT_TRUE(window.images()->rows()[1].on_tv);
}

TEST_F(EventsFixture, ALostTelevisionTurnsTheConnectionFlagsOff) {
    window.setTvConnected(true);
    window.setTvArtLoaded(true);
    window.setArtModeState("on");
    window.setArtModeOn(true);
    window.setBatchRunning(true);
    // The third JobFailed field marks a lost connection: every flag set above is cleared,
    // reachability reads "No", and the reason becomes the last error.
    apply(WorkerEvent::JobFailed{"Batch upload", "TV closed the Art connection: eof", true});
    EXPECT_FALSE(window.tvConnected());
    EXPECT_EQ(window.tvReachable(), "No");
    EXPECT_FALSE(window.artModeOn());
    EXPECT_FALSE(window.tvArtLoaded());
    EXPECT_FALSE(window.batchRunning());
    EXPECT_EQ(window.lastError(), "TV closed the Art connection: eof");
}

TEST_F(EventsFixture, AnUnreadableImageLeavesTheConnectionAndIsNamedAtTheEndOfTheBatch) {
    window.setTvConnected(true);
    window.setTvReachable("Yes, Art WebSocket connected");
    window.setBusy(true);
    window.setBatchRunning(true);
    apply(WorkerEvent::UploadProgress{"/data/collections/Lakes/x.jpg", 1, 3});
    // UploadSkipped reports an image the batch could not decode. Unlike a lost connection it
    // leaves the connection, busy and batch flags as they were.
    apply(WorkerEvent::UploadSkipped{"x.jpg", "Decoding the image: premature end of JPEG file"});
    EXPECT_TRUE(window.tvConnected());
    EXPECT_EQ(window.tvReachable(), "Yes, Art WebSocket connected");
    EXPECT_TRUE(window.busy());
    EXPECT_TRUE(window.batchRunning());
    // The last error joins file name and reason as "name: reason".
    EXPECT_EQ(window.lastError(), "x.jpg: Decoding the image: premature end of JPEG file");

    // The end of the batch names the skipped file: one skip makes the status Failed, and the log
    // gets the skip's ERROR line followed by the batch line.
    apply(WorkerEvent::UploadFinished{std::nullopt, 2, 3, {"x.jpg"}});
    EXPECT_EQ(window.statusText(), "Completed 2 of 3 item(s); skipped 1 unreadable image: x.jpg");
    EXPECT_EQ(window.statusKind(), StatusKind::Failed);
    EXPECT_EQ(window.lastError(), "x.jpg: Decoding the image: premature end of JPEG file");
    EXPECT_TRUE(
        window.activityLog().endsWith("\nERROR Skipped x.jpg: Decoding the image: premature end of JPEG file\n"
                                      "Batch finished: 2 of 3; skipped 1 unreadable image: x.jpg"))
        << window.activityLog().toStdString();
    EXPECT_TRUE(window.tvConnected());

    // Two skips switch to the plural "images" and list the names with ", "; the last displayed id
    // comes after the skip note.
    apply(WorkerEvent::UploadFinished{std::string("MY_F9"), 1, 3, {"a.jpg", "b.png"}});
    EXPECT_EQ(window.statusText(),
              "Completed 1 of 3 item(s); skipped 2 unreadable images: a.jpg, b.png. Last displayed content ID: MY_F9.");
}

TEST_F(EventsFixture, AReloadAfterAFailureNeverHidesIt) {
    library::LibraryImage lake{.path = "/c/Lakes/lake.jpg", .relative_path = "Lakes/lake.jpg", .folder = "Lakes"};
    library::LibraryImage gone{.path = "/c/Lakes/gone.jpg", .relative_path = "Lakes/gone.jpg", .folder = "Lakes"};
    const WorkerEvent::LibraryLoaded reloaded{{lake}, {library::Collection{.folder = "Lakes", .name = "Lakes"}}};
    // Wraps a page in the WorkBegun a user command carries, through command_origin.
    const auto work_for = [](Pages::Page page) {
        return WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, command_origin(page)};
    };
    struct Case {
        const char* what;
        std::vector<WorkerEvent> before;
        const char* status;
        StatusKind::Value kind;
        const char* last_error;
        std::size_t selected;
        // After the reload, and what pages read then.
        std::vector<WorkerEvent> after = {};
        // Per-page status texts checked after the after events, together with a check that none of
        // them reads Failed.
        std::vector<std::pair<Pages::Page, const char*>> pages = {};
    };
    // Each case starts with lake and gone selected, and the reload lists only lake. A standing
    // failure keeps its status, kind and last error through the reload and keeps the selection
    // minus the vanished image (1 left). A success, or a failure answered by a later success, lets
    // the reload report "Collections are up to date", reset the last error to "None" and empty the
    // selection. A JobStarted after a failure does not end it.
    const std::vector<Case> cases = {
        {"a dropped upload",
         {WorkerEvent::UploadProgress{"a.jpg", 1, 40},
          WorkerEvent::JobFailed{"Batch upload", "a.jpg: TV closed", true}},
         "Batch upload failed",
         StatusKind::Failed,
         "a.jpg: TV closed",
         1},
        {"a connect error at start-up, then the first scan",
         {WorkerEvent::JobFailed{"Connection", "Connecting to 10.0.0.1: refused", true},
          WorkerEvent::JobStarted{"Indexing collections", "Scanning"}},
         "Connection failed",
         StatusKind::Failed,
         "Connecting to 10.0.0.1: refused",
         1},
        {"a batch that skipped a file",
         {WorkerEvent::UploadSkipped{"x.jpg", "broken"}, WorkerEvent::UploadFinished{std::nullopt, 1, 2, {"x.jpg"}}},
         "Completed 1 of 2 item(s); skipped 1 unreadable image: x.jpg",
         StatusKind::Failed,
         "x.jpg: broken",
         1},
        {"a success",
         {WorkerEvent::UploadFinished{std::nullopt, 2, 2}},
         "Collections are up to date",
         StatusKind::Done,
         "None",
         0},
        {"a failure answered by a later success",
         {WorkerEvent::JobFailed{"Batch upload", "a.jpg: TV closed", true},
          WorkerEvent::UploadFinished{std::nullopt, 2, 2}},
         "Collections are up to date",
         StatusKind::Done,
         "None",
         0},
        // The failure is the TV page's: the first scan tells Collections its own outcome.
        {"a connect error at start-up on the TV page, the first scan on Collections, then a connect",
         {work_for(Pages::Tv), WorkerEvent::JobFailed{"Connection", "TCP port 8002: connection refused", true},
          work_for(Pages::Collections), WorkerEvent::JobStarted{"Indexing collections", "Scanning"}},
         "Connected to the Art Mode API",
         StatusKind::Done,
         "None",
         1,
         {work_for(Pages::Tv), WorkerEvent::JobStarted{"Connecting to the TV", "Opening"}, WorkerEvent::Connected{}},
         {{Pages::Tv, "Connected to the Art Mode API"}, {Pages::Collections, "Collections are up to date"}}},
    };
    for (const auto& c : cases) {
        WindowFacade w(nullptr);
        ShellContext s{&w};
        s.caches->selected_images.replace({lake.path, gone.path});
        // Events before the reload, then the reload itself, always in this order.
        for (const auto& event : c.before) apply_worker_event(w, s, event);
        apply_worker_event(w, s, reloaded);
        EXPECT_EQ(w.images()->rows().size(), 1u) << c.what;
        // After a failure the selection stays for another try, without the images that are gone.
        EXPECT_EQ(s.caches->selected_images.copy().size(), c.selected) << c.what;
        for (const auto& event : c.after) apply_worker_event(w, s, event);
        EXPECT_EQ(w.statusText().toStdString(), c.status) << c.what;
        EXPECT_EQ(w.statusKind(), c.kind) << c.what;
        EXPECT_EQ(w.lastError().toStdString(), c.last_error) << c.what;
        // Every case ends idle, whether the reload kept a failure or not.
        EXPECT_FALSE(w.busy()) << c.what;
        for (const auto& [page, text] : c.pages) {
            EXPECT_EQ(w.statusOf(page)->text().toStdString(), text) << c.what << ", page " << page;
            EXPECT_NE(w.statusOf(page)->tone(), StatusKind::Failed) << c.what << ", page " << page;
        }
    }

    // A command queued quietly (the first scan at start-up) carries its page and leaves
    // the standing failure: its reload shows the failure again.
    apply(WorkerEvent::JobFailed{"Batch upload", "a.jpg: TV closed", true});
    // A real channel lets the test read back what queue_quietly sent. The handle's shared atomic
    // flag starts false, and its last part is null.
    auto [sender, receiver] = worker::make_channel<worker::WorkerCommand>();
    const worker::WorkerHandle handle{std::move(sender), std::make_shared<std::atomic<bool>>(false), nullptr};
    queue_quietly(handle, Pages::Collections, worker::WorkerCommand::RescanLibrary{});
    const auto clock = worker::system_worker_clock();
    std::optional<worker::WorkerCommand> queued;
    // With the current time as the deadline the receive does not wait, so Received shows the
    // command was already queued when queue_quietly returned.
    ASSERT_EQ(receiver.receive_until(*clock, clock->steady_now(), queued), worker::ReceiveStatus::Received);
    // The quiet command's origin decodes back to the page it was queued for.
    EXPECT_EQ(origin_page(queued->origin), Pages::Collections);
    apply(WorkerEvent::JobStarted{"Indexing collections", "Scanning"});
    apply(reloaded);
    EXPECT_EQ(window.statusText(), "Batch upload failed");
    EXPECT_EQ(window.lastError(), "a.jpg: TV closed");

    // A command the user starts ends the standing failure: its own reload reports as usual.
    ASSERT_TRUE(send_worker_command(window, shared, handle, worker::WorkerCommand::RescanLibrary{}));
    apply(WorkerEvent::JobStarted{"Indexing collections", "Scanning"});
    apply(reloaded);
    EXPECT_EQ(window.statusText(), "Collections are up to date");
    EXPECT_EQ(window.lastError(), "None");
}

// Each page shows the work of the commands it queued; a library load that follows
// never replaces what a page shows, unless that page still waits for its job.
TEST_F(EventsFixture, EachPageShowsItsOwnJobsAndALoadReplacesNoResult) {
    using Source = WorkerEvent::WorkBegun::Source;
    const WorkerEvent::LibraryLoaded loaded{{}, {library::Collection{.folder = "Lakes", .name = "Lakes"}}};
    const auto work_for = [](Pages::Page page) {
        return WorkerEvent::WorkBegun{Source::Command, command_origin(page)};
    };
    {
        // ReportFor sends status writes to one page while it is in scope; here it sets the TV
        // page's prompt, which the later jobs must leave alone.
        ReportFor tv(window, Pages::Tv);
        window.setStatusText(QStringLiteral("Enter a TV IP or use Find TV"));
        window.setStatusKind(StatusKind::Idle);
    }
    // The first scan, queued for the Collections page.
    apply(work_for(Pages::Collections));
    apply(WorkerEvent::JobStarted{"Indexing collections", "Scanning"});
    apply(loaded);
    EXPECT_EQ(window.statusOf(Pages::Tv)->text(), "Enter a TV IP or use Find TV");
    EXPECT_EQ(window.statusOf(Pages::Collections)->text(), "Collections are up to date");

    // A mirror from TV Art: its progress and its result stay there through the reload.
    apply(work_for(Pages::TvArt));
    // MirrorProgress is verb, item, zero-based index, total: index 1 of 4 reads "Uploading 2 of 4"
    // with progress 0.25, on TV Art only.
    apply(WorkerEvent::MirrorProgress{"Uploading", "a.jpg", 1, 4});
    EXPECT_TRUE(window.statusOf(Pages::TvArt)->busy());
    EXPECT_FLOAT_EQ(window.statusOf(Pages::TvArt)->progress(), 0.25f);
    EXPECT_EQ(window.statusOf(Pages::TvArt)->text(), "Uploading 2 of 4");
    // MirrorFinished{9, 39, 1, …} reads uploaded 9, kept 1, deleted 39, and the library load that
    // follows leaves it in place on TV Art and leaves Collections alone.
    apply(WorkerEvent::MirrorFinished{9, 39, 1, 0, false});
    apply(loaded);
    EXPECT_EQ(window.statusOf(Pages::TvArt)->text(), "Mirror complete: uploaded 9, kept 1, deleted 39");
    EXPECT_FALSE(window.statusOf(Pages::TvArt)->busy());
    EXPECT_EQ(window.statusOf(Pages::Collections)->text(), "Collections are up to date");

    // The daily rotation reports to the Automation page, with the cause and how to go on.
    apply(WorkerEvent::WorkBegun{Source::Rotation});
    apply(WorkerEvent::JobFailed{"Automatic rotation", "Connecting to 10.0.0.1: refused", true});
    // The pointer is read again further down, so the test relies on statusOf handing out the same
    // object for a page each time.
    const PageStatus* automation = window.statusOf(Pages::Automation);
    EXPECT_EQ(automation->text(), "Automatic rotation failed");
    EXPECT_EQ(automation->tone(), StatusKind::Failed);
    EXPECT_EQ(automation->cause(), "Connecting to 10.0.0.1: refused");
    EXPECT_FALSE(automation->advice().isEmpty());
    // The failure on Automation leaves TV Art's earlier Done tone alone, while the window-wide
    // last error follows the newest failure.
    EXPECT_EQ(window.statusOf(Pages::TvArt)->tone(), StatusKind::Done);
    EXPECT_EQ(window.lastError(), "Connecting to 10.0.0.1: refused");

    // Thumbnails left over by a refresh are the TV Art page's; a page's next job ends its failure.
    apply(work_for(Pages::TvArt));
    apply(WorkerEvent::JobStarted{"Refreshing TV artwork", "Requesting the TV content list"});
    apply(WorkerEvent::TvArtworkLoaded{});
    // ThumbnailResume names no page; the thumbnails it loads report to TV Art, the page of the
    // refresh before it.
    apply(WorkerEvent::WorkBegun{Source::ThumbnailResume});
    apply(WorkerEvent::ThumbnailsLoaded{});
    EXPECT_EQ(window.statusOf(Pages::TvArt)->text(), "Loaded 0 TV artwork thumbnail(s)");
    apply(WorkerEvent::WorkBegun{Source::Rotation});
    apply(WorkerEvent::JobStarted{"Running automatic rotation", "Selected Lakes/a.jpg"});
    // A new rotation job clears Automation's cause and advice as soon as it starts.
    EXPECT_TRUE(automation->cause().isEmpty());
    EXPECT_TRUE(automation->advice().isEmpty());
}

// What the TV page and the other pages show of a connection that another page's job
// made or lost: the TV page follows the connection, every other page keeps its own
// outcome, and advice that a connection answered goes from every page.
class ConnectionEvents : public EventsFixture {
protected:
    // The advice a page gets when its job lost the connection; the TV page itself gets the cause
    // but not this advice.
    static constexpr const char* kAdvice =
        "The connection to the TV was closed: select Connect on the TV page to go on";

    // Passes the page straight into WorkBegun, where the other tests pass command_origin(page).
    void begin(Pages::Page page) { apply(WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, page}); }
    // The three events of a Connect that succeeds, reported to the given page.
    void connect_from(Pages::Page page) {
        begin(page);
        apply(WorkerEvent::JobStarted{"Connecting to the TV", "Opening Art WebSocket"});
        apply(WorkerEvent::Connected{});
    }
    // A job of `page` that loses the television.
    void lose_from(Pages::Page page, const char* job) {
        begin(page);
        apply(WorkerEvent::JobStarted{"Working", "Started"});
        // The third field true makes this a lost or refused connection, whatever the job.
        apply(WorkerEvent::JobFailed{job, "Connecting to 127.0.0.5: refused", true});
    }
    const PageStatus& on(Pages::Page page) { return *window.statusOf(page); }
};

TEST_F(ConnectionEvents, TheTvPageFollowsTheConnectionWhicheverPageChangedIt) {
    // Not connected yet: the connection TV Art's refresh asked for fails there and on the TV page.
    {
        ReportFor tv(window, Pages::Tv);
        window.setStatusText(QStringLiteral("Enter a TV IP or use Find TV"));
        window.setStatusKind(StatusKind::Idle);
    }
    // A Connection job started from TV Art fails on TV Art and on the TV page alike, with the same
    // text, tone and cause.
    lose_from(Pages::TvArt, "Connection");
    for (Pages::Page page : {Pages::Tv, Pages::TvArt}) {
        EXPECT_EQ(on(page).text(), "Connection failed") << page;
        EXPECT_EQ(on(page).tone(), StatusKind::Failed) << page;
        EXPECT_EQ(on(page).cause(), "Connecting to 127.0.0.5: refused") << page;
    }

    // Connected, then lost by an upload from Collections.
    connect_from(Pages::Tv);
    EXPECT_EQ(on(Pages::Tv).text(), "Connected to the Art Mode API");
    // The TV page reads that the connection closed, with the cause but no advice; the page whose
    // upload lost it gets the advice to reconnect.
    lose_from(Pages::Collections, "Batch upload");
    EXPECT_EQ(on(Pages::Tv).text(), "The connection to the TV was closed");
    EXPECT_EQ(on(Pages::Tv).tone(), StatusKind::Failed);
    EXPECT_EQ(on(Pages::Tv).cause(), "Connecting to 127.0.0.5: refused");
    EXPECT_TRUE(on(Pages::Tv).advice().isEmpty());
    EXPECT_EQ(on(Pages::Collections).text(), "Batch upload failed");
    EXPECT_EQ(on(Pages::Collections).advice(), kAdvice);

    // A failed Connect, then the connection TV Art's refresh made.
    lose_from(Pages::Tv, "Connection");
    EXPECT_EQ(on(Pages::Tv).text(), "Connection failed");
    // A rotation failure with no connection to lose leaves the TV page's "Connection failed" in
    // place.
    lose_from(Pages::Automation, "Automatic rotation");  // no connection to lose
    EXPECT_EQ(on(Pages::Tv).text(), "Connection failed");
    // A connect made from TV Art sets the TV page to Done and clears its cause.
    connect_from(Pages::TvArt);
    EXPECT_EQ(on(Pages::Tv).text(), "Connected to the Art Mode API");
    EXPECT_EQ(on(Pages::Tv).tone(), StatusKind::Done);
    EXPECT_TRUE(on(Pages::Tv).cause().isEmpty());
    // The other pages keep their outcome; only the advice the connection answered goes.
    EXPECT_EQ(on(Pages::Collections).text(), "Batch upload failed");
    EXPECT_EQ(on(Pages::Collections).tone(), StatusKind::Failed);
    EXPECT_EQ(on(Pages::Automation).text(), "Automatic rotation failed");
    for (Pages::Page page : {Pages::Collections, Pages::Automation}) EXPECT_TRUE(on(page).advice().isEmpty()) << page;
}

TEST_F(ConnectionEvents, AdviceGoesWithTheFailureItCameWith) {
    connect_from(Pages::Tv);
    lose_from(Pages::Collections, "Batch upload");
    ASSERT_EQ(on(Pages::Collections).advice(), kAdvice);
    {
        ReportFor collections(window, Pages::Collections);
        // An input error on the same page replaces the cause, and the advice, which belonged to
        // the connection failure, goes with it.
        show_input_error(window, QStringLiteral("Enter a name for the collection"));
    }
    EXPECT_EQ(on(Pages::Collections).cause(), "Enter a name for the collection");
    EXPECT_TRUE(on(Pages::Collections).advice().isEmpty());
}

// A job that reached another television says so on the page that started it, after its
// outcome too, and on the TV page; the page's next job no longer does.
TEST_F(ConnectionEvents, AJobThatReachedAnotherTelevisionSaysSoOnItsPage) {
    connect_from(Pages::Tv);
    begin(Pages::Collections);
    apply(WorkerEvent::UploadProgress{"a.jpg", 0, 1});
    // OtherTelevision during an upload: the note follows the job's outcome after UploadFinished,
    // survives the reload and makes the status notable; the TV page adds it to its connected text.
    apply(WorkerEvent::OtherTelevision{});
    apply(WorkerEvent::UploadFinished{std::nullopt, 1, 1});
    apply(WorkerEvent::LibraryLoaded{});
    EXPECT_EQ(on(Pages::Collections).text(),
              "Completed 1 of 1 item(s). This is a different TV from the one Easelry last used");
    EXPECT_TRUE(on(Pages::Collections).notable());
    EXPECT_EQ(on(Pages::Tv).text(),
              "Connected to the Art Mode API. This is a different TV from the one Easelry last used");

    // A refresh of TV Art that had to connect first: the refresh is that job's going on.
    window.setTvConnected(false);
    window.setTvArtRefreshPending(true);
    // With the TV disconnected and a TV Art refresh pending, this handler shows TV Art's working
    // status whenever refreshTvArt is emitted.
    QObject::connect(&window, &WindowFacade::refreshTvArt, [this] {
        ReportFor tv_art(window, Pages::TvArt);
        show_working_status(window, QStringLiteral("Refreshing TV artwork"));
    });
    begin(Pages::TvArt);
    WorkerEvent::Connected other;
    other.different_tv = true;
    apply(other);
    begin(Pages::TvArt);
    apply(WorkerEvent::JobStarted{"Refreshing TV artwork", "Requesting the TV content list"});
    apply(WorkerEvent::TvArtworkLoaded{});
    // The note from the Connected event rides on the refresh's result; the next refresh of TV Art
    // drops it.
    EXPECT_EQ(on(Pages::TvArt).text(),
              "Loaded 0 artwork item(s) from the TV. This is a different TV from the one Easelry last used");
    begin(Pages::TvArt);
    apply(WorkerEvent::JobStarted{"Refreshing TV artwork", "Requesting the TV content list"});
    apply(WorkerEvent::TvArtworkLoaded{});
    EXPECT_EQ(on(Pages::TvArt).text(), "Loaded 0 artwork item(s) from the TV");
}

// While the TV is yet to confirm an upload, its page says so. What a connection made of
// the uploads the TV had not confirmed goes to Activity, and how many stay unmatched
// also to the page whose job connected, after its outcome too; its next job no longer
// says it.
TEST_F(ConnectionEvents, UnconfirmedUploadsAreToldOnThePageThatConnectedAndInActivity) {
    const QString note =
        QStringLiteral("2 earlier upload(s) could not be matched with this TV; Keep on TV never deletes them");
    const QString named =
        QStringLiteral("The upload of Lakes/b.jpg that the TV had not confirmed is MY_F0006 on the TV");
    begin(Pages::Collections);
    // UploadsMatched carries lines naming matched uploads and a count of unmatched ones: each line
    // goes to Activity, and a count of 2 puts the note on the page.
    apply(WorkerEvent::UploadsMatched{{utf8(named)}, 2});
    EXPECT_EQ(on(Pages::Collections).text(), note);
    apply(WorkerEvent::UploadProgress{"/data/collections/Lakes/a.jpg", 0, 2});
    EXPECT_EQ(on(Pages::Collections).text(), "Uploading 1 of 2");
    // The wait keeps the batch's count.
    apply(WorkerEvent::UploadConfirming{"Lakes/a.jpg"});
    EXPECT_EQ(on(Pages::Collections).text(), "Waiting for the TV to confirm Lakes/a.jpg (1 of 2)");
    EXPECT_TRUE(on(Pages::Collections).busy());
    // At the end the note follows the batch's outcome and marks it notable; the wait text never
    // reaches the log.
    apply(WorkerEvent::UploadFinished{std::nullopt, 2, 2});
    apply(WorkerEvent::LibraryLoaded{});
    EXPECT_EQ(on(Pages::Collections).text(), "Completed 2 of 2 item(s). " + note);
    EXPECT_TRUE(on(Pages::Collections).notable());
    const QStringList lines = window.activityLog().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(named));
    EXPECT_TRUE(lines.contains(note));
    EXPECT_FALSE(window.activityLog().contains(QStringLiteral("Waiting for the TV")));

    begin(Pages::Collections);
    apply(WorkerEvent::UploadProgress{"/data/collections/Lakes/c.jpg", 0, 1});
    apply(WorkerEvent::UploadConfirming{"Lakes/c.jpg"});
    EXPECT_EQ(on(Pages::Collections).text(), "Waiting for the TV to confirm Lakes/c.jpg");
    apply(WorkerEvent::UploadFinished{std::nullopt, 1, 1});
    EXPECT_EQ(on(Pages::Collections).text(), "Completed 1 of 1 item(s).");

    // Connect says it after the connection; a named upload alone is Activity's.
    begin(Pages::Tv);
    apply(WorkerEvent::JobStarted{"Connecting to the TV", "Opening Art WebSocket"});
    // An unmatched count arriving before Connected is appended after the connected text.
    apply(WorkerEvent::UploadsMatched{{}, 1});
    apply(WorkerEvent::Connected{});
    EXPECT_EQ(on(Pages::Tv).text(),
              "Connected to the Art Mode API. 1 earlier upload(s) could not be matched with this TV; Keep on TV never "
              "deletes them");
    connect_from(Pages::Tv);
    // A named match with a count of 0 only logs its line; the TV page keeps its plain connected
    // text.
    apply(WorkerEvent::UploadsMatched{{utf8(named)}, 0});
    EXPECT_EQ(on(Pages::Tv).text(), "Connected to the Art Mode API");
    EXPECT_TRUE(window.activityLog().endsWith(named));
}

// What a page shows of work with one television tells nothing of another: it goes once
// another set is connected (by a Connect, or by a job that reached it), and stays while
// the same set connects again. Outcomes of other work stay.
TEST_F(ConnectionEvents, AnOutcomeAboutASetGoesWhenAnotherSetIsConnected) {
    WorkerEvent::Connected another;
    another.different_tv = true;
    struct Case {
        const char* what;
        std::vector<WorkerEvent> then;
        bool goes;
    };
    // Reconnecting the same set keeps every outcome. A Connected with different_tv, or
    // OtherTelevision during a rotation, clears Collections and TV Art to an empty Idle status.
    // Settings' "Settings saved" stays in every case.
    const std::vector<Case> cases = {
        {"the same set connected again", {WorkerEvent::Connected{}}, false},
        {"another set connected on the TV page", {another}, true},
        {"a rotation that reached another set",
         {WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Rotation}, WorkerEvent::OtherTelevision{}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFacade w(nullptr);
        ShellContext s{&w};
        const auto on = [&](WorkerEvent e) { apply_worker_event(w, s, e); };
        const auto begin_on = [&](Pages::Page page) {
            on(WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, command_origin(page)});
        };
        begin_on(Pages::Tv);
        on(WorkerEvent::Connected{});
        begin_on(Pages::Collections);
        // Index 4 of 5 is the batch's last item before it finishes 5 of 5.
        on(WorkerEvent::UploadProgress{"/data/collections/Lakes/a.jpg", 4, 5});
        on(WorkerEvent::UploadFinished{std::nullopt, 5, 5});
        on(WorkerEvent::LibraryLoaded{});
        begin_on(Pages::TvArt);
        on(WorkerEvent::MirrorFinished{1, 0, 2, 0, false});
        begin_on(Pages::Settings);
        on(WorkerEvent::SettingsSaved{});
        ASSERT_EQ(w.statusOf(Pages::Collections)->text(), "Completed 5 of 5 item(s).");
        ASSERT_TRUE(w.statusOf(Pages::Collections)->notable());

        // The TV page's WorkBegun comes before the case's events, so a Connected reports there; a
        // rotation brings its own WorkBegun.
        begin_on(Pages::Tv);
        for (const auto& event : c.then) on(event);
        if (c.goes) {
            for (Pages::Page page : {Pages::Collections, Pages::TvArt}) {
                EXPECT_EQ(w.statusOf(page)->text(), "") << page;
                EXPECT_EQ(w.statusOf(page)->tone(), StatusKind::Idle) << page;
                EXPECT_FALSE(w.statusOf(page)->notable()) << page;
            }
        } else {
            EXPECT_EQ(w.statusOf(Pages::Collections)->text(), "Completed 5 of 5 item(s).");
            EXPECT_TRUE(w.statusOf(Pages::Collections)->notable());
            EXPECT_EQ(w.statusOf(Pages::TvArt)->text(), "Mirror complete: uploaded 1, kept 2, deleted 0");
        }
        EXPECT_EQ(w.statusOf(Pages::Settings)->text(), "Settings saved");
    }
}

// The refresh that follows a job (a mirror, Show on TV, a deletion) and the library
// reload that follows an upload or a library job keep that job's outcome in view on its
// page (Collections shows only notable outcomes), and tell only their own failure; a
// refresh or a rescan that is the job tells its outcome, the scan at start no one's.
TEST_F(EventsFixture, AReloadOrARefreshAfterAJobKeepsThatJobsOutcome) {
    // A TV list of one item; refreshed follows it with thumbnails 0 of 1, then 1 of 1.
    const WorkerEvent::TvArtworkLoaded listed{{{.content_id = "MY_F1"}}};
    const std::vector<WorkerEvent> refreshed = {listed, WorkerEvent::ThumbnailsLoaded{.loaded = 0, .total = 1},
                                                WorkerEvent::ThumbnailsLoaded{.loaded = 1, .total = 1}};
    // A reload: scan progress, then the library.
    const std::vector<WorkerEvent> reloaded = {WorkerEvent::ScanProgress{0, 0}, WorkerEvent::ScanProgress{1, 1},
                                               WorkerEvent::LibraryLoaded{}};
    // Joins a job's events with the refresh or reload that follows it.
    const auto then = [](std::vector<WorkerEvent> job, const std::vector<WorkerEvent>& after) {
        job.insert(job.end(), after.begin(), after.end());
        return job;
    };
    struct Case {
        const char* what;
        Pages::Page page;
        std::vector<WorkerEvent> events;
        const char* shown;
        StatusKind::Value tone;
        // Shown also on a page that shows no plain outcomes.
        bool notable;
    };
    const WorkerEvent::JobStarted scanning{"Indexing collections", "Scanning"};
    // A refresh that is the job itself reports "Loaded 1 TV artwork thumbnail(s)", and a mirror
    // whose thumbnails fail reports that failure. ArtworkDeleted's third field is the page text.
    // Show on TV, uploads, the rename and Rescan are notable, the latter two through in_view; a
    // mirror, a deletion and the scan at start are not.
    const std::vector<Case> cases = {
        {"mirror", Pages::TvArt,
         then({WorkerEvent::MirrorProgress{"Uploading", "a.jpg", 0, 1}, WorkerEvent::MirrorFinished{1, 0, 0, 0, false}},
              refreshed),
         "Mirror complete: uploaded 1, kept 0, deleted 0", StatusKind::Done, false},
        {"Show on TV", Pages::TvArt,
         then({WorkerEvent::JobStarted{"Displaying TV artwork", "Selecting MY_F1"},
               WorkerEvent::UploadFinished{std::string("MY_F1"), 1, 1}},
              refreshed),
         "Completed 1 of 1 item(s). Last displayed content ID: MY_F1.", StatusKind::Done, true},
        {"Delete on TV Art", Pages::TvArt,
         then({WorkerEvent::JobStarted{"Deleting TV artwork", "Deleting MY_F2 after confirmation"},
               WorkerEvent::ArtworkDeleted{"Delete TV artwork deleted TV artwork MY_F2 (not uploaded by Easelry)",
                                           {},
                                           "Deleted MY_F2 from the TV"}},
              refreshed),
         "Deleted MY_F2 from the TV", StatusKind::Done, false},
        {"the refresh itself", Pages::TvArt,
         then({WorkerEvent::JobStarted{"Refreshing TV artwork", "Requesting the TV content list"}}, refreshed),
         "Loaded 1 TV artwork thumbnail(s)", StatusKind::Done, false},
        {"a mirror, then thumbnails that fail",
         Pages::TvArt,
         {WorkerEvent::MirrorFinished{1, 0, 0, 0, false}, listed,
          WorkerEvent::ThumbnailsLoaded{.error = "TV closed the thumbnail socket", .loaded = 0, .total = 1}},
         "Loaded 0 of 1 TV thumbnails",
         StatusKind::Failed,
         false},
        {"an upload from Collections", Pages::Collections,
         then({WorkerEvent::UploadProgress{"a.jpg", 0, 1}, WorkerEvent::UploadFinished{std::nullopt, 1, 1}}, reloaded),
         "Completed 1 of 1 item(s).", StatusKind::Done, true},
        {"Sync missing: its reload, then its refresh", Pages::TvArt,
         then(then({WorkerEvent::UploadProgress{"a.jpg", 0, 2}, WorkerEvent::UploadFinished{std::nullopt, 2, 2}},
                   reloaded),
              refreshed),
         "Completed 2 of 2 item(s).", StatusKind::Done, true},
        {"a rename on Collections", Pages::Collections,
         then({WorkerEvent::JobFinished{.message = "Renamed the collection to \"Lakes\"",
                                        .select_folder = "Lakes",
                                        .in_view = true}},
              reloaded),
         "Renamed the collection to \"Lakes\"", StatusKind::Done, true},
        {"Rescan: the reload is its result",
         Pages::Collections,
         {scanning, WorkerEvent::ScanProgress{0, 0}, WorkerEvent::LibraryLoaded{.in_view = true}},
         "Collections are up to date",
         StatusKind::Done,
         true},
        {"the scan at start", Pages::Collections, then({scanning}, reloaded), "Collections are up to date",
         StatusKind::Done, false},
    };
    for (const auto& c : cases) {
        WindowFacade w(nullptr);
        ShellContext s{&w};
        // Each case begins with a WorkBegun naming c.page directly.
        apply_worker_event(w, s, WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, c.page});
        for (const auto& event : c.events) apply_worker_event(w, s, event);
        EXPECT_EQ(w.statusOf(c.page)->text().toStdString(), c.shown) << c.what;
        EXPECT_EQ(w.statusOf(c.page)->tone(), c.tone) << c.what;
        // No case may leave its page busy once the last event is applied.
        EXPECT_FALSE(w.statusOf(c.page)->busy()) << c.what;
        EXPECT_EQ(w.statusOf(c.page)->notable(), c.notable) << c.what;
    }
}

// What the worker could not read of its records at start stays on the Collections page,
// beside the start-up connection and scan, until the user's next job there.
TEST_F(EventsFixture, DamagedRecordsAtStartStayOnTheirPageUntilTheUsersNextJobThere) {
    using Source = WorkerEvent::WorkBegun::Source;
    const PageStatus& collections = *window.statusOf(Pages::Collections);
    // Records names no page; its failures land on Collections, joined with ". " in both the text
    // and the cause.
    apply(WorkerEvent::WorkBegun{Source::Records});
    apply(WorkerEvent::JobFailed{"Reading state.json", "not JSON. The display history starts empty", false});
    apply(WorkerEvent::WorkBegun{Source::Records});
    apply(WorkerEvent::JobFailed{"Reading ownership.json", "cut short. The record starts empty", false});
    const QString text = "Reading state.json failed. Reading ownership.json failed";
    const QString cause = "not JSON. The display history starts empty. cut short. The record starts empty";
    EXPECT_EQ(collections.text(), text);
    EXPECT_EQ(collections.cause(), cause);

    // The saved television connects, then the first scan runs and a damaged manifest is told.
    apply(WorkerEvent::WorkBegun{Source::Command, Pages::Tv});
    apply(WorkerEvent::JobStarted{"Connecting to the TV", "Opening"});
    apply(WorkerEvent::Connected{});
    apply(WorkerEvent::WorkBegun{Source::Command, Pages::Collections});
    apply(WorkerEvent::JobStarted{"Indexing collections", "Scanning"});
    EXPECT_TRUE(collections.busy());
    apply(WorkerEvent::JobFailed{"Reading collections.json", "broken", false});
    // The collections.json failure is appended to the two before it and survives the library load,
    // with tone Failed and busy cleared.
    apply(WorkerEvent::LibraryLoaded{});
    EXPECT_EQ(window.statusOf(Pages::Tv)->text(), "Connected to the Art Mode API");
    EXPECT_EQ(collections.text(), text + ". Reading collections.json failed");
    EXPECT_EQ(collections.cause(), cause + ". broken");
    EXPECT_EQ(collections.tone(), StatusKind::Failed);
    EXPECT_FALSE(collections.busy());

    // The user's own job on the page replaces it, and its reports follow as usual.
    auto [sender, receiver] = worker::make_channel<worker::WorkerCommand>();
    const worker::WorkerHandle handle{std::move(sender), std::make_shared<std::atomic<bool>>(false), nullptr};
    {
        ReportFor page(window, Pages::Collections);
        show_working_status(window, QStringLiteral("Indexing collections"));
        // Inside the Collections scope, showing the working text and sending the user's command
        // replace the standing failure and clear its cause.
        ASSERT_TRUE(send_worker_command(window, shared, handle, worker::WorkerCommand::RescanLibrary{}));
    }
    EXPECT_EQ(collections.text(), "Indexing collections");
    EXPECT_TRUE(collections.cause().isEmpty());
    apply(WorkerEvent::WorkBegun{Source::Command, Pages::Collections});
    apply(WorkerEvent::JobStarted{"Indexing collections", "Scanning"});
    apply(WorkerEvent::LibraryLoaded{});
    EXPECT_EQ(collections.text(), "Collections are up to date");
}

// An import's outcome stays in view on Collections, which shows no plain outcomes; files
// it could not copy make it a failure with their names as the cause.
TEST_F(EventsFixture, AnImportsOutcomeStaysInViewOnItsPage) {
    const PageStatus& collections = *window.statusOf(Pages::Collections);
    apply(WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, Pages::Collections});
    // A JobFinished without in_view is a plain outcome, so it is not notable.
    apply(WorkerEvent::JobFinished{.message = "Created \"Lakes\"", .select_folder = "Lakes"});
    EXPECT_FALSE(collections.notable());
    // in_view keeps the outcome notable through the reload, and the notes go to Activity.
    apply(WorkerEvent::JobFinished{.message = "Imported 3 image(s) into \"Lakes\". Skipped 2 image(s) already in "
                                              "the collection",
                                   .select_folder = std::nullopt,
                                   .notes = {"Already in \"Lakes\": a.jpg, b.jpg"},
                                   .in_view = true});
    apply(WorkerEvent::LibraryLoaded{});
    EXPECT_EQ(collections.text(), "Imported 3 image(s) into \"Lakes\". Skipped 2 image(s) already in the collection");
    EXPECT_EQ(collections.tone(), StatusKind::Done);
    EXPECT_TRUE(collections.notable());

    // The failure field turns the tone Failed and becomes both the page's cause and the window's
    // last error.
    apply(WorkerEvent::JobFinished{.message = "Imported 1 image(s) into \"Lakes\". 1 file(s) could not be copied, "
                                              "see Activity",
                                   .select_folder = std::nullopt,
                                   .notes = {"Not copied: c.jpg: Permission denied"},
                                   .in_view = true,
                                   .failure = "c.jpg: Permission denied"});
    apply(WorkerEvent::LibraryLoaded{});
    EXPECT_EQ(collections.tone(), StatusKind::Failed);
    EXPECT_EQ(collections.cause(), "c.jpg: Permission denied");
    EXPECT_EQ(window.lastError(), "c.jpg: Permission denied");
}

TEST_F(EventsFixture, FilesPassedOverAreNamedInTheActivityLogOnce) {
    library::LibraryImage cut{.path = "/c/Lakes/cut.jpg",
                              .relative_path = "Lakes/cut.jpg",
                              .folder = "Lakes",
                              .file_name = "cut.jpg",
                              .unreadable = "premature end of JPEG file"};
    const WorkerEvent::LibraryLoaded loaded{{cut}, {library::Collection{.folder = "Lakes", .name = "Lakes"}}};
    apply(loaded);
    // The same library loaded twice logs its unreadable file once: the whole log is one ERROR
    // line.
    apply(loaded);
    EXPECT_EQ(window.activityLog(), "ERROR Cannot be read: Lakes/cut.jpg: premature end of JPEG file");
    ASSERT_EQ(window.images()->rows().size(), 1u);
    EXPECT_TRUE(window.images()->rows()[0].unreadable);
    // The row is flagged, and its dimensions read "Cannot be read" instead of a size.
    EXPECT_EQ(window.images()->rows()[0].dimensions, "Cannot be read");

    // The notes follow the message in the log, one per line.
    apply(WorkerEvent::JobFinished{"Imported 0 image(s)",
                                   std::nullopt,
                                   {"Not copied: a.jpg: denied", "Already in \"Lakes\": b.jpg"}});
    EXPECT_TRUE(
        window.activityLog().endsWith("Imported 0 image(s)\nNot copied: a.jpg: denied\nAlready in \"Lakes\": b.jpg"));

    // The folders and links a scan passed over come as lines the worker tells once.
    const std::string link = "Passed over the linked folder \"Lakes/up\": it leads back to the collections folder";
    const std::string folder =
        "ERROR Left out the folder \"a\nb\" of the collections folder: its name holds a control "
        "character";
    // The third field holds lines from the scan. The newline inside the folder name is logged as a
    // backslash and an n, so the entry stays on one log line.
    apply(WorkerEvent::LibraryLoaded{loaded.images, loaded.collections, {link, folder}});
    EXPECT_TRUE(window.activityLog().endsWith(QString::fromStdString(link + "\n" + folder).replace("a\nb", "a\\nb")))
        << window.activityLog().toStdString();
    EXPECT_EQ(window.images()->rows().size(), 1u);
}

TEST_F(EventsFixture, AfterAFailedConnectTheRowsNeverClaimWhatTheFailureContradicts) {
    WorkerEvent::Connected connected;
    connected.device.info.name = "Living room";
    connected.device.info.model = "QE55LS03";
    connected.device.info.frame_tv_support = tv::FrameTvSupport::Yes;
    connected.device.api_version = "4.3.4.0";
    connected.auth_status = "Authenticated with saved token";
    struct Case {
        const char* job;
        const char* authentication;
        const char* art_api;
    };
    // A failed Connection job contradicts the authentication and the Art API, which read "Not
    // authenticated: reason" and "Unknown"; any other failing job keeps them marked "(last
    // connection)". Name, model and version are marked in both, and the Art Mode state goes to
    // "Unknown".
    for (const auto& c :
         std::vector<Case>{{"Connection", "Not authenticated: permission was denied on the TV", "Unknown"},
                           {"Batch upload", "Authenticated with saved token (last connection)",
                            "Available (last connection)"}}) {
        WindowFacade w(nullptr);
        ShellContext s{&w};
        apply_worker_event(w, s, connected);
        // Applied twice so a second failure cannot add the mark again.
        for (int twice = 0; twice < 2; ++twice)
            apply_worker_event(w, s, WorkerEvent::JobFailed{c.job, "permission was denied on the TV", true});
        EXPECT_EQ(w.tvReachable(), "No") << c.job;
        EXPECT_EQ(w.tvAuthentication().toStdString(), c.authentication);
        EXPECT_EQ(w.artApiStatus().toStdString(), c.art_api);
        EXPECT_EQ(w.artApiVersion(), "4.3.4.0 (last connection)") << c.job;
        EXPECT_EQ(w.tvDeviceName(), "Living room (last connection)") << c.job;
        EXPECT_EQ(w.tvModel(), "QE55LS03 (last connection)") << c.job;
        EXPECT_EQ(w.artModeState(), "Unknown") << c.job;
        // A good connection again shows its own values, unmarked.
        apply_worker_event(w, s, connected);
        EXPECT_EQ(w.tvDeviceName(), "Living room") << c.job;
        EXPECT_EQ(w.tvAuthentication(), "Authenticated with saved token") << c.job;
    }
    // Before any connection there is nothing to mark.
    apply(WorkerEvent::JobFailed{"Connection", "refused", true});
    EXPECT_EQ(window.tvDeviceName(), "Unknown");
    EXPECT_EQ(window.artApiVersion(), "Unknown");
    // With nothing to mark, the Connection failure's reason still fills the authentication row.
    EXPECT_EQ(window.tvAuthentication(), "Not authenticated: refused");
}

TEST_F(EventsFixture, ArtworkListPutsTheCurrentFirstAndThumbnailsFillIn) {
    window.setSelectedArtworkId("GONE");
    // TvArtworkLoaded is items, current id, owned ids. MY_F9 moves to the front and MY_F1, MY_F3
    // keep their order, so MY_F3 is row 2 with index 2. GONE is not listed, so the selection is
    // cleared, and three items make two grid rows.
    apply(WorkerEvent::TvArtworkLoaded{{{.content_id = "MY_F1"}, {.content_id = "MY_F9"}, {.content_id = "MY_F3"}},
                                       "MY_F9",
                                       {"MY_F3"}});
    const auto& rows = window.tvArtworks()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].content_id, "MY_F9");
    EXPECT_TRUE(rows[0].displayed_now);
    EXPECT_EQ(rows[2].content_id, "MY_F3");
    EXPECT_TRUE(rows[2].owned);
    EXPECT_EQ(rows[2].index, 2);
    EXPECT_EQ(window.selectedArtworkId(), "");
    EXPECT_EQ(window.artGridRows()->count(), 2);
    // The second field lists MY_F1, which sits at row 1 after the reorder and reads "Unavailable";
    // 1 of 3 loaded leaves thumbnailsLoaded false.
    apply(WorkerEvent::ThumbnailsLoaded{{}, {"MY_F1"}, std::nullopt, 1, 3});
    EXPECT_EQ(window.tvArtworks()->rows()[1].status, "Unavailable");
    EXPECT_EQ(window.statusText(), "Loading TV thumbnails: 1 of 3");
    EXPECT_FALSE(window.thumbnailsLoaded());
}

// A selection belongs to the list it was made on: a new list of the same television
// gives it that list's flag and details, a list of another one (or a new connection)
// drops it, since the same id there names another artwork.
TEST(ArtworkSelection, IsTakenAfreshFromEachList) {
    const tv::TvArtwork mine{.content_id = "MY_F0035", .category_id = "MY-C0002", .image_date = "2026:01:01"};
    const tv::TvArtwork other{.content_id = "MY_F0035", .category_id = "MY-C0004", .image_date = "2019:05:05"};
    struct Case {
        const char* what;
        WorkerEvent next;
        const char* id;
        bool owned;
        const char* details;
    };
    // TvArtworkLoaded's fourth field names the television. The same one keeps the selection, takes
    // owned from the new list (empty, so false) and rebuilds the details from width, height,
    // category and date, here 0 x 0 as no size is given. Another set, an empty name or a new
    // connection clears all three.
    const Case cases[] = {
        {"the same television, now not recorded as an upload", WorkerEvent::TvArtworkLoaded{{mine}, "", {}, "tv-a"},
         "MY_F0035", false, "0 x 0  |  MY-C0002  |  2026:01:01"},
        {"another television under the same id", WorkerEvent::TvArtworkLoaded{{other}, "", {}, "tv-b"}, "", false, ""},
        {"another television that lists it as an upload too",
         WorkerEvent::TvArtworkLoaded{{other}, "", {"MY_F0035"}, "tv-b"}, "", false, ""},
        {"a list that names no television", WorkerEvent::TvArtworkLoaded{{mine}, "", {"MY_F0035"}, ""}, "", false, ""},
        {"a new connection", WorkerEvent::Connected{}, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFacade window{nullptr};
        ShellContext shared{&window};
        // Start: the list of tv-a with MY_F0035 owned, then a selection set by hand to values the
        // next event must replace.
        apply_worker_event(window, shared, WorkerEvent{WorkerEvent::TvArtworkLoaded{{mine}, "", {"MY_F0035"}, "tv-a"}});
        window.setSelectedArtworkId("MY_F0035");
        window.setSelectedArtworkOwned(true);
        window.setSelectedArtworkDetails("on A");
        apply_worker_event(window, shared, c.next);
        EXPECT_EQ(window.selectedArtworkId(), c.id);
        EXPECT_EQ(window.selectedArtworkOwned(), c.owned);
        EXPECT_EQ(window.selectedArtworkDetails(), c.details);
    }
}

// A switch flipped in the collection list waits for the worker; when the change fails
// the rows are told again, so the switch shows the stored flag even without a reload.
TEST_F(EventsFixture, OnlyAFailedRotationChangeToldTheCollectionRowsAgain) {
    library::Collection beach;
    beach.folder = "beach";
    beach.name = "Beach";
    beach.include_in_rotation = false;
    apply(WorkerEvent::LibraryLoaded{{}, {beach}});
    ASSERT_EQ(window.collections()->rowCount(), 1);
    struct Case {
        const char* job;
        int told;
    };
    // A failed kCollectionRotationJob emits one dataChanged on the collections model, so a toggled
    // switch returns to the stored flag; another job's failure emits none.
    for (const Case& c : std::vector<Case>{{worker::kCollectionRotationJob, 1}, {"Upload", 0}}) {
        QSignalSpy told(window.collections(), &QAbstractItemModel::dataChanged);
        apply(WorkerEvent::JobFailed{c.job, "the manifest could not be written", false});
        EXPECT_EQ(told.count(), c.told) << c.job;
        EXPECT_FALSE(window.collections()->rows()[0].in_rotation) << c.job;
    }
}

// Run now fails on the Automation page with no collection in the rotation, or with no
// image in its collections that can be read; the user then switches collections on
// Collections, or adds an image and rescans. The failure goes once the reload lists a
// collection in the rotation (any one of several), for the second cause one with an
// image that can be read, and only that failure.
TEST_F(EventsFixture, TheNoCollectionInTheRotationFailureGoesOnceOneIs) {
    using Source = WorkerEvent::WorkBegun::Source;
    const auto collection = [](const char* folder, bool included) {
        return library::Collection{.folder = folder, .name = folder, .include_in_rotation = included};
    };
    const auto image = [](const char* folder, const char* name, const char* unreadable = "") {
        const std::string key = std::string(folder) + "/" + name;
        return library::LibraryImage{.path = "/c/" + key,
                                     .relative_path = key,
                                     .folder = folder,
                                     .file_name = name,
                                     .unreadable = unreadable};
    };
    const char* kNoImage = worker::kNoSupportedImageInRotation;
    struct Case {
        const char* name;
        const char* cause;
        std::vector<library::Collection> after;
        bool goes;
        std::vector<library::LibraryImage> images = {};
    };
    // kNoCollectionInRotation goes once the reload lists any collection in the rotation, and a new
    // collection counts as in by default. kNoImage goes only when a collection in the rotation has
    // an image that can be read. Any other cause stays.
    const std::vector<Case> cases = {
        {"one switched back in", worker::kNoCollectionInRotation, {collection("Lakes", true)}, true},
        {"one of several switched back in",
         worker::kNoCollectionInRotation,
         {collection("Lakes", false), collection("Beach", true), collection("City", false)},
         true},
        {"a new collection, in by default",
         worker::kNoCollectionInRotation,
         {collection("Lakes", false), library::Collection{.folder = "New", .name = "New"}},
         true},
        {"still none in",
         worker::kNoCollectionInRotation,
         {collection("Lakes", false), collection("Beach", false)},
         false},
        {"no image: a readable one added and rescanned",
         kNoImage,
         {collection("Lakes", true)},
         true,
         {image("Lakes", "cut.jpg", "premature end of JPEG file"), image("Lakes", "new.jpg")}},
        {"no image: a collection with images switched back in",
         kNoImage,
         {collection("Lakes", true), collection("Beach", true)},
         true,
         {image("Lakes", "cut.jpg", "premature end of JPEG file"), image("Beach", "b.jpg")}},
        {"no image: still none",
         kNoImage,
         {collection("Lakes", true)},
         false,
         {image("Lakes", "cut.jpg", "premature end of JPEG file")}},
        {"no image: one only outside the rotation",
         kNoImage,
         {collection("Lakes", true), collection("Beach", false)},
         false,
         {image("Beach", "b.jpg")}},
        {"another cause",
         "Connect a TV before rotating artwork",
         {collection("Lakes", true)},
         false,
         {image("Lakes", "a.jpg")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFacade w(nullptr);
        ShellContext s{&w};
        const auto on = [&](WorkerEvent e) { apply_worker_event(w, s, e); };
        // Both collections start out of the rotation, so the failure below matches the case's
        // cause.
        on(WorkerEvent::LibraryLoaded{{}, {collection("Lakes", false), collection("Beach", false)}});
        on(WorkerEvent::WorkBegun{Source::Command, command_origin(Pages::Automation)});
        on(WorkerEvent::JobStarted{"Running artwork rotation", "Rotating"});
        on(WorkerEvent::JobFailed{"Automatic rotation", c.cause, false});
        const PageStatus* automation = w.statusOf(Pages::Automation);
        ASSERT_EQ(automation->text(), "Automatic rotation failed");
        ASSERT_EQ(automation->cause(), c.cause);

        // The switch, as the worker answers it: its outcome, then the reload.
        on(WorkerEvent::WorkBegun{Source::Command, command_origin(Pages::Collections)});
        on(WorkerEvent::JobFinished{"\"Beach\" is in the rotation"});
        on(WorkerEvent::LibraryLoaded{c.images, c.after});
        if (c.goes) {
            EXPECT_EQ(automation->text(), "");
            EXPECT_EQ(automation->tone(), StatusKind::Idle);
            EXPECT_EQ(automation->cause(), "");
        } else {
            EXPECT_EQ(automation->text(), "Automatic rotation failed");
            EXPECT_EQ(automation->tone(), StatusKind::Failed);
            EXPECT_EQ(automation->cause(), c.cause);
        }
        // Collections keeps the switch's own outcome in every case.
        EXPECT_EQ(w.statusOf(Pages::Collections)->text(), "\"Beach\" is in the rotation");
    }
}

TEST(ActivityLog, KeepsTheLastBytesAndNeverSplitsACharacter) {
    EXPECT_EQ(activity_log_after("", "one"), "one");
    // Joins with a newline, even when the new text is empty, and keeps at most the last 30,000
    // UTF-8 bytes: 40,000 'a' leave 30,000.
    EXPECT_EQ(activity_log_after("one", "two"), "one\ntwo");
    EXPECT_EQ(activity_log_after("one", ""), "one\n");
    const QString ascii(40'000, QLatin1Char('a'));
    EXPECT_EQ(activity_log_after("", ascii).toUtf8().size(), 30'000);
    // "é" is two bytes; the cut lands on its second byte.
    QString text = QStringLiteral("\u00e9") + QString(29'999, QLatin1Char('b'));
    // "x", the newline, "é" and 29,999 'b' come to 30,003 bytes, three over the cap. The partial
    // character is dropped whole, leaving 29,999 bytes.
    QByteArray kept = activity_log_after("x", text).toUtf8();
    EXPECT_EQ(kept.size(), 29'999);
    EXPECT_EQ(kept.front(), 'b');
}

TEST(Labels, MatteAndCapitalizedTexts) {
    EXPECT_EQ(matte_label(""), "Matte unknown");
    EXPECT_EQ(matte_label("none"), "No matte");
    // Only the lower-case "none" reads "No matte"; any other text is labelled as it stands.
    EXPECT_EQ(matte_label("NONE"), "Matte: NONE");
    // Each underscore becomes one space and the letter after it is capitalized, so two underscores
    // leave two spaces and a leading one gives " Warm".
    EXPECT_EQ(matte_label("shadowbox__polar"), "Matte: Shadowbox  Polar");
    EXPECT_EQ(matte_label("_warm"), "Matte:  Warm");
    EXPECT_EQ(capitalize_first("system"), "System");
    EXPECT_EQ(capitalize_first(""), "");
    // Upper-cases with full case mapping, so "ß" becomes "SS" and the text grows by one.
    EXPECT_EQ(capitalize_first(QStringLiteral("\u00dfa")), "SSa");
}

}  // namespace
}  // namespace easelry::shell
