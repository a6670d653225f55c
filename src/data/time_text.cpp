#include "data/time_text.h"

#include <ctime>

#include <fmt/format.h>

namespace easelry::data {

namespace {

struct LocalParts {
    std::tm tm{};
    long offset_seconds = 0;
};

LocalParts local_parts(std::time_t t) {
    LocalParts p;
#ifdef _WIN32
    localtime_s(&p.tm, &t);
    // The local fields read as UTC, minus the instant itself, is the offset in force
    // at that instant (daylight saving time included).
    std::tm fields = p.tm;
    p.offset_seconds = static_cast<long>(_mkgmtime(&fields) - t);
#else
    localtime_r(&t, &p.tm);
    p.offset_seconds = p.tm.tm_gmtoff;
#endif
    return p;
}

}  // namespace

std::string rfc3339_local(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto since = when.time_since_epoch();
    auto secs = floor<seconds>(since);
    long long nanos = duration_cast<nanoseconds>(since - secs).count();
    LocalParts p = local_parts(static_cast<std::time_t>(secs.count()));
    std::string fraction;
    if (nanos != 0) {
        if (nanos % 1000000 == 0) fraction = fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0) fraction = fmt::format(".{:06}", nanos / 1000);
        else fraction = fmt::format(".{:09}", nanos);
    }
    long off = p.offset_seconds;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", p.tm.tm_year + 1900, p.tm.tm_mon + 1,
                       p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, fraction, sign, off / 3600,
                       (off % 3600) / 60);
}

std::string now_rfc3339() { return rfc3339_local(std::chrono::system_clock::now()); }

std::string local_time_text(std::chrono::system_clock::time_point when, const char* format) {
    auto t = std::chrono::system_clock::to_time_t(when);
    LocalParts p = local_parts(t);
    char buffer[128];
    std::size_t n = std::strftime(buffer, sizeof buffer, format, &p.tm);
    return std::string(buffer, n);
}

}  // namespace easelry::data
