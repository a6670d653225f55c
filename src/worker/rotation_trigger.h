#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "worker/worker_clock.h"

// The daily rotation trigger of the idle loop: looked at once per local minute, it
// says when the rotation is due (set time reached, not yet run today).
namespace easelry::worker {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
};

// "%H:%M": one or two digits of hour (0-23), a colon, one or two digits of minute
// (0-59), nothing else.
std::optional<TimeOfDay> parse_rotation_time(std::string_view text);

// Runs on an idle time-out. Updates `last_minute_key` whenever rotation is enabled and
// the minute is new, before any further test, so each minute is looked at once.
bool rotation_due(bool rotation_enabled, std::string_view rotation_time,
                  const std::optional<std::string>& last_rotation, const LocalDateTime& now,
                  std::string& last_minute_key);

}  // namespace easelry::worker
