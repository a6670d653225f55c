// The upload, thumbnail and rotation jobs against the fake television, through the
// worker's own television: its Art session, uploads and thumbnail sockets.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/data_paths.h"
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "support/temp_dir.h"
#include "tv/art/art_mode_requests.h"
#include "tv/art_fixture.h"
#include "worker/cleanup_commands.h"
#include "worker/job_test_support.h"
#include "worker/rotation.h"
#include "worker/session_television.h"
#include "worker/thumbnail_refresh.h"
#include "worker/upload_job.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RecordingEvents;

using testing::small_jpeg;

// Builds upload options with every listed wait cut to a few seconds, so a wait that can never end
// fails the test within seconds. The fake television answers at once when it is working, so these
// limits are only reached on purpose.
tv::UploadOptions quick_upload() {
    tv::UploadOptions o;
    o.timeouts.ready_to_use = std::chrono::seconds(3);
    o.timeouts.image_added = std::chrono::seconds(3);
    o.timeouts.legacy_image_added = std::chrono::seconds(3);
    o.timeouts.websocket_image_added = std::chrono::seconds(3);
    // The three socket waits, in milliseconds, in the order the socket timeouts take them.
    o.timeouts.socket = {std::chrono::milliseconds(2000), std::chrono::milliseconds(3000),
                         std::chrono::milliseconds(2000)};
    return o;
}

// Builds thumbnail options with the same short limits: a few seconds for an answer and the same
// three socket waits as the uploads.
tv::ThumbnailTimeouts quick_thumbnails() {
    tv::ThumbnailTimeouts t;
    t.answer = std::chrono::seconds(3);
    t.socket = {std::chrono::milliseconds(2000), std::chrono::milliseconds(3000), std::chrono::milliseconds(2000)};
    return t;
}

// The worker's data on a temporary folder, its television pointed at `server`.
WorkerState worker_on(const fs::path& base, const fake_tv::ArtServer& server) {
    // Starts from the default settings, state and ownership, so each test changes only what it
    // needs. The data files live under `base`, which the fixture gives a temporary folder.
    WorkerState worker;
    worker.paths = data::DataPaths::under(base);
    worker.settings = data::default_settings();
    worker.state = data::default_state();
    worker.ownership = data::default_ownership();
    // The Art session connects to the port the fake server listens on.
    worker.options.art.port = server.port();
    worker.options.art.timeouts = easelry::testing::short_art_timeouts();
    // The device summary's REST probe goes to a closed port on the same address.
    worker.options.art.rest_port = 1;
    worker.options.upload = quick_upload();
    worker.options.thumbnails = quick_thumbnails();
    return worker;
}

// The worker's television, counting its new connections and its session checks.
class CountedTelevision final : public SessionTelevision {
public:
    using SessionTelevision::SessionTelevision;

    // Counts only sessions that opened successfully to an address other than the one already held.
    // A fresh session to the same address is not counted, so a count of 1 means the whole job ran
    // over one connection.
    int connects = 0;
    // Each upload checks its session first: the n-th check starts the n-th upload.
    int ensured = 0;
    // Called with the new value of `ensured` before the base check runs. A fault or a cancel set
    // here therefore applies to the requests of that same upload.
    std::function<void(int)> on_ensure;

    // Raises the count first and runs the hook before the base class checks or opens the session.
    // When the third check runs, `ensured` is 3 and the hook sees 3.
    Status ensure_session(const std::string& address) override {
        ++ensured;
        if (on_ensure) on_ensure(ensured);
        return SessionTelevision::ensure_session(address);
    }
    Status open_fresh_session(const std::string& address) override {
        // Read before the base call, because opening a session changes `address()`. Read after it,
        // the two addresses would always match.
        const bool open = this->address() == address;
        Status opened = SessionTelevision::open_fresh_session(address);
        // The Status is used as a truth value: only a successful open to a new address is counted.
        if (opened && !open) ++connects;
        return opened;
    }
};

