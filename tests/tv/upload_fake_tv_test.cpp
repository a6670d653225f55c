// Uploads and thumbnails through the real Art session against the fake television.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "fake_tv/fake_tv.h"
#include "support/temp_dir.h"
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

TEST(FakeTvUpload, MissingImageAddedIsRecoveredOnAFreshSession) {
    FakeTvUpload tv("4.3.4.0", {});
    tv.server.faults().set("d2d-no-image-added");
    tv.server.store().add(testing::artwork("MY_F0500"));
    ArtSession session = tv.connect();
    const ArtConnection* before = session.connection.get();
    UploadOptions o;
    o.timeouts.image_added = std::chrono::milliseconds(200);
    auto got = upload_image(session, tv.write(jpeg(5000)), o);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->content_id, tv.d2d.uploads().at(0).content_id);
    EXPECT_EQ(got->transport, "Art API 4.3.4.0 D2D socket");
    EXPECT_NE(session.connection.get(), before);  // the fresh session took the old one's place
    // The fresh session works.
    auto again = upload_image(session, tv.write(jpeg(100)), o);
    ASSERT_TRUE(again) << again.error().text;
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
