/*
 * Tests the typed Art requests built on art_request: wait slicing around abandon checks, API
 * version and Art Mode status, Art Mode settings and the brightness range, and the artwork
 * requests. Those cover the content list, inventory, current artwork, verified selection, matte
 * change and deletion. Most tests start an ArtFixture, replace one request's answer with
 * answer_with or a fault, connect, and check the returned value or error text. They also check
 * what the fake recorded in requests(), request_names() and handshakes(). SelectFixture adds two
 * artworks and a display lag, so the polling, reconnect and give-up paths of select_image_verified
 * can be counted by get_current_artwork reads.
 */
#include <gtest/gtest.h>

#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_mode_requests.h"
#include "tv/art/art_mode_settings.h"
#include "tv/art/art_timeouts.h"
#include "tv/art_fixture.h"

namespace easelry::tv {
namespace {

using nlohmann::json;
using testing::ArtFixture;

// A handler that answers every request of one name with a fixed inner message.
fake_tv::ArtServer::RequestHandler answer_with(json inner) {
    // The inner message is captured by value, so every call returns the same one-message answer.
    return [inner](const json&) { return std::vector<json>{inner}; };
}

// A wait blocks at most one abandon check at a time while it has a flag to look at,
// set or not; without one, for all that is left.
TEST(ArtTimeouts, AWaitBlocksAtMostOneAbandonCheckWhileItHasAFlag) {
    using std::chrono::milliseconds;
    // The flag stays false: the slice depends on whether a flag is passed, not on its value.
    const AbandonFlag flag = std::make_shared<const std::atomic<bool>>(false);
    const auto now = std::chrono::steady_clock::now();
    // With a flag and 5 s left, the slice is kAbandonCheck. With 30 ms left it is 30 ms either
    // way, so the remaining time caps the slice.
    const struct {
        bool flagged;
        milliseconds left;
        milliseconds slice;
    } cases[] = {{false, milliseconds(5000), milliseconds(5000)},
                 {true, milliseconds(5000), kAbandonCheck},
                 {true, milliseconds(30), milliseconds(30)},
                 {false, milliseconds(30), milliseconds(30)}};
    for (const auto& c : cases)
        EXPECT_EQ(wait_slice(c.flagged ? flag : nullptr, now, now + c.left), c.slice)
            << c.flagged << " " << c.left.count();
}

// A refused api_version is retried as get_api_version, and the fake records both names in order.
TEST(ArtModeRequests, ApiVersionFallsBackToTheSecondRequest) {
    ArtFixture tv;
    tv.server.faults().set_requests("art-error", {"api_version"});
    ArtSession session = tv.connect();
    auto version = get_api_version(session);
    ASSERT_TRUE(version) << version.error().text;
    EXPECT_EQ(*version, "4.3.4.0");
    EXPECT_EQ(tv.server.request_names(), (std::vector<std::string>{"api_version", "get_api_version"}));

    // With both refused, the error is the second request's refusal.
    tv.server.faults().set_requests("art-error", {"api_version", "get_api_version"});
    auto failed = get_api_version(session);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text.rfind("TV rejected `get_api_version` with error code -1", 0), 0u)
        << failed.error().text;
}

TEST(ArtModeRequests, ApiVersionAsksTheSecondNameOnlyAfterARefusal) {
    ArtFixture tv;
    tv.options.timeouts.request = std::chrono::milliseconds(300);
    // A silent first request is a silent channel: asking again only doubles the wait.
    tv.server.faults().set_requests("art-stall", {"api_version"});
    ArtSession session = tv.connect();
    auto version = get_api_version(session);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().text, "timed out waiting for a response from the TV");
    EXPECT_EQ(version.error().kind, ErrorKind::TimedOut);
    // Only api_version reached the fake; the timed-out session sends nothing more.
    EXPECT_EQ(tv.server.request_names(), (std::vector<std::string>{"api_version"}));
}

