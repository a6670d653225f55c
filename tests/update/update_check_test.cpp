/*
 * Checks the update check against a local TLS server whose certificates all come from one test CA.
 * fetch_latest_release must send one fixed GET over verified TLS and read the release it gets
 * back. It must refuse an untrusted server before sending anything, and it must give each kind of
 * failure its own prefix. read_release, parse_version with is_newer, and is_openable_download_url
 * are each checked on their own inputs. run_update_checks is driven by CountingSleeper, so its
 * waits, its fetches and the releases it hands on can be counted without real time passing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "data/log.h"
#include "fake_tv/tls_cert.h"
#include "support/temp_dir.h"
#include "update/release.h"
#include "update/tls_test_server.h"
#include "update/update_check.h"

namespace {

using namespace easelry;
using namespace easelry::update;
using easelry::testing::http_answer;
using easelry::testing::TlsTestServer;
using namespace std::chrono_literals;

constexpr const char* kHost = "updates.test";
// A well-formed release whose version the ParseVersion cases show as newer than the running
// version, so the loop test expects it to be handed on.
const std::string kNewer = R"({"version":"0.16.0","url":"https://downloads.test/easelry","notes":"x"})";

// One test CA for the whole program; every server certificate is made afresh.
const fake_tv::TlsIdentity& test_ca() {
    // A function-local static is built on the first call, and the language makes that
    // initialization thread-safe. Every make_identity_signed_by(test_ca(), ...) therefore chains
    // to the one root that server_at trusts.
    static const fake_tv::TlsIdentity ca = fake_tv::make_test_ca();
    return ca;
}

// Builds a target for a running test server. The TLS name stays kHost, while the connection goes
// to loopback on the server's port. The only trusted root is the test CA, converted from PEM to
// DER. The 10 s time-out can be lowered by a caller, as the silent-server case does.
UpdateServer server_at(const TlsTestServer& server) {
    UpdateServer target;
    target.host = kHost;
    target.connect_address = "127.0.0.1";
    target.port = server.port();
    target.trusted_roots = std::vector<std::string>{fake_tv::certificate_der(test_ca().certificate_pem)};
    target.io_timeout = 10s;
    return target;
}

// A success yields a marker that matches none of the expected error prefixes, so a fetch that
// wrongly succeeds fails the check instead of having error() called on it.
std::string error_of(const Result<Release>& result) { return result ? "<no error>" : result.error().text; }

// The server records the raw request, the server name it was sent and how many requests it
// answered. A count of one shows the client did not ask twice.
TEST(UpdateFetch, AsksExactlyOnceOverVerifiedTlsAndReadsTheRelease) {
    TlsTestServer server(fake_tv::make_identity_signed_by(test_ca(), kHost), http_answer("200 OK", kNewer));
    auto release = fetch_latest_release(server_at(server));
    ASSERT_TRUE(release) << release.error().text;
    EXPECT_EQ(release->version, "0.16.0");
    EXPECT_EQ(release->url, "https://downloads.test/easelry");
    EXPECT_EQ(server.request(),
              "GET /version.json HTTP/1.1\r\nHost: updates.test\r\nConnection: close\r\nAccept: application/json\r\n"
              "User-Agent: Easelry\r\n\r\n");
    EXPECT_EQ(server.server_name(), kHost);
    EXPECT_EQ(server.requests(), 1);
}

TEST(UpdateFetch, RefusesServersItCannotTrust) {
    struct Case {
        const char* what;
        fake_tv::TlsIdentity identity;
        TlsTestServer::Options options;
        const char* says;
    };
    // Each case breaks trust in a different way: an unknown issuer, a certificate for another
    // name, and a server limited by its second Options field to TLS 1.1. That last case expects an
    // empty text, so only the "tls: " prefix is required of it.
    const Case cases[] = {
        {"not signed by the CA", fake_tv::make_self_signed_identity(kHost), {}, "certificate verify failed"},
        {"another host's certificate",
         fake_tv::make_identity_signed_by(test_ca(), "other.test"),
         {},
         "certificate verify failed"},
        {"only TLS 1.1", fake_tv::make_identity_signed_by(test_ca(), kHost), {false, TLS1_1_VERSION}, ""},
    };
    for (const Case& c : cases) {
        TlsTestServer server(c.identity, http_answer("200 OK", kNewer), c.options);
        std::string error = error_of(fetch_latest_release(server_at(server)));
        EXPECT_TRUE(error.starts_with("tls: ")) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        // A count of zero shows the client gave up during the handshake, before any HTTP was sent.
        EXPECT_EQ(server.requests(), 0) << c.what;
    }
}

// Each stage has its own prefix: "REST returned" for a non-200 status, "invalid version file: "
// for the body, "response: " for reading, and "connect: " for the socket.
TEST(UpdateFetch, EachFailureHasItsText) {
    const auto identity = fake_tv::make_identity_signed_by(test_ca(), kHost);
    struct Case {
        const char* what;
        std::string answer;
        TlsTestServer::Options options;
        std::string says;
    };
    // In the "too large" case, 70 KiB of leading spaces push the body past the 65536-byte cap even
    // though valid JSON follows them. The silent server sets stall and sends nothing.
    const Case cases[] = {
        {"not found", http_answer("404 Not Found", "{}"), {}, "REST returned HTTP/1.1 404 Not Found"},
        {"no url",
         http_answer("200 OK", R"({"version":"0.16.0"})"),
         {},
         "invalid version file: missing field `url` at line 1 column "},
        {"not JSON", http_answer("200 OK", "<html>"), {}, "invalid version file: "},
        {"too large",
         http_answer("200 OK", std::string(70 * 1024, ' ') + kNewer),
         {},
         "response: answer larger than 65536 bytes"},
        {"silent server", "", {true, 0}, "response: timed out"},
    };
    for (const Case& c : cases) {
        TlsTestServer server(identity, c.answer, c.options);
        UpdateServer target = server_at(server);
        // The same time-out bounds each read of the handshake, which a loaded machine may
        // take a while for; only the answer that never comes may use it up.
        if (c.options.stall) target.io_timeout = 3s;
        std::string error = error_of(fetch_latest_release(target));
        EXPECT_TRUE(error.starts_with(c.says)) << c.what << ": " << error;
    }

    // nowhere has no trusted roots, because the fetch is expected to fail before TLS begins.
    UpdateServer nowhere;
    nowhere.host = kHost;
    nowhere.connect_address = "127.0.0.1";
    {
        // The inner scope destroys the server before the fetch, so nothing is serving the port it
        // handed out and the fetch must fail at connect.
        TlsTestServer closed(identity, "");
        nowhere.port = closed.port();
    }
    // The fetch is repeated in the streamed message only to show its text if the check fails.
    EXPECT_TRUE(error_of(fetch_latest_release(nowhere)).starts_with("connect: "))
        << error_of(fetch_latest_release(nowhere));
}

TEST(ReleaseReader, ObjectOrPairAndTheReadersTexts) {
    auto pair = read_release(R"( ["0.16", "https://d.test/"] )");
    ASSERT_TRUE(pair) << pair.error().text;
    EXPECT_EQ(pair->version, "0.16");
    EXPECT_EQ(pair->url, "https://d.test/");

    struct Case {
        const char* body;
        const char* says;
    };
    const Case cases[] = {
        {R"({"version":"1","version":"2","url":"u"})", "duplicate field `version`"},
        {R"(["0.16"])", "invalid length 1, expected struct Release with 2 elements"},
        {R"("0.16")", "invalid type: string \"0.16\", expected struct Release"},
        {R"({"version":1,"url":"u"})", "invalid type: integer `1`, expected a string"},
        {R"({"version":"1","url":"u"} x)", "trailing characters"},
    };
    for (const Case& c : cases) {
        auto release = read_release(c.body);
        ASSERT_FALSE(release) << c.body;
        EXPECT_TRUE(release.error().text.starts_with(c.says)) << c.body << ": " << release.error().text;
    }
}

TEST(ParseVersion, NewerThanTheRunningVersion) {
    // Any number of leading lowercase v's, a leading plus and surrounding whitespace are all
    // accepted. Parts compare as numbers, so 0.15.10 beats 0.15.1 and a lone 1 beats every 0.x.
    for (const char* newer : {"0.15.10", "0.16", "1", "v0.16.0", "vv0.15.2", "0.15.2.7", "+1.0.0", " \t0.16\n",
                              "\xE2\x80\x83"
                              "0.16\xC2\xA0"})
        EXPECT_TRUE(is_newer(newer, kRunningVersion)) << newer;
    // A capital V, a minus sign, an empty string or a non-numeric middle part never counts as
    // newer. 4294967296 is one more than the largest first part that parses below.
    for (const char* not_newer :
         {"0.15.1", "0.15.0", "0.15", "0.9.9", "0.15.1-beta", "V1.0.0", "", "-1.0.0", "4294967296.0.0", "0.x.9"})
        EXPECT_FALSE(is_newer(not_newer, kRunningVersion)) << not_newer;
    // A part with text after its digits reads as 0, so "1-beta" gives 0 and 0.15.1-beta ranks
    // below 0.15.1. In the second case a part may start with a plus, and "x" becomes 0.
    EXPECT_EQ(parse_version("0.15.1-beta"), (Version{0, 15, 0}));
    EXPECT_EQ(parse_version("4294967295.+7.x"), (Version{4294967295u, 7, 0}));
}

// Only the https scheme passes, in any letter case, and it needs a non-empty host; a bracketed
// IPv6 address or a user part is allowed. Other schemes, scheme-relative or bare names, spaces,
// backslashes and an unclosed bracket are refused.
TEST(DownloadUrl, OnlyAbsoluteHttpsWithAHost) {
    for (const char* good : {"https://downloads.test/easelry", "HTTPS://d.test", "https://d.test:8443/x?y#z",
                             "https://[::1]/x", "https://user@d.test/"})
        EXPECT_TRUE(is_openable_download_url(good)) << good;
    for (const char* bad :
         {"http://d.test/", "file:///C:/Windows/system32/calc.exe", "https://", "https:///path", "https://:443/",
          "//d.test/x", "d.test", "javascript:alert(1)", "https://d.test/a b", "https://d.test\\x", "https://[::1", ""})
        EXPECT_FALSE(is_openable_download_url(bad)) << bad;
}

// Records every requested wait and answers true for the first `wakes` calls and false after that.
// A false answer ends run_update_checks.
class CountingSleeper final : public UpdateSleeper {
public:
    explicit CountingSleeper(int wakes) : wakes_(wakes) {}
    bool sleep(std::chrono::seconds duration) override {
        slept.push_back(duration);
        // The post-decrement compares the old value. CountingSleeper(3) therefore answers true,
        // true, true, then false, which gives four recorded waits and three checks.
        return wakes_-- > 0;
    }
    std::vector<std::chrono::seconds> slept;

private:
    int wakes_;
};

// Each test logs to app.log in its own temporary directory. TearDown runs before the fixture's
// members are destroyed, so the log is reset while dir still exists.
class UpdateLoop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(log::init_log(dir / "app.log")); }
    void TearDown() override { log::reset_for_tests(); }
    std::string log_text() { return easelry::testing::read_file(dir / "app.log"); }
    easelry::testing::TempDir dir;
};

// Traced for a sleeper with three wakes: a 30 s wait, then a check, then three rounds of a 86400 s
// wait and a check. The fourth wait answers false, which gives three requests and three releases
// handed on. The second run offers 0.15.1, which is not newer, so nothing is handed on and nothing
// is logged.
TEST_F(UpdateLoop, WaitsThenChecksDailyAndHandsOnOnlyANewerRelease) {
    TlsTestServer server(fake_tv::make_identity_signed_by(test_ca(), kHost), http_answer("200 OK", kNewer));
    CountingSleeper sleeper(3);
    std::vector<Release> found;
    run_update_checks(server_at(server), sleeper, [&](const Release& r) { found.push_back(r); });
    EXPECT_EQ(sleeper.slept, (std::vector<std::chrono::seconds>{30s, 86'400s, 86'400s, 86'400s}));
    EXPECT_EQ(server.requests(), 3);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].url, "https://downloads.test/easelry");
    EXPECT_NE(log_text().find("[INFO] Version 0.16.0 is available\n"), std::string::npos) << log_text();

    TlsTestServer same(fake_tv::make_identity_signed_by(test_ca(), kHost),
                       http_answer("200 OK", R"({"version":"0.15.1","url":"https://d.test/"})"));
    CountingSleeper once(1);
    found.clear();
    run_update_checks(server_at(same), once, [&](const Release& r) { found.push_back(r); });
    EXPECT_EQ(same.requests(), 1);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(log_text().find("0.15.1 is available"), std::string::npos);
}

// A body without url becomes a single INFO line starting "Update check skipped: " followed by the
// fetch error. The callback is not called.
TEST_F(UpdateLoop, AFailedCheckIsOneLogLineAndNothingElse) {
    TlsTestServer server(fake_tv::make_identity_signed_by(test_ca(), kHost),
                         http_answer("200 OK", R"({"version":"9.0.0"})"));
    CountingSleeper sleeper(1);
    bool handed_on = false;
    run_update_checks(server_at(server), sleeper, [&](const Release&) { handed_on = true; });
    EXPECT_FALSE(handed_on);
    EXPECT_NE(log_text().find("[INFO] Update check skipped: invalid version file: missing field `url`"),
              std::string::npos)
        << log_text();

    // A sleeper that never wakes shows the 30 s wait comes before the first fetch. The request
    // count stays at the 1 left by the earlier run.
    CountingSleeper never(0);
    run_update_checks(server_at(server), never, [&](const Release&) { handed_on = true; });
    EXPECT_EQ(never.slept, (std::vector<std::chrono::seconds>{30s}));
    EXPECT_EQ(server.requests(), 1);
}

// The request text is the same bytes the first test's server received for kHost.
TEST(UpdateRequest, IsTheTextTheServerExpects) {
    EXPECT_EQ(default_update_server().port, 443);
    EXPECT_EQ(update_request("h.test"),
              "GET /version.json HTTP/1.1\r\nHost: h.test\r\nConnection: close\r\nAccept: application/json\r\n"
              "User-Agent: Easelry\r\n\r\n");
}

}  // namespace
