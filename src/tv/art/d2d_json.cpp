/*
 * Reads unsigned decimal text, with no sign but a leading '+', and rejects empty text, any other
 * character and values beyond 64 bits.
 */
#include "tv/art/d2d_json.h"

#include <limits>

namespace easelry::tv::d2d {

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // The check comes before the multiplication. At value 1844674407370955161, digit 5 gives
        // the maximum exactly, and digit 6 returns none.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace easelry::tv::d2d
