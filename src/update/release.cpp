/*
 * Reads the update server's JSON release record and works with version strings and download URLs.
 * parse_version trims Unicode white space from both ends by decoding UTF-8 code points at the
 * front and back. It then strips leading 'v's and reads up to three dot-separated numbers, each
 * falling back to 0. is_newer compares two parsed versions field by field.
 * is_openable_download_url accepts only an https URL with no control, space or backslash bytes and
 * a non-empty host.
 */
#include "update/release.h"

#include <array>
#include <limits>
#include <optional>

#include "data/json_reader.h"

namespace easelry::update {

namespace {

// The code point that ends at `end` (or starts at `begin`) in UTF-8, with its length.
struct CodePoint {
    char32_t value;
    std::size_t length;
};

std::optional<CodePoint> first_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (b(0) < 0x80) return CodePoint{b(0), 1};
    // Lead bytes 0xC0–0xDF give length 2, 0xE0–0xEF give 3 and 0xF0 and up give 4; a stray
    // continuation byte gives 0 and fails.
    std::size_t length = b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length) return std::nullopt;
    // The mask keeps only the lead byte's payload bits: for length 3 it is 0x7F >> 3 = 0x0F, so
    // 0xE2 contributes 0x2.
    char32_t value = b(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return std::nullopt;
        // Example: E2 80 A8 gives (0x2 << 12) | (0x00 << 6) | 0x28 = 0x2028.
        value = (value << 6) | (b(i) & 0x3F);
    }
    return CodePoint{value, length};
}

std::optional<CodePoint> last_code_point(std::string_view text) {
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        unsigned char lead = static_cast<unsigned char>(text[text.size() - length]);
        // Steps back over continuation bytes to find the lead byte, looking at most 4 bytes back.
        if ((lead & 0xC0) == 0x80) continue;
        auto point = first_code_point(text.substr(text.size() - length));
        // The decoded length must reach exactly to the end; otherwise bytes are left over and
        // nothing is returned.
        if (point && point->length == length) return point;
        return std::nullopt;
    }
    return std::nullopt;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint32_t read_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    // An empty part, or one that is just '+', reads as 0.
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so "4294967296" returns 0 long before the 64-bit value could
        // wrap.
        if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<Release> read_release(std::string_view body) {
    static constexpr std::array<std::string_view, 2> kFields = {"version", "url"};
    static constexpr std::array<bool, 2> kRequired = {true, true};
    try {
        return data::json::parse_record(body, [](data::json::Reader& r) {
            Release release;
            r.read_struct(
                "struct Release", kFields,
                [&](std::size_t i) { (i == 0 ? release.version : release.url) = r.read_string(); },
                [&](const std::string&) { r.skip_value(); }, true, kRequired);
            return release;
        });
    } catch (const data::json::ReadError& e) { return Error(e.what(), ErrorKind::InvalidData); }
}

Version parse_version(std::string_view text) {
    while (auto c = first_code_point(text)) {
        if (!is_white_space(c->value)) break;
        // Trimming stops at the first code point that is not white space or cannot be decoded.
        text.remove_prefix(c->length);
    }
    while (auto c = last_code_point(text)) {
        if (!is_white_space(c->value)) break;
        text.remove_suffix(c->length);
    }
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);

    std::array<std::uint32_t, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t dot = text.find('.');
        parts[i] = read_part(text.substr(0, dot));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return Version{parts[0], parts[1], parts[2]};
}

bool is_newer(std::string_view candidate, std::string_view running) {
    // The defaulted <=> compares major, then minor, then patch.
    return parse_version(candidate) > parse_version(running);
}

bool is_openable_download_url(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        if (c != kScheme[i]) return false;
    }
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F || c == '\\') return false;
    std::string_view authority = url.substr(kScheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        // A bracketed host is what lies between the brackets, so "[]" leaves it empty and fails.
        host = host.substr(1, close - 1);
    } else {
        // The port after ':' is not part of the host.
        host = host.substr(0, host.find(':'));
    }
    return !host.empty();
}

}  // namespace easelry::update
