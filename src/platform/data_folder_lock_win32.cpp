#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

#include "platform/data_folder_lock.h"

namespace easelry::platform {

namespace fs = std::filesystem;

namespace {

Error windows_error(DWORD code) { return os_error(std::error_code(static_cast<int>(code), std::system_category())); }

}  // namespace

// Shared for reading and writing, so that the next instance can open it to try the
// lock, but not for deleting: the file that holds the lock keeps its name.
Result<data::FileHandle> DataFolderLock::open_file(const fs::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return windows_error(GetLastError());
    return data::FileHandle(reinterpret_cast<std::intptr_t>(h));
}

DataFolderLock::Try DataFolderLock::try_lock(const data::FileHandle& file, Error& error) {
    OVERLAPPED at{};
    HANDLE h = reinterpret_cast<HANDLE>(file.native());
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return Try::Taken;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION) return Try::Held;
    error = windows_error(code);
    return Try::Failed;
}

// Let go of at once: after a close the system frees the lock only when it gets to it.
void DataFolderLock::release() {
    if (!held()) return;
    OVERLAPPED at{};
    UnlockFileEx(reinterpret_cast<HANDLE>(file_.native()), 0, 1, 0, &at);
    (void)file_.close();
}

}  // namespace easelry::platform
