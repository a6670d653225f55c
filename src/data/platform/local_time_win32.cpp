#include "data/platform/local_time.h"

namespace easelry::data {

LocalTime local_time(std::time_t t) {
    LocalTime local;
    localtime_s(&local.fields, &t);
    // The local fields read as UTC, minus the instant itself, is the offset in force
    // at that instant (daylight saving time included).
    std::tm fields = local.fields;
    local.offset_seconds = static_cast<long>(_mkgmtime(&fields) - t);
    return local;
}

}  // namespace easelry::data
