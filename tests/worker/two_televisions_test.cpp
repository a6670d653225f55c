// Two televisions that number their own artwork alike (MY_F0001, ...): what the
// program did on one of them never decides what it shows, marks or deletes on the other.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "fake_tv/set_thumbnail.h"
#include "fake_tv/tls_cert.h"
#include "library/artwork_rows.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "library/mirror_preview.h"
#include "library/signatures.h"
#include "support/temp_dir.h"
#include "worker/job_test_support.h"
#include "worker/tv_fixture.h"
#include "worker/tv_identity.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using testing::event_names;
using testing::events_of;
using testing::only_event;
using testing::small_jpeg;
using testing::TvFixture;

// What a rotation ended with, before the library reload that follows an upload or a display.
std::string rotation_outcome(const std::vector<WorkerEvent>& events) {
    auto names = event_names(events);
    if (!names.empty() && names.back() == "LibraryLoaded") names.pop_back();
    return names.empty() ? std::string() : names.back();
}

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

    // Imports three pictures of their own into "Lakes": a.jpg, b.jpg and c.jpg.
    void import_lakes() {
        easelry::testing::TempDir outside;
        std::vector<fs::path> sources;
        std::uint8_t shade = 90;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            sources.push_back(outside / name);
            easelry::testing::write_file(sources.back(), small_jpeg(shade += 20));
        }
        fs::create_directories(collection("Lakes"));
        run(WorkerCommand::ImportFiles{"Lakes", sources});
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
    f.connect();
    f.import_lakes();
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
             EXPECT_EQ(rotation_outcome(rotated), "UploadFinished");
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

// Each television keeps its own "On TV" marks: uploads to B leave A's, and back on A
// the rotation shows what A holds already rather than uploading another copy.
TEST(TwoTelevisions, EachKeepsItsOwnMarks) {
    TwoTelevisions f;
    f.connect();
    f.import_lakes();
    const fs::path a = f.collection("Lakes") / "a.jpg";
    const fs::path b = f.collection("Lakes") / "b.jpg";
    const fs::path c = f.collection("Lakes") / "c.jpg";
    ASSERT_EQ(only_event<WorkerEvent::UploadFinished>(f.run(WorkerCommand::UploadImages{f.address, {a, b}})).done, 2u);
    f.run(WorkerCommand::Connect{f.b.address()});
    ASSERT_EQ(only_event<WorkerEvent::UploadFinished>(f.run(WorkerCommand::UploadImages{f.b.address(), {b, c}})).done,
              2u);
    auto on_b = f.run(WorkerCommand::RescanLibrary{});
    f.run(WorkerCommand::Connect{f.address});
    auto on_a = f.run(WorkerCommand::RescanLibrary{});

    const std::string a_id = f.tv_id();
    const std::string b_id = f.b.certificate_sha256();
    auto owned = data::load_ownership(f.paths);
    ASSERT_TRUE(owned);
    auto upload_of = [&](const std::string& tv_id, const std::string& key) -> std::optional<std::string> {
        for (const auto& [id, artwork] : data::owned_on(*owned, tv_id))
            if (artwork.source_path == key) return id;
        return std::nullopt;
    };
    auto marks = [](const std::vector<WorkerEvent>& events) {
        std::map<std::string, std::optional<std::string>> shown;
        for (const auto& image : only_event<WorkerEvent::LibraryLoaded>(events).images)
            shown[image.relative_path] = image.tv_content_id;
        return shown;
    };
    using Marks = std::map<std::string, std::optional<std::string>>;
    ASSERT_TRUE(upload_of(a_id, "Lakes/a.jpg") && upload_of(b_id, "Lakes/c.jpg"));
    EXPECT_EQ(marks(on_b), (Marks{{"Lakes/a.jpg", std::nullopt},
                                  {"Lakes/b.jpg", upload_of(b_id, "Lakes/b.jpg")},
                                  {"Lakes/c.jpg", upload_of(b_id, "Lakes/c.jpg")}}));
    EXPECT_EQ(marks(on_a), (Marks{{"Lakes/a.jpg", upload_of(a_id, "Lakes/a.jpg")},
                                  {"Lakes/b.jpg", upload_of(a_id, "Lakes/b.jpg")},
                                  {"Lakes/c.jpg", std::nullopt}}));
    auto state = data::load_state(f.paths);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->library.at("Lakes/b.jpg").tv_content_ids,
              (std::map<std::string, std::string>{{a_id, *upload_of(a_id, "Lakes/b.jpg")},
                                                  {b_id, *upload_of(b_id, "Lakes/b.jpg")}}));

    data::Settings settings = *data::load_settings(f.paths);
    settings.selection = "sequential";  // a.jpg first, then b.jpg: both on A already
    f.run(WorkerCommand::SaveSettings{settings});
    const std::size_t uploads = count_of(f.tv.request_names(), "send_image");
    const std::size_t held = f.tv.store().list().size();
    for (const char* key : {"Lakes/a.jpg", "Lakes/b.jpg"}) {
        SCOPED_TRACE(key);
        auto rotated = f.run(WorkerCommand::RunRotationNow{});
        ASSERT_EQ(rotation_outcome(rotated), "UploadFinished");
        EXPECT_EQ(only_event<WorkerEvent::UploadFinished>(rotated).last_displayed, upload_of(a_id, key));
        EXPECT_EQ(f.tv.store().current(), upload_of(a_id, key));
    }
    EXPECT_EQ(count_of(f.tv.request_names(), "send_image"), uploads);
    EXPECT_EQ(f.tv.store().list().size(), held);
    EXPECT_EQ(count_of(f.tv.request_names(), "delete_image_list"), 0u);
}

