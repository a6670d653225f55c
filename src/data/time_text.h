#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Local-time texts used in records and the log.
namespace easelry::data {

// RFC 3339 local time with the shortest exact fraction (3, 6 or 9 digits, none when
// zero) and the offset as +hh:mm / -hh:mm, never Z.
std::string now_rfc3339();
std::string rfc3339_local(std::chrono::system_clock::time_point when);

// The seconds since 1970 of a calendar date and clock time taken as they read (no
// zone); none when the date is not in the calendar or the time not on a clock.
std::optional<std::int64_t> civil_seconds(int year, int month, int day, int hour, int minute, int second);

// What an RFC 3339 text of the records states: the clock time it was written in (as
// civil_seconds) and the offset from UTC it names.
struct StatedTime {
    std::int64_t clock_seconds = 0;
    std::int32_t offset_seconds = 0;
    std::int64_t utc_seconds() const { return clock_seconds - offset_seconds; }
};
// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)", 'T' and 'Z' in either case; none
// for any other text.
std::optional<StatedTime> read_rfc3339(std::string_view text);

// strftime-style text of a point in local time ("%Y-%m-%d", "%H:%M", ...).
std::string local_time_text(std::chrono::system_clock::time_point when, const char* format);

}  // namespace easelry::data