// Each test gets a new fake television, a temporary data folder and a worker pointed at both. The
// helpers below read what the fake recorded: its requests, its stored artworks and the ownership
// kept for its certificate.
class JobsOnFakeTv : public ::testing::Test {
protected:
    // Runs after every member is initialised, so `env` already refers to `settings` when the
    // address and selection are set. `env.prepare` is replaced here because it was left empty in
    // the member initialiser.
    JobsOnFakeTv() {
        fs::create_directories(paths.collections_dir);
        settings.tv_ip = server.address();
        settings.selection = "sequential";
        // Preparation has its own tests; the small source stands in for its prepared JPEG.
        env.prepare = [](const fs::path& image, const fs::path&) -> Result<fs::path> { return image; };
    }

    // Writes a small JPEG at collections/folder/name and returns its path. The shade makes the
    // pictures differ from each other, for example 40, 80, 120 and 160 for four images.
    fs::path picture(const std::string& folder, const std::string& name, std::uint8_t shade) {
        fs::path p = paths.collections_dir / folder / name;
        fs::create_directories(p.parent_path());
        easelry::testing::write_file(p, small_jpeg(shade));
        return p;
    }
    // For each recorded request whose "request" field equals `name`, keeps its "content_id_list"
    // as JSON text, or the whole request when it has no list. Tests parse these texts back with
    // nlohmann::json.
    std::vector<std::string> requests_named(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& request : server.requests()) {
            if (request.value("request", "") != name) continue;
            found.push_back(request.contains("content_id_list") ? request["content_id_list"].dump() : request.dump());
        }
        return found;
    }
    // The library key of the artwork the television shows now.
    std::string shown_key() {
        // When the current artwork is not among this television's owned ones, returns a marker
        // with its content id. A failed comparison then shows which id was on screen.
        const std::string current = server.store().current();
        auto owned = owned_here().find(current);
        return owned == owned_here().end() ? "(not owned: " + current + ")" : owned->second.source_path;
    }
    // Puts n artworks that the program owns on the television, with ids MY_F0901 up to MY_F09nn
    // and upload times one day apart. The artwork with i = 1 is the oldest, so a retention limit
    // deletes MY_F0901 first.
    void own_old_artworks(int n) {
        for (int i = 1; i <= n; ++i) {
            std::string id = fmt::format("MY_F09{:02}", i);
            server.store().add(easelry::testing::artwork(id));
            owned_here()[id] = {.content_id = id, .uploaded_at = fmt::format("2026-01-{:02}T08:00:00+00:00", i)};
        }
    }
    // The uploads recorded on the fake television.
    data::OwnedArtworks& owned_here() { return ownership.televisions[server.certificate_sha256()]; }
    // Content ids in the order the fake store lists them.
    std::vector<std::string> tv_ids() {
        std::vector<std::string> ids;
        for (const auto& a : server.store().list()) ids.push_back(a.content_id);
        return ids;
    }

    // Members are initialised in declaration order. `dir` and `server` must come before `worker`,
    // which is built from both. The references below alias fields of `worker`, and `television`
    // and `env` come after everything they use.
    easelry::testing::TempDir dir;
    fake_tv::ArtServer server{fake_tv::ArtServer::Options{}};
    fake_tv::D2dArtHandlers d2d{server};
    WorkerState worker = worker_on(dir.path(), server);
    data::DataPaths& paths = worker.paths;
    data::Settings& settings = worker.settings;
    data::PersistentState& state = worker.state;
    data::Ownership& ownership = worker.ownership;
    // Holds the worker's open Art session. Tests check whether a job kept it or dropped it, and a
    // dropped session makes the next job reconnect.
    std::optional<tv::ArtSession>& slot = worker.session;
    CountedTelevision television{worker};
    RecordingEvents events;
    testing::FakeWorkerClock clock;
    // Handed to the jobs by pointer; setting it asks a running batch to stop after its current
    // item.
    std::atomic<bool> cancel{false};
    // Filled in by a rotation whose display could not be confirmed, so that a later rotation can
    // select it again instead of uploading it again.
    std::optional<PendingRotationDisplay> pending;
    JobEnv env{.paths = paths,
               .settings = settings,
               .state = state,
               .ownership = ownership,
               .television = television,
               .events = events.context,
               .clock = clock,
               .cancel = &cancel,
               .reload_library = [this] { events.library_reloaded(); },
               .prepare = {},
               .pending_rotation = &pending};
};

