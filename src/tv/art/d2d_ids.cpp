#include "tv/art/d2d_ids.h"

#include <random>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace easelry::tv::d2d {

std::string fresh_request_id() {
    // Reads the operating system's random source; a failure there is a broken invariant.
    boost::uuids::random_generator generate;
    return boost::uuids::to_string(generate());
}

std::uint32_t fresh_connection_id() {
    std::random_device source;
    return static_cast<std::uint32_t>(source());
}

}  // namespace easelry::tv::d2d
