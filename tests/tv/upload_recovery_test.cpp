// When "image_added" does not come, the upload compares a fresh inventory, taken on a
// new session, with the one taken before the request.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_tv/d2d_server.h"
#include "support/temp_dir.h"
#include "tv/art/art_upload.h"
#include "tv/d2d_stub_link.h"

namespace easelry::tv {
namespace {

using nlohmann::json;
using Ids = std::vector<std::string>;

constexpr const char* kWait = "timed out waiting for a response from the TV";

struct Recovery : ::testing::Test {
    testing::TempDir dir;
    testing::StubLink session;
    std::unique_ptr<fake_tv::D2dUploadListener> listener;
    testing::StubLink* fresh = nullptr;
    std::string image = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(96, 'j');

    void SetUp() override {
        testing::write_file(dir / "a.jpg", image);
        session.version = "4.3.4.0";
        session.answer = [this](const testing::AwaitCall& call) -> Result<json> {
            if (call.event == "ready_to_use") {
                listener =
                    std::make_unique<fake_tv::D2dUploadListener>("127.0.0.1", false,
                                                                 fake_tv::ExpectedUpload{image.size(), "image", "k"});
                return json{{"conn_info", {{"ip", "127.0.0.1"}, {"port", listener->port()}, {"key", "k"}}}};
            }
            listener->wait();
            return Error(kWait);  // image_added never comes
        };
    }

