/*
 * Tests read_device_info, which merges the REST device information with several Art channel
 * requests into a DeviceSummary that carries one warning per failed step. Each test builds a
 * WholeTv on its own loopback address, starts its REST and Art services with three seeded
 * artworks, and connects an ArtSession. Faults are set on the REST side or on named Art requests
 * before the connection. They decide which steps fail. The tests then check the merged fields, the
 * order and text of the warnings, and the api_version that the summary writes back into the
 * session.
 */
#include <gtest/gtest.h>

#include "fake_tv/art_server.h"
#include "fake_tv/fake_tv.h"
#include "tv/art/art_device_summary.h"
#include "tv/art/art_session.h"
#include "tv/art_fixture.h"

namespace easelry::tv {
namespace {

using nlohmann::json;

// The whole fake television (REST and Art) on its own loopback address.
struct WholeTv {
    fake_tv::FakeTv tv;
    fake_tv::ArtServer* art = nullptr;
    ArtConnectOptions options;

    // Adds the Art service and starts the television, throwing the start error's text because a
    // constructor has no Result to return. The Art and REST ports are read back only after start,
    // since the options ask for port 0.
    explicit WholeTv(const char* address) : tv(make_options(address)) {
        tv.add_service(std::make_unique<fake_tv::ArtService>());
        auto started = tv.start();
        if (!started) throw std::runtime_error(started.error().text);
        art = fake_tv::art_server_of(tv);
        options.port = art->port();
        options.rest_port = tv.rest_port();
        options.timeouts = testing::short_art_timeouts();
    }

    // Discovery is off and three artworks are seeded; MergesRestAndArtInformation checks that the
    // read leaves that count unchanged.
    static fake_tv::FakeTvOptions make_options(const char* address) {
        fake_tv::FakeTvOptions o;
        o.address = address;
        o.rest_port = 0;
        o.art_port = 0;
        o.serve_discovery = false;
        o.seeded_artworks = 3;
        return o;
    }