// A single delete goes only as its confirmation told it: a confirmation that called
// the artwork an upload of the program (or not) is refused when the records of the
// connected television say otherwise, such as one shown for A's artwork under B's id.
TEST(TwoTelevisions, ADeleteIsRefusedWhenTheConfirmationDisagreesWithTheConnectedTelevisionsRecords) {
    struct Row {
        const char* what;
        bool on_b;
        const char* id;
        bool told_owned;
        bool deleted;
    };
    const Row rows[] = {
        {"B's personal photo told to be an upload (A's selection)", true, "MY_F0001", true, false},
        {"A's upload told to be a personal photo", false, "MY_F0001", false, false},
        {"A's personal photo told to be an upload", false, "MY_F0002", true, false},
        {"A's upload told to be an upload", false, "MY_F0001", true, true},
        {"B's personal photo told to be one", true, "MY_F0001", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TwoTelevisions f;
        f.seed({testing::art("MY_F0001"), testing::art("MY_F0002")});
        data::Ownership ownership = data::default_ownership();
        ownership.televisions[f.tv_id()]["MY_F0001"] =
            data::OwnedArtwork{.content_id = "MY_F0001", .source_path = "Lakes/a.jpg"};
        f.write_ownership(ownership);
        f.connect();
        const std::string address = row.on_b ? f.b.address() : f.address;
        const std::string tv_id = row.on_b ? f.b.certificate_sha256() : f.tv_id();
        if (row.on_b) f.run(WorkerCommand::Connect{address});
        auto events = f.run(WorkerCommand::DeleteTvArtwork{address, row.id, tv_id, row.told_owned});
        fake_tv::ArtServer& tv = row.on_b ? f.b : f.tv;
        EXPECT_EQ(count_of(tv.request_names(), "delete_image_list"), row.deleted ? 1u : 0u);
        EXPECT_EQ(tv.store().find(row.id).has_value(), !row.deleted);
        if (row.deleted) {
            EXPECT_TRUE(events_of<WorkerEvent::JobFailed>(events).empty());
            continue;
        }
        const auto failed = only_event<WorkerEvent::JobFailed>(events);
        EXPECT_FALSE(failed.tv_lost);
        EXPECT_EQ(failed.message,
                  fmt::format("Easelry's records for this TV {} {} as its upload, unlike the confirmation. Refresh "
                              "TV Art and try again. No TV artwork was deleted",
                              row.told_owned ? "do not list" : "list", row.id));
        auto owned = data::load_ownership(f.paths);
        ASSERT_TRUE(owned);
        EXPECT_TRUE(data::is_owned_on(*owned, f.tv_id(), "MY_F0001"));
    }
}

// A plan made while another set was connected deletes nothing on the set that now
// answers, and that set is not shown as lost: it answered.
TEST(TwoTelevisions, APlanMadeForOneSetIsRefusedOnTheOtherBeforeAnyDeletion) {
    TwoTelevisions f;
    fs::create_directories(f.collection("Lakes"));
    easelry::testing::write_file(f.collection("Lakes") / "a.jpg", small_jpeg(120));
    f.connect();
    auto uploaded = f.run(WorkerCommand::UploadImages{f.address, {f.collection("Lakes") / "a.jpg"}, false, false});
    ASSERT_EQ(only_event<WorkerEvent::UploadFinished>(uploaded).done, 1u);
    const std::string a_id = f.tv_id();
    const std::string planned = data::owned_on(*data::load_ownership(f.paths), a_id).begin()->first;
    f.run(WorkerCommand::Connect{f.b.address()});

    struct Row {
        const char* what;
        WorkerCommand command;
    };
    const Row rows[] = {
        {"delete", WorkerCommand::DeleteTvArtwork{f.b.address(), planned, a_id}},
        {"duplicates", WorkerCommand::DeleteDuplicates{f.b.address(), {planned}, a_id}},
        {"mirror", WorkerCommand::MirrorCollections{f.b.address(), {}, {planned}, 0, a_id}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto events = f.run(row.command);
        auto failed = only_event<WorkerEvent::JobFailed>(events);
        EXPECT_THAT(failed.message, ::testing::HasSubstr("is not the one whose artwork list was shown"));
        EXPECT_THAT(failed.message, ::testing::HasSubstr("No TV artwork was deleted"));
        EXPECT_FALSE(failed.tv_lost);
        EXPECT_EQ(count_of(f.b.request_names(), "delete_image_list"), 0u);
        EXPECT_EQ(f.b.store().list().size(), 5u);
    }
}

// A job other than Connect that reaches another set settles it as Connect does: the
// settings follow it, the window's marks are reloaded and it hears that this is
// another TV once; what the job then saw there is never taken for the first set's.
TEST(TwoTelevisions, AJobOtherThanConnectThatReachesAnotherSetSettlesItAsConnectDoes) {
    struct Road {
        const char* what;
        std::function<void(TwoTelevisions&)> arrange;
        std::function<WorkerCommand(TwoTelevisions&)> job;
        std::function<std::string(TwoTelevisions&)> reached;
        bool job_fails;
    };
    auto reset = [](TwoTelevisions& f) { f.tv.set_identity(fake_tv::make_self_signed_identity("reset")); };
    const Road roads[] = {
        {"the TV Art refresh at a newly typed address", [](TwoTelevisions&) {},
         [](TwoTelevisions& f) -> WorkerCommand { return WorkerCommand::RefreshTvArtwork{f.b.address()}; },
         [](TwoTelevisions& f) { return f.b.certificate_sha256(); }, false},
        {"the verified display's reconnect at a reset set",
         [&](TwoTelevisions& f) {
             reset(f);
             f.tv.faults().set_number("art-display-lag", -1);
         },
         [](TwoTelevisions& f) -> WorkerCommand {
             return WorkerCommand::DisplayArtwork{f.address, "MY_F0001"};
         },
         [](TwoTelevisions& f) { return f.tv.certificate_sha256(); }, true},
        {"the upload's recovery reconnect at a reset set",
         [&](TwoTelevisions& f) {
             reset(f);
             f.tv.faults().set("d2d-no-image-added");
         },
         [](TwoTelevisions& f) -> WorkerCommand {
             return WorkerCommand::UploadImages{f.address, {f.collection("Lakes") / "b.jpg"}, false, false};
         },
         [](TwoTelevisions& f) { return f.tv.certificate_sha256(); }, true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        TwoTelevisions f;
        f.options.upload.timeouts.image_added = std::chrono::seconds(2);
        fs::create_directories(f.collection("Lakes"));
        easelry::testing::write_file(f.collection("Lakes") / "a.jpg", small_jpeg(120));
        easelry::testing::write_file(f.collection("Lakes") / "b.jpg", small_jpeg(200));
        f.connect();
        auto uploaded = f.run(WorkerCommand::UploadImages{f.address, {f.collection("Lakes") / "a.jpg"}, false, false});
        ASSERT_EQ(only_event<WorkerEvent::UploadFinished>(uploaded).done, 1u);
        const std::string a_id = f.tv_id();

        road.arrange(f);
        auto events = f.run(road.job(f));
        const std::string reached = road.reached(f);
        ASSERT_NE(reached, a_id);
        const auto names = event_names(events);
        EXPECT_EQ(count_of(names, "OtherTelevision"), 1u);
        // The marks follow the set reached before the window hears of it.
        auto reloaded = std::find(names.begin(), names.end(), "LibraryLoaded");
        EXPECT_LT(reloaded, std::find(names.begin(), names.end(), "OtherTelevision"));
        const auto reloads = events_of<WorkerEvent::LibraryLoaded>(events);
        ASSERT_FALSE(reloads.empty()) << ::testing::PrintToString(names);
        for (const auto& image : reloads.front().images)
            EXPECT_FALSE(image.tv_content_id.has_value()) << image.relative_path;
        EXPECT_EQ(names.back() == "JobFailed", road.job_fails) << names.back();

        auto settings = data::load_settings(f.paths);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->tv_cert_sha256, reached);
        auto state = data::load_state(f.paths);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->tv_id, reached);
        auto owned = data::load_ownership(f.paths);
        ASSERT_TRUE(owned);
        EXPECT_THAT(data::owned_on(*owned, reached), ::testing::IsEmpty());
        EXPECT_EQ(data::owned_on(*owned, a_id).size(), 1u);
    }
}

// A display the rotation could not verify belongs to the set it was uploaded to: on
// another set the rotation starts afresh instead of selecting that set's artwork of
// the same id.
TEST(TwoTelevisions, AnUnverifiedRotationDisplayIsNotRetriedOnAnotherSet) {
    TwoTelevisions f;
    fs::create_directories(f.collection("Lakes"));
    easelry::testing::write_file(f.collection("Lakes") / "a.jpg", small_jpeg(120));
    f.connect();
    f.tv.faults().set_number("art-display-lag", -1);
    auto first = f.run(WorkerCommand::RunRotationNow{});
    ASSERT_EQ(rotation_outcome(first), "JobFailed");
    ASSERT_EQ(f.tv.store().list().size(), 1u);

    f.run(WorkerCommand::Connect{f.b.address()});
    auto rotated = f.run(WorkerCommand::RunRotationNow{});
    EXPECT_EQ(rotation_outcome(rotated), "UploadFinished");
    EXPECT_EQ(f.b.store().list().size(), 6u);  // a copy of its own
    const auto owned_on_b = data::owned_on(*data::load_ownership(f.paths), f.b.certificate_sha256());
    ASSERT_EQ(owned_on_b.size(), 1u);
    EXPECT_EQ(f.b.store().current(), owned_on_b.begin()->first);
}

// A picture of its own for each seed: a gradient, so that pictures of two seeds never
// look alike to the signatures.
std::string pattern_jpeg(int seed) {
    library::Pixels pixels{.width = 64, .height = 36, .channels = 3, .data = {}};
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                pixels.data.push_back(static_cast<std::uint8_t>((seed % 2 ? x * 4 : 255 - y * 7) + c * 40 * seed));
    auto bytes = library::encode_pixels(pixels, library::ImageFormat::Jpeg);
    if (!bytes) throw std::runtime_error(bytes.error().text);
    return *bytes;
}

// When the earlier records below were written: 30 s after the date the fake sets list
// their artwork with.
constexpr const char* kEarlierRecordedAt = "2026-01-01T00:00:30+01:00";

// An upload record as an earlier version left it, naming no television: MY_F0001
// from Lakes/a.jpg, a picture of seed 1.
void write_earlier_record(testing::WorkerFixture& f) {
    fs::create_directories(f.collection("Lakes"));
    easelry::testing::write_file(f.collection("Lakes") / "a.jpg", pattern_jpeg(1));
    auto hash = library::hash_file(f.collection("Lakes") / "a.jpg");
    if (!hash) throw std::runtime_error(hash.error().text);
    data::Ownership earlier = data::default_ownership();
    earlier.legacy_items["MY_F0001"] = data::OwnedArtwork{.content_id = "MY_F0001",
                                                          .source_path = "Lakes/a.jpg",
                                                          .content_hash = *hash,
                                                          .uploaded_at = kEarlierRecordedAt};
    f.write_ownership(earlier);
}

// The program's upload of `source` as the television keeps it: the JPEG it prepared.
std::string upload_of(const fs::path& source) {
    easelry::testing::TempDir prepared;
    auto jpeg = library::prepare_image(source, prepared.path());
    if (!jpeg) throw std::runtime_error(jpeg.error().text);
    return easelry::testing::read_file(*jpeg);
}

// Records from before records named their television: the first television connected
// afterwards gets those it proves to hold by their upload, listed as the program lists
// its uploads, with a date within the two minutes before the record was written and a
// thumbnail (the set's own scaled copy) that passes the duplicate search's test; the
// rest, look-alike photos among them, are kept aside and never count, on that
// television or the next: a rotation that keeps one upload deletes only the upload proven.
TEST(EarlierRecords, GoOnlyToTheTelevisionThatShowsTheirUpload) {
    TwoTelevisions f;
    fs::create_directories(f.collection("Lakes"));
    data::Ownership earlier = data::default_ownership();
    // What the television holds under the record's id, made from the source's pixels
    // and file.
    using Picture = std::function<std::string(const library::Pixels&, const fs::path&)>;
    // Another app's copy of the photo: edited, then saved as a JPEG of `quality`.
    auto copy = [](std::function<library::Pixels(library::Pixels)> edit, int quality = 92) -> Picture {
        return [=](const library::Pixels& p, const fs::path&) { return testing::jpeg_of(edit(p), quality); };
    };
    // The set hands out its own scaled, re-encoded copy of the program's upload.
    const Picture upload = [](const library::Pixels&, const fs::path& file) {
        const std::string sent = upload_of(file);
        return fake_tv::set_thumbnail_of(sent).value_or(sent);
    };
    const Picture reencoded = copy([](library::Pixels p) { return p; }, 70);
    const Picture brighter = copy([](library::Pixels p) { return testing::brighter(std::move(p), 10); });
    const Picture cropped = copy([](library::Pixels p) { return testing::cropped(p, 0.04); });
    const Picture cropped_brighter =
        copy([](library::Pixels p) { return testing::brighter(testing::cropped(p, 0.08), 6); });
    const Picture another = copy([](library::Pixels) { return testing::photo_pixels(99, 1600, 1200); });
    struct Listed {
        std::uint32_t width, height;
    };
    constexpr Listed kAsUpload{3840, 2160}, kAsPhone{4032, 3024};
    // Every record was written at 12:00:30; the set lists each artwork with a date in
    // the two minutes before (as the program's upload has it), or with another app's.
    constexpr const char* kRecordedAt = "2026-06-10T12:00:30+02:00";
    constexpr const char* kInWindow = "2026:06:10 11:59:12";
    constexpr const char* kOtherDate = "2026:05:02 18:41:07";
    struct Record {
        const char* what;
        const char* id;
        Picture on_tv;  // none: not on the television
        Listed listed;
        const char* image_date;
        bool attributed;
    };
    const Record records[] = {
        {"the program's upload", "MY_F0001", upload, kAsUpload, kInWindow, true},
        {"another picture of the upload's date", "MY_F0002", another, kAsUpload, kInWindow, false},
        {"the photo re-encoded at quality 70", "MY_F0003", reencoded, kAsPhone, kInWindow, false},
        {"the photo brighter by 10", "MY_F0004", brighter, kAsPhone, kInWindow, false},
        {"the photo cropped 4 % each side", "MY_F0005", cropped, kAsPhone, kInWindow, false},
        {"the photo cropped 8 % and brighter by 6", "MY_F0006", cropped_brighter, kAsPhone, kInWindow, false},
        {"re-encoded, listed at the upload's size", "MY_F0007", reencoded, kAsUpload, kOtherDate, false},
        {"brighter, listed at the upload's size", "MY_F0008", brighter, kAsUpload, kOtherDate, false},
        {"cropped, listed at the upload's size", "MY_F0009", cropped, kAsUpload, kOtherDate, false},
        {"cropped and brighter, listed at the upload's size", "MY_F0010", cropped_brighter, kAsUpload, kOtherDate,
         false},
        {"the program's upload listed at another size", "MY_F0011", upload, kAsPhone, kInWindow, false},
        {"not on the television", "MY_F0012", nullptr, kAsUpload, kInWindow, false},
        {"the program's upload listed with another date", "MY_F0013", upload, kAsUpload, kOtherDate, false},
        {"the program's upload listed after the record was written", "MY_F0014", upload, kAsUpload,
         "2026:06:10 12:00:31", false},
    };
    // One photo for every record: each of its near-copies passes the duplicate search's test.
    const library::Pixels pixels = testing::photo_pixels(5, 1600, 1200);
    for (const auto& r : records) {
        const fs::path source = f.collection("Lakes") / fmt::format("{}.jpg", r.id);
        easelry::testing::write_file(source, testing::jpeg_of(pixels));
        auto hash = library::hash_file(source);
        ASSERT_TRUE(hash);
        earlier.legacy_items[r.id] = data::OwnedArtwork{.content_id = r.id,
                                                        .source_path = fmt::format("Lakes/{}.jpg", r.id),
                                                        .content_hash = *hash,
                                                        .uploaded_at = kRecordedAt};
        if (!r.on_tv) continue;
        auto photo = testing::art(r.id);
        photo.image_bytes = r.on_tv(pixels, source);
        photo.width = r.listed.width;
        photo.height = r.listed.height;
        photo.image_date = r.image_date;
        f.seed({photo});
    }
    ASSERT_TRUE(data::save_ownership(f.paths, earlier));

    f.connect();
    auto refreshed = f.run(WorkerCommand::RefreshTvArtwork{f.address});
    EXPECT_THAT(only_event<WorkerEvent::TvArtworkLoaded>(refreshed).owned, ::testing::ElementsAre("MY_F0001"));
    auto owned = data::load_ownership(f.paths);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(owned->legacy_items.empty());
    for (const auto& r : records) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(data::is_owned_on(*owned, f.tv_id(), r.id), r.attributed);
        EXPECT_EQ(owned->unattributed.contains(r.id), !r.attributed);
    }

    // Keep one upload and show the first image in order, a new one: only the proven
    // earlier upload is trimmed.
    easelry::testing::write_file(f.collection("Lakes") / "0.jpg", small_jpeg(200));
    data::Settings settings = *data::load_settings(f.paths);
    settings.tv_retention = 1;
    settings.selection = "sequential";
    f.run(WorkerCommand::SaveSettings{settings});
    f.run(WorkerCommand::RescanLibrary{});
    auto rotated = f.run(WorkerCommand::RunRotationNow{});
    ASSERT_EQ(rotation_outcome(rotated), "UploadFinished");
    EXPECT_THAT(only_event<WorkerEvent::UploadFinished>(rotated).trimmed, ::testing::ElementsAre("MY_F0001"));
    EXPECT_EQ(count_of(f.tv.request_names(), "delete_image_list"), 1u);
    for (const auto& r : records) {
        SCOPED_TRACE(r.what);
        if (r.on_tv) { EXPECT_EQ(f.tv.store().find(r.id).has_value(), !r.attributed); }
    }

    // B holds MY_F0002 too: the record kept aside never makes it B's.
    f.run(WorkerCommand::Connect{f.b.address()});
    auto on_b = f.run(WorkerCommand::RefreshTvArtwork{f.b.address()});
    EXPECT_THAT(only_event<WorkerEvent::TvArtworkLoaded>(on_b).owned, ::testing::IsEmpty());
}

