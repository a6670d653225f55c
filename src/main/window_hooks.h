#pragma once

#include <functional>
#include <string_view>

#include "common/result.h"
#include "data/settings.h"

class QWindow;
class QObject;

// The main window's theme, close request and showing, on the UI thread.
namespace easelry::shell {

class Theme;
namespace desktop {
class Desktop;
class TrayIcon;
}  // namespace desktop

// "light" and "dark" (exactly) choose; anything else follows the desktop.
bool theme_is_dark(std::string_view theme, desktop::Desktop& desktop);

// Sets Theme.dark (the ready-made controls follow it) and the title bar's colours.
void apply_theme(std::string_view theme, Theme& target, QWindow* window, desktop::Desktop& desktop);

// Start-up puts the saved placement on at the first show and again this long after it.
inline constexpr int kPlacementAgainMs = 20;

struct CloseHooks {
    // Saves the window placement; runs first on every close.
    std::function<void()> save_placement;
    // The daily rotation is on, so the program means to stay in the tray.
    std::function<bool()> stay_in_tray;
    // Ends the event loop.
    std::function<void()> quit;
    // Answers whether a tray icon is on show; none means there is no tray.
    const desktop::TrayIcon* tray = nullptr;
};

// What a close does: hide into the tray only while the program stays in the tray and
// a visible tray icon exists to bring the window back; otherwise quit.
enum class CloseAnswer { Hide, Quit };
CloseAnswer answer_close(const CloseHooks& hooks);

// Takes over the window's close requests: each saves the placement, then hides the
// window or quits as answer_close() says. Returns the filter (owned by the window).
QObject* install_close_handler(QWindow& window, CloseHooks hooks);

// Before the QML engine exists: the embedded fonts (IBM Plex Sans 16 px as the
// default), and the ready-made controls' style and the software renderer, which are
// set once per process.
Status prepare_application_look();

// Start-up's part of the window: the theme from the settings, the close handler,
// then showing it with the stored placement (again 20 ms later, when the platform
// has settled the frame).
void open_main_window(QWindow& window, const data::Settings& settings, desktop::Desktop& desktop, CloseHooks hooks);

// Shows the window on the current desktop, restored and in front, with the title
// bar's colours; logs when the system refused the foreground.
void show_main_window(QWindow& window, desktop::Desktop& desktop, bool dark);

}  // namespace easelry::shell
