/*
 * Parses the user's rotation time and decides, once per local minute, whether the daily rotation
 * should start now. rotation_due records the new minute in the caller's last_minute_key before any
 * other test, so repeated idle time-outs within one minute return false at once, even when the set
 * time is unreadable.
 */
#include "worker/rotation_trigger.h"

#include <cstddef>

namespace easelry::worker {

namespace {

// One or two ASCII digits starting at `pos`; advances `pos`.
std::optional<int> read_number(std::string_view text, std::size_t& pos) {
    int value = 0;
    std::size_t start = pos;
    // The pos - start < 2 test caps the read at two digits: for "123:00" it stops after "12", and
    // the colon test then fails on the "3".
    while (pos < text.size() && pos - start < 2 && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

}  // namespace

std::optional<TimeOfDay> parse_rotation_time(std::string_view text) {
    std::size_t pos = 0;
    auto hour = read_number(text, pos);
    if (!hour || *hour > 23 || pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    auto minute = read_number(text, pos);
    if (!minute || *minute > 59 || pos != text.size()) return std::nullopt;
    return TimeOfDay{*hour, *minute};
}

bool rotation_due(bool rotation_enabled, std::string_view rotation_time,
                  const std::optional<std::string>& last_rotation, const LocalDateTime& now,
                  std::string& last_minute_key) {
    if (!rotation_enabled) return false;
    std::string minute_key = local_minute_text(now);
    if (minute_key == last_minute_key) return false;
    last_minute_key = minute_key;
    auto at = parse_rotation_time(rotation_time);
    if (!at) return false;
    if (last_rotation && *last_rotation == local_date_text(now)) return false;
    // The set time has no seconds, so only hours and minutes can make now earlier.
    if (now.hour != at->hour) return now.hour > at->hour;
    return now.minute >= at->minute;
}

}  // namespace easelry::worker