    ArtSession connect() {
        // Connects with an empty token and throws on failure, so a test stops at once instead of
        // holding an empty Result.
        auto session = connect_art_channel(tv.address(), "", options);
        if (!session) throw std::runtime_error(session.error().text);
        return std::move(*session);
    }
};

TEST(ArtDeviceSummary, MergesRestAndArtInformation) {
    WholeTv tv("127.0.0.61");
    ArtSession session = tv.connect();
    const DeviceSummary summary = read_device_info(session);
    // The streamed front() runs only when the expectation fails, so it is never called on an empty
    // vector.
    EXPECT_TRUE(summary.warnings.empty()) << summary.warnings.front();
    EXPECT_EQ(summary.info.name, tv.tv.identity().name);
    EXPECT_EQ(summary.info.model, tv.tv.identity().model_name);
    EXPECT_EQ(summary.info.frame_tv_support, FrameTvSupport::Yes);
    EXPECT_TRUE(summary.info.is_samsung);
    EXPECT_EQ(summary.api_version, "4.3.4.0");
    EXPECT_EQ(summary.artmode_state, "on");
    EXPECT_EQ(session.api_version, "4.3.4.0");
    EXPECT_EQ(tv.art->store().list().size(), 3u);
}

// REST answers not found, so name, model and Frame TV support come from the Art get_device_info
// answer; the text "false" maps to FrameTvSupport::No, and only the REST step is warned about.
TEST(ArtDeviceSummary, ArtAnswerFillsInForAFailedRestProbe) {
    WholeTv tv("127.0.0.62");
    tv.tv.faults().set("rest-not-found");
    tv.art->set_request_handler("get_device_info", [](const json&) {
        return std::vector<json>{json{{"event", "get_device_info"},
                                      {"name", "Art Name"},
                                      {"modelName", "Art Model"},
                                      {"FrameTVSupport", "false"}}};
    });
    ArtSession session = tv.connect();
    const DeviceSummary summary = read_device_info(session);
    ASSERT_EQ(summary.warnings.size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with check; the status text after the prefix is not fixed
    // here.
    EXPECT_EQ(summary.warnings[0].rfind("REST device information unavailable: REST returned ", 0), 0u)
        << summary.warnings[0];
    EXPECT_EQ(summary.info.name, "Art Name");
    EXPECT_EQ(summary.info.model, "Art Model");
    EXPECT_EQ(summary.info.frame_tv_support, FrameTvSupport::No);
}

// REST and all four Art requests fail, giving four warnings with the REST one first. Both version
// requests are refused, so the version becomes "Unknown" and the info stays default-constructed.
TEST(ArtDeviceSummary, EveryStepFailing) {
    WholeTv tv("127.0.0.63");
    tv.tv.faults().set("rest-not-found");
    tv.art->faults().set_requests("art-error",
                                  {"get_device_info", "api_version", "get_api_version", "get_artmode_status"});
    ArtSession session = tv.connect();
    // A stale version is planted first so the test can see read_device_info replace it with
    // "Unknown".
    session.api_version = "2.03";
    const DeviceSummary summary = read_device_info(session);
    ASSERT_EQ(summary.warnings.size(), 4u);
    EXPECT_EQ(summary.warnings[1].rfind("Art device information unavailable: TV rejected `get_device_info`", 0), 0u);
    EXPECT_EQ(summary.warnings[2].rfind("Art API version unavailable: TV rejected `get_api_version`", 0), 0u);
    EXPECT_EQ(summary.warnings[3].rfind("Art Mode state unavailable: TV rejected `get_artmode_status`", 0), 0u);
    EXPECT_EQ(summary.api_version, "Unknown");
    EXPECT_EQ(summary.artmode_state, "Unknown");
    EXPECT_EQ(session.api_version, "Unknown");
    EXPECT_EQ(summary.info, RestDeviceInfo{});
}

// A silent Art channel costs one request time-out. After get_device_info times out, art_answered
// is false, and the version and Art Mode steps are skipped with the first error, so the fake sees
// a single request.
TEST(ArtDeviceSummary, ASilentArtChannelIsAskedOnce) {
    WholeTv tv("127.0.0.64");
    // Shortened because the one wait that happens runs to the full request time-out.
    tv.options.timeouts.request = std::chrono::milliseconds(300);
    tv.art->faults().set("art-silent");
    ArtSession session = tv.connect();
    const DeviceSummary summary = read_device_info(session);
    EXPECT_EQ(tv.art->request_names(), (std::vector<std::string>{"get_device_info"}));
    EXPECT_FALSE(summary.art_answered);
    EXPECT_EQ(summary.first_art_error, "timed out waiting for a response from the TV");
    ASSERT_EQ(summary.warnings.size(), 3u);
    EXPECT_EQ(summary.warnings[0], "Art device information unavailable: timed out waiting for a response from the TV");
    EXPECT_EQ(summary.warnings[1],
              "Art API version unavailable: skipped, the Art channel did not answer: "
              "timed out waiting for a response from the TV");
    EXPECT_EQ(summary.warnings[2].rfind("Art Mode state unavailable: skipped, ", 0), 0u);
    EXPECT_EQ(summary.api_version, "Unknown");
    EXPECT_EQ(session.api_version, "Unknown");
    // The REST half still answered.
    EXPECT_EQ(summary.info.name, tv.tv.identity().name);
}

// A refusal from the TV still counts as an answer, so the later steps run and the version is read.
TEST(ArtDeviceSummary, RefusalsAreAnswers) {
    WholeTv tv("127.0.0.65");
    tv.art->faults().set_requests("art-error", {"get_device_info"});
    ArtSession session = tv.connect();
    const DeviceSummary summary = read_device_info(session);
    EXPECT_TRUE(summary.art_answered);
    EXPECT_EQ(summary.api_version, "4.3.4.0");
}

}  // namespace
}  // namespace easelry::tv
