/*
 * Starts explorer.exe from the Windows directory with the folder as one quoted argument. The
 * system error is returned when the directory or the process cannot be had.
 */
#include "main/platform/shell_open.h"

#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace easelry::shell::desktop {

Status open_folder(const std::filesystem::path& folder) {
    wchar_t windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    // n >= MAX_PATH means the buffer was too small and holds no path.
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
    // Explorer runs on its own; both handles are closed so none is held.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return success();
}

}  // namespace easelry::shell::desktop
