/*
 * Checks the settings handlers: a save lays the window's fields over the shared settings copy,
 * queues the result to the worker and calls the follow_settings hook with it. Rotation times and
 * retention counts are normalised or refused, and opening the download page or the data folder
 * reports a failure only on the page that asked, in Activity and in the log file. Free-standing
 * tests cover shown_retention, hiding the pairing token in shown text, and progress starting again
 * at each job.
 */
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data/log.h"
#include "main/handlers/settings_handlers.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_events.h"
#include "shell/handler_fixture.h"
#include "support/temp_dir.h"

namespace easelry::shell {
namespace {

using worker::WorkerCommand;

// The handlers with a shell that records how the tray and the theme follow a save.
struct SettingsHandlers : HandlerFixture {
    std::vector<std::string> calls;  // tray and theme, in order
    testing::TempDir dir;

    SettingsHandlers() {
        // The base constructor already connected handlers holding empty paths, so the data folder
        // and the hook must be set before connecting again.
        env.paths = data::DataPaths::under(dir.path());
        env.follow_settings = [this](const data::Settings& s) {
            // Each call of the hook adds two entries, tray then theme, so a refused save shows as
            // an empty list.
            calls.push_back(s.rotation_enabled ? "tray on" : "tray off");
            calls.push_back("theme " + s.theme);
        };
        connect_handlers();  // again, with the data folder
        // Pointing the log at this test's folder lets logged() read only this test's lines; the
        // destructor resets it so the next test starts without it.
        log::reset_for_tests();
        EXPECT_TRUE(log::init_log(dir / "app.log"));
    }
    ~SettingsHandlers() override { log::reset_for_tests(); }

