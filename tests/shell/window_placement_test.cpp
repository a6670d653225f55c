/*
 * Checks the placement rules for the main window: the size saved from a reading is turned into
 * logical pixels and raised to a minimum, a maximized window keeps the geometry saved before it, a
 * saved size is raised to the minimum when applied, and a saved position is used only when enough
 * of the window lands on a work area.
 */
#include <gtest/gtest.h>

#include "main/window_placement.h"

namespace easelry::shell {
namespace {

TEST(WindowPlacementTest, SavedSizeIsLogicalAndAtLeastTheMinimum) {
    struct Case {
        int width, height;
        double scale;
        std::uint32_t saved_width, saved_height;
    };
    // The expectations imply a minimum of 1000 x 620. The reading is divided by the scale: 1920 /
    // 1.25 = 1536 and 1200 / 1.25 = 960 stay as they are, and 621 / 2.0 = 310.5 rounds to 311,
    // then rises to 620.
    const Case cases[] = {
        {1200, 750, 1.5, 1000, 620},  // 800 x 500 logical
        {1920, 1200, 1.25, 1536, 960},  {1181, 761, 1.0, 1181, 761},
        {2000, 1400, 0.25, 4000, 2800},  // a scale below 0.5 counts as 0.5
        {1001, 621, 2.0, 1000, 620},     // 500.5 rounds away from zero, then the minimum
    };
    for (const Case& c : cases) {
        // The position is copied as read, negative y included, and the reading is not maximized.
        WindowReading reading{c.width, c.height, 10, -20, c.scale, false};
        // An empty previous placement: for a window that is not maximized only the reading counts.
        const data::WindowPlacement saved = placement_to_save({}, reading);
        EXPECT_EQ(saved.width, c.saved_width) << c.width << " at " << c.scale;
        EXPECT_EQ(saved.height, c.saved_height) << c.height << " at " << c.scale;
        EXPECT_EQ(saved.x, 10);
        EXPECT_EQ(saved.y, -20);
        EXPECT_FALSE(saved.maximized);
    }
}

TEST(WindowPlacementTest, MaximizedKeepsThePreviousGeometry) {
    data::WindowPlacement previous{1300, 800, 40, 50, false};
    // Width, height and position come from the previous placement, not from the 3000 x 2000
    // reading; only the maximized flag is taken from the reading.
    const data::WindowPlacement saved = placement_to_save(previous, {3000, 2000, 0, 0, 1.0, true});
    EXPECT_EQ(saved.width, 1300u);
    EXPECT_EQ(saved.height, 800u);
    EXPECT_EQ(saved.x, 40);
    EXPECT_EQ(saved.y, 50);
    EXPECT_TRUE(saved.maximized);
}

TEST(WindowPlacementTest, AppliedSizeIsRaisedToTheMinimum) {
    // Each dimension is raised on its own: 640 becomes 1000 while 700 stays, and 300 becomes 620
    // while 1180 stays.
    EXPECT_EQ(size_to_apply({640, 700, {}, {}, false}), std::make_pair(1000u, 700u));
    EXPECT_EQ(size_to_apply({1180, 300, {}, {}, false}), std::make_pair(1180u, 620u));
}

TEST(WindowPlacementTest, PositionNeedsEnoughOfAWorkArea) {
    // Two side-by-side work areas given as left, top, right, bottom; the second one's right edge
    // is 3840.
    const std::vector<ScreenRect> screens{{0, 0, 1920, 1040}, {1920, 0, 3840, 1040}};
    auto at = [](std::optional<int> x, std::optional<int> y) { return data::WindowPlacement{1180, 760, x, y, false}; };
    struct Case {
        std::optional<int> x, y;
        bool applies;
    };
    // The window is 1180 x 760, and at least 120 px across and 40 px down must lie on a work area.
    // Example: x = 3720 leaves 3840 − 3720 = 120 px, and x = −1061 puts the right edge at 119 on
    // the left screen, which is too little. A missing coordinate never applies.
    const Case cases[] = {
        {100, 100, true},           {3840 - 119, 100, false},                        // 119 px wide on the right monitor
        {3840 - 120, 100, true},    {100, 1040 - 40, true},                          // 120 x 40 is enough
        {100, 1040 - 39, false},    {-1180 + 119, 100, false},  {5000, 100, false},  // a monitor that is gone
        {100, std::nullopt, false}, {std::nullopt, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(position_applies(at(c.x, c.y), 1180, 760, screens), c.applies)
            << c.x.value_or(-99999) << "," << c.y.value_or(-99999);
}

TEST(WindowPlacementTest, HugeCoordinatesDoNotOverflow) {
    const std::vector<ScreenRect> screens{{0, 0, 1920, 1040}};
    // 2147483000 + 1180 is past the int range (2147483647). The answer must still be false, since
    // no part of the window reaches the screen.
    EXPECT_FALSE(position_applies({1180, 760, 2147483000, 2147483000, false}, 1180, 760, screens));
}

}  // namespace
}  // namespace easelry::shell
