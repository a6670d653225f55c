#pragma once

#include <cstdint>
#include <filesystem>

#include "common/result.h"

// File metadata with times as seconds and nanoseconds since 1970-01-01 00:00:00 UTC,
// the same on Windows and POSIX. Times before 1970 read as zero.
namespace easelry::data {

struct UnixFileTime {
    std::int64_t seconds = 0;       // whole seconds, the fraction cut off
    std::uint32_t nanoseconds = 0;  // 0 to 999,999,999

    // The whole time in nanoseconds (the value a file fingerprint carries).
    std::uint64_t total_nanoseconds() const {
        return static_cast<std::uint64_t>(seconds) * 1'000'000'000u + nanoseconds;
    }

    bool operator==(const UnixFileTime&) const = default;
};

// Windows file-time ticks (100 ns since 1601-01-01 00:00:00 UTC) as Unix time.
UnixFileTime unix_time_from_windows_ticks(std::uint64_t ticks);

// A POSIX time (seconds, nanoseconds; seconds may be negative) clamped to 1970.
UnixFileTime unix_time_from_posix(std::int64_t seconds, std::int64_t nanoseconds);

// The metadata of a file, links followed.
struct FileMetadata {
    bool is_directory = false;
    std::uint64_t size = 0;  // 0 for a folder
    UnixFileTime modified;   // the last-write time

    // Whole seconds since 1970, the fraction cut off; 0 for earlier times.
    std::uint64_t modified_unix() const { return static_cast<std::uint64_t>(modified.seconds); }
    // Nanoseconds since 1970; 0 for earlier times.
    std::uint64_t modified_ns_since_1970() const { return modified.total_nanoseconds(); }
};

// Reads the metadata of `path` (symbolic links are followed). Reading it never blocks
// another handle of the file. Fails with the operating system's error.
Result<FileMetadata> read_file_metadata(const std::filesystem::path& path);

}  // namespace easelry::data
