#pragma once

#include <ctime>

// The calendar fields of an instant in the local time zone.
namespace easelry::data {

struct LocalTime {
    std::tm fields{};
    long offset_seconds = 0;  // local time minus UTC at that instant, daylight saving included
};

LocalTime local_time(std::time_t t);

}  // namespace easelry::data
