// Uploads and thumbnails through the real Art session against the fake television.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "fake_tv/fake_tv.h"
#include "support/temp_dir.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_mode_requests.h"
#include "tv/art/art_session.h"
#include "tv/art/art_thumbnails.h"
#include "tv/art/art_upload.h"
#include "tv/art_fixture.h"

namespace easelry::tv {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string jpeg(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    bytes[2] = '\xFF';
    return bytes;
}

// A fake television with its Art endpoint and D2D answers, and a session to it.
struct FakeTvUpload {
    testing::TempDir dir;
    fake_tv::ArtServer server;
    fake_tv::D2dArtHandlers d2d;
    ArtConnectOptions options;

    FakeTvUpload(std::string api_version, fake_tv::D2dBehaviour behaviour, std::string address = "127.0.0.1")
        : server(make_options(api_version, std::move(address))), d2d(server, with_version(behaviour, api_version)) {
        options.port = server.port();
        options.timeouts = testing::short_art_timeouts();
        // Megabytes go over the channel; the send is not what these tests time out.
        options.timeouts.send = std::chrono::seconds(30);
    }

    static fake_tv::ArtServer::Options make_options(const std::string& version, std::string address) {
        fake_tv::ArtServer::Options o;
        o.address = std::move(address);
        o.api_version = version;
        return o;
    }
    static fake_tv::D2dBehaviour with_version(fake_tv::D2dBehaviour b, const std::string& version) {
        b.api_version = version;
        return b;
    }

    ArtSession connect() {
        auto session = connect_art_channel(server.address(), "", options);
        if (!session) throw std::runtime_error(session.error().text);
        return std::move(*session);
    }

