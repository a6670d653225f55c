#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What a television states about its Art Mode settings in its answer to
// get_artmode_settings.
namespace easelry::tv {

struct BrightnessRange {
    std::int64_t min = 0;
    std::int64_t max = 0;
    bool operator==(const BrightnessRange&) const = default;
};

// The "brightness" item's "min" and "max" (numbers or digit strings; the item list
// either JSON or JSON text in "data"); nothing when the answer names no sound range.
std::optional<BrightnessRange> reported_brightness_range(std::string_view settings_answer);

}  // namespace easelry::tv