// A string, integer, float or boolean value is turned into text for both the version and the Art
// Mode state. A null or an object counts as missing, and the error quotes the answer.
TEST(ArtModeRequests, TextsOfVersionAndValue) {
    struct Case {
        json value;
        std::optional<std::string> text;
    };
    for (const Case& c : {Case{"2.03", "2.03"}, Case{7, "7"}, Case{1.5, "1.5"}, Case{true, "true"}, Case{nullptr, {}},
                          Case{json::object(), {}}}) {
        ArtFixture tv;
        // The same value is planted in both answers, so one case checks both requests.
        tv.server.set_request_handler("api_version", answer_with(json{{"event", "api_version"}, {"version", c.value}}));
        tv.server.set_request_handler("get_artmode_status",
                                      answer_with(json{{"event", "artmode_status"}, {"value", c.value}}));
        ArtSession session = tv.connect();
        auto version = get_api_version(session);
        auto state = get_artmode_status(session);
        if (c.text) {
            ASSERT_TRUE(version) << version.error().text;
            EXPECT_EQ(*version, *c.text);
            ASSERT_TRUE(state) << state.error().text;
            EXPECT_EQ(*state, *c.text);
        } else {
            ASSERT_FALSE(version);
            EXPECT_EQ(version.error().text.rfind("version missing from response: {\"event\":\"api_version\"", 0), 0u)
                << version.error().text;
            ASSERT_FALSE(state);
            EXPECT_EQ(state.error().text.rfind("value missing from Art Mode response: {", 0), 0u) << state.error().text;
        }
    }
}

// set_artmode_status sends "on" or "off" and returns the answer as text, which get_artmode_status
// then reads back.
TEST(ArtModeRequests, ArtModeSwitchAndSettings) {
    ArtFixture tv;
    ArtSession session = tv.connect();
    auto off = set_artmode_status(session, false);
    ASSERT_TRUE(off) << off.error().text;
    EXPECT_EQ(tv.server.requests().back()["value"], "off");
    EXPECT_NE(off->find("\"value\":\"off\""), std::string::npos) << *off;
    EXPECT_EQ(*get_artmode_status(session), "off");
    ASSERT_TRUE(set_artmode_status(session, true));
    EXPECT_EQ(tv.server.requests().back()["value"], "on");

    auto settings = get_artmode_settings(session);
    ASSERT_TRUE(settings) << settings.error().text;
    // The settings answer is returned as compact text whose data field holds the list as JSON
    // text.
    EXPECT_EQ(settings->rfind("{\"data\":\"[", 0), 0u) << *settings;
}

// Brightness is parsed into a 64-bit integer that may carry a sign and leading zeros, so -0 gives
// 0 and INT64_MIN fits. The other settings are sent as given: untrimmed, as strings, and even
// empty.
TEST(ArtModeRequests, SettingValues) {
    struct Case {
        const char* name;
        const char* value;
        const char* request;
        json sent;
    };
    ArtFixture tv;
    ArtSession session = tv.connect();
    for (const Case& c : {Case{"brightness", "+7", "set_brightness", 7}, Case{"brightness", "-3", "set_brightness", -3},
                          Case{"brightness", "07", "set_brightness", 7}, Case{"brightness", "-0", "set_brightness", 0},
                          Case{"brightness", "-9223372036854775808", "set_brightness", INT64_MIN},
                          Case{"brightness_sensor", "on", "set_brightness_sensor_setting", "on"},
                          Case{"motion_timer", "", "set_motion_timer", ""},
                          Case{"motion_sensitivity", " 2 ", "set_motion_sensitivity", " 2 "}}) {
        auto answer = set_artmode_setting(session, c.name, c.value);
        ASSERT_TRUE(answer) << c.name << "=" << c.value << ": " << answer.error().text;
        const json request = tv.server.requests().back();
        EXPECT_EQ(request["request"], c.request);
        EXPECT_EQ(request["value"], c.sent) << c.value;
        // is_number_integer also tells an integer from an equal float, which == on json values
        // treats as the same.
        EXPECT_EQ(request["value"].is_number_integer(), c.sent.is_number_integer()) << c.value;
        EXPECT_EQ(request["value"].is_string(), c.sent.is_string()) << c.value;
    }
    const std::size_t sent = tv.server.requests().size();
    // Spaces, a fraction, a bare or doubled sign, empty text and a value past the int64 range are
    // all refused with one text.
    for (const char* bad : {" 7", "7.5", "", "+", "-", "+-3", "12345678901234567890", "7 "}) {
        auto answer = set_artmode_setting(session, "brightness", bad);
        ASSERT_FALSE(answer) << bad;
        EXPECT_EQ(answer.error().text, "Brightness must be a whole number");
    }
    // Setting names are matched case-sensitively.
    auto unknown = set_artmode_setting(session, "Brightness", "5");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().text, "Unknown Art Mode setting: Brightness");
    // Neither the refused values nor the unknown name reached the fake, so checking happens before
    // sending.
    EXPECT_EQ(tv.server.requests().size(), sent);
}

