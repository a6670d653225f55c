#pragma once

#include <memory>

class QWindow;

// What the window needs of the desktop it runs on: the app theme, the title bar's
// colours, and bringing the window to the current virtual desktop and forward.
// Windows asks the registry, DWM and the virtual-desktop service; elsewhere the
// desktop's colour-scheme setting is read and the rest is Qt's own.
namespace easelry::shell::desktop {

class Desktop {
public:
    virtual ~Desktop() = default;

    // The desktop's app theme is dark; light whenever it cannot be read.
    virtual bool system_prefers_dark() = 0;
    // Colours the native title bar for the theme (Windows only).
    virtual void apply_title_bar_colours(QWindow& window, bool dark) = 0;
    // Moves the window to the current virtual desktop, restores and shows it, and
    // brings it forward; answers whether it is the foreground window now.
    virtual bool bring_forward(QWindow& window) = 0;
};

std::unique_ptr<Desktop> make_desktop();

}  // namespace easelry::shell::desktop
