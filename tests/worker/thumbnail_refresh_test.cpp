/*
 * Tests the worker's TV thumbnail refresh, which lists the artwork on a set, reports the
 * thumbnails already cached, fetches the missing ones and stores them under a key made of the
 * television and the content id. A ScriptedTelevision from JobFixture plays the set: switches such
 * as list_fails, list_delivers_at_most, channel_fails_at, single_fails and before_each decide how
 * it answers, and it records each request as a text line. JobFixture also supplies the env, paths,
 * ownership records, clock and event sink. The tests check the recorded lines, the event lines and
 * the ThumbnailsLoaded reports. Loops that run several cases reset the set, the cache folder and
 * the reports first.
 */
#include "worker/thumbnail_refresh.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "library/image_codec.h"
#include "library/image_prep.h"
#include "worker/job_test_support.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::JobFixture;
using testing::kFixtureTv;
using testing::ScriptedTelevision;

// Builds a flat 16x9 three-channel picture (432 bytes, all one shade) and encodes it, so the set
// hands out real bytes of a chosen format; a failed encode throws so that no test goes on with
// empty bytes.
std::string encoded(library::ImageFormat format, std::uint8_t shade = 120) {
    library::Pixels pixels{.width = 16,
                           .height = 9,
                           .channels = 3,
                           .data = std::vector<std::uint8_t>(16 * 9 * 3, shade)};
    auto bytes = library::encode_pixels(pixels, format);
    if (!bytes) throw std::runtime_error(bytes.error().text);
    return *bytes;
}

// Gives n zero-padded ids counting from 1, e.g. ids(3) is MY_F0001, MY_F0002, MY_F0003, so tests
// can name a position such as MY_F0014 as the fourteenth item.
std::vector<std::string> ids(int n) {
    std::vector<std::string> list;
    for (int i = 1; i <= n; ++i) list.push_back(fmt::format("MY_F{:04}", i));
    return list;
}

// Combines the gtest base with JobFixture, whose members (tv, env, paths, events, clock, cancel,
// ownership) the helpers and tests use directly.
class ThumbnailRefreshTest : public ::testing::Test, public JobFixture {
protected:
    // Puts each id in the set's artwork list in the order given and, unless with_thumbnails is
    // false, has the set answer its thumbnail request with the fixture's JPEG.
    void on_tv(const std::vector<std::string>& content_ids, bool with_thumbnails = true) {
        for (const auto& id : content_ids) {
            tv.artworks.push_back(tv::TvArtwork{.content_id = id});
            if (with_thumbnails) tv.thumbnails[id] = jpeg_;
        }
    }
    // Stores the JPEG in the cache as a finished earlier fetch would have left it; passing another
    // tv_id caches a picture that belongs to a different television.
    void cache(const std::string& id, const std::string& tv_id = kFixtureTv) {
        ASSERT_TRUE(
            library::store_cached_thumbnail(paths.tv_thumbnails_dir, library::tv_thumbnail_key(tv_id, id), "jpg", jpeg_)
                .ok());
    }
    // Needs at least one report in events, since back() on an empty list is undefined.
    std::uint64_t last_loaded() const { return events.thumbnail_reports.back().loaded; }
    // 23 artworks fetched one request each; a command comes to wait while MY_F0014 is
    // fetched, and what the refresh leaves for it goes into `resume`.
    void command_waits_at_the_fourteenth(std::optional<ThumbnailResume>& resume) {
        on_tv(ids(23));
        // A refused list request makes every id go through a single request, so before_each sees
        // each id in turn.
        tv.list_fails = true;
        waiting_ = false;
        // The refresh polls this, so the latch below decides when it stops for a command.
        env.command_waiting = [this] { return waiting_; };
        env.thumbnail_resume = &resume;
        // Once MY_F0014 is asked for, waiting_ stays true for every later id until a test sets it
        // back, so fourteen are fetched and MY_F0015 to MY_F0023 (nine) are left.
        tv.before_each = [this](const std::string& id) { waiting_ = waiting_ || id == "MY_F0014"; };
    }

