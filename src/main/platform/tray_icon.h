#pragma once

#include <memory>

#include <QImage>
#include <QObject>

#include "main/platform/desktop.h"

class QMenu;
class QSystemTrayIcon;

// The notification-area icon: shown while artwork rotation is on, it is the way back
// to a window that closing has hidden. Everything here runs on the UI thread.
namespace easelry::shell::desktop {

class AppTrayIcon : public QObject, public TrayIcon {
    Q_OBJECT

public:
    // The icon with the tooltip "Easelry" and the menu "Show Easelry", a separator,
    // "Exit"; `visible` as the loaded settings' rotation.
    AppTrayIcon(const QImage& image, bool visible, QObject* parent = nullptr);
    ~AppTrayIcon() override;

    void set_visible(bool visible) override;
    bool shown() const override;

    QSystemTrayIcon* system_icon() const { return icon_.get(); }
    QMenu* menu() const { return menu_.get(); }

signals:
    // A left click on the icon, or "Show Easelry".
    void show_requested();
    // "Exit": the event loop should end.
    void exit_requested();

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

// The icon's drawing rendered at 256 x 256 and scaled to 32 x 32 with a Lanczos-3
// filter, as 8-bit RGBA; a null image when the drawing cannot be rendered.
QImage render_tray_image();

}  // namespace easelry::shell::desktop
