/*
 * Tests automatic artwork rotation in two layers. First come the pure choice helpers: candidates
 * per cycle, sequential and random picks, the order of retention trimming and the display
 * back-off. Then come full runs of run_rotation against the fake television of JobFixture. The
 * Rotations helper writes small JPEG pictures into the collections folder. It advances the fixture
 * clock one minute before each run and reads the selected key from the JobStarted event line, so
 * consecutive calls model scheduled runs. The full-run tests check the events emitted, the calls
 * the fake television received, the state and ownership records, and what was saved to disk.
 */
#include "worker/rotation.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/time_text.h"
#include "library/collections/manifest.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "worker/job_test_support.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::JobFixture;
using testing::kFixtureTv;

// Only the relative path is set; the choice tests below depend on nothing else of the image.
library::LibraryImage image_at(const std::string& key) {
    library::LibraryImage image;
    image.relative_path = key;
    return image;
}

TEST(RotationChoice, CandidatesAreTheImagesNotShownInThisCycle) {
    data::PersistentState state = data::default_state();
    state.cycle = 3;
    std::vector<library::LibraryImage> images = {image_at("A/b.jpg"), image_at("A/a.jpg"), image_at("A/c.jpg")};
    state.library["A/b.jpg"].cycle = 3;  // shown in this cycle
    state.library["A/a.jpg"].cycle = 2;  // shown in an earlier one; c.jpg has no record
    // Candidates are indexes into images. b.jpg (index 0) was shown in cycle 3 and is left out.
    // a.jpg, last shown in cycle 2, and c.jpg, with no record, qualify.
    auto candidates = rotation_candidates(images, state);
    EXPECT_THAT(candidates.indexes, ElementsAre(1, 2));
    EXPECT_FALSE(candidates.new_cycle);

    state.library["A/a.jpg"].cycle = 3;
    state.library["A/c.jpg"].cycle = 3;
    // Every image now carries the current cycle, so none is left. All indexes come back, and
    // new_cycle reports that a fresh cycle starts.
    candidates = rotation_candidates(images, state);
    EXPECT_THAT(candidates.indexes, ElementsAre(0, 1, 2));
    EXPECT_TRUE(candidates.new_cycle);
}

TEST(RotationChoice, SequentialTakesTheSmallestKeyIgnoringAsciiCase) {
    std::vector<library::LibraryImage> images = {image_at("A/B.jpg"), image_at("A/a.jpg"), image_at("A/c.jpg"),
                                                 image_at("A/b.jpg")};
    // Ignoring case, a sorts before b and c, and B equals b, so A/a.jpg at index 1 is the smallest
    // of the four.
    EXPECT_EQ(pick_sequential(images, {0, 1, 2, 3}), 1u);
    EXPECT_EQ(pick_sequential(images, {0, 2, 3}), 0u);  // B.jpg and b.jpg tie: the earlier wins
    // The result is an index into images, not a position in the candidate list: b.jpg at index 3
    // beats c.jpg at index 2 on its key.
    EXPECT_EQ(pick_sequential(images, {3, 2}), 3u);
}

TEST(RotationChoice, RandomPicksEveryCandidateSometimes) {
    std::mt19937_64 generator(42);
    std::set<std::size_t> seen;
    // With a fixed seed, 200 draws from three candidates are enough for each to appear. The values
    // returned are the candidate indexes themselves.
    for (int i = 0; i < 200; ++i) seen.insert(pick_random({4, 7, 9}, generator));
    EXPECT_THAT(seen, ElementsAre(4, 7, 9));
}

