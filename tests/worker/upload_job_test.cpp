/*
 * Tests the batch upload job against a scripted television. run_upload_images drives a whole batch
 * and reports it as event lines, upload_batch sends one image, and settle_unconfirmed_uploads
 * names pending records at a later connection. The fixture joins JobFixture's env, tv, events,
 * paths, ownership, state and clock, and replaces preparation with a pass-through so that uploads
 * see the source files. The checks cover the order of event lines, ownership and library records
 * in memory and on disk, whether the television's session survives, and the image library's thread
 * count while later images are prepared ahead. Two free functions that shorten image names for
 * texts are tested at the end.
 */
#include "worker/upload_job.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/utf8.h"
#include "data/time_text.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_files.h"
#include "worker/job_test_support.h"
#include "worker/tv_identity.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::JobFixture;
using testing::kFixtureTv;
using ::testing::UnorderedElementsAre;

// Members such as env, tv, events, paths, ownership and state come from JobFixture and are used
// unqualified in every TEST_F below.
class UploadJobTest : public ::testing::Test, public JobFixture {
protected:
    UploadJobTest() {
        // Preparation has its own tests; here the source stands in for its prepared JPEG.
        env.prepare = [](const fs::path& image, const fs::path&) -> Result<fs::path> { return image; };
        // Every image helper writes here, so each source_path the job records starts with
        // "Lakes/".
        fs::create_directories(paths.collections_dir / "Lakes");
    }
    // Empty bytes mean the default content "picture <name>", so default images differ in content
    // and hash, and no image can be given truly empty content.
    fs::path image(const std::string& name, const std::string& bytes = "") {
        fs::path p = paths.collections_dir / "Lakes" / name;
        easelry::testing::write_file(p, bytes.empty() ? "picture " + name : bytes);
        return p;
    }
    // Names run img1.jpg to imgN.jpg from 1, which matches the names the progress lines show.
    std::vector<fs::path> images(int n) {
        std::vector<fs::path> list;
        for (int i = 1; i <= n; ++i) list.push_back(image(fmt::format("img{}.jpg", i)));
        return list;
    }
    // The address is the one the scripted television answers on. show_last makes the job select
    // the final image, and refresh_after re-reads the television's artwork once the batch ends.
    WorkerCommand::UploadImages command(std::vector<fs::path> list, bool show_last = false, bool refresh = false) {
        return {.address = "127.0.0.9", .images = std::move(list), .show_last = show_last, .refresh_after = refresh};
    }
    // Builds a real, decodable JPEG of uniform grey (every channel 100). For example, 32 by 18
    // gives 1728 pixel bytes before encoding. The real preparation and thumbnail matching need
    // such a file; text bytes are not enough.
    static Result<std::string> grey_jpeg(std::uint32_t width, std::uint32_t height) {
        return library::encode_pixels(library::Pixels{.width = width,
                                                      .height = height,
                                                      .channels = 3,
                                                      .data = std::vector<std::uint8_t>(width * height * 3, 100)},
                                      library::ImageFormat::Jpeg);
    }
};

TEST_F(UploadJobTest, AFailureAtImageThreeKeepsTheFirstTwoAndEndsTheBatch) {
    // The scripted television fails its third upload call. Content ids are numbered MY_F0001,
    // MY_F0002 in upload order, so img2 gets MY_F0002.
    tv.fail_upload_at = 3;
    auto list = images(4);
    run_upload_images(env, command(list, false, true));

    EXPECT_THAT(events.lines,
                ElementsAre("UploadProgress img1.jpg 0/4", "UploadProgress img2.jpg 1/4", "UploadProgress img3.jpg 2/4",
                            "JobFailed Batch upload: Lakes/img3.jpg: TV closed the Art connection: end of stream [tv]",
                            "LibraryLoaded"));
    EXPECT_EQ(owned_here().size(), 2u);
    auto stored = data::load_ownership(paths);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(data::owned_on(*stored, kFixtureTv).size(), 2u);
    EXPECT_EQ(data::owned_on(*stored, kFixtureTv).at("MY_F0002").source_path, "Lakes/img2.jpg");
    EXPECT_FALSE(tv.has_session());                          // closed so that the next job reconnects
    EXPECT_THAT(tv.calls_starting("inventory"), IsEmpty());  // no refresh after a failure
    EXPECT_EQ(tv.uploads, 3);                                // image 4 is not tried
}

