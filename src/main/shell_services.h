#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "common/result.h"

// What the handlers ask of the desktop: file and folder dialogs, opening addresses
// and folders, the tray icon and the theme. Each has a default built on Qt (or none
// until its part of the window exists); tests hand in their own.
namespace easelry::shell {

class WindowFacade;

struct ShellServices {
    // Several existing image files; empty when cancelled.
    std::function<std::vector<std::filesystem::path>()> choose_image_files;
    // One existing folder; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>()> choose_folder;
    // Opens an address with the desktop's handler.
    std::function<Status(const QString& address)> shell_open;
    // Shows a folder in the file manager.
    std::function<Status(const std::filesystem::path& folder)> open_folder;
    // The tray icon's visibility (it shows while the daily rotation is on).
    std::function<void(bool visible)> set_tray_visible;
    // Applies a theme choice ("system", "light", "dark") to the window.
    std::function<void(WindowFacade& window, const QString& theme)> apply_theme;
};

// The desktop's own dialogs and openers through Qt.
ShellServices default_shell_services();

}  // namespace easelry::shell
