// The upload: file checks, the road chosen by the Art API version, and each road's
// messages and bytes, against a scripted session and the fake D2D listener.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_tv/d2d_server.h"
#include "support/local_zone.h"
#include "support/temp_dir.h"
#include "tv/art/art_upload.h"
#include "tv/d2d_stub_link.h"

namespace easelry::tv {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds a fake JPEG of exactly size bytes. The body is a repeating (i*13+1) pattern, so a lost or
// shifted byte changes the content. The first three bytes are then overwritten with FF D8 FF,
// which means size must be at least three.
std::string jpeg(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + 1) & 0xFF);
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    bytes[2] = '\xFF';
    return bytes;
}

TEST(UploadRoad, ChosenByApiVersion) {
    struct Case {
        const char* version;
        UploadRoad road;
    };
    // The table pins edge cases of the version parse. Only the exact "0.97" takes the WebSocket
    // road; "0.97.1" does not. "2.03", "3", "+2.0" and "1.0.0" take the legacy D2D road. Plain
    // text, a bare "+.1", a negative major and a major too large for 32 bits all fall back to D2D.
    const Case cases[] = {
        {"0.97", UploadRoad::WebSocket},  {"0.97.1", UploadRoad::D2d},       {"0.98", UploadRoad::D2d},
        {"2.03", UploadRoad::LegacyD2d},  {"3", UploadRoad::LegacyD2d},      {"+2.0", UploadRoad::LegacyD2d},
        {"1.0.0", UploadRoad::LegacyD2d}, {"4.3.4.0", UploadRoad::D2d},      {"Unknown", UploadRoad::D2d},
        {"+.1", UploadRoad::D2d},         {"4294967297.1", UploadRoad::D2d}, {"-2.0", UploadRoad::D2d},
    };
    // Streaming the version into the failure message makes a failing row name itself.
    for (const auto& c : cases) EXPECT_EQ(upload_road(c.version), c.road) << c.version;
}

TEST(UploadFileChecks, ExtensionExistenceAndJpegStart) {
    testing::TempDir dir;
    const std::string good = jpeg(16);
    // Every name first gets valid content. Below, three.jpg and four.jpg are overwritten with
    // short files.
    for (const char* name : {"photo.JPEG", "photo.Jpg", "photo", ".jpg", "photo.jpg.png", "four.jpg", "three.jpg"}) {
        testing::write_file(dir / name, good);
    }
    // This file holds exactly the three JPEG start bytes, and the table expects it to fail the
    // JPEG check. four.jpg has one byte more and passes, so a file needs more than the start bytes
    // alone.
    testing::write_file(dir / "three.jpg", std::string("\xFF\xD8\xFF", 3));
    testing::write_file(dir / "four.jpg", std::string("\xFF\xD8\xFF\x00", 4));
    // A directory with a .jpg name is reported as a missing image, not as a wrong type.
    std::filesystem::create_directory(dir / "folder.jpg");
    struct Case {
        const char* name;
        const char* error;  // empty: passes the file checks (and fails later at the session)
    };
    // The extension check ignores case, needs a name before the dot, and looks only at the last
    // extension.
    const Case cases[] = {
        {"photo.JPEG", ""},
        {"photo.Jpg", ""},
        {"four.jpg", ""},
        {"photo", "the prepared upload must be a JPG or JPEG file"},
        {".jpg", "the prepared upload must be a JPG or JPEG file"},
        {"photo.jpg.png", "the prepared upload must be a JPG or JPEG file"},
        {"folder.jpg", "the selected image no longer exists"},
        {"missing.jpg", "the selected image no longer exists"},
        {"three.jpg", "selected file is not a valid JPEG"},
    };
    for (const auto& c : cases) {
        testing::StubLink session;
        // The version query fails on purpose. A file that passes every check reaches the session
        // and fails with this text, which shows the file checks run before the version is asked
        // for.
        session.version_answer = Error("version query failed");
        auto got = upload_image(session, dir / c.name);
        ASSERT_FALSE(got);
        // An empty expected error means the file passed its checks, so the version failure is the
        // text that should surface.
        const std::string want = *c.error ? c.error : "version query failed";
        EXPECT_EQ(got.error().text, want) << c.name;
    }
}