    bool waiting_ = false;
    // Encoded once per fixture, so every comparison of bytes that were read back uses the same
    // string.
    std::string jpeg_ = encoded(library::ImageFormat::Jpeg);
};

// Splits 23 ids as 10, 10 and 3, keeping list order; no ids gives no batch at all, and exactly ten
// gives one batch without an empty one after it.
TEST(ThumbnailBatches, AreAtMostTenInListOrder) {
    auto batches = thumbnail_batches(ids(23));
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 10u);
    EXPECT_EQ(batches[1].size(), 10u);
    EXPECT_THAT(batches[2], ElementsAre("MY_F0021", "MY_F0022", "MY_F0023"));
    EXPECT_THAT(thumbnail_batches({}), IsEmpty());
    EXPECT_EQ(thumbnail_batches(ids(10)).size(), 1u);
}

TEST_F(ThumbnailRefreshTest, TwentyThreeMissingThumbnailsComeInBatchesOfTenTenAndThree) {
    on_tv(ids(25));
    cache("MY_F0001");
    cache("MY_F0002");
    // Entered in reverse order; the check of tv_owned below shows that the owned ids come out in
    // id order regardless.
    owned_here()["MY_F0002"] = {.content_id = "MY_F0002"};
    owned_here()["MY_F0001"] = {.content_id = "MY_F0001"};
    tv.current = "MY_F0002";
    // Two of the 25 are cached, so the first ThumbnailsLoaded is +2 2/25 before any request, and
    // the 23 missing ones follow as batches of 10, 10 and 3, which brings the running total to 12,
    // 22 and 25.
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());

    EXPECT_THAT(tv.calls_starting("thumbnails"), ElementsAre("thumbnails 10", "thumbnails 10", "thumbnails 3"));
    EXPECT_THAT(events.lines,
                ElementsAre("TvArtworkLoaded 25", "ThumbnailsLoaded +2 2/25", "ThumbnailsLoaded +10 12/25",
                            "ThumbnailsLoaded +10 22/25", "ThumbnailsLoaded +3 25/25"));
    EXPECT_EQ(events.tv_current, "MY_F0002");
    EXPECT_THAT(events.tv_owned, ElementsAre("MY_F0001", "MY_F0002"));
    const auto& last = events.thumbnail_reports.back();
    // The last batch holds MY_F0023 to MY_F0025, so its third entry is MY_F0025, cached under the
    // fixture television's key with the JPEG bytes the set sent.
    EXPECT_EQ(last.thumbnails[2].first, "MY_F0025");
    EXPECT_EQ(last.thumbnails[2].second,
              library::cached_thumbnail_path(paths.tv_thumbnails_dir,
                                             library::tv_thumbnail_key(kFixtureTv, "MY_F0025")));
    EXPECT_EQ(easelry::testing::read_file(last.thumbnails[2].second), jpeg_);
    EXPECT_FALSE(last.error.has_value());
}

TEST_F(ThumbnailRefreshTest, ATelevisionWithoutArtworkReportsZeroOfZero) {
    // The set has no artwork and cannot say what it shows, yet the refresh still succeeds and
    // reports zero of zero.
    tv.current_fails = true;
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    EXPECT_THAT(events.lines, ElementsAre("TvArtworkLoaded 0", "ThumbnailsLoaded +0 0/0"));
    EXPECT_EQ(events.tv_current, "");  // the current artwork could not be read
    EXPECT_THAT(tv.calls_starting("thumbnail"), IsEmpty());
}

TEST_F(ThumbnailRefreshTest, AllCachedMeansOneReportAndNoRequest) {
    on_tv(ids(3));
    for (const auto& id : ids(3)) cache(id);
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    EXPECT_THAT(events.lines, ElementsAre("TvArtworkLoaded 3", "ThumbnailsLoaded +3 3/3"));
    // The prefix "thumbnail" matches both list and single requests, so an empty result means
    // nothing at all was asked for.
    EXPECT_THAT(tv.calls_starting("thumbnail"), IsEmpty());
}