// Builds a batch upload command. `show_last` is always false here, and `refresh` asks for a
// thumbnail refresh after a successful batch.
WorkerCommand::UploadImages batch(const std::string& address, std::vector<fs::path> images, bool refresh = false) {
    return {.address = address, .images = std::move(images), .show_last = false, .refresh_after = refresh};
}

TEST_F(JobsOnFakeTv, ABatchOfFourFailingAtImageThree) {
    std::vector<fs::path> images;
    for (int i = 1; i <= 4; ++i) images.push_back(picture("Lakes", fmt::format("img{}.jpg", i), 40 * i));
    // The fault is armed only at the third session check, so images one and two go through and
    // only the third "send_image" gets the error.
    television.on_ensure = [this](int n) {
        if (n == 3) server.faults().add_request("art-error", "send_image");
    };
    run_upload_images(env, batch(server.address(), images, true));

    // Seven lines: progress and confirming for images one and two (four lines), progress for image
    // three, the failure, and the reload.
    ASSERT_EQ(events.lines.size(), 7u);
    EXPECT_EQ(events.lines[1], "UploadConfirming Lakes/" + images[0].filename().string());
    EXPECT_THAT(events.lines[5], HasSubstr("JobFailed Batch upload: Lakes/" + images[2].filename().string() + ": "));
    EXPECT_THAT(events.lines[5], HasSubstr("[tv]"));
    EXPECT_EQ(events.lines[6], "LibraryLoaded");
    EXPECT_FALSE(events.has_line_starting("UploadFinished"));
    // Both finished uploads are kept in memory, saved to disk, and present on the television, even
    // though the batch failed.
    EXPECT_EQ(owned_here().size(), 2u);
    EXPECT_EQ(data::owned_on(*data::load_ownership(paths), server.certificate_sha256()).size(), 2u);
    EXPECT_EQ(tv_ids().size(), 2u);
    EXPECT_FALSE(slot.has_value());                             // the next job reconnects
    EXPECT_FALSE(events.has_line_starting("TvArtworkLoaded"));  // no refresh after a failure
}

// A set that stops answering once it took image two: every wait but the one for
// "image_added" is far longer than the test runs, so the batch ends on that item only by
// that one time-out, reconnects to nothing and sends nothing more. The pending record
// of image two stays for the next connection to name.
TEST_F(JobsOnFakeTv, ABatchToASetThatStopsAnsweringEndsOnThatItemWithoutReconnecting) {
    // Every wait listed is set far beyond the length of the test. Only a stall on "image_added"
    // can then end the batch, and the expected message shows that this two-second limit was the
    // one reached.
    constexpr std::chrono::minutes kLong{30};
    auto& art = worker.options.art.timeouts;
    auto& upload = worker.options.upload.timeouts;
    for (auto* wait : {&art.connect, &art.receive, &art.send, &art.event_wait, &art.connect_overall, &art.request,
                       &upload.ready_to_use, &upload.socket.io, &upload.recovery})
        *wait = kLong;
    upload.image_added = std::chrono::seconds(2);
    std::vector<fs::path> images;
    for (int i = 1; i <= 3; ++i) images.push_back(picture("Lakes", fmt::format("img{}.jpg", i), 40 * i));
    // -1 until the second upload begins. Then it records how many connections the fake had
    // accepted, and the same count at the end shows that no reconnection was tried.
    int connections = -1;
    television.on_ensure = [&](int n) {
        if (n != 2) return;
        // From here on the fake stops answering after it receives an image, so image two is
        // received but never confirmed.
        server.faults().set("d2d-stall-after-image");
        connections = server.connections_accepted();
    };
    run_upload_images(env, batch(server.address(), images, true));

    EXPECT_THAT(
        events.lines,
        ElementsAre("UploadProgress img1.jpg 0/3", "UploadConfirming Lakes/img1.jpg", "UploadProgress img2.jpg 1/3",
                    "UploadConfirming Lakes/img2.jpg",
                    "JobFailed Batch upload: Lakes/img2.jpg: Art API 4.3.4.0 D2D upload: the TV stopped answering "
                    "during the upload (nothing came in 2 s) [tv]",
                    "LibraryLoaded"));
    // Image two reached the fake over D2D and by its "send_image" request, yet it is not owned:
    // only its pending record stays.
    EXPECT_EQ(d2d.uploads().size(), 2u);
    EXPECT_EQ(requests_named("send_image").size(), 2u);
    EXPECT_EQ(server.connections_accepted(), connections);
    EXPECT_FALSE(slot.has_value());
    ASSERT_EQ(ownership.pending.size(), 1u);
    EXPECT_EQ(ownership.pending[0].source_path, "Lakes/img2.jpg");
    EXPECT_EQ(owned_here().size(), 1u);
}

