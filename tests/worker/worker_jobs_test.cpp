// The jobs through the real worker: its dispatcher, session upkeep and event sink,
// against the fake television.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ownership.h"
#include "data/state.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "support/temp_dir.h"
#include "worker/job_test_support.h"
#include "worker/tv_fixture.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::event_names;
using testing::events_of;
using testing::only_event;
using Names = std::vector<std::string>;
using testing::TvFixture;

void write_jpeg(const fs::path& path, std::uint8_t shade) {
    library::Pixels pixels{.width = 32,
                           .height = 18,
                           .channels = 3,
                           .data = std::vector<std::uint8_t>(32 * 18 * 3, shade)};
    auto bytes = library::encode_pixels(pixels, library::ImageFormat::Jpeg);
    ASSERT_TRUE(bytes.ok());
    fs::create_directories(path.parent_path());
    easelry::testing::write_file(path, *bytes);
}

TEST(WorkerJobs, ImportThenUploadAndShowThenRotateOnTheFakeTelevision) {
    TvFixture f;
    f.connect();
    fs::create_directories(f.collection("Lakes"));
    easelry::testing::TempDir outside;
    write_jpeg(outside / "b.jpg", 40);
    write_jpeg(outside / "a.jpg", 80);

    auto imported = f.run(WorkerCommand::ImportFiles{"Lakes", {outside / "b.jpg", outside / "a.jpg"}});
    ASSERT_EQ(event_names(imported),
              (Names{"JobStarted", "ImportProgress", "ImportProgress", "JobFinished", "LibraryLoaded"}));
    EXPECT_EQ(events_of<WorkerEvent::JobFinished>(imported)[0].message, "Imported 2 image(s) into \"Lakes\"");

    const fs::path a = f.collection("Lakes") / "a.jpg";
    const fs::path b = f.collection("Lakes") / "b.jpg";
    auto uploaded = f.run(WorkerCommand::UploadImages{f.address, {b, a}, true, false});
    ASSERT_EQ(event_names(uploaded), (Names{"UploadProgress", "UploadProgress", "UploadFinished", "LibraryLoaded"}));
    const auto finished = events_of<WorkerEvent::UploadFinished>(uploaded)[0];
    EXPECT_EQ(finished.done, 2u);
    EXPECT_EQ(finished.total, 2u);
    ASSERT_TRUE(finished.last_displayed.has_value());
    EXPECT_EQ(*finished.last_displayed, f.tv.store().current());
    EXPECT_EQ(f.d2d.uploads().size(), 2u);
    auto owned = data::load_ownership(f.paths);
    ASSERT_TRUE(owned.ok());
    EXPECT_EQ(data::owned_on(*owned, f.tv_id()).at(*finished.last_displayed).source_path, "Lakes/a.jpg");

    // a.jpg was shown by the upload, so the rotation now takes b.jpg.
    auto rotated = f.run(WorkerCommand::RunRotationNow{});
    ASSERT_EQ(event_names(rotated), (Names{"JobStarted", "UploadFinished", "LibraryLoaded"}));
    EXPECT_EQ(events_of<WorkerEvent::JobStarted>(rotated)[0].activity, "Selected Lakes/b.jpg");
    const auto shown = events_of<WorkerEvent::UploadFinished>(rotated)[0].last_displayed;
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, f.tv.store().current());
    EXPECT_EQ(f.d2d.uploads().size(), 2u);  // the batch's upload of b.jpg is shown again
    // The reload carries the display to the window's rows.
    for (const auto& image : only_event<WorkerEvent::LibraryLoaded>(rotated).images) {
        SCOPED_TRACE(image.relative_path);
        EXPECT_EQ(image.display_count, 1u);
        EXPECT_NE(image.last_displayed, "Never");
    }
}

