#include <QSignalSpy>
#include <QTest>

#include "app/window_fixture.h"
#include "main/platform/tray_presence.h"
#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window_hooks.h"

namespace easelry::testing {
namespace {

class WindowAppTest : public WindowTest {};

TEST_F(WindowAppTest, RailSwitchesPagesAfterTheFade) {
    int refreshes = 0;
    facade().callbacks().refresh_tv_art = [&] { ++refreshes; };
    click("TV Art");
    EXPECT_EQ(facade().currentPage(), 2);
    EXPECT_EQ(refreshes, 1);
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().pageTransition(), kWait);
    click("TV Art");
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(facade().pageTransition());
}

TEST_F(WindowAppTest, StartsWithTheTvPageAndNoBox) {
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(facade().appVersion(), "0.15.1");
    // Without a saved television start-up asks for one, then the library rescan it queued
    // takes the status line; which of the two is showing now depends on the worker.
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Collections are up to date"), kWait);
    EXPECT_FALSE(facade().tvConnected());
    EXPECT_EQ(facade().shownPage(), 0);
    EXPECT_NE(find("TV"), nullptr);
}

TEST_F(WindowAppTest, DialogAnswersOnceWithTheDialogClosed) {
    shell::DialogState& dialog = *facade().dialog();
    QStringList answers;
    dialog.handlers().confirm = [&] {
        dialog.setOpen(false);
        answers << "confirm";
    };
    dialog.handlers().cancel = [&] {
        dialog.setOpen(false);
        answers << "cancel";
    };
    dialog.setTitle("Mirror the collections?");
    dialog.setConfirmLabel("Mirror");
    dialog.setOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(find("Mirror") != nullptr, kWait);
    click("Mirror");
    EXPECT_EQ(answers, QStringList{"confirm"});
    QTRY_VERIFY_WITH_TIMEOUT(find("Mirror") == nullptr, kWait);

    dialog.setOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(find("Cancel") != nullptr, kWait);
    click("Cancel");
    EXPECT_EQ(answers, (QStringList{"confirm", "cancel"}));
}

TEST_F(WindowAppTest, TheScrimTakesTheHoverFromTheRail) {
    facade().dialog()->setOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(find("Confirm") != nullptr, kWait);
    QQuickItem* entry = find("Settings");
    ASSERT_NE(entry, nullptr);
    hover("Settings");
    QTest::qWait(50);
    EXPECT_FALSE(entry->property("hovered").toBool());
    facade().dialog()->setOpen(false);
    move_pointer({600, 700});
    hover("Settings");
    QTRY_VERIFY_WITH_TIMEOUT(entry->property("hovered").toBool(), kWait);
}

class Tray : public shell::platform::TrayPresence {
public:
    bool visible = false;
    bool tray_icon_visible() const override { return visible; }
};

TEST_F(WindowAppTest, CloseHidesOnlyIntoAVisibleTray) {
    Tray tray;
    int saves = 0;
    int quits = 0;
    bool stay = true;
    shell::CloseHooks hooks;
    hooks.save_placement = [&] { ++saves; };
    hooks.stay_in_tray = [&] { return stay; };
    hooks.quit = [&] { ++quits; };
    hooks.tray = &tray;
    shell::install_close_handler(window(), hooks);

    window().close();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(quits, 1) << "no visible tray icon: quit";
    EXPECT_TRUE(window().isVisible());

    tray.visible = true;
    window().close();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window().isVisible()) << "hidden into the tray";
}

}  // namespace
}  // namespace easelry::testing
