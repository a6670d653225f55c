/*
 * Implements the parts of SystemDesktop that are the same on every system, forwarding to the
 * platform, tray, update and shell-open layers and to Qt's file dialogs. The single-instance pipe
 * is used in three steps. hand_over_to_running_instance claims the pipe. listen turns it into a
 * server once the log is open. stop_listening may cut in at any time from any thread. The start-up
 * store is made once in the constructor and shared by read and sync.
 */
#include "main/platform/system_desktop.h"

#include <QFileDialog>
#include <QWindow>

#include <mutex>

#include "data/log.h"
#include "main/platform/shell_open.h"
#include "main/platform/termination.h"
#include "main/platform/tray_icon.h"
#include "main/qt_text.h"
#include "platform/instance_pipe.h"
#include "platform/packaged_app.h"
#include "platform/startup_entry.h"
#include "update/update_check.h"

namespace easelry::shell::desktop {

namespace {

// mutex_ guards pipe_, server_, problem_ and stopped_, because stop_listening may run on the
// termination watch's thread while the UI thread is in listen.
class PipeInstance final : public SingleInstance {
public:
    explicit PipeInstance(std::string name) : name_(std::move(name)) {}

    bool hand_over_to_running_instance() override {
        platform::InstancePipeStart start = platform::claim_single_instance(name_);
        // Another instance took the launch: nothing is kept and the caller ends.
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
        // After a stop, listen only logs, so a late listen cannot start serving again.
        if (!pipe_ || stopped_) return;
        // The server now owns the pipe. Emptying pipe_ makes stop_listening stop the server rather
        // than the pipe.
        server_.emplace(std::move(*pipe_), std::move(activate));
        pipe_.reset();
    }

    // The system's request to end calls this from the termination watch's thread while
    // the UI thread may be busy, and shut-down calls it again.
    void stop_listening() override {
        std::lock_guard lock(mutex_);
        // Set first, so that any listen after this call finds it and serves nothing.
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

}  // namespace

// The one store behind both read_startup_entry and sync_startup_entry, kept for the object's whole
// life.
SystemDesktop::SystemDesktop() : startup_store_(platform::default_startup_entry_store()) {}

SystemDesktop::~SystemDesktop() = default;

std::unique_ptr<SingleInstance> SystemDesktop::single_instance() {
    return make_pipe_instance(platform::instance_pipe_name());
}

platform::StartupEntryState SystemDesktop::read_startup_entry() {
    return platform::read_startup_entry(*startup_store_);
}

Status SystemDesktop::sync_startup_entry(bool enable, bool minimized) {
    return platform::sync_startup_entry(*startup_store_, enable, minimized);
}

std::unique_ptr<TrayIcon> SystemDesktop::make_tray_icon(TrayActions actions) {
    QImage image = render_tray_image();
    if (image.isNull()) return nullptr;
    // Connections with the tray as context end with the icon, so the shell's actions cannot fire
    // after it is destroyed.
    auto tray = std::make_unique<AppTrayIcon>(image, false);
    QObject::connect(tray.get(), &AppTrayIcon::show_requested, tray.get(), std::move(actions.show_window));
    QObject::connect(tray.get(), &AppTrayIcon::exit_requested, tray.get(), std::move(actions.exit));
    return tray;
}

bool SystemDesktop::is_packaged_app() { return platform::is_packaged_app(); }

void SystemDesktop::start_update_check(UpdateFound found) {
    update::start_update_checks(update::default_update_server(), [found = std::move(found)](const update::Release& r) {
        found(QString::fromStdString(r.version), QString::fromStdString(r.url));
    });
}

std::unique_ptr<QObject> SystemDesktop::watch_termination(std::function<void()> at_once, std::function<void()> quit) {
    return watch_termination_requests(std::move(at_once), std::move(quit));
}

std::vector<std::filesystem::path> SystemDesktop::choose_image_files() {
    std::vector<std::filesystem::path> files;
    // Cancelling yields an empty list. Each chosen name goes through qtext_path into a filesystem
    // path.
    for (const QString& name : QFileDialog::getOpenFileNames(nullptr, QString(), QString(),
                                                             QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)")))
        files.push_back(qtext_path(name));
    return files;
}

std::optional<std::filesystem::path> SystemDesktop::choose_folder() {
    QString folder = QFileDialog::getExistingDirectory(nullptr);
    // An empty name is how the dialog reports a cancel.
    if (folder.isEmpty()) return std::nullopt;
    return qtext_path(folder);
}

// The address comes from the update server: only an absolute https address is opened.
Status SystemDesktop::open_download_page(const QString& url) { return desktop::open_download_page(url); }

Status SystemDesktop::open_folder(const std::filesystem::path& folder) { return desktop::open_folder(folder); }

bool raise_with_qt(QWindow& window) {
    // Only the minimized bit is cleared: Minimized|Maximized becomes Maximized, so a maximized
    // window comes back maximized.
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
    return true;
}

std::unique_ptr<SingleInstance> make_pipe_instance(std::string name) {
    return std::make_unique<PipeInstance>(std::move(name));
}

}  // namespace easelry::shell::desktop
