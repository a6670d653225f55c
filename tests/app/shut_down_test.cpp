#include <csignal>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/window_fixture.h"
#include "data/settings.h"
#include "main/platform/system_desktop.h"
#include "main/platform/termination.h"
#include "main/registrations.h"
#include "main/window/dialog_state.h"
#include "platform/instance_pipe.h"
#include "support/temp_dir.h"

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
        desktop().watch_termination_requests = true;
        return o;
    }
    std::string log_text() const { return easelry::testing::read_file(data_folder() / "data" / "app.log"); }
};

// Raises `signal` as QML would, with default arguments.
bool raise(QObject& object, const QMetaMethod& signal) {
    std::vector<QVariant> values;
    for (int i = 0; i < signal.parameterCount(); ++i) values.emplace_back(signal.parameterMetaType(i));
    if (values.size() > 3) return false;
    QGenericArgument args[3];
    for (std::size_t i = 0; i < values.size(); ++i) args[i] = QGenericArgument(values[i].typeName(), values[i].data());
    return signal.invoke(&object, Qt::DirectConnection, args[0], args[1], args[2]);
}

// A spy on every property change of `object`.
std::vector<std::unique_ptr<QSignalSpy>> watch_properties(const QObject& object) {
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = object.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        if (meta->property(i).hasNotifySignal())
            spies.push_back(std::make_unique<QSignalSpy>(&object, meta->property(i).notifySignal()));
    return spies;
}

// A control that answers while the window is taken down (a field that loses its focus,
// a click still queued) raises its signal after shut-down has begun: it reaches no
// handler, not even the answer of the dialog left open.
TEST_F(ShutDownTest, NoSignalReachesAHandlerOnceShutDownHasBegun) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait);
    shell::WindowFacade& front = facade();
    shell::DialogState& dialog = *front.dialog();
    // Until then a signal reaches its handler: this one asks for a name.
    front.createCollection();
    ASSERT_TRUE(dialog.open());
    ASSERT_EQ(dialog.title(), QStringLiteral("New collection"));
    dialog.setInputText(QStringLiteral("Beach"));

    std::vector<std::pair<QObject*, QMetaMethod>> asks;
    for (QObject* object : {static_cast<QObject*>(&front), static_cast<QObject*>(&dialog)})
        for (const QMetaMethod& ask : shell::asks_of(*object)) asks.emplace_back(object, ask);
    ASSERT_GT(asks.size(), 30u);  // every callback of the window and both answers of the dialog
    std::size_t raised = 0;
    int changes = -1;
    // The window goes after the handlers' connections and before the facade.
    QObject::connect(&window(), &QObject::destroyed, [&] {
        auto spies = watch_properties(front);
        for (auto& spy : watch_properties(dialog)) spies.push_back(std::move(spy));
        for (auto& [object, ask] : asks) raised += raise(*object, ask) ? 1 : 0;
        changes = 0;
        for (const auto& spy : spies) changes += static_cast<int>(spy->count());
    });
    shell().shut_down();
    EXPECT_EQ(raised, asks.size());
    EXPECT_EQ(changes, 0);
}

TEST_F(ShutDownTest, AnIdleWorkerEndsAtOnceInsteadOfAtTheEndOfTheWait) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait);
    auto exit = shell().env().worker.exit;
    ASSERT_TRUE(exit);
    const auto started = std::chrono::steady_clock::now();
    shell().shut_down();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(exit->wait_for(0ms));
    // Under half the wait: the worker was not left running until it ran out, and no
    // load of the machine stretches an idle worker's end that far.
    EXPECT_LT(took, kLongShutdownWait / 2);
    EXPECT_EQ(log_text().find("still busy at exit"), std::string::npos) << log_text();
}

// Slow local work (a duplicate plan, a mirror preview) that ends once shut-down has
// begun: shut-down waits for it, and its answer reaches no handler.
TEST_F(ShutDownTest, SlowWorkThatEndsAfterShutDownHasBegunAnswersNoHandler) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait);
    auto exit = shell().env().worker.exit;
    ASSERT_TRUE(exit);
    std::promise<void> running;
    std::future<void> started = running.get_future();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The worker ends only after shut-down has begun, so the work ends after it too.
    shell().env().background->start([exit, &running, ended, answered]() -> std::function<void()> {
        running.set_value();
        (void)exit->wait_for(kLongShutdownWait);
        ended->store(true);
        return [answered] { answered->store(true); };
    });
    started.wait();
    shell().shut_down();
    EXPECT_TRUE(ended->load());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered->load());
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

// With the real single-instance pipe, in a folder of the test's own.
class ShutDownWithPipeTest : public ShutDownTest {
protected:
    shell::ShellOptions options() override {
        shell::ShellOptions o = ShutDownTest::options();
        desktop().make_instance = [name = pipe_name()] { return shell::desktop::make_pipe_instance(name); };
        return o;
    }
    std::string pipe_name() const { return (runtime_.path() / "easelry" / "instance").string(); }

private:
    easelry::testing::TempDir runtime_;
};

TEST_F(ShutDownWithPipeTest, TheSystemsRequestTurnsLaunchesAwayWhileTheEventLoopIsBusy) {
    using platform::Activation;
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait);
    ASSERT_EQ(platform::activate_running_instance(pipe_name()), Activation::Delivered);
    bool turned_away = false;
    QTimer::singleShot(0, [&] {
        // The event loop is held here, as a busy start-up holds it: the request is
        // heard anyway, and a launch from then on waits for this process to end.
        std::raise(SIGTERM);
        for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            if (platform::activate_running_instance(pipe_name()) == Activation::Ending) {
                turned_away = true;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    EXPECT_EQ(shell().run(), 0);
    EXPECT_TRUE(turned_away);
    // The claim went with the process's end: the next launch is the first instance.
    platform::InstancePipeStart next = platform::claim_single_instance(pipe_name(), 0ms);
    EXPECT_TRUE(next.go_on);
    EXPECT_TRUE(next.pipe.has_value());
}

}  // namespace
