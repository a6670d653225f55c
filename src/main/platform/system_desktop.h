#pragma once

#include <memory>
#include <string>

#include "main/platform/desktop.h"

// The desktop the program runs on. The window's three calls differ per system
// (system_desktop_posix.cpp, system_desktop_win32.cpp); the rest is the platform layer's
// and Qt's own on both.
namespace easelry::shell::desktop {

class SystemDesktop final : public Desktop {
public:
    SystemDesktop();
    ~SystemDesktop() override;

    std::unique_ptr<SingleInstance> single_instance() override;
    platform::StartupEntryState read_startup_entry() override;
    Status sync_startup_entry(bool enable, bool minimized) override;
    std::unique_ptr<TrayIcon> make_tray_icon(TrayActions actions) override;
    bool is_packaged_app() override;
    void start_update_check(UpdateFound found) override;
    std::unique_ptr<QObject> watch_termination(std::function<void()> at_once, std::function<void()> quit) override;

    bool system_prefers_dark() override;
    void apply_title_bar_colours(QWindow& window, bool dark) override;
    bool bring_forward(QWindow& window) override;

    std::vector<std::filesystem::path> choose_image_files() override;
    std::optional<std::filesystem::path> choose_folder() override;
    Status open_download_page(const QString& url) override;
    Status open_folder(const std::filesystem::path& folder) override;

private:
    std::unique_ptr<platform::StartupEntryStore> startup_store_;
};

// The real single-instance pipe under `name` (platform/instance_pipe.h).
std::unique_ptr<SingleInstance> make_pipe_instance(std::string name);

// Qt's own restore, show, raise and activate, which is all a desktop without virtual
// desktops or foreground rules needs; always answers true.
bool raise_with_qt(QWindow& window);

}  // namespace easelry::shell::desktop
