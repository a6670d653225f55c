#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "data/platform/file_metadata.h"

namespace easelry::data {

namespace {
Error last_error(DWORD code) { return os_error(std::error_code(static_cast<int>(code), std::system_category())); }
}  // namespace

Result<FileMetadata> read_file_metadata(const std::filesystem::path& path) {
    // Attribute access only, shared with everyone: never blocks a reader, a writer
    // or a rename. Backup semantics let folders be opened too; links are followed.
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    BOOL ok = GetFileInformationByHandle(h, &info);
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) return last_error(err);
    FileMetadata meta;
    meta.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!meta.is_directory) meta.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const FILETIME& written = info.ftLastWriteTime;
    meta.modified = unix_time_from_windows_ticks((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
                                                 written.dwLowDateTime);
    return meta;
}

}  // namespace easelry::data
