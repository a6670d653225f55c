#pragma once

#include <QString>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "main/platform/desktop.h"
#include "main/platform/system_desktop.h"
#include "main/platform/termination.h"
#include "platform/startup_entry.h"

// The desktop of the tests. Nothing reaches the system unless a test asks for it: no
// pipe, no tray icon, no watch and no update check; the start-up entry lives in
// memory; dialogs answer what the test set and openers record what they were asked.
// The window is shown and raised with Qt's own calls, as on a desktop without rules.
namespace easelry::testing {

// A tray icon in a notification area that exists or not.
class FakeTray final : public shell::desktop::TrayIcon {
public:
    explicit FakeTray(bool area_exists = true) : area_exists_(area_exists) {}
    void set_visible(bool visible) override { visible_ = visible; }
    bool shown() const override { return area_exists_ && visible_; }

private:
    bool area_exists_;
    bool visible_ = false;
};

class FakeDesktop : public shell::desktop::Desktop {
public:
    // Start-up.
    std::function<std::unique_ptr<shell::desktop::SingleInstance>()> make_instance;
    // When set, the start-up entry goes through this store as the system's does.
    std::shared_ptr<platform::StartupEntryStore> startup_store;
    // Nothing: no tray icon can be made; else one in a notification area that exists
    // (true) or not (false).
    std::optional<bool> tray_area;
    bool packaged = false;
    std::function<void(shell::desktop::UpdateFound)> update_check;
    // The system's own watch for the request to end.
    bool watch_termination_requests = false;

    // The window.
    bool dark = false;
    bool foreground = true;
    int title_bars = 0;

    // Dialogs and openers.
    std::vector<std::filesystem::path> image_files;
    std::optional<std::filesystem::path> folder;
    Status open_result = success();
    std::vector<QString> opened_pages;
    std::vector<std::filesystem::path> opened_folders;

    // The entry as the last read or sync left it (in memory only).
    platform::StartupEntryState startup_entry() const {
        std::lock_guard lock(mutex_);
        return entry_;
    }
    void set_startup_entry(platform::StartupEntryState state) {
        std::lock_guard lock(mutex_);
        entry_ = state;
    }

    std::unique_ptr<shell::desktop::SingleInstance> single_instance() override {
        return make_instance ? make_instance() : nullptr;
    }
    platform::StartupEntryState read_startup_entry() override {
        if (startup_store) return platform::read_startup_entry(*startup_store);
        return startup_entry();
    }
    // From the worker's thread too.
    Status sync_startup_entry(bool enable, bool minimized) override {
        if (startup_store) return platform::sync_startup_entry(*startup_store, enable, minimized);
        set_startup_entry({enable, enable && minimized});
        return success();
    }
    std::unique_ptr<shell::desktop::TrayIcon> make_tray_icon(shell::desktop::TrayActions) override {
        if (!tray_area) return nullptr;
        return std::make_unique<FakeTray>(*tray_area);
    }
    bool is_packaged_app() override { return packaged; }
    void start_update_check(shell::desktop::UpdateFound found) override {
        if (update_check) update_check(std::move(found));
    }
    std::unique_ptr<QObject> watch_termination(std::function<void()> at_once, std::function<void()> quit) override {
        if (!watch_termination_requests) return nullptr;
        return shell::desktop::watch_termination_requests(std::move(at_once), std::move(quit));
    }

    bool system_prefers_dark() override { return dark; }
    void apply_title_bar_colours(QWindow&, bool) override { ++title_bars; }
    bool bring_forward(QWindow& window) override {
        shell::desktop::raise_with_qt(window);
        return foreground;
    }

    std::vector<std::filesystem::path> choose_image_files() override { return image_files; }
    std::optional<std::filesystem::path> choose_folder() override { return folder; }
    Status open_download_page(const QString& url) override {
        opened_pages.push_back(url);
        return open_result;
    }
    Status open_folder(const std::filesystem::path& shown) override {
        opened_folders.push_back(shown);
        return open_result;
    }

private:
    mutable std::mutex mutex_;
    platform::StartupEntryState entry_;
};

}  // namespace easelry::testing
