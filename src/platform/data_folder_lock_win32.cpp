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
// lock, but not for deleting: the file that holds the lock keeps its name. A link is
// opened as itself, never followed, and is no lock file, nor is a folder.
DataFolderLock::Try DataFolderLock::try_file(const fs::path& file, data::FileHandle& held, Error& error) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = windows_error(code);
        return code == ERROR_ACCESS_DENIED ? Try::Unusable : Try::Failed;
    }
    data::FileHandle opened(reinterpret_cast<std::intptr_t>(h));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        error = Error("it is not a file");
        return Try::Unusable;
    }
    OVERLAPPED at{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        held = std::move(opened);
        return Try::Taken;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION) return Try::Held;
    error = windows_error(code);
    return Try::Failed;
}

// A folder takes no byte-range lock: the open itself is the lock. It asks to add files
// and shares that with no one, so a second such open fails, while listing, watching,
// renaming and the program's own opens (which ask for no data access) go on.
DataFolderLock::Try DataFolderLock::try_folder(const fs::path& folder, data::FileHandle& held, Error& error) {
    HANDLE h = CreateFileW(folder.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) return Try::Held;
        error = windows_error(code);
        return Try::Failed;
    }
    held = data::FileHandle(reinterpret_cast<std::intptr_t>(h));
    return Try::Taken;
}

const bool DataFolderLock::kFolderBesideFile = false;

// Let go of at once: after a close the system frees the lock only when it gets to it.
// On the folder there is no range to unlock, and the close ends the lock.
void DataFolderLock::release() {
    if (file_.native() != -1) {
        OVERLAPPED at{};
        UnlockFileEx(reinterpret_cast<HANDLE>(file_.native()), 0, 1, 0, &at);
        (void)file_.close();
    }
    (void)folder_.close();
}

}  // namespace easelry::platform
