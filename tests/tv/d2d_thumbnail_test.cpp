// Thumbnail frames on a D2D socket and the thumbnail requests.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_tv/d2d_server.h"
#include "tv/art/art_thumbnails.h"
#include "tv/d2d_stub_link.h"
#include "tv/trickle_peer.h"

namespace easelry::tv {
namespace {

using fake_tv::thumbnail_frame;
using fake_tv::thumbnail_frame_bytes;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kAddress = "127.0.0.1";

// Only for a television that is silent on purpose; every other transfer has the
// program's own time-outs, so that a loaded machine never cuts it off.
ThumbnailTimeouts quick() {
    ThumbnailTimeouts t;
    // Only the per-read socket time-out is shortened, to 300 ms; every other limit keeps its
    // default.
    t.socket.io = std::chrono::milliseconds(300);
    return t;
}

// The port is sent as text; the table in ConnInfoErrors shows a numeric port is also read.
json conn_info(std::uint16_t port, bool secured = false) {
    return json{{"ip", kAddress}, {"port", std::to_string(port)}, {"secured", secured}};
}

// The fake listener lives only for this call, so open_thumbnail_socket must connect and read every
// frame before it returns.
Result<ThumbnailImages> transfer(const std::string& bytes, bool secured = false, ThumbnailTimeouts t = {},
                                 bool hold_open = false) {
    fake_tv::D2dThumbnailListener tv(kAddress, secured, bytes, hold_open);
    return open_thumbnail_socket(conn_info(tv.port(), secured), kAddress, t);
}

// Every image starts with the same byte 0xFF whatever its fill, while the fill character lets
// tests tell images apart.
std::string image(std::size_t size, char fill = 'x') {
    std::string bytes(size, fill);
    bytes[0] = '\xFF';
    return bytes;
}

TEST(D2dThumbnailFrames, ReadsEveryFrameInNumOrderOnPlainAndTls) {
    for (bool secured : {false, true}) {
        // The frames arrive with num 3, 1, 2, 2 out of a total of 4. They come back sorted as a,
        // b1, b2, c, and the trailing text after the fourth frame is never read because the count
        // is complete.
        const std::string bytes = thumbnail_frame("c", image(30, 'c'), 3, 4) +
                                  thumbnail_frame("a", image(10, 'a'), 1, 4) +
                                  thumbnail_frame("b1", image(20, 'b'), 2, 4) +
                                  thumbnail_frame("b2", image(5, 'd'), 2, 4) + "trailing bytes are not read";
        auto got = transfer(bytes, secured);
        ASSERT_TRUE(got) << got.error().text;
        ASSERT_EQ(got->size(), 4u);
        EXPECT_EQ((*got)[0].first, "a");
        EXPECT_EQ((*got)[1].first, "b1");  // equal num keeps the arrival order
        EXPECT_EQ((*got)[2].first, "b2");
        EXPECT_EQ((*got)[3].first, "c");
        EXPECT_EQ((*got)[0].second, image(10, 'a'));
        EXPECT_EQ((*got)[3].second.size(), 30u);
    }
}

TEST(D2dThumbnailFrames, HeaderReadings) {
    struct Case {
        std::string header;
        std::size_t image_size;
        const char* file_id;  // empty: expect `error`
        const char* error;
    };
    // Accepted variants include the misspelled key "fileLengh", numbers given as strings with a
    // leading "+", and a non-string fileID rendered as text (17 becomes "17", true becomes
    // "true"). Extra keys are ignored. The bounds are image sizes 1 to 67,108,864 bytes and counts
    // 1 to 1,000. An unparsable fileLength fails even when "fileLengh" is valid. The error echoes
    // the header re-serialised with its keys in sorted order.
    const Case cases[] = {
        {R"({"fileID":"a","fileLengh":7,"num":0,"total":1})", 7, "a", ""},
        {R"({"fileID":"a","fileLength":"+512","num":"0","total":"1"})", 512, "a", ""},
        {R"({"fileID":17,"fileLength":3,"num":0,"total":1})", 3, "17", ""},
        {R"({"fileID":true,"fileLength":3,"num":0,"total":1,"extra":[1]})", 3, "true", ""},
        {R"({"fileID":"","fileLength":3,"num":0,"total":1})", 3, "", "-"},
        {R"({"fileID":"a","fileLength":"12a","fileLengh":3,"num":0,"total":1})", 3, "",
         R"(fileLength/fileLengh missing from D2D thumbnail header: {"fileID":"a","fileLengh":3,"fileLength":"12a","num":0,"total":1})"},
        {R"({"fileID":"a","fileLength":-3,"num":0,"total":1})", 3, "", "fileLength/fileLengh missing"},
        {R"({"fileID":"a","fileLength":3.5,"num":0,"total":1})", 3, "", "fileLength/fileLengh missing"},
        {R"([3])", 3, "", "fileLength/fileLengh missing from D2D thumbnail header: [3]"},
        {R"({"fileLength":3,"num":0,"total":1})", 3, "", "fileID missing from D2D thumbnail header: "},
        {R"({"fileID":"a","fileLength":3,"num":-1,"total":1})", 3, "", "num missing from D2D thumbnail header: "},
        {R"({"fileID":"a","fileLength":3,"num":0})", 3, "", "total missing from D2D thumbnail header: "},
        {R"({"fileID":"a","fileLength":0,"num":0,"total":1})", 0, "",
         "TV reported an invalid D2D thumbnail size of 0 bytes"},
        {R"({"fileID":"a","fileLength":67108865,"num":0,"total":1})", 0, "",
         "TV reported an invalid D2D thumbnail size of 67108865 bytes"},
        {R"({"fileID":"a","fileLength":3,"num":0,"total":0})", 3, "",
         "TV reported an invalid D2D thumbnail count of 0"},
        {R"({"fileID":"a","fileLength":3,"num":0,"total":1001})", 3, "",
         "TV reported an invalid D2D thumbnail count of 1001"},
        {R"({"fileID":"a",)", 3, "", "invalid D2D thumbnail header JSON: "},
    };
    for (const auto& c : cases) {
        // Cases with image_size 0 still send one byte, so it is the header's size claim that is
        // refused, not a short body.
        auto got = transfer(thumbnail_frame_bytes(c.header, image(c.image_size ? c.image_size : 1)));
        const std::string error = c.error;
        // "-" marks an expected success whose file id is the empty string, which an empty `error`
        // field could not express.
        if (error.empty() || error == "-") {
            ASSERT_TRUE(got) << c.header << ": " << got.error().text;
            ASSERT_EQ(got->size(), 1u);
            EXPECT_EQ(got->front().first, c.file_id);
            EXPECT_EQ(got->front().second.size(), c.image_size);
        } else {
            ASSERT_FALSE(got) << c.header;
            EXPECT_THAT(got.error().text, StartsWith(error)) << c.header;
        }
    }
}

TEST(D2dThumbnailFrames, LimitsOnHeaderLengthCountAndSize) {
    // A header length of 0 and 65,537 is refused before reading it.
    for (std::uint32_t h : {0u, 65537u}) {
        // The header length is a 4-byte big-endian prefix; for example, 65537 is sent as 00 01 00
        // 01. The 16 spaces after it are never read.
        std::string prefix = {static_cast<char>(h >> 24), static_cast<char>((h >> 16) & 0xFF),
                              static_cast<char>((h >> 8) & 0xFF), static_cast<char>(h & 0xFF)};
        auto got = transfer(prefix + std::string(16, ' '));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().text, fmt::format("TV reported an invalid D2D thumbnail header length of {} bytes", h));
    }
    // 65,536 header bytes, 1,000 frames and a 64 MiB image are all accepted.
    std::string header = R"({"fileID":"big","fileLength":67108864,"num":0,"total":1})";
    // Trailing spaces pad the header to exactly 65,536 bytes; the JSON still parses because
    // whitespace after the object is allowed.
    header.append(65536 - header.size(), ' ');
    auto big = transfer(thumbnail_frame_bytes(header, image(67108864)));
    ASSERT_TRUE(big) << big.error().text;
    EXPECT_EQ(big->front().second.size(), 67108864u);

