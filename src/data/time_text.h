#pragma once

#include <chrono>
#include <string>

// Local-time texts used in records and the log.
namespace easelry::data {

// RFC 3339 local time with the shortest exact fraction (3, 6 or 9 digits, none when
// zero) and the offset as +hh:mm / -hh:mm, never Z.
std::string now_rfc3339();
std::string rfc3339_local(std::chrono::system_clock::time_point when);

// strftime-style text of a point in local time ("%Y-%m-%d", "%H:%M", ...).
std::string local_time_text(std::chrono::system_clock::time_point when, const char* format);

}  // namespace easelry::data
