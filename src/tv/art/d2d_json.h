#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The decimal reader of version texts.
namespace easelry::tv::d2d {

// Decimal digits with an optional leading '+', within 64 bits.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}  // namespace easelry::tv::d2d