TEST_F(JobsOnFakeTv, ACancelDuringImageTwoCompletesTwoOfFour) {
    std::vector<fs::path> images;
    for (int i = 1; i <= 4; ++i) images.push_back(picture("Lakes", fmt::format("img{}.jpg", i), 40 * i));
    // The cancel is set when image two starts, so image two still finishes and the batch stops
    // before image three: 2 of 4.
    television.on_ensure = [this](int n) {
        if (n == 2) cancel.store(true);
    };
    run_upload_images(env, batch(server.address(), images, true));
    EXPECT_THAT(events.lines, ElementsAre("UploadProgress img1.jpg 0/4", "UploadConfirming Lakes/img1.jpg",
                                          "UploadProgress img2.jpg 1/4", "UploadConfirming Lakes/img2.jpg",
                                          "UploadFinished - 2/4", "LibraryLoaded"));
    EXPECT_EQ(tv_ids().size(), 2u);
    // The whole batch used one connection.
    EXPECT_EQ(television.connects, 1);
}

TEST_F(JobsOnFakeTv, TwentyThreeMissingThumbnailsComeAsTenTenAndThree) {
    // Twenty-three artworks with distinct bytes and ids MY_F0001 to MY_F0023. None has a cached
    // thumbnail yet.
    for (int i = 1; i <= 23; ++i) {
        auto artwork = easelry::testing::artwork(fmt::format("MY_F{:04}", i));
        artwork.image_bytes = small_jpeg(static_cast<std::uint8_t>(i * 10));
        server.store().add(artwork);
    }
    ASSERT_TRUE(refresh_tv_thumbnails(env, server.address()).ok());
    auto lists = requests_named("get_thumbnail_list");
    // The thumbnail lists hold at most ten ids each: 23 gives 10, 10 and 3. Each
    // "ThumbnailsLoaded" line shows the batch size and the running total.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(lists[0]).size(), 10u);
    EXPECT_EQ(nlohmann::json::parse(lists[1]).size(), 10u);
    EXPECT_EQ(nlohmann::json::parse(lists[2]).size(), 3u);
    EXPECT_THAT(events.lines, ElementsAre("TvArtworkLoaded 23", "ThumbnailsLoaded +10 10/23",
                                          "ThumbnailsLoaded +10 20/23", "ThumbnailsLoaded +3 23/23"));
    // The last thumbnail reported is the last id, and the file written for it holds exactly the
    // bytes the fake stored.
    const auto& [id, path] = events.thumbnail_reports.back().thumbnails.back();
    EXPECT_EQ(id, "MY_F0023");
    EXPECT_TRUE(easelry::testing::read_file(path) == server.store().find("MY_F0023")->image_bytes);

    // A second refresh finds them all cached and asks for nothing.
    events.lines.clear();
    ASSERT_TRUE(refresh_tv_thumbnails(env, server.address()).ok());
    EXPECT_THAT(events.lines, ElementsAre("TvArtworkLoaded 23", "ThumbnailsLoaded +23 23/23"));
    // Still three: the second refresh sent no new list request.
    EXPECT_EQ(requests_named("get_thumbnail_list").size(), 3u);
}

