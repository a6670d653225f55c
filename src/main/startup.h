#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/result.h"
#include "data/data_paths.h"
#include "main/handlers/handler_env.h"
#include "main/panic.h"
#include "main/platform/desktop.h"
#include "main/window/window_facade.h"
#include "platform/data_folder_lock.h"
#include "worker/worker.h"

class QQmlApplicationEngine;
class QQuickWindow;

namespace easelry::shell {
class LocalThumbnailProvider;
class TvThumbnailProvider;
}  // namespace easelry::shell

// The program from start-up to shut-down, as an object: the data folder, the log,
// the settings, the window, the worker and the timers, each with the options a test
// needs to point it elsewhere. run_app is a thin wrapper around it.
namespace easelry::shell {

// Shut-down waits at most this long for the running job to stop between items.
inline constexpr std::chrono::milliseconds kShutdownWait{5000};
// Start-up waits at most this long for another instance on the data folder to end.
inline constexpr std::chrono::milliseconds kDataFolderWait{5000};

struct ShellOptions {
    // The folder that holds "data"; empty: the folder of the executable.
    std::filesystem::path program_folder;
    // Where the earlier program kept its settings; nothing: LOCALAPPDATA.
    std::optional<std::filesystem::path> local_app_data;
    QStringList arguments;
    // The worker's clock, network targets and waits (the television's ports, discovery).
    worker::WorkerOptions worker;
    // Start-up error boxes and the panic box.
    ErrorBox error_box;
    // The desktop's services (the real one: desktop::SystemDesktop). Required.
    std::shared_ptr<desktop::Desktop> desktop;
    // False: no QML window is loaded (the facade alone, for tests of the shell).
    bool load_window = true;
    std::chrono::milliseconds legacy_import_delay{600};
    std::chrono::milliseconds shutdown_wait = kShutdownWait;
    std::chrono::milliseconds data_folder_wait = kDataFolderWait;
};

class Shell : public QObject {
public:
    explicit Shell(ShellOptions options);
    ~Shell() override;

    enum class Started { Running, Ended };
    // The start-up steps. Ended: another instance took over, or the data folder is
    // unusable (after its error box); nothing more to run. An error: no desktop was
    // given, or the window could not be made.
    Result<Started> start();
    // The event loop, then shut-down. The exit status of the program.
    int run();
    // Saves the placement, closes the worker's queue, asks a running batch to stop
    // and waits (bounded) for the worker to end. Safe to call twice.
    void shut_down();

    WindowFacade& window() { return *window_; }
    const HandlerEnv& env() const { return env_; }
    QQuickWindow* quick_window() const;

private:
    // The steps of start(), in their order.
    enum class Claim { Ours, HandedOver };
    Claim claim_instance();
    // False: the data folder is unusable or another instance uses it (its box has been shown).
    bool open_data_folder();
    data::Settings load_settings();
    void make_window(const data::Settings& settings);
    Status load_qml();
    void connect_desktop(const data::Settings& settings);
    Status start_worker();
    void wire_window(const data::Settings& settings);
    void queue_first_commands(const data::Settings& settings);
    void arm_timers(const data::Settings& settings);

    void set_window_properties(const data::Settings& settings);
    // The tray icon and the theme as settings say.
    void follow_settings(const data::Settings& settings);
    void quit();
    // Shows, restores and raises the window on the current desktop (tray, second launch).
    void show_window();
    void save_placement();

    ShellOptions options_;
    std::unique_ptr<WindowFacade> window_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    // The engine's image providers, closed at shut-down before the engine goes.
    TvThumbnailProvider* tv_thumbnails_ = nullptr;
    LocalThumbnailProvider* local_thumbnails_ = nullptr;
    std::shared_ptr<EventGate> gate_;
    // Waited for at shut-down, after the worker.
    std::shared_ptr<BackgroundWork> background_;
    HandlerEnv env_;
    // The window's signals and the dialog's answers reach their handlers while it lives.
    std::unique_ptr<QObject> handler_context_;
    std::shared_ptr<worker::WorkerExit> worker_exit_;
    std::unique_ptr<desktop::SingleInstance> instance_;
    // Held from start-up until nothing of this process writes the data folder any more.
    platform::DataFolderLock data_lock_;
    std::unique_ptr<desktop::TrayIcon> tray_;
    std::unique_ptr<QObject> termination_watch_;
    bool started_ = false;
    bool shut_down_ = false;
};

// Start-up of the real program with the platform's defaults.
int run_app(int argc, char** argv);

}  // namespace easelry::shell