TEST(ArtModeRequests, TheBrightnessRangeIsTakenOnlyFromASoundBrightnessItem) {
    struct Case {
        std::string answer;
        std::optional<BrightnessRange> range;
    };
    const std::string list = R"([{"item":"motion_timer","value":"off","min":"5","max":"240"},)"
                             R"({"item":"brightness","value":"30","min":"0","max":"50"}])";
    const std::vector<Case> cases = {
        // The list as JSON text inside the answer, as sets send it, and as plain JSON.
        {json{{"event", "get_artmode_settings"}, {"data", list}}.dump(), BrightnessRange{0, 50}},
        {json{{"data", json::parse(list)}}.dump(), BrightnessRange{0, 50}},
        {R"({"data":[{"item":"brightness","min":1,"max":100}]})", BrightnessRange{1, 100}},
        {R"({"data":[{"item":"brightness","min":"-2","max":"+8"}]})", BrightnessRange{-2, 8}},
        // No range, half a range, a backwards one or one that is no number: none.
        {R"({"data":[{"item":"brightness","value":"5"}]})", std::nullopt},
        {R"({"data":[{"item":"brightness","min":"1"}]})", std::nullopt},
        {R"({"data":[{"item":"brightness","min":"9","max":"1"}]})", std::nullopt},
        {R"({"data":[{"item":"brightness","min":"1.5","max":"9"}]})", std::nullopt},
        {R"({"data":[{"item":"brightness","min":true,"max":"9"}]})", std::nullopt},
        {R"({"data":[{"item":"brightness","min":"1","max":"99999999999999999999"}]})", std::nullopt},
        // Another item's range is not the brightness range.
        {R"({"data":[{"item":"motion_timer","min":"5","max":"240"}]})", std::nullopt},
        // The answer to a set request, and answers that are no settings list at all.
        {R"({"event":"set_brightness","value":7})", std::nullopt},
        {R"({"data":"[not json"})", std::nullopt},
        {R"({"data":{"item":"brightness","min":"0","max":"5"}})", std::nullopt},
        {"not json", std::nullopt},
        {std::string(200, '[') + std::string(200, ']'), std::nullopt},
    };
    // min and max may be JSON integers or signed integer text, must both be present, and must be
    // in order. A list nested 200 levels deep gives no range rather than an error.
    for (const auto& c : cases) EXPECT_EQ(reported_brightness_range(c.answer), c.range) << c.answer;
}

// content_list may be an array or JSON text with surrounding whitespace and indentation, and both
// parse to the same entries.
TEST(ArtArtworkRequests, ContentListAsTextOrArray) {
    const json entries =
        json::array({json{{"content_id", "MY_F0001"}, {"width", 1920}}, json{{"content_id", "MY_F0002"}}});
    for (bool as_text : {true, false}) {
        ArtFixture tv;
        tv.server.set_request_handler("get_content_list",
                                      answer_with(
                                          json{{"event", "content_list"},
                                               {"content_list",
                                                as_text ? json(" \r\n\t" + entries.dump(2) + "\n") : entries}}));
        ArtSession session = tv.connect();
        auto list = get_content_list(session);
        ASSERT_TRUE(list) << list.error().text;
        EXPECT_EQ(json(*list), entries);
        // The request carries a category key whose value is null, which contains() tells apart
        // from an absent key.
        EXPECT_EQ(tv.server.requests().back()["category"], nullptr);
        EXPECT_TRUE(tv.server.requests().back().contains("category"));
    }
}

TEST(ArtArtworkRequests, ContentListFailures) {
    struct Case {
        json answer;
        std::string prefix;
    };
    // Valid JSON text that is not an array, trailing text after the array, a number, and a missing
    // field each fail with their own prefix.
    for (const Case& c :
         {Case{json{{"event", "content_list"}, {"content_list", "{\"a\":1}"}}, "invalid content_list JSON: "},
          Case{json{{"event", "content_list"}, {"content_list", "[] x"}}, "invalid content_list JSON: "},
          Case{json{{"event", "content_list"}, {"content_list", 5}},
               "invalid content_list response: {\"content_list\":5,\"event\":\"content_list\""},
          Case{json{{"event", "content_list"}}, "content_list missing from response: {\"event\":\"content_list\""}}) {
        ArtFixture tv;
        tv.server.set_request_handler("get_content_list", answer_with(c.answer));
        ArtSession session = tv.connect();
        auto list = get_content_list(session);
        ASSERT_FALSE(list) << c.answer.dump();
        EXPECT_EQ(list.error().text.rfind(c.prefix, 0), 0u) << list.error().text;
    }
}

// load_tv_inventory keeps only objects with a string content_id and drops the repeated MY_F0001. A
// size is kept only as a non-negative JSON integer, so -5, 2.5, 3840.0 and "2160" become 0. A
// non-string category becomes empty.
TEST(ArtArtworkRequests, InventoryRecordsAndContentIds) {
    const json entries = json::array({
        json{{"content_id", "MY_F0001"},
             {"category_id", "MY-C0002"},
             {"image_date", "2026:01:02"},
             {"matte_id", "shadowbox_polar"},
             {"width", 3840},
             {"height", 2160}},
        json{{"content_id", 17}, {"width", 1}},
        json{{"content_id", "MY_F0001"}, {"width", 1}},
        json{{"content_id", "MY_F0002"}, {"width", 3840.0}, {"height", "2160"}, {"category_id", 4}},
        json{{"content_id", "MY_F0003"}, {"width", -5}, {"height", 2.5}},
        json("not an object"),
    });
    for (bool old_firmware : {false, true}) {
        ArtFixture tv;
        tv.server.faults().set("art-old-firmware", old_firmware);
        // Old firmware names the answer content_list and newer firmware get_content_list; both are
        // accepted.
        tv.server.set_request_handler("get_content_list",
                                      answer_with(json{{"event", old_firmware ? "content_list" : "get_content_list"},
                                                       {"content_list", entries.dump()}}));
        ArtSession session = tv.connect();
        auto inventory = load_tv_inventory(session);
        ASSERT_TRUE(inventory) << inventory.error().text;
        EXPECT_EQ(*inventory,
                  (std::vector<TvArtwork>{{"MY_F0001", "MY-C0002", "2026:01:02", "shadowbox_polar", 3840, 2160},
                                          {"MY_F0002", "", "", "", 0, 0},
                                          {"MY_F0003", "", "", "", 0, 0}}));
    }
}

// The current artwork is read under either answer name. A non-string content_id counts as missing,
// and the error quotes the answer.
TEST(ArtArtworkRequests, CurrentArtworkUnderBothAnswerNames) {
    for (bool old_firmware : {false, true}) {
        ArtFixture tv;
        tv.server.faults().set("art-old-firmware", old_firmware);
        tv.server.store().set_current("MY_F0007");
        ArtSession session = tv.connect();
        auto current = get_current_artwork(session);
        ASSERT_TRUE(current) << current.error().text;
        EXPECT_EQ(*current, "MY_F0007");
    }
    ArtFixture tv;
    tv.server.set_request_handler("get_current_artwork",
                                  answer_with(json{{"event", "current_artwork"}, {"content_id", 12}}));
    ArtSession session = tv.connect();
    auto current = get_current_artwork(session);
    ASSERT_FALSE(current);
    EXPECT_EQ(current.error().text.rfind("content_id missing from current artwork: {\"content_id\":12,", 0), 0u)
        << current.error().text;
}

// MY_F0001 is current and MY_F0002 is the target. The lag sets after how many get_current_artwork
// reads the fake shows the new image, and -1 means never.
struct SelectFixture : ArtFixture {
    SelectFixture(int lag) {
        server.store().add(testing::artwork("MY_F0001"));
        server.store().add(testing::artwork("MY_F0002"));
        server.store().set_current("MY_F0001");
        server.faults().set_number("art-display-lag", lag);
    }
    // Counts get_current_artwork requests in the fake's record, whatever their order.
    int current_reads() const {
        int n = 0;
        for (const auto& name : server.request_names()) n += name == "get_current_artwork";
        return n;
    }
};

// With a lag of 3, the third check sees MY_F0002, so no reconnect happens. The connection object
// is unchanged and the handshakes stay at the two that connect made.
TEST(ArtArtworkRequests, SelectVerifiedAtTheThirdCheck) {
    SelectFixture tv(3);
    ArtSession session = tv.connect("");
    auto* before = session.connection.get();
    auto result = select_image_verified(session, "MY_F0002");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, R"({"content_id":"MY_F0002","event":"selection_verified"})");
    EXPECT_EQ(session.connection.get(), before);
    EXPECT_EQ(tv.server.handshakes().size(), 2u);
    EXPECT_EQ(tv.current_reads(), 3);
    // The select request is the first one sent, with category MY-C0002 and show set to true.
    const json select = tv.server.requests().front();
    EXPECT_EQ(select["request"], "select_image");
    EXPECT_EQ(select["category_id"], "MY-C0002");
    EXPECT_EQ(select["show"], true);
}

