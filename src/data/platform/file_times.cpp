/*
 * Reads a path's last-write time as seconds and nanoseconds since 1970, with the Windows or POSIX
 * branch chosen at compile time. Both branches end in the same tick and POSIX converters, so
 * callers get one time form on either platform.
 */
#include "data/platform/file_times.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace easelry::data {

namespace {
// 100-ns ticks from 1601-01-01 to 1970-01-01 (369 years, 89 of them leap years).
constexpr std::uint64_t kTicksTo1970 = 116'444'736'000'000'000ull;
constexpr std::uint64_t kTicksPerSecond = 10'000'000ull;
}  // namespace

UnixFileTime unix_time_from_windows_ticks(std::uint64_t ticks) {
    // A time exactly at 1970 and any earlier one give the same zero value, so zero cannot tell
    // them apart.
    if (ticks <= kTicksTo1970) return {};
    std::uint64_t since = ticks - kTicksTo1970;
    return UnixFileTime{static_cast<std::int64_t>(since / kTicksPerSecond),
                        static_cast<std::uint32_t>((since % kTicksPerSecond) * 100)};
}

UnixFileTime unix_time_from_posix(std::int64_t seconds, std::int64_t nanoseconds) {
    // Any negative part, as for a time before 1970, gives zero; a nanosecond count of a billion or
    // more keeps only its remainder.
    if (seconds < 0 || nanoseconds < 0) return {};
    return UnixFileTime{seconds, static_cast<std::uint32_t>(nanoseconds % 1'000'000'000)};
}

#ifdef _WIN32

Result<UnixFileTime> last_write_time(const std::filesystem::path& path) {
    // Attribute access only, shared with everyone: never blocks a reader, a writer
    // or a rename. Backup semantics let folders be opened too; links are followed.
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Failing to open, for a missing path or a denied one, returns the system error code
    // unchanged.
    if (h == INVALID_HANDLE_VALUE)
        return os_error(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    FILETIME written{};
    BOOL ok = GetFileTime(h, nullptr, nullptr, &written);
    // The error is read before CloseHandle, which could otherwise replace it with its own.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) return os_error(std::error_code(static_cast<int>(err), std::system_category()));
    // FILETIME splits the 64-bit tick count into two 32-bit halves, joined here high half first.
    std::uint64_t ticks = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return unix_time_from_windows_ticks(ticks);
}

#else

Result<UnixFileTime> last_write_time(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return os_error_from_errno(errno);
    return unix_time_from_posix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

#endif

}  // namespace easelry::data