    std::string many;
    // The frames go out with num 999 down to 0, so the result must be re-sorted to run "0" …
    // "999".
    for (int i = 999; i >= 0; --i)
        many += thumbnail_frame(std::to_string(i), "\xFF", static_cast<std::uint64_t>(i), 1000);
    auto thousand = transfer(many);
    ASSERT_TRUE(thousand) << thousand.error().text;
    ASSERT_EQ(thousand->size(), 1000u);
    EXPECT_EQ(thousand->front().first, "0");
    EXPECT_EQ(thousand->back().first, "999");
}

TEST(D2dThumbnailFrames, TransferIsBoundedInTotal) {
    EXPECT_EQ(ThumbnailTimeouts{}.max_transfer_bytes, 256u * 1024 * 1024);
    ThumbnailTimeouts t;
    t.max_transfer_bytes = 100;
    // 60 + 40 fits exactly; one byte more does not, and the third frame is never read.
    auto fits = transfer(thumbnail_frame("a", image(60), 0, 2) + thumbnail_frame("b", image(40), 1, 2), false, t);
    ASSERT_TRUE(fits) << fits.error().text;
    auto over = transfer(thumbnail_frame("a", image(60), 0, 3) + thumbnail_frame("b", image(40), 1, 3) +
                             thumbnail_frame("c", image(1), 2, 3),
                         false, t);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, "TV sent more D2D thumbnail bytes than one transfer may hold");
}

