#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/result.h"
#include "platform/startup_entry.h"

class QWindow;

// Everything the program asks of the desktop it runs on, in one place: the program's
// single instance, start-up entry, tray icon, update check and end request; the
// window's theme, title bar and coming forward; the file dialogs and the openers.
// SystemDesktop (system_desktop.h) is the real one; tests hand in their own.
namespace easelry::shell::desktop {

// One instance per user.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // True when another instance owns the pipe and has been asked to show its window:
    // this process then ends at once.
    virtual bool hand_over_to_running_instance() = 0;
    // Listens for later launches; `activate` may be called from any thread.
    virtual void listen(std::function<void()> activate) = 0;
    // Shut-down's first step: no later launch is answered from here on (also not by a
    // listen() after it), and one that comes now waits until this object is gone, then
    // starts as the first instance. May be called from any thread.
    virtual void stop_listening() = 0;
};

// The notification-area icon, on the UI thread. While it is on show it is the way
// back to a window that closing has hidden.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void set_visible(bool visible) = 0;
    // On show in a notification area that exists.
    virtual bool shown() const = 0;
};

// What the tray icon's click and menu do.
struct TrayActions {
    std::function<void()> show_window;
    std::function<void()> exit;
};

// A newer release: its version and download address.
using UpdateFound = std::function<void(QString version, QString url)>;

// Every call comes on the UI thread unless it says otherwise.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The single-instance pipe; nullptr when every launch runs on its own.
    virtual std::unique_ptr<SingleInstance> single_instance() = 0;
    // The program's start-up entry (Run value on Windows, XDG autostart elsewhere).
    virtual platform::StartupEntryState read_startup_entry() = 0;
    // Makes the entry match; start-up calls it, and so does the worker's settings save
    // from the worker's thread.
    virtual Status sync_startup_entry(bool enable, bool minimized) = 0;
    // nullptr when no tray icon can be made.
    virtual std::unique_ptr<TrayIcon> make_tray_icon(TrayActions actions) = 0;
    // A packaged (store) copy leaves updates to the store.
    virtual bool is_packaged_app() = 0;
    // Starts the update check; `found` may be called from any thread.
    virtual void start_update_check(UpdateFound found) = 0;
    // Watches for the system's request to end (termination.h): `at_once` runs on a
    // thread of the watch's own, `quit` then on the UI thread, while the returned
    // object lives; nullptr when nothing is watched.
    virtual std::unique_ptr<QObject> watch_termination(std::function<void()> at_once, std::function<void()> quit) = 0;

    // The desktop's app theme is dark; light whenever it cannot be read.
    virtual bool system_prefers_dark() = 0;
    // Colours the native title bar for the theme (Windows only).
    virtual void apply_title_bar_colours(QWindow& window, bool dark) = 0;
    // Moves the window to the current virtual desktop, restores and shows it, and
    // brings it forward; answers whether it is the foreground window now.
    virtual bool bring_forward(QWindow& window) = 0;

    // Several existing image files; empty when cancelled.
    virtual std::vector<std::filesystem::path> choose_image_files() = 0;
    // One existing folder; nothing when cancelled.
    virtual std::optional<std::filesystem::path> choose_folder() = 0;
    // Opens the download page in the browser: only an absolute https address.
    virtual Status open_download_page(const QString& url) = 0;
    // Shows a folder in the file manager.
    virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace easelry::shell::desktop
