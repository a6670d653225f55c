/*
 * Supplies the window's three calls on non-Windows systems. The theme is read from the freedesktop
 * settings portal on the session bus. The title bar is left alone, and bringing forward is
 * raise_with_qt.
 */
#ifndef _WIN32

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QWindow>

#include "main/platform/system_desktop.h"

namespace easelry::shell::desktop {

// The freedesktop appearance setting: 1 means the user prefers dark.
bool SystemDesktop::system_prefers_dark() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Waits up to 500 ms on the calling thread. A missing bus, an error reply or an empty answer
    // all mean light.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 500);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
    // The value comes wrapped in one or two variants.
    QVariant value = answer.arguments().first();
    // Strips at most two QDBusVariant layers; a value that does not convert to a number then
    // counts as light.
    for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i) value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok && scheme == 1;
}

void SystemDesktop::apply_title_bar_colours(QWindow&, bool) {}

bool SystemDesktop::bring_forward(QWindow& window) { return raise_with_qt(window); }

}  // namespace easelry::shell::desktop

#endif
