#pragma once

#include <optional>
#include <vector>

#include "data/settings.h"

class QWindow;

// The main window's stored size, position and maximized state: what a close saves
// and what start-up gives the shown window back. Sizes are logical pixels, the
// position is the outer top-left corner in physical (screen) pixels.
namespace easelry::shell {

inline constexpr std::uint32_t kMinWindowWidth = 1000;
inline constexpr std::uint32_t kMinWindowHeight = 620;
// A saved position is used only when the window keeps at least this much of a
// monitor's work area.
inline constexpr int kMinOverlapWidth = 120;
inline constexpr int kMinOverlapHeight = 40;

// What the toolkit reports of the window at a save.
struct WindowReading {
    int physical_width = 0;
    int physical_height = 0;
    int x = 0;  // outer left edge, physical
    int y = 0;  // outer top edge, physical
    double scale = 1.0;
    bool maximized = false;
};

// A rectangle in physical screen pixels, right and bottom exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The placement to store: a maximized window keeps the previous size and position;
// otherwise the size divided by the scale (at least 0.5), rounded, raised to the minimum.
data::WindowPlacement placement_to_save(const data::WindowPlacement& previous, const WindowReading& reading);

// The logical size to give the window: the stored one raised to the minimum.
std::pair<std::uint32_t, std::uint32_t> size_to_apply(const data::WindowPlacement& placement);

// Whether a window of this physical size at the stored position keeps enough of the
// work area of the monitor it lies on most; no position stored, or off every monitor: no.
bool position_applies(const data::WindowPlacement& placement, int physical_width, int physical_height,
                      const std::vector<ScreenRect>& work_areas);

// Reads the window and returns the placement to store in place of `previous`.
data::WindowPlacement read_window_placement(const QWindow& window, const data::WindowPlacement& previous);

// Gives a shown window the stored size, the stored position when it lands on a
// monitor, and the stored maximized state.
void apply_window_placement(QWindow& window, const data::WindowPlacement& placement);

}  // namespace easelry::shell
