#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Readers of the values that televisions send either as JSON numbers and flags or as
// strings, as the D2D sockets need them, and the compact writer of protocol JSON.
namespace easelry::tv::d2d {

// A string unchanged, a number as its decimal text, a boolean as "true"/"false".
std::optional<std::string> json_text(const nlohmann::json& value);
// A non-negative integer below 65,536, or decimal digits with an optional leading '+'.
std::optional<std::uint16_t> json_u16(const nlohmann::json& value);
// A non-negative integer, or decimal digits with an optional leading '+' within 64 bits.
std::optional<std::uint64_t> json_u64(const nlohmann::json& value);
// A JSON boolean, or "true"/"false" in any ASCII letter case.
std::optional<bool> json_bool(const nlohmann::json& value);

// Compact JSON with object members in ascending byte order; invalid UTF-8 in
// strings is replaced, so this never fails (for error texts).
std::string compact_json(const nlohmann::json& value);

// Decimal digits with an optional leading '+', within 64 bits.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}  // namespace easelry::tv::d2d
