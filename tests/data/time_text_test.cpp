/*
 * Tests read_rfc3339 and civil_seconds. An accepted RFC 3339 time yields the clock time as written
 * plus the offset it names, and utc_seconds is their difference. Any other layout reads as
 * nothing.
 */
#include "data/time_text.h"

#include <optional>

#include <gtest/gtest.h>

namespace easelry::data {
namespace {

// The one reader of the records' RFC 3339 times: the clock time as written and the
// offset it names; anything else is not read.
TEST(TimeText, Rfc3339TimesAreReadAsTheRecordsWriteThem) {
    // Every accepted case writes the same wall-clock time, so only the offset varies between them.
    const std::int64_t noon = *civil_seconds(2026, 6, 10, 12, 0, 30);
    struct Case {
        const char* text;
        std::optional<std::int64_t> clock;
        std::int32_t offset;
    };
    // Fractions of any length are dropped, and T and Z may be lower case. A space separator, a
    // missing offset, an empty fraction, an offset without a colon, an offset of 24 hours, an
    // impossible day, hour 24, a trailing space and empty text are each refused.
    const Case cases[] = {
        {"2026-06-10T12:00:30+02:00", noon, 7200},
        {"2026-06-10T12:00:30.250+02:00", noon, 7200},
        {"2026-06-10T12:00:30.698580173-09:30", noon, -34200},
        {"2026-06-10T12:00:30Z", noon, 0},
        {"2026-06-10t12:00:30z", noon, 0},
        {"2026-06-10 12:00:30+02:00", std::nullopt, 0},
        {"2026-06-10T12:00:30", std::nullopt, 0},
        {"2026-06-10T12:00:30.+02:00", std::nullopt, 0},
        {"2026-06-10T12:00:30+0200", std::nullopt, 0},
        {"2026-06-10T12:00:30+24:00", std::nullopt, 0},
        {"2026-02-30T12:00:30Z", std::nullopt, 0},
        {"2026-06-10T24:00:00Z", std::nullopt, 0},
        {"2026-06-10T12:00:30Z ", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = read_rfc3339(c.text);
        ASSERT_EQ(read.has_value(), c.clock.has_value());
        if (!read) continue;
        EXPECT_EQ(read->clock_seconds, *c.clock);
        EXPECT_EQ(read->offset_seconds, c.offset);
        // The offset is subtracted: +02:00 gives a UTC value 7200 seconds below the clock value,
        // and -09:30 gives one 34200 seconds above it.
        EXPECT_EQ(read->utc_seconds(), *c.clock - c.offset);
    }
    // civil_seconds counts from the Unix epoch. It refuses a leap day in a non-leap year and a
    // sixtieth second.
    EXPECT_EQ(civil_seconds(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(civil_seconds(2024, 2, 29, 23, 59, 59), 1709251199);
    EXPECT_EQ(civil_seconds(2023, 2, 29, 0, 0, 0), std::nullopt);
    EXPECT_EQ(civil_seconds(2024, 1, 1, 0, 0, 60), std::nullopt);
}

}  // namespace
}  // namespace easelry::data