// A scripted television: "ready_to_use" names a fake D2D listener that checks the
// stream; "image_added" follows once the listener has read it.
struct UploadFixture : ::testing::Test {
    testing::TempDir dir;
    testing::StubLink session;
    // Created only when the scripted "ready_to_use" answer runs, so its port is known only from
    // then on.
    std::unique_ptr<fake_tv::D2dUploadListener> listener;
    // Set by the "image_added" answer once the listener has read a stream. It stays null if the
    // upload never got that far.
    const fake_tv::ReceivedUpload* received = nullptr;
    // The same key goes into conn_info and into the listener's expectation, so the stream header
    // must echo it back as secKey.
    std::string key = "k";
    // When true, the listener is built secured and conn_info carries "secured":"true".
    bool secured = false;
    // When false, the stream is still read, but the set's confirmation becomes a timeout error.
    bool send_image_added = true;
    // This address is only advertised in conn_info. The listener itself always binds 127.0.0.1.
    std::string ip = "127.0.0.1";

    std::filesystem::path write_jpeg(std::size_t size) {
        auto path = dir / "prepared.jpg";
        testing::write_file(path, jpeg(size));
        return path;
    }

    void script(std::size_t size, const std::string& file_name) {
        session.tv_address = "127.0.0.1";
        // One inventory list holding one content id, which is why before_send reports a list of
        // size 1.
        session.inventories = {std::vector<std::string>{"MY_F0001"}};
        session.answer = [this, size, file_name](const testing::AwaitCall& call) -> Result<json> {
            if (call.event == "ready_to_use") {
                // A new listener per upload expects exactly this file size, file name and key in
                // the stream.
                listener = std::make_unique<fake_tv::D2dUploadListener>("127.0.0.1", secured,
                                                                        fake_tv::ExpectedUpload{size, file_name, key});
                // The port is sent as text and conn_info as a serialized JSON string, so the
                // upload code has to parse both.
                json info{{"ip", ip}, {"port", std::to_string(listener->port())}, {"key", key}};
                if (secured) info["secured"] = "true";
                return json{{"event", "ready_to_use"}, {"request_id", *call.request_id}, {"conn_info", info.dump()}};
            }
            if (call.event == "image_added") {
                // Blocks until the listener has taken the stream, so a content id is only handed
                // back for bytes that really arrived.
                received = listener->wait();
                if (!send_image_added) return Error("timed out waiting for a response from the TV");
                if (!received || !received->ok()) return Error("fake TV saw a bad stream");
                return json{{"event", "image_added"}, {"content_id", "MY_F0042"}};
            }
            return Error("unexpected wait");
        };
    }
};