TEST(RotationChoice, RetentionTakesTheOldestUploadsBeyondTheKeptNumber) {
    data::OwnedArtworks owned;
    auto add = [&](const std::string& id, const std::string& at) { owned[id] = {.content_id = id, .uploaded_at = at}; };
    add("MY_F0003", "2026-01-03T10:00:00+01:00");
    add("MY_F0001", "2026-01-05T10:00:00+01:00");
    add("MY_F0002", "2026-01-03T10:00:00+01:00");  // same time as 0003: content id order
    add("MY_F0004", "2026-01-01T10:00:00+01:00");
    // Four uploads with two kept: the oldest, MY_F0004, goes first. MY_F0002 and MY_F0003 share a
    // time, and the smaller content id, 0002, goes next.
    EXPECT_THAT(retention_victims(owned, 2), ElementsAre("MY_F0004", "MY_F0002"));
    // A kept number of zero still leaves the newest upload, MY_F0001, out of the victims, so three
    // of the four go.
    EXPECT_THAT(retention_victims(owned, 0), ElementsAre("MY_F0004", "MY_F0002", "MY_F0003"));
    EXPECT_THAT(retention_victims(owned, 4), IsEmpty());
    EXPECT_THAT(retention_victims(owned, 10), IsEmpty());

    // A number above the window's 100, stored in the settings file, is kept as it stands.
    data::OwnedArtworks many;
    // The 130 uploads are one second apart (minutes i / 60, seconds i % 60), which makes MY_F0000
    // the oldest.
    for (int i = 0; i < 130; ++i) {
        const std::string id = fmt::format("MY_F{:04}", i);
        many[id] = {.content_id = id, .uploaded_at = fmt::format("2026-01-01T10:{:02}:{:02}+01:00", i / 60, i % 60)};
    }
    // Keeping 150 of 130 trims nothing, and keeping 129 trims only the oldest: no cap of 100 is
    // applied here.
    EXPECT_THAT(retention_victims(many, 150), IsEmpty());
    EXPECT_THAT(retention_victims(many, 129), ElementsAre("MY_F0000"));
}

TEST(RotationChoice, TheDisplayBackOffDoublesUpToAnHour) {
    using std::chrono::minutes;
    // The back-off is 2^n minutes for n failures: 1 gives 2, and 5 gives 32. 6 would give 64 and
    // is capped at 60, as is every larger count.
    EXPECT_EQ(rotation_display_backoff(1), minutes(2));
    EXPECT_EQ(rotation_display_backoff(2), minutes(4));
    EXPECT_EQ(rotation_display_backoff(5), minutes(32));
    EXPECT_EQ(rotation_display_backoff(6), minutes(60));
    EXPECT_EQ(rotation_display_backoff(40), minutes(60));
}

struct Rotations : JobFixture {
    Rotations() {
        // Preparation returns the source path unchanged, so the written file is what gets
        // uploaded.
        env.prepare = [](const fs::path& image, const fs::path&) -> Result<fs::path> { return image; };
        // Sequential selection makes the order of picks predictable across runs.
        settings.selection = "sequential";
    }
    // Writes a 16x9 JPEG of one shade. Different shades give the files different bytes.
    void picture(const std::string& folder, const std::string& name, std::uint8_t shade = 100) {
        library::Pixels pixels{.width = 16,
                               .height = 9,
                               .channels = 3,
                               .data = std::vector<std::uint8_t>(16 * 9 * 3, shade)};
        auto bytes = library::encode_pixels(pixels, library::ImageFormat::Jpeg);
        ASSERT_TRUE(bytes.ok());
        fs::create_directories(paths.collections_dir / folder);
        easelry::testing::write_file(paths.collections_dir / folder / name, *bytes);
    }
    // Runs one rotation a minute later than the one before and returns what it selected.
    std::string rotate() {
        clock.advance(std::chrono::minutes(1));
        // Clearing the events first means every line seen afterwards belongs to this run.
        events.lines.clear();
        run_rotation(env);
        for (const auto& line : events.lines)
            if (line.rfind("JobStarted", 0) == 0) return line.substr(line.find("Selected ") + 9);
        return "";
    }
    // Records n earlier uploads to the connected television, OLD_01 to OLD_nn, one day apart, so
    // OLD_01 is the oldest.
    void owned(int n) {
        for (int i = 1; i <= n; ++i) {
            std::string id = fmt::format("OLD_{:02}", i);
            owned_here()[id] = {.content_id = id, .uploaded_at = fmt::format("2026-01-{:02}T08:00:00+00:00", i)};
        }
    }
};

// RotationTest mixes the fixture into a gtest Test for TEST_F. The table-driven tests build
// Rotations directly, which gives each case a fresh fixture.
class RotationTest : public ::testing::Test, public Rotations {};