// The pictures come the way the thumbnail refresh fetches them: a list request that
// loses the connection is followed by single requests on a fresh one.
TEST(EarlierRecords, AreMatchedOverAFreshConnectionWhenTheListRequestLosesIt) {
    TvFixture f;
    fs::create_directories(f.collection("Lakes"));
    easelry::testing::write_file(f.collection("Lakes") / "a.jpg", pattern_jpeg(1));
    auto hash = library::hash_file(f.collection("Lakes") / "a.jpg");
    ASSERT_TRUE(hash);
    data::Ownership earlier = data::default_ownership();
    earlier.legacy_items["MY_F0001"] = data::OwnedArtwork{.content_id = "MY_F0001",
                                                          .source_path = "Lakes/a.jpg",
                                                          .content_hash = *hash,
                                                          .uploaded_at = kEarlierRecordedAt};
    ASSERT_TRUE(data::save_ownership(f.paths, earlier));
    auto photo = testing::art("MY_F0001");
    photo.image_bytes = upload_of(f.collection("Lakes") / "a.jpg");
    photo.thumbnail = fake_tv::set_thumbnail_of(photo.image_bytes).value_or("");
    f.seed({photo});
    f.tv.faults().add_request("art-drop", "get_thumbnail_list");

    f.connect();
    auto owned = data::load_ownership(f.paths);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(owned->legacy_items.empty());
    EXPECT_TRUE(data::is_owned_on(*owned, f.tv_id(), "MY_F0001"));
}

