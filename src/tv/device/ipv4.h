#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

// The one strict IPv4 address check of the television code: every address the user
// or a peer hands us passes through here before any socket is made.
namespace easelry::tv {

inline constexpr std::string_view kInvalidIpv4Text = "enter a valid IPv4 address";

struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};

    // The address as one number, first octet highest; the order of candidate lists.
    std::uint32_t value() const;
    std::string text() const;
    static Ipv4Address from_value(std::uint32_t value);

    bool is_private() const;   // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16
    bool is_loopback() const;  // 127.0.0.0/8

    friend auto operator<=>(const Ipv4Address&, const Ipv4Address&) = default;
};

// Four decimal numbers 0-255 joined by dots, at most 15 characters, no leading zero
// ("0" alone is fine), nothing around it: no blanks, host names or ports.
std::optional<Ipv4Address> parse_ipv4(std::string_view text);

// parse_ipv4 with the user-facing error text "enter a valid IPv4 address".
Result<Ipv4Address> check_ipv4(std::string_view text);

}  // namespace easelry::tv