// A lag of 6 outlasts the four checks before a reconnect. After reconnecting, the sixth check
// succeeds, one more read follows, and the answer uses a retry event name.
TEST(ArtArtworkRequests, SelectVerifiedAfterOneReconnect) {
    SelectFixture tv(6);
    ArtSession session = tv.connect("");
    auto result = select_image_verified(session, "MY_F0002");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, R"({"content_id":"MY_F0002","event":"selection_verified_after_retry"})");
    EXPECT_EQ(tv.server.handshakes().size(), 4u);
    // 4 checks, reconnect, 6 checks until it shows, then one more read.
    EXPECT_EQ(tv.current_reads(), 4 + 6 + 1);
    // The reconnect's first handshake presents the token the session holds.
    EXPECT_EQ(tv.server.handshakes()[2].token, session.token);
}

// When the image is never shown, verification stops after 4 checks, a reconnect, 10 checks and one
// final read. The error names both ids, and the session keeps its new connection, which still
// answers.
TEST(ArtArtworkRequests, SelectNeverShownReportsBothIdsAndKeepsTheNewSession) {
    SelectFixture tv(-1);
    ArtSession session = tv.connect("");
    auto* before = session.connection.get();
    auto result = select_image_verified(session, "MY_F0002");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "select_image was retried for MY_F0002, but the TV reports MY_F0001 as current");
    EXPECT_NE(session.connection.get(), before);
    EXPECT_EQ(tv.current_reads(), 4 + 10 + 1);
    ASSERT_TRUE(get_api_version(session));
}

