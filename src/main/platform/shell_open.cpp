#include "main/platform/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

#include <fmt/format.h>

#include "common/utf8.h"
#include "main/update/release.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace easelry::shell::platform {

Status open_folder(const std::filesystem::path& folder) {
#ifdef _WIN32
    wchar_t windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return os_error(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    std::wstring explorer = std::wstring(windows, n) + L"\\explorer.exe";
    std::wstring target = folder.native();
    while (target.size() > 3 && (target.back() == L'\\' || target.back() == L'/')) target.pop_back();
    std::wstring command = L"\"" + explorer + L"\" \"" + target + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return os_error(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return success();
#else
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path_text(folder)));
    if (!QDesktopServices::openUrl(url)) return Error("no program opens folders on this desktop");
    return success();
#endif
}

Status open_download_page(const QString& url) {
    const std::string text = url.toStdString();
    if (!update::is_openable_download_url(text))
        return Error(fmt::format("the address is not an absolute https address with a host: {}", text.substr(0, 120)));
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode))) return Error("the desktop could not open the address");
    return success();
}

}  // namespace easelry::shell::platform
