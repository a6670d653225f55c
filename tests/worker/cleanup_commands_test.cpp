/*
 * Runs the worker's clean-up commands against a fake television held by TvFixture. The commands
 * are mirroring collections (upload, re-read the TV list, then delete only what it still shows as
 * removable), deleting duplicates, removing mattes and saving settings. Each test prepares files
 * and TV state, runs one WorkerCommand through f.run, and then checks the event names and
 * contents. It also checks the requests the fake TV received and what remains on the TV, in the
 * ownership file and in the state file. OwnedFixture adds uploads this program owns, so tests can
 * see what a deletion cleans up.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "library/artwork_rows.h"
#include "library/image_fixtures.h"
#include "library/image_prep.h"
#include "worker/cleanup_commands.h"
#include "worker/tv_fixture.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using testing::art;
using testing::event_names;
using testing::events_of;
using testing::only_event;
using testing::TvFixture;
using Names = std::vector<std::string>;

bool log_has(const TvFixture& f, const std::string& text) { return f.log_text().find(text) != std::string::npos; }

// Adds artwork that is recorded as this program's upload on the fixture's television.
struct OwnedFixture : TvFixture {
    // The cached thumbnail for an upload is keyed by TV id and content id. Tests check that it
    // disappears when its artwork is deleted.
    fs::path thumbnail(const std::string& id) const {
        return library::cached_thumbnail_file(paths.tv_thumbnails_dir, library::tv_thumbnail_key(tv_id(), id), "jpg");
    }
    // Reloads the ownership file on every call, so it shows what the command last wrote.
    data::OwnedArtworks owned_now() const { return data::owned_on(*data::load_ownership(paths), tv_id()); }
    // Owned uploads MY_F0001..MY_F000n on the television, with records and cached thumbnails.
    void own(int n) {
        // For n = 2 this adds MY_F0001 and MY_F0002 to the TV store. Each one is recorded as owned
        // with source A/1.jpg or A/2.jpg, and each library entry is linked to it under this TV's
        // id. From n = 10 on, the ids grow a digit (MY_F00010).
        data::Ownership ownership;
        data::PersistentState state = data::default_state();
        state.tv_id = tv_id();
        // The thumbnail directory must exist before write_file puts a marker file into it.
        fs::create_directories(paths.tv_thumbnails_dir);
        for (int i = 1; i <= n; ++i) {
            std::string id = fmt::format("MY_F000{}", i);
            tv.store().add(art(id));
            std::string key = fmt::format("A/{}.jpg", i);
            ownership.televisions[tv_id()][id] = data::OwnedArtwork{.content_id = id, .source_path = key};
            state.library[key].relative_path = key;
            state.library[key].tv_content_ids[tv_id()] = id;
            easelry::testing::write_file(thumbnail(id), "jpg");
        }
        // Both files are written once, after the loop, so they hold all n entries together.
        write_ownership(ownership);
        write_state(state);
    }
};

// The upload fails before any deletion. The job fails with tv_lost set and both owned artworks
// stay, yet the collections and the TV list are still read again afterwards.
TEST(MirrorCommand, NothingIsDeletedWhenAnUploadFails) {
    OwnedFixture f;
    f.own(2);
    f.connect();
    const fs::path image =
        library::fixtures::write_image(f.collection("A") / "x.jpg", library::fixtures::gradient(32, 18),
                                       library::ImageFormat::Jpeg);
    // Makes the fake TV answer the image upload request with an error.
    f.tv.faults().add_request("art-error", "send_image");
    // The progress total counts the one upload plus the two planned deletions, which gives 3.
    auto events = f.run(WorkerCommand::MirrorCollections{f.address, {image}, {"MY_F0001", "MY_F0002"}, 3, f.tv_id()});
    auto names = event_names(events);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "MirrorProgress");
    EXPECT_EQ(names[1], "LibraryLoaded");  // the collections are re-read ...
    EXPECT_NE(std::find(names.begin(), names.end(), "TvArtworkLoaded"), names.end());  // ... and the TV list
    EXPECT_EQ(names.back(), "JobFailed");
    auto progress = only_event<WorkerEvent::MirrorProgress>(events);
    EXPECT_EQ(progress.verb, "Uploading");
    EXPECT_EQ(progress.item, path_text(image));
    EXPECT_EQ(progress.index, 0u);
    EXPECT_EQ(progress.total, 3u);
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Mirror folder");
    EXPECT_TRUE(failed.tv_lost);
    // The name within the collections first, then the cause.
    EXPECT_EQ(failed.message.rfind("A/x.jpg: ", 0), 0u) << failed.message;
    EXPECT_TRUE(failed.message.ends_with(". No TV artwork was deleted")) << failed.message;
    // Two artworks still listed and no delete request prove that the failed upload stopped the job
    // before the deletion stage.
    EXPECT_EQ(f.tv.store().list().size(), 2u);
    auto requests = f.tv.request_names();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "delete_image_list"), 0);
}

// Four deletions are planned. MY_F0001 is owned and PHOTO-7 is removable by its MY-C category, so
// both are deleted. MY_F0002 is no longer listed and SAM-S0100 is not classed as removable, so
// both are skipped. The totals are therefore deleted 2, skipped 2 and progress total 4. The 5 in
// the command comes back as kept.
TEST(MirrorCommand, DeletesOnlyWhatTheFreshListShowsAsMyPhotos) {
    OwnedFixture f;
    f.own(2);
    f.seed({art("SAM-S0100", "SAM-C0100"), art("PHOTO-7", "MY-C0002")});
    f.connect();
    // MY_F0002 went away after the preview; SAM-S0100 is Art Store artwork.
    f.tv.store().remove("MY_F0002");
    auto events = f.run(
        WorkerCommand::MirrorCollections{f.address, {}, {"MY_F0001", "MY_F0002", "SAM-S0100", "PHOTO-7"}, 5, f.tv_id()});
    EXPECT_EQ(event_names(events), (Names{"MirrorProgress", "ArtworkDeleted", "MirrorProgress", "ArtworkDeleted",
                                          "MirrorFinished", "LibraryLoaded", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    auto deleted = events_of<WorkerEvent::ArtworkDeleted>(events);
    // An owned upload is reported with its source key, so the window can update that library row.
    // Foreign artwork gets only the "not uploaded" wording.
    EXPECT_EQ(deleted[0].line, "Mirror folder deleted TV artwork MY_F0001 (uploaded by Easelry from A/1.jpg)");
    EXPECT_EQ(deleted[0].library_keys, Names{"A/1.jpg"});
    EXPECT_FALSE(deleted[0].outcome) << "a batch's deletion is not its outcome";
    EXPECT_EQ(deleted[1].line, "Mirror folder deleted TV artwork PHOTO-7 (not uploaded by Easelry)");
    EXPECT_TRUE(log_has(f, "[INFO] Mirror folder deleted TV artwork PHOTO-7 (not uploaded by Easelry)"));
    auto progress = events_of<WorkerEvent::MirrorProgress>(events);
    EXPECT_EQ(progress[0].verb, "Deleting");
    EXPECT_EQ(progress[0].item, "MY_F0001");
    EXPECT_EQ(progress[0].index, 0u);
    EXPECT_EQ(progress[1].item, "PHOTO-7");  // its category makes it My Photos artwork
    EXPECT_EQ(progress[1].index, 1u);
    EXPECT_EQ(progress[1].total, 4u);
    auto finished = only_event<WorkerEvent::MirrorFinished>(events);
    EXPECT_EQ(finished.uploaded, 0u);
    EXPECT_EQ(finished.deleted, 2u);
    EXPECT_EQ(finished.kept, 5u);
    EXPECT_EQ(finished.skipped, 2u);
    EXPECT_FALSE(finished.cancelled);
    EXPECT_TRUE(f.tv.store().find("SAM-S0100"));
    EXPECT_FALSE(f.tv.store().find("MY_F0001"));
    EXPECT_TRUE(log_has(f,
                        "Mirror skipped SAM-S0100 because the fresh TV inventory did not classify it as removable "
                        "My Photos artwork"));
    EXPECT_TRUE(log_has(f, "Mirror skipped MY_F0002 because"));
    // Deleting an upload drops its ownership record and its thumbnail. The skipped MY_F0002 keeps
    // its record.
    EXPECT_FALSE(f.owned_now().contains("MY_F0001"));
    EXPECT_TRUE(f.owned_now().contains("MY_F0002"));
    EXPECT_FALSE(fs::exists(f.thumbnail("MY_F0001")));
}

// With nothing to do there are no progress events, all counts are zero, and kept passes through
// unchanged as 4.
TEST(MirrorCommand, AnEmptyPlanStillReadsTheListAndReports) {
    TvFixture f;
    f.connect();
    auto events = f.run(WorkerCommand::MirrorCollections{f.address, {}, {}, 4, f.tv_id()});
    EXPECT_EQ(event_names(events), (Names{"MirrorFinished", "LibraryLoaded", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    auto finished = only_event<WorkerEvent::MirrorFinished>(events);
    EXPECT_EQ(finished.kept, 4u);
    EXPECT_EQ(finished.deleted + finished.uploaded + finished.skipped, 0u);
    auto requests = f.tv.request_names();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "get_content_list"), 2);  // revalidation and refresh
}

// Both list requests fail: the revalidation ends the job before any deletion, and the final
// refresh only writes the ERROR log line. The message speaks of uploading even though this plan
// uploads nothing.
TEST(MirrorCommand, AFailedRevalidationDeletesNothing) {
    OwnedFixture f;
    f.own(1);
    f.connect();
    f.tv.faults().set_requests("art-error", {"get_content_list"});
    auto events = f.run(WorkerCommand::MirrorCollections{f.address, {}, {"MY_F0001"}, 0, f.tv_id()});
    EXPECT_EQ(event_names(events), (Names{"LibraryLoaded", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.message.rfind("Could not revalidate TV artwork after uploading. No TV artwork was deleted: ", 0),
              0u);
    EXPECT_TRUE(f.tv.store().find("MY_F0001"));
    EXPECT_TRUE(log_has(f, "[ERROR] Could not refresh TV artwork after folder mirror: "));
}

// The handler raises the cancel flag and then deletes as usual, so the first deletion completes.
// The other two count as skipped, and two artworks remain.
TEST(MirrorCommand, ACancelledMirrorDeletesNothingMore) {
    OwnedFixture f;
    f.own(3);
    f.connect();
    // The window asks to cancel while the first deletion runs.
    f.tv.set_request_handler("delete_image_list", [&](const nlohmann::json& request) {
        f.handle->cancel->store(true);
        nlohmann::json removed = nlohmann::json::array();
        // Only ids the store really removed go into the answer. content_id_list is sent as
        // serialized JSON text rather than as a nested array.
        for (const auto& entry : request["content_id_list"]) {
            if (f.tv.store().remove(entry["content_id"])) removed.push_back({{"content_id", entry["content_id"]}});
        }
        return std::vector<nlohmann::json>{{{"event", "image_deleted"}, {"content_id_list", removed.dump()}}};
    });
    auto events =
        f.run(WorkerCommand::MirrorCollections{f.address, {}, {"MY_F0001", "MY_F0002", "MY_F0003"}, 0, f.tv_id()});
    auto finished = only_event<WorkerEvent::MirrorFinished>(events);
    EXPECT_EQ(finished.deleted, 1u);
    EXPECT_EQ(finished.skipped, 2u);
    EXPECT_TRUE(finished.cancelled);
    EXPECT_EQ(f.tv.store().list().size(), 2u);
}

// MY_F0003 is removed from the store before connecting, so its deletion fails on the television.
// The job stops there and MY_F0004 is never tried. Of the four owned records, the two for deleted
// artwork go, which leaves MY_F0003 and MY_F0004. A/2.jpg loses its TV link because MY_F0002 was
// deleted.
TEST(DuplicateCleanup, StopsAtTheFirstFailureAndKeepsWhatWasDone) {
    OwnedFixture f;
    f.own(4);
    f.tv.store().remove("MY_F0003");  // its deletion fails on the television
    f.connect();
    auto events =
        f.run(WorkerCommand::DeleteDuplicates{f.address, {"MY_F0001", "MY_F0002", "MY_F0003", "MY_F0004"}, f.tv_id()});
    EXPECT_EQ(event_names(events), (Names{"DuplicateProgress", "ArtworkDeleted", "DuplicateProgress", "ArtworkDeleted",
                                          "DuplicateProgress", "JobFailed"}));
    auto progress = events_of<WorkerEvent::DuplicateProgress>(events);
    EXPECT_EQ(progress[2].content_id, "MY_F0003");
    EXPECT_EQ(progress[2].index, 2u);
    EXPECT_EQ(progress[2].total, 4u);
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Duplicate cleanup");
    EXPECT_TRUE(failed.tv_lost);
    EXPECT_EQ(failed.message.rfind("MY_F0003: ", 0), 0u);
    EXPECT_EQ(f.owned_now().size(), 2u);
    EXPECT_TRUE(f.owned_now().contains("MY_F0004"));
    EXPECT_TRUE(data::load_state(f.paths)->library.at("A/2.jpg").tv_content_ids.empty());
    EXPECT_TRUE(f.tv.store().find("MY_F0004"));
}

// The total is the length of the list given. Deleting two of the three owned artworks leaves one
// on the TV, and their thumbnails go with them.
TEST(DuplicateCleanup, DeletesEveryListedArtworkThenRefreshes) {
    OwnedFixture f;
    f.own(3);
    f.connect();
    auto events = f.run(WorkerCommand::DeleteDuplicates{f.address, {"MY_F0002", "MY_F0003"}, f.tv_id()});
    EXPECT_EQ(event_names(events), (Names{"DuplicateProgress", "ArtworkDeleted", "DuplicateProgress", "ArtworkDeleted",
                                          "DuplicatesFinished", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    auto finished = only_event<WorkerEvent::DuplicatesFinished>(events);
    EXPECT_EQ(finished.deleted, 2u);
    EXPECT_EQ(finished.total, 2u);
    EXPECT_EQ(f.tv.store().list().size(), 1u);
    EXPECT_FALSE(fs::exists(f.thumbnail("MY_F0002")));
}

// A plan made from rows the program did not upload to this television deletes none
// of them: the user's own photos stay whatever the window sent.
TEST(DuplicateCleanup, LeavesWhatThisProgramDidNotUploadHere) {
    // MY_F0007 is on the TV but has no ownership record, so it is filtered out before any request.
    // Only one delete_image_list is sent, and it is for MY_F0001.
    OwnedFixture f;
    f.own(1);
    f.seed({art("MY_F0007")});
    f.connect();
    auto events = f.run(WorkerCommand::DeleteDuplicates{f.address, {"MY_F0007", "MY_F0001"}, f.tv_id()});
    EXPECT_EQ(events_of<WorkerEvent::ArtworkDeleted>(events).size(), 1u);
    EXPECT_EQ(only_event<WorkerEvent::DuplicatesFinished>(events).deleted, 1u);
    EXPECT_TRUE(f.tv.store().find("MY_F0007"));
    EXPECT_FALSE(f.tv.store().find("MY_F0001"));
    const auto requests = f.tv.request_names();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "delete_image_list"), 1);
}

// One progress event comes per artwork. Each artwork ends with matte "none", and then the TV list
// and thumbnails are refreshed.
TEST(MatteRemoval, TakesTheMatteOffEachArtworkAndRefreshes) {
    OwnedFixture f;
    f.own(2);
    f.connect();
    auto events = f.run(WorkerCommand::RemoveMattes{f.address, {"MY_F0001", "MY_F0002"}});
    EXPECT_EQ(event_names(events),
              (Names{"MatteProgress", "MatteProgress", "MatteFinished", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::MatteFinished>(events).done, 2u);
    EXPECT_EQ(f.tv.store().find("MY_F0001")->matte_id, "none");
    EXPECT_EQ(f.tv.store().find("MY_F0002")->matte_id, "none");
}

TEST(MatteRemoval, RetriesOnceOnAFreshConnection) {
    OwnedFixture f;
    f.own(2);
    f.connect();
    // The first change of MY_F0001 fails; the retry on a new connection goes through.
    auto calls = std::make_shared<int>(0);
    fake_tv::ArtworkStore* store = &f.tv.store();
    f.tv.set_request_handler("change_matte", [calls, store](const nlohmann::json& request) {
        std::string id = request.value("content_id", "");
        // True only on the very first call, so only MY_F0001's first attempt gets error -3.
        if ((*calls)++ == 0) {
            return std::vector<nlohmann::json>{
                {{"event", "error"}, {"request_data", request.dump()}, {"error_code", "-3"}}};
        }
        store->set_matte(id, request.value("matte_id", ""));
        return std::vector<nlohmann::json>{{{"event", "matte_changed"}, {"content_id", id}, {"matte_id", "none"}}};
    });
    const auto handshakes = f.tv.handshakes().size();
    auto events = f.run(WorkerCommand::RemoveMattes{f.address, {"MY_F0001", "MY_F0002"}});
    EXPECT_EQ(event_names(events)[2], "MatteFinished");
    // More handshakes than before show that the retry opened a new connection. Event 2 being
    // MatteFinished shows that the failed first attempt added no event.
    EXPECT_GT(f.tv.handshakes().size(), handshakes);
    EXPECT_EQ(f.tv.store().find("MY_F0001")->matte_id, "none");

    // Both attempts fail: the job names both errors and stops.
    f.tv.faults().set_requests("art-error", {"change_matte"});
    auto failing = f.run(WorkerCommand::RemoveMattes{f.address, {"MY_F0002", "MY_F0001"}});
    EXPECT_EQ(event_names(failing), (Names{"MatteProgress", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(failing);
    EXPECT_EQ(failed.job, "Remove artwork matte");
    EXPECT_EQ(failed.message.rfind("MY_F0002: first attempt: ", 0), 0u) << failed.message;
    EXPECT_NE(failed.message.find("; retry on a fresh Art connection: "), std::string::npos);
}

TEST(SaveSettingsCommand, SavesAndHandsBackWhatWasSaved) {
    TvFixture f;
    f.connect();
    // Connecting has stored the token and the certificate pin; these are the values the save must
    // keep.
    const data::Settings paired = *data::load_settings(f.paths);
    std::vector<std::pair<bool, bool>> entries;
    // The worker is stopped before the startup hook is replaced and started again afterwards, so
    // the command runs with the recording hook.
    f.stop();
    f.options.sync_startup_entry = [&](bool enable, bool minimized) {
        entries.emplace_back(enable, minimized);
        return success();
    };
    f.start();
    // The window's copy is older than the pairing: it must not undo the token or the
    // pin, but the address is the one the user typed.
    data::Settings wanted = data::default_settings();
    wanted.theme = "dark";
    wanted.start_with_windows = true;
    wanted.tv_ip = "127.0.0.77";
    wanted.token = "stale";
    auto events = f.run(WorkerCommand::SaveSettings{wanted});
    ASSERT_EQ(event_names(events), (Names{"SettingsSaved"}));
    ASSERT_FALSE(only_event<WorkerEvent::SettingsSaved>(events).quiet);
    auto saved = only_event<WorkerEvent::SettingsSaved>(events).settings;
    EXPECT_EQ(saved.theme, "dark");
    EXPECT_EQ(saved.tv_ip, "127.0.0.77");
    // The stale token sent by the window is ignored and the paired one kept. The address, by
    // contrast, is taken from the window.
    EXPECT_EQ(saved.token, paired.token);
    EXPECT_EQ(saved.tv_cert_sha256, paired.tv_cert_sha256);
    EXPECT_EQ(*data::load_settings(f.paths), saved);
    // The hook is called once, with enable set from start_with_windows and minimized false.
    EXPECT_EQ(entries, (std::vector<std::pair<bool, bool>>{{true, false}}));
}

// The startup entry is synced before anything is written, so its failure leaves no settings file.
// The failure is reported with tv_lost false because the television is not involved.
TEST(SaveSettingsCommand, ARefusedStartupEntrySavesNothing) {
    TvFixture f;
    f.options.sync_startup_entry = [](bool, bool) -> Status { return Error("access denied"); };
    data::Settings wanted = data::default_settings();
    wanted.theme = "dark";
    auto events = f.run(WorkerCommand::SaveSettings{wanted});
    ASSERT_EQ(event_names(events), (Names{"JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Windows startup");
    EXPECT_EQ(failed.message, "access denied");
    EXPECT_FALSE(failed.tv_lost);
    EXPECT_FALSE(fs::exists(f.paths.settings_file));
}

// An item counts as removable when its content id starts with MY_F or its category starts with
// MY-C, with letter case mattering. MY_ and MY- alone are too short to match.
TEST(MyPhotosTest, PrefixesOfContentIdOrCategory) {
    struct Case {
        const char* id;
        const char* category;
        bool removable;
    };
    const Case cases[] = {
        {"MY_F0001", "MY-C0004", true},
        {"MY_F0001", "SAM", true},
        {"X-1", "MY-C0002", true},
        {"SAM-S01", "MY-C", true},
        {"MY_F", "", true},
        {"MY_", "MY-", false},
        {"my_f0001", "my-c0002", false},
        {"SAM-S01", "SAM-C0001", false},
    };
    for (const Case& c : cases) {
        tv::TvArtwork a;
        a.content_id = c.id;
        a.category_id = c.category;
        EXPECT_EQ(library::is_my_photos_item(a.content_id, a.category_id), c.removable) << c.id << " " << c.category;
    }
}

}  // namespace
}  // namespace easelry::worker
