#include <QPointer>
#include <QQuickWindow>
#include "support/qt_gtest.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/settings.h"
#include "main/startup.h"
#include "support/fake_desktop.h"
#include "support/temp_dir.h"
#include "worker/tv_fixture.h"

namespace easelry::shell {
namespace {

namespace fs = std::filesystem;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

struct StartupFixture : ::testing::Test {
    TempDir folder;
    TempDir app_data;
    std::vector<std::pair<QString, QString>> boxes;
    data::DataPaths paths = data::DataPaths::under(folder.path());
    std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>();

    StartupFixture() { log::reset_for_tests(); }
    ~StartupFixture() override {
        install_panic_box(nullptr);
        log::reset_for_tests();
    }

    ShellOptions options() {
        ShellOptions o;
        o.program_folder = folder.path();
        o.local_app_data = app_data.path();
        o.load_window = false;
        o.error_box = [this](const QString& caption, const QString& text) { boxes.emplace_back(caption, text); };
        o.desktop = desktop;
        return o;
    }
};

TEST_F(StartupFixture, ASavedTelevisionIsConnectedAtStartUp) {
    fake_tv::ArtServer tv{worker::testing::art_server_options(worker::testing::test_loopback_address())};
    fs::create_directories(paths.data_dir);
    data::Settings saved = data::default_settings();
    saved.tv_ip = tv.address();
    ASSERT_TRUE(data::save_settings(paths.settings_file, saved));

    ShellOptions o = options();
    o.worker.art.port = tv.port();
    o.worker.art.timeouts = easelry::testing::short_art_timeouts();
    o.worker.art.rest_port = 1;
    Shell shell(std::move(o));
    auto started = shell.start();
    ASSERT_TRUE(started) << started.error().text;
    ASSERT_EQ(*started, Shell::Started::Running);
    WindowFacade& window = shell.window();
    EXPECT_EQ(window.appVersion(), "0.15.1");
    EXPECT_EQ(window.tvAddress().toStdString(), tv.address());
    EXPECT_EQ(window.statusText(), "Connecting to the saved TV");
    QTRY_VERIFY_WITH_TIMEOUT(window.tvConnected(), 60'000);
    EXPECT_EQ(window.tvReachable(), "Yes, Art WebSocket connected");
    QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), QString("Collections are up to date"), 60'000);
    EXPECT_FALSE(window.busy());
    shell.shut_down();
    EXPECT_TRUE(boxes.empty());
    std::string logged = read_file(paths.log_file);
    EXPECT_EQ(logged.find("[INFO] Easelry 0.15.1 started"), logged.find('[')) << logged;
    // The pairing the worker saved stays; the window added only its placement.
    EXPECT_EQ(data::load_settings(paths)->token, tv.granted_token());
}

TEST_F(StartupFixture, ADamagedSettingsFileIsKeptUntilASaveThenMovedAside) {
    fs::create_directories(paths.data_dir);
    write_file(paths.settings_file, "{ \"tv_ip\": ");
    {
        Shell shell(options());
        auto started = shell.start();
        ASSERT_TRUE(started) << started.error().text;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, "Easelry settings are invalid");
        EXPECT_TRUE(boxes[0].second.contains("settings.json")) << boxes[0].second.toStdString();
        // What does happen: closing the window saves its placement, which moves the file.
        EXPECT_TRUE(boxes[0].second.contains("moved aside")) << boxes[0].second.toStdString();
        EXPECT_TRUE(boxes[0].second.contains("at the latest when the Easelry window is closed"))
            << boxes[0].second.toStdString();
        EXPECT_EQ(shell.window().theme(), "System");
        EXPECT_EQ(shell.window().statusText(), "Enter a TV IP or use Find TV");
        QTRY_COMPARE_WITH_TIMEOUT(shell.window().statusText(), QString("Collections are up to date"), 60'000);
        EXPECT_EQ(read_file(paths.settings_file), "{ \"tv_ip\": ");
    }
    // Shut-down saved the placement: the damaged file went aside first.
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(paths.data_dir))
        if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(data::load_settings(paths));
}

// A newer version's settings with more of its own keys than this one keeps: those are
// left out, said in a box as a damaged file is, and the whole file is kept aside.
TEST_F(StartupFixture, NewerSettingsLeftOutAreToldAndTheWholeFileIsKept) {
    fs::create_directories(paths.data_dir);
    std::string values = "0";
    for (int i = 1; i < 5000; ++i) values += ",0";
    const std::string newer = R"({"theme": "dark", "newer_many": [)" + values + "]}";
    write_file(paths.settings_file, newer);
    {
        Shell shell(options());
        auto started = shell.start();
        ASSERT_TRUE(started) << started.error().text;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, "Some Easelry settings were left out");
        EXPECT_TRUE(
            boxes[0].second.startsWith("Settings this version does not know were left out (`newer_many`): "
                                       "together they hold more than 4096 values."))
            << boxes[0].second.toStdString();
        EXPECT_TRUE(boxes[0].second.contains("The whole file is kept aside as a \"settings.json.corrupt-\" copy"))
            << boxes[0].second.toStdString();
        EXPECT_EQ(shell.window().theme(), "Dark");
    }
    std::string kept;
    for (const auto& entry : fs::directory_iterator(paths.data_dir))
        if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) kept = read_file(entry.path());
    EXPECT_TRUE(kept == newer);
    EXPECT_EQ(data::load_settings(paths)->theme, "dark");
}

