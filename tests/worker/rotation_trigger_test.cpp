#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "worker/rotation_trigger.h"

namespace easelry::worker {
namespace {

LocalDateTime at(int hour, int minute, int second, int day = 15) {
    return LocalDateTime{2026, 12, day, hour, minute, second, 0};
}

TEST(RotationTrigger, ParsesHoursAndMinutesOnly) {
    struct Case {
        const char* text;
        bool ok;
        int hour;
        int minute;
    };
    const Case cases[] = {
        {"07:00", true, 7, 0},  {"7:05", true, 7, 5},   {"23:59", true, 23, 59},   {"00:00", true, 0, 0},
        {"24:00", false, 0, 0}, {"07:60", false, 0, 0}, {"seven am", false, 0, 0}, {"07:00:00", false, 0, 0},
        {"", false, 0, 0},      {"07", false, 0, 0},    {" 07:00", false, 0, 0},   {"007:00", false, 0, 0},
    };
    for (const Case& c : cases) {
        auto parsed = parse_rotation_time(c.text);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(parsed->hour, c.hour) << c.text;
            EXPECT_EQ(parsed->minute, c.minute) << c.text;
        }
    }
}

TEST(RotationTrigger, RunsAtTheFirstLookAtOrAfterTheSetTimeOncePerMinute) {
    std::string key;
    std::optional<std::string> yesterday = "2026-12-14";
    EXPECT_FALSE(rotation_due(true, "07:00", yesterday, at(6, 59, 40), key));
    EXPECT_EQ(key, "2026-12-15 06:59");
    EXPECT_FALSE(rotation_due(true, "07:00", yesterday, at(6, 59, 59), key));
    EXPECT_TRUE(rotation_due(true, "07:00", yesterday, at(7, 0, 10), key));
    // The same minute is looked at only once, whatever came of it.
    EXPECT_FALSE(rotation_due(true, "07:00", yesterday, at(7, 0, 40), key));
    // A rotation that left last_rotation unchanged is tried again in the next minute.
    EXPECT_TRUE(rotation_due(true, "07:00", yesterday, at(7, 1, 10), key));
    // Later start on the day: the first look runs it.
    std::string fresh;
    EXPECT_TRUE(rotation_due(true, "07:00", std::nullopt, at(9, 15, 0), fresh));
}

TEST(RotationTrigger, NothingWhenDisabledDoneTodayOrTheTimeIsNotHoursAndMinutes) {
    std::string key;
    EXPECT_FALSE(rotation_due(false, "07:00", std::nullopt, at(9, 0, 0), key));
    EXPECT_EQ(key, "");  // disabled: not even the minute is noted
    EXPECT_FALSE(rotation_due(true, "07:00", std::string("2026-12-15"), at(9, 0, 0), key));
    EXPECT_FALSE(rotation_due(true, "09:30", std::string("2026-12-15"), at(9, 45, 0), key));
    EXPECT_FALSE(rotation_due(true, "seven am", std::nullopt, at(9, 46, 0), key));
    EXPECT_EQ(key, "2026-12-15 09:46");  // the minute was noted before the time was parsed
}

}  // namespace
}  // namespace easelry::worker