TEST_F(UploadJobTest, ACancelDuringImageTwoCompletesItAndReportsTwoOfFour) {
    // The argument counts uploads from 1. Cancelling inside the second upload lets that upload
    // finish and be counted, which gives 2/4; the dash stands where no shown content id is
    // reported.
    tv.on_upload = [this](int upload) {
        if (upload == 2) cancel.store(true);
    };
    cancel.store(true);  // a request left over from before is cleared at the start
    run_upload_images(env, command(images(4), false, true));
    EXPECT_THAT(events.lines, ElementsAre("UploadProgress img1.jpg 0/4", "UploadProgress img2.jpg 1/4",
                                          "UploadFinished - 2/4", "LibraryLoaded"));
    EXPECT_EQ(owned_here().size(), 2u);
    EXPECT_THAT(tv.calls_starting("inventory"), IsEmpty());
}

TEST_F(UploadJobTest, TheNextImageIsPreparedWhileTheCurrentOneUploads) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> prepared;
    // Preparation may run on helper threads, so it records under the mutex and wakes a waiting
    // upload.
    env.prepare = [&](const fs::path& image, const fs::path&) -> Result<fs::path> {
        std::lock_guard lock(mutex);
        prepared.push_back(image.filename().string());
        changed.notify_all();
        return image;
    };
    bool overlapped = true;
    tv.on_upload = [&](int upload) {
        // Upload n waits for image n + 1 to be prepared meanwhile; one at a time in turn would never get there.
        std::unique_lock lock(mutex);
        // Capped at 3 because only three images exist: upload 1 waits for 2 preparations, and
        // uploads 2 and 3 both wait for all 3.
        const std::size_t wanted = std::min<std::size_t>(upload + 1, 3);
        // A wait that times out makes overlapped false, and the && keeps it false for the rest of
        // the batch.
        overlapped =
            overlapped && changed.wait_for(lock, std::chrono::seconds(60), [&] { return prepared.size() >= wanted; });
    };
    run_upload_images(env, command(images(3)));
    EXPECT_TRUE(overlapped);
    // Preparation order is free, but the uploads below must still go out in list order.
    EXPECT_THAT(prepared, UnorderedElementsAre("img1.jpg", "img2.jpg", "img3.jpg"));
    EXPECT_THAT(tv.uploaded_files,
                ElementsAre(paths.collections_dir / "Lakes" / "img1.jpg", paths.collections_dir / "Lakes" / "img2.jpg",
                            paths.collections_dir / "Lakes" / "img3.jpg"));
    EXPECT_TRUE(events.has_line_starting("UploadFinished - 3/3"));
}

// Each helper prepares on its own core: while they run, the image library computes
// every pipeline on one thread rather than a pool as large as the machine each, and
// its pool size comes back after the batch, also after a failure.
TEST_F(UploadJobTest, PreparationsAheadComputeOnOneThreadEachUntilTheBatchEnds) {
    // With one core the job prepares nothing ahead, so there is no pool size to lower.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: nothing is prepared ahead";
    const int before = library::pipeline_threads();
    // The test means nothing unless the pool is normally larger than one.
    ASSERT_GT(before, 1);
    std::mutex mutex;
    std::vector<int> seen;
    env.prepare = [&](const fs::path& image, const fs::path&) -> Result<fs::path> {
        std::lock_guard lock(mutex);
        seen.push_back(library::pipeline_threads());
        return image;
    };
    run_upload_images(env, command(images(3)));
    // Each of the three preparations ran while the pool was down to one thread.
    EXPECT_THAT(seen, ElementsAre(1, 1, 1));
    EXPECT_EQ(library::pipeline_threads(), before);

    // Failing the very first upload checks that the pool size is also restored on the failure
    // path.
    tv.fail_upload_at = 1;
    run_upload_images(env, command(images(3)));
    EXPECT_EQ(library::pipeline_threads(), before);
    {
        // A guard of another caller's keeps one thread each until it goes too.
        library::OnePipelineThreadEach held;
        run_upload_images(env, command(images(2)));
        EXPECT_EQ(library::pipeline_threads(), 1);
    }
    EXPECT_EQ(library::pipeline_threads(), before);
}