TEST_F(StartupFixture, ShutDownAsksTheBatchToStopAndWaitsForTheWorker) {
    Shell shell(options());
    ASSERT_TRUE(shell.start());
    auto cancel = shell.env().worker.cancel;
    auto exit = shell.env().worker.exit;
    ASSERT_TRUE(cancel && exit);
    QPointer<WindowFacade> window(&shell.window());
    shell.shut_down();
    EXPECT_TRUE(cancel->load());
    // Every sender is gone, so the worker ended; the window went with the shell.
    EXPECT_TRUE(exit->wait_for(std::chrono::milliseconds(0)));
    EXPECT_TRUE(window.isNull());
}

// "--minimized" with start minimized and the rotation on hides the window only into a
// tray icon on show, the same rule closing follows; without one it stays on screen.
TEST_F(StartupFixture, StartingMinimizedHidesOnlyIntoAVisibleTrayIcon) {
    struct Case {
        const char* tray;  // "none", "not shown" or "shown"
        bool window_visible;
    };
    fs::create_directories(paths.data_dir);
    data::Settings saved = data::default_settings();
    saved.rotation_enabled = true;
    ASSERT_TRUE(data::save_settings(paths.settings_file, saved));
    for (const Case& c : std::vector<Case>{{"none", true}, {"not shown", true}, {"shown", false}}) {
        ShellOptions o = options();
        o.load_window = true;
        o.arguments = {QStringLiteral("easelry"), QStringLiteral("--minimized")};
        desktop->set_startup_entry({true, true});
        const std::string tray = c.tray;
        desktop->tray_area = tray == "none" ? std::nullopt : std::optional<bool>(tray == "shown");
        Shell shell(std::move(o));
        auto started = shell.start();
        ASSERT_TRUE(started) << started.error().text;
        ASSERT_NE(shell.quick_window(), nullptr) << c.tray;
        EXPECT_EQ(shell.quick_window()->isVisible(), c.window_visible) << c.tray;
        shell.shut_down();
    }
}

TEST_F(StartupFixture, AnUnusableDataFolderEndsAfterItsBox) {
    write_file(folder / "data", "a file where the folder should be");
    Shell shell(options());
    auto started = shell.start();
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, Shell::Started::Ended);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Easelry could not start");
}

