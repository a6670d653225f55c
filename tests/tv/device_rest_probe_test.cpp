#include <chrono>
#include <cstdint>

#include <fmt/format.h>
#include <gtest/gtest.h>

#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "fake_tv/fake_tv.h"
#include "tv/device/rest_probe.h"
#include "tv/trickle_peer.h"

namespace easelry::tv {
namespace {

using namespace std::chrono_literals;
using fake_tv::FakeTv;
using fake_tv::FakeTvOptions;

// Device tests use 127.0.1.N, one address per test, on ports the system picks: the
// television's own ports may be held by the same test running at once elsewhere on
// this machine (another build's test run).
FakeTvOptions on_address(const char* address) {
    FakeTvOptions options;
    options.address = address;
    options.rest_port = 0;
    options.art_port = 0;
    options.serve_discovery = false;
    return options;
}

constexpr RestProbeTimeouts kQuick{500ms, 500ms};

TEST(RestProbe, ReadsThePlainAndTheChunkedDescription) {
    FakeTv tv(on_address("127.0.1.1"));
    ASSERT_TRUE(tv.start());

    for (bool chunked : {false, true}) {
        tv.faults().set("rest-chunked", chunked);
        auto info = rest_probe("127.0.1.1", kQuick, tv.rest_port());
        ASSERT_TRUE(info) << info.error().text;
        EXPECT_EQ(info->name, tv.identity().name);
        EXPECT_EQ(info->model, tv.identity().model_name);
        EXPECT_EQ(info->power_state, "on");
        EXPECT_TRUE(info->is_samsung);
        EXPECT_EQ(info->frame_tv_support, FrameTvSupport::Yes);
    }
    EXPECT_EQ(tv.rest_requests(), 2);
}

TEST(RestProbe, ReportsEachFailureWithItsText) {
    FakeTv tv(on_address("127.0.1.2"));
    ASSERT_TRUE(tv.start());
    struct Case {
        fake_tv::FlagFault fault;
        std::string prefix;
    } cases[] = {
        {"rest-not-found", "REST returned HTTP/1.1 404 Not Found"},
        {"rest-invalid-json", "REST returned invalid JSON: "},
        {"rest-close", "REST returned an invalid HTTP response"},
        // Answers are bounded; a larger one is refused rather than read whole.
        {"rest-oversize", "REST response: answer larger than 1048576 bytes"},
        {"rest-stall", "REST response: timed out"},
    };
    for (const auto& c : cases) {
        tv.faults().set(c.fault);
        // Only the stall waits for the read time-out; the others get time to spare on a busy machine.
        const bool stall = c.fault == fake_tv::FlagFault("rest-stall");
        auto info = rest_probe("127.0.1.2", 2000ms, stall ? 200ms : 5000ms, tv.rest_port());
        tv.faults().set(c.fault, false);
        ASSERT_FALSE(info) << c.fault.name();
        EXPECT_EQ(info.error().text.substr(0, c.prefix.size()), c.prefix)
            << c.fault.name() << ": " << info.error().text;
    }
}

TEST(RestProbe, ATricklingPeerFailsWithinTheProbeTimeOut) {
    // A byte every 20 ms passes every single read's time-out; the answer as a whole does not.
    testing::TricklePeer peer("127.0.1.8", std::string(500, 'x'), 20ms);
    auto info = rest_probe("127.0.1.8", 500ms, 300ms, peer.port());
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text, "REST response: the answer did not arrive whole within 300 ms");
    EXPECT_EQ(info.error().kind, ErrorKind::TimedOut);
    EXPECT_LT(peer.sent(), 500u);
}

TEST(RestProbe, NotSamsungIsStillADescription) {
    FakeTv tv(on_address("127.0.1.3"));
    tv.faults().set("rest-not-samsung");
    ASSERT_TRUE(tv.start());
    auto info = rest_probe("127.0.1.3", kQuick, tv.rest_port());
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_FALSE(info->is_samsung);
    EXPECT_EQ(info->name, tv.identity().name);
}

TEST(RestProbe, RefusedConnectionNamesThePort) {
    // Nothing listens on this address.
    auto info = rest_probe("127.0.1.4", kQuick);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text, "REST TCP port 8001: Connection refused");
}

#ifdef __linux__
// A listener whose accept queue is full drops new connection requests, so a connect
// to it only ends by its time-out.
TEST(RestProbe, ConnectTimeOutIsHonoured) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, "127.0.1.7", &address.sin_addr), 1);
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);
    ASSERT_EQ(::listen(listener, 0), 0);
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto info = rest_probe("127.0.1.7", 200ms, 200ms, port);
    ::close(filler);
    ::close(listener);
    ASSERT_FALSE(info);
    // The probe's own deadline; the system's, far later, says "Connection timed out".
    EXPECT_EQ(info.error().text, fmt::format("REST TCP port {}: timed out", port));
}
#endif

TEST(RestProbe, InvalidAddressOpensNoSocket) {
    // A television listens right there, so a lax check would reach it.
    FakeTv tv(on_address("127.0.1.5"));
    ASSERT_TRUE(tv.start());
    for (const char* address : {"127.0.1.5 ", " 127.0.1.5", "127.0.1.05", "127.0.1.5:8001", "localhost",
                                "127.000.001.005", "192.168.1.080"}) {
        auto info = rest_probe(address, kQuick, tv.rest_port());
        ASSERT_FALSE(info) << address;
        EXPECT_EQ(info.error().text, "enter a valid IPv4 address") << address;
    }
    EXPECT_EQ(tv.rest_requests(), 0);
}

TEST(RestProbe, PortIsAParameter) {
    FakeTv tv(on_address("127.0.1.6"));
    ASSERT_TRUE(tv.start());
    ASSERT_NE(tv.rest_port(), 0);
    auto info = rest_probe("127.0.1.6", kQuick, tv.rest_port());
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_TRUE(info->is_samsung);
}

TEST(FakeTvLog, NeverCarriesAToken) {
    EXPECT_EQ(fake_tv::redact_tokens("GET /api/v2/channels/x?name=Q29y&token=12345678 from 127.0.0.1"),
              "GET /api/v2/channels/x?name=Q29y&token=<redacted> from 127.0.0.1");
    EXPECT_EQ(fake_tv::redact_tokens(R"({"data":{"token":"abc\"def","id":1}})"),
              R"({"data":{"token":"<redacted>","id":1}})");
    EXPECT_EQ(fake_tv::redact_tokens(R"({"token": 12345})"), R"({"token": "<redacted>"})");
}

TEST(FakeTvStart, RefusesNonLoopbackAddresses) {
    for (const char* address : {"0.0.0.0", "192.168.1.20", "not an address"}) {
        FakeTv tv(on_address(address));
        EXPECT_FALSE(tv.start()) << address;
    }
}

}  // namespace
}  // namespace easelry::tv
