/*
 * Splits an instant into local calendar fields, taking the offset from tm_gmtoff.
 */
#include "data/platform/local_time.h"

namespace easelry::data {

LocalTime local_time(std::time_t t) {
    LocalTime local;
    localtime_r(&t, &local.fields);
    local.offset_seconds = local.fields.tm_gmtoff;
    return local;
}

}  // namespace easelry::data