    // The reconnect gives a session whose inventory is `ids` (or fails to list).
    void fresh_inventory(Result<Ids> ids) {
        session.fresh = [this, ids]() -> Result<std::unique_ptr<ArtLink>> {
            auto next = std::make_unique<testing::StubLink>();
            next->inventories = {ids};
            fresh = next.get();
            return std::unique_ptr<ArtLink>(std::move(next));
        };
    }
};

// After the transfer the upload waits for "image_added" or the answer to a cheap request;
// only a set that answered is reconnected to when "image_added" does not come.
TEST_F(Recovery, ASetThatAnswersIsRecoveredAndASilentOneIsNot) {
    const json added{{"event", "image_added"}, {"content_id", "MY_F0009"}};
    const Error silence(kWait, ErrorKind::TimedOut);
    struct Case {
        const char* name;
        std::vector<Result<json>> after_transfer;  // the waits after "ready_to_use", in turn
        const char* result;                        // content id, or the error
        int fresh_connects;
    };
    const Case cases[] = {
        {"announced at once", {added}, "MY_F0009", 0},
        {"answered, then announced", {json{{"version", "4.3.4.0"}}, added}, "MY_F0009", 0},
        {"answered, never announced", {json{{"version", "4.3.4.0"}}, silence}, "MY_F0003", 1},
        {"nothing at all",
         {silence},
         "Art API 4.3.4.0 D2D upload: the TV stopped answering during the upload (nothing came in 35 s)",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.inventories = {Ids{"MY_F0001", "MY_F0002"}};
        session.inventory_queries = 0;
        session.fresh_connects = 0;
        session.fresh_until.reset();
        session.waits.clear();
        session.sent.clear();
        fresh_inventory(Ids{"MY_F0001", "MY_F0002", "MY_F0003"});
        auto ready = session.answer;
        std::size_t next = 0;
        session.answer = [&](const testing::AwaitCall& call) -> Result<json> {
            if (call.event == "ready_to_use") return ready(call);
            listener->wait();
            auto got = c.after_transfer.at(next++);
            if (got && !got->contains("event")) (*got)["request_id"] = *call.request_id;
            return got;
        };
        auto got = upload_image(session, dir / "a.jpg");
        session.answer = ready;
        EXPECT_EQ(next, c.after_transfer.size());
        ASSERT_EQ(session.sent.size(), 2u);
        EXPECT_EQ(session.sent[1].request, "api_version");
        EXPECT_EQ(session.fresh_connects, c.fresh_connects);
        EXPECT_EQ(session.fresh_until.has_value(), c.fresh_connects > 0);
        if (std::string(c.result).starts_with("MY_")) {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(got->content_id, c.result);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text, c.result);
        }
    }
}

TEST_F(Recovery, CountsOfNewInventoryIds) {
    struct Case {
        Ids fresh;
        const char* result;  // content id, or the error's tail
        bool ok;
    };
    const Case cases[] = {
        {{"MY_F0001", "MY_F0002"}, "fresh TV inventory changed by 0 item(s)", false},
        {{"MY_F0001", "MY_F0003", "MY_F0002"}, "MY_F0003", true},
        {{"MY_F0002", "MY_F0003"}, "MY_F0003", true},  // one disappeared: it does not count
        {{"MY_F0004", "MY_F0001", "MY_F0002", "MY_F0005"}, "fresh TV inventory changed by 2 item(s)", false},
    };
    for (const auto& c : cases) {
        session.inventories = {Ids{"MY_F0001", "MY_F0002"}};
        session.inventory_queries = 0;
        session.replaced_by = nullptr;
        fresh_inventory(c.fresh);
        auto got = upload_image(session, dir / "a.jpg");
        // The fresh session takes the old one's place whenever its inventory was read.
        EXPECT_EQ(session.replaced_by, fresh);
        if (c.ok) {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(got->content_id, c.result);
            EXPECT_EQ(got->transport, "Art API 4.3.4.0 D2D socket");
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text,
                      fmt::format("Art API 4.3.4.0 D2D upload: waiting for upload completion failed: {}; {}", kWait,
                                  c.result));
        }
    }
}

TEST_F(Recovery, FailuresKeepTheOldSession) {
    // No snapshot: nothing to compare with, and no reconnect.
    session.inventories = {Error("listing failed")};
    auto unverified = upload_image(session, dir / "a.jpg");
    ASSERT_FALSE(unverified);
    EXPECT_EQ(unverified.error().text,
              fmt::format("Art API 4.3.4.0 D2D upload: waiting for upload completion failed: {}; could not verify the "
                          "result from the TV inventory",
                          kWait));
    EXPECT_EQ(session.fresh_connects, 0);

    session.inventories = {Ids{"MY_F0001"}};
    session.inventory_queries = 0;
    session.fresh = []() -> Result<std::unique_ptr<ArtLink>> { return Error("TCP port 8002: connection refused"); };
    auto reconnect = upload_image(session, dir / "a.jpg");
    ASSERT_FALSE(reconnect);
    EXPECT_THAT(reconnect.error().text,
                ::testing::EndsWith("; recovery reconnect failed: TCP port 8002: connection refused"));
    EXPECT_EQ(session.replaced_by, nullptr);

    session.inventory_queries = 0;
    fresh_inventory(Error("sending get_content_list: broken pipe"));
    auto query = upload_image(session, dir / "a.jpg");
    ASSERT_FALSE(query);
    EXPECT_THAT(query.error().text,
                ::testing::EndsWith("; fresh inventory query failed: sending get_content_list: broken pipe"));
    EXPECT_EQ(session.replaced_by, nullptr);
}

TEST_F(Recovery, LegacyRoadRecoversTooAfterItsShortWait) {
    session.version = "3";
    listener.reset();
    auto inner = session.answer;
    session.answer = [&, inner](const testing::AwaitCall& call) -> Result<json> {
        if (call.event == "ready_to_use") {
            listener =
                std::make_unique<fake_tv::D2dUploadListener>("127.0.0.1", false,
                                                             fake_tv::ExpectedUpload{image.size(), "dummy", "k"});
            return json{{"conn_info", {{"ip", "127.0.0.1"}, {"port", listener->port()}, {"key", "k"}}}};
        }
        return inner(call);
    };
    session.inventories = {Ids{}};
    fresh_inventory(Ids{"MY_F0100"});
    auto got = upload_image(session, dir / "a.jpg");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->content_id, "MY_F0100");
    EXPECT_EQ(got->transport, "Art API 3 legacy D2D socket");
    EXPECT_EQ(session.waits.back().timeout, std::chrono::seconds(8));
}

TEST(NewContentIds, KeepsTheFreshOrder) {
    EXPECT_EQ(new_content_ids({"c", "a", "d", "b"}, {"a", "b"}), (Ids{"c", "d"}));
    EXPECT_TRUE(new_content_ids({"a"}, {"a", "z"}).empty());
}

}  // namespace
}  // namespace easelry::tv
