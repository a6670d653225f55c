// What a hostile television sends on the Art channel: nesting deep enough to overflow a
// recursive copy, pairing tokens in every form, and frames of many megabytes. Each case
// runs on a thread with a Windows-sized stack.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_tv/d2d_server.h"
#include "support/small_stack.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_json.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_thumbnails.h"
#include "tv/art_fixture.h"

namespace easelry::tv {
namespace {

using testing::ArtFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::run_on_small_stack;

constexpr int kDeep = 100'000;
const std::string kToken = "SECRET-TOKEN-4711";

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// One request answered with raw frames; what art_request returned.
Result<nlohmann::json> answer_with(const std::vector<std::string>& frames, const char* request = "get_api_version") {
    ArtFixture tv;
    // Megabytes take a while on a loaded machine; no case here waits for a time-out.
    tv.options.timeouts.receive = tv.options.timeouts.request = std::chrono::seconds(30);
    tv.server.set_raw_answer(request, frames);
    ArtSession session = tv.connect();
    return art_request(session, request);
}

TEST(ArtOutsideInput, DeepNestingIsRefusedWhereverItArrives) {
    run_on_small_stack([] {
        const std::string deep = nested(kDeep);
        // As the whole message, inside an error event, and as the data of an Art answer.
        for (const std::string& frame :
             {deep, R"({"event":"ms.error","data":)" + deep + "}",
              R"({"event":"d2d_service_message","data":{"event":"error","request_id":"@request_id@","x":)" + deep +
                  "}}"}) {
            auto got = answer_with({frame});
            ASSERT_FALSE(got);
            EXPECT_THAT(got.error().text, HasSubstr("recursion limit exceeded"));
            EXPECT_LT(got.error().text.size(), 1024u);
        }
        // Inner JSON text that nests too deep is not an answer: the real one after it is.
        auto skipped = answer_with(
            {R"({"event":"d2d_service_message","data":"{\"event\":\"error\",\"request_id\":\"@request_id@\",\"x\":)" +
                 deep + R"(}"})",
             R"({"event":"d2d_service_message","data":{"event":"get_api_version","request_id":"@request_id@",)"
             R"("version":"4.3.4.0"}})"});
        ASSERT_TRUE(skipped) << skipped.error().text;
        EXPECT_EQ((*skipped)["version"], "4.3.4.0");
    });
}

TEST(ArtOutsideInput, ContentListTextThatNestsTooDeepFails) {
    run_on_small_stack([] {
        ArtFixture tv;
        tv.server.set_raw_answer(
            "get_content_list",
            {R"({"event":"d2d_service_message","data":"{\"event\":\"content_list\",\"request_id\":\"@request_id@\",)"
             R"(\"content_list\":\")" +
             nested(kDeep) + R"(\"}"})"});
        ArtSession session = tv.connect();
        auto list = get_content_list(session);
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error().text, "invalid content_list JSON: recursion limit exceeded");
    });
}

TEST(ArtOutsideInput, ThumbnailHeaderThatNestsTooDeepFails) {
    run_on_small_stack([] {
        // As deep as a 64 KiB header can carry.
        const std::string header = R"({"fileID":"a","x":)" + nested(32'000) + "}";
        fake_tv::D2dThumbnailListener listener("127.0.0.1", false,
                                               fake_tv::thumbnail_frame_bytes(header, std::string("\xFF", 1)));
        ThumbnailTimeouts t;
        t.socket.io = std::chrono::milliseconds(3000);
        auto got = open_thumbnail_socket(nlohmann::json{{"ip", "127.0.0.1"},
                                                        {"port", std::to_string(listener.port())},
                                                        {"secured", false}},
                                         "127.0.0.1", t);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().text, "invalid D2D thumbnail header JSON: recursion limit exceeded");
    });
}

TEST(ArtOutsideInput, TokensNeverReachAnErrorText) {
    run_on_small_stack([] {
        const std::vector<std::string> frames = {
            // The parser's own message quotes what it read last.
            R"({"event":"ms.error","data":{"token":")" + kToken,
            R"({"event":"ms.error","data":{"token":)" + kToken + "}}",
            // JSON text carried in a string, once and twice escaped.
            R"({"event":"ms.error","data":"{\"token\":\")" + kToken + R"(\"}"})",
            R"({"event":"ms.error","data":"{\"x\":\"{\\\"token\\\":\\\")" + kToken + R"(\\\"}\"}"})",
            // A URL with the token in its query.
            R"({"event":"ms.error","data":{"url":"wss://127.0.0.1:8002/api/v2/channels/art?token=)" + kToken + "\"}}",
            R"({"event":"ms.error","data":{"url":"/api/v2/channels/art?name=eA==&Token=)" + kToken + "&x=1\"}}",
            // An error event of the request itself.
            R"({"event":"d2d_service_message","data":{"event":"error","request_id":"@request_id@","error_code":"-1",)"
            R"("request_data":"{\"request\":\"get_api_version\",\"token\":\")" +
                kToken + R"(\"}","token":")" + kToken + "\"}}",
            // A token of a megabyte, which a regular expression could not take on this stack.
            R"({"event":"ms.error","data":{"token":")" + std::string(1 << 20, '7') + "\"}}",
        };
        for (const std::string& frame : frames) {
            auto got = answer_with({frame});
            ASSERT_FALSE(got) << frame.substr(0, 200);
            EXPECT_THAT(got.error().text, Not(HasSubstr(kToken))) << got.error().text;
            EXPECT_THAT(got.error().text, Not(HasSubstr("7777777")));
            EXPECT_THAT(got.error().text, HasSubstr("(hidden)")) << got.error().text;
            EXPECT_LT(got.error().text.size(), 1024u);
        }
    });
}

