/*
 * Tests the worker's TV commands end to end against a fake art server: pairing and connecting,
 * reusing a session after a health check, reconnecting, the artwork refresh, display, delete, Art
 * Mode settings and discovery. TvFixture runs the worker over one fake set at a loopback address,
 * and f.connect and f.run return the WorkerEvents that one command produced, which event_names,
 * only_event and events_of pick apart. Faults come from the fake's named fault switches or from
 * request handlers that replace its answers. The tests then check the events, the settings,
 * ownership and state files on disk, the handshakes and requests the fake recorded, and the log
 * text.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "data/json_store.h"
#include "data/platform/file_io.h"
#include "fake_tv/fake_tv.h"
#include "library/image_prep.h"
#include "tv/discovery_test_support.h"
#include "tv/trickle_peer.h"
#include "worker/thumbnail_refresh.h"
#include "worker/tv_fixture.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using testing::art;
using testing::event_names;
using testing::events_of;
using testing::only_event;
using testing::TvFixture;
using Names = std::vector<std::string>;

TEST(TvCommands, ConnectPairsSavesTheTokenAndHandsTheSettingsToTheWindow) {
    TvFixture f;
    // Runs a Connect to the fixture's set and returns the events of that job.
    auto events = f.connect();
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "Connected"}));
    auto started = only_event<WorkerEvent::JobStarted>(events);
    EXPECT_EQ(started.status, "Connecting to the TV");
    EXPECT_EQ(started.activity, fmt::format("Opening Art WebSocket at {}:{}", f.address, f.tv.port()));
    auto connected = only_event<WorkerEvent::Connected>(events);
    EXPECT_EQ(connected.auth_status, "Authorized, new token saved");
    EXPECT_EQ(connected.settings.tv_ip, f.address);
    EXPECT_EQ(connected.settings.token, f.tv.granted_token());
    EXPECT_EQ(connected.settings.tv_cert_sha256, f.tv.certificate_sha256());
    EXPECT_EQ(connected.data_folder, path_text(f.paths.data_dir));
    // The window's copy is exactly what the file now holds.
    EXPECT_EQ(*data::load_settings(f.paths), connected.settings);
    // No token in the log, whatever happened.
    EXPECT_EQ(f.log_text().find(f.tv.granted_token()), std::string::npos);

    // The second connect sends the token saved by the first.
    auto again = f.connect();
    EXPECT_EQ(only_event<WorkerEvent::Connected>(again).auth_status, "Authenticated with saved token");
    EXPECT_EQ(f.tv.handshakes().back().token, f.tv.granted_token());
}

TEST(TvCommands, ATypedAddressKeepsThePairingUntilItsConnectionSucceeded) {
    TvFixture f;
    f.connect();
    const data::Settings paired = *data::load_settings(f.paths);

    // Nothing answers at the typed address: the pairing stays, in memory and on disk.
    auto failed = f.run(WorkerCommand::Connect{testing::test_loopback_address(1)});
    ASSERT_EQ(event_names(failed), (Names{"JobStarted", "JobFailed"}));
    auto failure = only_event<WorkerEvent::JobFailed>(failed);
    EXPECT_EQ(failure.job, "Connection");
    EXPECT_TRUE(failure.tv_lost);
    EXPECT_EQ(*data::load_settings(f.paths), paired);
    // ... the old session was closed first, and the next job reaches the paired
    // television again with its token.
    const auto handshakes = f.tv.handshakes().size();
    auto refreshed = f.run(WorkerCommand::RefreshTvArtwork{f.address});
    EXPECT_GT(f.tv.handshakes().size(), handshakes);
    EXPECT_EQ(event_names(refreshed), (Names{"JobStarted", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    EXPECT_EQ(f.tv.handshakes().back().token, paired.token);

    // The window saved another address; the paired television, known by its
    // certificate, still gets its token (sent only after the certificate showed).
    data::Settings typed = paired;
    // The window saves settings whose address is not the paired set's; a Connect to the set's real
    // address then still sends the token, because the certificate matches.
    typed.tv_ip = testing::test_loopback_address(3);
    f.run(WorkerCommand::SaveSettings{typed});
    auto back = f.run(WorkerCommand::Connect{f.address});
    EXPECT_EQ(only_event<WorkerEvent::Connected>(back).auth_status, "Authenticated with saved token");
    EXPECT_FALSE(only_event<WorkerEvent::Connected>(back).different_tv);
    EXPECT_EQ(f.tv.handshakes().back().token, paired.token);

    // Another television: the old token is never offered to it, the old session stays
    // until the new one is open; once connected, its own token and certificate
    // replace the old ones.
    auto other_options = testing::art_server_options(testing::test_loopback_address(2));
    other_options.port = f.tv.port();
    fake_tv::ArtServer other{other_options};
    other.set_granted_token("99887766");
    const auto old_requests = f.tv.request_names().size();
    auto switched = f.run(WorkerCommand::RefreshTvArtwork{other.address()});
    // The request count on the old set is unchanged, so the job did not check the old session
    // before moving to the new address.
    EXPECT_EQ(f.tv.request_names().size(), old_requests);  // no health check on the old session
    ASSERT_EQ(event_names(switched),
              (Names{"JobStarted", "SettingsSaved", "OtherTelevision", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    for (const auto& hs : other.handshakes()) EXPECT_NE(hs.token, paired.token);
    // The first handshake with the other set sends an empty token, and none of its handshakes
    // sends the paired token.
    EXPECT_EQ(other.handshakes().front().token, "");
    auto now = *data::load_settings(f.paths);
    EXPECT_EQ(now.tv_ip, other.address());
    EXPECT_EQ(now.token, "99887766");
    EXPECT_EQ(now.tv_cert_sha256, other.certificate_sha256());
    EXPECT_EQ(only_event<WorkerEvent::SettingsSaved>(switched).settings, now);
    // A save the window did not ask for: it must not end the job's busy state.
    EXPECT_TRUE(only_event<WorkerEvent::SettingsSaved>(switched).quiet);
}

TEST(TvCommands, ATelevisionThatHandsOutNoTokenIsStillConnected) {
    TvFixture f;
    // The fake grants no token; the connection still succeeds and saves an empty token.
    f.tv.faults().set("art-no-token");
    auto events = f.connect();
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "Connected"}));
    auto connected = only_event<WorkerEvent::Connected>(events);
    EXPECT_EQ(connected.auth_status, "Connected, TV did not provide a token");
    EXPECT_EQ(connected.settings.tv_ip, f.address);
    EXPECT_EQ(connected.settings.token, "");
    // The version the fake answers with; the warnings come from the REST summary, which nothing
    // answers here.
    EXPECT_EQ(connected.device.api_version, "4.3.4.0");
    EXPECT_FALSE(connected.device.warnings.empty());  // nothing answers REST in this test
}

TEST(TvCommands, AConnectionWhosePairingCannotBeSavedFails) {
    TvFixture f;
    f.start();
    // A directory sits at the settings file's temporary name, so writing the settings fails after
    // the set accepted the pairing.
    fs::create_directories(data::companion_path(f.paths.settings_file, "json.tmp"));
    auto events = f.connect();
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Connection");
    EXPECT_TRUE(failed.tv_lost);
    // rfind with position 0 is a prefix test, and the message goes to gtest's output if the test
    // fails.
    EXPECT_EQ(failed.message.rfind("Connected, but could not save authorization token: ", 0), 0u) << failed.message;
}

TEST(TvCommands, ASecondJobForTheSameAddressReusesTheSessionAfterAHealthCheck) {
    TvFixture f;
    f.seed({art("MY_F0001")});
    f.connect();
    const auto handshakes = f.tv.handshakes().size();
    auto before = f.tv.request_names();
    f.run(WorkerCommand::RefreshTvArtwork{f.address});
    // No new handshake: the session stays open between jobs.
    EXPECT_EQ(f.tv.handshakes().size(), handshakes);
    auto after = f.tv.request_names();
    // Exactly one more version request, which is the health check before the reused session is
    // used.
    EXPECT_EQ(std::count(after.begin(), after.end(), "api_version") -
                  std::count(before.begin(), before.end(), "api_version"),
              1);
}

// The next version request (both of its forms) fails once with an error event.
void fail_health_check_once(TvFixture& f) {
    // One counter shared by both handlers: with post-decrement, the first two version requests
    // under either name get an error event (2 and 1 are above 0), and from the third on they get
    // an answer. shared_ptr keeps the counter alive inside the copied handlers.
    auto failures = std::make_shared<int>(2);
    for (const char* name : {"api_version", "get_api_version"}) {
        f.tv.set_request_handler(name, [failures, name](const nlohmann::json& request) {
            if ((*failures)-- > 0) {
                return std::vector<nlohmann::json>{
                    {{"event", "error"}, {"request_data", request.dump()}, {"error_code", "-1"}}};
            }
            // Answers with the event name of the form that was asked, so either request gets its
            // own reply.
            return std::vector<nlohmann::json>{{{"event", name}, {"version", "4.3.4.0"}}};
        });
    }
}

TEST(TvCommands, AFailedHealthCheckReconnectsWithTheSavedToken) {
    TvFixture f;
    f.connect();
    fail_health_check_once(f);
    // The health check fails, the worker reconnects with the saved token, and the command still
    // succeeds.
    auto events = f.run(WorkerCommand::ReadArtModeSettings{f.address});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "ArtModeSettings"}));
    EXPECT_NE(f.log_text().find("Art WebSocket health check failed, reconnecting with the saved token: "),
              std::string::npos);
    EXPECT_NE(f.log_text().find(
                  fmt::format("Opening a fresh Art WebSocket at {}:{} with the saved token", f.address, f.tv.port())),
              std::string::npos);
    EXPECT_EQ(f.tv.handshakes().back().token, f.tv.granted_token());
}

TEST(TvCommands, TheHealthCheckIsOneWait) {
    TvFixture f;
    // Shortens the request timeout so the stall costs 300 ms rather than the default.
    f.options.art.timeouts.request = std::chrono::milliseconds(300);
    f.connect();
    // A set whose Art channel went quiet on the version request: the check gives up
    // after that one wait instead of asking the second name too.
    f.tv.faults().set_requests("art-stall", {"api_version"});
    auto events = f.run(WorkerCommand::ReadArtModeSettings{f.address});
    EXPECT_EQ(event_names(events), (Names{"JobStarted", "ArtModeSettings"}));
    EXPECT_NE(f.log_text().find("Art WebSocket health check failed, reconnecting with the saved token: timed out"),
              std::string::npos);
    const auto names = f.tv.request_names();
    // get_api_version was never asked, so the stalled api_version request was the whole health
    // check.
    EXPECT_EQ(std::count(names.begin(), names.end(), "get_api_version"), 0);
}

TEST(TvCommands, AfterAWaitThatTimedOutTheNextCommandReconnects) {
    TvFixture f;
    f.options.art.timeouts.request = std::chrono::milliseconds(300);
    f.connect();
    // Only the Art Mode settings request stalls, so the connect and the health check succeed and
    // the job itself times out.
    f.tv.faults().set_requests("art-stall", {"get_artmode_settings"});
    auto failed = f.run(WorkerCommand::ReadArtModeSettings{f.address});
    ASSERT_EQ(event_names(failed), (Names{"JobStarted", "JobFailed"}));
    EXPECT_EQ(only_event<WorkerEvent::JobFailed>(failed).message, "timed out waiting for a response from the TV");

    // The television would answer now, but the session that timed out is not asked again.
    f.tv.faults().clear_all();
    const auto handshakes = f.tv.handshakes().size();
    const auto requests = f.tv.request_names().size();
    // The session that timed out gets no health check; the log still reports the health check as
    // failed with the timeout, and a new connection is opened.
    auto events = f.run(WorkerCommand::ReadArtModeSettings{f.address});
    EXPECT_EQ(event_names(events), (Names{"JobStarted", "ArtModeSettings"}));
    EXPECT_NE(f.log_text().find("Art WebSocket health check failed, reconnecting with the saved token: timed out"),
              std::string::npos);
    EXPECT_GT(f.tv.handshakes().size(), handshakes);
    // The first request after the failure is the new connection's, not a health check.
    EXPECT_EQ(f.tv.request_names().at(requests), "get_device_info");
}

TEST(TvCommands, AnArtChannelThatAnswersNothingFailsTheConnect) {
    TvFixture f;
    f.options.art.timeouts.request = std::chrono::milliseconds(300);
    // The fake accepts the WebSocket but answers no request.
    f.tv.faults().set("art-silent");
    auto events = f.connect();
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Connection");
    EXPECT_EQ(failed.message,
              "The TV accepted the connection, but its Art channel does not answer: "
              "timed out waiting for a response from the TV");
    EXPECT_TRUE(failed.tv_lost);
    // One request waited for; nothing was learnt from the connection.
    EXPECT_EQ(f.tv.request_names(), (Names{"get_device_info"}));
    // The failed connect saved no address.
    EXPECT_EQ(data::load_settings(f.paths)->tv_ip, "");
}

TEST(TvCommands, ATricklingRestPeerCostsTheSummaryOneTimeOutAndTheWorkerGoesOn) {
    TvFixture f;
    f.seed({art("MY_F0001")});
    // Whatever answers the REST port sends a byte every 20 ms, for ever as far as
    // each single read can tell.
    easelry::testing::TricklePeer rest(f.address, std::string(500, 'x'), std::chrono::milliseconds(20));
    // Points the REST port at the trickle peer; at one byte per 20 ms, the 300 ms read limit runs
    // out after about 15 of the 500 bytes.
    f.options.art.rest_port = rest.port();
    f.options.art.timeouts.rest_io = std::chrono::milliseconds(300);
    auto events = f.connect();
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "Connected"}));
    const auto& warnings = only_event<WorkerEvent::Connected>(events).device.warnings;
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0],
              "REST device information unavailable: REST response: the answer did not arrive whole within 300 ms");
    // Fewer than 500 bytes sent shows the read gave up well before the answer was complete.
    EXPECT_LT(rest.sent(), 500u);
    // A slow REST peer costs only a warning; the next job runs normally.
    auto refreshed = f.run(WorkerCommand::RefreshTvArtwork{f.address});
    EXPECT_EQ(event_names(refreshed), (Names{"JobStarted", "TvArtworkLoaded", "ThumbnailsLoaded"}));
}

TEST(TvCommands, RefreshListsTheArtworkWithTheCurrentOneAndTheOwnedIds) {
    TvFixture f;
    f.seed({art("MY_F0001"), art("SAM-S0002", "MY-C0004")});
    f.tv.store().set_current("MY_F0001");
    data::Ownership ownership;
    // Only MY_F0001 is recorded as uploaded to this television, so owned lists that one id.
    ownership.televisions[f.tv_id()]["MY_F0001"] =
        data::OwnedArtwork{.content_id = "MY_F0001", .source_path = "A/a.jpg"};
    f.write_ownership(ownership);
    f.connect();
    // One thumbnail is cached already and is reported before any request.
    fs::create_directories(f.paths.tv_thumbnails_dir);
    // A cached picture for SAM-S0002, written before the refresh, so the first report carries it
    // before any request is sent.
    easelry::testing::write_file(library::cached_thumbnail_file(f.paths.tv_thumbnails_dir,
                                                                library::tv_thumbnail_key(f.tv_id(), "SAM-S0002"),
                                                                "png"),
                                 "png");

    auto events = f.run(WorkerCommand::RefreshTvArtwork{f.address});
    auto names = event_names(events);
    // Only the first three names are fixed, since more ThumbnailsLoaded events follow as the
    // missing thumbnail arrives.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ((Names{names[0], names[1], names[2]}), (Names{"JobStarted", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobStarted>(events).status, "Refreshing TV artwork");
    auto loaded = only_event<WorkerEvent::TvArtworkLoaded>(events);
    ASSERT_EQ(loaded.artworks.size(), 2u);
    EXPECT_EQ(loaded.artworks[1].content_id, "SAM-S0002");
    EXPECT_EQ(loaded.current, "MY_F0001");
    EXPECT_EQ(loaded.owned, Names{"MY_F0001"});
    EXPECT_EQ(loaded.tv_id, f.tv_id());
    auto thumbs = events_of<WorkerEvent::ThumbnailsLoaded>(events).front();
    ASSERT_EQ(thumbs.thumbnails.size(), 1u);
    EXPECT_EQ(thumbs.thumbnails[0].first, "SAM-S0002");
    // The first report has 1 of 2: the cached one, before MY_F0001 is fetched.
    EXPECT_EQ(thumbs.loaded, 1u);
    EXPECT_EQ(thumbs.total, 2u);
}

// A content-list answer that fails the first `failures` requests with an error event.
void fail_content_list(TvFixture& f, int failures) {
    // Counts calls from 0, so the first `failures` calls get error events and every later call
    // gets the real list. The store is captured by pointer, so the list reflects the store's
    // contents at each call.
    auto calls = std::make_shared<int>(0);
    fake_tv::ArtworkStore* store = &f.tv.store();
    f.tv.set_request_handler("get_content_list", [calls, failures, store](const nlohmann::json& request) {
        if ((*calls)++ < failures) {
            return std::vector<nlohmann::json>{
                {{"event", "error"}, {"request_data", request.dump()}, {"error_code", "-7"}}};
        }
        nlohmann::json list = nlohmann::json::array();
        for (const auto& a : store->list()) list.push_back(fake_tv::ArtworkStore::entry_json(a));
        return std::vector<nlohmann::json>{{{"event", "get_content_list"}, {"content_list", list.dump()}}};
    });
}

TEST(TvCommands, RefreshRetriesOnceOnAFreshConnection) {
    TvFixture f;
    f.seed({art("MY_F0001")});
    f.connect();
    // One failure: the first try fails and the retry on a fresh connection gets the list.
    fail_content_list(f, 1);
    const auto handshakes = f.tv.handshakes().size();
    auto events = f.run(WorkerCommand::RefreshTvArtwork{f.address});
    // A second JobStarted announces the reconnect before the list arrives.
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "JobStarted", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    EXPECT_EQ(events_of<WorkerEvent::JobStarted>(events)[1].status, "Reconnecting to refresh TV artwork");
    EXPECT_EQ(events_of<WorkerEvent::JobStarted>(events)[1].activity,
              "Retrying the TV content list on a fresh Art WebSocket");
    EXPECT_GT(f.tv.handshakes().size(), handshakes);  // a new connection, with the saved token
    EXPECT_EQ(f.tv.handshakes().back().token, f.tv.granted_token());
    EXPECT_NE(f.log_text().find("TV artwork refresh failed on the existing socket, reconnecting once: "),
              std::string::npos);
}

TEST(TvCommands, RefreshFailingTwiceNamesBothErrors) {
    TvFixture f;
    f.connect();
    fail_content_list(f, 2);
    auto events = f.run(WorkerCommand::RefreshTvArtwork{f.address});
    // Both attempts fail: after the second JobStarted the job fails and names both errors in
    // order.
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "JobStarted", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "TV artwork refresh");
    EXPECT_TRUE(failed.tv_lost);
    EXPECT_EQ(failed.message.rfind("first attempt: ", 0), 0u) << failed.message;
    EXPECT_NE(failed.message.find("; retry after reconnect: "), std::string::npos);
}

TEST(TvCommands, ACommandSentDuringTheThumbnailsGoesFirstAndTheRefreshGoesOn) {
    TvFixture f;
    // Thirty artworks, enough that one group of in-flight requests cannot finish them all before
    // the command arrives.
    for (int i = 1; i <= 30; ++i) f.seed({art(fmt::format("MY_F{:04}", i))});
    // The list request fails, so every thumbnail is fetched by single request.
    f.tv.faults().add_request("art-error", "get_thumbnail_list");
    f.connect();
    const auto handshakes = f.tv.handshakes().size();
    std::atomic<int> asked{0};
    // On the fifteenth single request a ReadArtModeSettings is queued on the running worker, as
    // the window would send it.
    f.on_request = [&](const std::string& line) {
        if (line == "Art get_thumbnail" && ++asked == 15)
            testing::WorkerFixture::check(queue_command(*f.handle, WorkerCommand::ReadArtModeSettings{f.address}));
    };
    auto events = f.run(WorkerCommand::RefreshTvArtwork{f.address});
    // Cleared so that requests after this run queue nothing more.
    f.on_request = {};

    const auto names = event_names(events);
    const auto settings = std::find(names.begin(), names.end(), "ArtModeSettings");
    ASSERT_NE(settings, names.end());
    // The command ran before the rest of the thumbnails, and the refresh finished after it.
    const auto reports = events_of<WorkerEvent::ThumbnailsLoaded>(events);
    // The refresh went on to all 30 after the command and ended with the final ThumbnailsLoaded.
    EXPECT_EQ(reports.back().loaded, 30u);
    EXPECT_EQ(names.back(), "ThumbnailsLoaded");
    // Fewer ThumbnailsLoaded before the settings event than in total means some reports came after
    // the command.
    EXPECT_LT(std::count(names.begin(), settings, "ThumbnailsLoaded"), static_cast<long>(reports.size()));
    const auto requests = f.tv.request_names();
    const auto first_setting = std::find(requests.begin(), requests.end(), "get_artmode_settings");
    ASSERT_NE(first_setting, requests.end());
    // Only what was in flight when the command came was finished before it.
    EXPECT_LE(std::count(requests.begin(), first_setting, "get_thumbnail"),
              static_cast<long>(15 + kThumbnailsInFlight));
    // Each of the 30 was asked for exactly once over the whole run.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "get_thumbnail"), 30);
    EXPECT_EQ(f.tv.handshakes().size(), handshakes);  // one connection throughout
}

TEST(TvCommands, DisplayTakesTheMatteOffSelectsVerifiesAndRefreshes) {
    TvFixture f;
    f.seed({art("MY_F0001"), art("MY_F0002")});
    f.tv.store().set_current("MY_F0001");
    // Sets a numeric fault on the fake's display; the job still ends with MY_F0002 shown.
    f.tv.faults().set_number("art-display-lag", 2);
    f.connect();
    auto events = f.run(WorkerCommand::DisplayArtwork{f.address, "MY_F0002"});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "UploadFinished", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobStarted>(events).activity, "Selecting MY_F0002");
    auto finished = only_event<WorkerEvent::UploadFinished>(events);
    EXPECT_EQ(finished.last_displayed, "MY_F0002");
    EXPECT_EQ(finished.done, 1u);
    EXPECT_EQ(finished.total, 1u);
    EXPECT_EQ(f.tv.store().current(), "MY_F0002");
    // The matte was set to none before the selection.
    EXPECT_EQ(f.tv.store().find("MY_F0002")->matte_id, "none");
    EXPECT_EQ(only_event<WorkerEvent::TvArtworkLoaded>(events).current, "MY_F0002");
}

TEST(TvCommands, DisplayStopsWhenTheMatteIsRefused) {
    TvFixture f;
    f.seed({art("MY_F0001"), art("MY_F0002")});
    f.tv.store().set_current("MY_F0001");
    f.connect();
    // The matte change is refused, so the job stops before select_image, and the current artwork
    // does not change.
    f.tv.faults().set_requests("art-error", {"change_matte"});
    auto events = f.run(WorkerCommand::DisplayArtwork{f.address, "MY_F0002"});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Display TV artwork");
    // A refused matte change marks the set lost.
    EXPECT_TRUE(failed.tv_lost);
    EXPECT_EQ(f.tv.store().current(), "MY_F0001");
    auto names = f.tv.request_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "select_image"), 0);
}

// Two artworks on the set. MY_F0001 is recorded as uploaded from A/a.jpg in both the ownership and
// the state file and has a cached thumbnail; MY_F0002 has no record. The fixture connects before
// each test.
struct DeleteFixture : TvFixture {
    DeleteFixture() {
        seed({art("MY_F0001"), art("MY_F0002")});
        data::Ownership ownership;
        ownership.televisions[tv_id()]["MY_F0001"] =
            data::OwnedArtwork{.content_id = "MY_F0001", .source_path = "A/a.jpg"};
        write_ownership(ownership);
        data::PersistentState state = data::default_state();
        state.tv_id = tv_id();
        state.library["A/a.jpg"].relative_path = "A/a.jpg";
        state.library["A/a.jpg"].tv_content_ids[tv_id()] = "MY_F0001";
        write_state(state);
        fs::create_directories(paths.tv_thumbnails_dir);
        easelry::testing::write_file(thumbnail(), "jpg");
        connect();
    }
    // The cache path of MY_F0001's thumbnail under this television's key.
    fs::path thumbnail() const {
        return library::cached_thumbnail_file(paths.tv_thumbnails_dir, library::tv_thumbnail_key(tv_id(), "MY_F0001"),
                                              "jpg");
    }
    // The ownership records for this television only, read back from disk.
    data::OwnedArtworks owned_now() const { return data::owned_on(*data::load_ownership(paths), tv_id()); }
};

TEST(TvCommands, DeleteForgetsTheArtworkEverywhereAndRefreshes) {
    DeleteFixture f;
    // The third field is the television whose list the delete was chosen from; it matches the
    // connected set.
    auto events = f.run(WorkerCommand::DeleteTvArtwork{f.address, "MY_F0001", f.tv_id(), true});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "ArtworkDeleted", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobStarted>(events).activity, "Deleting MY_F0001 after confirmation");
    auto deleted = only_event<WorkerEvent::ArtworkDeleted>(events);
    EXPECT_EQ(deleted.line, "Delete TV artwork deleted TV artwork MY_F0001 (uploaded by Easelry from A/a.jpg)");
    // The library key whose link to MY_F0001 was removed.
    EXPECT_EQ(deleted.library_keys, Names{"A/a.jpg"});
    // The deletion is the job: its outcome, which the refresh after it leaves in view.
    EXPECT_EQ(deleted.outcome, "Deleted MY_F0001 from the TV");
    // Removed from the set, from ownership, from the state entry's links, and from the thumbnail
    // cache.
    EXPECT_FALSE(f.tv.store().find("MY_F0001"));
    EXPECT_TRUE(f.owned_now().empty());
    EXPECT_TRUE(data::load_state(f.paths)->library.at("A/a.jpg").tv_content_ids.empty());
    EXPECT_FALSE(fs::exists(f.thumbnail()));
    EXPECT_EQ(only_event<WorkerEvent::TvArtworkLoaded>(events).artworks.size(), 1u);
}

TEST(TvCommands, DeleteOfArtworkTheOwnershipDoesNotListStillRuns) {
    DeleteFixture f;
    // MY_F0002 has no ownership record; the delete still runs and leaves MY_F0001's record alone.
    auto events = f.run(WorkerCommand::DeleteTvArtwork{f.address, "MY_F0002", f.tv_id(), false});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "ArtworkDeleted", "TvArtworkLoaded", "ThumbnailsLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::ArtworkDeleted>(events).line,
              "Delete TV artwork deleted TV artwork MY_F0002 (not uploaded by Easelry)");
    EXPECT_FALSE(f.tv.store().find("MY_F0002"));
    EXPECT_EQ(f.owned_now().size(), 1u);
}

// The user chose from the list of one television; a delete never reaches another one
// that answers at the address now.
TEST(TvCommands, ADeleteChosenOnAnotherTelevisionsListDeletesNothing) {
    DeleteFixture f;
    // The television id does not match the one connected, so the job fails before any delete
    // request.
    auto events = f.run(WorkerCommand::DeleteTvArtwork{f.address, "MY_F0001", "another-tv", true});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "JobFailed"}));
    EXPECT_EQ(only_event<WorkerEvent::JobFailed>(events).message,
              fmt::format("The TV at {} is not the one whose artwork list was shown. Refresh TV Art and try again. "
                          "No TV artwork was deleted",
                          f.address));
    EXPECT_TRUE(f.tv.store().find("MY_F0001"));
    auto names = f.tv.request_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "delete_image_list"), 0);
}

TEST(TvCommands, ADeleteWhoseRecordsCannotBeSavedReportsIt) {
    DeleteFixture f;
    // The ownership file cannot be replaced: its temporary name is taken by a folder.
    fs::create_directories(data::companion_path(f.paths.ownership_file, "json.tmp"));
    // A directory at the ownership file's temporary name makes that save fail.
    auto events = f.run(WorkerCommand::DeleteTvArtwork{f.address, "MY_F0001", f.tv_id(), true});
    ASSERT_EQ(event_names(events),
              (Names{"JobStarted", "ArtworkDeleted", "TvArtworkLoaded", "ThumbnailsLoaded", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Delete TV artwork");
    // A failed save of a record does not mark the set lost.
    EXPECT_FALSE(failed.tv_lost);
    EXPECT_EQ(failed.message.rfind(fmt::format("Saving {}: ", path_text(f.paths.ownership_file)), 0), 0u)
        << failed.message;
    EXPECT_NE(f.log_text().find("[ERROR] Delete TV artwork: Saving "), std::string::npos);
    // The state file was still written.
    EXPECT_TRUE(data::load_state(f.paths)->library.at("A/a.jpg").tv_content_ids.empty());
}

TEST(TvCommands, ArtModeOnEvenWhenTheReadBackFails) {
    TvFixture f;
    f.connect();
    // The read-back of the Art Mode status fails after the switch.
    f.tv.faults().set_requests("art-error", {"get_artmode_status"});
    auto events = f.run(WorkerCommand::SetArtMode{f.address, true});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "ArtModeState"}));
    EXPECT_EQ(only_event<WorkerEvent::JobStarted>(events).status, "Entering Art Mode");
    // Reports on from the command given, since the read-back failed.
    EXPECT_EQ(only_event<WorkerEvent::ArtModeState>(events).state, "on");
}

TEST(TvCommands, AJobThatConnectsFirstHandsTheNewPairingToTheWindow) {
    TvFixture f;
    // No connect beforehand: the job pairs on its own and hands the new settings to the window in
    // a quiet SettingsSaved.
    auto read = f.run(WorkerCommand::ReadArtModeSettings{f.address});
    ASSERT_EQ(event_names(read), (Names{"JobStarted", "SettingsSaved", "ArtModeSettings"}));
    EXPECT_TRUE(only_event<WorkerEvent::SettingsSaved>(read).quiet);
    auto saved = only_event<WorkerEvent::SettingsSaved>(read).settings;
    EXPECT_EQ(saved.token, f.tv.granted_token());
    EXPECT_EQ(saved, *data::load_settings(f.paths));
    // Nothing changed on the next connection: nothing to hand over.
    fail_health_check_once(f);
    // The forced reconnect sends the same token and brings no new settings, so no SettingsSaved.
    auto again = f.run(WorkerCommand::ReadArtModeSettings{f.address});
    EXPECT_EQ(event_names(again), (Names{"JobStarted", "ArtModeSettings"}));
}

TEST(TvCommands, ArtModeSettingsAreReadAndApplied) {
    TvFixture f;
    f.connect();
    auto read = f.run(WorkerCommand::ReadArtModeSettings{f.address});
    ASSERT_EQ(event_names(read), (Names{"JobStarted", "ArtModeSettings"}));
    // Applies brightness 7 and sends the settings as read again, whose text contains the new
    // value.
    auto applied = f.run(WorkerCommand::ApplyArtModeSetting{f.address, "brightness", "7"});
    ASSERT_EQ(event_names(applied), (Names{"JobStarted", "ArtModeSettings"}));
    EXPECT_EQ(only_event<WorkerEvent::JobStarted>(applied).activity, "Setting brightness to 7");
    EXPECT_NE(only_event<WorkerEvent::ArtModeSettings>(applied).text.find("7"), std::string::npos);

    // A refused setting fails without marking the television lost.
    f.tv.faults().set_requests("art-error", {"set_brightness"});
    // A refused setting fails the job but the set is not marked lost.
    auto refused = f.run(WorkerCommand::ApplyArtModeSetting{f.address, "brightness", "8"});
    ASSERT_EQ(event_names(refused), (Names{"JobStarted", "JobFailed"}));
    EXPECT_EQ(only_event<WorkerEvent::JobFailed>(refused).job, "Art Mode setting");
    EXPECT_FALSE(only_event<WorkerEvent::JobFailed>(refused).tv_lost);
}

TEST(DiscoverCommand, ListsEveryCandidateWithItsProbe) {
    testing::WorkerFixture f;
    fake_tv::FakeTvOptions tv_options;
    tv_options.address = testing::test_loopback_address();
    // Ports of the system's choosing: the same test may run at once elsewhere on this machine.
    tv_options.rest_port = tv_options.art_port = tv_options.mdns_port = tv_options.ssdp_port = 0;
    // Every port is 0, so the system picks free ports; the discovery targets are then pointed at
    // the ports the fake actually got.
    fake_tv::FakeTv tv(tv_options);
    ASSERT_TRUE(tv.start());
    f.options.discovery = tv::testing::loopback_discovery({tv_options.address.c_str()});
    f.options.discovery.targets.mdns_destinations = {{tv::testing::ip(tv_options.address.c_str()), tv.mdns_port()}};
    f.options.discovery.targets.ssdp_destinations = {{tv::testing::ip(tv_options.address.c_str()), tv.ssdp_port()}};
    f.options.discovery.targets.mdns_answer_port = tv.mdns_port();
    f.options.discovery.targets.rest_port = tv.rest_port();
    // The address passed with the command comes back as the saved one.
    auto events = f.run(WorkerCommand::Discover{tv_options.address});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "DiscoveryFinished"}));
    auto started = only_event<WorkerEvent::JobStarted>(events);
    EXPECT_EQ(started.status, "Searching the local network");
    EXPECT_EQ(started.activity, "Started mDNS, SSDP, and bounded local subnet discovery");
    auto found = only_event<WorkerEvent::DiscoveryFinished>(events).televisions;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, tv_options.address);
    EXPECT_TRUE(found[0].is_saved);
    // reachable and the name come from probing the candidate.
    EXPECT_TRUE(found[0].reachable);
    EXPECT_EQ(found[0].name, tv.identity().name);
}

TEST(DiscoverCommand, NoCandidateFailsWithoutTouchingTheSession) {
    testing::WorkerFixture f;
    // Loopback discovery with no candidate addresses, so nothing can answer.
    f.options.discovery = tv::testing::loopback_discovery({});
    auto events = f.run(WorkerCommand::Discover{""});
    ASSERT_EQ(event_names(events), (Names{"JobStarted", "JobFailed"}));
    auto failed = only_event<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed.job, "Discovery");
    EXPECT_EQ(failed.message, "No Samsung TVs answered mDNS. Enter the IP manually");
    // Finding no set does not mark a television lost.
    EXPECT_FALSE(failed.tv_lost);
}

}  // namespace
}  // namespace easelry::worker
