/*
 * Converts between points in time and the RFC 3339 texts of the records, and formats local times
 * with strftime. Writing takes the fields and offset from local_time. Reading does plain calendar
 * arithmetic in civil_seconds and keeps the stated offset apart, so both the stated clock time and
 * the UTC time are available.
 */
#include "data/time_text.h"

#include <ctime>
#include <optional>

#include <fmt/format.h>

#include "data/platform/local_time.h"

namespace easelry::data {

std::string rfc3339_local(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto since = when.time_since_epoch();
    // floor, not a cast: for times before 1970 the leftover nanoseconds still fall in 0 to
    // 999,999,999.
    auto secs = floor<seconds>(since);
    long long nanos = duration_cast<nanoseconds>(since - secs).count();
    LocalTime p = local_time(static_cast<std::time_t>(secs.count()));
    std::string fraction;
    if (nanos != 0) {
        // 500,000,000 ns writes ".500", 250,000 ns writes ".000250", 7 ns writes ".000000007".
        if (nanos % 1000000 == 0) fraction = fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0) fraction = fmt::format(".{:06}", nanos / 1000);
        else fraction = fmt::format(".{:09}", nanos);
    }
    // An offset of -19800 s gives '-', then 19800 / 3600 = 5 and 1800 / 60 = 30: "-05:30".
    long off = p.offset_seconds;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", p.fields.tm_year + 1900,
                       p.fields.tm_mon + 1, p.fields.tm_mday, p.fields.tm_hour, p.fields.tm_min, p.fields.tm_sec,
                       fraction, sign, off / 3600, (off % 3600) / 60);
}

std::optional<std::int64_t> civil_seconds(int year, int month, int day, int hour, int minute, int second) {
    // Ranges are checked before the chrono types are built from these ints; date.ok() then rejects
    // days past the month's end, such as 2023-02-29, and a second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<StatedTime> read_rfc3339(std::string_view t) {
    // Plain arithmetic: going through the C library's local time re-reads the zone file
    // for every time, and the window reads one for every tile.
    auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        // Exactly `digits` decimal digits at a fixed place; a text too short or any other
        // character gives none.
        if (at + digits > t.size()) return std::nullopt;
        int n = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            n = n * 10 + (t[i] - '0');
        }
        return n;
    };
    // `c` as given, a letter in either case.
    auto is = [&](std::size_t at, char c) {
        return at < t.size() && (t[at] == c || (c >= 'a' && c <= 'z' && t[at] == c - 'a' + 'A'));
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !is(4, '-') || !is(7, '-') || !is(10, 't') ||
        !is(13, ':') || !is(16, ':'))
        return std::nullopt;
    const auto clock = civil_seconds(*year, *month, *day, *hour, *minute, *second);
    if (!clock) return std::nullopt;
    std::size_t at = 19;
    // At least one fraction digit is needed; their value is dropped, as clock_seconds holds whole
    // seconds.
    if (is(at, '.')) {
        ++at;
        const std::size_t digits = at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
        if (at == digits) return std::nullopt;
    }
    std::int32_t offset = 0;
    // 'Z' must be the last character and leaves the offset 0. A numeric offset must be exactly six
    // characters to the end: "+05:30" gives (5 * 60 + 30) * 60 = 19800.
    if (is(at, 'z') && at + 1 == t.size()) {
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-') && at + 6 == t.size() && is(at + 3, ':')) {
        const auto oh = number(at + 1, 2), om = number(at + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offset = (*oh * 60 + *om) * 60 * (t[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    return StatedTime{*clock, offset};
}

std::string now_rfc3339() { return rfc3339_local(std::chrono::system_clock::now()); }

std::string local_time_text(std::chrono::system_clock::time_point when, const char* format) {
    auto t = std::chrono::system_clock::to_time_t(when);
    LocalTime p = local_time(t);
    char buffer[128];
    // strftime returns 0 when the text and its terminator do not fit in 128 bytes, so a longer
    // text comes back empty.
    std::size_t n = std::strftime(buffer, sizeof buffer, format, &p.fields);
    return std::string(buffer, n);
}

}  // namespace easelry::data
