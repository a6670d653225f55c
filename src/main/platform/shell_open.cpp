/*
 * Checks the update server's address before the browser sees it. A refused address is quoted only
 * up to its first 120 characters. StrictMode parsing makes a malformed address invalid instead of
 * repairing it.
 */
#include "main/platform/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

#include <fmt/format.h>

#include "update/release.h"

namespace easelry::shell::desktop {

Status open_download_page(const QString& url) {
    const std::string text = url.toStdString();
    if (!update::is_openable_download_url(text))
        return Error(fmt::format("the address is not an absolute https address with a host: {}", text.substr(0, 120)));
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode))) return Error("the desktop could not open the address");
    return success();
}

}  // namespace easelry::shell::desktop
