/*
 * Builds the default ShellServices from Qt file dialogs and the desktop openers; set_tray_visible
 * and apply_theme are left empty here.
 */
#include "main/shell_services.h"

#include <QFileDialog>

#include "main/platform/shell_open.h"
#include "main/qt_text.h"

namespace easelry::shell {

ShellServices default_shell_services() {
    ShellServices services;
    services.choose_image_files = [] {
        std::vector<std::filesystem::path> files;
        // A cancelled dialog gives no names, so the list comes back empty; each name becomes a
        // path through qtext_path.
        for (const QString& name : QFileDialog::getOpenFileNames(nullptr, QString(), QString(),
                                                                 QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)")))
            files.push_back(qtext_path(name));
        return files;
    };
    services.choose_folder = []() -> std::optional<std::filesystem::path> {
        QString folder = QFileDialog::getExistingDirectory(nullptr);
        // Cancelling gives an empty string, which becomes nothing.
        if (folder.isEmpty()) return std::nullopt;
        return qtext_path(folder);
    };
    // The address comes from the update server: only an absolute https address is opened.
    services.shell_open = desktop::open_download_page;
    services.open_folder = [](const std::filesystem::path& folder) { return desktop::open_folder(folder); };
    return services;
}

}  // namespace easelry::shell