// Before the television may add the artwork, the upload is on record (on disk) with
// its source, hash, television and the date it is sent with; it becomes the upload's
// record once the id is known.
TEST_F(UploadJobTest, AnUploadIsOnRecordAsPendingBeforeTheImageGoesOut) {
    // An artwork already on the television makes each pending record's inventory snapshot
    // non-empty.
    tv.artworks.push_back(tv::TvArtwork{.content_id = "MY_F0900"});
    auto list = images(2);
    std::vector<data::PendingUpload> on_disk;
    // This runs as each image is sent, so it sees what is on disk before the television confirms
    // anything.
    tv.on_upload = [&](int) {
        auto stored = data::load_ownership(paths);
        ASSERT_TRUE(stored.ok());
        on_disk.insert(on_disk.end(), stored->pending.begin(), stored->pending.end());
    };
    // The second upload fails, so its pending record must outlive the batch.
    tv.fail_upload_at = 2;
    run_upload_images(env, command(list));

    ASSERT_EQ(on_disk.size(), 2u);
    EXPECT_EQ(on_disk[0].tv_id, kFixtureTv);
    EXPECT_EQ(on_disk[0].source_path, "Lakes/img1.jpg");
    EXPECT_EQ(on_disk[0].content_hash, library::hash_file(list[0]).value());
    EXPECT_EQ(on_disk[0].inventory, std::vector<std::string>{"MY_F0900"});
    EXPECT_EQ(on_disk[0].image_date, tv.image_date);  // the date the image goes out with
    EXPECT_EQ(on_disk[1].source_path, "Lakes/img2.jpg");
    // The second snapshot already holds MY_F0001, which the first upload added.
    EXPECT_EQ(on_disk[1].inventory, (std::vector<std::string>{"MY_F0900", "MY_F0001"}));
    // The first is an upload record now; the failed one waits for the next connection.
    auto stored = data::load_ownership(paths);
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(data::is_owned_on(*stored, kFixtureTv, "MY_F0001"));
    ASSERT_EQ(stored->pending.size(), 1u);
    EXPECT_EQ(stored->pending[0].source_path, "Lakes/img2.jpg");
}

// A record file that cannot be written stops the upload before anything is sent: a
// failure of this computer, not of the television.
TEST_F(UploadJobTest, ARecordThatCannotBeWrittenStopsTheUploadBeforeItIsSent) {
    // The record is written through "ownership.json.tmp": a folder there blocks it.
    fs::path blocked = paths.ownership_file;
    // "ownership.json" becomes "ownership.json.tmp", and creating a directory at that name makes
    // the save fail.
    blocked.replace_extension("json.tmp");
    fs::create_directories(blocked);
    run_upload_images(env, command(images(2)));
    // Only the first progress line and the failure appear, with no LibraryLoaded after it.
    ASSERT_EQ(events.lines.size(), 2u);
    EXPECT_THAT(events.lines[1], ::testing::StartsWith("JobFailed Batch upload: Lakes/img1.jpg: Saving " +
                                                       path_text(paths.ownership_file) + ": "));
    // Without the "[tv]" suffix the failure is not blamed on the television, and the session stays
    // open.
    EXPECT_THAT(events.lines[1], ::testing::Not(::testing::EndsWith("[tv]")));
    EXPECT_EQ(tv.uploads, 0);
    EXPECT_TRUE(tv.has_session());
    EXPECT_TRUE(ownership.pending.empty());
}

