#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Readers of members that televisions send either as JSON numbers or flags or as
// strings. Each takes a member that may be absent (nullptr).
namespace easelry::tv {

// A string as it is (also empty), a number as its JSON text, a flag as "true"/"false".
std::optional<std::string> json_text(const nlohmann::json* value);
// A non-negative integer below 65,536, or decimal digits with an optional '+'.
std::optional<std::uint16_t> json_u16(const nlohmann::json* value);
// A non-negative integer, or decimal digits with an optional '+' within 64 bits.
std::optional<std::uint64_t> json_u64(const nlohmann::json* value);
// A flag, or "true"/"false" in any ASCII letter case.
std::optional<bool> json_bool(const nlohmann::json* value);

// The member `key` of an object, nullptr when `value` is no object or lacks it.
const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key);

inline std::optional<std::string> json_text(const nlohmann::json& value) { return json_text(&value); }
inline std::optional<std::uint16_t> json_u16(const nlohmann::json& value) { return json_u16(&value); }
inline std::optional<std::uint64_t> json_u64(const nlohmann::json& value) { return json_u64(&value); }
inline std::optional<bool> json_bool(const nlohmann::json& value) { return json_bool(&value); }

}  // namespace easelry::tv
