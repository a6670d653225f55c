// The jobs through the real worker: its dispatcher, session upkeep and event sink,
// against the fake television.
#include <filesystem>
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

}  // namespace
}  // namespace easelry::worker
