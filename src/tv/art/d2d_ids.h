#pragma once

#include <cstdint>
#include <string>

// Fresh identifiers for D2D requests, from the operating system's random source.
namespace easelry::tv::d2d {

// A version-4 UUID, lower case, hyphenated.
std::string fresh_request_id();
// 32 random bits, drawn separately from any request id.
std::uint32_t fresh_connection_id();

}  // namespace easelry::tv::d2d
