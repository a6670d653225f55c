/*
 * Turns loosely typed JSON values into text, unsigned integers or booleans, taking numbers and
 * digit strings alike for integers; each accessor takes a pointer, as json_member returns, and a
 * null pointer gives no value.
 */
#include "tv/device/json_coerce.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "common/ascii.h"

namespace easelry::tv {

namespace {

// Decimal digits with an optional leading '+', at most `max`.
std::optional<std::uint64_t> parse_unsigned_text(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: with max 65535, 6553 and digit 6 give (65535-6)/10 = 6552,
        // so 65536 is refused; digit 5 gives 6553, so 65535 passes.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> unsigned_of(const nlohmann::json* value, std::uint64_t max) {
    if (value == nullptr) return std::nullopt;
    // Unsigned is tested first, since nlohmann also counts unsigned numbers as integers; negative
    // integers, floats and booleans give no value.
    if (value->is_number_unsigned()) {
        auto v = value->get<std::uint64_t>();
        if (v <= max) return v;
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        auto v = value->get<std::int64_t>();
        if (v >= 0 && static_cast<std::uint64_t>(v) <= max) return static_cast<std::uint64_t>(v);
        return std::nullopt;
    }
    if (value->is_string()) return parse_unsigned_text(value->get_ref<const std::string&>(), max);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> json_text(const nlohmann::json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return std::string(value->get<bool>() ? "true" : "false");
    // Numbers keep their JSON spelling through dump, so 3 gives "3"; null, arrays and objects give
    // no value.
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

std::optional<std::uint16_t> json_u16(const nlohmann::json* value) {
    auto v = unsigned_of(value, std::numeric_limits<std::uint16_t>::max());
    if (!v) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::optional<std::uint64_t> json_u64(const nlohmann::json* value) {
    return unsigned_of(value, std::numeric_limits<std::uint64_t>::max());
}

std::optional<bool> json_bool(const nlohmann::json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        // Only true and false in any letter case; numbers such as 1 are not booleans here.
        if (ascii_iequals(text, "true")) return true;
        if (ascii_iequals(text, "false")) return false;
    }
    return std::nullopt;
}

const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    if (it == value.end()) return nullptr;
    return &*it;
}

}  // namespace easelry::tv
