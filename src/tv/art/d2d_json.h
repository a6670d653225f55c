#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The compact writer of protocol JSON for error texts, and the decimal reader of
// version texts.
namespace easelry::tv::d2d {

// Compact JSON with object members in ascending byte order; invalid UTF-8 in
// strings is replaced, so this never fails (for error texts).
std::string compact_json(const nlohmann::json& value);

// Decimal digits with an optional leading '+', within 64 bits.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}  // namespace easelry::tv::d2d
