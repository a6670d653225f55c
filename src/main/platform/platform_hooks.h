#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "main/platform/tray_presence.h"
#include "platform/startup_entry.h"

// The seams of start-up that the platform layer fills: the single-instance pipe, the
// start-up entry, the tray icon and the update check. The defaults do nothing, so the
// program (and every test) runs without them.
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

// The program's start-up entry (Run value on Windows, XDG autostart elsewhere).
class StartupEntry {
public:
    virtual ~StartupEntry() = default;
    virtual platform::StartupEntryState read() = 0;
    // Makes the entry match; called by start-up and by the worker's settings save.
    virtual Status sync(bool enable, bool minimized) = 0;
};

// Also answers whether it is on show, which decides what closing the window does.
class TrayIcon : public TrayPresence {
public:
    virtual void set_visible(bool visible) = 0;
};

struct TrayActions {
    std::function<void()> show_window;
    std::function<void()> exit;
};

struct PlatformHooks {
    std::function<std::unique_ptr<SingleInstance>()> single_instance;
    std::shared_ptr<StartupEntry> startup_entry;
    // Builds the tray icon (nullptr when none can be made). Called on the UI thread.
    std::function<std::unique_ptr<TrayIcon>(TrayActions actions)> make_tray_icon;
    // A packaged (store) copy leaves updates to the store.
    std::function<bool()> is_packaged_app;
    // Starts the update check; `found(version, url)` may be called from any thread.
    std::function<void(std::function<void(QString version, QString url)> found)> start_update_check;
    // Watches for the system's request to end (platform/termination.h): `at_once` runs
    // on a thread of the watch's own, `quit` then on the UI thread, while the returned
    // object lives.
    std::function<std::unique_ptr<QObject>(std::function<void()> at_once, std::function<void()> quit)> watch_termination;
};

// The real pipe, start-up entry, tray icon, packaged-app check and update check.
PlatformHooks default_platform_hooks();

// The real single-instance pipe under `name` (platform/instance_pipe.h).
std::unique_ptr<SingleInstance> make_pipe_instance(std::string name);

}  // namespace easelry::shell::desktop
