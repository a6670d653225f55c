/*
 * Converts Windows file-time ticks and POSIX second/nanosecond pairs into UnixFileTime, mapping
 * any time at or before 1970 to the zero value.
 */
#include "data/platform/file_metadata.h"

namespace easelry::data {

namespace {
// 100-ns ticks from 1601-01-01 to 1970-01-01 (369 years, 89 of them leap years).
constexpr std::uint64_t kTicksTo1970 = 116'444'736'000'000'000ull;
constexpr std::uint64_t kTicksPerSecond = 10'000'000ull;
}  // namespace

UnixFileTime unix_time_from_windows_ticks(std::uint64_t ticks) {
    if (ticks <= kTicksTo1970) return {};
    std::uint64_t since = ticks - kTicksTo1970;
    // For example, 15,000,001 ticks past 1970 give 1 second and 5,000,001 leftover ticks, which
    // times 100 is 500,000,100 nanoseconds.
    return UnixFileTime{static_cast<std::int64_t>(since / kTicksPerSecond),
                        static_cast<std::uint32_t>((since % kTicksPerSecond) * 100)};
}

UnixFileTime unix_time_from_posix(std::int64_t seconds, std::int64_t nanoseconds) {
    if (seconds < 0 || nanoseconds < 0) return {};
    return UnixFileTime{seconds, static_cast<std::uint32_t>(nanoseconds % 1'000'000'000)};
}

}  // namespace easelry::data