TEST_F(JobsOnFakeTv, ASetThatRefusesTheListGetsEachThumbnailSinglyOverOneConnection) {
    // The ids are added in reverse order, 23 down to 1. The expected order is the current artwork
    // first and then the rest in ascending id order, so the order the store holds them in does not
    // decide it.
    std::vector<std::string> expected{"MY_F0017"};  // the one shown now comes first, as on the TV Art page
    for (int i = 23; i >= 1; --i) {
        auto artwork = easelry::testing::artwork(fmt::format("MY_F{:04}", i));
        artwork.image_bytes = small_jpeg(static_cast<std::uint8_t>(i * 10));
        server.store().add(artwork);
    }
    for (int i = 1; i <= 23; ++i)
        if (i != 17) expected.push_back(fmt::format("MY_F{:04}", i));
    server.store().set_current("MY_F0017");
    // Only the first "get_thumbnail_list" fails. The refresh then asks for each thumbnail with
    // "get_thumbnail" over the same session, and still reports progress in steps of ten.
    server.faults().add_request("art-error", "get_thumbnail_list");
    ASSERT_TRUE(refresh_tv_thumbnails(env, server.address()).ok());

    EXPECT_EQ(television.connects, 1);
    EXPECT_EQ(requests_named("get_thumbnail_list").size(), 1u);
    std::vector<std::string> singles;
    for (const auto& request : requests_named("get_thumbnail"))
        singles.push_back(nlohmann::json::parse(request).value("content_id", ""));
    EXPECT_EQ(singles, expected);
    EXPECT_THAT(events.lines, ElementsAre("TvArtworkLoaded 23", "ThumbnailsLoaded +10 10/23",
                                          "ThumbnailsLoaded +10 20/23", "ThumbnailsLoaded +3 23/23"));
    const auto& [id, path] = events.thumbnail_reports.back().thumbnails.back();
    EXPECT_TRUE(easelry::testing::read_file(path) == server.store().find(id)->image_bytes);
}

TEST_F(JobsOnFakeTv, SequentialRotationShowsAThenBThenCThenANewCycle) {
    // Written in the order B, a, c. The expected order shown is a, B, c, which is not byte order,
    // where "B" would sort before "a".
    picture("Art", "B.jpg", 10);
    picture("Art", "a.jpg", 20);
    picture("Art", "c.jpg", 30);
    const std::uint64_t cycle = state.cycle;
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        // Each rotation moves the fake clock on by one minute before it runs.
        clock.advance(std::chrono::minutes(1));
        run_rotation(env);
        ASSERT_EQ(events.last_outcome(), fmt::format("UploadFinished {} 1/1", server.store().current()));
        ASSERT_EQ(events.lines.back(), "LibraryLoaded");
        shown.push_back(shown_key());
    }
    EXPECT_THAT(shown, ElementsAre("Art/a.jpg", "Art/B.jpg", "Art/c.jpg", "Art/a.jpg"));
    // The fourth rotation starts a new cycle and shows a.jpg again from the artwork already on the
    // television, so only three images were uploaded.
    EXPECT_EQ(state.cycle, cycle + 1);
    EXPECT_EQ(d2d.uploads().size(), 3u);  // a.jpg is shown again from what the TV holds
    EXPECT_EQ(state.current_tv_content_id, server.store().current());
}

TEST_F(JobsOnFakeTv, RetentionZeroKeepsOnlyTheNewestUpload) {
    // Retention 0 keeps none of the older uploads: the three old ones are deleted and only the new
    // one stays.
    settings.tv_retention = 0;
    picture("Art", "a.jpg", 20);
    own_old_artworks(3);
    // This artwork has no ownership record, so the retention rule never counts it or deletes it.
    server.store().add(easelry::testing::artwork("SAM-S0001"));  // not the program's: never deleted
    run_rotation(env);
    ASSERT_EQ(owned_here().size(), 1u);
    const std::string newest = owned_here().begin()->first;
    EXPECT_EQ(newest, server.store().current());
    EXPECT_THAT(tv_ids(), ElementsAre("SAM-S0001", newest));
    // One "delete_image_list" request for each deleted artwork.
    EXPECT_EQ(requests_named("delete_image_list").size(), 3u);
}

