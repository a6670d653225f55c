/*
 * Drives the settings page of the whole program through its window. Each test starts from saved
 * settings with the dark theme, clicks the page's controls, saves, and then checks three things:
 * the facade's properties, the settings file read back from the data folder, and the start-up
 * entry written into a temporary autostart folder. The start-up store reaches the program through
 * the shell options, so its entry names a fixed executable path.
 */
#include <QTest>

#include "app/window_fixture.h"
#include "data/data_paths.h"
#include "main/window/theme.h"
#include "platform/startup_entry.h"

namespace easelry::testing {
namespace {

namespace fs = std::filesystem;

// The system's start-up entries (autostart files) in a folder of the test's own, for
// a program at a fixed path.
class TestStartupStore final : public platform::StartupEntryStore {
public:
    // Opening entries goes to the real autostart store for the test's folder, so a real entry file
    // is written. Only the executable path is fixed, which lets the test match the Exec line
    // exactly.
    explicit TestStartupStore(fs::path folder) : inner_(platform::make_autostart_store(std::move(folder))) {}
    Result<std::unique_ptr<platform::StartupValues>> open(bool create) override { return inner_->open(create); }
    Result<std::string> executable_path() override { return std::string("/opt/Easelry/easelry"); }

private:
    std::unique_ptr<platform::StartupEntryStore> inner_;
};

class SettingsPageTest : public WindowTest {
protected:
    // The dark theme is saved before the window starts, so the page opens on Dark and the first
    // test has a look to change. The last wait lets the start-up status arrive before any test
    // looks for a status of its own.
    void SetUp() override {
        data::Settings saved = data::default_settings();
        saved.theme = "dark";
        save_settings_before_start(saved);
        WindowTest::SetUp();
        show_page(shell::Pages::Settings);
        QTRY_VERIFY_WITH_TIMEOUT(find("Save settings") != nullptr, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Collections are up to date"), kWait);
    }
    shell::ShellOptions options() override {
        shell::ShellOptions o = WindowTest::options();
        // autostart_ is a member, built before SetUp calls this, so the store gets its path in
        // time.
        desktop().startup_store = std::make_shared<TestStartupStore>(autostart_);
        return o;
    }
    // The worker may answer before the click returns: only its answer is waited for.
    void save_and_wait() {
        // Clearing the status first makes the wait match this save's answer, not an earlier
        // "Settings saved" that would already be showing.
        facade().setStatusText(QString());
        click("Save settings");
        QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Settings saved"), kWait);
    }
    // Reads the file itself rather than the facade, so the check covers what was written. If
    // loading fails, the test fails and default settings come back.
    data::Settings stored() {
        auto loaded = data::load_settings(data::DataPaths::under(data_folder().path()));
        EXPECT_TRUE(loaded) << loaded.error().text;
        return loaded ? *loaded : data::Settings{};
    }
    QQuickItem* check_box(const char* name) {
        QQuickItem* box = find(name);
        EXPECT_NE(box, nullptr) << name;
        return box;
    }

    TempDir autostart_dir_;
    // Declared after autostart_dir_ because members are built in declaration order, and this path
    // is made from that folder.
    fs::path autostart_ = autostart_dir_ / "autostart";
};

TEST_F(SettingsPageTest, LightIsSavedAndTheWindowTurnsLightAtOnce) {
    EXPECT_TRUE(shell::Theme::instance()->dark());
    EXPECT_EQ(facade().theme(), "Dark");
    click("Theme");
    // In the theme list, Up from Dark reaches the entry the test then expects to read Light.
    QTest::keyClick(&window(), Qt::Key_Up);
    QTest::keyClick(&window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(facade().theme(), QStringLiteral("Light"), kWait);
    // Chosen, not saved: the look stays.
    EXPECT_TRUE(shell::Theme::instance()->dark());
    click("Save settings");
    // Saving changes the look as soon as the click returns, before the worker answers; only the
    // status is waited for.
    EXPECT_FALSE(shell::Theme::instance()->dark());
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Settings saved"), kWait);
    EXPECT_EQ(stored().theme, "light");
}

TEST_F(SettingsPageTest, StartingWithTheSystemWritesTheEntryAndStartMinimizedFollows) {
    QQuickItem* minimized = check_box("Start minimized");
    ASSERT_NE(minimized, nullptr);
    // The box is disabled until the program starts with the system, so this click leaves the
    // choice off.
    EXPECT_FALSE(minimized->isEnabled());
    click("Start minimized");
    EXPECT_FALSE(facade().startMinimized());

    click("Start Easelry with Windows");
    EXPECT_TRUE(facade().startWithWindows());
    EXPECT_TRUE(minimized->isEnabled());
    click("Start minimized");
    EXPECT_TRUE(facade().startMinimized());
    save_and_wait();
    const std::string entry = read_file(autostart_ / "easelry.desktop");
    // The Exec line quotes the fixed path, and the flag follows it only while minimized is chosen.
    // The next save, with minimized off, rewrites the entry without the flag.
    EXPECT_NE(entry.find("Exec=\"/opt/Easelry/easelry\" --minimized"), std::string::npos) << entry;
    EXPECT_TRUE(stored().start_with_windows);
    EXPECT_TRUE(stored().start_minimized);

    click("Start minimized");
    save_and_wait();
    const std::string plain = read_file(autostart_ / "easelry.desktop");
    EXPECT_EQ(plain.find("--minimized"), std::string::npos) << plain;

    // Off again: the entry goes; the minimized choice is kept but cannot be changed.
    click("Start minimized");
    click("Start Easelry with Windows");
    EXPECT_FALSE(minimized->isEnabled());
    EXPECT_TRUE(facade().startMinimized());
    save_and_wait();
    // Saving with start-up off removes the entry file altogether.
    EXPECT_FALSE(fs::exists(autostart_ / "easelry.desktop"));
}

TEST_F(SettingsPageTest, TheFoldersAreShownAndOpenDataFolderOpensThePortableFolder) {
    const data::DataPaths paths = data::DataPaths::under(data_folder().path());
    EXPECT_EQ(facade().dataFolder().toStdString(), paths.data_dir.string());
    EXPECT_EQ(facade().collectionsFolder().toStdString(), paths.collections_dir.string());
    click("Open data folder");
    // The fake desktop records each folder it is asked to open; exactly one is expected.
    ASSERT_EQ(desktop().opened_folders.size(), 1u);
    EXPECT_EQ(desktop().opened_folders[0], paths.data_dir);
    click("Remove matte when displaying artwork");
    save_and_wait();
    // One click turns the option off, so the stored value reads false.
    EXPECT_FALSE(stored().no_matte_by_default);
}

}  // namespace
}  // namespace easelry::testing