    std::filesystem::path write(const std::string& bytes) {
        auto path = dir / "prepared.jpg";
        testing::write_file(path, bytes);
        return path;
    }
};

TEST(FakeTvUpload, ThousandByteJpegWithKeyKArrivesByteForByte) {
    fake_tv::D2dBehaviour b;
    b.key = "k";
    FakeTvUpload tv("4.3.4.0", b);
    ArtSession session = tv.connect();
    const std::string image = jpeg(1000);
    auto got = upload_image(session, tv.write(image));
    ASSERT_TRUE(got) << got.error().text;
    const auto uploads = tv.d2d.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto& stream = uploads[0].stream;
    EXPECT_TRUE(stream.ok()) << stream.problem;
    EXPECT_EQ(stream.prefix, std::string("\x00\x00\x00\x68", 4));
    EXPECT_EQ(
        stream.header,
        R"({"fileLength":1000,"fileName":"image","fileType":"jpg","num":0,"secKey":"k","total":1,"version":"0.0.1"})");
    EXPECT_EQ(got->content_id, uploads[0].content_id);
    EXPECT_EQ(session.api_version, "4.3.4.0");  // asked once, kept for the session
}

TEST(FakeTvUpload, EachRoadByApiVersion) {
    struct Case {
        const char* version;
        bool secured;
        const char* transport;
    };
    const Case cases[] = {
        {"0.97", false, "Art API 0.97 WebSocket binary"}, {"2.03", false, "Art API 2.03 legacy D2D socket"},
        {"2.03", true, "Art API 2.03 legacy D2D socket"}, {"4.3.4.0", false, "Art API 4.3.4.0 D2D socket"},
        {"4.3.4.0", true, "Art API 4.3.4.0 D2D socket"},
    };
    for (const auto& c : cases) {
        fake_tv::D2dBehaviour b;
        b.secured = c.secured;
        FakeTvUpload tv(c.version, b);
        ArtSession session = tv.connect();
        const std::string image = jpeg(2'600'000, 3);  // read and sent in several pieces
        auto got = upload_image(session, tv.write(image));
        ASSERT_TRUE(got) << c.version << ": " << got.error().text;
        EXPECT_EQ(got->transport, c.transport);
        auto stored = tv.server.store().find(got->content_id);
        ASSERT_TRUE(stored) << c.version;
        EXPECT_TRUE(stored->image_bytes == image) << c.version;
        const auto uploads = tv.d2d.uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_TRUE(uploads[0].stream.ok()) << uploads[0].stream.problem;
        const auto names = tv.server.request_names();
        const bool sent_request = std::count(names.begin(), names.end(), "send_image") > 0;
        EXPECT_EQ(sent_request, std::string(c.version) != "0.97") << c.version;
    }
}

// An "image_added" that carries another request's id announces that request's upload,
// not this one.
TEST(FakeTvUpload, AnotherRequestsImageAddedIsNotThisUpload) {
    for (const char* version : {"2.03", "4.3.4.0"}) {
        SCOPED_TRACE(version);
        FakeTvUpload tv(version, {});
        tv.server.faults().set("d2d-foreign-image-added");
        ArtSession session = tv.connect();
        auto got = upload_image(session, tv.write(jpeg(5000)));
        ASSERT_TRUE(got) << got.error().text;
        ASSERT_EQ(tv.d2d.uploads().size(), 1u);
        EXPECT_EQ(got->content_id, tv.d2d.uploads()[0].content_id);
    }
}

TEST(FakeTvUpload, MissingImageAddedIsRecoveredOnAFreshSession) {
    // A set that refuses the request beside the wait still shows it is there.
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "refuses the request" : "answers the request");
        FakeTvUpload tv("4.3.4.0", {});
        tv.server.faults().set("d2d-no-image-added");
        if (refuses) tv.server.faults().add_request("art-error", "api_version");
        tv.server.store().add(testing::artwork("MY_F0500"));
        ArtSession session = tv.connect();
        session.api_version = "4.3.4.0";
        const ArtConnection* before = session.connection.get();
        UploadOptions o;
        // Long enough for the set's answer to the request beside the wait on a loaded machine.
        o.timeouts.image_added = std::chrono::seconds(2);
        // The set lists the upload with the date its request carried, and sends its picture.
        std::string sent_date;
        std::vector<std::string> pictures;
        o.hooks.before_send = [&](const std::vector<std::string>*, const std::string& date) -> Status {
            sent_date = date;
            return success();
        };
        o.hooks.is_this_upload = [&](const TvArtwork&, const std::string& date, const ListedPicture& picture) {
            pictures.push_back(picture().value_or("(none)"));
            EXPECT_EQ(date, sent_date);  // the date the upload went out with
            return date == sent_date ? UploadVerdict::upload : UploadVerdict::other;
        };
        const std::string image = jpeg(5000);
        auto got = upload_image(session, tv.write(image), o);
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(got->content_id, tv.d2d.uploads().at(0).content_id);
        EXPECT_EQ(tv.d2d.uploads().at(0).image_date, sent_date);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_TRUE(pictures[0] == image);  // no JPEG the set can scale: handed back as it came
        EXPECT_EQ(got->transport, "Art API 4.3.4.0 D2D socket");
        EXPECT_NE(session.connection.get(), before);  // the fresh session took the old one's place
        // The recovery's budget ended with it: the fresh session's waits have their own limits.
        EXPECT_FALSE(session.connection->timeouts().until);
        EXPECT_FALSE(session.options.timeouts.until);
        // The fresh session works.
        auto again = upload_image(session, tv.write(jpeg(100)), o);
        ASSERT_TRUE(again) << again.error().text;
    }
}