TEST_F(UploadFixture, Version403GoesOverD2dWithFileNameImage) {
    // The image date is the local time of the upload, here two hours east of UTC.
    testing::LocalZone zone("XST-2");
    session.version = "4.3.4.0";
    script(1000, "image");
    UploadOptions options;
    // A fixed clock which, in the XST-2 zone, must print as the image_date checked below, in
    // colon-separated form.
    options.clock = [] { return std::chrono::system_clock::from_time_t(1'715'934'600); };
    // The caller hears the date before anything is sent, and when the wait for the set's word begins.
    std::vector<std::string> heard;
    options.hooks.before_send = [&](const std::vector<std::string>* before, const std::string& date) -> Status {
        // Records the inventory size (99 marks a null list), the date, and how many requests have
        // gone out. "sent 0" proves the hook runs before send_image.
        heard.push_back(fmt::format("before {} {} sent {}", before ? before->size() : 99, date, session.sent.size()));
        return success();
    };
    options.hooks.awaiting_confirmation = [&] {
        // At this point one wait, the ready_to_use one, has finished. So the hook fires between
        // the handshake and the combined wait for image_added.
        heard.push_back(fmt::format("confirming after {} wait(s)", session.waits.size()));
    };
    auto got = upload_image(session, write_jpeg(1000), options);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(heard, (std::vector<std::string>{"before 1 2024:05:17 10:30:00 sent 0", "confirming after 1 wait(s)"}));
    EXPECT_EQ(got->content_id, "MY_F0042");
    EXPECT_EQ(got->transport, "Art API 4.3.4.0 D2D socket");
    ASSERT_TRUE(received && received->ok()) << (received ? received->problem : "nothing received");
    // The prefix is the header length as four big-endian bytes. The header below is 104 characters
    // long, and 104 is 0x68.
    EXPECT_EQ(received->prefix, std::string("\x00\x00\x00\x68", 4));
    EXPECT_EQ(
        received->header,
        R"({"fileLength":1000,"fileName":"image","fileType":"jpg","num":0,"secKey":"k","total":1,"version":"0.0.1"})");
    EXPECT_TRUE(received->image == jpeg(1000));

    // Two requests go out: send_image, then api_version, which runs as a liveness probe during the
    // final wait.
    ASSERT_EQ(session.sent.size(), 2u);
    const auto& sent = session.sent.front();
    EXPECT_EQ(sent.request, "send_image");
    const json& data = sent.data;
    EXPECT_EQ(data["file_size"], 1000);
    EXPECT_EQ(data["file_type"], "jpg");
    EXPECT_EQ(data["matte_id"], "none");
    EXPECT_EQ(data["portrait_matte_id"], "none");
    EXPECT_EQ(data["image_date"], "2024:05:17 10:30:00");
    EXPECT_EQ(data["conn_info"]["d2d_mode"], "socket");
    // conn_info repeats the request id, which is 36 characters long; connection_id must be an
    // unsigned number.
    EXPECT_EQ(data["conn_info"]["id"], sent.request_id);
    EXPECT_TRUE(data["conn_info"]["connection_id"].is_number_unsigned());
    EXPECT_EQ(sent.request_id.size(), 36u);

    ASSERT_EQ(session.waits.size(), 2u);
    // The first wait answers send_image under its own request id, with a 35-second limit.
    EXPECT_EQ(session.waits[0].request_id, sent.request_id);
    EXPECT_EQ(session.waits[0].timeout, std::chrono::seconds(35));
    // Beside the wait for "image_added" goes the cheap request whose answer shows the set still answers.
    EXPECT_EQ(session.sent[1].request, "api_version");
    // The second wait is marked first_of. It carries both the api_version request id and the
    // image_added event.
    EXPECT_TRUE(session.waits[1].first_of);
    EXPECT_EQ(session.waits[1].request_id, session.sent[1].request_id);
    EXPECT_EQ(session.waits[1].event, "image_added");
    EXPECT_EQ(session.waits[1].timeout, std::chrono::seconds(35));
}

TEST_F(UploadFixture, Version203GoesOverLegacyD2dWithDummyAndEightSeconds) {
    session.version = "2.03";
    // On this road the listener expects a secured stream.
    secured = true;
    // The legacy road names the file "dummy" instead of "image".
    script(5000, "dummy");
    auto got = upload_image(session, write_jpeg(5000));
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->transport, "Art API 2.03 legacy D2D socket");
    ASSERT_TRUE(received && received->ok()) << (received ? received->problem : "nothing received");
    EXPECT_THAT(received->header, HasSubstr(R"("fileName":"dummy")"));
    ASSERT_EQ(session.waits.size(), 2u);
    // The confirmation wait on this road lasts 8 seconds, not 35.
    EXPECT_EQ(session.waits[1].timeout, std::chrono::seconds(8));
}

TEST_F(UploadFixture, EmptyVersionIsAskedOnceAndKept) {
    // No version is set, so the upload must ask for one. The answer is stored back into
    // session.version, and no second query is made.
    session.version_answer = std::string("4.3.4.0");
    script(100, "image");
    ASSERT_TRUE(upload_image(session, write_jpeg(100)));
    EXPECT_EQ(session.version, "4.3.4.0");
    EXPECT_EQ(session.version_queries, 1);
}

TEST_F(UploadFixture, AnotherHostInConnInfoStillReachesThePairedTelevision) {
    session.version = "4.3.4.0";
    // conn_info names another loopback host, but the listener binds only 127.0.0.1. Success
    // therefore shows the stream goes to the session's tv_address, not to the advertised ip.
    ip = "127.0.0.200";
    script(100, "image");
    auto got = upload_image(session, write_jpeg(100));
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_TRUE(received && received->ok());
}

TEST(UploadWebSocketRoad, Version097SendsOneBinaryMessage) {
    testing::TempDir dir;
    const std::string image = jpeg(700);
    testing::write_file(dir / "a.jpg", image);
    testing::StubLink session;
    session.version = "0.97";
    // Every wait gets image_added echoing the call's own request id, so this road's single wait is
    // answered at once.
    session.answer = [&](const testing::AwaitCall& call) -> Result<json> {
        return json{{"event", "image_added"}, {"request_id", *call.request_id}, {"content_id", "MY_F0097"}};
    };
    // This road sends no date, and nothing before it to compare with.
    std::vector<std::string> heard;
    UploadOptions options;
    options.hooks.before_send = [&](const std::vector<std::string>* before, const std::string& date) -> Status {
        heard.push_back(fmt::format("before {} [{}]", before ? "inventory" : "none", date));
        return success();
    };
    options.hooks.awaiting_confirmation = [&] {
        heard.push_back(fmt::format("confirming after {} message(s)", session.binaries.size()));
    };
    auto got = upload_image(session, dir / "a.jpg", options);
    ASSERT_TRUE(got) << got.error().text;
    // before_send gets a null inventory and an empty date. The confirmation hook runs only after
    // the one binary message has gone out.
    EXPECT_EQ(heard, (std::vector<std::string>{"before none []", "confirming after 1 message(s)"}));
    EXPECT_EQ(got->content_id, "MY_F0097");
    EXPECT_EQ(got->transport, "Art API 0.97 WebSocket binary");
    // The WebSocket road sends no JSON request and queries no inventory.
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(session.inventory_queries, 0);
    ASSERT_EQ(session.binaries.size(), 1u);
    const std::string& message = session.binaries.front();
    // The message opens with a two-byte big-endian length h. The JSON envelope fills bytes 2 to
    // 2+h, and the raw image follows.
    const std::size_t h = (static_cast<unsigned char>(message[0]) << 8) | static_cast<unsigned char>(message[1]);
    const json envelope = json::parse(message.substr(2, h));
    // Dumping the parsed envelope again gives the same text only if it was sent compact with keys
    // in sorted order.
    EXPECT_EQ(message.substr(2, h), envelope.dump());  // compact, sorted
    EXPECT_EQ(envelope["method"], "ms.channel.emit");
    EXPECT_EQ(envelope["params"]["event"], "art_app_request");
    EXPECT_EQ(envelope["params"]["to"], "host");
    // data is a JSON string nested inside the envelope. It holds exactly four keys: file_type,
    // matte_id, request, and the id that the wait uses.
    const json data = json::parse(envelope["params"]["data"].get<std::string>());
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data["file_type"], "JPEG");
    EXPECT_EQ(data["matte_id"], "none");
    EXPECT_EQ(data["request"], "send_image");
    EXPECT_TRUE(message.substr(2 + h) == image);
    ASSERT_EQ(session.waits.size(), 1u);
    EXPECT_EQ(session.waits[0].request_id, data["id"].get<std::string>());
    EXPECT_EQ(session.waits[0].event, "image_added");
    EXPECT_EQ(session.waits[0].timeout, std::chrono::seconds(35));

    // Second run: image_added comes back without a content_id, and the error quotes the whole
    // answer.
    session.answer = [](const testing::AwaitCall&) -> Result<json> { return json{{"event", "image_added"}}; };
    auto missing = upload_image(session, dir / "a.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text,
              R"(Art API 0.97 WebSocket upload: content_id missing after upload: {"event":"image_added"})");

    // Third run: the binary send itself fails, and its error is wrapped with the road label and
    // "WebSocket image transfer".
    session.binary_result = Error("broken pipe");
    auto unsent = upload_image(session, dir / "a.jpg");
    ASSERT_FALSE(unsent);
    EXPECT_EQ(unsent.error().text, "Art API 0.97 WebSocket upload: WebSocket image transfer: broken pipe");
}