TEST(ArtOutsideInput, ABrokenFrameOfMegabytesIsQuotedAsAShortPrefix) {
    run_on_small_stack([] {
        for (const std::string& frame : {R"({"event":"ms.error","data":")" + std::string(4u << 20, 'x'),
                                         R"({"event":"ms.error","data":)" + std::string(4096, '1') + "e99999}"}) {
            auto got = answer_with({frame});
            ASSERT_FALSE(got);
            EXPECT_THAT(got.error().text, HasSubstr("TV returned invalid JSON: "));
            EXPECT_LT(got.error().text.size(), 1024u) << got.error().text.substr(0, 2000);
        }
    });
}

TEST(ArtJson, HideTokensInEveryForm) {
    struct Case {
        std::string text;
        std::string hidden;
    };
    const Case cases[] = {
        {R"~({"token":"abc","x":1})~", R"~({"token":"(hidden)","x":1})~"},
        {R"~({"Token" : 12345, "x":1})~", R"~({"Token" : "(hidden)", "x":1})~"},
        {R"~({\"token\":\"abc\"})~", R"~({\"token\":\"(hidden)\"})~"},
        {R"~({\\\"token\\\":\\\"abc\\\"})~", R"~({\\\"token\\\":\\\"(hidden)\\\"})~"},
        {"wss://h:8002/x?name=a&token=abc&y=2", "wss://h:8002/x?name=a&token=(hidden)&y=2"},
        {"wss://h:8002/x?token=abc", "wss://h:8002/x?token=(hidden)"},
        {R"~({"data":{"token":"abc)~", R"~({"data":{"token":"(hidden))~"},
        {R"~({"auth_token":"abc","tokens":"kept","token_type":"kept"})~",
         R"~({"auth_token":"(hidden)","tokens":"kept","token_type":"kept"})~"},
        {"no token here", "no token here"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hide_tokens(c.text), c.hidden) << c.text;
}

TEST(ArtJson, QuotedTextIsShortAndWhole) {
    EXPECT_EQ(quoted_text("short"), "short");
    // Cut before a character, never inside one, and marked.
    const std::string long_text = std::string(kMaxQuotedBytes - 1, 'a') + "\xC3\xA9" + std::string(5000, 'b');
    const std::string cut = quoted_text(long_text);
    EXPECT_EQ(cut, std::string(kMaxQuotedBytes - 1, 'a') + "...");
    // A token that straddles the cut is hidden all the same.
    const std::string straddle = std::string(kMaxQuotedBytes - 12, ' ') + R"({"token":")" + kToken + "\"}";
    EXPECT_THAT(quoted_text(straddle), Not(HasSubstr("SE")));
}

TEST(ArtJson, ParsesWithinTheRecordFilesNestingLimit) {
    EXPECT_TRUE(parse_tv_json(nested(127)));
    auto deeper = parse_tv_json(nested(128));
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().text, "recursion limit exceeded");
    // Values as json::parse builds them: a repeated key keeps the later value.
    auto value = parse_tv_json(R"({"a":[1,{"b":null}],"a":{"c":[true,-2,3.5,"s"]},"d":18446744073709551615})");
    ASSERT_TRUE(value) << value.error().text;
    EXPECT_EQ(value->dump(), R"({"a":{"c":[true,-2,3.5,"s"]},"d":18446744073709551615})");
    auto broken = parse_tv_json(R"({"token":")" + kToken);
    ASSERT_FALSE(broken);
    EXPECT_THAT(broken.error().text, Not(HasSubstr(kToken)));
}

}  // namespace
}  // namespace easelry::tv