// At the next connection a pending upload is named by the one artwork that came since
// as the program's upload (listed as one, with the date it was sent with and a picture
// that passes), and by nothing else.
TEST_F(UploadJobTest, APendingUploadIsNamedOnlyByExactlyOneNewArtwork) {
    // on_tv lists the artworks added after MY_F0900, each with the upload's picture as its
    // thumbnail. before is the pending record's inventory snapshot, where nullopt means it is
    // unknown. named is the id expected to be chosen.
    struct Case {
        const char* what;
        std::vector<std::string> on_tv;  // after the earlier MY_F0900, each with the upload's picture
        std::optional<std::vector<std::string>> before;
        std::optional<std::string> named;
    };
    const std::vector<Case> cases = {
        {"one new artwork", {"MY_F0007"}, std::vector<std::string>{"MY_F0900"}, "MY_F0007"},
        {"one new and one of the program's own",
         {"MY_F0007", "MY_F0008"},
         std::vector<std::string>{"MY_F0900"},
         "MY_F0007"},
        {"nothing new: the television never kept it", {}, std::vector<std::string>{"MY_F0900"}, std::nullopt},
        {"two new: which one cannot be told",
         {"MY_F0007", "MY_F0009"},
         std::vector<std::string>{"MY_F0900"},
         std::nullopt},
        {"the television's artwork before was unknown", {"MY_F0007"}, std::nullopt, std::nullopt},
    };
    const fs::path source = image("a.jpg", grey_jpeg(32, 18).value());
    const std::string hash = library::hash_file(source).value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty records and a fresh television so that no case leaks into
        // the next.
        ownership = data::default_ownership();
        state = data::default_state();
        tv = testing::ScriptedTelevision{};
        tv.artworks.push_back(tv::TvArtwork{.content_id = "MY_F0900"});
        for (const auto& id : c.on_tv) {
            tv.artworks.push_back(tv::TvArtwork{.content_id = id,
                                                .category_id = "MY-C0002",
                                                .image_date = "2026:06:10 12:00:00",
                                                .width = 3840,
                                                .height = 2160});
            tv.thumbnails[id] = easelry::testing::read_file(source);
        }
        // MY_F0008 is already the program's own, so in the second case only MY_F0007 counts as
        // new.
        owned_here()["MY_F0008"] = {.content_id = "MY_F0008", .source_path = "Lakes/other.jpg"};
        const data::PendingUpload earlier{.tv_id = kFixtureTv,
                                          .source_path = "Lakes/a.jpg",
                                          .source_fingerprint = "fp",
                                          .content_hash = hash,
                                          .started_at = "2026-06-10T12:00:00+00:00",
                                          .image_date = "2026:06:10 12:00:00",
                                          .inventory = c.before};
        // A record for another television must be left alone, whatever happens to the record for
        // this one.
        const data::PendingUpload elsewhere{.tv_id = "tv@127.0.0.8",
                                            .source_path = "Lakes/b.jpg",
                                            .inventory = std::vector<std::string>{}};
        ownership.pending = {earlier, elsewhere};
        // The session to the fixture's address tells settle_unconfirmed_uploads which television's
        // records to settle.
        ASSERT_TRUE(tv.open_fresh_session("127.0.0.9").ok());

        const SettledRecords settled = settle_unconfirmed_uploads(env, false);
        // A record that cannot be named is dropped and counted once as unmatched.
        EXPECT_EQ(settled.unmatched, c.named ? 0u : 1u);
        if (c.named) {
            EXPECT_EQ(settled.named,
                      std::vector<std::string>{
                          fmt::format("The upload of Lakes/a.jpg that the TV had not confirmed is {} on the TV",
                                      *c.named)});
            EXPECT_EQ(owned_here().at(*c.named).source_path, "Lakes/a.jpg");
            EXPECT_EQ(owned_here().at(*c.named).content_hash, hash);
            // Naming also writes the id into the library record for this television.
            EXPECT_EQ(data::content_id_on(state.library.at("Lakes/a.jpg"), kFixtureTv), c.named);
        } else {
            // Only the pre-owned MY_F0008 remains, so nothing was named on a guess.
            EXPECT_EQ(owned_here().size(), 1u);
        }
        // Settled either way; another television's stays for its own connection.
        EXPECT_EQ(ownership.pending, std::vector<data::PendingUpload>{elsewhere});
        auto stored = data::load_ownership(paths);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored->pending, std::vector<data::PendingUpload>{elsewhere});
    }
}

