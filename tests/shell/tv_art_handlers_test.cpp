/*
 * Tests for the TV Art page handlers and for the sync, mirror, duplicate and matte flows.
 * ArtFixture gives each test a window facade over a data folder of its own, drives it through the
 * same worker events the running program would deliver (via `apply` and `load`), and reads back
 * the commands the handlers queued with `sent` and `only_sent`. Most flows go in two steps: an
 * action opens a confirmation in `dialog`, and `confirm` or `cancel` decides whether a command is
 * queued. The duplicate and mirror checks are computed off the UI thread, so those tests wait for
 * the dialog with QTRY.
 */
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/ownership.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "main/dialogs/dialogs.h"
#include "main/handlers/sync_handlers.h"
#include "main/handlers/tv_art_handlers.h"
#include "main/images/tv_thumbnail_provider.h"
#include "main/list_rows.h"
#include "main/registrations.h"
#include "main/worker_events.h"
#include "shell/handler_fixture.h"
#include "support/temp_dir.h"
#include "worker/command_channel.h"

namespace easelry::shell {
namespace {

// The television the artwork lists of these cases come from.
const std::string kTv = "tv-a";

namespace fs = std::filesystem;
using worker::WorkerCommand;
using worker::WorkerEvent;

// The window's side of the TV Art page with a command queue in place of the worker
// and a data folder of its own.
// Made before the handlers, which keep the folder's paths.
struct ArtDataFolder {
    // Kept in a base listed before HandlerFixture, so this directory exists when that base is
    // built from its paths, and it is removed only after that base is destroyed, because bases are
    // destroyed in reverse order.
    testing::TempDir folder;
};

struct ArtFixture : ArtDataFolder, HandlerFixture {
    // Bound after both bases are built, so `window` already exists; it stays valid for the whole
    // test because the window owns its dialog state.
    DialogState& dialog = *window.dialog();

