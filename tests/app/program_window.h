#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include "fake_tv/art_server.h"
#include "main/startup.h"
#include "main/window/window_facade.h"
#include "support/fake_desktop.h"

// The whole program in this process, with no test framework: the real shell and
// worker started on a data folder of the caller's, the window shown offscreen at
// 1180 x 760, controls found by their Accessible.name and used with QTest at their
// centres. The tests' WindowTest and the window benchmark both drive it.
namespace easelry::testing {

class ProgramWindow {
public:
    ~ProgramWindow() { shut_down(); }

    // Options for a program folder of the caller's: no television saved, the fake
    // desktop of desktop(), error boxes kept in boxes().
    shell::ShellOptions options(const std::filesystem::path& program_folder,
                                const std::filesystem::path& local_app_data);
    // Starts the shell and shows the window; an empty text once it is exposed, else
    // what failed. `on_window` sees the window before its first frame.
    std::string start(shell::ShellOptions options, int wait_ms,
                      const std::function<void(QQuickWindow&)>& on_window = {});
    void shut_down();

    shell::WindowFacade& facade() { return shell_->window(); }
    shell::Shell& shell() { return *shell_; }
    QQuickWindow& window() { return *window_; }
    // The same for every start of this object, as the system is.
    FakeDesktop& desktop() { return *desktop_; }
    const std::vector<std::pair<QString, QString>>& boxes() const { return *boxes_; }

    // The visible item whose Accessible.name is `name`, or null.
    QQuickItem* find(const QString& name) const;
    // The centre of that item in window coordinates (nothing when it is missing).
    std::optional<QPoint> centre(const QString& name) const;
    // Clicks the control where it has come to rest; false when it is missing.
    bool click(const QString& name, int wait_ms);
    void show_page(shell::Pages::Page page);

private:
    std::shared_ptr<std::vector<std::pair<QString, QString>>> boxes_ =
        std::make_shared<std::vector<std::pair<QString, QString>>>();
    std::shared_ptr<FakeDesktop> desktop_ = std::make_shared<FakeDesktop>();
    std::unique_ptr<shell::Shell> shell_;
    QQuickWindow* window_ = nullptr;
};

// For main(), before the application is made: per-user files kept under `home`, and
// the offscreen platform unless another is named.
void use_offscreen_platform(const std::filesystem::path& home);

// Points the shell's worker at a fake television: its Art port, and a closed REST port
// on the same address for the device summary's probe.
void point_at(shell::ShellOptions& options, std::uint16_t art_port);
inline void point_at(shell::ShellOptions& options, const fake_tv::ArtServer& tv) { point_at(options, tv.port()); }

}  // namespace easelry::testing