TEST_F(ThumbnailRefreshTest, WhatABatchLeftOutIsAskedForSingly) {
    on_tv(ids(10));
    // The list answer holds 8 of 10, so the two it left out are fetched one at a time.
    tv.list_delivers_at_most = 8;
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    // The trailing space matches single requests only, since list requests begin with
    // "thumbnails".
    EXPECT_THAT(tv.calls_starting("thumbnail "), ElementsAre("thumbnail MY_F0009", "thumbnail MY_F0010"));
    EXPECT_THAT(events.lines, ElementsAre("TvArtworkLoaded 10", "ThumbnailsLoaded +10 10/10"));
}

TEST_F(ThumbnailRefreshTest, ARefusedBatchTurnsTheRestIntoSingleRequestsOnTheSameSession) {
    on_tv(ids(13));
    tv.list_fails = true;  // newer sets refuse the list request but answer single ones
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    // The list is asked for once; the refusal costs no connection.
    EXPECT_THAT(tv.calls_starting("thumbnails"), ElementsAre("thumbnails 10"));
    // After the refusal the 13 ids go out in groups of 10 and 3, each group sent with
    // kThumbnailsInFlight requests outstanding.
    EXPECT_THAT(tv.calls_starting("single thumbnails"), ElementsAre("single thumbnails 10", "single thumbnails 3"));
    EXPECT_THAT(tv.calls_starting("connect"), ElementsAre("connect 127.0.0.9"));
    // No close means the refused list request did not end the session.
    EXPECT_THAT(tv.calls_starting("close"), IsEmpty());
    EXPECT_THAT(tv.in_flight_asked, ElementsAre(kThumbnailsInFlight, kThumbnailsInFlight));
    EXPECT_THAT(events.lines,
                ElementsAre("TvArtworkLoaded 13", "ThumbnailsLoaded +10 10/13", "ThumbnailsLoaded +3 13/13"));
}

TEST_F(ThumbnailRefreshTest, ThumbnailsAreFetchedInTheOrderTheTvArtPageShows) {
    // The set lists MY_F0005, SAM-S0001, MY_F0009 and MY_F0003; the expected order puts the
    // current MY_F0009 first and then MY_F0003, MY_F0005 and SAM-S0001.
    on_tv({"MY_F0005", "SAM-S0001", "MY_F0009", "MY_F0003"});
    tv.current = "MY_F0009";
    tv.list_fails = true;
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    EXPECT_THAT(tv.calls_starting("thumbnail "),
                ElementsAre("thumbnail MY_F0009", "thumbnail MY_F0003", "thumbnail MY_F0005", "thumbnail SAM-S0001"));
}

TEST_F(ThumbnailRefreshTest, AFailingChannelIsOpenedOnceMoreThenTheRestIsLeft) {
    struct Case {
        std::set<std::string> channel_fails_at;
        std::vector<std::string> connects_and_closes;
        std::uint64_t loaded;
        std::vector<std::string> unavailable;
    };
    // In the first case the channel fails once at MY_F0003: one close and one reconnect, and all
    // five arrive. In the second case the fresh channel fails again at MY_F0004, so the refresh
    // stops with three loaded and reports MY_F0004 and MY_F0005 unavailable.
    const Case cases[] = {
        {{"MY_F0003"}, {"connect 127.0.0.9", "close", "connect 127.0.0.9"}, 5, {}},
        // The fresh connection fails too: the other thumbnails are not asked for one by one.
        {{"MY_F0003", "MY_F0004"},
         {"connect 127.0.0.9", "close", "connect 127.0.0.9", "close"},
         3,
         {"MY_F0004", "MY_F0005"}},
    };
    for (const auto& c : cases) {
        // Each case starts from a new set, an empty cache and no reports, so counts from the case
        // before cannot leak into it.
        tv = ScriptedTelevision{};
        fs::remove_all(paths.tv_thumbnails_dir);
        events.thumbnail_reports.clear();
        on_tv(ids(5));
        tv.list_fails = true;
        tv.channel_fails_at = c.channel_fails_at;
        ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
        std::vector<std::string> sessions;
        // rfind with position 0 is a prefix test, so this keeps only the connect and close lines
        // in call order.
        for (const auto& call : tv.calls)
            if (call.rfind("connect", 0) == 0 || call == "close") sessions.push_back(call);
        EXPECT_EQ(sessions, c.connects_and_closes);
        EXPECT_EQ(last_loaded(), c.loaded);
        // A channel failure leads to a reconnect, never to a pause.
        EXPECT_THAT(clock.sleeps(), IsEmpty());
        const auto& report = events.thumbnail_reports.back();
        EXPECT_EQ(report.unavailable, c.unavailable);
        if (!c.unavailable.empty()) {
            // The count in the message is the two ids left, not the total of five.
            EXPECT_EQ(report.error, "2 TV thumbnail(s) were not fetched: timed out waiting for a response from the TV");
        }
    }
}

