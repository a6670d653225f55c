/*
 * Shows a folder by turning its path into a file URL and handing that to the desktop's handler of
 * local folders.
 */
#include "main/platform/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

#include "common/utf8.h"

namespace easelry::shell::desktop {

Status open_folder(const std::filesystem::path& folder) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path_text(folder)));
    if (!QDesktopServices::openUrl(url)) return Error("no program opens folders on this desktop");
    return success();
}

}  // namespace easelry::shell::desktop