TEST(UploadErrors, EachStepIsWrappedWithVersionAndLabel) {
    testing::TempDir dir;
    testing::write_file(dir / "a.jpg", jpeg(50));
    struct Case {
        const char* version;
        std::function<Result<json>(const testing::AwaitCall&)> answer;
        const char* error;
    };
    // Gives conn_info as raw JSON rather than a string, so the upload evidently accepts both
    // forms. Any other wait fails, so each case stops at the first check that rejects it.
    auto ready = [](json info) {
        return [info](const testing::AwaitCall& call) -> Result<json> {
            if (call.event == "ready_to_use") return json{{"event", "ready_to_use"}, {"conn_info", info}};
            return Error("unexpected");
        };
    };
    // Cases in order: the handshake wait times out; conn_info is a number; port 70000 is out of
    // the 16-bit range and reported as missing; an IPv6 link-local address is rejected; the key is
    // absent.
    const Case cases[] = {
        {"4.3.4.0",
         [](const testing::AwaitCall&) -> Result<json> {
             return Error("timed out waiting for a response from the TV");
         },
         "Art API 4.3.4.0 D2D upload: send_image handshake failed: timed out waiting for a response from the TV"},
        {"2.03", ready(5),
         R"(Art API 2.03 legacy D2D upload: ready_to_use response was invalid: invalid conn_info in upload response: {"conn_info":5,"event":"ready_to_use"})"},
        {"4.3.4.0", ready(json{{"ip", "127.0.0.1"}, {"port", 70000}, {"key", "k"}}),
         R"(Art API 4.3.4.0 D2D upload: D2D image transfer failed: D2D upload port missing: {"ip":"127.0.0.1","key":"k","port":70000})"},
        {"4.3.4.0", ready(json{{"ip", "fe80::1"}, {"port", 9}, {"key", "k"}}),
         "Art API 4.3.4.0 D2D upload: D2D image transfer failed: invalid D2D address: "},
        {"4.3.4.0", ready(json{{"ip", "127.0.0.1"}, {"port", 9}}),
         "Art API 4.3.4.0 D2D upload: D2D image transfer failed: D2D upload key missing: "},
    };
    for (const auto& c : cases) {
        testing::StubLink session;
        session.version = c.version;
        session.answer = c.answer;
        auto got = upload_image(session, dir / "a.jpg");
        ASSERT_FALSE(got) << c.error;
        // Only the start is compared, so the text after the colon in the last two cases is left
        // free.
        EXPECT_THAT(got.error().text, StartsWith(c.error));
    }
}

TEST_F(UploadFixture, ImageAddedWithoutTextContentIdFails) {
    session.version = "4.3.4.0";
    script(100, "image");
    auto inner = session.answer;
    // Wraps the fixture's answer so the upload still goes through, but content_id comes back as
    // the number 42. A content_id that is not text counts as missing.
    session.answer = [inner](const testing::AwaitCall& call) -> Result<json> {
        auto got = inner(call);
        if (call.event == "image_added" && got) return json{{"event", "image_added"}, {"content_id", 42}};
        return got;
    };
    auto got = upload_image(session, write_jpeg(100));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text,
              R"(Art API 4.3.4.0 D2D upload: content_id missing after upload: {"content_id":42,"event":"image_added"})");
}

}  // namespace
}  // namespace easelry::tv