TEST_F(RotationTest, SequentialRotationShowsEachImageOncePerCycle) {
    picture("Art", "B.jpg", 10);
    picture("Art", "a.jpg", 20);
    picture("Art", "c.jpg", 30);
    const std::uint64_t first_cycle = state.cycle;
    // Sequential order ignores case, so the picks run a.jpg, B.jpg, c.jpg.
    EXPECT_EQ(rotate(), "Art/a.jpg");
    // A first run emits exactly three events: the job start naming the choice, the upload outcome
    // with the new content id, and a library reload.
    EXPECT_THAT(events.lines, ElementsAre("JobStarted Running automatic rotation | Selected Art/a.jpg",
                                          "UploadFinished MY_F0001 1/1", "LibraryLoaded"));
    EXPECT_EQ(rotate(), "Art/B.jpg");
    EXPECT_EQ(rotate(), "Art/c.jpg");
    // After three images have been shown, the cycle has not advanced yet. The fourth run finds no
    // candidate, starts a new cycle and picks a.jpg again.
    EXPECT_EQ(state.cycle, first_cycle);
    EXPECT_EQ(rotate(), "Art/a.jpg");  // a new cycle: the television holds it already
    EXPECT_EQ(state.cycle, first_cycle + 1);
    EXPECT_THAT(tv.calls_starting("select"),
                ElementsAre("select MY_F0001", "select MY_F0002", "select MY_F0003", "select MY_F0001"));
    // Three uploads for four selects: the fourth select reused MY_F0001.
    EXPECT_EQ(tv.uploads, 3);
    EXPECT_EQ(state.library.at("Art/a.jpg").display_count, 2u);
    EXPECT_EQ(state.library.at("Art/a.jpg").cycle, first_cycle + 1);
    EXPECT_EQ(state.current_tv_content_id, "MY_F0001");
    // last_rotation holds the fixture clock's local day.
    EXPECT_EQ(state.last_rotation, "2026-06-10");
    // The new cycle number is saved to disk, not only held in memory.
    auto stored = data::load_state(paths);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->cycle, first_cycle + 1);
}

