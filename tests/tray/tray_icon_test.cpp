/*
 * Checks the tray's drawing (size, format and the colour at a few points) and the application's
 * tray icon: its tooltip, its three-entry menu, which clicks and menu entries emit show or exit
 * requests, and when the icon counts as shown. A global environment makes one QApplication before
 * any test and deletes it after the last one, because the tray icon, its menu and the image
 * colours are all Qt objects that need it.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "main/platform/tray_icon.h"

namespace {

using namespace easelry::shell::desktop;

// One application object for the program, on the offscreen platform unless told otherwise.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        // A value already set is kept, so the tests can run on a real display with a tray, where
        // the last test is not skipped.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so they are members that live as long as the
    // application does.
    int argc_ = 1;
    char name_[16] = "tray_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplication);

TEST(TrayImage, TheDrawingAt32PixelsInItsColours) {
    QImage image = render_tray_image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);

    struct Probe {
        const char* what;
        int x, y;
        QColor colour;
    };
    const Probe probes[] = {
        {"frame", 16, 2, QColor("#1769AA")},
        {"canvas", 8, 10, QColor("#F8FAFC")},
        {"sun", 20, 10, QColor("#F1B24A")},
        {"hill", 16, 18, QColor("#65A9E8")},
    };
    for (const Probe& p : probes) {
        QColor got = image.pixelColor(p.x, p.y);
        // Each channel may be off by up to 24 from the expected colour; alpha must be fully
        // opaque.
        EXPECT_NEAR(got.red(), p.colour.red(), 24) << p.what;
        EXPECT_NEAR(got.green(), p.colour.green(), 24) << p.what;
        EXPECT_NEAR(got.blue(), p.colour.blue(), 24) << p.what;
        EXPECT_EQ(got.alpha(), 255) << p.what;
    }
    // The rounded corner is see-through.
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
}

TEST(AppTrayIcon, TooltipMenuAndTheirRequests) {
    AppTrayIcon tray(render_tray_image(), false);
    EXPECT_EQ(tray.system_icon()->toolTip(), "Easelry");
    EXPECT_FALSE(tray.system_icon()->isVisible());
    EXPECT_FALSE(tray.shown());

    QList<QAction*> actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Show Easelry");
    EXPECT_EQ(actions[0]->objectName(), "show");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Exit");
    EXPECT_EQ(actions[2]->objectName(), "exit");

    int shows = 0;
    int exits = 0;
    QObject::connect(&tray, &AppTrayIcon::show_requested, [&] { ++shows; });
    QObject::connect(&tray, &AppTrayIcon::exit_requested, [&] { ++exits; });
    actions[0]->trigger();
    // Of these four activations, together with the menu's show entry, exactly two show requests
    // are expected, and none of them may ask to exit.
    emit tray.system_icon()->activated(QSystemTrayIcon::Trigger);
    emit tray.system_icon()->activated(QSystemTrayIcon::Context);
    emit tray.system_icon()->activated(QSystemTrayIcon::DoubleClick);
    emit tray.system_icon()->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(exits, 0);
    actions[2]->trigger();
    EXPECT_EQ(exits, 1);
}

TEST(TrayIcon, ShownOnlyWhileVisibleInATrayThatExists) {
    AppTrayIcon tray(render_tray_image(), true);
    EXPECT_TRUE(tray.system_icon()->isVisible());
    // Shown means seen: without a notification area closing must not hide the window.
    EXPECT_EQ(tray.shown(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.set_visible(false);
    EXPECT_FALSE(tray.system_icon()->isVisible());
    EXPECT_FALSE(tray.shown());
}

TEST(TrayIcon, TheIconAppearsWithRotationOnAndGoesWithItOff) {
    // Without a tray the icon can never be shown, so the visible-to-shown steps below could not
    // pass.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this display has no system tray (platform " << qPrintable(QApplication::platformName())
                     << "); the icon cannot be seen here";
    AppTrayIcon tray(render_tray_image(), false);
    EXPECT_FALSE(tray.shown());
    tray.set_visible(true);
    EXPECT_TRUE(tray.shown());
    tray.set_visible(false);
    EXPECT_FALSE(tray.shown());
}

}  // namespace
