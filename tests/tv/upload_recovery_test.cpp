// When "image_added" does not come, the upload compares a fresh inventory, taken on a
// new session, with the one taken before the request, and names the one new artwork
// that the caller takes for the upload.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/time_text.h"
#include "fake_tv/d2d_server.h"
#include "support/temp_dir.h"
#include "tv/art/art_upload.h"
#include "tv/d2d_stub_link.h"

namespace easelry::tv {
namespace {

using nlohmann::json;
using Ids = std::vector<std::string>;

// The text of the stub's failed waits; it also appears inside the expected error when no snapshot
// could be taken.
constexpr const char* kWait = "timed out waiting for a response from the TV";

// Each test drives upload_image against a StubLink; the D2D listener is made only when the upload
// waits for "ready_to_use", and the transfer goes to it over loopback.
struct Recovery : ::testing::Test {
    testing::TempDir dir;
    testing::StubLink session;
    // Replaced on each "ready_to_use", so every upload gets a listener of its own.
    std::unique_ptr<fake_tv::D2dUploadListener> listener;
    // Non-owning: set when the fresh-session factory runs; the new link itself is handed to the
    // code under test, and tests compare replaced_by with this.
    testing::StubLink* fresh = nullptr;
    // 100 bytes in all (4 + 96); the listener is told to expect exactly this size.
    std::string image = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(96, 'j');