// An image is uploaded again only when the television no longer holds the picture
// the program uploaded from it; one shown again counts as the newest upload when
// trimming.
TEST(Rotation, AnImageTheTelevisionHoldsIsShownAgainWithoutAnotherUpload) {
    struct Case {
        const char* what;
        std::function<void(Rotations&)> change;
        bool uploaded;
    };
    // Each case changes one condition between the second and third rotation. Only the unchanged
    // case reuses MY_F0001; every other one uploads a.jpg again as MY_F0003.
    const Case cases[] = {
        {"held", [](Rotations&) {}, false},
        {"deleted on the television by hand",
         [](Rotations& t) { std::erase_if(t.tv.artworks, [](const auto& a) { return a.content_id == "MY_F0001"; }); },
         true},
        {"uploaded from another picture than the file's",
         [](Rotations& t) { t.owned_here().at("MY_F0001").content_hash = "another"; }, true},
        {"recorded for another television",
         [](Rotations& t) {
             t.state.library.at("Art/a.jpg").tv_content_ids = {{"tv-b", "MY_F0001"}};
         },
         true},
        {"not recorded as the program's upload", [](Rotations& t) { t.owned_here().erase("MY_F0001"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rotations t;
        // Keeping one upload makes the second rotation trim MY_F0001.
        t.settings.tv_retention = 1;
        t.picture("Art", "a.jpg", 10);
        t.picture("Art", "b.jpg", 20);
        ASSERT_EQ(t.rotate(), "Art/a.jpg");  // MY_F0001
        ASSERT_EQ(t.rotate(), "Art/b.jpg");  // MY_F0002, MY_F0001 trimmed
        ASSERT_THAT(t.tv.calls_starting("delete"), ElementsAre("delete MY_F0001"));
        // As if the trim had been refused: MY_F0001 is still there and the older one.
        t.owned_here()["MY_F0001"] = {.content_id = "MY_F0001",
                                      .source_path = "Art/a.jpg",
                                      .content_hash = t.state.library.at("Art/a.jpg").content_hash,
                                      .uploaded_at = "2026-01-01T08:00:00+00:00"};
        // This line and the next restore the library's record of the id for the connected
        // television and put the artwork back on the fake television. With them, every condition
        // for reuse holds before the case's change.
        t.state.library.at("Art/a.jpg").tv_content_ids = {{kFixtureTv, "MY_F0001"}};
        t.tv.artworks.push_back(tv::TvArtwork{.content_id = "MY_F0001"});
        c.change(t);
        t.tv.calls.clear();
        ASSERT_EQ(t.rotate(), "Art/a.jpg");  // a new cycle
        if (c.uploaded) {
            EXPECT_THAT(t.tv.calls_starting("upload"), ElementsAre("upload MY_F0003"));
            EXPECT_EQ(t.tv.current, "MY_F0003");
            // An upload case stops here; the reuse checks below do not apply to it.
            continue;
        }
        EXPECT_THAT(t.tv.calls_starting("upload"), IsEmpty());
        EXPECT_EQ(t.tv.current, "MY_F0001");
        // MY_F0001 carries an earlier uploaded_at than MY_F0002, yet MY_F0002 is the one trimmed.
        EXPECT_EQ(t.events.last_outcome(), "UploadFinished MY_F0001 1/1 trimmed MY_F0002");
        EXPECT_EQ(t.state.current_tv_content_id, "MY_F0001");
        EXPECT_EQ(t.state.last_rotation, "2026-06-10");
        // The one shown stays; the other goes to keep one.
        EXPECT_THAT(t.tv.calls_starting("delete"), ElementsAre("delete MY_F0002"));
        EXPECT_EQ(t.owned_here().count("MY_F0001"), 1u);
    }
}

TEST_F(RotationTest, RandomRotationShowsThreeDifferentImagesBeforeANewCycle) {
    settings.selection = "random_no_repeat";
    picture("Art", "x.jpg");
    picture("Art", "y.jpg");
    picture("Art", "z.jpg");
    // The set collects the three picks. Matching all three keys proves that no image repeats
    // within a cycle.
    std::set<std::string> shown = {rotate(), rotate(), rotate()};
    EXPECT_THAT(shown, ElementsAre("Art/x.jpg", "Art/y.jpg", "Art/z.jpg"));
    const std::uint64_t cycle = state.cycle;
    // A fourth run still picks an image, after starting a new cycle.
    EXPECT_FALSE(rotate().empty());
    EXPECT_EQ(state.cycle, cycle + 1);
}

TEST_F(RotationTest, RetentionZeroKeepsOnlyTheNewestUpload) {
    settings.tv_retention = 0;
    picture("Art", "a.jpg");
    owned(3);
    rotate();
    // Three earlier uploads with zero kept: each OLD entry is deleted, oldest first.
    EXPECT_THAT(tv.calls_starting("delete"), ElementsAre("delete OLD_01", "delete OLD_02", "delete OLD_03"));
    ASSERT_EQ(owned_here().size(), 1u);
    EXPECT_EQ(owned_here().begin()->first, "MY_F0001");
    // Only the new upload remains, both in memory and in the ownership saved to disk.
    EXPECT_EQ(data::owned_on(*data::load_ownership(paths), kFixtureTv).size(), 1u);
}

TEST_F(RotationTest, TwelveUploadsWithRetentionTenDeleteTheTwoOldest) {
    settings.tv_retention = 10;
    picture("Art", "a.jpg");
    picture("Art", "b.jpg");
    // Eleven earlier uploads plus the new one make twelve, so keeping ten deletes the two oldest.
    owned(11);
    tv.refuse_delete = {"OLD_01"};  // refused: stays and is tried at the next rotation
    rotate();
    EXPECT_THAT(tv.calls_starting("delete"), ElementsAre("delete OLD_01", "delete OLD_02"));
    // OLD_01 stays in ownership because its deletion was refused, which leaves eleven.
    EXPECT_EQ(owned_here().size(), 11u);
    EXPECT_EQ(owned_here().count("OLD_01"), 1u);
    EXPECT_EQ(owned_here().count("OLD_02"), 0u);
    EXPECT_EQ(events.last_outcome(), "UploadFinished MY_F0001 1/1 trimmed OLD_02");  // a refused deletion is no failure

    tv.refuse_delete.clear();
    tv.calls.clear();
    rotate();  // 12 again: the two oldest go
    // OLD_01, still the oldest, is tried again, and OLD_03 is now the second oldest. Twelve minus
    // two leaves ten.
    EXPECT_THAT(tv.calls_starting("delete"), ElementsAre("delete OLD_01", "delete OLD_03"));
    EXPECT_EQ(owned_here().size(), 10u);
}

// Another television numbers its artwork alike, and records of an earlier version
// name no television: neither counts towards the kept number nor is deleted.
TEST_F(RotationTest, TrimmingCountsOnlyTheUploadsToTheConnectedTelevision) {
    settings.tv_retention = 1;
    picture("Art", "a.jpg");
    // Five uploads are put in each record kind that is not the connected television's, with early
    // times and ids that cannot clash with MY_F0001. Only the new upload counts, which is one, so
    // nothing is deleted.
    for (int i = 1; i <= 5; ++i) {
        const std::string id = fmt::format("MY_F{:04}", i + 100);
        const data::OwnedArtwork old{.content_id = id, .uploaded_at = "2026-01-01T08:00:00+00:00"};
        ownership.televisions["tv-b"][id] = old;
        ownership.legacy_items[id] = old;
        ownership.unattributed[id] = old;
    }
    rotate();
    EXPECT_THAT(tv.calls_starting("delete"), IsEmpty());
    EXPECT_EQ(ownership.televisions.at("tv-b").size(), 5u);
    EXPECT_EQ(ownership.legacy_items.size(), 5u);
    EXPECT_THAT(events.deletions, IsEmpty());
}

TEST_F(RotationTest, TrimmedArtworkIsForgottenInTheLibraryAndItsThumbnailRemoved) {
    settings.tv_retention = 1;
    picture("Art", "a.jpg", 10);
    picture("Art", "b.jpg", 20);
    rotate();  // a.jpg as MY_F0001
    const std::string key = library::tv_thumbnail_key(kFixtureTv, "MY_F0001");
    // A cached thumbnail for MY_F0001 is placed so that the trim has one to remove.
    ASSERT_TRUE(library::store_cached_thumbnail(paths.tv_thumbnails_dir, key, "jpg", "x").ok());
    ASSERT_EQ(data::content_id_on(state.library.at("Art/a.jpg"), kFixtureTv), "MY_F0001");
    rotate();  // b.jpg as MY_F0002; MY_F0001 is trimmed
    EXPECT_THAT(tv.calls_starting("delete"), ElementsAre("delete MY_F0001"));
    // The outcome names what the trim deleted.
    EXPECT_EQ(events.last_outcome(), "UploadFinished MY_F0002 1/1 trimmed MY_F0001");
    // The deletion is told to the window with the image whose mark goes.
    ASSERT_EQ(events.deletions.size(), 1u);
    EXPECT_EQ(events.deletions[0].line,
              "Rotation retention trim deleted TV artwork MY_F0001 (uploaded by Easelry from Art/a.jpg)");
    EXPECT_THAT(events.deletions[0].library_keys, ElementsAre("Art/a.jpg"));
    EXPECT_TRUE(state.library.at("Art/a.jpg").tv_content_ids.empty());
    EXPECT_EQ(data::content_id_on(state.library.at("Art/b.jpg"), kFixtureTv), "MY_F0002");
    EXPECT_FALSE(library::cached_thumbnail_path(paths.tv_thumbnails_dir, key).has_value());
    // The forgotten id is saved to disk too.
    auto stored = data::load_state(paths);
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(stored->library.at("Art/a.jpg").tv_content_ids.empty());
}

TEST_F(RotationTest, AnUnverifiedDisplayIsSelectedAgainLaterWithoutAnotherUpload) {
    settings.tv_retention = 2;
    picture("Art", "a.jpg");
    picture("Art", "b.jpg");
    owned(3);
    // The first two runs fail to confirm the display and the third succeeds. Each run makes one
    // select call, as the later check of select calls shows.
    tv.failing_selects = 2;
    rotate();
    EXPECT_EQ(events.last_outcome(),
              "JobFailed Automatic rotation: select_image was retried for MY_F0001, but the TV reports MY_F9999 as "
              "current [tv]");
    // The upload happened, but the display was not confirmed, so last_rotation stays unset.
    EXPECT_EQ(tv.uploads, 1);
    EXPECT_FALSE(state.last_rotation.has_value());
    // The trim ran all the same: 4 program uploads, 2 kept, the new one among them.
    EXPECT_THAT(tv.calls_starting("delete"), ElementsAre("delete OLD_01", "delete OLD_02"));
    EXPECT_EQ(owned_here().count("MY_F0001"), 1u);

    // Within the back-off nothing happens at all.
    EXPECT_EQ(rotate(), "");
    EXPECT_THAT(events.lines, IsEmpty());

    // After it, the same artwork is selected again; it fails once more.
    clock.advance(std::chrono::minutes(2));
    EXPECT_EQ(rotate(), "Art/a.jpg");
    EXPECT_EQ(tv.uploads, 1);
    EXPECT_TRUE(events.has_line_starting("JobFailed Automatic rotation: select_image was retried for MY_F0001"));

    // The back-off has doubled: four minutes this time.
    clock.advance(std::chrono::minutes(2));
    // Three minutes after the second failure, still inside the four-minute back-off.
    EXPECT_EQ(rotate(), "");
    clock.advance(std::chrono::minutes(2));
    // Six minutes after the second failure: the retry proceeds, and this time the display is
    // confirmed.
    EXPECT_EQ(rotate(), "Art/a.jpg");
    EXPECT_EQ(tv.uploads, 1);
    EXPECT_EQ(events.last_outcome(), "UploadFinished MY_F0001 1/1");
    EXPECT_THAT(tv.calls_starting("select"), ElementsAre("select MY_F0001", "select MY_F0001", "select MY_F0001"));
    EXPECT_EQ(state.last_rotation, "2026-06-10");
    EXPECT_EQ(state.current_tv_content_id, "MY_F0001");
    // display_count counts only the confirmed display, once.
    EXPECT_EQ(state.library.at("Art/a.jpg").display_count, 1u);
    EXPECT_FALSE(pending.has_value());

    // The next rotation uploads the next image again.
    EXPECT_EQ(rotate(), "Art/b.jpg");
    EXPECT_EQ(tv.uploads, 2);
}

TEST_F(RotationTest, APendingDisplayIsDroppedOnTheNextDay) {
    // The run starts just before local midnight, so the next run falls on the following day.
    clock.set_local_time(2026, 3, 10, 23, 50, 0);
    picture("Art", "a.jpg");
    picture("Art", "b.jpg");
    tv.failing_selects = 1;
    rotate();
    // The failed select left a display pending.
    ASSERT_TRUE(pending.has_value());
    clock.set_local_time(2026, 3, 11, 7, 0, 0);
    // Still unshown in this cycle, and on the television already: shown without another upload.
    EXPECT_EQ(rotate(), "Art/a.jpg");
    EXPECT_EQ(tv.uploads, 1);
    EXPECT_EQ(events.last_outcome(), "UploadFinished MY_F0001 1/1");
    // last_rotation holds the new day.
    EXPECT_EQ(state.last_rotation, "2026-03-11");
}

TEST_F(RotationTest, AFailedUploadKeepsNothingPendingAndIsTriedAfreshAtTheNextMinute) {
    picture("Art", "a.jpg");
    owned(12);
    // The first upload fails, so the run selects a.jpg but reports a failure.
    tv.fail_upload_at = 1;
    const std::uint64_t cycle = state.cycle;
    EXPECT_EQ(rotate(), "Art/a.jpg");
    EXPECT_EQ(events.last_outcome(), "JobFailed Automatic rotation: TV closed the Art connection: end of stream [tv]");
    EXPECT_FALSE(pending.has_value());
    // No television session stays open after the failure.
    EXPECT_FALSE(tv.has_session());
    EXPECT_THAT(tv.calls_starting("delete"), IsEmpty());  // nothing new went up, nothing is trimmed
    EXPECT_FALSE(state.last_rotation.has_value());
    EXPECT_EQ(rotate(), "Art/a.jpg");
    // Twelve earlier uploads plus the new one: the three oldest are trimmed, which leaves ten.
    EXPECT_EQ(events.last_outcome(), "UploadFinished MY_F0001 1/1 trimmed OLD_01,OLD_02,OLD_03");
    // The failed run marked nothing as shown, so a.jpg was still a candidate in this cycle and no
    // new cycle began.
    EXPECT_EQ(state.cycle, cycle);
}

TEST_F(RotationTest, RunNowRetriesAPendingDisplayAtOnce) {
    picture("Art", "a.jpg");
    tv.failing_selects = 1;
    rotate();
    events.lines.clear();
    // No clock advance happens here, so the run is inside the back-off. The second argument makes
    // the pending display go ahead at once.
    run_rotation(env, true);
    EXPECT_EQ(events.last_outcome(), "UploadFinished MY_F0001 1/1");
    EXPECT_EQ(tv.uploads, 1);
}

// The window's rows follow what a rotation changed (display count, last display, the
// "On TV" mark): the library is reloaded after every rotation that uploaded or showed
// an image, after its outcome, and after no other.
TEST(Rotation, TheLibraryIsReloadedAfterARotationThatUploadedOrShowedAnImage) {
    struct Case {
        const char* what;
        std::function<void(Rotations&)> arrange;
        bool reloaded;
    };
    const Case cases[] = {
        {"a new upload shown", [](Rotations&) {}, true},
        {"an artwork the TV holds shown again", [](Rotations& t) { ASSERT_EQ(t.rotate(), "Art/a.jpg"); }, true},
        {"an upload not verified on screen", [](Rotations& t) { t.tv.failing_selects = 2; }, true},
        {"an upload that failed", [](Rotations& t) { t.tv.fail_upload_at = 1; }, false},
        {"no image in the rotation", [](Rotations& t) { fs::remove(t.paths.collections_dir / "Art" / "a.jpg"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rotations t;
        t.picture("Art", "a.jpg");
        c.arrange(t);
        t.rotate();
        ASSERT_FALSE(t.events.lines.empty());
        // The reload must be the last line, after the outcome.
        EXPECT_EQ(t.events.lines.back() == "LibraryLoaded", c.reloaded) << ::testing::PrintToString(t.events.lines);
        // Counting the reloads also rules out a second one earlier in the run.
        EXPECT_EQ(std::count(t.events.lines.begin(), t.events.lines.end(), "LibraryLoaded"), c.reloaded ? 1 : 0);
    }
}

TEST_F(RotationTest, FailuresBeforeTheUploadNameTheirCause) {
    struct Case {
        std::string name;
        std::function<void(RotationTest&)> arrange;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no address", [](Rotations& t) { t.settings.tv_ip.clear(); },
         "JobFailed Automatic rotation: Connect a TV before rotating artwork"},
        {"no rotation collection",
         [](Rotations& t) {
             t.picture("Art", "a.jpg");
             library::Manifest manifest;
             // The only collection is listed but excluded from rotation.
             manifest.items.push_back({.folder = "Art", .name = "Art", .include_in_rotation = false});
             ASSERT_TRUE(library::save_collections(t.paths.collections_file, manifest).ok());
         },
         "JobFailed Automatic rotation: No collection is included in the rotation"},
        {"no images", [](Rotations& t) { fs::create_directories(t.paths.collections_dir / "Empty"); },
         "JobFailed Automatic rotation: The collections in the rotation contain no supported images"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty collections folder, with no manifest and with an address
        // set, so only the case's own change causes the failure.
        fs::remove_all(paths.collections_dir);
        fs::remove(paths.collections_file);
        fs::create_directories(paths.collections_dir);
        settings.tv_ip = "127.0.0.9";
        c.arrange(*this);
        events.lines.clear();
        run_rotation(env);
        // Exactly one failure line, and no call reaches the television.
        EXPECT_THAT(events.lines, ElementsAre(c.line));
        EXPECT_THAT(tv.calls, IsEmpty());
    }
}

}  // namespace
}  // namespace easelry::worker