// However the single-instance pipe fares (here the desktop gives none), a second
// instance on the same data folder ends after its box, before it reads or logs anything.
TEST_F(StartupFixture, ASecondInstanceOnTheSameDataFolderEndsAfterItsBox) {
    Shell first(options());
    auto started = first.start();
    ASSERT_TRUE(started) << started.error().text;
    ASSERT_EQ(*started, Shell::Started::Running);

    ShellOptions o = options();
    o.data_folder_wait = std::chrono::milliseconds(0);
    Shell second(std::move(o));
    started = second.start();
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, Shell::Started::Ended);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Easelry could not start");
    EXPECT_EQ(boxes[0].second.toStdString(),
              fmt::format("Another Easelry is already running with the data folder {}. Only one Easelry at a time "
                          "can use a data folder: close the other one first.",
                          path_text(paths.data_dir)));
    const std::string logged = read_file(paths.log_file);
    const std::string start_line = fmt::format("Easelry {} started", log::kVersion);
    EXPECT_EQ(logged.find(start_line), logged.rfind(start_line)) << logged;

    // Once the first has ended, the folder is free for the next.
    first.shut_down();
    Shell third(options());
    started = third.start();
    ASSERT_TRUE(started) << started.error().text;
    EXPECT_EQ(*started, Shell::Started::Running);
    EXPECT_EQ(boxes.size(), 1u);
}

// Whatever stands at the lock file's name, a second start on the folder ends after its
// box: every start takes the lock on the data folder itself there.
TEST_F(StartupFixture, WhateverStandsAtTheLockFileNameASecondInstanceEndsAfterItsBox) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock)> make;
    };
    std::vector<Case> cases = {
        {"a folder", [](const fs::path& lock) { fs::create_directories(lock); }},
        {"a link", [](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "elsewhere", lock); }},
    };
    // Root opens any file, however unreadable.
    if (::geteuid() != 0)
        cases.push_back({"an unreadable file", [](const fs::path& lock) {
                             write_file(lock, "");
                             fs::permissions(lock, fs::perms::none);
                         }});
    for (const Case& c : cases) {
        boxes.clear();
        fs::remove_all(paths.data_dir);
        fs::create_directories(paths.data_dir);
        c.make(paths.data_dir / "instance.lock");
        Shell first(options());
        auto started = first.start();
        ASSERT_TRUE(started) << c.what << ": " << started.error().text;
        ASSERT_EQ(*started, Shell::Started::Running) << c.what;
        EXPECT_TRUE(boxes.empty()) << c.what;

        ShellOptions o = options();
        o.data_folder_wait = std::chrono::milliseconds(0);
        Shell second(std::move(o));
        started = second.start();
        ASSERT_TRUE(started) << c.what;
        EXPECT_EQ(*started, Shell::Started::Ended) << c.what;
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_TRUE(boxes[0].second.startsWith("Another Easelry is already running with the data folder"))
            << c.what << ": " << boxes[0].second.toStdString();
        first.shut_down();
        const std::string logged = read_file(paths.log_file);
        EXPECT_NE(logged.find("[INFO] The lock against a second instance is taken on the data folder itself, as " +
                              path_text(paths.data_dir / "instance.lock") + " cannot hold it: "),
                  std::string::npos)
            << c.what << "\n"
            << logged;
    }
}

// The window and the worker go on from one reading of the settings: a value that does
// not read is logged once.
TEST_F(StartupFixture, TheSettingsAreReadOnceForTheWindowAndTheWorker) {
    fs::create_directories(paths.data_dir);
    write_file(paths.settings_file, R"({"theme": 5, "rotation_time": "08:30"})");
    Shell shell(options());
    auto started = shell.start();
    ASSERT_TRUE(started) << started.error().text;
    QTRY_COMPARE_WITH_TIMEOUT(shell.window().statusText(), QString("Collections are up to date"), 60'000);
    EXPECT_EQ(shell.window().rotationTime(), "08:30");
    // Before the shut-down, whose save of the placement reads the latest record again.
    const std::string logged = read_file(paths.log_file);
    shell.shut_down();
    const std::string fault = "the value of `theme` does not read and takes its default";
    ASSERT_NE(logged.find(fault), std::string::npos) << logged;
    EXPECT_EQ(logged.find(fault), logged.rfind(fault)) << logged;
}

}  // namespace
}  // namespace easelry::shell