// Every wait but the one for "image_added" is far longer than the test runs: the upload
// ends only because that one time-out covers the silence, and nothing reconnects.
TEST(FakeTvUpload, ASetThatStopsAnsweringAfterTheImageCostsOneTimeOutAndNoReconnect) {
    constexpr std::chrono::minutes kLong{30};
    for (const char* version : {"4.3.4.0", "2.03"}) {
        SCOPED_TRACE(version);
        FakeTvUpload tv(version, {});
        for (auto* wait :
             {&tv.options.timeouts.connect, &tv.options.timeouts.receive, &tv.options.timeouts.send,
              &tv.options.timeouts.event_wait, &tv.options.timeouts.connect_overall, &tv.options.timeouts.request})
            *wait = kLong;
        tv.server.faults().set("d2d-stall-after-image");
        ArtSession session = tv.connect();
        session.api_version = version;
        const int connections = tv.server.connections_accepted();
        UploadOptions o;
        o.timeouts.ready_to_use = o.timeouts.socket.io = o.timeouts.recovery = kLong;
        o.timeouts.image_added = o.timeouts.legacy_image_added = std::chrono::seconds(2);

        auto got = upload_image(session, tv.write(jpeg(700)), o);
        ASSERT_FALSE(got);
        EXPECT_THAT(got.error().text,
                    ::testing::EndsWith(": the TV stopped answering during the upload (nothing came in 2 s)"));
        ASSERT_EQ(tv.d2d.uploads().size(), 1u);
        EXPECT_TRUE(tv.d2d.uploads()[0].stream.ok());
        EXPECT_EQ(tv.server.request_names(),
                  (std::vector<std::string>{"get_content_list", "send_image", "api_version"}));
        EXPECT_EQ(tv.server.connections_accepted(), connections);
        EXPECT_TRUE(session.broken);
    }
}

// A set that answers but neither announces the upload nor takes a new connection: the
// recovery's waits, each far longer, end with its own short budget.
TEST(FakeTvUpload, TheRecoveryOfAMissingImageAddedEndsWithItsBudget) {
    constexpr std::chrono::minutes kLong{30};
    FakeTvUpload tv("4.3.4.0", {});
    for (auto* wait : {&tv.options.timeouts.receive, &tv.options.timeouts.event_wait,
                       &tv.options.timeouts.connect_overall, &tv.options.timeouts.request})
        *wait = kLong;
    tv.server.faults().set("d2d-no-image-added");
    ArtSession session = tv.connect();
    session.api_version = "4.3.4.0";
    tv.server.faults().set("art-stall-connect");
    UploadOptions o;
    o.timeouts.ready_to_use = o.timeouts.socket.io = kLong;
    // Long enough for the set's answer and the fresh connection's handshake on a loaded machine.
    o.timeouts.image_added = std::chrono::seconds(2);
    o.timeouts.recovery = std::chrono::seconds(5);
    auto got = upload_image(session, tv.write(jpeg(700)), o);
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().text, HasSubstr("; recovery reconnect failed: Pairing authorization: timed out"));
}

TEST(FakeTvUpload, AStalledArtChannelCostsOneTimeOutAndEveryLaterRequestFailsAtOnce) {
    FakeTvUpload tv("4.3.4.0", {});
    tv.server.store().add(testing::artwork("MY_F0001"));
    tv.options.timeouts.request = std::chrono::milliseconds(300);
    ArtSession session = tv.connect();
    session.api_version = "4.3.4.0";  // read when the session was paired
    // The channel connected well and then stopped answering.
    tv.server.faults().set("art-silent");
    UploadOptions o;
    // A second wait would not end within the test; the one request the fake saw shows there was none.
    o.timeouts.ready_to_use = std::chrono::minutes(30);

    auto got = upload_image(session, tv.write(jpeg(500)), o);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text,
              "Art API 4.3.4.0 D2D upload: reading the TV inventory before the upload failed: "
              "timed out waiting for a response from the TV");
    EXPECT_EQ(tv.server.request_names(), (std::vector<std::string>{"get_content_list"}));
    ASSERT_TRUE(session.broken);
    const std::string first = session.broken->text;

    // The television answers again, but this session is known to be broken: nothing
    // more is sent on it and each request fails at once with the first error.
    tv.server.faults().clear_all();
    struct Later {
        const char* name;
        std::function<std::string()> run;
    };
    auto text_of = [](const auto& result) { return result ? std::string("(succeeded)") : result.error().text; };
    const Later later[] = {
        {"upload", [&] { return text_of(upload_image(session, tv.write(jpeg(500)), o)); }},
        {"content list", [&] { return text_of(load_tv_inventory(session)); }},
        {"thumbnail list", [&] { return text_of(get_thumbnail_list(session, {"MY_F0001"})); }},
        {"single thumbnail", [&] { return text_of(get_thumbnail(session, "MY_F0001")); }},
        {"display", [&] { return text_of(select_image_verified(session, "MY_F0001")); }},
        {"version", [&] { return text_of(get_api_version(session)); }},
    };
    for (const auto& l : later) {
        EXPECT_THAT(l.run(), HasSubstr(first)) << l.name;
        EXPECT_EQ(tv.server.request_names().size(), 1u) << l.name;
    }
}

