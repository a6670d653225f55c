#include <csignal>

#include <chrono>

#include <QTest>
#include <QTimer>

#include "app/window_fixture.h"
#include "data/settings.h"
#include "main/platform/termination.h"

namespace {

using namespace easelry;
using namespace std::chrono_literals;
using easelry::testing::kWait;

// Far longer than any shut-down that works: a worker held open would sit it out.
constexpr std::chrono::milliseconds kLongShutdownWait = 60s;

class ShutDownTest : public easelry::testing::WindowTest {
protected:
    shell::ShellOptions options() override {
        shell::ShellOptions o = WindowTest::options();
        o.shutdown_wait = kLongShutdownWait;
        o.platform.watch_termination = shell::platform::watch_termination_requests;
        return o;
    }
    std::string log_text() const { return easelry::testing::read_file(data_folder() / "data" / "app.log"); }
};

TEST_F(ShutDownTest, AnIdleWorkerEndsAtOnceInsteadOfAtTheEndOfTheWait) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait);
    auto exit = shell().env().worker.exit;
    ASSERT_TRUE(exit);
    const auto started = std::chrono::steady_clock::now();
    shell().shut_down();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(exit->wait_for(0ms));
    // Well under the wait: the worker was not left running until it ran out.
    EXPECT_LT(took, kLongShutdownWait / 6);
    EXPECT_EQ(log_text().find("still busy at exit"), std::string::npos) << log_text();
}

TEST_F(ShutDownTest, TheSystemsRequestToEndQuitsThroughShutDownAndKeepsThePlacement) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait);
    window().resize(1040, 700);
    QTRY_COMPARE_WITH_TIMEOUT(window().width(), 1040, kWait);
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(shell().run(), 0);
    const std::string log = log_text();
    EXPECT_NE(log.find("[INFO] The system asked Easelry to end"), std::string::npos) << log;
    auto saved = data::load_settings(data::DataPaths::under(data_folder().path()));
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(saved->window.width, 1040u);
    EXPECT_EQ(saved->window.height, 700u);
}

}  // namespace