// Closing the program while the television holds back an answer: every wait of the
// worker is far longer than the test waits for its end, so it ends only because the
// transfer under way was dropped, while the fake still keeps the answer back.
TEST(WorkerJobs, ClosingWhileTheTelevisionStallsEndsTheWorkerWithoutWaitingOutItsTimeOut) {
    struct Case {
        std::string stalled;
        bool upload;
    };
    const Case cases[] = {{"get_thumbnail_list", false}, {"get_thumbnail", false}, {"send_image", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stalled);
        TvFixture f;
        constexpr std::chrono::minutes kLong{30};
        for (auto* wait :
             {&f.options.art.timeouts.receive, &f.options.art.timeouts.event_wait, &f.options.art.timeouts.request,
              &f.options.art.timeouts.connect_overall, &f.options.thumbnails.answer, &f.options.thumbnails.socket.io,
              &f.options.upload.timeouts.ready_to_use, &f.options.upload.timeouts.image_added,
              &f.options.upload.timeouts.socket.io})
            *wait = kLong;
        f.seed({testing::art("MY_F0001")});
        if (c.stalled == "get_thumbnail") f.tv.faults().add_request("art-error", "get_thumbnail_list");
        f.connect();
        const fs::path image = f.collection("Lakes") / "a.jpg";
        write_jpeg(image, 60);

        std::promise<void> asked;
        std::atomic<bool> once{false};
        f.on_request = [&](const std::string& line) {
            if (line == "Art " + c.stalled && !once.exchange(true)) asked.set_value();
        };
        f.tv.faults().add_request("art-stall", c.stalled);
        WorkerCommand command = WorkerCommand::RefreshTvArtwork{f.address};
        if (c.upload) command = WorkerCommand::UploadImages{f.address, {image}, false, false};
        ASSERT_TRUE(queue_command(*f.handle, std::move(command)).ok());
        ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

        std::shared_ptr<WorkerExit> exit = f.handle->exit;
        stop_worker(*f.handle);
        EXPECT_TRUE(exit->wait_for(testing::WorkerFixture::kExitWait));
    }
}