// An earlier version cached one thumbnail per bare id, for whatever set answered:
// B's own photo cached under the record's id proves nothing about the record, and a
// rotation that keeps one upload deletes none of B's photos.
TEST(EarlierRecords, AnEarlierCacheFileOfTheSetsOwnPictureIsNoProof) {
    TwoTelevisions f;
    write_earlier_record(f);
    ASSERT_TRUE(library::store_cached_thumbnail(f.paths.tv_thumbnails_dir, "MY_F0001", "jpg",
                                                f.b.store().find("MY_F0001")->image_bytes));
    data::Settings settings = data::default_settings();
    settings.tv_retention = 1;
    f.write_settings(settings);

    f.run(WorkerCommand::Connect{f.b.address()});
    auto owned = data::load_ownership(f.paths);
    ASSERT_TRUE(owned);
    EXPECT_FALSE(data::is_owned_on(*owned, f.b.certificate_sha256(), "MY_F0001"));
    EXPECT_TRUE(owned->unattributed.contains("MY_F0001"));

    auto rotated = f.run(WorkerCommand::RunRotationNow{});
    EXPECT_EQ(rotation_outcome(rotated), "UploadFinished");
    EXPECT_EQ(count_of(f.b.request_names(), "delete_image_list"), 0u);
    EXPECT_EQ(f.b.store().list().size(), 6u);
}