TEST_F(ThumbnailRefreshTest, AWaitingCommandGoesFirstAndTheRefreshGoesOnAfterIt) {
    std::optional<ThumbnailResume> resume;
    command_waits_at_the_fourteenth(resume);
    // The refresh returns ok while the command is waiting and leaves what is still to do in
    // resume.
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    // The item under way was finished; the rest waits for the command.
    ASSERT_TRUE(resume.has_value());
    EXPECT_EQ(resume->content_ids.front(), "MY_F0015");
    EXPECT_EQ(resume->content_ids.size(), 9u);
    EXPECT_EQ(last_loaded(), 14u);
    // MY_F0015, the first id left, was never asked for before the pause.
    EXPECT_EQ(tv.calls_starting("thumbnail MY_F0015").size(), 0u);

    waiting_ = false;
    // Set after the pause: the cancel belongs to the command that went first, and the resumed
    // refresh runs to the end anyway.
    cancel.store(true);  // the user canceled the command that went first
    // std::exchange passes the saved work and empties resume, while env.thumbnail_resume still
    // points at it, so if resume is still empty afterwards the resumed run kept nothing back for
    // later.
    resume_tv_thumbnails(env, *std::exchange(resume, std::nullopt));
    EXPECT_FALSE(resume.has_value());
    EXPECT_EQ(last_loaded(), 23u);
    EXPECT_EQ(events.thumbnail_reports.back().total, 23u);
    // Every thumbnail was asked for once, the list once.
    EXPECT_EQ(tv.calls_starting("thumbnail ").size(), 23u);
    // Across both halves the list went out once and each of the 23 ids was asked for once, so
    // nothing was fetched twice.
    EXPECT_THAT(tv.calls_starting("thumbnails "), Contains("thumbnails 10").Times(1));
}

// What a refresh had left is not asked of another set, and the window hears of it
// rather than waiting for it: after a reconnect that reached another set, and when a
// command closed the refresh's connection.
TEST_F(ThumbnailRefreshTest, TheRestOfARefreshThatCannotGoOnIsReportedUnavailableWithItsReason) {
    // Gathers the unavailable ids from every report, since they may be spread over more than one
    // report.
    auto reports_of_unavailable = [&] {
        std::vector<std::string> unavailable;
        for (const auto& report : events.thumbnail_reports)
            unavailable.insert(unavailable.end(), report.unavailable.begin(), report.unavailable.end());
        return unavailable;
    };
    {
        SCOPED_TRACE("a reconnect reaches another set");
        on_tv(ids(8));
        tv.list_fails = true;
        // The set is reset (another certificate) while the channel fails at MY_F0006.
        tv.channel_fails_at = {"MY_F0006"};
        tv.before_each = [&](const std::string& id) {
            if (id == "MY_F0005") tv.identities["127.0.0.9"] = "tv-reset";
        };
        ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
        EXPECT_THAT(reports_of_unavailable(), ElementsAre("MY_F0006", "MY_F0007", "MY_F0008"));
        EXPECT_EQ(events.thumbnail_reports.back().error,
                  "3 TV thumbnail(s) were not fetched: the connection reached another TV");
        EXPECT_THAT(tv.calls_starting("thumbnail MY_F0006"), IsEmpty());
        // Nothing is cached for these ids under either television's key.
        for (const auto& id : {"MY_F0006", "MY_F0007"}) {
            EXPECT_FALSE(
                library::cached_thumbnail_path(paths.tv_thumbnails_dir, library::tv_thumbnail_key(kFixtureTv, id)));
            EXPECT_FALSE(
                library::cached_thumbnail_path(paths.tv_thumbnails_dir, library::tv_thumbnail_key("tv-reset", id)));
        }
    }
    {
        SCOPED_TRACE("a command closed the connection");
        tv = ScriptedTelevision{};
        events.thumbnail_reports.clear();
        fs::remove_all(paths.tv_thumbnails_dir);
        std::optional<ThumbnailResume> resume;
        command_waits_at_the_fourteenth(resume);
        ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
        ASSERT_TRUE(resume.has_value());
        // The session is closed after the pause, as a command that closed the connection would
        // leave it.
        tv.close_session();
        // This form takes no saved work, yet resume is empty afterwards, so the resumed run takes
        // what env.thumbnail_resume holds.
        resume_tv_thumbnails(env);
        EXPECT_FALSE(resume.has_value());
        const auto& report = events.thumbnail_reports.back();
        EXPECT_EQ(report.unavailable.size(), 9u);
        EXPECT_EQ(report.unavailable.front(), "MY_F0015");
        // The fourteen fetched before the pause still count toward loaded against the total of 23.
        EXPECT_EQ(report.loaded, 14u);
        EXPECT_EQ(report.total, 23u);
        ASSERT_TRUE(report.error.has_value());
        EXPECT_THAT(*report.error, HasSubstr("9 TV thumbnail(s) were not fetched: a command closed the connection"));
    }
}