// A television that keeps every read alive, a byte at a time, but whose frames would
// take half a minute: the whole transfer is cut off at its own limit.
TEST(D2dThumbnailFrames, ATransferThatNeverEndsIsCutOffInAll) {
    std::string frames;
    // Twenty frames trickled by TricklePeer at 20 ms steps would run far past the 500 ms
    // whole-transfer limit.
    for (int i = 0; i < 20; ++i) frames += thumbnail_frame("MY_F" + std::to_string(i), image(10), i, 20);
    testing::TricklePeer peer(kAddress, frames, std::chrono::milliseconds(20));
    ThumbnailTimeouts t;
    t.socket.floor_bytes_per_second = 10;  // no single read is too slow
    t.whole = std::chrono::milliseconds(500);
    auto got = open_thumbnail_socket(conn_info(peer.port()), kAddress, t);
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().text, HasSubstr("the TV's transfer did not end within 500 ms"));
    EXPECT_EQ(got.error().kind, ErrorKind::TimedOut);
    // Fewer bytes sent than the frames hold shows the reader stopped early instead of waiting for
    // the end.
    EXPECT_LT(peer.sent(), frames.size());
    EXPECT_EQ(ThumbnailTimeouts{}.whole, std::chrono::minutes(5));
}

TEST(D2dThumbnailFrames, ChangedTotalEarlyCloseAndSilence) {
    // The first frame announces a total of 3 and the second a total of 4, which is refused as soon
    // as the second header is read.
    auto changed = transfer(thumbnail_frame("a", image(3), 0, 3) + thumbnail_frame("b", image(3), 1, 4));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().text, "TV changed the D2D thumbnail count from 3 to 4 during transfer");

    // Total 2 but only one frame: the peer closes, so reading the next 4-byte length prefix fails.
    auto early = transfer(thumbnail_frame("a", image(3), 0, 2));
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().text, "reading D2D thumbnail header length: failed to fill whole buffer");

    const std::string whole = thumbnail_frame("a", image(10), 0, 1);
    // Dropping the last 5 bytes leaves the header intact but the image short, so the failure comes
    // from the image read.
    auto cut = transfer(whole.substr(0, whole.size() - 5));
    ASSERT_FALSE(cut);
    EXPECT_THAT(cut.error().text, StartsWith("reading D2D thumbnail image: failed to fill whole buffer"));

    for (bool secured : {false, true}) {
        auto early_tls = transfer(thumbnail_frame("a", image(3), 0, 2), secured);
        ASSERT_FALSE(early_tls);
        EXPECT_EQ(early_tls.error().text, "reading D2D thumbnail header length: failed to fill whole buffer");
    }

    // A television that keeps the socket open but sends nothing: the read time-out.
    auto silent = transfer(thumbnail_frame("a", image(3), 0, 2), false, quick(), true);
    ASSERT_FALSE(silent);
    EXPECT_THAT(silent.error().text, StartsWith("reading D2D thumbnail header length: Connection timed out"));
}

