// Two televisions that number their own artwork alike (MY_F0001, ...): what the
// program did on one of them never decides what it shows, marks or deletes on the other.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ownership.h"
#include "library/artwork_rows.h"
#include "library/image_codec.h"
#include "library/mirror_preview.h"
#include "library/signatures.h"
#include "support/temp_dir.h"
#include "worker/job_test_support.h"
#include "worker/tv_fixture.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using testing::event_names;
using testing::events_of;
using testing::only_event;
using testing::small_jpeg;
using testing::TvFixture;

std::size_t count_of(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// Television A got three pictures from the program; television B, at
// another address, holds five personal photos of its own under the same ids.
struct TwoTelevisions : TvFixture {
    fake_tv::ArtServer b{[this] {
        auto o = testing::art_server_options(testing::test_loopback_address(1));
        o.port = tv.port();  // the worker asks every television on one Art port
        return o;
    }()};
    fake_tv::D2dArtHandlers b_d2d{b};

    TwoTelevisions() {
        for (int i = 1; i <= 5; ++i) {
            auto photo = testing::art(fmt::format("MY_F{:04}", i));
            photo.image_bytes = small_jpeg(static_cast<std::uint8_t>(30 + 40 * i));
            b.store().add(photo);
        }
    }

    std::vector<library::ArtworkRow> rows_of(const WorkerEvent::TvArtworkLoaded& list) const {
        std::vector<library::ArtworkRow> rows;
        for (const auto& a : list.artworks) {
            const bool owned = std::find(list.owned.begin(), list.owned.end(), a.content_id) != list.owned.end();
            rows.push_back({a.content_id, a.category_id + "  |  " + a.image_date, a.content_id == list.current, owned});
        }
        return rows;
    }
};

TEST(TwoTelevisions, NothingDoneOnOneDecidesWhatIsMarkedOrDeletedOnTheOther) {
    TwoTelevisions f;
    easelry::testing::TempDir outside;
    std::vector<fs::path> sources;
    std::uint8_t shade = 90;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        sources.push_back(outside / name);
        easelry::testing::write_file(sources.back(), small_jpeg(shade += 20));
    }
    f.connect();
    fs::create_directories(f.collection("Lakes"));
    f.run(WorkerCommand::ImportFiles{"Lakes", sources});
    std::vector<fs::path> images;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) images.push_back(f.collection("Lakes") / name);
    auto uploaded = f.run(WorkerCommand::UploadImages{f.address, images, false, true});
    ASSERT_EQ(only_event<WorkerEvent::UploadFinished>(uploaded).done, 3u);
    ASSERT_EQ(only_event<WorkerEvent::TvArtworkLoaded>(uploaded).owned.size(), 3u);

    // Keep one upload on the television the rotation runs on.
    data::Settings settings = *data::load_settings(f.paths);
    settings.tv_retention = 1;
    f.run(WorkerCommand::SaveSettings{settings});

    auto connected = f.run(WorkerCommand::Connect{f.b.address()});
    ASSERT_EQ(events_of<WorkerEvent::Connected>(connected).size(), 1u);
    EXPECT_TRUE(only_event<WorkerEvent::Connected>(connected).different_tv);
    auto refreshed = f.run(WorkerCommand::RefreshTvArtwork{f.b.address()});
    const auto list = only_event<WorkerEvent::TvArtworkLoaded>(refreshed);
    auto rescanned = f.run(WorkerCommand::RescanLibrary{});
    auto rotated = f.run(WorkerCommand::RunRotationNow{});
    const std::string b_id = f.b.certificate_sha256();

    struct Row {
        const char* what;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"TV Art refresh asks B for its own thumbnails",
         [&] {
             EXPECT_EQ(list.tv_id, b_id);
             EXPECT_EQ(count_of(f.b.request_names(), "get_thumbnail_list"), 1u);
             std::size_t pictures = 0;
             for (const auto& report : events_of<WorkerEvent::ThumbnailsLoaded>(refreshed))
                 for (const auto& [id, path] : report.thumbnails) {
                     EXPECT_EQ(easelry::testing::read_file(path), f.b.store().find(id)->image_bytes) << id;
                     ++pictures;
                 }
             EXPECT_EQ(pictures, 5u);
         }},
        {"the OWNED mark", [&] { EXPECT_THAT(list.owned, ::testing::IsEmpty()); }},
        {"Collections \"On TV\"",
         [&] {
             for (const auto& image : only_event<WorkerEvent::LibraryLoaded>(rescanned).images)
                 EXPECT_FALSE(image.tv_content_id.has_value()) << image.relative_path;
         }},
        {"duplicate search",
         [&] {
             auto plan = library::find_duplicate_artworks(f.paths, b_id, f.rows_of(list));
             ASSERT_TRUE(plan) << plan.error().text;
             EXPECT_THAT(plan->delete_ids, ::testing::IsEmpty());
         }},
        {"mirror preview",
         [&] {
             std::vector<library::MirrorTvEntry> entries;
             for (const auto& a : list.artworks) entries.push_back({a.content_id, true, a.content_id == list.current});
             auto preview = library::mirror_preview(f.paths, b_id, {}, entries);
             ASSERT_TRUE(preview) << preview.error().text;
             EXPECT_EQ(preview->deletions.size(), 5u);
             EXPECT_EQ(preview->not_uploaded_deletions, 5u);
         }},
        {"rotation trimming",
         [&] {
             EXPECT_EQ(event_names(rotated).back(), "UploadFinished");
             EXPECT_EQ(count_of(f.b.request_names(), "delete_image_list"), 0u);
             EXPECT_EQ(f.b.store().list().size(), 6u);
             auto owned = data::load_ownership(f.paths);
             ASSERT_TRUE(owned);
             EXPECT_EQ(data::owned_on(*owned, f.tv_id()).size(), 3u);  // A's are A's, untouched
             EXPECT_EQ(data::owned_on(*owned, b_id).size(), 1u);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}

}  // namespace
}  // namespace easelry::worker
