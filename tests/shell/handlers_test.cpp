/*
 * Drives the window facade's signals through the handlers the fixture connects, then drains the
 * worker channel to check what each handler queued and what it left in the status, busy flag and
 * last error. Two further tests check that registration names no signal without a handler, and
 * that a panic inside a guarded handler reaches both the log file and the installed message box
 * with its place.
 */
#include <QCoreApplication>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/log.h"
#include "main/handlers/settings_handlers.h"
#include "main/panic.h"
#include "main/registrations.h"
#include "shell/handler_fixture.h"
#include "support/temp_dir.h"

namespace easelry::shell {
namespace {

using worker::WorkerCommand;

// Each command takes the address from the field with the spaces and tab around it dropped;
// only_sent drains the channel, so each check sees only the command of the step just before it.
TEST_F(HandlerFixture, EveryTelevisionCommandCarriesTheTrimmedAddress) {
    window.setTvAddress("  127.0.0.8 \t");
    window.connectTv();
    EXPECT_EQ(only_sent<WorkerCommand::Connect>().address, "127.0.0.8");
    window.setArtMode(true);
    EXPECT_EQ(only_sent<WorkerCommand::SetArtMode>().address, "127.0.0.8");
    window.applyArtSetting("brightness_sensor", "on");
    auto apply = only_sent<WorkerCommand::ApplyArtModeSetting>();
    EXPECT_EQ(apply.address, "127.0.0.8");
    EXPECT_EQ(apply.setting, "brightness_sensor");
    EXPECT_EQ(window.statusText(), "Applying Art Mode setting");

    // A field of blanks is refused before anything is sent.
    window.setTvAddress("   ");
    // Two different handlers get the blank field; both must stop at the same check, leave the
    // window not busy and put the same refusal in the status and the last error.
    window.setArtMode(false);
    window.readArtSettings();
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.statusText(), "Input required");
    EXPECT_EQ(window.lastError(), "Enter the TV IPv4 address first");
}

TEST_F(HandlerFixture, SavingSettingsSendsTheTrimmedAddressAndTheWindowsChoices) {
    window.setTvAddress(" 127.0.0.8 ");
    window.setRetentionCount(0);
    window.setSelectionOrder("Sequential");
    window.setTheme("Dark");
    window.setRotationEnabled(true);
    window.saveSettings();
    const auto& s = only_sent<WorkerCommand::SaveSettings>().settings;
    EXPECT_EQ(s.tv_ip, "127.0.0.8");
    EXPECT_EQ(s.tv_retention, 1u);
    EXPECT_EQ(s.selection, "sequential");
    EXPECT_EQ(s.theme, "dark");
    EXPECT_TRUE(env.shared.stay_in_tray->load());
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Saving settings");
}

TEST_F(HandlerFixture, AStoppedWorkerIsReported) {
    // With the receiver gone nothing reads the channel; the handler must report that as a stopped
    // worker and leave the window not busy.
    receiver.reset();
    window.setTvAddress("127.0.0.8");
    window.connectTv();
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.lastError(), "The background worker stopped unexpectedly");
}

// A signal added to the facade without its line in the registrations is named.
TEST(Registrations, EveryAskOfTheWindowHasItsHandler) {
    WindowFacade window(nullptr);
    QObject context;
    // An empty list means every signal found a handler; asks_of holding more than 30 keeps an
    // empty list from passing for a facade with few signals.
    EXPECT_EQ(register_window_callbacks(window, HandlerEnv{}, context), std::vector<std::string>{});
    EXPECT_GT(asks_of(window).size(), 30u);
}

TEST(Panic, AFailingHandlerLogsPanicWithItsPlaceAndShowsTheBox) {
    testing::TempDir dir;
    log::reset_for_tests();
    ASSERT_TRUE(log::init_log(dir / "app.log"));
    std::vector<std::pair<QString, QString>> boxes;
    install_panic_box([&](const QString& caption, const QString& text) { boxes.emplace_back(caption, text); });
    WindowFacade window(nullptr);
    QObject::connect(&window, &WindowFacade::findTv,
                     [] { run_guarded("findTv", [] { panic("the list went missing"); }); });
    window.findTv();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Easelry encountered an unexpected error");
    // The text starts with this file's path as the panic's place and ends with the message after a
    // colon and a line break; the line number between them is not fixed here.
    EXPECT_TRUE(boxes[0].second.startsWith("panicked at tests/shell/handlers_test.cpp:"))
        << boxes[0].second.toStdString();
    EXPECT_TRUE(boxes[0].second.endsWith(":\nthe list went missing"));
    std::string logged = testing::read_file(dir / "app.log");
    EXPECT_NE(logged.find("[PANIC] panicked at tests/shell/handlers_test.cpp:"), std::string::npos) << logged;
    install_panic_box(nullptr);
    log::reset_for_tests();
}

}  // namespace
}  // namespace easelry::shell
