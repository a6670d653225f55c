// The jobs through the real worker: its dispatcher, session upkeep and event sink,
// against the fake television.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ownership.h"
#include "library/image_codec.h"
#include "support/temp_dir.h"
#include "worker/tv_fixture.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::event_names;
using testing::events_of;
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
    ASSERT_EQ(event_names(rotated), (Names{"JobStarted", "UploadFinished"}));
    EXPECT_EQ(events_of<WorkerEvent::JobStarted>(rotated)[0].activity, "Selected Lakes/b.jpg");
    const auto shown = events_of<WorkerEvent::UploadFinished>(rotated)[0].last_displayed;
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, f.tv.store().current());
    EXPECT_EQ(f.d2d.uploads().size(), 2u);  // the batch's upload of b.jpg is shown again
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
        ASSERT_TRUE(send_worker_command(*f.handle, std::move(command)).ok());
        ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

        std::shared_ptr<WorkerExit> exit = f.handle->exit;
        stop_worker(*f.handle);
        EXPECT_TRUE(exit->wait_for(testing::WorkerFixture::kExitWait));
    }
}

}  // namespace
}  // namespace easelry::worker