// A reconnect while Connect matches earlier records may reach another set (here the
// same address, reset): Connect then reports that set, as the one it reached.
TEST(EarlierRecords, AConnectWhoseMatchingReconnectsToAnotherSetReportsThatSet) {
    TvFixture f;
    write_earlier_record(f);
    data::PersistentState state = data::default_state();
    state.tv_id = f.tv_id();  // the set last used is the one connected first
    f.write_state(state);
    auto photo = testing::art("MY_F0001");
    photo.image_bytes = upload_of(f.collection("Lakes") / "a.jpg");
    f.seed({photo});
    const std::string first_id = f.tv_id();
    // The list request loses the connection, and the set answers as another one afterwards.
    f.tv.faults().add_request("art-drop", "get_thumbnail_list");
    std::atomic<bool> reset_done{false};
    f.on_request = [&](const std::string& line) {
        if (line == "Art get_thumbnail_list" && !reset_done.exchange(true))
            f.tv.set_identity(fake_tv::make_self_signed_identity("reset"));
    };

    auto connected = f.connect();
    const std::string reached = f.tv_id();
    ASSERT_NE(reached, first_id);
    EXPECT_TRUE(only_event<WorkerEvent::Connected>(connected).different_tv);
    const auto names = event_names(connected);
    EXPECT_EQ(count_of(names, "OtherTelevision"), 0u);  // Connect says it itself
    EXPECT_LT(std::find(names.begin(), names.end(), "LibraryLoaded"),
              std::find(names.begin(), names.end(), "Connected"));
    auto saved = data::load_state(f.paths);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tv_id, reached);
}