TEST(D2dThumbnailFrames, ConnInfoErrors) {
    struct Case {
        json info;
        const char* error;
    };
    const Case cases[] = {
        {json{{"port", 1}}, R"(D2D thumbnail IP missing: {"port":1})"},
        {json{{"ip", kAddress}, {"port", 70000}}, R"(D2D thumbnail port missing: {"ip":"127.0.0.1","port":70000})"},
        {json{{"ip", "fe80::1"}, {"port", 1}}, "invalid D2D thumbnail address: "},
    };
    for (const auto& c : cases) {
        auto got = open_thumbnail_socket(c.info, kAddress, {});
        ASSERT_FALSE(got);
        EXPECT_THAT(got.error().text, StartsWith(c.error));
    }
}

TEST(D2dThumbnailImageType, RecognisesTheThreeFormatsAndRefusesOthers) {
    struct Case {
        std::string bytes;
        const char* result;
    };
    // Byte strings are built with explicit lengths because some contain NUL. GIF and BMP are named
    // but refused, while a RIFF container without WEBP, or unknown bytes, count as unrecognised.
    const Case cases[] = {
        {std::string("\xFF\xD8\xFF\xE0", 4), "jpg"},
        {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "png"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
        {"GIF89a....", "TV returned an unsupported thumbnail format: GIF"},
        {"BM.......", "TV returned an unsupported thumbnail format: BMP"},
        {std::string("RIFF\x10\0\0\0WAVE", 12), "TV returned an unrecognized thumbnail: "},
        {"hello", "TV returned an unrecognized thumbnail: "},
    };
    for (const auto& c : cases) {
        auto got = thumbnail_image_type(c.bytes);
        if (got) {
            EXPECT_EQ(*got, c.result);
        } else {
            EXPECT_THAT(got.error().text, StartsWith(c.result));
        }
    }
}

// The requests over a scripted session whose answers point at a fake listener.
struct ThumbnailRequest : ::testing::Test {
    testing::StubLink session;
    std::unique_ptr<fake_tv::D2dThumbnailListener> tv;

    // Each call replaces the previous listener. The scripted answer is a ready_to_use event that
    // echoes the awaited request id and points conn_info at the new port, either as JSON text or
    // as an object.
    void serve(const std::string& frames, bool conn_info_as_text = true) {
        tv = std::make_unique<fake_tv::D2dThumbnailListener>(kAddress, false, frames);
        session.tv_address = kAddress;
        session.answer = [this, conn_info_as_text](const testing::AwaitCall& call) -> Result<json> {
            json info = conn_info(tv->port());
            return json{{"event", "ready_to_use"},
                        {"request_id", *call.request_id},
                        {"conn_info", conn_info_as_text ? json(info.dump()) : info}};
        };
    }
};

TEST_F(ThumbnailRequest, ListSendsTheIdsAndReturnsTheFrames) {
    serve(thumbnail_frame("MY_F0002", image(4), 1, 2) + thumbnail_frame("MY_F0001", image(8), 0, 2));
    // Ids are sent as given, leading space included. The result follows num order, so MY_F0001
    // (num 0) comes first even though it arrived second.
    auto got = get_thumbnail_list(session, {"MY_F0001", " MY_F0002"});
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].first, "MY_F0001");

    ASSERT_EQ(session.sent.size(), 1u);
    const auto& sent = session.sent.front();
    EXPECT_EQ(sent.request, "get_thumbnail_list");
    EXPECT_EQ(sent.data["content_id_list"].dump(), R"([{"content_id":"MY_F0001"},{"content_id":" MY_F0002"}])");
    EXPECT_EQ(sent.data["conn_info"]["d2d_mode"], "socket");
    // The conn_info id must equal the request id that the wait below is keyed on.
    EXPECT_EQ(sent.data["conn_info"]["id"], sent.request_id);
    EXPECT_TRUE(sent.data["conn_info"]["connection_id"].is_number_unsigned());
    ASSERT_EQ(session.waits.size(), 1u);
    EXPECT_EQ(session.waits[0].request_id, sent.request_id);
    // The list request waits on its request id alone, with no event name.
    EXPECT_FALSE(session.waits[0].event);
    EXPECT_EQ(ThumbnailTimeouts{}.answer, std::chrono::seconds(35));
}