// A new artwork whose picture did not come may still be the upload: the record waits
// for a later connection rather than being named or dropped on a guess.
TEST_F(UploadJobTest, APendingUploadWhosePictureDidNotComeWaitsForALaterConnection) {
    const fs::path source = image("a.jpg", grey_jpeg(32, 18).value());
    tv.artworks.push_back(tv::TvArtwork{.content_id = "MY_F0007",
                                        .category_id = "MY-C0002",
                                        .image_date = "2026:06:10 12:00:00",
                                        .width = 3840,
                                        .height = 2160});
    const data::PendingUpload earlier{.tv_id = kFixtureTv,
                                      .source_path = "Lakes/a.jpg",
                                      .source_fingerprint = "fp",
                                      .content_hash = library::hash_file(source).value(),
                                      .started_at = "2026-06-10T12:00:00+00:00",
                                      .image_date = "2026:06:10 12:00:00",
                                      .inventory = std::vector<std::string>{}};
    ownership.pending = {earlier};
    ASSERT_TRUE(tv.open_fresh_session("127.0.0.9").ok());

    // Without the thumbnail the match can't be checked. The record is neither named nor counted as
    // unmatched, and it stays pending unchanged.
    const SettledRecords waiting = settle_unconfirmed_uploads(env, false);
    EXPECT_TRUE(waiting.named.empty());
    EXPECT_EQ(waiting.unmatched, 0u);
    EXPECT_EQ(ownership.pending, std::vector<data::PendingUpload>{earlier});
    EXPECT_TRUE(owned_here().empty());

    // Once the thumbnail arrives, a later call names the record and removes it from pending.
    tv.thumbnails["MY_F0007"] = easelry::testing::read_file(source);
    EXPECT_EQ(settle_unconfirmed_uploads(env, false).named.size(), 1u);
    EXPECT_TRUE(ownership.pending.empty());
    EXPECT_EQ(owned_here().at("MY_F0007").source_path, "Lakes/a.jpg");
}