    void SetUp() override {
        testing::write_file(dir / "a.jpg", image);
        session.version = "4.3.4.0";
        // Answers "ready_to_use" with conn_info pointing at a new listener expecting file name
        // "image" and key "k"; every later wait waits on that listener and then fails with kWait,
        // so image_added never arrives.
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

    // The reconnect gives a session whose inventory is `ids` (or fails to list), each
    // listed as `listed` says.
    void fresh_inventory(Result<Ids> ids, std::map<std::string, TvArtwork> listed = {}) {
        // ids and listed are captured by value because the factory runs later, inside
        // upload_image; each call makes a new link whose only inventory is ids.
        session.fresh = [this, ids, listed]() -> Result<std::unique_ptr<ArtLink>> {
            auto next = std::make_unique<testing::StubLink>();
            next->inventories = {ids};
            next->listed = listed;
            fresh = next.get();
            return std::unique_ptr<ArtLink>(std::move(next));
        };
    }

    // The caller takes every new artwork for the upload.
    static UploadOptions taking_any() {
        // With this hook every new id in the fresh inventory is taken for the upload, so exactly
        // one new id is named and two or more are ambiguous.
        UploadOptions o;
        o.hooks.is_this_upload = [](const TvArtwork&, const std::string&, const ListedPicture&) {
            return UploadVerdict::upload;
        };
        return o;
    }
};

// After the transfer the upload waits for "image_added" or the answer to a cheap request;
// only a set that answered is reconnected to when "image_added" does not come.
TEST_F(Recovery, ASetThatAnswersIsRecoveredAndASilentOneIsNot) {
    // Carries no request_id and is taken as this upload's announcement.
    const json added{{"event", "image_added"}, {"content_id", "MY_F0009"}};
    // Another request's upload, announced with that request's id.
    const json anothers{{"event", "image_added"},
                        {"content_id", "MY_F0077"},
                        {"request_id", "0a1b2c3d-0000-4000-8000-00000000000f"}};
    // Unlike the fixture's default kWait error, this one is marked TimedOut: on its own it means
    // the set went silent and no reconnect is made, while the default error leads to recovery in
    // the other tests.
    const Error silence(kWait, ErrorKind::TimedOut);
    struct Case {
        const char* name;
        // Consumed one per wait, in order; at() throws if the upload waits more often than
        // scripted, and the check on next shows none were left over.
        std::vector<Result<json>> after_transfer;  // the waits after "ready_to_use", in turn
        const char* result;                        // content id, or the error
        int fresh_connects;
    };
    // In the two recovered cases the fresh inventory adds MY_F0003 to MY_F0001 and MY_F0002, so
    // that id is named; with only silence the default time-out gives the 35 s in the message.
    const Case cases[] = {
        {"announced at once", {added}, "MY_F0009", 0},
        {"answered, then announced", {json{{"version", "4.3.4.0"}}, added}, "MY_F0009", 0},
        {"another request's upload announced first", {anothers, added}, "MY_F0009", 0},
        {"another request's upload announced, then answered, never announced",
         {anothers, json{{"version", "4.3.4.0"}}, silence},
         "MY_F0003",
         1},
        {"answered, never announced", {json{{"version", "4.3.4.0"}}, silence}, "MY_F0003", 1},
        {"nothing at all",
         {silence},
         "Art API 4.3.4.0 D2D upload: the TV stopped answering during the upload (nothing came in 35 s)",
         0},
    };
    // The fixture is shared across cases, so every field the previous upload changed is reset
    // here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.inventories = {Ids{"MY_F0001", "MY_F0002"}};
        session.inventory_queries = 0;
        session.fresh_connects = 0;
        session.fresh_until.reset();
        session.waits.clear();
        session.sent.clear();
        fresh_inventory(Ids{"MY_F0001", "MY_F0002", "MY_F0003"});
        // The wrapper delegates "ready_to_use" to the saved answer so the listener is still made;
        // restoring it afterwards keeps a lambda that captures this case's locals by reference
        // from outliving them.
        auto ready = session.answer;
        std::size_t next = 0;
        session.answer = [&](const testing::AwaitCall& call) -> Result<json> {
            if (call.event == "ready_to_use") return ready(call);
            listener->wait();
            auto got = c.after_transfer.at(next++);
            // Plain answers get the request id of the call that waits, so they count as the answer
            // to the cheap request; events keep their own id or none.
            if (got && !got->contains("event")) (*got)["request_id"] = *call.request_id;
            return got;
        };
        auto got = upload_image(session, dir / "a.jpg", taking_any());
        session.answer = ready;
        EXPECT_EQ(next, c.after_transfer.size());
        ASSERT_EQ(session.sent.size(), 2u);
        // Every case sends the cheap api_version request beside the wait, whether or not anything
        // answers it.
        EXPECT_EQ(session.sent[1].request, "api_version");
        EXPECT_EQ(session.fresh_connects, c.fresh_connects);
        // A recovery deadline is set only when a reconnect was made.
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

// Only a new artwork the caller takes for the upload counts: here, one listed with the
// date the request carried. Another app's photo that came meanwhile is never named.
TEST_F(Recovery, NamesOnlyTheOneNewArtworkTheCallerTakesForTheUpload) {
    // Listed with a fixed date that is not the upload's, so the hook below calls it other.
    const TvArtwork foreign{.content_id = "MY_F0004", .image_date = "2024:05:17 09:12:40"};
    struct Case {
        const char* what;
        Ids fresh;
        bool dated;          // the new artwork is listed with the upload's date
        const char* result;  // content id, or the error's tail
    };
    const Case cases[] = {
        {"nothing new",
         {"MY_F0001", "MY_F0002"},
         true,
         "the TV did not confirm the upload, and no new artwork on it is this upload"},
        {"the upload", {"MY_F0001", "MY_F0003", "MY_F0002"}, true, "MY_F0003"},
        {"the upload while one went", {"MY_F0002", "MY_F0003"}, true, "MY_F0003"},
        {"the upload beside another app's photo", {"MY_F0004", "MY_F0001", "MY_F0002", "MY_F0003"}, true, "MY_F0003"},
        {"another app's photo alone",
         {"MY_F0001", "MY_F0002", "MY_F0004"},
         true,
         "the TV did not confirm the upload, and no new artwork on it is this upload"},
        {"two of the upload's date",
         {"MY_F0003", "MY_F0001", "MY_F0002", "MY_F0005"},
         true,
         "the TV did not confirm the upload, and 2 new artworks on it could each be this upload"},
        {"the upload listed with another date",
         {"MY_F0001", "MY_F0003", "MY_F0002"},
         false,
         "the TV did not confirm the upload, and no new artwork on it is this upload"},
        {"one listed as the upload, its picture unchecked",
         {"MY_F0001", "MY_F0002", "MY_F0006"},
         true,
         "the TV did not confirm the upload, and its new artwork could not be checked; it is checked again at the "
         "next connection"},
        {"the upload beside one unchecked",
         {"MY_F0001", "MY_F0002", "MY_F0003", "MY_F0006"},
         true,
         "the TV did not confirm the upload, and its new artwork could not be checked; it is checked again at the "
         "next connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.inventories = {Ids{"MY_F0001", "MY_F0002"}};
        session.inventory_queries = 0;
        session.replaced_by = nullptr;
        std::string sent_date;
        std::vector<std::string> asked;
        UploadOptions o;
        o.hooks.before_send = [&](const std::vector<std::string>*, const std::string& date) -> Status {
            sent_date = date;
            return success();
        };
        // A date other than the one sent gives other; MY_F0006 gives unchecked; any other artwork
        // with the sent date gives upload.
        o.hooks.is_this_upload = [&](const TvArtwork& listed, const std::string& date, const ListedPicture&) {
            asked.push_back(listed.content_id);
            EXPECT_EQ(date, sent_date);
            // MY_F0006 stands for an artwork listed as the upload whose picture did not come.
            if (listed.image_date != date) return UploadVerdict::other;
            // Any unchecked verdict fails the recovery even beside a match, as the "beside one
            // unchecked" case expects.
            return listed.content_id == "MY_F0006" ? UploadVerdict::unchecked : UploadVerdict::upload;
        };
        // A fixed clock fixes the date the upload sends, and formatting it the same way here lets
        // dated artworks match sent_date exactly; undated ones carry a fixed other date.
        const auto when = std::chrono::system_clock::from_time_t(1'715'934'600);
        o.clock = [when] { return when; };
        const std::string date = c.dated ? data::local_time_text(when, "%Y:%m:%d %H:%M:%S") : "2001:01:01 00:00:00";
        fresh_inventory(c.fresh, {{"MY_F0003", {.content_id = "MY_F0003", .image_date = date}},
                                  {"MY_F0005", {.content_id = "MY_F0005", .image_date = date}},
                                  {"MY_F0006", {.content_id = "MY_F0006", .image_date = date}},
                                  {"MY_F0004", foreign}});
        auto got = upload_image(session, dir / "a.jpg", o);
        // The fresh session takes the old one's place whenever its inventory was read.
        EXPECT_EQ(session.replaced_by, fresh);
        // Each new id is asked about, and nothing else.
        Ids added;
        // New ids are those of the fresh inventory outside the old two, in the fresh order; for
        // example {MY_F0002, MY_F0003} gives {MY_F0003}, the removed MY_F0001 playing no part.
        for (const auto& id : c.fresh)
            if (id != "MY_F0001" && id != "MY_F0002") added.push_back(id);
        // The hook is asked once per new id, in order, even after a match, and never about ids
        // already there before.
        EXPECT_EQ(asked, added);
        if (std::string(c.result).starts_with("MY_")) {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(got->content_id, c.result);
            EXPECT_EQ(got->transport, "Art API 4.3.4.0 D2D socket");
        } else {
            ASSERT_FALSE(got);
            // Every failure carries the transport's label in front.
            EXPECT_EQ(got.error().text, fmt::format("Art API 4.3.4.0 D2D upload: {}", c.result));
        }
    }

    // Without the caller's test, no new artwork is taken for the upload.
    session.inventories = {Ids{"MY_F0001"}};
    session.inventory_queries = 0;
    fresh_inventory(Ids{"MY_F0001", "MY_F0003"});
    auto untested = upload_image(session, dir / "a.jpg");
    ASSERT_FALSE(untested);
    EXPECT_THAT(untested.error().text, ::testing::EndsWith("no new artwork on it is this upload"));
}

TEST_F(Recovery, FailuresKeepTheOldSession) {
    // No snapshot: nothing to compare with, and no reconnect.
    session.inventories = {Error("listing failed")};
    auto unverified = upload_image(session, dir / "a.jpg", taking_any());
    ASSERT_FALSE(unverified);
    EXPECT_EQ(unverified.error().text,
              fmt::format("Art API 4.3.4.0 D2D upload: waiting for upload completion failed: {}; could not verify the "
                          "result from the TV inventory",
                          kWait));
    EXPECT_EQ(session.fresh_connects, 0);

    session.inventories = {Ids{"MY_F0001"}};
    session.inventory_queries = 0;
    // The reconnect fails: its error is appended and the old session stays in place.
    session.fresh = []() -> Result<std::unique_ptr<ArtLink>> { return Error("TCP port 8002: connection refused"); };
    auto reconnect = upload_image(session, dir / "a.jpg", taking_any());
    ASSERT_FALSE(reconnect);
    EXPECT_THAT(reconnect.error().text,
                ::testing::EndsWith("; recovery reconnect failed: TCP port 8002: connection refused"));
    EXPECT_EQ(session.replaced_by, nullptr);

    session.inventory_queries = 0;
    // The fresh session connects but cannot list, so it does not replace the old one.
    fresh_inventory(Error("sending get_content_list: broken pipe"));
    auto query = upload_image(session, dir / "a.jpg", taking_any());
    ASSERT_FALSE(query);
    EXPECT_THAT(query.error().text,
                ::testing::EndsWith("; fresh inventory query failed: sending get_content_list: broken pipe"));
    EXPECT_EQ(session.replaced_by, nullptr);
}

TEST_F(Recovery, LegacyRoadRecoversTooAfterItsShortWait) {
    // An older version takes the legacy road, whose listener expects the file name "dummy".
    session.version = "3";
    listener.reset();
    // Captured by value: the wrapper replaces session.answer, so calling it through the session
    // would call the wrapper itself.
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
    // An empty snapshot before the request makes MY_F0100 the only new id.
    session.inventories = {Ids{}};
    fresh_inventory(Ids{"MY_F0100"});
    auto got = upload_image(session, dir / "a.jpg", taking_any());
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->content_id, "MY_F0100");
    EXPECT_EQ(got->transport, "Art API 3 legacy D2D socket");
    // The last wait is the legacy road's image_added wait, set by default to 8 s.
    EXPECT_EQ(session.waits.back().timeout, std::chrono::seconds(8));
}

}  // namespace
}  // namespace easelry::tv
