/*
 * Tests the Art message layer: building request envelopes and ids, comparing request ids, pulling
 * JSON out of binary payloads, and art_request, which sends one request on an ArtSession and waits
 * for its answer. Each art_request test runs against an ArtFixture whose fake server is told, per
 * request name, to answer with an error, a stale or foreign message, a ping, a binary frame,
 * silence, malformed JSON, a dropped socket or a close. The tests fix how answers are matched by
 * request id and awaited event name, and how unrelated events are listed in a time-out error. They
 * also check that a timed-out request leaves the session failed for later calls.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tv/art/art_messages.h"
#include "tv/art_fixture.h"

namespace easelry::tv {
namespace {

using nlohmann::json;
using testing::ArtFixture;

// The request object travels as JSON text inside params.data, so its quotes are escaped.
// compact_json writes keys in sorted order without spaces, and the id appears both as id and as
// request_id.
TEST(ArtMessages, EnvelopeIsCompactWithSortedKeysAndTheRequestAsText) {
    const std::string id = "0a1b2c3d-0000-4000-8000-00000000000f";
    const json envelope = build_request_envelope(build_request_object("get_api_version", json::object(), id));
    EXPECT_EQ(compact_json(envelope),
              R"({"method":"ms.channel.emit","params":{"data":"{\"id\":\"0a1b2c3d-0000-4000-8000-00000000000f\",)"
              R"(\"request\":\"get_api_version\",\"request_id\":\"0a1b2c3d-0000-4000-8000-00000000000f\"}",)"
              R"("event":"art_app_request","to":"host"}})");
    // Arguments are merged as top-level keys beside request, id and request_id, and they sort
    // among them.
    const json with_args =
        build_request_object("change_matte", json{{"matte_id", "none"}, {"content_id", "MY_F1"}}, id);
    EXPECT_EQ(compact_json(with_args),
              R"({"content_id":"MY_F1","id":"0a1b2c3d-0000-4000-8000-00000000000f","matte_id":"none",)"
              R"("request":"change_matte","request_id":"0a1b2c3d-0000-4000-8000-00000000000f"})");
}

TEST(ArtMessages, RequestIdsAreFreshVersionFourUuids) {
    // Version 4 form in lower case: the third group starts with 4, and the fourth group starts
    // with 8, 9, a or b.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = new_request_id();
    const std::string b = new_request_id();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}

// Groups compare after their leading zeros are dropped, so 0000 matches 0. Trailing zeros, a
// different group count or different letter case make ids differ, and two empty ids are equal.
TEST(ArtMessages, RequestIdComparisonIgnoresLeadingZerosPerGroup) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : {Case{"0a1b2c3d-0000-4000-8000-00000000000f", "a1b2c3d-0-4000-8000-f", true},
                          Case{"0a1b2c3d-0000-4000-8000-00000000000f", "0a1b2c3d-0000-4000-8000-00000000000f", true},
                          Case{"0a1b2c3d-0000-4000-8000-00000000000f", "0a1b2c3d-0000-4000-8000-0000000000f0", false},
                          Case{"abc-1", "abc", false}, Case{"abc", "ABC", false}, Case{"", "", true}}) {
        EXPECT_EQ(same_request_id(c.a, c.b), c.same) << c.a << " vs " << c.b;
    }
}

TEST(ArtMessages, JsonInsideBinaryPayloads) {
    // The explicit length 31 is needed because the embedded zero byte would end a C-string
    // constructor. The scan must skip the brace and escaped quote inside the string value and
    // ignore the stray brace after the object.
    auto ok = json_from_binary(std::string("\x00\x10{\"a\":\"x}y\\\"}\",\"b\":{\"c\":1}}\xff\xd8{", 31));
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ((*ok)["a"], "x}y\"}");
    EXPECT_EQ((*ok)["b"]["c"], 1);
    // A top-level array is found as well as an object.
    EXPECT_EQ(json_from_binary("[1,2]")->dump(), "[1,2]");

    struct Case {
        std::string payload;
        std::string error;
    };
    // Unclosed nesting and an unterminated string both count as incomplete, while no brace at all
    // has its own message.
    for (const Case& c : {Case{"no braces", "binary response contained no JSON object"},
                          Case{"xx{\"a\":{\"b\":1}", "binary response contained incomplete JSON"},
                          Case{"xx{\"a\":\"}", "binary response contained incomplete JSON"}}) {
        auto r = json_from_binary(c.payload);
        ASSERT_FALSE(r) << c.payload;
        EXPECT_EQ(r.error().text, c.error);
    }
    // A balanced but invalid object is reported with the parser's message after a fixed prefix.
    auto bad = json_from_binary("xx{a:1}yy");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text.rfind("invalid JSON in binary response: ", 0), 0u) << bad.error().text;
}

// Both firmware forms, each with the inner message as an object or as text, must give the same
// answer; old firmware leaves out request_id, and the answer is still accepted.
TEST(ArtMessages, AnswersMatchedByRequestIdAcrossFirmwareForms) {
    for (bool old_firmware : {false, true}) {
        for (bool pretty : {false, true}) {
            ArtFixture tv;
            tv.server.faults().set("art-old-firmware", old_firmware);
            tv.server.faults().set("art-inner-as-object", !pretty);
            ArtSession session = tv.connect();
            auto answer = art_request(session, "get_api_version");
            ASSERT_TRUE(answer) << answer.error().text;
            EXPECT_EQ((*answer)["version"], "4.3.4.0");
            EXPECT_EQ(old_firmware, !answer->contains("request_id"));
        }
    }
}

// An error event for this request ends the wait with a refusal that names the request, the code
// and the response.
TEST(ArtMessages, ErrorEventEndsTheRequest) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-error", {"get_artmode_status"});
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_artmode_status");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text.rfind("TV rejected `get_artmode_status` with error code -1. Response: {", 0), 0u)
        << answer.error().text;
}

// An error event carrying another request's id does not end this wait; the real answer still comes
// through.
TEST(ArtMessages, ErrorOfAnotherRequestIsOnlyObserved) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-stale-error", {"get_api_version"});
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_api_version");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ((*answer)["version"], "4.3.4.0");
}

TEST(ArtMessages, PingDuringAWaitIsAnswered) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-ping", {"get_api_version"});
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_api_version");
    ASSERT_TRUE(answer) << answer.error().text;
    // The pong went out before the answer was read; the fake counts it on its next read.
    auto again = art_request(session, "get_artmode_status");
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_GE(tv.server.pongs_received(), 1);
}

// A binary frame whose payload holds the JSON answer is accepted like a text frame.
TEST(ArtMessages, BinaryFrameCarryingJson) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-binary", {"get_artmode_status"});
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_artmode_status");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ((*answer)["value"], "on");
}

// The fake sends an answer with another request id first. The accepted answer carries the id of
// the request actually sent, compared with same_request_id.
TEST(ArtMessages, StaleAnswerWithAnotherRequestIdIsSkipped) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-stale", {"get_api_version", "get_current_artwork"});
    tv.server.store().set_current("MY_F0003");
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_api_version");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_TRUE(same_request_id((*answer)["request_id"].get<std::string>(),
                                tv.server.requests().back()["request_id"].get<std::string>()));
    // With an awaited event name, a same-named answer of another request does not end the wait either.
    auto current =
        art_request(session, "get_current_artwork", json::object(), {"current_artwork", "get_current_artwork"});
    ASSERT_TRUE(current) << current.error().text;
    // The injected stale answer carries this fixed id, so the accepted one must not.
    EXPECT_NE((*current)["request_id"], "00000000-dead-4bee-8f00-000000000000");
}

TEST(ArtMessages, AwaitedEventIsNeededWhenOneIsNamed) {
    ArtFixture tv;
    ArtSession session = tv.connect();
    // The answer carries the request id but its event is not the awaited one.
    auto answer = art_request(session, "get_api_version", json::object(), {"content_list"});
    ASSERT_FALSE(answer);
    // A time-out lists the event names seen while waiting, here only the unawaited answer's own
    // event.
    EXPECT_EQ(answer.error().text,
              "timed out waiting for a response from the TV. Observed Art events: get_api_version");
}

// Thirteen unrelated events arrive before the stall, but the time-out text lists only the first
// twelve. Each is shown as its event name and content_id, separated by commas.
TEST(ArtMessages, ObservedEventsListKeepsTheFirstTwelve) {
    ArtFixture tv;
    tv.server.faults().set_number("art-unrelated-events", 13);
    tv.server.faults().set_requests("art-stall", {"get_artmode_status"});
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_artmode_status");
    ASSERT_FALSE(answer);
    std::string expected = "timed out waiting for a response from the TV. Observed Art events: ";
    // {:03} pads i to three digits, giving MY_F9000 through MY_F9011.
    for (int i = 0; i < 12; ++i) expected += fmt::format("{}art_mode_changed content_id=MY_F9{:03}", i ? ", " : "", i);
    EXPECT_EQ(answer.error().text, expected);
}

// The foreign error does not end the wait, so the stalled request times out, and the error shows
// up under its event name.
TEST(ArtMessages, ForeignErrorEventAppearsInTheObservedList) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-stale-error", {"get_artmode_status"});
    tv.server.faults().set_requests("art-stall", {"get_artmode_status"});
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_artmode_status");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "timed out waiting for a response from the TV. Observed Art events: error");
}

// After a time-out the session keeps the failure. The next art_request returns the same text and
// TimedOut kind without sending, as the fake's request list shows.
TEST(ArtMessages, ATimedOutWaitBreaksTheSession) {
    ArtFixture tv;
    // Kept short because the stalled wait runs to this limit.
    tv.options.timeouts.request = std::chrono::milliseconds(200);
    tv.server.faults().set_requests("art-stall", {"api_version"});
    ArtSession session = tv.connect();
    auto stalled = art_request(session, "api_version");
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().text, "timed out waiting for a response from the TV");
    // The television would answer this one, but it is not asked: the session failed.
    auto next = art_request(session, "get_api_version");
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().text, stalled.error().text);
    EXPECT_EQ(next.error().kind, ErrorKind::TimedOut);
    EXPECT_EQ(tv.server.request_names(), (std::vector<std::string>{"api_version"}));
}

TEST(ArtMessages, SilenceEndsAReadBeforeTheRequestDeadline) {
    ArtFixture tv;
    // The request's deadline lies beyond the test's end: only the read's own limit ends the wait.
    tv.options.timeouts.request = std::chrono::minutes(30);
    // The same receive time-out bounds the handshake, so it leaves room for a loaded machine.
    tv.options.timeouts.receive = std::chrono::milliseconds(1500);
    tv.server.faults().set_requests("art-stall", {"get_artmode_status"});
    ArtSession session = tv.connect();
    auto answer = art_request(session, "get_artmode_status");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "timed out waiting for a response from the TV");
}

// Invalid JSON is reported with the parser's message and the start of the payload. The session
// still sends the next request, which then fails with a read error when the socket drops.
TEST(ArtMessages, MalformedJsonAndDroppedSocket) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-malformed", {"get_artmode_status"});
    tv.server.faults().set_requests("art-drop", {"get_api_version"});
    ArtSession session = tv.connect();
    auto malformed = art_request(session, "get_artmode_status");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().text.rfind("TV returned invalid JSON: ", 0), 0u) << malformed.error().text;
    EXPECT_NE(malformed.error().text.find("; payload: {\"event\": \"d2d_service_message\""), std::string::npos);

    auto dropped = art_request(session, "get_api_version");
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().text.rfind("reading Art WebSocket: ", 0), 0u) << dropped.error().text;
}

// A close frame ends the request with its code and reason in the text.
TEST(ArtMessages, TelevisionClosingTheConnection) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-close", {"get_api_version"});
    ArtSession session = tv.connect();
    auto closed = art_request(session, "get_api_version");
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().text, "TV closed the Art connection: code 1000, reason bye");
}

}  // namespace
}  // namespace easelry::tv