    ArtFixture() : HandlerFixture(data::DataPaths::under(folder.path())) {
        fs::create_directories(env.paths.data_dir);
        // Without this, `dialog.confirm()` and `dialog.cancel()` would reach no handler, and no
        // confirmed command would ever be queued.
        wire_dialog_callbacks(window, *context);
        window.setTvAddress("127.0.0.9");
    }
    // Worker events go through `apply_worker_event` with the shared context, so the tests change
    // window state the way worker replies do rather than through setters.
    void apply(WorkerEvent e) { apply_worker_event(window, env.shared, e); }
    // The confirmation open with the caution eyebrow.
    void expect_caution(const QString& title, const QString& message) {
        EXPECT_TRUE(dialog.open());
        EXPECT_EQ(dialog.eyebrow(), "CAUTION");
        EXPECT_EQ(dialog.title(), title);
        EXPECT_EQ(dialog.message(), message);
    }
    // The television's list as the worker reports it.
    void load(std::vector<tv::TvArtwork> artworks, std::string current = "", std::vector<std::string> owned = {}) {
        // The window is marked connected before the list arrives, and every list is tagged with
        // kTv, which is the id that delete and mirror commands are expected to carry.
        window.setTvConnected(true);
        apply(WorkerEvent::TvArtworkLoaded{std::move(artworks), std::move(current), std::move(owned), kTv});
    }
};

// Every artwork is 3840 x 2160 with one fixed date, so the details line checked later always reads
// "3840 x 2160  |  <category>  |  2026:01:01 00:00:00".
tv::TvArtwork art(std::string id, std::string category = "MY-C0002", std::string matte = "none") {
    tv::TvArtwork a;
    a.content_id = std::move(id);
    a.category_id = std::move(category);
    a.matte_id = std::move(matte);
    a.image_date = "2026:01:01 00:00:00";
    a.width = 3840;
    a.height = 2160;
    return a;
}

// Returns the number of tiles in each grid row, top to bottom; seven artworks at three columns
// give {3, 3, 1}.
std::vector<int> grid_shape(const WindowFacade& window) {
    std::vector<int> shape;
    for (int i = 0; i < window.artGridRows()->count(); ++i) shape.push_back(window.artGridRows()->row_at(i)->count());
    return shape;
}

TEST_F(ArtFixture, TheGridTakesTwoThreeOrFourTilesFromThePageWidth) {
    // Thresholds at 760 and 1150: 759.9 still gives 2 and 1149.9 still gives 3. A NaN width and a
    // negative width both fall back to 2.
    const std::vector<std::pair<double, int>> widths = {{759.9, 2}, {760, 3},          {1149.9, 3},
                                                        {1150, 4},  {std::nan(""), 2}, {-5, 2}};
    for (const auto& [width, columns] : widths) {
        window.artGridWidthChanged(width);
        EXPECT_EQ(window.artGridColumns(), columns) << width;
    }
    // Seven tiles at a width of 800, which gives 3 columns, fill two full rows and leave the
    // seventh (index 6) alone in the last row.
    load({art("MY_F1"), art("MY_F2"), art("MY_F3"), art("MY_F4"), art("MY_F5"), art("MY_F6"), art("MY_F7")});
    window.artGridWidthChanged(800);
    EXPECT_EQ(grid_shape(window), (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(window.artGridRows()->row_at(2)->rows()[0].index, 6);
    // A count out of range is used as 2 or 4.
    window.setArtGridColumns(1);
    // The grid is rebuilt by hand after the count is set directly. A count of 1 lays out the seven
    // tiles as two per row {2,2,2,1}, and a count of 9 as four per row {4,3}.
    build_artwork_grid(window);
    EXPECT_EQ(grid_shape(window), (std::vector<int>{2, 2, 2, 1}));
    window.setArtGridColumns(9);
    build_artwork_grid(window);
    EXPECT_EQ(grid_shape(window), (std::vector<int>{4, 3}));
    // An empty list empties the grid instead of leaving the previous rows in place.
    load({});
    EXPECT_EQ(window.artGridRows()->count(), 0);
}

TEST_F(ArtFixture, RefreshWhileConnectedAsksForTheListEvenWithoutAnAddress) {
    window.setTvConnected(true);
    window.setTvAddress("");
    window.refreshTvArt();
    // While connected, the refresh goes out even with an empty address, because the worker already
    // holds a connection.
    EXPECT_EQ(only_sent<WorkerCommand::RefreshTvArtwork>().address, "");
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Refreshing TV artwork");
}

TEST_F(ArtFixture, RefreshWhileDisconnectedConnectsFirstThenRefreshes) {
    window.setTvAddress("");
    // With neither a connection nor an address, nothing is queued and no refresh is left pending,
    // so a later Connected event will not start one.
    window.refreshTvArt();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(window.lastError(), "Enter the TV IPv4 address first");
    EXPECT_FALSE(window.tvArtRefreshPending());

    window.setTvAddress("  192.168.1.80 ");
    window.refreshTvArt();
    EXPECT_EQ(only_sent<WorkerCommand::Connect>().address, "192.168.1.80");
    EXPECT_TRUE(window.tvArtRefreshPending());
    EXPECT_EQ(window.statusText(), "Connecting before refreshing TV artwork");
    // Asked again while that connection runs: nothing more is queued.
    window.refreshTvArt();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(window.statusOf(Pages::TvArt)->text(), "TV Art refresh queued until the TV connects");

    // The Connected event consumes the pending refresh and sends it with the same trimmed address.
    apply(WorkerEvent::Connected{});
    EXPECT_FALSE(window.tvArtRefreshPending());
    EXPECT_EQ(only_sent<WorkerCommand::RefreshTvArtwork>().address, "192.168.1.80");
}

TEST_F(ArtFixture, RefreshWhileAnotherJobRunsQueuesItsConnectionBehindIt) {
    // This imitates an import that is running on the Collections page: the window is busy and
    // shows that import's progress line.
    window.setWorkPage(Pages::Collections);
    window.setBusy(true);
    window.setStatusText("Copying 1 of 40");
    window.refreshTvArt();
    // Nothing else would connect: the refresh's connection waits behind the import,
    // which keeps the window's status line.
    EXPECT_EQ(only_sent<WorkerCommand::Connect>().address, "127.0.0.9");
    EXPECT_EQ(window.statusOf(Pages::TvArt)->text(), "TV Art refresh queued until the TV connects");
    EXPECT_EQ(window.statusOf(Pages::TvArt)->tone(), StatusKind::Working);
    EXPECT_EQ(window.statusText(), "Copying 1 of 40");
    EXPECT_TRUE(window.busy());
    // A failed connection answers it; the pending refresh waits for the next one.
    apply(WorkerEvent::JobFailed{"Connection", "refused", true});
    // The failed connection settles the Connect the refresh queued, so no connect is counted as
    // waiting, while the refresh itself stays pending for the next connection.
    EXPECT_EQ(env.shared.bookkeeping->connects_waiting, 0);
    EXPECT_TRUE(window.tvArtRefreshPending());
    window.setBusy(true);
    window.refreshTvArt();
    // One command is queued again, because the pending refresh is still waiting for a connection.
    EXPECT_EQ(sent().size(), 1u);
}

// Showing the page refreshes it, but the user asked for nothing: with no address it
// says nothing; behind another page's job it waits, saying so on the TV Art page only,
// where that job's bar and line go on showing (no busy mark of its own); behind the
// page's own job, which ends with a refresh, it asks for nothing.
TEST_F(ArtFixture, ShowingThePageRefreshesWithoutSpeakingForTheUser) {
    struct Case {
        const char* what;
        bool connected;
        const char* address;
        // The job that runs: none, another page's or TV Art's own.
        std::optional<Pages::Page> running;
        // The commands queued, by their index in WorkerCommand.
        std::vector<std::size_t> queued;
        const char* tv_art_status;
        bool tv_art_busy;
    };
    using Variant = WorkerCommand::Variant;
    // The index of each variant alternative identifies a command kind, so the cases compare which
    // commands were queued without comparing their payloads.
    const std::size_t refresh = Variant(WorkerCommand::RefreshTvArtwork{}).index();
    const std::size_t connect = Variant(WorkerCommand::Connect{}).index();
    // Each row gives the connection state, the address, the running job, the command kinds
    // expected and the resulting TV Art status and busy mark. The " " address is expected to
    // behave like an empty one.
    const std::vector<Case> cases = {
        {"no address", false, "", std::nullopt, {}, "", false},
        {"no address, another job", false, " ", Pages::Collections, {}, "", false},
        {"connected", true, "127.0.0.9", std::nullopt, {refresh}, "Refreshing TV artwork", true},
        {"connected without an address", true, "", std::nullopt, {refresh}, "Refreshing TV artwork", true},
        {"behind an upload",
         true,
         "127.0.0.9",
         Pages::Collections,
         {refresh},
         "TV Art refresh queued until the current operation ends",
         false},
        {"behind TV Art's own mirror", true, "127.0.0.9", Pages::TvArt, {}, "Uploading 2 of 4", true},
        {"an address, not connected",
         false,
         "127.0.0.9",
         std::nullopt,
         {connect},
         "Connecting before refreshing TV artwork",
         true},
        {"an address, behind an import",
         false,
         "127.0.0.9",
         Pages::Collections,
         {connect},
         "TV Art refresh queued until the TV connects",
         false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh window and a copy of the environment whose shared context points
        // at that window, so no pending refresh or status carries over from the previous case.
        WindowFacade w(nullptr);
        HandlerEnv e = env;
        e.shared = ShellContext{&w};
        // This object is passed to `register_window_callbacks` and goes out of scope at the end of
        // each iteration, together with that iteration's window.
        QObject handlers;
        register_window_callbacks(w, e, handlers);
        w.setTvConnected(c.connected);
        w.setTvAddress(c.address);
        // The running job is given a status line and progress 0.25 so the case can check that a
        // refresh on show leaves both alone.
        if (c.running) {
            w.setWorkPage(*c.running);
            show_working_status(w, QStringLiteral("Uploading 2 of 4"));
            w.setProgress(0.25f);
        }
        w.refreshTvArtOnShow();
        // A second visit while it waits queues nothing more.
        if (c.running) w.refreshTvArtOnShow();
        std::vector<std::size_t> queued;
        for (const auto& command : sent()) queued.push_back(command.value.index());
        EXPECT_EQ(queued, c.queued) << c.what;
        const PageStatus& tv_art = *w.statusOf(Pages::TvArt);
        EXPECT_EQ(tv_art.text().toStdString(), c.tv_art_status) << c.what;
        EXPECT_EQ(tv_art.busy(), c.tv_art_busy) << c.what;
        // None of the cases may surface as a failure: no Failed tone, lastError stays "None", and
        // no ERROR line appears in the log.
        EXPECT_NE(tv_art.tone(), StatusKind::Failed) << c.what;
        EXPECT_EQ(w.lastError(), "None") << c.what;
        EXPECT_FALSE(w.activityLog().contains("ERROR")) << c.what;
        if (c.running) {
            // The running job keeps the window's status line and its progress.
            EXPECT_EQ(w.statusText(), "Uploading 2 of 4") << c.what;
            EXPECT_FLOAT_EQ(w.progress(), 0.25f) << c.what;
        }
    }
    // The user's Refresh still says what is missing.
    window.setTvAddress("");
    // In contrast with refresh-on-show, the user's own Refresh reports the missing address both on
    // the page and in lastError.
    window.refreshTvArt();
    EXPECT_EQ(window.statusOf(Pages::TvArt)->text(), "Input required");
    EXPECT_EQ(window.lastError(), "Enter the TV IPv4 address first");
}

// The refresh queued behind another job starts as the TV Art page's own work; a visit
// after it may queue the next one.
TEST_F(ArtFixture, ARefreshQueuedBehindAJobStartsAsThePagesOwnWork) {
    window.setTvConnected(true);
    window.setWorkPage(Pages::Collections);
    show_working_status(window, QStringLiteral("Uploading 1 of 1"));
    window.refreshTvArtOnShow();
    // Behind the Collections upload, the visit queues exactly one refresh command.
    EXPECT_EQ(sent().size(), 1u);
    // The end of the upload, then the start of work for the TV Art page, move the page status from
    // "queued" to the refresh job's own title, now marked busy.
    apply(WorkerEvent::UploadFinished{std::nullopt, 1, 1});
    apply(WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, Pages::TvArt});
    apply(WorkerEvent::JobStarted{"Refreshing TV artwork", "Requesting the TV content list"});
    const PageStatus& tv_art = *window.statusOf(Pages::TvArt);
    EXPECT_EQ(tv_art.text(), "Refreshing TV artwork");
    EXPECT_TRUE(tv_art.busy());
    load({art("MY_F1")});
    EXPECT_EQ(tv_art.text(), "Loaded 1 artwork item(s) from the TV");
    // The finished upload's result stays on the Collections page and is not overwritten by the TV
    // Art load.
    EXPECT_EQ(window.statusOf(Pages::Collections)->text(), "Completed 1 of 1 item(s).");
    window.setWorkPage(Pages::Collections);
    show_working_status(window, QStringLiteral("Uploading 1 of 1"));
    // The earlier queued refresh has been used up, so a new visit behind a new upload may queue
    // one again.
    window.refreshTvArtOnShow();
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(ArtFixture, SelectingShowingAndDeletingTakeTheTilesArtwork) {
    // MY_F2 is listed as owned and SAM-S1 is not; both the delete message and the `owned` flag of
    // the command depend on this.
    load({art("MY_F2"), art("SAM-S1", "SAM-C1")}, "", {"MY_F2"});
    // A negative index and an index past the end both leave MY_F2 as the selection.
    window.selectTvArtwork(-3);
    EXPECT_EQ(window.selectedArtworkId(), "MY_F2");
    EXPECT_TRUE(window.selectedArtworkOwned());
    EXPECT_EQ(window.selectedArtworkDetails(), "3840 x 2160  |  MY-C0002  |  2026:01:01 00:00:00");
    window.selectTvArtwork(2);
    EXPECT_EQ(window.selectedArtworkId(), "MY_F2");

    window.displayArtwork();
    EXPECT_EQ(only_sent<WorkerCommand::DisplayArtwork>().content_id, "MY_F2");
    EXPECT_EQ(window.statusText(), "Displaying selected TV artwork");
    // The busy mark is cleared by hand, as a finished job would, before the delete begins.
    window.setBusy(false);

    window.deleteTvArtwork();
    expect_caution("Delete artwork from the TV?",
                   "Delete MY_F2 from the TV?\n\nEaselry recorded this as its upload.\n\nThe local source "
                   "file is never deleted.");
    EXPECT_EQ(dialog.confirmLabel(), "Delete artwork");
    // The id shown is the one deleted, whatever is selected by then.
    window.selectTvArtwork(1);
    dialog.confirm();
    auto deleted = only_sent<WorkerCommand::DeleteTvArtwork>();
    EXPECT_EQ(deleted.content_id, "MY_F2");
    EXPECT_EQ(deleted.tv_id, kTv);
    EXPECT_TRUE(deleted.owned);
    EXPECT_EQ(window.statusText(), "Deleting selected TV artwork");

    // Index 1, selected above, is SAM-S1, which is not owned, so the message warns that automatic
    // cleanup would never delete it. Cancelling queues nothing and reports Done.
    window.deleteTvArtwork();
    EXPECT_TRUE(dialog.message().contains("This artwork is unowned. Automatic cleanup would never delete it."));
    dialog.cancel();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(window.statusText(), "Artwork kept");
    EXPECT_EQ(window.statusKind(), StatusKind::Done);

    // With no artwork selected, Delete opens no dialog at all.
    window.setSelectedArtworkId("");
    window.deleteTvArtwork();
    EXPECT_FALSE(dialog.open());
}

TEST(ArtSummaries, ContentIdsAndTheMyPhotosTest) {
    std::vector<std::string> ids;
    for (int i = 1; i <= 11; ++i) ids.push_back("MY_F" + std::to_string(i));
    // Eleven ids are shown as the first eight followed by "and 3 more". Exactly eight are all
    // listed, and an empty list gives "".
    EXPECT_EQ(summarize_content_ids(ids), "MY_F1, MY_F2, MY_F3, MY_F4, MY_F5, MY_F6, MY_F7, MY_F8, and 3 more");
    ids.resize(8);
    EXPECT_EQ(summarize_content_ids(ids), "MY_F1, MY_F2, MY_F3, MY_F4, MY_F5, MY_F6, MY_F7, MY_F8");
    EXPECT_EQ(summarize_content_ids({}), "");

    // Rows of id, details and expected result. Matching is case-sensitive, the bare "MY_" prefix
    // does not count, and an id that does not start with MY_ still counts when its details show a
    // MY- category.
    const std::vector<std::tuple<const char*, const char*, bool>> rows = {
        {"MY_F0012", "", true},
        {"SAM-1", "3840 x 2160  |   MY-C0004  |  2026", true},
        {"MY_", "", false},
        {"my_f0012", "1 x 1  |  my-c0002  |  x", false},
        {"SAM-S0100", "3840 x 2160  |  SAM-C1  |  2026", false},
    };
    for (const auto& [id, details, my_photos] : rows) {
        TvArtworkItem row;
        row.content_id = id;
        row.details = details;
        EXPECT_EQ(is_my_photos_item(row), my_photos) << id;
    }
}

// Builds a library image under /library/<folder>. Two images with the same hash are treated as
// exact duplicate files, and an empty hash is used together with `unreadable`.
library::LibraryImage image(const std::string& name, const std::string& hash, const char* folder = "Ocean") {
    library::LibraryImage i;
    i.path = fs::path("/library") / folder / name;
    i.folder = folder;
    i.file_name = name;
    i.relative_path = std::string(folder) + "/" + name;
    i.content_hash = hash;
    return i;
}

struct SyncFixture : ArtFixture {
    // Ocean is in the rotation and Attic is not, so only Ocean's images are considered by sync and
    // mirror.
    SyncFixture() {
        library::Collection ocean;
        ocean.folder = "Ocean";
        ocean.name = "Ocean";
        ocean.include_in_rotation = true;
        library::Collection attic;
        attic.folder = "Attic";
        attic.name = "Attic";
        attic.include_in_rotation = false;
        env.caches().collections.replace({ocean, attic});
    }
};

TEST_F(SyncFixture, SyncWaitsForTheTelevisionsListThenUploadsWhatItLacks) {
    env.caches().images.replace({image("a.jpg", "h1"), image("b.jpg", "h2"), image("b copy.jpg", "h2"),
                                 image("c.jpg", "h3"), image("old.jpg", "h9", "Attic")});
    // Before the list was read every picture would look missing.
    window.syncCollections();
    EXPECT_EQ(window.lastError(), "Refresh TV Art before syncing missing images");
    EXPECT_TRUE(sent().empty());

    data::Ownership owned = data::default_ownership();
    // Ownership ties hash h3 to MY_F7 and h1 to MY_F8, but only MY_F7 is on the TV. So c.jpg (h3)
    // counts as present, a.jpg (h1) is missing, b.jpg (h2) is missing and "b copy.jpg" is skipped
    // as its duplicate, and old.jpg is ignored because Attic is outside the rotation. That gives
    // upload 2, duplicate 1, already on the TV 1.
    owned.televisions[kTv]["MY_F7"].content_id = "MY_F7";
    owned.televisions[kTv]["MY_F7"].content_hash = "h3";
    owned.televisions[kTv]["MY_F8"].content_id = "MY_F8";
    owned.televisions[kTv]["MY_F8"].content_hash = "h1";
    // The same id uploaded to another television says nothing about this one.
    owned.televisions["tv-b"]["MY_F7"].content_hash = "h2";
    ASSERT_TRUE(data::save_ownership(env.paths, owned));
    load({art("MY_F7")});
    window.syncCollections();
    ASSERT_TRUE(dialog.open());
    EXPECT_EQ(dialog.title(), "Sync collections to the TV?");
    EXPECT_EQ(dialog.eyebrow(), "CONFIRM");
    EXPECT_EQ(dialog.message(),
              "Upload 2 unique missing image(s) from the collections in the rotation?\n\n1 exact duplicate file(s) "
              "will be skipped.\n1 unique image(s) are already on the TV.\n\nThis is upload-only. No local or TV "
              "artwork will be deleted.");
    dialog.confirm();
    auto upload = only_sent<WorkerCommand::UploadImages>();
    // Only the first file of each duplicate pair is uploaded, in the order of the cache.
    EXPECT_EQ(upload.images, (std::vector<fs::path>{"/library/Ocean/a.jpg", "/library/Ocean/b.jpg"}));
    // Sync does not show the last upload, but it asks for a list refresh afterwards; two images
    // run as a batch.
    EXPECT_FALSE(upload.show_last);
    EXPECT_TRUE(upload.refresh_after);
    EXPECT_TRUE(window.batchRunning());
    EXPECT_EQ(window.statusText(), "Synchronizing collections");
}

TEST_F(SyncFixture, SyncWithNothingMissingOrNothingInTheRotationSaysSo) {
    load({art("MY_F7")});
    auto unreadable = [](const std::string& name) {
        library::LibraryImage i = image(name, "");
        i.unreadable = "Decoding the image: premature end of file";
        return i;
    };
    // Nothing that can be read in the rotation: refused, nothing asked.
    const struct {
        std::vector<library::LibraryImage> images;
        const char* refusal;
    } refused[] = {
        {{image("old.jpg", "h9", "Attic")}, "Add images to a collection that is included in the rotation first"},
        {{unreadable("cut.jpg"), image("old.jpg", "h9", "Attic")},
         "The collections in the rotation contain no supported images. 1 unreadable image is left out."},
        {{unreadable("cut.jpg"), unreadable("notes.png")},
         "The collections in the rotation contain no supported images. 2 unreadable images are left out."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.refusal);
        env.caches().images.replace(c.images);
        window.syncCollections();
        EXPECT_EQ(window.statusText(), "Input required");
        EXPECT_EQ(window.lastError(), c.refusal);
        EXPECT_FALSE(dialog.open());
        EXPECT_TRUE(sent().empty());
    }

    // Both files share hash h1 and the first is marked as MY_F7, which is on the TV. Nothing needs
    // uploading, and the copy is counted as a skipped duplicate.
    env.caches().images.replace({image("a.jpg", "h1"), image("a copy.jpg", "h1")});
    auto images = env.caches().images.copy();
    images[0].tv_content_id = "MY_F7";
    env.caches().images.replace(images);
    window.syncCollections();
    EXPECT_EQ(window.statusText(), "The TV already has every image. Skipped 1 duplicate file(s).");
    EXPECT_EQ(window.statusKind(), StatusKind::Done);
    EXPECT_EQ(dialog.title(), "Collections are already synchronized");
    EXPECT_EQ(dialog.message(),
              "No images need to be uploaded.\n\n1 exact duplicate file(s) were skipped.\n1 unique image(s) are "
              "already on the TV.");
    dialog.cancel();

    // One image: no batch.
    env.caches().images.replace({image("a.jpg", "h1")});
    load({art("MY_F1")});
    window.syncCollections();
    dialog.confirm();
    EXPECT_EQ(only_sent<WorkerCommand::UploadImages>().images.size(), 1u);
    EXPECT_FALSE(window.batchRunning());

    window.syncCollections();
    dialog.cancel();
    EXPECT_EQ(window.statusText(), "Sync canceled");
    EXPECT_EQ(window.lastError(), "None");

    // A directory at the ownership file's path makes reading ownership fail, and that failure is
    // reported instead of a plan.
    fs::create_directories(env.paths.ownership_file);  // a folder where the file should be
    window.syncCollections();
    EXPECT_TRUE(window.lastError().startsWith("Could not read upload ownership: ")) << window.lastError().toStdString();
}

// Images the scan could not read are in neither plan, and each confirmation says how many.
TEST_F(SyncFixture, BothConfirmationsCountTheUnreadableImagesLeftOut) {
    auto unreadable = [](const std::string& name) {
        library::LibraryImage i = image(name, "");
        i.unreadable = "Decoding the image: premature end of file";
        return i;
    };
    // The two unreadable images are left out of the upload and are counted in the confirmation.
    load({art("MY_F7")});
    env.caches().images.replace({image("a.jpg", "h1"), unreadable("cut.jpg"), unreadable("notes.png")});
    window.syncCollections();
    ASSERT_TRUE(dialog.open());
    EXPECT_EQ(dialog.message(),
              "Upload 1 unique missing image(s) from the collections in the rotation?\n\n0 exact duplicate file(s) "
              "will be skipped.\n0 unique image(s) are already on the TV.\n2 unreadable images are left out.\n\nThis "
              "is upload-only. No local or TV artwork will be deleted.");
    dialog.confirm();
    EXPECT_EQ(only_sent<WorkerCommand::UploadImages>().images, std::vector<fs::path>{"/library/Ocean/a.jpg"});

    auto on_tv = image("a.jpg", "h1");
    on_tv.tv_content_id = "MY_F7";
    env.caches().images.replace({on_tv, unreadable("cut.jpg")});
    window.syncCollections();
    EXPECT_EQ(dialog.message(),
              "No images need to be uploaded.\n\n0 exact duplicate file(s) were skipped.\n1 unique image(s) are "
              "already on the TV.\n1 unreadable image is left out.");
    dialog.cancel();

    // The mirror confirmation is called directly with a preview that only keeps one item, so the
    // no-change summary is shown, with the unreadable count in the singular.
    library::MirrorPreview p;
    p.keeps = {"MY_F7"};
    p.unreadable_images = 1;
    show_mirror_confirmation(window, env.worker, env.shared, p, 2, "Ocean", kTv);
    EXPECT_EQ(dialog.message(),
              "Collections: Ocean\n\nKeep 1 personal TV item(s).\nUpload 0.\nDelete 0.\n\n0 duplicate local file(s) "
              "were collapsed. 0 Samsung or Art Store item(s) remain untouched.\n1 unreadable image is left out.");
    dialog.cancel();
    // With one upload and one deletion, the caution variant lists the ids to delete after the
    // unreadable count.
    p.uploads = {"/library/Ocean/a.jpg"};
    p.deletions = {"MY_F8"};
    p.unreadable_images = 2;
    show_mirror_confirmation(window, env.worker, env.shared, p, 3, "Ocean", kTv);
    EXPECT_TRUE(
        dialog.message().contains("external uploads: 0\n2 unreadable images are left out.\n\nTV items to "
                                  "delete: MY_F8\n\n"))
        << dialog.message().toStdString();
    dialog.cancel();
}

TEST_F(SyncFixture, MirrorListsEightIdsOfElevenAndConfirmsWithTheCaution) {
    library::MirrorPreview p;
    p.uploads = {"/library/Ocean/a.jpg"};
    p.keeps = {"MY_F20"};
    for (int i = 1; i <= 11; ++i) p.deletions.push_back("MY_F" + std::to_string(i));
    // These counts appear in the message one per line: protected items 4, collapsed duplicates 1,
    // image matches 2, and "3 of them" for deletions not uploaded by the program.
    p.other_tv_artworks = 4;
    p.duplicate_images = 1;
    p.signature_matches = 2;
    p.not_uploaded_deletions = 3;
    // The collection name "Ocean %1" appears unchanged in the message, so the %1 in it is not
    // filled in by later formatting.
    show_mirror_confirmation(window, env.worker, env.shared, p, 3, "Ocean %1", kTv);
    EXPECT_EQ(dialog.confirmLabel(), "Mirror to TV");
    expect_caution(
        "Mirror collections to the TV?",
        "Collections: Ocean %1\n\nUpload: 1\nKeep: 1\nDelete from TV: 11\nProtected Samsung or Art Store items: "
        "4\nDuplicate local files collapsed: 1\nImage matches from older or external uploads: 2\n\nTV items to "
        "delete: MY_F1, MY_F2, MY_F3, MY_F4, MY_F5, MY_F6, MY_F7, MY_F8, and 3 more\n3 of them are photos Easelry "
        "did not upload.\n\nAll uploads must succeed before deletion starts. Local files are never deleted.");
    dialog.confirm();
    // The command carries all eleven deletions, although the message lists only eight of them.
    auto mirror = only_sent<WorkerCommand::MirrorCollections>();
    EXPECT_EQ(mirror.deletions.size(), 11u);
    EXPECT_EQ(mirror.tv_id, kTv);
    EXPECT_EQ(mirror.kept, 1u);
    EXPECT_TRUE(window.batchRunning());
    EXPECT_EQ(window.statusText(), "Mirroring collections to the TV");
    EXPECT_TRUE(window.activityLog().endsWith("Mirror confirmed: upload 1, keep 1, delete 11"));

    // Collections without images: the note before the list; cancel keeps everything.
    p.uploads.clear();
    p.deletions.resize(2);
    p.not_uploaded_deletions = 0;
    show_mirror_confirmation(window, env.worker, env.shared, p, 1, "Ocean", kTv);
    EXPECT_TRUE(
        dialog.message().contains("uploads: 2\n\nThose collections contain no supported images. This removes "
                                  "every removable personal artwork item listed below.\n\nTV items to delete: "
                                  "MY_F1, MY_F2\n\n"))
        << dialog.message().toStdString();
    dialog.cancel();
    EXPECT_EQ(window.statusText(), "Mirror canceled");
    EXPECT_TRUE(sent().empty());

    // A failed preview goes straight to lastError and clears busy without opening a dialog.
    show_mirror_confirmation(window, env.worker, env.shared, Error("TV thumbnail missing for MY_F3"), 1, "Ocean", kTv);
    EXPECT_EQ(window.lastError(), "TV thumbnail missing for MY_F3");
    EXPECT_FALSE(window.busy());
}

TEST_F(SyncFixture, MirrorComparesOnItsOwnThreadAndPostsTheAnswer) {
    window.mirrorCollections();
    // The mirror also needs the TV's list first.
    EXPECT_EQ(window.lastError(), "Refresh TV Art before preparing a mirror preview");
    // Only catalogue artwork and no images: nothing to do.
    load({art("SAM-S0100", "SAM-C1")});
    // Busy is set and the status changes right away, while the answer arrives later through the
    // event loop; only catalogue artwork and no images produce the "already match" result.
    window.mirrorCollections();
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Comparing collections with TV artwork");
    QTRY_VERIFY_WITH_TIMEOUT(dialog.open(), 10'000);
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(dialog.title(), "Collections and TV already match");
    EXPECT_EQ(dialog.message(),
              "Collections: Ocean\n\nKeep 0 personal TV item(s).\nUpload 0.\nDelete 0.\n\n0 duplicate local file(s) "
              "were collapsed. 1 Samsung or Art Store item(s) remain untouched.");
    EXPECT_EQ(window.statusText(), "The TV already mirrors the collections in the rotation");
    EXPECT_TRUE(sent().empty());
}

// A 16 x 9 picture of one colour, stored as the cached thumbnail of `id`.
void cache_thumbnail(const data::DataPaths& paths, const std::string& id, std::uint8_t shade) {
    // A 16 x 9 RGB picture is 432 bytes of the one shade, so equal shades give identical
    // thumbnails.
    library::Pixels pixels{16, 9, 3, std::vector<std::uint8_t>(16 * 9 * 3, shade)};
    auto png = library::encode_pixels(pixels, library::ImageFormat::Png);
    ASSERT_TRUE(png);
    ASSERT_TRUE(
        library::store_cached_thumbnail(paths.tv_thumbnails_dir, library::tv_thumbnail_key(kTv, id), "png", *png));
}

// Records `ids` as the program's uploads to the television the rows come from.
void record_uploads(const data::DataPaths& paths, const std::vector<std::string>& ids) {
    // Starts from default ownership, so any ownership saved earlier in the test is replaced.
    data::Ownership owned = data::default_ownership();
    for (const auto& id : ids) owned.televisions[kTv][id].content_id = id;
    ASSERT_TRUE(data::save_ownership(paths, owned));
}

TEST_F(ArtFixture, DuplicatesWaitForThumbnailsThenKeepTheDisplayedCopy) {
    load({art("MY_F1"), art("MY_F2"), art("MY_F3"), art("SAM-S9", "SAM-C1")}, "MY_F2");
    window.setBusy(false);
    // Before thumbnails are marked loaded, the check only explains that it is waiting. This is
    // reported as Done, not as a failure.
    window.deleteDuplicates();
    EXPECT_EQ(window.statusText(), "Duplicate check is waiting for TV thumbnails");
    EXPECT_EQ(window.statusKind(), StatusKind::Done);
    EXPECT_EQ(dialog.title(), "TV thumbnails are still loading");
    dialog.cancel();

    // MY_F1 and MY_F2 match (shade 200), and MY_F3 (shade 40) stands apart. SAM-S9 also matches,
    // but it is catalogue artwork and stays out of the groups. MY_F2 is the current artwork and is
    // kept, so only MY_F1 is deleted.
    cache_thumbnail(env.paths, "MY_F1", 200);
    cache_thumbnail(env.paths, "MY_F2", 200);
    cache_thumbnail(env.paths, "MY_F3", 40);
    cache_thumbnail(env.paths, "SAM-S9", 200);
    record_uploads(env.paths, {"MY_F1", "MY_F2", "MY_F3"});
    window.setThumbnailsLoaded(true);
    window.deleteDuplicates();
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Comparing TV thumbnails");
    QTRY_VERIFY_WITH_TIMEOUT(dialog.open(), 10'000);
    EXPECT_FALSE(window.busy());
    expect_caution("Delete duplicate TV artwork?",
                   "Delete 1 duplicate My Photos item(s) from 1 duplicate group(s)?\n\nThe current artwork "
                   "is kept. Otherwise, the newest copy is kept. Samsung catalog artwork and all local "
                   "files remain untouched.");
    dialog.confirm();
    auto duplicates = only_sent<WorkerCommand::DeleteDuplicates>();
    EXPECT_EQ(duplicates.content_ids, std::vector<std::string>{"MY_F1"});
    EXPECT_EQ(duplicates.tv_id, kTv);
    EXPECT_EQ(window.statusText(), "Deleting duplicate My Photos artwork");
    // A single deletion does not run as a batch.
    EXPECT_FALSE(window.batchRunning());

    load({art("MY_F3")});
    // The flag is set again for the new list before the check.
    window.setThumbnailsLoaded(true);
    window.deleteDuplicates();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.open(), 10'000);
    EXPECT_EQ(window.statusText(), "No duplicate My Photos artwork was found");
    EXPECT_EQ(dialog.title(), "No duplicate My Photos artwork found");
    dialog.cancel();
    // Asking again gives the same answer and still queues nothing.
    window.deleteDuplicates();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.open(), 10'000);
    dialog.cancel();
    EXPECT_TRUE(sent().empty());
}

// The plan decodes every cached thumbnail: the UI thread keeps running meanwhile (a
// timer of its own fires before the answer), and the answer comes once it is ready.
TEST_F(ArtFixture, TheDuplicatePlanLeavesTheWindowRunning) {
    std::vector<tv::TvArtwork> artworks;
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i) {
        const std::string id = "MY_F" + std::to_string(i);
        artworks.push_back(art(id));
        // Pictures with an even i start from 0 and those with an odd i from 1, and every seventh
        // byte is rewritten as b*31 + i%2. All six even pictures are identical to one another, as
        // are all six odd ones, so there are 2 groups and 10 items to delete.
        library::Pixels pixels{960, 540, 3, std::vector<std::uint8_t>(960 * 540 * 3, static_cast<std::uint8_t>(i % 2))};
        for (std::size_t b = 0; b < pixels.data.size(); b += 7)
            pixels.data[b] = static_cast<std::uint8_t>(b * 31 + i % 2);
        auto png = library::encode_pixels(pixels, library::ImageFormat::Png);
        ASSERT_TRUE(png);
        ASSERT_TRUE(library::store_cached_thumbnail(env.paths.tv_thumbnails_dir, library::tv_thumbnail_key(kTv, id),
                                                    "png", *png));
        ids.push_back(id);
    }
    record_uploads(env.paths, ids);
    load(std::move(artworks));
    window.setThumbnailsLoaded(true);
    window.setBusy(false);

    int ticks = 0;
    int ticks_at_answer = -1;
    // A zero-interval timer ticks on each pass of the event loop. A positive tick count when the
    // dialog opens shows the loop kept running while the plan was computed.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QObject::connect(window.dialog(), &DialogState::openChanged, [&] {
        if (ticks_at_answer < 0 && dialog.open()) ticks_at_answer = ticks;
    });
    timer.start();
    window.deleteDuplicates();
    // Right after the call, no answer has been shown yet and the window is busy.
    EXPECT_FALSE(dialog.open());
    EXPECT_TRUE(window.busy());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.open(), 30'000);
    EXPECT_GT(ticks_at_answer, 0);
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(dialog.title(), "Delete duplicate TV artwork?");
    EXPECT_TRUE(dialog.message().startsWith("Delete 10 duplicate My Photos item(s) from 2 duplicate group(s)?"))
        << dialog.message().toStdString();
    dialog.cancel();
}

TEST_F(ArtFixture, MattesGoForEveryArtworkNotExactlyNone) {
    load({});
    window.removeMattes();
    EXPECT_EQ(dialog.title(), "No mattes to remove");
    EXPECT_EQ(dialog.message(), "Every artwork reported by the TV is already set to no matte.");
    EXPECT_EQ(window.statusText(), "All TV artwork is already set to no matte");
    dialog.cancel();

    // Only the exact string "none" counts as no matte: "None" with a capital and the empty string
    // are both sent for removal.
    load({art("A", "MY-C1", "none"), art("B", "MY-C1", "None"), art("C", "MY-C1", "")});
    window.removeMattes();
    EXPECT_EQ(dialog.eyebrow(), "CONFIRM");
    EXPECT_TRUE(dialog.message().startsWith("Remove the matte from 2 artwork item(s)?"));
    dialog.confirm();
    EXPECT_EQ(only_sent<WorkerCommand::RemoveMattes>().content_ids, (std::vector<std::string>{"B", "C"}));
    window.removeMattes();
    dialog.cancel();
    EXPECT_EQ(window.statusText(), "Matte removal canceled");
}

TEST_F(ArtFixture, ThumbnailsNameTheirCachedFilesForTheProvider) {
    load({art("MY_F1"), art("MY_F2"), art("MY_F3")});
    const fs::path file = env.paths.tv_thumbnails_dir / "one.jpg";
    // GONE is not in the list and is ignored. MY_F2 failed to load, and MY_F3 is in neither set,
    // so it is still loading.
    apply(WorkerEvent::ThumbnailsLoaded{{{"MY_F1", file}, {"GONE", file}}, {"MY_F2"}, std::nullopt, 2, 3});
    const auto& rows = window.tvArtworks()->rows();
    ASSERT_TRUE(rows[0].thumbnail.startsWith("image://tv-thumbnail/")) << rows[0].thumbnail.toStdString();
    EXPECT_EQ(rows[0].status, "");
    EXPECT_EQ(rows[1].status, "Unavailable");
    EXPECT_EQ(rows[2].status, "Loading...");
    // The part after the provider prefix reads back as the content id and file the event gave.
    auto source = parse_tv_thumbnail_id(rows[0].thumbnail.mid(QStringLiteral("image://tv-thumbnail/").size()));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->content_id, "MY_F1");
    EXPECT_EQ(source->file, file);
    // The grid tile uses the same thumbnail source as its row in the list.
    EXPECT_EQ(window.artGridRows()->row_at(0)->rows()[0].thumbnail, rows[0].thumbnail);
}

}  // namespace
}  // namespace easelry::shell
