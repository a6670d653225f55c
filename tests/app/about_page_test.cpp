#include <QTest>

#include <functional>
#include <thread>

#include "app/window_fixture.h"
#include "fake_tv/tls_cert.h"
#include "main/qt_text.h"
#include "update/tls_test_server.h"
#include "update/update_check.h"

namespace easelry::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHost = "updates.test";

// Checks once at once, then ends the loop.
class OneCheck final : public update::UpdateSleeper {
public:
    bool sleep(std::chrono::seconds) override { return first_-- > 0; }

private:
    int first_ = 1;
};

// The update check of start-up against an HTTPS server of the test's own, trusted
// through a test CA, that names a newer release.
class AboutPageTest : public WindowTest {
protected:
    shell::ShellOptions options() override {
        shell::ShellOptions o = WindowTest::options();
        desktop().update_check = [this](shell::desktop::UpdateFound found) {
            update::UpdateServer target;
            target.host = kHost;
            target.connect_address = "127.0.0.1";
            target.port = server_.port();
            target.trusted_roots = std::vector<std::string>{fake_tv::certificate_der(ca_.certificate_pem)};
            target.io_timeout = 10s;
            checks_ = std::thread([target, found] {
                OneCheck sleeper;
                update::run_update_checks(target, sleeper, [&](const update::Release& r) {
                    found(shell::qtext(r.version), shell::qtext(r.url));
                });
            });
        };
        return o;
    }
    void TearDown() override {
        if (checks_.joinable()) checks_.join();
        WindowTest::TearDown();
    }

    fake_tv::TlsIdentity ca_ = fake_tv::make_test_ca();
    TlsTestServer server_{fake_tv::make_identity_signed_by(ca_, kHost),
                          http_answer("200 OK", R"({"version":"0.16.0","url":"https://downloads.test/easelry"})")};
    std::thread checks_;
};

TEST_F(AboutPageTest, ANewerReleaseIsOfferedAndDownloadOpensOnlyHttps) {
    show_page(shell::Pages::About);
    QTRY_VERIFY_WITH_TIMEOUT(find("Version 0.15.1") != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(find("Version 0.16.0 is available.") != nullptr, 30'000);
    EXPECT_EQ(facade().updateUrl(), "https://downloads.test/easelry");
    EXPECT_EQ(server_.requests(), 1);

    click("Download");
    ASSERT_EQ(desktop().opened_pages.size(), 1u);
    EXPECT_EQ(desktop().opened_pages[0], "https://downloads.test/easelry");

    // An address that is not https never reaches the browser; the status says why.
    facade().setUpdateUrl("http://downloads.test/easelry");
    click("Download");
    EXPECT_EQ(desktop().opened_pages.size(), 1u);
    EXPECT_EQ(facade().statusOf(shell::Pages::About)->text(), "Could not open the download page");
    EXPECT_EQ(facade().statusOf(shell::Pages::About)->cause(), "the address is not an https address");

    // No newer release known: no notice, the card as before.
    facade().setAvailableVersion("");
    QTRY_VERIFY_WITH_TIMEOUT(find("Download") == nullptr, kWait);
}

// In a window 1000 px wide, a Download the desktop cannot open says so on the status
// line, whole, and why on the line under it.
TEST_F(AboutPageTest, AFailedDownloadShowsItsShortStatusAndItsCauseWhole) {
    window().resize(1000, 760);
    show_page(shell::Pages::About);
    QTRY_VERIFY_WITH_TIMEOUT(find("Version 0.16.0 is available.") != nullptr, 30'000);
    desktop().open_result = Error("the desktop could not open the address");
    click("Download");
    QTRY_VERIFY_WITH_TIMEOUT(find("Could not open the download page") != nullptr, kWait);
    // The texts of the status line and of the cause line, "(cut)" after each one cut.
    const auto shown = [this] {
        QStringList texts;
        const std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool inside) {
            if (!item->isVisible()) return;
            inside = inside || item->objectName() == "jobStatusLine" || item->objectName() == "jobStatusCause";
            if (inside && item->property("truncated").isValid())
                texts << item->property("text").toString() +
                             (item->property("truncated").toBool() ? QStringLiteral(" (cut)") : QString());
            for (QQuickItem* child : item->childItems()) walk(child, inside);
        };
        walk(window().contentItem(), false);
        texts.removeDuplicates();
        texts.sort();
        return texts;
    };
    const QStringList whole{"Could not open the download page", "the desktop could not open the address"};
    QTRY_COMPARE_WITH_TIMEOUT(shown(), whole, kWait);
}

}  // namespace
}  // namespace easelry::testing
