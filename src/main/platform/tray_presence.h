#pragma once

// Whether the program shows a visible tray icon right now. Closing the window hides
// it into the tray only while one exists; the tray answers.
namespace easelry::shell::desktop {

class TrayPresence {
public:
    virtual ~TrayPresence() = default;
    virtual bool tray_icon_visible() const = 0;
};

}  // namespace easelry::shell::desktop