// The matching is a step the window sees, and a command that waits goes first: the
// records whose pictures had not come yet stay for a later connection.
TEST(EarlierRecords, TheMatchingShowsItselfAndLetsAWaitingCommandGoFirst) {
    testing::JobFixture f;
    fs::create_directories(f.paths.collections_dir / "Lakes");
    for (int i = 1; i <= 15; ++i) {
        const std::string id = fmt::format("MY_F{:04}", i);
        const fs::path source = f.paths.collections_dir / "Lakes" / (id + ".jpg");
        easelry::testing::write_file(source, pattern_jpeg(i));
        auto hash = library::hash_file(source);
        ASSERT_TRUE(hash);
        f.ownership.legacy_items[id] = data::OwnedArtwork{.content_id = id,
                                                          .source_path = "Lakes/" + id + ".jpg",
                                                          .content_hash = *hash,
                                                          .uploaded_at = kEarlierRecordedAt};
        f.tv.artworks.push_back(tv::TvArtwork{.content_id = id,
                                              .category_id = "MY-C0002",
                                              .image_date = "2026:01:01 00:00:00",
                                              .width = 3840,
                                              .height = 2160});
        f.tv.thumbnails[id] = pattern_jpeg(i);
    }
    // The source stands in for its prepared JPEG, as the television sent it back.
    f.env.prepare = [](const fs::path& image, const fs::path&) -> Result<fs::path> { return image; };
    f.tv.list_fails = true;
    bool waiting = false;
    f.env.command_waiting = [&] { return waiting; };
    f.tv.before_each = [&](const std::string& id) { waiting = waiting || id == "MY_F0012"; };
    ASSERT_TRUE(f.tv.open_fresh_session("127.0.0.9"));

    const SettledRecords settled = settle_unconfirmed_uploads(f.env, true);
    EXPECT_TRUE(settled.earlier_moved);
    EXPECT_TRUE(settled.left_for_command);
    EXPECT_TRUE(f.events.has_line_starting("JobStarted Matching earlier upload records with this TV"));
    EXPECT_THAT(f.tv.calls_starting("thumbnail MY_F0013"), ::testing::IsEmpty());
    EXPECT_EQ(data::owned_on(f.ownership, testing::kFixtureTv).size(), 12u);
    std::vector<std::string> still;
    for (const auto& [id, artwork] : f.ownership.legacy_items) still.push_back(id);
    EXPECT_THAT(still, ::testing::ElementsAre("MY_F0013", "MY_F0014", "MY_F0015"));
}

}  // namespace
}  // namespace easelry::worker
