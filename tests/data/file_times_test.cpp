/*
 * Checks how platform file times become UnixFileTime seconds and nanoseconds, and what last-write
 * time read_file_metadata reports for a real file. The conversions are checked against tables of
 * cases. The file test first sets the time with the platform's own call through set_last_write,
 * then reads it back. That way the Windows tick path and the POSIX timespec path must both reach
 * the same expected values, including the clamp to zero for times before 1970.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "data/platform/file_metadata.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

using easelry::data::UnixFileTime;

// Windows file times count 100 ns ticks from 1601, so this is 11,644,473,600 seconds times
// 10,000,000 ticks: the tick count at the Unix epoch.
constexpr std::uint64_t kTicksTo1970 = 116'444'736'000'000'000ull;

TEST(FileTimes, WindowsTicksBecomeUnixSecondsAndNanoseconds) {
    struct Case {
        std::uint64_t ticks;
        UnixFileTime expected;
    };
    // Worked case: kTicksTo1970 + 17,408,088,051,234,567 divided by 10,000,000 gives 1,740,808,805
    // s with 1,234,567 ticks left over, and 1,234,567 × 100 = 123,456,700 ns; every count at or
    // below the epoch reads as {0, 0}.
    const Case cases[] = {
        {0, {0, 0}},                                                               // 1601: before 1970
        {kTicksTo1970 - 1, {0, 0}},                                                // just before 1970
        {kTicksTo1970, {0, 0}},                                                    // the Unix epoch itself
        {kTicksTo1970 + 1, {0, 100}},                                              // one tick is 100 ns
        {kTicksTo1970 + 10'000'000, {1, 0}},                                       // one second
        {kTicksTo1970 + 17'408'088'051'234'567ull, {1'740'808'805, 123'456'700}},  // 2025-03-01T06:00:05.1234567Z
        {UINT64_MAX, {1'833'029'933'770, 955'161'500}},                            // the largest file time (year 60056)
    };
    // For UINT64_MAX, subtracting the offset leaves 18,330,299,337,709,551,615 ticks, which is
    // 1,833,029,933,770 s and 9,551,615 ticks (955,161,500 ns), so the top of the range must
    // convert without wrapping.
    for (const auto& c : cases) {
        EXPECT_EQ(easelry::data::unix_time_from_windows_ticks(c.ticks), c.expected) << c.ticks;
    }
    // 1,740,808,805 × 10^9 + 123,456,700 still fits in uint64, so the combined count is exact.
    EXPECT_EQ((UnixFileTime{1'740'808'805, 123'456'700}.total_nanoseconds()), 1'740'808'805'123'456'700ull);
}

TEST(FileTimes, PosixTimesBefore1970ReadAsZero) {
    // A negative second count clamps the whole value to {0, 0}, nanoseconds included, while a
    // non-negative one passes through unchanged.
    EXPECT_EQ(easelry::data::unix_time_from_posix(-1, 999'999'999), (UnixFileTime{0, 0}));
    EXPECT_EQ(easelry::data::unix_time_from_posix(5, 999'999'999), (UnixFileTime{5, 999'999'999}));
}

// Sets the last-write time with the platform's own call, in that platform's units.
void set_last_write(const std::filesystem::path& path, std::int64_t seconds, std::uint32_t hundreds_of_ns) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A negative second count becomes tick 1, a moment in 1601, so the read-back sees a time
    // before 1970; otherwise the seconds are scaled to ticks and the sub-second ticks added.
    std::uint64_t ticks =
        seconds < 0 ? 1 : kTicksTo1970 + static_cast<std::uint64_t>(seconds) * 10'000'000u + hundreds_of_ns;
    // FILETIME holds the 64-bit tick count as its low and high 32-bit halves.
    FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
#else
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; times[1] is the modification time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    // Converts 100 ns units to nanoseconds, e.g. 1,234,567 becomes 123,456,700.
    times[1].tv_nsec = static_cast<long>(hundreds_of_ns) * 100;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

TEST(FileTimes, LastWriteTimeOfAFile) {
    easelry::testing::TempDir dir;
    // The name holds bytes above ASCII, so its conversion through path_from_text is exercised
    // along with the time read.
    auto file = dir.path() / easelry::path_from_text("b\xC3\xA4ume.jpg");
    easelry::testing::write_file(file, "x");

    set_last_write(file, 1'740'808'805, 1'234'567);
    auto t = easelry::data::read_file_metadata(file);
    ASSERT_TRUE(t) << t.error().text;
    EXPECT_EQ(t->modified, (UnixFileTime{1'740'808'805, 123'456'700}));

    // Before 1970 on either platform, the reported time is clamped to zero.
    set_last_write(file, -100, 0);
    t = easelry::data::read_file_metadata(file);
    ASSERT_TRUE(t) << t.error().text;
    EXPECT_EQ(t->modified, (UnixFileTime{0, 0}));

    // A path that does not exist gives an error of kind NotFound, not a time.
    auto missing = easelry::data::read_file_metadata(dir / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, easelry::ErrorKind::NotFound);
}

}  // namespace