TEST(ArtArtworkRequests, ARefusedSelectionEndsTheNextWaitWithTheRefusal) {
    SelectFixture tv(0);
    tv.server.faults().set_requests("art-error", {"select_image"});
    ArtSession session = tv.connect("");
    auto result = select_image_verified(session, "MY_F0002");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text.rfind("TV rejected `select_image` with error code -1. Response: ", 0), 0u)
        << result.error().text;
    // No display check retry and no reconnect for a refusal (the one check may still
    // be on its way to the television).
    EXPECT_LE(tv.current_reads(), 1);
    EXPECT_EQ(tv.server.handshakes().size(), 2u);
    // Once reported, the refusal is not reported again.
    EXPECT_TRUE(session.unawaited_requests.empty());
    // The session still serves the next request after the refusal.
    EXPECT_TRUE(get_current_artwork(session));
}

// Pairing is refused on the verification reconnect, so the error says the select was sent, and the
// session keeps its old connection.
TEST(ArtArtworkRequests, SelectReconnectFailureKeepsTheOldSession) {
    SelectFixture tv(-1);
    ArtSession session = tv.connect("");
    auto* before = session.connection.get();
    tv.server.faults().set("art-refuse-pairing");
    auto result = select_image_verified(session, "MY_F0002");
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error().text,
        "select_image sent, but verification reconnect failed: Pairing authorization: permission was denied on the TV");
    EXPECT_EQ(session.connection.get(), before);
}

