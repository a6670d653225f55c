/*
 * Used on systems other than Windows. The desktop's theme comes from the freedesktop settings
 * portal over the session bus. A window is brought forward with Qt's own calls, and the title bar
 * is left to the system. make_desktop hands out a LinuxDesktop as the program's Desktop.
 */
#ifndef _WIN32

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QWindow>

#include "main/platform/desktop.h"

namespace easelry::shell::desktop {

namespace {

// The freedesktop appearance setting: 1 means the user prefers dark.
bool portal_prefers_dark() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the caller for at most 500 ms. No connection, an error reply or an empty answer all
    // count as light.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 500);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
    // The value comes wrapped in one or two variants.
    QVariant value = answer.arguments().first();
    // Each pass strips one QDBusVariant layer, at most two, before the number is read.
    for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i) value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok && scheme == 1;
}

class LinuxDesktop final : public Desktop {
public:
    bool system_prefers_dark() override { return portal_prefers_dark(); }
    void apply_title_bar_colours(QWindow&, bool) override {}
    bool bring_forward(QWindow& window) override {
        // Only the minimized bit is cleared, so a maximized window comes back maximized. It
        // answers true without checking the foreground.
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.requestActivate();
        return true;
    }
};

}  // namespace

std::unique_ptr<Desktop> make_desktop() { return std::make_unique<LinuxDesktop>(); }

}  // namespace easelry::shell::desktop

#endif
