// The jobs through the real worker: its dispatcher, session upkeep and event sink,
// against the fake television.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ownership.h"
#include "data/state.h"
#include "fake_tv/set_thumbnail.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "library/picture_kinds.h"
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
    ASSERT_EQ(event_names(uploaded), (Names{"UploadProgress", "UploadConfirming", "UploadProgress", "UploadConfirming",
                                            "UploadFinished", "LibraryLoaded"}));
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

// What a program ended during the transfer of Lakes/a.jpg left: the upload on record
// as pending, sent with `image_date`.
void write_pending_upload(TvFixture& f, const std::string& image_date) {
    const fs::path image = f.collection("Lakes") / "a.jpg";
    data::Ownership ownership = data::default_ownership();
    ownership.pending.push_back(data::PendingUpload{.tv_id = f.tv_id(),
                                                    .source_path = "Lakes/a.jpg",
                                                    .source_fingerprint = *library::file_fingerprint(image),
                                                    .content_hash = *library::hash_file(image),
                                                    .started_at = "2026-06-10T12:00:00+02:00",
                                                    .image_date = image_date,
                                                    .inventory = std::vector<std::string>{}});
    f.write_ownership(ownership);
}

// An upload cut short leaves a pending record; the next connection names it only by
// the program's own upload: listed as a My Photos item at the prepared size with the
// date it was sent with, and a picture that passes the duplicate search's test. An
// upload refused before its transfer leaves no record at all, and another app's
// artwork that came meanwhile is never named.
TEST(WorkerJobs, AnUploadCutShortIsNamedOnlyByTheProgramsOwnArtwork) {
    constexpr const char* kSentDate = "2026:06:10 12:00:00";  // the fixture's clock
    struct Row {
        const char* what;
        // Leaves the upload of Lakes/a.jpg cut short and the worker ended; returns the
        // id of the artwork that came since.
        std::function<std::string(TvFixture&, const library::Pixels&)> arrange;
        bool named;
    };
    // What a program ended during the transfer left: the upload on record as pending.
    auto killed_during_transfer = [](TvFixture& f) { write_pending_upload(f, kSentDate); };
    auto added = [](TvFixture& f, fake_tv::FakeArtwork artwork) {
        artwork.content_id = artwork.content_id.empty() ? f.tv.store().next_content_id() : artwork.content_id;
        f.tv.store().add(artwork);
        return artwork.content_id;
    };
    // Another app's copy of the photo, at the size it was taken, sent in the same second.
    auto phone_photo = [](const library::Pixels& pixels) {
        auto photo = testing::art("");
        photo.image_bytes = testing::jpeg_of(pixels, 70);
        photo.width = 4032;
        photo.height = 3024;
        photo.image_date = kSentDate;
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
        {"one foreign photo of the upload's size added, of another date",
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
             item.image_date = kSentDate;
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
                            fmt::format("The upload of Lakes/a.jpg that the TV had not confirmed is {} on the TV",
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

// An artwork the television did not announce is taken for the program's upload only by
// the date the program sent with it, on each road: the recovery when "image_added"
// never comes, a pending record at the next connection, an earlier version's record.
// The set hands out its own scaled, re-encoded thumbnail of an upload, as a real set
// does. What stays unmatched is told to the window and never deleted: a rotation that
// keeps one upload deletes only what was named.
TEST(WorkerJobs, AnArtworkTheTvDidNotAnnounceIsTheUploadOnlyByTheDateItWasSentWith) {
    // The upload of Lakes/a.jpg, as the fake set keeps it and as the program prepared it.
    struct Photo {
        library::Pixels pixels;
        std::string prepared;
    };
    struct Row {
        const char* what;
        // Leaves Lakes/a.jpg's upload unconfirmed (or an earlier record of it) and
        // returns the id of the artwork on the set that might be taken for it.
        std::function<std::string(TvFixture&, const Photo&)> arrange;
        bool named;
        // What the next connection tells the window (WorkerEvent::UploadsMatched).
        bool told_named;
        std::uint64_t unmatched;
        // The picture of Lakes/a.jpg; a photo when none.
        std::function<library::Pixels()> picture = {};
    };
    constexpr const char* kSent = "2026:06:10 12:00:00";  // the fixture's clock
    // An earlier version's record of MY_F0001 from Lakes/a.jpg, written at 12:00:30.
    auto earlier_record = [](TvFixture& f) {
        data::Ownership earlier = data::default_ownership();
        earlier.legacy_items["MY_F0001"] =
            data::OwnedArtwork{.content_id = "MY_F0001",
                               .source_path = "Lakes/a.jpg",
                               .content_hash = *library::hash_file(f.collection("Lakes") / "a.jpg"),
                               .uploaded_at = "2026-06-10T12:00:30.250+02:00"};
        f.write_ownership(earlier);
    };
    // The set's artwork: listed at 3840 x 2160 with `image_date`, handing out its own
    // thumbnail of `bytes`.
    auto on_set = [](TvFixture& f, std::string id, const std::string& image_date, const std::string& bytes) {
        auto artwork = testing::art(id.empty() ? f.tv.store().next_content_id() : std::move(id));
        artwork.image_date = image_date;
        artwork.image_bytes = bytes;
        artwork.thumbnail = fake_tv::set_thumbnail_of(bytes).value_or(bytes);
        f.tv.store().add(artwork);
        return artwork.content_id;
    };
    // Calls `change` with the uploads the fake received, at the first listing after a
    // send: the listing the recovery reads.
    auto at_listing_after_send = [](TvFixture& f, std::function<void(const std::vector<fake_tv::FakeUpload>&)> change) {
        auto sent = std::make_shared<std::atomic<bool>>(false);
        f.on_request = [&f, sent, change = std::move(change)](const std::string& line) {
            if (line == "Art send_image") *sent = true;
            if (line != "Art get_content_list" || !sent->exchange(false)) return;
            const auto uploads = f.d2d.uploads();
            if (!uploads.empty()) change(uploads);
        };
    };
    auto upload_a = [](TvFixture& f) {
        return f.run(WorkerCommand::UploadImages{f.address, {f.collection("Lakes") / "a.jpg"}});
    };
    // Another app's edit of the photo: a little brighter, its sides cut.
    auto look_alike = [](const Photo& photo) {
        return testing::jpeg_of(testing::brighter(testing::cropped(photo.pixels, 0.08), 6));
    };
    // The recovery of an upload sent at 12:00:05 whose "image_added" never came: the set
    // lists it with `listed` as its date (as it lists the sent date when empty), or,
    // with `other`, holds instead another app's artwork of that date at 3840 x 2160.
    auto recovered_at_5 = [&](std::string listed, bool other) {
        return [=](TvFixture& f, const Photo& photo) {
            f.clock->set_local_time(2026, 6, 10, 12, 0, 5);
            f.connect();
            f.tv.faults().set("d2d-no-image-added");
            at_listing_after_send(f, [&](const std::vector<fake_tv::FakeUpload>& uploads) {
                auto held = f.tv.store().find(uploads.back().content_id);
                if (!held) return;
                if (other) {
                    f.tv.store().remove(held->content_id);
                    held->content_id = f.tv.store().next_content_id();
                    held->image_bytes = look_alike(photo);
                    held->thumbnail = fake_tv::set_thumbnail_of(held->image_bytes).value_or("");
                }
                if (!listed.empty()) held->image_date = listed;
                f.tv.store().add(*held);
            });
            auto uploaded = upload_a(f);
            f.on_request = nullptr;
            f.tv.faults().clear_all();
            if (other) {
                EXPECT_EQ(event_names(uploaded).back(), "JobFailed");
                auto stored = data::load_ownership(f.paths);
                EXPECT_TRUE(stored && stored->pending.size() == 1u);  // for the next connection
                const auto held = f.tv.store().list();
                return held.empty() ? std::string() : held.back().content_id;
            }
            EXPECT_EQ(event_names(uploaded),
                      (Names{"UploadProgress", "UploadConfirming", "UploadFinished", "LibraryLoaded"}));
            EXPECT_EQ(f.d2d.uploads().back().image_date, "2026:06:10 12:00:05");
            return f.d2d.uploads().back().content_id;
        };
    };
    // A pending upload sent at 12:00:05, and the set's artwork listed with `listed`.
    auto pending_at_5 = [&](std::string listed, bool other) {
        return [=](TvFixture& f, const Photo& photo) {
            write_pending_upload(f, "2026:06:10 12:00:05");
            return on_set(f, "", listed, other ? look_alike(photo) : photo.prepared);
        };
    };
    auto finely_textured = [] { return library::fixtures::foliage_pixels(3, 1600, 1200); };
    auto soft_gradient = [] { return library::fixtures::soft_gradient_pixels(10, 150, 0, true, 1600, 1200); };
    const Row rows[] = {
        {"the recovery finds only another app's 4032 x 3024 photo, added in the same second",
         [&](TvFixture& f, const Photo& photo) {
             f.connect();
             f.tv.faults().set("d2d-no-image-added");
             // While the recovery reads the list, the upload is gone and the photo came.
             at_listing_after_send(f, [&](const std::vector<fake_tv::FakeUpload>& uploads) {
                 for (const auto& upload : uploads) f.tv.store().remove(upload.content_id);
                 auto phone = testing::art(f.tv.store().next_content_id());
                 phone.image_bytes = testing::jpeg_of(photo.pixels, 70);
                 phone.width = 4032;
                 phone.height = 3024;
                 phone.image_date = uploads.back().image_date;
                 f.tv.store().add(phone);
             });
             auto failed = upload_a(f);
             f.on_request = nullptr;
             const auto failures = events_of<WorkerEvent::JobFailed>(failed);
             EXPECT_EQ(failures.size(), 1u) << ::testing::PrintToString(event_names(failed));
             if (!failures.empty()) {
                 EXPECT_THAT(failures[0].message,
                             ::testing::EndsWith(": the TV did not confirm the upload, and no new artwork on it is "
                                                 "this upload"));
             }
             EXPECT_FALSE(events_of<WorkerEvent::UploadConfirming>(failed).empty());
             auto stored = data::load_ownership(f.paths);
             EXPECT_TRUE(stored && data::owned_on(*stored, f.tv_id()).empty());
             EXPECT_TRUE(stored && stored->pending.size() == 1u);  // for the next connection
             f.tv.faults().clear_all();
             const auto held = f.tv.store().list();
             EXPECT_EQ(held.size(), 1u);
             return held.empty() || held.front().width != 4032 ? std::string() : held.front().content_id;
         },
         false, false, 1},
        {"the recovery finds the program's upload, its thumbnail scaled by the set",
         [&](TvFixture& f, const Photo&) {
             f.connect();
             f.tv.faults().set("d2d-no-image-added");
             auto uploaded = upload_a(f);
             f.tv.faults().clear_all();
             EXPECT_EQ(event_names(uploaded),
                       (Names{"UploadProgress", "UploadConfirming", "UploadFinished", "LibraryLoaded"}));
             const std::string id = f.d2d.uploads().back().content_id;
             const auto held = f.tv.store().find(id);
             EXPECT_TRUE(held && !held->thumbnail.empty() && held->thumbnail != held->image_bytes);
             EXPECT_EQ(held ? held->image_date : "", kSent);  // listed as "2026:06:10 12:00:0"
             auto stored = data::load_ownership(f.paths);
             EXPECT_TRUE(stored && data::is_owned_on(*stored, f.tv_id(), id) && stored->pending.empty());
             return id;
         },
         true, false, 0},
        {"the recovery, sent at 12:00:05 and listed as \"12:00:5\"", recovered_at_5("", false), true, false, 0},
        {"the recovery, sent at 12:00:05 and listed as \"12:00:0\" (cut)", recovered_at_5("2026:06:10 12:00:0", false),
         true, false, 0},
        {"the recovery, sent at 12:00:05, a look-alike listed as \"12:00:6\"",
         recovered_at_5("2026:06:10 12:00:6", true), false, false, 1},
        {"the recovery, another app's different picture at 3840 x 2160 of the same second",
         [&](TvFixture& f, const Photo& photo) {
             return recovered_at_5("", true)(f, Photo{testing::photo_pixels(99, 1600, 1200), photo.prepared});
         },
         false, false, 1},
        {"the recovery of a finely textured picture", recovered_at_5("", false), true, false, 0, finely_textured},
        {"the recovery of a soft gradient", recovered_at_5("", false), true, false, 0, soft_gradient},
        {"a pending upload sent at 12:00:05, listed as \"12:00:5\"", pending_at_5("2026:06:10 12:00:5", false), true,
         true, 0},
        {"a pending upload sent at 12:00:05, listed as \"12:00:0\" (cut)", pending_at_5("2026:06:10 12:00:0", false),
         true, true, 0},
        {"a pending upload sent at 12:00:05, a look-alike listed as \"12:00:6\"",
         pending_at_5("2026:06:10 12:00:6", true), false, false, 1},
        {"a pending upload of a finely textured picture", pending_at_5("2026:06:10 12:00:5", false), true, true, 0,
         finely_textured},
        {"a pending upload of a soft gradient", pending_at_5("2026:06:10 12:00:5", false), true, true, 0,
         soft_gradient},
        {"a pending upload the set now lists, with its scaled thumbnail",
         [&](TvFixture& f, const Photo&) {
             f.connect();
             // The set keeps the image but never says so, and the recovery cannot read its list.
             f.tv.faults().set("d2d-no-image-added");
             f.on_request = [&f](const std::string& line) {
                 if (line == "Art send_image") f.tv.faults().add_request("art-error", "get_content_list");
             };
             EXPECT_EQ(event_names(upload_a(f)).back(), "JobFailed");
             f.stop();
             f.on_request = nullptr;
             f.tv.faults().clear_all();
             return f.d2d.uploads().back().content_id;
         },
         true, true, 0},
        {"a pending upload, and a look-alike at 3840 x 2160 of another date",
         [&](TvFixture& f, const Photo& photo) {
             write_pending_upload(f, kSent);
             return on_set(f, "", "2026:06:10 11:58:13",
                           testing::jpeg_of(testing::brighter(testing::cropped(photo.pixels, 0.08), 6)));
         },
         false, false, 1},
        {"a pending upload, and another app's picture at 3840 x 2160 of the same second",
         [&](TvFixture& f, const Photo&) {
             write_pending_upload(f, kSent);
             return on_set(f, "", kSent, testing::jpeg_of(testing::photo_pixels(99, 1600, 1200)));
         },
         false, false, 1},
        {"a pending upload, and a store item of its own picture and date",
         [&](TvFixture& f, const Photo& photo) {
             write_pending_upload(f, kSent);
             auto item = testing::art("SAM-S4632", "SAM-C0001");
             item.image_date = kSent;
             item.image_bytes = photo.prepared;
             f.tv.store().add(item);
             return item.content_id;
         },
         false, false, 1},
        {"a pending upload recorded before its date was kept",
         [&](TvFixture& f, const Photo& photo) {
             write_pending_upload(f, "");
             return on_set(f, "", kSent, photo.prepared);
         },
         false, false, 1},
        {"an earlier record, its upload listed 40 s before it was recorded",
         [&](TvFixture& f, const Photo& photo) {
             earlier_record(f);
             return on_set(f, "MY_F0001", "2026:06:10 11:59:50", photo.prepared);
         },
         true, false, 0},
        {"an earlier record, its id listed with a date three minutes before",
         [&](TvFixture& f, const Photo& photo) {
             earlier_record(f);
             return on_set(f, "MY_F0001", "2026:06:10 11:57:30", photo.prepared);
         },
         false, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TvFixture f;
        f.options.upload.timeouts.image_added = std::chrono::seconds(2);
        Photo photo{row.picture ? row.picture() : testing::photo_pixels(5, 1600, 1200), {}};
        fs::create_directories(f.collection("Lakes"));
        easelry::testing::write_file(f.collection("Lakes") / "a.jpg", testing::jpeg_of(photo.pixels));
        {
            easelry::testing::TempDir prepared;
            photo.prepared =
                easelry::testing::read_file(*library::prepare_image(f.collection("Lakes") / "a.jpg", prepared.path()));
        }
        const std::string came = row.arrange(f, photo);
        ASSERT_FALSE(came.empty());

        // The next connection.
        auto connected = f.connect();
        auto owned = data::load_ownership(f.paths);
        ASSERT_TRUE(owned);
        EXPECT_THAT(owned->pending, ::testing::IsEmpty());
        EXPECT_THAT(owned->legacy_items, ::testing::IsEmpty());
        EXPECT_EQ(data::is_owned_on(*owned, f.tv_id(), came), row.named);
        EXPECT_EQ(data::owned_on(*owned, f.tv_id()).size(), row.named ? 1u : 0u);
        const auto told = events_of<WorkerEvent::UploadsMatched>(connected);
        if (!row.told_named && row.unmatched == 0) {
            EXPECT_THAT(told, ::testing::IsEmpty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].unmatched, row.unmatched);
            EXPECT_EQ(told[0].named,
                      row.told_named
                          ? std::vector<std::string>{fmt::format(
                                "The upload of Lakes/a.jpg that the TV had not confirmed is {} on the TV", came)}
                          : std::vector<std::string>{});
        }

        // Keep on TV = 1, and Run now shows a new image: only what was named is trimmed.
        easelry::testing::write_file(f.collection("Lakes") / "0.jpg", testing::small_jpeg(200));
        data::Settings settings = *data::load_settings(f.paths);
        settings.tv_retention = 1;
        settings.selection = "sequential";
        f.run(WorkerCommand::SaveSettings{settings});
        f.run(WorkerCommand::RescanLibrary{});
        auto rotated = f.run(WorkerCommand::RunRotationNow{});
        ASSERT_FALSE(events_of<WorkerEvent::UploadFinished>(rotated).empty())
            << ::testing::PrintToString(event_names(rotated));
        EXPECT_EQ(only_event<WorkerEvent::UploadFinished>(rotated).trimmed,
                  row.named ? std::vector<std::string>{came} : std::vector<std::string>{});
        EXPECT_EQ(f.tv.store().find(came).has_value(), !row.named);
    }
}

// A connection settles the pending uploads and the records of an earlier version in one
// pass: the set is listed once for both.
TEST(WorkerJobs, OneConnectionListsTheSetOnceForPendingAndEarlierRecords) {
    TvFixture f;
    const library::Pixels pixels = testing::photo_pixels(5, 1600, 1200);
    fs::create_directories(f.collection("Lakes"));
    easelry::testing::write_file(f.collection("Lakes") / "a.jpg", testing::jpeg_of(pixels));
    easelry::testing::write_file(f.collection("Lakes") / "b.jpg",
                                 testing::jpeg_of(testing::photo_pixels(7, 1600, 1200)));
    write_pending_upload(f, "2026:06:10 12:00:05");
    data::Ownership ownership = *data::load_ownership(f.paths);
    ownership.legacy_items["MY_F0001"] =
        data::OwnedArtwork{.content_id = "MY_F0001",
                           .source_path = "Lakes/b.jpg",
                           .content_hash = *library::hash_file(f.collection("Lakes") / "b.jpg"),
                           .uploaded_at = "2026-06-10T12:00:30+02:00"};
    f.write_ownership(ownership);
    for (const auto& [id, file, date] : {std::tuple{"MY_F0001", "b.jpg", "2026:06:10 11:59:50"},
                                         std::tuple{"MY_F0002", "a.jpg", "2026:06:10 12:00:05"}}) {
        easelry::testing::TempDir prepared;
        auto artwork = testing::art(id);
        artwork.image_date = date;
        artwork.image_bytes =
            easelry::testing::read_file(*library::prepare_image(f.collection("Lakes") / file, prepared.path()));
        artwork.thumbnail = fake_tv::set_thumbnail_of(artwork.image_bytes).value_or("");
        f.tv.store().add(artwork);
    }
    std::atomic<int> lists{0};
    f.on_request = [&](const std::string& line) {
        if (line == "Art get_content_list") ++lists;
    };
    auto connected = f.connect();
    f.on_request = nullptr;
    EXPECT_EQ(lists.load(), 1);
    auto owned = data::load_ownership(f.paths);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(data::is_owned_on(*owned, f.tv_id(), "MY_F0001"));  // the earlier record
    EXPECT_TRUE(data::is_owned_on(*owned, f.tv_id(), "MY_F0002"));  // the pending upload
    EXPECT_THAT(owned->pending, ::testing::IsEmpty());
    EXPECT_THAT(owned->legacy_items, ::testing::IsEmpty());
}

}  // namespace
}  // namespace easelry::worker