    // Drains the whole channel and keeps only SaveSettings commands, so each call sees just the
    // saves since the last drain.
    std::vector<data::Settings> saved() {
        std::vector<data::Settings> out;
        for (auto& c : sent())
            if (auto* save = std::get_if<WorkerCommand::SaveSettings>(&c.value)) out.push_back(save->settings);
        return out;
    }
    std::string logged() { return testing::read_file(dir / "app.log"); }
};

TEST(RotationTime, OnlyTimesOfDayAreTakenAndWrittenWithTwoDigits) {
    // Hours 0 to 23 with one or two digits, exactly two minute digits from 00 to 59, and spaces
    // around are taken; the hour is written with two digits, so "7:00" is stored as "07:00". A
    // three-digit hour, a one-digit minute, a missing colon, a suffix, a sign or an empty text are
    // refused.
    const std::vector<std::pair<const char*, const char*>> good = {{"7:00", "07:00"},
                                                                   {"07:00", "07:00"},
                                                                   {" 21:30 ", "21:30"},
                                                                   {"0:00", "00:00"},
                                                                   {"23:59", "23:59"}};
    for (auto [typed, stored] : good) EXPECT_EQ(normalized_rotation_time(typed), QString(stored)) << typed;
    for (const char* bad : {"24:00", "7:60", "7:5", "007:00", "7", "07-00", "abc", "", "7:00 am", "-1:00", "12:345"})
        EXPECT_EQ(normalized_rotation_time(bad), std::nullopt) << bad;
}

TEST_F(SettingsHandlers, SaveStoresTheWindowsFieldsOverTheCopyAndAppliesTrayAndThemeFirst) {
    data::Settings before = data::default_settings();
    before.token = "kept-token";
    before.library_path = "D:/Art";
    before.connect_on_startup = false;  // no control sets it: it stays
    // The token, library path and connect_on_startup come from no window field, so the command
    // must carry them unchanged from the shared copy.
    env.shared.settings->replace(before);
    window.setTvAddress(" 127.0.0.8 ");
    window.setRotationEnabled(true);
    window.setRotationTime("7:00");
    window.setSelectionOrder("Random, no repeats");
    window.setRetentionCount(10);
    window.setStartWithWindows(true);
    window.setStartMinimized(true);
    window.setRemoveMatte(false);
    window.setTheme("Light");

    window.saveSettings();

    auto commands = saved();
    ASSERT_EQ(commands.size(), 1u);
    const data::Settings& s = commands[0];
    EXPECT_EQ(s.tv_ip, "127.0.0.8");
    EXPECT_TRUE(s.rotation_enabled);
    EXPECT_EQ(s.rotation_time, "07:00");
    EXPECT_EQ(s.selection, "random_no_repeat");
    EXPECT_EQ(s.tv_retention, 10u);
    EXPECT_TRUE(s.start_with_windows);
    EXPECT_TRUE(s.start_minimized);
    EXPECT_FALSE(s.no_matte_by_default);
    EXPECT_EQ(s.theme, "light");
    EXPECT_FALSE(s.connect_on_startup);
    EXPECT_EQ(s.token, "kept-token");
    EXPECT_EQ(s.library_path, "D:/Art");
    // The hook got rotation on and the light theme, and the stay-in-tray flag follows
    // rotation_enabled without waiting for the worker.
    EXPECT_EQ(calls, (std::vector<std::string>{"tray on", "theme light"}));
    EXPECT_TRUE(env.shared.stay_in_tray->load());
    // The copy changes only when the worker answers.
    EXPECT_EQ(env.shared.settings->copy().rotation_time, "07:00");
    EXPECT_FALSE(env.shared.settings->copy().rotation_enabled);
    EXPECT_EQ(window.rotationTime(), "07:00");
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Saving settings");
    EXPECT_EQ(window.statusKind(), StatusKind::Working);
}

// The count is stored as the field shows it, raised to at least 1; a stored count above
// 100 is the user's and stays, also when the field shows it at its largest.
TEST_F(SettingsHandlers, RetentionIsStoredAsShownRaisedToOneAndTheOrderLabelIsExact) {
    constexpr int kLargest = std::numeric_limits<int>::max();
    struct Case {
        std::uint32_t before;
        int retention;
        std::uint32_t stored;
        const char* order;
        const char* selection;
    };
    // Each case is the stored count before, the field's value, the count expected, the order label
    // and the selection expected. Only the exact labels "Sequential" and "Random, no repeats"
    // choose: lowercase, a trailing space or an empty label give random_no_repeat. With
    // 4'000'000'000 stored, a field at kLargest keeps that count while 99 replaces it.
    for (const Case& c : std::vector<Case>{{10, 0, 1, "Sequential", "sequential"},
                                           {10, -3, 1, "sequential", "random_no_repeat"},
                                           {0, 1, 1, "", "random_no_repeat"},
                                           {10, 25, 25, "Random, no repeats", "random_no_repeat"},
                                           {10, 150, 150, "Sequential ", "random_no_repeat"},
                                           {1000, 1000, 1000, "Sequential", "sequential"},
                                           {1000, 12, 12, "Sequential", "sequential"},
                                           {4'000'000'000u, kLargest, 4'000'000'000u, "Sequential", "sequential"},
                                           {4'000'000'000u, 99, 99, "Sequential", "sequential"}}) {
        SCOPED_TRACE(::testing::Message() << c.before << " shown as " << c.retention);
        data::Settings before = data::default_settings();
        before.tv_retention = c.before;
        env.shared.settings->replace(before);
        window.setRetentionCount(c.retention);
        window.setSelectionOrder(c.order);
        window.saveSettings();
        auto commands = saved();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].tv_retention, c.stored);
        EXPECT_EQ(commands[0].selection, c.selection) << c.order;
        // After the save the field is rewritten from the stored count, e.g. 1 for a field of 0 or
        // -3.
        EXPECT_EQ(window.retentionCount(), shown_retention(c.stored));
    }
}

TEST(Retention, TheStoredCountIsShownAsItIsZeroAsOne) {
    constexpr int kLargest = std::numeric_limits<int>::max();
    // Zero is shown as 1, counts up to the int range as they are, and larger ones as kLargest.
    const std::vector<std::pair<std::uint32_t, int>> cases =
        {{0, 1}, {1, 1}, {10, 10}, {100, 100}, {101, 101}, {1000, 1000}, {4'000'000'000u, kLargest}};
    for (auto [stored, shown] : cases) EXPECT_EQ(shown_retention(stored), shown) << stored;
}

TEST_F(SettingsHandlers, ARotationTimeThatIsNoTimeRefusesOnlyTheAutomationSave) {
    const QString refusal = "Enter the rotation time as HH:MM, from 00:00 to 23:59";
    window.setRotationEnabled(true);
    window.setTheme("Dark");
    window.setRotationTime("25:00");
    // The Automation save refuses a time of 25:00 entirely: no command, no hook call, the tray
    // flag untouched, and the refusal in the status, the last error, Activity and the field's own
    // mark, with the typed text kept.
    window.saveAutomation();
    EXPECT_TRUE(saved().empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(env.shared.stay_in_tray->load());
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.statusText(), "Input required");
    EXPECT_EQ(window.lastError(), refusal);
    EXPECT_EQ(window.activityLog(), "ERROR Input: " + refusal);
    EXPECT_EQ(window.rotationTimeError(), refusal);
    EXPECT_EQ(window.rotationTime(), "25:00");

    // The Settings page's save stores the rest and keeps the stored time; the field
    // keeps what was typed and its mark.
    window.saveSettings();
    // The Settings save still goes out, taking the time from the shared copy while rotation and
    // theme come from the window.
    auto commands = saved();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].rotation_time, env.shared.settings->copy().rotation_time);
    EXPECT_TRUE(commands[0].rotation_enabled);
    EXPECT_EQ(commands[0].theme, "dark");
    EXPECT_EQ(calls, (std::vector<std::string>{"tray on", "theme dark"}));
    EXPECT_EQ(window.statusText(), "Saving settings");
    EXPECT_EQ(window.rotationTime(), "25:00");
    EXPECT_EQ(window.rotationTimeError(), refusal);

    // A time of day clears the mark with the save that takes it, from either page.
    for (const bool automation : {true, false}) {
        window.setRotationTimeError(refusal);
        window.setRotationTime("6:05");
        automation ? window.saveAutomation() : window.saveSettings();
        EXPECT_EQ(window.rotationTimeError(), "") << automation;
        EXPECT_EQ(window.rotationTime(), "06:05") << automation;
    }

    // A time typed on the Automation page and never saved there: the Settings page's
    // save keeps the stored time and marks the field, which no longer looks in use.
    window.setRotationTime("7.30");
    window.saveSettings();
    commands = saved();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().rotation_time, env.shared.settings->copy().rotation_time);
    EXPECT_EQ(window.rotationTime(), "7.30");
    EXPECT_EQ(window.rotationTimeError(), refusal);
}

TEST_F(SettingsHandlers, RunNowQueuesOneRotationAndShowsItWorking) {
    window.runRotationNow();
    (void)only_sent<WorkerCommand::RunRotationNow>();
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Running artwork rotation");
}

TEST_F(SettingsHandlers, OnlyAnHttpsDownloadPageIsOpenedAndFailuresAreShown) {
    // An https address goes to the desktop as typed, and success leaves the status at Ready.
    window.setUpdateUrl("https://downloads.test/easelry");
    window.openDownloadPage();
    EXPECT_EQ(desktop->opened_pages, (std::vector<QString>{"https://downloads.test/easelry"}));
    EXPECT_EQ(window.statusText(), "Ready");

    const PageStatus& about = *window.statusOf(Pages::About);
    // An empty, plain http, file or javascript address is each refused before the desktop is
    // asked.
    for (const char* url : {"", "http://downloads.test/easelry", "file:///etc/passwd", "javascript:alert(1)"}) {
        desktop->opened_pages.clear();
        window.setUpdateUrl(url);
        window.openDownloadPage();
        EXPECT_TRUE(desktop->opened_pages.empty()) << url;
        // What failed on the page's status line, why as the cause (the line under it).
        EXPECT_EQ(about.text(), "Could not open the download page");
        EXPECT_EQ(about.tone(), StatusKind::Failed);
        EXPECT_EQ(about.cause(), "the address is not an https address");
    }
    window.setUpdateUrl("https://downloads.test/easelry");
    // The desktop's error becomes the cause and is written to Activity and the log file after the
    // failure text.
    desktop->open_result = Error("no browser answered");
    window.openDownloadPage();
    EXPECT_EQ(about.text(), "Could not open the download page");
    EXPECT_EQ(about.cause(), "no browser answered");
    EXPECT_TRUE(window.activityLog().endsWith("ERROR Could not open the download page: no browser answered"));
    EXPECT_NE(logged().find("[ERROR] Could not open the download page: no browser answered"), std::string::npos);
}

// A failure to open stands on its page until an open there succeeds: then nothing
// false is left (Download on About, Open data folder on Settings).
TEST_F(SettingsHandlers, AnOpenThatSucceedsEndsTheFailureOfTheOneBefore) {
    window.setUpdateUrl("https://downloads.test/easelry");
    const struct {
        Pages::Page page;
        std::function<void()> open;
    } cases[] = {{Pages::About, [&] { window.openDownloadPage(); }},
                 {Pages::Settings, [&] { window.openDataFolder(); }}};
    // Each case fails an open and then succeeds on the same page; the success must return that
    // page's status to Idle with empty text.
    for (const auto& c : cases) {
        const PageStatus* status = window.statusOf(c.page);
        desktop->open_result = Error("nothing answered");
        c.open();
        EXPECT_EQ(status->tone(), StatusKind::Failed) << c.page;
        EXPECT_EQ(status->cause(), "nothing answered") << c.page;
        desktop->open_result = success();
        c.open();
        EXPECT_EQ(status->tone(), StatusKind::Idle) << c.page;
        EXPECT_EQ(status->text(), "") << c.page;
    }
}

TEST_F(SettingsHandlers, TheDataFolderOpensWithOrWithoutTheWindowAndAFailureIsShown) {
    window.openDataFolder();
    EXPECT_EQ(desktop->opened_folders, (std::vector<std::filesystem::path>{env.paths.data_dir}));
    EXPECT_EQ(window.statusText(), "Ready");

    desktop->open_result = Error("no program opens folders on this desktop");
    window.openDataFolder();
    const PageStatus& settings = *window.statusOf(Pages::Settings);
    EXPECT_EQ(settings.text(), "Could not open the data folder");
    EXPECT_EQ(settings.tone(), StatusKind::Failed);
    EXPECT_EQ(settings.cause(), "no program opens folders on this desktop");
    EXPECT_TRUE(window.activityLog().endsWith(
        "ERROR Could not open the data folder: no program opens folders on this desktop"));
    EXPECT_NE(logged().find("[ERROR] Could not open the data folder: no program opens folders"), std::string::npos);
    handle_open_data_folder(nullptr, env);  // the window gone: only the log
    // The fake records every request, also those answered with an error, so three calls leave
    // three entries.
    EXPECT_EQ(desktop->opened_folders.size(), 3u);
}

// A failed open is no job's: while an upload from Collections runs, the window's status
// line, which the other pages show as the work running, still names the upload, and Last
// error stays; only the page that asked, the log and Activity tell the failure.
TEST_F(SettingsHandlers, AFailedOpenWritesOnlyItsOwnPage) {
    window.setUpdateUrl("https://downloads.test/easelry");
    const struct {
        Pages::Page page;
        std::function<void()> open;
        const char* failed;
    } cases[] = {{Pages::Settings, [&] { window.openDataFolder(); }, "Could not open the data folder"},
                 {Pages::About, [&] { window.openDownloadPage(); }, "Could not open the download page"}};
    for (const auto& c : cases) {
        // Each round sets up an upload running from Collections with its status and last error
        // before the failing open.
        window.setWorkPage(Pages::Collections);
        show_working_status(window, QStringLiteral("Uploading 1 of 2"));
        window.setLastError(QStringLiteral("x.jpg: cannot be read"));
        desktop->open_result = Error("nothing answered");
        c.open();
        EXPECT_EQ(window.statusText(), "Uploading 1 of 2") << c.page;
        EXPECT_EQ(window.statusKind(), StatusKind::Working) << c.page;
        EXPECT_EQ(window.lastError(), "x.jpg: cannot be read") << c.page;
        EXPECT_EQ(window.statusOf(Pages::Collections)->text(), "Uploading 1 of 2") << c.page;
        EXPECT_EQ(window.statusOf(Pages::Tv)->text(), "") << c.page;
        EXPECT_EQ(window.statusOf(c.page)->text(), c.failed);
        EXPECT_EQ(window.statusOf(c.page)->cause(), "nothing answered");
        EXPECT_TRUE(window.activityLog().endsWith(QStringLiteral("ERROR %1: nothing answered").arg(c.failed)));
        EXPECT_NE(logged().find(fmt::format("[ERROR] {}: nothing answered", c.failed)), std::string::npos);
        // An open there that succeeds ends it, and still touches nothing else.
        desktop->open_result = success();
        c.open();
        EXPECT_EQ(window.statusOf(c.page)->tone(), StatusKind::Idle) << c.page;
        EXPECT_EQ(window.lastError(), "x.jpg: cannot be read") << c.page;
        EXPECT_EQ(window.statusText(), "Uploading 1 of 2") << c.page;
    }
}

TEST_F(SettingsHandlers, CancelOnlySetsTheFlag) {
    // Two presses only set the worker's shared cancel flag: nothing queued, the status still Ready
    // and no Activity line.
    window.cancelAfterCurrentItem();
    window.cancelAfterCurrentItem();
    EXPECT_TRUE(env.worker.cancel->load());
    EXPECT_EQ(window.statusText(), "Ready");
    EXPECT_TRUE(window.activityLog().isEmpty());
}

TEST(PairingToken, NeverReachesTheStatusTheLastErrorOrTheActivityLog) {
    WindowFacade window(nullptr);
    ShellContext shared{&window};
    // This line is written before any token is known; the SettingsSaved event below hides the
    // token in it afterwards, and in later status and last-error text it is replaced with
    // (hidden).
    append_activity_line(window, "Handshake with token=83746251 failed");
    data::Settings settings = data::default_settings();
    settings.token = "83746251";
    apply_worker_event(window, shared, worker::WorkerEvent::SettingsSaved{settings, true});
    EXPECT_EQ(window.activityLog(), "Handshake with token=(hidden) failed");
    apply_worker_event(window, shared,
                       worker::WorkerEvent::JobFailed{"Connection 83746251", "wss://x/?token=83746251 refused", true});
    EXPECT_EQ(window.statusText(), "Connection (hidden) failed");
    EXPECT_EQ(window.lastError(), "wss://x/?token=(hidden) refused");
    EXPECT_FALSE(window.activityLog().contains("83746251"));
    // A new token is hidden from then on; short texts are never blotted out.
    settings.token = "12";
    apply_worker_event(window, shared, worker::WorkerEvent::SettingsSaved{settings, false});
    append_activity_line(window, "12 of 12");
    EXPECT_TRUE(window.activityLog().endsWith("12 of 12"));
}

TEST(JobStart, ProgressStartsAgainFromNothing) {
    WindowFacade window(nullptr);
    ShellContext shared{&window};
    window.setProgress(1.0f);
    // Both the worker's JobStarted and the shell's own working status put progress back to zero.
    apply_worker_event(window, shared, worker::WorkerEvent::JobStarted{"Running automatic rotation", "Selected a"});
    EXPECT_FLOAT_EQ(window.progress(), 0.0f);
    window.setProgress(1.0f);
    show_working_status(window, "Saving settings");
    EXPECT_FLOAT_EQ(window.progress(), 0.0f);
}

}  // namespace
}  // namespace easelry::shell