// The program closing, or the window's cancel, ends the fetching after the item under
// way: nothing more is asked, retried or kept for later, on either road.
TEST_F(ThumbnailRefreshTest, AClosedQueueOrACancelStopsTheRefreshAfterTheItemUnderWay) {
    struct Case {
        const char* what;
        bool by_cancel;
        bool list_fails;
    };
    // Both ways of stopping are checked on both paths: single requests (list refused) and batches.
    const Case cases[] = {{"closing, single requests", false, true},
                          {"cancel, single requests", true, true},
                          {"closing, batches", false, false},
                          {"cancel, batches", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tv = ScriptedTelevision{};
        fs::remove_all(paths.tv_thumbnails_dir);
        events.thumbnail_reports.clear();
        on_tv(ids(23));
        tv.list_fails = c.list_fails;
        // One that fails would be retried after a pause, were the refresh going on.
        tv.single_fails = {"MY_F0001"};
        bool closing = false;
        // A cancel left over from before the refresh starts does not stop it.
        cancel.store(true);  // an earlier job's cancel does not stop a new refresh
        std::optional<ThumbnailResume> resume;
        // No command ever waits, so whatever is left must not end up in resume.
        env.command_waiting = [] { return false; };
        env.thumbnail_resume = &resume;
        env.closing = [&] { return closing; };
        auto stop = [&] {
            if (c.by_cancel) cancel.store(true);
            else closing = true;
        };
        // Single requests: the fifth; batches: the single request for what the first left out.
        const std::string at = c.list_fails ? "MY_F0005" : "MY_F0010";
        tv.before_each = [&](const std::string& id) {
            if (id == at) stop();
        };
        if (!c.list_fails) tv.list_delivers_at_most = 9;
        ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
        EXPECT_FALSE(resume.has_value());
        // MY_F0001 fails its single request, yet no pause follows, which shows that no retry was
        // made after the stop.
        EXPECT_THAT(clock.sleeps(), IsEmpty());
        // The stop closes no session and opens none.
        EXPECT_EQ(tv.calls_starting("connect").size(), 1u);
        if (c.list_fails) {
            EXPECT_EQ(tv.calls_starting("thumbnail MY_F0006").size(), 0u);
        } else {
            // The first batch's one missing item is asked for singly, then nothing more.
            EXPECT_EQ(tv.calls_starting("thumbnails ").size(), 1u);
        }
        cancel.store(false);
    }
}

TEST_F(ThumbnailRefreshTest, AThumbnailThatFailsTwiceIsListedOnceWithBothAttempts) {
    on_tv(ids(2));
    // MY_F0001 comes in the list answer and MY_F0002 by single request, which fails both times
    // with one 2-second pause in between.
    tv.list_delivers_at_most = 1;
    tv.single_fails = {"MY_F0002"};
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    EXPECT_THAT(clock.sleeps(), ElementsAre(std::chrono::seconds(2)));
    const auto& report = events.thumbnail_reports.back();
    EXPECT_THAT(report.unavailable, ElementsAre("MY_F0002"));
    EXPECT_EQ(report.error,
              "thumbnail MY_F0002 remained unavailable after 2 attempts: "
              "attempt 1: thumbnail socket timed out; attempt 2: thumbnail socket timed out");
    EXPECT_EQ(report.loaded, 1u);
    EXPECT_EQ(report.total, 2u);
    // Two requests for the one id: the first try and exactly one retry.
    EXPECT_THAT(tv.calls_starting("thumbnail MY_F0002"), ElementsAre("thumbnail MY_F0002", "thumbnail MY_F0002"));
}

TEST_F(ThumbnailRefreshTest, AThumbnailThatStayedUnavailableWaitsForAnExplicitRefresh) {
    on_tv(ids(2));
    tv.list_delivers_at_most = 1;
    tv.single_fails = {"MY_F0002"};
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    ASSERT_EQ(tv.calls_starting("thumbnail MY_F0002").size(), 2u);

    // The refresh after the next display, matte or delete asks for nothing it knows
    // will fail, and still tells the window the thumbnail is unavailable.
    events.thumbnail_reports.clear();
    const auto slept = clock.sleeps().size();
    // An automatic refresh asks for nothing here: MY_F0001 is cached and MY_F0002 is known to be
    // unavailable, so no list request is made and no sleep happens.
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9", RefreshKind::automatic).ok());
    EXPECT_EQ(tv.calls_starting("thumbnail MY_F0002").size(), 2u);
    EXPECT_THAT(tv.calls_starting("thumbnails"), ElementsAre("thumbnails 2"));
    EXPECT_EQ(clock.sleeps().size(), slept);
    ASSERT_EQ(events.thumbnail_reports.size(), 1u);
    // The window is still told, through the single report, that MY_F0002 is unavailable.
    EXPECT_THAT(events.thumbnail_reports[0].unavailable, ElementsAre("MY_F0002"));
    EXPECT_EQ(events.thumbnail_reports[0].loaded, 1u);

    // The window's own refresh tries again, and a thumbnail that arrives is forgotten.
    tv.single_fails.clear();
    // A requested refresh asks again, as a list request for one id, and once MY_F0002 arrives it
    // is removed from unavailable_thumbnails.
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9", RefreshKind::requested).ok());
    EXPECT_THAT(tv.calls_starting("thumbnails"), ElementsAre("thumbnails 2", "thumbnails 1"));
    EXPECT_EQ(last_loaded(), 2u);
    EXPECT_THAT(unavailable_thumbnails, IsEmpty());
}

TEST_F(ThumbnailRefreshTest, AnUnsupportedThumbnailInABatchAnswerIsReportedButNotRetried) {
    on_tv(ids(2));
    // Bytes the checker names GIF: the error says so, but the id is not marked unavailable and no
    // single request retries it.
    tv.thumbnails["MY_F0001"] = "GIF89a\x01\x00\x01\x00";
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    const auto& report = events.thumbnail_reports.back();
    EXPECT_EQ(report.error, "TV returned an unsupported thumbnail format: GIF");
    EXPECT_THAT(report.unavailable, IsEmpty());
    // Only MY_F0002 counts as loaded.
    EXPECT_EQ(report.loaded, 1u);
    EXPECT_THAT(tv.calls_starting("thumbnail "), IsEmpty());
    EXPECT_FALSE(
        library::cached_thumbnail_path(paths.tv_thumbnails_dir, library::tv_thumbnail_key(kFixtureTv, "MY_F0001"))
            .has_value());
}

// Another television's pictures of the same ids, its upload records and the files of
// an earlier version (named by the bare id) are not this television's.
TEST_F(ThumbnailRefreshTest, PicturesAndRecordsOfTheSameIdsElsewhereAreNotThisTelevisions) {
    on_tv(ids(3));
    // A picture under another television's key, and a file named by the bare id with no key.
    cache("MY_F0001", "tv-b");
    ASSERT_TRUE(library::store_cached_thumbnail(paths.tv_thumbnails_dir, "MY_F0002", "jpg", jpeg_).ok());
    ownership.televisions["tv-b"]["MY_F0001"] = {.content_id = "MY_F0001"};
    // Ownership records of another television and legacy records; neither counts as this
    // television's.
    ownership.legacy_items["MY_F0002"] = {.content_id = "MY_F0002"};
    ASSERT_TRUE(refresh_tv_thumbnails(env, "127.0.0.9").ok());
    // All three ids are still missing for this television, so they go in one list request.
    EXPECT_THAT(tv.calls_starting("thumbnails"), ElementsAre("thumbnails 3"));
    EXPECT_THAT(events.tv_owned, IsEmpty());
    EXPECT_EQ(events.tv_id, kFixtureTv);
}

TEST_F(ThumbnailRefreshTest, CheckThumbnailFormatStoresOnlyUsableImages) {
    struct Case {
        std::string bytes;
        std::string extension;  // empty: refused
        std::string error;
    };
    const std::vector<Case> cases = {
        {encoded(library::ImageFormat::Jpeg), "jpg", ""},
        {encoded(library::ImageFormat::Png), "png", ""},
        {encoded(library::ImageFormat::Webp), "webp", ""},
        {std::string("\xFF\xD8\xFF\xE0 broken", 10), "", "TV returned an invalid thumbnail image: "},
        {"BM not a bitmap we take", "", "TV returned an unsupported thumbnail format: BMP"},
        {std::string("\0\0\0\030ftypheic", 12), "", "TV returned an unsupported thumbnail format: HEIF"},
        {"plain text", "", "TV returned an unrecognized thumbnail: "},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The case index gives the id, starting at MY_F0000, so each case checks its own cache
        // entry.
        const std::string id = fmt::format("MY_F{:04}", i);
        auto stored = check_thumbnail_format(paths.tv_thumbnails_dir, id, cases[i].bytes);
        if (cases[i].extension.empty()) {
            ASSERT_FALSE(stored.ok()) << i;
            EXPECT_THAT(stored.error().text, HasSubstr(cases[i].error)) << i;
            EXPECT_FALSE(library::cached_thumbnail_path(paths.tv_thumbnails_dir, id).has_value()) << i;
        } else {
            ASSERT_TRUE(stored.ok()) << i << " " << stored.error().text;
            // The returned path is the one the cache lookup finds, and its extension matches the
            // detected format.
            EXPECT_EQ(library::cached_thumbnail_path(paths.tv_thumbnails_dir, id), *stored) << i;
            EXPECT_EQ(stored->extension(), "." + cases[i].extension) << i;
            EXPECT_EQ(easelry::testing::read_file(*stored), cases[i].bytes);
        }
    }
    // Nothing but the three cache files is left behind.
    std::size_t files = 0;
    // Exactly three files means a refused input leaves no partial or temporary file behind.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(paths.tv_thumbnails_dir)) ++files;
    EXPECT_EQ(files, 3u);
}

TEST_F(ThumbnailRefreshTest, AnArtworkListThatCannotBeReadFailsTheRefresh) {
    // Overrides only identity and the inventory load, so the refresh fails at its first step.
    class FailingInventory final : public testing::ScriptedTelevision {
    public:
        std::string identity() const override { return "tv-a"; }
        Result<std::vector<tv::TvArtwork>> load_tv_inventory() override { return Error("content list timed out"); }
    } failing;
    // An env of its own with this set in it; the fixture's paths, state and event sink are shared.
    JobEnv with_failing{.paths = paths,
                        .settings = settings,
                        .state = state,
                        .ownership = ownership,
                        .television = failing,
                        .events = events.context,
                        .clock = clock};
    auto result = refresh_tv_thumbnails(with_failing, "127.0.0.9");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "content list timed out");
    // A failed inventory load returns the error and sends no event at all, not even
    // TvArtworkLoaded.
    EXPECT_THAT(events.lines, IsEmpty());
}

}  // namespace
}  // namespace easelry::worker