TEST(FakeTvUpload, ConnInfoNamingAnotherHostStillGoesToThePairedTelevision) {
    FakeTvUpload tv("4.3.4.0", {}, "127.0.0.61");
    tv.server.faults().set_text("d2d-conn-info-ip", "127.0.0.99");
    ArtSession session = tv.connect();
    auto got = upload_image(session, tv.write(jpeg(300)));
    ASSERT_TRUE(got) << got.error().text;
    auto list = get_thumbnail_list(session, {got->content_id});
    ASSERT_TRUE(list) << list.error().text;
    EXPECT_EQ(list->size(), 1u);
}

TEST(FakeTvThumbnails, ListAndSingleOverPlainAndTls) {
    for (bool secured : {false, true}) {
        fake_tv::D2dBehaviour b;
        b.secured = secured;
        FakeTvUpload tv("4.3.4.0", b);
        tv.server.faults().set("d2d-file-lengh", secured);
        for (const char* id : {"MY_F0001", "MY_F0002", "MY_F0003"}) {
            auto a = testing::artwork(id);
            a.image_bytes = jpeg(100 + std::string(id).size(), static_cast<unsigned>(id[7]));
            tv.server.store().add(a);
        }
        ArtSession session = tv.connect();
        auto list = get_thumbnail_list(session, {"MY_F0003", "MY_F0001", "MY_F9999"});
        ASSERT_TRUE(list) << list.error().text;
        ASSERT_EQ(list->size(), 2u);  // the television leaves out what it does not have
        EXPECT_EQ((*list)[0].first, "MY_F0003");
        EXPECT_TRUE((*list)[0].second == tv.server.store().find("MY_F0003")->image_bytes);
        EXPECT_EQ((*list)[1].first, "MY_F0001");

        auto single = get_thumbnail(session, "MY_F0002");
        ASSERT_TRUE(single) << single.error().text;
        EXPECT_EQ(single->first, "MY_F0002");
        EXPECT_TRUE(single->second == tv.server.store().find("MY_F0002")->image_bytes);
    }
}