// An upload cut short leaves a pending record; the next connection names it only by
// the program's own upload: listed as a My Photos item at the prepared size and showing
// the source as the program prepared it. An upload refused before its transfer leaves
// no record at all, and another app's artwork that came meanwhile is never named.
TEST(WorkerJobs, AnUploadCutShortIsNamedOnlyByTheProgramsOwnArtwork) {
    struct Row {
        const char* what;
        // Leaves the upload of Lakes/a.jpg cut short and the worker ended; returns the
        // id of the artwork that came since.
        std::function<std::string(TvFixture&, const library::Pixels&)> arrange;
        bool named;
    };
    // What a program ended during the transfer left: the upload on record as pending.
    auto killed_during_transfer = [](TvFixture& f) {
        const fs::path image = f.collection("Lakes") / "a.jpg";
        data::Ownership ownership = data::default_ownership();
        ownership.pending.push_back(data::PendingUpload{.tv_id = f.tv_id(),
                                                        .source_path = "Lakes/a.jpg",
                                                        .source_fingerprint = *library::file_fingerprint(image),
                                                        .content_hash = *library::hash_file(image),
                                                        .started_at = "2026-06-10T12:00:00+02:00",
                                                        .inventory = std::vector<std::string>{}});
        f.write_ownership(ownership);
    };
    auto added = [](TvFixture& f, fake_tv::FakeArtwork artwork) {
        artwork.content_id = artwork.content_id.empty() ? f.tv.store().next_content_id() : artwork.content_id;
        f.tv.store().add(artwork);
        return artwork.content_id;
    };
    // Another app's copy of the photo, at the size it was taken.
    auto phone_photo = [](const library::Pixels& pixels) {
        auto photo = testing::art("");
        photo.image_bytes = testing::jpeg_of(pixels, 70);
        photo.width = 4032;
        photo.height = 3024;
        return photo;
    };
    const Row rows[] = {
        {"refused before the transfer, then a phone photo added",
         [&](TvFixture& f, const library::Pixels& pixels) {
             f.connect();
             f.tv.faults().add_request("art-error", "send_image");
             auto failed = f.run(WorkerCommand::UploadImages{f.address, {f.collection("Lakes") / "a.jpg"}});
             EXPECT_EQ(event_names(failed).back(), "JobFailed");
             auto stored = data::load_ownership(f.paths);
             EXPECT_TRUE(stored && stored->pending.empty());
             EXPECT_THAT(f.log_text(), ::testing::HasSubstr("The upload of Lakes/a.jpg stopped before the image was "
                                                            "sent: no pending record of it is kept"));
             f.stop();
             f.tv.faults().clear_all();
             return added(f, phone_photo(pixels));
         },
         false},
        {"one foreign phone photo added",
         [&](TvFixture& f, const library::Pixels& pixels) {
             killed_during_transfer(f);
             return added(f, phone_photo(pixels));
         },
         false},
        {"one foreign photo of the upload's size added",
         [&](TvFixture& f, const library::Pixels& pixels) {
             killed_during_transfer(f);
             auto photo = testing::art("");
             photo.image_bytes = testing::jpeg_of(testing::brighter(testing::cropped(pixels, 0.08), 6));
             return added(f, photo);
         },
         false},
        {"one store item added, of the upload's own picture",
         [&](TvFixture& f, const library::Pixels&) {
             killed_during_transfer(f);
             auto item = testing::art("SAM-S4632", "SAM-C0001");
             easelry::testing::TempDir prepared;
             item.image_bytes =
                 easelry::testing::read_file(*library::prepare_image(f.collection("Lakes") / "a.jpg", prepared.path()));
             return added(f, item);
         },
         false},
        {"the program's own upload that arrived before a kill",
         [&](TvFixture& f, const library::Pixels&) {
             f.connect();
             // The set keeps the image but never says so, and the recovery cannot read its list.
             f.tv.faults().set("d2d-no-image-added");
             f.on_request = [&f](const std::string& line) {
                 if (line == "Art send_image") f.tv.faults().add_request("art-error", "get_content_list");
             };
             auto failed = f.run(WorkerCommand::UploadImages{f.address, {f.collection("Lakes") / "a.jpg"}});
             EXPECT_EQ(event_names(failed).back(), "JobFailed");
             f.stop();
             f.on_request = nullptr;
             f.tv.faults().clear_all();
             const auto held = f.tv.store().list();
             return held.empty() ? std::string() : held.back().content_id;
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TvFixture f;
        f.options.upload.timeouts.image_added = std::chrono::seconds(2);
        const library::Pixels pixels = testing::photo_pixels(5, 1600, 1200);
        fs::create_directories(f.collection("Lakes"));
        easelry::testing::write_file(f.collection("Lakes") / "a.jpg", testing::jpeg_of(pixels));
        const std::string came = row.arrange(f, pixels);
        ASSERT_FALSE(came.empty());

        f.connect();
        auto owned = data::load_ownership(f.paths);
        ASSERT_TRUE(owned);
        EXPECT_THAT(owned->pending, ::testing::IsEmpty());
        const auto& here = data::owned_on(*owned, f.tv_id());
        if (row.named) {
            ASSERT_EQ(here.size(), 1u);
            EXPECT_EQ(here.begin()->first, came);
            EXPECT_EQ(here.begin()->second.source_path, "Lakes/a.jpg");
            EXPECT_THAT(f.log_text(),
                        ::testing::HasSubstr(
                            fmt::format("The upload of Lakes/a.jpg sent before the program stopped is {} on the TV",
                                        came)));
        } else {
            EXPECT_THAT(here, ::testing::IsEmpty());
            EXPECT_THAT(f.log_text(), ::testing::Not(::testing::HasSubstr(fmt::format("is {} on the TV", came))));
        }
        auto state = data::load_state(f.paths);
        ASSERT_TRUE(state);
        auto record = state->library.find("Lakes/a.jpg");
        EXPECT_EQ(record != state->library.end() ? data::content_id_on(record->second, f.tv_id()) : std::nullopt,
                  row.named ? std::optional<std::string>(came) : std::nullopt);
    }
}

}  // namespace
}  // namespace easelry::worker