// Content and matte ids are checked after trimming whitespace, content first, and nothing is sent
// for an empty one. A valid matte id is sent untrimmed, leading space included.
TEST(ArtArtworkRequests, ChangeMatte) {
    ArtFixture tv;
    tv.server.store().add(testing::artwork("MY_F0001"));
    ArtSession session = tv.connect();
    for (auto [content, matte, error] :
         {std::tuple{" \t", "none", "content ID cannot be empty"},
          std::tuple{"MY_F0001", "  ", "matte ID cannot be empty"}, std::tuple{"", "", "content ID cannot be empty"}}) {
        auto r = change_matte(session, content, matte);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, error);
    }
    EXPECT_TRUE(tv.server.requests().empty());
    auto r = change_matte(session, "MY_F0001", " flexible_apricot");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->rfind("{\"content_id\":\"MY_F0001\",\"event\":\"matte_changed\"", 0), 0u) << *r;
    EXPECT_EQ(tv.server.store().find("MY_F0001")->matte_id, " flexible_apricot");
}

// Deletion succeeds only when the answer's content_id_list, as an array or as JSON text, holds
// exactly the requested id with no other keys.
TEST(ArtArtworkRequests, DeletionMustBeConfirmed) {
    {
        ArtFixture tv;
        tv.server.store().add(testing::artwork("MY_F0001"));
        ArtSession session = tv.connect();
        auto deleted = delete_image_list(session, "MY_F0001");
        ASSERT_TRUE(deleted) << deleted.error().text;
        EXPECT_FALSE(tv.server.store().find("MY_F0001"));
        EXPECT_EQ(tv.server.requests().back()["content_id_list"], json::array({json{{"content_id", "MY_F0001"}}}));
        // Nothing left to delete: the television confirms nothing.
        auto again = delete_image_list(session, "MY_F0001");
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().text.rfind("TV did not confirm deletion of MY_F0001: {", 0), 0u) << again.error().text;
    }
    struct Case {
        json list;
        bool confirmed;
    };
    // A second id, an extra key, unparsable text and null all leave the deletion unconfirmed.
    for (const Case& c :
         {Case{json::array({json{{"content_id", "X"}}}), true}, Case{json("[{\"content_id\":\"X\"}]"), true},
          Case{json::array({json{{"content_id", "X"}}, json{{"content_id", "Y"}}}), false},
          Case{json::array({json{{"content_id", "X"}, {"extra", 1}}}), false}, Case{json("not json"), false},
          Case{nullptr, false}}) {
        ArtFixture tv;
        tv.server.set_request_handler("delete_image_list",
                                      answer_with(json{{"event", "image_deleted"}, {"content_id_list", c.list}}));
        ArtSession session = tv.connect();
        EXPECT_EQ(delete_image_list(session, "X").ok(), c.confirmed) << c.list.dump();
    }
}

}  // namespace
}  // namespace easelry::tv