TEST_F(ThumbnailRequest, EmptyAndBlankIdsSendNothing) {
    auto empty = get_thumbnail_list(session, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // One blank id refuses the whole list, so even "a" is not sent; the check below confirms that
    // no message went out.
    auto blank = get_thumbnail_list(session, {"a", " \t"});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text, "content ID list contains an empty value");
    auto single = get_thumbnail(session, "  ");
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().text, "content ID cannot be empty");
    EXPECT_TRUE(session.sent.empty());
}

TEST_F(ThumbnailRequest, SingleFrameUnderAnotherIdIsTheRequestedThumbnail) {
    // Here conn_info arrives as an object. A lone frame under another id is still returned under
    // the requested id.
    serve(thumbnail_frame("other", image(6), 0, 1), false);
    auto got = get_thumbnail(session, "MY_F0003");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->first, "MY_F0003");
    EXPECT_EQ(got->second, image(6));
    EXPECT_EQ(session.sent.front().request, "get_thumbnail");
    EXPECT_EQ(session.sent.front().data["content_id"], "MY_F0003");
}

TEST_F(ThumbnailRequest, SingleRequestPicksTheMatchingFrameOrFails) {
    // Two frames match; the one with num 1 and a 4-byte image wins over num 2 because frames are
    // sorted first.
    serve(thumbnail_frame("x", image(2), 0, 3) + thumbnail_frame("MY_F0003", image(5), 2, 3) +
          thumbnail_frame("MY_F0003", image(4), 1, 3));
    auto match = get_thumbnail(session, "MY_F0003");
    ASSERT_TRUE(match) << match.error().text;
    EXPECT_EQ(match->second.size(), 4u);  // the first in num order

    // serve replaces the listener and answer, so this request reads the new frames only.
    serve(thumbnail_frame("x", image(2), 0, 2) + thumbnail_frame("y", image(5), 1, 2));
    auto none = get_thumbnail(session, "MY_F0003");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "TV returned no thumbnail for MY_F0003 from the per-item request");
}

TEST_F(ThumbnailRequest, FailuresAreWrappedByStep) {
    // The television refuses the list request (newer sets answer error_code "-1").
    session.answer = [](const testing::AwaitCall&) -> Result<json> {
        return Error("TV rejected `get_thumbnail_list` with error code -1. Response: {}");
    };
    auto refused = get_thumbnail_list(session, {"a"});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().text,
                StartsWith("get_thumbnail_list request failed: TV rejected `get_thumbnail_list`"));

    // An event object without conn_info shows that the parse error is prefixed by its step.
    session.answer = [](const testing::AwaitCall&) -> Result<json> { return json{{"event", "x"}}; };
    auto invalid = get_thumbnail(session, "a");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text,
              R"(thumbnail response was invalid: conn_info missing from upload response: {"event":"x"})");

    // A frame with total 0 fails in the transfer step, and its error is wrapped with that step's
    // prefix.
    serve(thumbnail_frame("a", image(3), 0, 0));
    auto bad = get_thumbnail(session, "a");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "thumbnail transfer failed: TV reported an invalid D2D thumbnail count of 0");
}

}  // namespace
}  // namespace easelry::tv