TEST_F(UploadJobTest, AnUnreadableFileIsSkippedAndNamedWhileOtherFailuresStopTheBatch) {
    struct Case {
        const char* what;
        // Its ErrorKind decides the outcome: InvalidData skips the image, while Os stops the
        // batch.
        Error failure;
        std::vector<std::string> lines;
        int uploads;
        bool session_kept;
    };
    auto list = images(3);
    const std::vector<Case> cases = {
        {"the file's fault: skipped, the television untouched",
         Error("Decoding the image: broken", ErrorKind::InvalidData),
         {"UploadProgress img1.jpg 0/3", "UploadProgress img2.jpg 1/3",
          "UploadSkipped Lakes/img2.jpg: Decoding the image: broken", "UploadProgress img3.jpg 2/3",
          "UploadFinished - 2/3 skipped Lakes/img2.jpg", "LibraryLoaded"},
         2,
         true},
        {"the cache's fault: the batch stops, the television keeps its session",
         Error("Saving prepared image: disk full", ErrorKind::Os),
         {"UploadProgress img1.jpg 0/3", "UploadProgress img2.jpg 1/3",
          "JobFailed Batch upload: Lakes/img2.jpg: Saving prepared image: disk full", "LibraryLoaded"},
         1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.lines.clear();
        tv.uploads = 0;
        owned_here().clear();
        // Atomic because preparations may run on helper threads.
        std::atomic<int> preparations = 0;
        env.prepare = [&](const fs::path& image, const fs::path&) -> Result<fs::path> {
            ++preparations;
            if (image.filename() == "img2.jpg") return c.failure;
            return image;
        };
        run_upload_images(env, command(list));
        EXPECT_EQ(events.lines, c.lines);
        EXPECT_EQ(tv.uploads, c.uploads);
        EXPECT_EQ(owned_here().size(), static_cast<std::size_t>(c.uploads));
        EXPECT_EQ(tv.has_session(), c.session_kept);
        // At least img1 and img2 are prepared. img3 may or may not be prepared ahead before the
        // batch stops, hence GE.
        EXPECT_GE(preparations.load(), 2);
        // Both cases keep the session, so it is closed here to give the next case a fresh
        // connection.
        tv.close_session();
    }

    // What a preparation throws on the helper thread comes out on the worker's.
    env.prepare = [](const fs::path& image, const fs::path&) -> Result<fs::path> {
        if (image.filename() == "img2.jpg") throw std::runtime_error("out of memory");
        return image;
    };
    // An exception, unlike a returned Error, is not turned into an event line; it reaches the
    // caller of run_upload_images.
    EXPECT_THROW(run_upload_images(env, command(list)), std::runtime_error);
}

TEST_F(UploadJobTest, ACutOffJpegBetweenTwoGoodOnesIsSkippedByTheRealPreparation) {
    // An empty prepare makes the job use its own preparation, as TheTelevisionGetsThePreparedImage
    // also relies on.
    env.prepare = {};
    auto jpeg = grey_jpeg(64, 36);
    ASSERT_TRUE(jpeg.ok());
    // x.jpg is the first third of the JPEG and cannot be decoded. The extra "c" gives c.jpg
    // content different from a.jpg's.
    auto list = std::vector<fs::path>{image("a.jpg", *jpeg), image("x.jpg", jpeg->substr(0, jpeg->size() / 3)),
                                      image("c.jpg", *jpeg + "c")};
    run_upload_images(env, command(list, true));
    EXPECT_EQ(tv.uploads, 2);
    ASSERT_FALSE(events.lines.empty());
    // The second-to-last line, since LibraryLoaded comes last. c.jpg is the second upload,
    // MY_F0002, and show_last selected it.
    EXPECT_EQ(events.lines[events.lines.size() - 2], "UploadFinished MY_F0002 2/3 skipped Lakes/x.jpg");
    EXPECT_TRUE(events.has_line_starting("UploadSkipped Lakes/x.jpg: Decoding the image: "))
        << fmt::format("{}", fmt::join(events.lines, "\n"));
    EXPECT_FALSE(events.has_line_starting("JobFailed"));
}

TEST(ShownFileName, AVeryLongNameKeepsItsStartAndItsExtension) {
    EXPECT_EQ(shown_file_name("/far/away/in/a/folder/short.jpg"), "short.jpg");
    // The name is 40 a's, 30 b's, two é of 2 bytes each and ".jpg", so 78 bytes in all, which is
    // too long.
    const std::string start(40, 'a');
    const std::string end = std::string(30, 'b') + "\u00e9\u00e9.jpg";
    const std::string shown = shown_file_name(fs::path("/x") / (start + end));
    // 64 bytes plus the 3 bytes of the UTF-8 ellipsis.
    EXPECT_LE(shown.size(), 64u + 3u);
    EXPECT_EQ(shown.rfind(std::string(36, 'a') + "\u2026", 0), 0u) << shown;
    EXPECT_TRUE(shown.ends_with("\u00e9\u00e9.jpg")) << shown;
    // The cut must not split a multibyte character.
    EXPECT_TRUE(is_valid_utf8(shown));
}

// Texts name an image as the collections show it, never by the whole path.
TEST(ShownImageName, TheCollectionsFolderThenTheFileName) {
    const fs::path collections = "/data/collections";
    const std::string long_name = std::string(70, 'a') + ".png";
    const struct {
        fs::path image;
        std::string shown;
    } cases[] = {
        {collections / "Art 2024" / "notes.png", "Art 2024/notes.png"},
        {collections / "Art 2024" / long_name, "Art 2024/" + shown_file_name(long_name)},
        {"/elsewhere/Art 2024/notes.png", "notes.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown_image_name(c.image, collections), c.shown) << c.image;
}

TEST_F(UploadJobTest, ShowFirstSelectsOnlyTheLastImageAndCountsItAsTodaysRotation) {
    // The cycle number is copied into the shown image's library record.
    state.cycle = 7;
    run_upload_images(env, command(images(3), true));
    EXPECT_THAT(tv.calls_starting("select"), ElementsAre("select MY_F0003"));
    // Index 3 comes after the three progress lines, and the selected id replaces the dash.
    EXPECT_EQ(events.lines.at(3), "UploadFinished MY_F0003 3/3");
    EXPECT_EQ(events.lines.at(4), "LibraryLoaded");

    const data::LibraryRecord& shown = state.library.at("Lakes/img3.jpg");
    EXPECT_EQ(data::content_id_on(shown, kFixtureTv), "MY_F0003");
    EXPECT_EQ(shown.display_count, 1u);
    EXPECT_EQ(shown.cycle, 7u);
    // The display time is the upload time of the selected artwork.
    EXPECT_EQ(shown.last_displayed, owned_here().at("MY_F0003").uploaded_at);
    EXPECT_EQ(state.library.at("Lakes/img1.jpg").display_count, 0u);
    EXPECT_EQ(state.current_local_file, "Lakes/img3.jpg");
    EXPECT_EQ(state.current_tv_content_id, "MY_F0003");
    // The fixture clock's date: selecting at upload counts as that day's rotation and is saved to
    // disk below.
    EXPECT_EQ(state.last_rotation, "2026-06-10");
    auto stored = data::load_state(paths);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->last_rotation, "2026-06-10");
}

TEST_F(UploadJobTest, EachUploadRecordsTheArtworkAndTheLibraryRecord) {
    fs::path lake = image("lake.jpg", "lake bytes");
    auto hash = library::hash_file(lake);
    auto fingerprint = library::file_fingerprint(lake);
    run_upload_images(env, command({lake, lake}));
    // Each upload gets its own artwork, and the library record keeps the later id, MY_F0002.
    ASSERT_EQ(owned_here().size(), 2u);  // the same image twice makes two artworks
    const data::OwnedArtwork& first = owned_here().at("MY_F0001");
    EXPECT_EQ(first.content_id, "MY_F0001");
    EXPECT_EQ(first.source_path, "Lakes/lake.jpg");
    EXPECT_EQ(first.content_hash, *hash);
    EXPECT_EQ(first.source_fingerprint, *fingerprint);
    // Times come from the fixture clock in local RFC 3339 form.
    EXPECT_EQ(first.uploaded_at, data::rfc3339_local(clock.system_now()));
    EXPECT_EQ(first.last_verified, first.uploaded_at);
    const data::LibraryRecord& record = state.library.at("Lakes/lake.jpg");
    EXPECT_EQ(record.relative_path, "Lakes/lake.jpg");
    EXPECT_EQ(record.tv_content_ids, (std::map<std::string, std::string>{{kFixtureTv, "MY_F0002"}}));
    EXPECT_EQ(record.content_hash, *hash);
    EXPECT_EQ(record.display_count, 0u);
    // Without show_last nothing is displayed, so no rotation is recorded.
    EXPECT_FALSE(state.last_rotation.has_value());
    // Two images on one address: one connection, one health check.
    EXPECT_THAT(tv.calls_starting("connect"), ElementsAre("connect 127.0.0.9"));
    EXPECT_THAT(tv.calls_starting("health"), ElementsAre("health"));
}

TEST_F(UploadJobTest, AnImageOutsideTheCollectionsFolderIsKeyedByItsWholePath) {
    fs::path outside = dir.path() / "Desktop" / "sun.jpg";
    easelry::testing::write_file(outside, "sun");
    run_upload_images(env, command({outside}));
    // Outside the collections folder the key is the whole path with forward slashes.
    const std::string key = outside.generic_string();
    EXPECT_EQ(owned_here().at("MY_F0001").source_path, key);
    EXPECT_EQ(state.library.at(key).relative_path, key);
    EXPECT_EQ(library::library_key_or_path(paths.collections_dir / "A" / "b.jpg", paths.collections_dir), "A/b.jpg");
    // A sibling folder whose name only starts with the collections folder's name does not count as
    // inside it.
    EXPECT_EQ(library::library_key_or_path(fs::path(paths.collections_dir.string() + "-old") / "b.jpg",
                                           paths.collections_dir),
              paths.collections_dir.generic_string() + "-old/b.jpg");
}

TEST_F(UploadJobTest, AnEmptyListFinishesAtOnceAndStillRefreshes) {
    run_upload_images(env, command({}, false, true));
    // The refresh still runs and reports an empty television: no artworks and no thumbnails.
    EXPECT_THAT(events.lines, ElementsAre("UploadFinished - 0/0", "TvArtworkLoaded 0", "ThumbnailsLoaded +0 0/0"));
}

TEST_F(UploadJobTest, AnImageWhoseContentCannotBeReadNeverReachesTheTelevision) {
    // The file vanishes after preparation: nothing may be uploaded without a record.
    env.prepare = [](const fs::path& image, const fs::path& prepared_dir) -> Result<fs::path> {
        fs::create_directories(prepared_dir);
        fs::path prepared = prepared_dir / "prepared.jpg";
        fs::copy_file(image, prepared);
        fs::remove(image);
        return prepared;
    };
    fs::path lake = image("lake.jpg");
    std::string uploaded;
    // The last argument receives the content id of an image that was uploaded. It stays empty
    // here.
    auto result = upload_batch(env, lake, false, "127.0.0.9", &uploaded);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().text, HasSubstr("(os error "));
    EXPECT_EQ(tv.uploads, 0);
    // The record is written before any connection, so its failure means the television is never
    // contacted.
    EXPECT_THAT(tv.calls, IsEmpty());  // not even a connection
    EXPECT_TRUE(uploaded.empty());
}

TEST_F(UploadJobTest, AFailedDisplayKeepsTheRecordedUpload) {
    // The first select call fails, and the error text shows the select was retried.
    tv.failing_selects = 1;
    std::string uploaded;
    auto result = upload_batch(env, image("lake.jpg"), true, "127.0.0.9", &uploaded);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().text, HasSubstr("select_image was retried for MY_F0001"));
    // The upload still happened and stays recorded. Only the display bookkeeping (rotation and
    // display count) is skipped.
    EXPECT_EQ(uploaded, "MY_F0001");
    EXPECT_EQ(owned_here().count("MY_F0001"), 1u);
    EXPECT_FALSE(state.last_rotation.has_value());
    EXPECT_EQ(state.library.at("Lakes/lake.jpg").display_count, 0u);
}

TEST_F(UploadJobTest, TheTelevisionGetsThePreparedImage) {
    env.prepare = {};
    auto jpeg = grey_jpeg(32, 18);
    ASSERT_TRUE(jpeg.ok());
    fs::path lake = image("lake.jpg", *jpeg);
    ASSERT_TRUE(upload_batch(env, lake, false, "127.0.0.9").ok());
    ASSERT_EQ(tv.uploaded_files.size(), 1u);
    // The real preparation writes into prepared_dir, and that file, not the source, is what is
    // sent.
    EXPECT_EQ(tv.uploaded_files[0].parent_path(), paths.prepared_dir);
    EXPECT_THAT(tv.uploaded_files[0].filename().string(), HasSubstr("-fill-v1.jpg"));
}

}  // namespace
}  // namespace easelry::worker
