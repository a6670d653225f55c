/*
 * Converts between the window as Qt reports it and the stored placement, in both directions.
 * read_window_placement turns the window's logical size and frame corner into physical pixels and
 * passes them as a WindowReading to placement_to_save. apply_window_placement goes the other way:
 * it resizes to size_to_apply, builds each screen's work area in physical pixels, moves the frame
 * only when position_applies accepts it, and sets the maximized flag last.
 */
#include "main/window_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace easelry::shell {

namespace {

// Rounds physical over scale and clamps to 0..UINT32_MAX; 2500 physical at 1.25 gives 2000, and a
// zero or negative result gives 0.
std::uint32_t to_logical(int physical, double factor) {
    const double value = std::round(static_cast<double>(physical) / factor);
    if (value <= 0) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// The sum is taken in 64 bits so an edge near INT_MAX clamps instead of overflowing.
int saturating_add(int a, std::int64_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<int>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Negative or zero when the half-open spans do not meet: [0,100) and [150,300) give -50.
std::int64_t overlap(int a_start, int a_end, int b_start, int b_end) {
    return static_cast<std::int64_t>(std::min(a_end, b_end)) - std::max(a_start, b_start);
}

}  // namespace

data::WindowPlacement placement_to_save(const data::WindowPlacement& previous, const WindowReading& reading) {
    data::WindowPlacement placement = previous;
    if (reading.maximized) {
        placement.maximized = true;
        return placement;
    }
    placement.maximized = false;
    // A zero or tiny scale is raised to 0.5 so the division never goes by zero; a 1500-wide
    // reading at scale 1.5 stores 1000.
    const double factor = std::max(reading.scale, 0.5);
    placement.width = std::max(to_logical(reading.physical_width, factor), kMinWindowWidth);
    placement.height = std::max(to_logical(reading.physical_height, factor), kMinWindowHeight);
    placement.x = reading.x;
    placement.y = reading.y;
    return placement;
}

std::pair<std::uint32_t, std::uint32_t> size_to_apply(const data::WindowPlacement& placement) {
    return {std::max(placement.width, kMinWindowWidth), std::max(placement.height, kMinWindowHeight)};
}

bool position_applies(const data::WindowPlacement& placement, int physical_width, int physical_height,
                      const std::vector<ScreenRect>& work_areas) {
    if (!placement.x || !placement.y) return false;
    const ScreenRect window{*placement.x, *placement.y, saturating_add(*placement.x, physical_width),
                            saturating_add(*placement.y, physical_height)};
    // The monitor the window lies on most, as the system would pick it.
    const ScreenRect* best = nullptr;
    // The comparison is strict, so on equal overlap the earlier work area in the list wins.
    std::int64_t best_area = 0;
    for (const ScreenRect& area : work_areas) {
        const std::int64_t w = overlap(window.left, window.right, area.left, area.right);
        const std::int64_t h = overlap(window.top, window.bottom, area.top, area.bottom);
        if (w <= 0 || h <= 0) continue;
        if (w * h > best_area) {
            best_area = w * h;
            best = &area;
        }
    }
    // The minimum overlap is checked only against the best monitor, so a window split over two
    // screens passes only if its larger share alone is at least 120 by 40.
    if (!best) return false;
    return overlap(window.left, window.right, best->left, best->right) >= kMinOverlapWidth &&
           overlap(window.top, window.bottom, best->top, best->bottom) >= kMinOverlapHeight;
}

data::WindowPlacement read_window_placement(const QWindow& window, const data::WindowPlacement& previous) {
    const double dpr = window.devicePixelRatio();
    const QRect frame = window.frameGeometry();
    WindowReading reading;
    reading.maximized = window.windowStates().testFlag(Qt::WindowMaximized);
    reading.physical_width = static_cast<int>(std::lround(window.width() * dpr));
    reading.physical_height = static_cast<int>(std::lround(window.height() * dpr));
    // The frame corner includes the decorations, matching the setFramePosition used when applying.
    reading.x = static_cast<int>(std::lround(frame.x() * dpr));
    reading.y = static_cast<int>(std::lround(frame.y() * dpr));
    reading.scale = dpr;
    return placement_to_save(previous, reading);
}

void apply_window_placement(QWindow& window, const data::WindowPlacement& placement) {
    const auto [width, height] = size_to_apply(placement);
    // The position check below measures the window after this resize, at a size already raised to
    // the minimum.
    window.resize(static_cast<int>(width), static_cast<int>(height));
    const double dpr = window.devicePixelRatio();
    std::vector<ScreenRect> work_areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const double s = screen->devicePixelRatio();
        // Each screen's logical work area is scaled by that screen's own ratio; right and bottom
        // are left plus width and top plus height, exclusive.
        work_areas.push_back({static_cast<int>(std::lround(area.left() * s)),
                              static_cast<int>(std::lround(area.top() * s)),
                              static_cast<int>(std::lround((area.left() + area.width()) * s)),
                              static_cast<int>(std::lround((area.top() + area.height()) * s))});
    }
    const int physical_width = static_cast<int>(std::lround(window.width() * dpr));
    const int physical_height = static_cast<int>(std::lround(window.height() * dpr));
    // The stored physical corner goes back to logical pixels through the window's ratio.
    if (position_applies(placement, physical_width, physical_height, work_areas))
        window.setFramePosition(QPoint(static_cast<int>(std::lround(*placement.x / dpr)),
                                       static_cast<int>(std::lround(*placement.y / dpr))));
    // Only the maximized flag changes; the window's other state flags stay.
    Qt::WindowStates states = window.windowStates();
    states.setFlag(Qt::WindowMaximized, placement.maximized);
    window.setWindowStates(states);
}

}  // namespace easelry::shell