TEST_F(JobsOnFakeTv, TwelveUploadsWithRetentionTenDeleteTheTwoOldest) {
    // Eleven old uploads plus the new one make twelve. Keeping ten means the two oldest, MY_F0901
    // and MY_F0902, are deleted, one per request, oldest first.
    settings.tv_retention = 10;
    picture("Art", "a.jpg", 20);
    own_old_artworks(11);
    run_rotation(env);
    EXPECT_THAT(requests_named("delete_image_list"),
                ElementsAre(R"([{"content_id":"MY_F0901"}])", R"([{"content_id":"MY_F0902"}])"));
    EXPECT_EQ(owned_here().size(), 10u);
    EXPECT_EQ(owned_here().count("MY_F0901") + owned_here().count("MY_F0902"), 0u);
    EXPECT_EQ(tv_ids().size(), 10u);
    // The trimmed ownership is also what was saved to disk.
    EXPECT_EQ(data::owned_on(*data::load_ownership(paths), server.certificate_sha256()).size(), 10u);
}

TEST_F(JobsOnFakeTv, AnUnverifiedRotationIsSelectedAgainWithoutASecondUpload) {
    picture("Art", "a.jpg", 20);
    // With this fault set to -1 the first rotation cannot confirm its display and fails, but
    // leaves a pending record.
    server.faults().set_number("art-display-lag", -1);
    run_rotation(env);
    EXPECT_THAT(events.last_outcome(), HasSubstr("JobFailed Automatic rotation: "));
    EXPECT_EQ(d2d.uploads().size(), 1u);
    ASSERT_TRUE(pending.has_value());

    server.faults().set_number("art-display-lag", 0);
    clock.advance(std::chrono::minutes(1));
    // One minute after the failure the rotation still waits and sends nothing: the two
    // "select_image" requests both came from the first try.
    run_rotation(env);                                     // within the back-off: nothing
    EXPECT_EQ(requests_named("select_image").size(), 2u);  // the first try selected twice
    // Three minutes after the failure the pending artwork is selected again. It succeeds with no
    // second upload.
    clock.advance(std::chrono::minutes(2));
    run_rotation(env);
    EXPECT_EQ(events.last_outcome(), fmt::format("UploadFinished {} 1/1", server.store().current()));
    EXPECT_EQ(d2d.uploads().size(), 1u);
    EXPECT_EQ(shown_key(), "Art/a.jpg");
    EXPECT_TRUE(state.last_rotation.has_value());
}

