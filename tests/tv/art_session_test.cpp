/*
 * Tests pairing and connection of the art session against the fake television that ArtFixture
 * runs, checking which token each WebSocket handshake carries, when the token and the certificate
 * pin count as changed, and what error text each failure produces. In the tests shown, each
 * connect records two handshakes in order: the remote-control channel first, then the art channel.
 * So a second connect's handshakes sit at indices 2 and 3 and a third's at 4 and 5. Pin tests feed
 * settings.tv_cert_sha256 back through tv.options.pinned_cert_sha256, and a saved token is offered
 * only when there is no pin or the pin matches the certificate now shown. Fault flags set on the
 * server before connecting choose how the fake misbehaves.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "data/settings.h"
#include "tv/art/art_session.h"
#include "tv/art/d2d_session_link.h"
#include "tv/art_fixture.h"

namespace easelry::tv {
namespace {

using testing::ArtFixture;

// With no saved token the fake grants one, and the session marks both token and pin as changed
// because neither existed before. The art channel reports no API version here.
TEST(ArtSession, PairingWithoutTokenReceivesAndCarriesTheNewToken) {
    ArtFixture tv;
    ArtSession session = tv.connect();
    EXPECT_EQ(session.token, tv.server.granted_token());
    EXPECT_TRUE(session.token_changed);
    EXPECT_TRUE(session.pin_changed);
    EXPECT_EQ(session.cert_sha256, tv.server.certificate_sha256());
    EXPECT_EQ(session.address, "127.0.0.1");
    EXPECT_TRUE(session.api_version.empty());

    // One connect gives exactly two handshakes: the remote-control channel without a token, then
    // the art channel carrying the token just granted.
    auto hs = tv.server.handshakes();
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_EQ(hs[0].channel, "samsung.remote.control");
    EXPECT_EQ(hs[0].target, "/api/v2/channels/samsung.remote.control?name=Q29ydmFuZQ==");
    EXPECT_EQ(hs[1].channel, "com.samsung.art-app");
    EXPECT_EQ(hs[1].token, tv.server.granted_token());
    // Every handshake must carry exactly these five headers in this order, with no User-Agent and
    // no server name indication.
    const std::vector<std::string> plain_handshake{"host", "upgrade", "connection", "sec-websocket-key",
                                                   "sec-websocket-version"};
    for (const auto& h : hs) {
        EXPECT_FALSE(h.had_user_agent);
        EXPECT_FALSE(h.had_sni);
        EXPECT_EQ(h.header_names, plain_handshake);
    }
}

// update_certificate_pin returns true only when it writes a new value into settings. A second
// connect whose pin matches leaves settings alone.
TEST(ArtSession, PinIsStoredOnceAndThenMatches) {
    ArtFixture tv;
    data::Settings settings;
    ArtSession first = tv.connect();
    EXPECT_TRUE(update_certificate_pin(first, settings));
    EXPECT_EQ(settings.tv_cert_sha256, tv.server.certificate_sha256());
    // A SHA-256 digest written as hex is 64 characters long.
    EXPECT_EQ(settings.tv_cert_sha256.size(), 64u);

    // Second connect: the pin matches and the saved token is offered. Index 2 is that connect's
    // first handshake.
    tv.options.pinned_cert_sha256 = settings.tv_cert_sha256;
    ArtSession second = tv.connect(first.token);
    EXPECT_FALSE(second.pin_changed);
    EXPECT_FALSE(update_certificate_pin(second, settings));
    EXPECT_EQ(tv.server.handshakes()[2].token, first.token);

    // The television now shows another certificate: the saved token stays home.
    tv.server.set_identity(fake_tv::make_self_signed_identity("other"));
    // The certificate no longer matches the stored pin, so the saved token is withheld. Index 4,
    // the third connect's first handshake, goes out with no token, and the new pin is stored.
    ArtSession third = tv.connect(first.token);
    EXPECT_EQ(tv.server.handshakes()[4].token, "");
    EXPECT_TRUE(third.pin_changed);
    EXPECT_TRUE(update_certificate_pin(third, settings));
    EXPECT_EQ(settings.tv_cert_sha256, tv.server.certificate_sha256());
}

// A known token with a matching pin is kept unchanged and sent on both channels, so neither flag
// is raised.
TEST(ArtSession, SavedTokenWithMatchingPinIsSentAndKept) {
    ArtFixture tv;
    tv.server.add_known_token("saved-Token_1");
    tv.options.pinned_cert_sha256 = tv.server.certificate_sha256();
    ArtSession session = tv.connect("saved-Token_1");
    EXPECT_EQ(session.token, "saved-Token_1");
    EXPECT_FALSE(session.token_changed);
    EXPECT_FALSE(session.pin_changed);
    auto hs = tv.server.handshakes();
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_EQ(hs[0].token, "saved-Token_1");
    EXPECT_EQ(hs[1].token, "saved-Token_1");
}

// Without a pin the saved token is still sent. pin_changed turns true because the certificate is
// recorded for the first time, while the token itself stays unchanged.
TEST(ArtSession, SavedTokenWithoutPinIsSentAndThenPinned) {
    ArtFixture tv;
    tv.server.add_known_token("4242");
    ArtSession session = tv.connect("4242");
    EXPECT_EQ(tv.server.handshakes()[0].token, "4242");
    EXPECT_FALSE(session.token_changed);
    EXPECT_TRUE(session.pin_changed);
    EXPECT_EQ(session.cert_sha256, tv.server.certificate_sha256());
}

// A pin of 64 'a' characters cannot match the fake's certificate. The first handshake therefore
// carries no token parameter at all, and the art channel then uses the token the television
// grants.
TEST(ArtSession, PinMismatchPairsAnewWithoutSendingTheSavedToken) {
    ArtFixture tv;
    tv.server.add_known_token("old-token");
    tv.options.pinned_cert_sha256 = std::string(64, 'a');
    tv.server.set_granted_token("new-token");
    ArtSession session = tv.connect("old-token");
    auto hs = tv.server.handshakes();
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_EQ(hs[0].token, "");
    EXPECT_EQ(hs[0].target.find("token"), std::string::npos);
    EXPECT_EQ(hs[1].token, "new-token");
    EXPECT_EQ(session.token, "new-token");
    EXPECT_TRUE(session.token_changed);
    EXPECT_TRUE(session.pin_changed);
    EXPECT_EQ(session.cert_sha256, tv.server.certificate_sha256());
}

// After a fresh pairing, SessionLink must reconnect with the new token, not the stale one linked
// to the old pin. Both reconnect handshakes (indices 2 and 3) carry "new-token". The 30-minute
// deadline is far enough away that it cannot end the connect.
TEST(ArtSession, UploadReconnectAfterANewPairingOffersTheNewToken) {
    ArtFixture tv;
    tv.server.add_known_token("old-token");
    tv.options.pinned_cert_sha256 = std::string(64, 'a');
    tv.server.set_granted_token("new-token");
    ArtSession session = tv.connect("old-token");
    ASSERT_EQ(session.token, "new-token");

    // The new token belongs to the certificate this session saw, not to the old pin.
    SessionLink link(session);
    auto fresh = link.connect_fresh(std::chrono::steady_clock::now() + std::chrono::minutes(30));
    ASSERT_TRUE(fresh) << fresh.error().text;
    auto hs = tv.server.handshakes();
    ASSERT_EQ(hs.size(), 4u);
    EXPECT_EQ(hs[2].token, "new-token");
    EXPECT_EQ(hs[3].token, "new-token");
}

// With the "art-no-token" fault the television grants nothing. The token stays empty, neither flag
// changes, and the art channel target has no token parameter.
TEST(ArtSession, TelevisionWithoutTokensGivesAnEmptyToken) {
    ArtFixture tv;
    tv.server.faults().set("art-no-token");
    ArtSession session = tv.connect();
    EXPECT_EQ(session.token, "");
    EXPECT_FALSE(session.token_changed);
    EXPECT_FALSE(session.pin_changed);
    EXPECT_EQ(tv.server.handshakes()[1].target, "/api/v2/channels/com.samsung.art-app?name=Q29ydmFuZQ==");
}

// Each value breaks the accepted token form: a space, query characters, a percent sign, 129
// characters, or a newline. None may appear in any target. Under the no-token fault the session
// also ends with an empty token rather than keeping the bad one.
TEST(ArtSession, TokenOutsideTheUsualFormIsNotSent) {
    for (const std::string& bad :
         std::vector<std::string>{"with space", "a&b=c", "x%41", std::string(129, 'a'), "t\nz"}) {
        ArtFixture tv;
        tv.server.faults().set("art-no-token");
        ArtSession session = tv.connect(bad);
        for (const auto& hs : tv.server.handshakes()) EXPECT_EQ(hs.target.find("token"), std::string::npos) << bad;
        EXPECT_EQ(session.token, "");
    }
}

// When the television sends the token as a JSON number, it is turned into decimal text and offered
// unchanged on the art channel.
TEST(ArtSession, NumericTokenBecomesItsDecimalText) {
    ArtFixture tv;
    tv.server.faults().set("art-token-as-number");
    ArtSession session = tv.connect();
    EXPECT_EQ(session.token, tv.server.granted_token());
    EXPECT_EQ(tv.server.handshakes()[1].token, tv.server.granted_token());
}

TEST(ArtSession, RefusedPairing) {
    ArtFixture tv;
    tv.server.faults().set("art-refuse-pairing");
    auto session = connect_art_channel(tv.server.address(), "", tv.options);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text, "Pairing authorization: permission was denied on the TV");
}

// The error quotes the invalid reply, but the token value is replaced by "(hidden)". rfind with
// position 0 checks only that the text starts with the prefix.
TEST(ArtSession, BrokenConnectMessageNeverShowsTheToken) {
    ArtFixture tv;
    tv.server.faults().set("art-malformed-connect");
    auto session = connect_art_channel(tv.server.address(), "", tv.options);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text.rfind("Pairing authorization: TV returned invalid JSON: ", 0), 0u)
        << session.error().text;
    EXPECT_EQ(session.error().text.find(tv.server.granted_token()), std::string::npos) << session.error().text;
    EXPECT_NE(session.error().text.find("\"token\":\"(hidden)\""), std::string::npos) << session.error().text;
}

// The stalled reply runs out the 150 ms event wait, and the timeout is reported under the pairing
// step.
TEST(ArtSession, SilentTelevisionTimesOut) {
    ArtFixture tv;
    tv.options.timeouts.event_wait = std::chrono::milliseconds(150);
    tv.server.faults().set("art-stall-connect");
    auto session = connect_art_channel(tv.server.address(), "", tv.options);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text, "Pairing authorization: timed out waiting for a response from the TV");
}

// Every 100 ms wait is cut short by chatter, so only the 400 ms overall connect limit can end this
// connect.
TEST(ArtSession, ChatteringTelevisionStillMeetsTheOverallDeadline) {
    ArtFixture tv;
    tv.options.timeouts.event_wait = std::chrono::milliseconds(100);
    tv.options.timeouts.connect_overall = std::chrono::milliseconds(400);
    tv.server.faults().set("art-stall-connect");
    tv.server.faults().set("art-chatter");
    // The chatter never lets one event wait run out: only the overall deadline ends it.
    auto session = connect_art_channel(tv.server.address(), "", tv.options);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text, "Pairing authorization: timed out waiting for a response from the TV");
}

// The pairing channel's close is never answered. The connect must finish without waiting for that
// reply, otherwise the 30-minute send timeout would hold it up. Both handshakes still happen.
TEST(ArtSession, AnUnansweredPairingCloseDoesNotDelayTheConnect) {
    ArtFixture tv;
    tv.server.faults().set("art-unanswered-close");
    // Waiting for the reply would take the whole send time-out, far longer than the test runs.
    tv.options.timeouts.send = std::chrono::minutes(30);
    auto session = connect_art_channel(tv.server.address(), "", tv.options);
    ASSERT_TRUE(session) << session.error().text;
    EXPECT_EQ(tv.server.handshakes().size(), 2u);
}

// The first fault sends a timeOut event and nothing more. The second never reports the channel
// ready, so the 200 ms event wait runs out.
TEST(ArtSession, ArtChannelThatDoesNotGetReady) {
    struct Case {
        fake_tv::FlagFault fault;
        const char* error;
    } cases[] = {
        // Sent within a second by sets that want a token; nothing follows it.
        {"art-channel-timeout", "Art authorization: the TV sent ms.channel.timeOut: authorization timed out on the TV"},
        {"art-never-ready", "the Art channel did not become ready: timed out waiting for a response from the TV"},
    };
    for (const auto& c : cases) {
        ArtFixture tv;
        tv.server.faults().set(c.fault);
        tv.options.timeouts.event_wait = std::chrono::milliseconds(200);
        auto session = connect_art_channel(tv.server.address(), "", tv.options);
        ASSERT_FALSE(session) << c.fault.name();
        EXPECT_EQ(session.error().text, c.error);
    }
}

// Binding to port 0 picks a free port. Closing the acceptor leaves nothing listening there, so the
// connect is refused and the error names that port.
TEST(ArtSession, RefusedTcpConnection) {
    // A port that was just free: bind, read the port, close.
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor probe(ioc, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    ArtConnectOptions options;
    options.port = port;
    options.timeouts = testing::short_art_timeouts();
    auto session = connect_art_channel("127.0.0.1", "", options);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text, fmt::format("TCP port {}: connection refused", port));
}

// Each string is rejected before any connection is tried: a leading zero, an octet over 255, three
// or five parts, a trailing space, empty input, letters, an empty part, and a four-digit part.
TEST(ArtSession, AddressCheck) {
    for (const char* bad : {"192.168.1.080", "192.168.1.256", "192.168.1", "127.0.0.1 ", "", "1.2.3.4.5", "a.b.c.d",
                            "1..2.3", "1234.1.1.1"}) {
        auto session = connect_art_channel(bad, "");
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().text, "enter a valid IPv4 address");
    }
}

// An empty token leaves out the token parameter. Unreserved characters such as "-", "_" and digits
// pass as they are, while a space becomes %20.
TEST(ArtSession, ChannelTargetPercentEncodesTheToken) {
    EXPECT_EQ(channel_target("com.samsung.art-app", ""), "/api/v2/channels/com.samsung.art-app?name=Q29ydmFuZQ==");
    EXPECT_EQ(channel_target("x", "ab-_9"), "/api/v2/channels/x?name=Q29ydmFuZQ==&token=ab-_9");
    EXPECT_EQ(channel_target("x", "a b"), "/api/v2/channels/x?name=Q29ydmFuZQ==&token=a%20b");
}

}  // namespace
}  // namespace easelry::tv
