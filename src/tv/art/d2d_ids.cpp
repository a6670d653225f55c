#include "tv/art/d2d_ids.h"

#include <random>

namespace easelry::tv::d2d {

std::uint32_t fresh_connection_id() {
    // Reads the operating system's random source; a failure there is a broken invariant.
    std::random_device source;
    return static_cast<std::uint32_t>(source());
}

}  // namespace easelry::tv::d2d