// A file that turned out not to decode when its upload was prepared is the file's
// fault: the batch upload, mirror and rotation skip it and name it within its
// collection, and the Art session stays open.
TEST_F(JobsOnFakeTv, AFileThatCannotBeDecodedIsSkippedAndNamedWhileTheSessionStays) {
    // A plain 64 by 36 picture. Its JPEG and PNG encodings are good files that the scan accepts.
    const library::Pixels pixels{.width = 64,
                                 .height = 36,
                                 .channels = 3,
                                 .data = std::vector<std::uint8_t>(64 * 36 * 3, 90)};
    const std::string jpeg = *library::encode_pixels(pixels, library::ImageFormat::Jpeg);
    struct Broken {
        std::string file;
        std::string good_bytes;  // what the scan saw
        std::string broken_bytes;
    };
    // The JPEG is broken by cutting it to half its length, and the PNG by replacing it with text.
    const std::vector<Broken> kinds = {
        {"a.jpg", jpeg, jpeg.substr(0, jpeg.size() / 2)},
        {"a.png", *library::encode_pixels(pixels, library::ImageFormat::Png), "just some text"},
    };
    // One owned artwork, MY_F0901, gives the mirror job something it could delete.
    own_old_artworks(1);
    for (const auto& kind : kinds) {
        // Each of the two kinds is run through four jobs. "rotation of it alone" has no good image
        // beside the broken one.
        for (const std::string job : {"batch upload", "mirror", "rotation", "rotation of it alone"}) {
            SCOPED_TRACE(kind.file + " " + job);
            // The collections folder and manifest are removed at each round, so no image or record
            // from an earlier round takes part.
            fs::remove_all(paths.collections_dir);
            fs::remove(paths.collections_file);
            const fs::path broken = paths.collections_dir / "Lakes" / kind.file;
            easelry::testing::write_file(broken, kind.good_bytes);
            const fs::path good = job == "rotation of it alone" ? fs::path() : picture("Lakes", "b.jpg", 60);
            // The good bytes are on disk when the job scans. The hook writes the broken bytes only
            // when the broken file is prepared, and then calls the real preparation, so decoding
            // fails at that step. Every other image is passed through unchanged.
            env.prepare = [&](const fs::path& image, const fs::path& cache) -> Result<fs::path> {
                if (image != broken) return image;
                easelry::testing::write_file(broken, kind.broken_bytes);
                return library::prepare_image(image, cache);
            };
            // Opens the session before the job and notes the connect count, so the checks at the
            // end show the job neither dropped the session nor opened a new one.
            ASSERT_TRUE(television.ensure_session(server.address()).ok());
            const int connects = television.connects;
            events.lines.clear();

            if (job == "batch upload") {
                run_upload_images(env, batch(server.address(), {broken, good}));
            } else if (job == "mirror") {
                run_mirror_collections(env, WorkerCommand::MirrorCollections{server.address(),
                                                                             {broken, good},
                                                                             {"MY_F0901"},
                                                                             0,
                                                                             server.certificate_sha256()});
            } else {
                clock.advance(std::chrono::minutes(1));
                run_rotation(env);
            }
            // Takes the cause from the skip line that names the broken file: the text after its
            // first ": ".
            std::string cause;
            for (const auto& line : events.lines)
                if (line.rfind("UploadSkipped Lakes/" + kind.file + ": ", 0) == 0)
                    cause = line.substr(line.find(": ") + 2);
            ASSERT_FALSE(cause.empty()) << ::testing::PrintToString(events.lines);
            // No line carries the "[tv]" tag, and no line shows the temporary folder's absolute
            // path.
            for (const auto& line : events.lines) {
                EXPECT_EQ(line.find("[tv]"), std::string::npos) << line;
                EXPECT_EQ(line.find(dir.path().string()), std::string::npos) << line;
            }
            if (job == "batch upload") {
                EXPECT_THAT(events.lines,
                            ::testing::ElementsAre("UploadProgress " + kind.file + " 0/2",
                                                   "UploadSkipped Lakes/" + kind.file + ": " + cause,
                                                   "UploadProgress b.jpg 1/2", "UploadConfirming Lakes/b.jpg",
                                                   "UploadFinished - 1/2 skipped Lakes/" + kind.file, "LibraryLoaded"));
            } else if (job == "mirror") {
                // Every upload came before any deletion, so none was made.
                EXPECT_EQ(events.lines.back(),
                          fmt::format("JobFailed Mirror folder: Lakes/{}: {}. Uploaded 1 of 2; no TV artwork was "
                                      "deleted",
                                      kind.file, cause));
                EXPECT_THAT(tv_ids(), ::testing::Contains("MY_F0901"));
            } else if (job == "rotation of it alone") {
                EXPECT_EQ(events.lines.back(),
                          fmt::format("JobFailed Automatic rotation: Lakes/{}: {}", kind.file, cause));
            } else {
                EXPECT_EQ(events.last_outcome(),
                          fmt::format("UploadFinished {} 1/1 skipped Lakes/{}", server.store().current(), kind.file));
                EXPECT_EQ(events.lines.back(), "LibraryLoaded");
                EXPECT_EQ(shown_key(), "Lakes/b.jpg");
            }
            EXPECT_TRUE(slot.has_value());
            EXPECT_EQ(television.connects, connects);
        }
    }
}

}  // namespace
}  // namespace easelry::worker
