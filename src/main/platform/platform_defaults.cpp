/*
 * Fills the platform hooks with the real pieces: a single-instance pipe that is claimed first and
 * served later, a start-up entry kept in the platform's default store, a tray icon drawn at run
 * time, the packaged-app test, the termination watch and the update check. Each hook wraps one
 * call into the platform, tray or update layer and turns its result into the Qt strings and
 * callbacks the shell takes.
 */
#include <QObject>

#include <mutex>

#include "data/log.h"
#include "main/platform/platform_hooks.h"
#include "main/platform/termination.h"
#include "main/platform/tray_icon.h"
#include "platform/instance_pipe.h"
#include "platform/packaged_app.h"
#include "platform/startup_entry.h"
#include "update/update_check.h"

namespace easelry::shell::desktop {

namespace {

// Holds the claimed pipe between hand-over and listen. mutex_ guards every member after the name,
// because stop_listening may come from the termination watch's thread.
class PipeInstance final : public SingleInstance {
public:
    explicit PipeInstance(std::string name) : name_(std::move(name)) {}

    bool hand_over_to_running_instance() override {
        platform::InstancePipeStart start = platform::claim_single_instance(name_);
        // go_on false means a running instance took this launch, so nothing is kept.
        if (!start.go_on) return true;
        std::lock_guard lock(mutex_);
        pipe_ = std::move(start.pipe);
        problem_ = std::move(start.problem);
        return false;
    }

    void listen(std::function<void()> activate) override {
        std::lock_guard lock(mutex_);
        // The log is open by now; the pipe's trouble could not be told earlier.
        if (!problem_.empty()) log::error(problem_);
        // With no pipe to serve, or after a stop, nothing is served; the problem has still been
        // logged above.
        if (!pipe_ || stopped_) return;
        // The server takes the pipe over. Emptying pipe_ makes stop_listening stop the server
        // instead of the pipe.
        server_.emplace(std::move(*pipe_), std::move(activate));
        pipe_.reset();
    }

    // The system's request to end calls this from the termination watch's thread while
    // the UI thread may be busy, and shut-down calls it again.
    void stop_listening() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        if (server_) server_->stop();
        // Not served yet: its queue would take launches that nobody answers.
        if (pipe_) pipe_->stop_answering();
    }

private:
    std::string name_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::optional<platform::InstancePipe> pipe_;
    std::optional<platform::PipeServer> server_;
    std::string problem_;
};

class SystemStartupEntry final : public StartupEntry {
public:
    platform::StartupEntryState read() override { return platform::read_startup_entry(*store_); }
    Status sync(bool enable, bool minimized) override {
        return platform::sync_startup_entry(*store_, enable, minimized);
    }

private:
    std::unique_ptr<platform::StartupEntryStore> store_ = platform::default_startup_entry_store();
};

}  // namespace

PlatformHooks default_platform_hooks() {
    PlatformHooks hooks;
    hooks.single_instance = [] { return make_pipe_instance(platform::instance_pipe_name()); };
    hooks.startup_entry = std::make_shared<SystemStartupEntry>();
    // Each connection uses the tray as its context, so the actions stop firing once the returned
    // icon is destroyed.
    hooks.make_tray_icon = [](TrayActions actions) -> std::unique_ptr<TrayIcon> {
        QImage image = render_tray_image();
        // A null image means no icon can be drawn, and the shell then runs without a tray.
        if (image.isNull()) return nullptr;
        auto tray = std::make_unique<AppTrayIcon>(image, false);
        QObject::connect(tray.get(), &AppTrayIcon::show_requested, tray.get(), std::move(actions.show_window));
        QObject::connect(tray.get(), &AppTrayIcon::exit_requested, tray.get(), std::move(actions.exit));
        return tray;
    };
    hooks.is_packaged_app = platform::is_packaged_app;
    hooks.watch_termination = watch_termination_requests;
    hooks.start_update_check = [](std::function<void(QString version, QString url)> found) {
        update::start_update_checks(update::default_update_server(),
                                    [found = std::move(found)](const update::Release& r) {
                                        found(QString::fromStdString(r.version), QString::fromStdString(r.url));
                                    });
    };
    return hooks;
}

std::unique_ptr<SingleInstance> make_pipe_instance(std::string name) {
    return std::make_unique<PipeInstance>(std::move(name));
}

}  // namespace easelry::shell::desktop
