#include "data/time_text.h"

#include <ctime>

#include <fmt/format.h>

#include "data/platform/local_time.h"

namespace easelry::data {

std::string rfc3339_local(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto since = when.time_since_epoch();
    auto secs = floor<seconds>(since);
    long long nanos = duration_cast<nanoseconds>(since - secs).count();
    LocalTime p = local_time(static_cast<std::time_t>(secs.count()));
    std::string fraction;
    if (nanos != 0) {
        if (nanos % 1000000 == 0) fraction = fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0) fraction = fmt::format(".{:06}", nanos / 1000);
        else fraction = fmt::format(".{:09}", nanos);
    }
    long off = p.offset_seconds;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", p.fields.tm_year + 1900,
                       p.fields.tm_mon + 1, p.fields.tm_mday, p.fields.tm_hour, p.fields.tm_min, p.fields.tm_sec,
                       fraction, sign, off / 3600, (off % 3600) / 60);
}

std::string now_rfc3339() { return rfc3339_local(std::chrono::system_clock::now()); }

std::string local_time_text(std::chrono::system_clock::time_point when, const char* format) {
    auto t = std::chrono::system_clock::to_time_t(when);
    LocalTime p = local_time(t);
    char buffer[128];
    std::size_t n = std::strftime(buffer, sizeof buffer, format, &p.fields);
    return std::string(buffer, n);
}

}  // namespace easelry::data