TEST(FakeTvThumbnails, RefusedListWhileSingleRequestsWork) {
    // Newer sets refuse the list request with error code -1 but answer single ones,
    // here also under another file id.
    FakeTvUpload tv("4.3.4.0", {});
    tv.server.faults().set("d2d-thumbnail-other-id");
    tv.server.store().add(testing::artwork("MY_F0007"));
    tv.server.faults().add_request("art-error", "get_thumbnail_list");
    tv.server.faults().set_text("art-error-code", "-1");
    ArtSession session = tv.connect();
    auto list = get_thumbnail_list(session, {"MY_F0007"});
    ASSERT_FALSE(list);
    EXPECT_THAT(list.error().text,
                StartsWith("get_thumbnail_list request failed: TV rejected `get_thumbnail_list` with error code -1"));
    auto single = get_thumbnail(session, "MY_F0007");
    ASSERT_TRUE(single) << single.error().text;
    EXPECT_EQ(single->first, "MY_F0007");
    auto type = thumbnail_image_type(single->second);
    ASSERT_TRUE(type) << type.error().text;
    EXPECT_EQ(*type, "jpg");
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(FakeTvUpload, EachD2dListenerGoesWhenItsTransferEnded) {
    FakeTvUpload tv("4.3.4.0", {});
    ArtSession session = tv.connect();
    auto transfer = [&] {
        auto got = upload_image(session, tv.write(jpeg(300)));
        ASSERT_TRUE(got) << got.error().text;
        auto thumbnail = get_thumbnail(session, got->content_id);
        ASSERT_TRUE(thumbnail) << thumbnail.error().text;
    };
    transfer();
    const std::size_t before = open_descriptors();
    for (int i = 0; i < 30; ++i) transfer();
    // A listener kept per transfer would hold 60 here, each with its sockets.
    EXPECT_LE(tv.d2d.open_listeners(), 4u);
    EXPECT_LE(open_descriptors(), before + 16);
}

TEST(FakeTvThumbnails, SeveralSingleRequestsWaitAtOnceEachAnsweredByItsId) {
    FakeTvUpload tv("4.3.4.0", {});
    std::vector<std::string> ids;
    for (int i = 1; i <= 7; ++i) {
        auto a = testing::artwork(fmt::format("MY_F{:04}", i));
        a.image_bytes = jpeg(200 + i, static_cast<unsigned>(i));
        tv.server.store().add(a);
        ids.push_back(a.content_id);
    }
    ids.push_back("MY_F0404");  // not on the television: its own failure only
    ArtSession session = tv.connect();
    std::vector<std::string> got;
    auto fetched =
        get_thumbnails(session, ids, 3, ThumbnailTimeouts{}, [&](const std::string& id, Result<std::string> image) {
            if (image) { EXPECT_TRUE(*image == tv.server.store().find(id)->image_bytes) << id; }
            got.push_back(image ? id : id + " failed");
            return true;
        });
    ASSERT_TRUE(fetched) << fetched.error().text;
    EXPECT_EQ(got.size(), ids.size());
    EXPECT_EQ(got.back(), "MY_F0404 failed");

    // A television that does not answer: the first three requests wait together, then
    // the one time-out ends the call.
    tv.server.faults().add_request("art-stall", "get_thumbnail");
    const auto before = tv.server.request_names().size();
    ThumbnailTimeouts quick;
    quick.answer = std::chrono::milliseconds(300);
    got.clear();
    auto stalled = get_thumbnails(session, ids, 3, quick, [&](const std::string& id, Result<std::string>) {
        got.push_back(id);
        return true;
    });
    ASSERT_FALSE(stalled);
    EXPECT_THAT(stalled.error().text, StartsWith("get_thumbnail request failed: timed out"));
    EXPECT_TRUE(got.empty());
    for (int i = 0; i < 200 && tv.server.request_names().size() < before + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tv.server.request_names().size(), before + 3);
}

TEST(FakeTvUpload, D2dServiceOfTheWholeFakeTelevision) {
    fake_tv::FakeTvOptions o;
    o.address = "127.0.0.62";
    o.rest_port = 0;
    o.art_port = 0;
    o.serve_discovery = false;
    o.identity.art_api_version = "3.1";
    fake_tv::FakeTv tv(o);
    tv.add_service(std::make_unique<fake_tv::ArtService>());
    tv.add_service(std::make_unique<fake_tv::D2dService>());
    ASSERT_TRUE(tv.start());
    ArtConnectOptions options;
    options.port = fake_tv::art_server_of(tv)->port();
    options.timeouts = testing::short_art_timeouts();
    auto session = connect_art_channel(tv.address(), "", options);
    ASSERT_TRUE(session) << session.error().text;
    testing::TempDir dir;
    testing::write_file(dir / "a.jpg", jpeg(4000));
    auto got = upload_image(*session, dir / "a.jpg");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->transport, "Art API 3.1 legacy D2D socket");
    auto* d2d = tv.find_service<fake_tv::D2dService>()->handlers();
    ASSERT_EQ(d2d->uploads().size(), 1u);
    EXPECT_THAT(d2d->uploads()[0].stream.header, HasSubstr(R"("fileName":"dummy")"));
    session->connection.reset();
    tv.stop();
}

}  // namespace
}  // namespace easelry::tv
