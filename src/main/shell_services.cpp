#include "main/shell_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "main/platform/shell_open.h"
#include "main/status_reporting.h"

namespace easelry::shell {

ShellServices default_shell_services() {
    ShellServices services;
    services.choose_image_files = [] {
        std::vector<std::filesystem::path> files;
        for (const QString& name : QFileDialog::getOpenFileNames(nullptr, QString(), QString(),
                                                                 QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)")))
            files.push_back(qtext_path(name));
        return files;
    };
    services.choose_folder = []() -> std::optional<std::filesystem::path> {
        QString folder = QFileDialog::getExistingDirectory(nullptr);
        if (folder.isEmpty()) return std::nullopt;
        return qtext_path(folder);
    };
    services.shell_open = [](const QString& address) -> Status {
        QUrl url(address);
        // The address comes from the update server: only web pages are opened.
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
            return Error("The address is not a web address");
        if (!QDesktopServices::openUrl(url)) return Error("The desktop could not open the address");
        return success();
    };
    services.open_folder = [](const std::filesystem::path& folder) { return platform::open_folder(folder); };
    return services;
}

}  // namespace easelry::shell
