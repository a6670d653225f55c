#pragma once

#include <cstdint>

// Fresh D2D connection ids, from the operating system's random source.
namespace easelry::tv::d2d {

// 32 random bits, drawn separately from any request id.
std::uint32_t fresh_connection_id();

}  // namespace easelry::tv::d2d
