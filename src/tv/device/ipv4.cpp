/*
 * Converts between dotted text, four octets and one 32-bit number, and classifies addresses;
 * parse_ipv4 is the strict parser and check_ipv4 adds the user-facing error.
 */
#include "tv/device/ipv4.h"

#include <fmt/format.h>

namespace easelry::tv {

std::uint32_t Ipv4Address::value() const {
    return (std::uint32_t{octets[0]} << 24) | (std::uint32_t{octets[1]} << 16) | (std::uint32_t{octets[2]} << 8) |
           std::uint32_t{octets[3]};
}

std::string Ipv4Address::text() const { return fmt::format("{}.{}.{}.{}", octets[0], octets[1], octets[2], octets[3]); }

Ipv4Address Ipv4Address::from_value(std::uint32_t v) {
    return Ipv4Address{{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                        static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}};
}

bool Ipv4Address::is_private() const {
    return octets[0] == 10 || (octets[0] == 172 && (octets[1] & 0xF0) == 16) || (octets[0] == 192 && octets[1] == 168);
}

bool Ipv4Address::is_loopback() const { return octets[0] == 127; }

std::optional<Ipv4Address> parse_ipv4(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    Ipv4Address out;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        std::size_t start = pos;
        unsigned value = 0;
        // At most three digits per part, so "1234" stops after 123 and then fails for lacking a
        // dot.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        std::size_t digits = pos - start;
        if (digits == 0 || value > 255) return std::nullopt;
        // Rejects "01" but not "0".
        if (digits > 1 && text[start] == '0') return std::nullopt;
        out.octets[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(value);
    }
    // Trailing text, such as a port, fails here.
    if (pos != text.size()) return std::nullopt;
    return out;
}

Result<Ipv4Address> check_ipv4(std::string_view text) {
    if (auto address = parse_ipv4(text)) return *address;
    return Error(std::string(kInvalidIpv4Text), ErrorKind::InvalidData);
}

}  // namespace easelry::tv
