/*
 * Validates, decodes and re-encodes UTF-8, replacing each maximal invalid subpart with one U+FFFD.
 * sequence_length classifies the bytes at a position and is shared by decoding, lossy copying and
 * validation. ascii_run_end lets the last two pass plain ASCII a word at a time before
 * classifying. The other helpers cut text at a character boundary, drop a byte order mark and spot
 * NUL in paths.
 */
#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace easelry {

namespace {

// Length of the well-formed sequence at `pos`, or minus the length of the maximal
// invalid subpart there.
int sequence_length(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) return 1;
    int trail;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first trailing byte
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 and above lie past
    // U+10FFFF, so they fall to the -1 case, like stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) trail = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) lo = 0x90;  // no overlong forms
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else return -1;
    // Only the first trailing byte has a narrowed range; later ones may be any of 80..BF. A
    // failure at trailing byte k returns -k, so the lead and the good trailers before it form the
    // invalid subpart. For example, ED A0 80 fails at k=1 (A0 > 9F) and gives -1; A0 and 80 then
    // fail on their own as leads, three U+FFFD in all.
    for (int k = 1; k <= trail; ++k) {
        const std::size_t at = pos + static_cast<std::size_t>(k);
        if (at >= s.size()) return -k;
        const auto b = static_cast<unsigned char>(s[at]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return -k;
    }
    return trail + 1;
}

// The end of the run of ASCII bytes from `pos`, read eight at a time: paths and names,
// read at every rescan for each image, are nearly all ASCII.
std::size_t ascii_run_end(std::string_view s, std::size_t pos) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    // memcpy reads the eight bytes without an aligned typed load. A word with any high bit set
    // stops the fast loop, and the byte loop then finds the exact end.
    for (std::uint64_t word; pos + 8 <= s.size(); pos += 8) {
        std::memcpy(&word, s.data() + pos, 8);
        if (word & kHighBits) break;
    }
    while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    return pos;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const int n = sequence_length(text, pos);
    if (n < 0) {
        pos += static_cast<std::size_t>(-n);
        return kReplacementCharacter;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    pos += static_cast<std::size_t>(n);
    // n is 1 to 4 here, with every byte already checked; for example C3 A9 gives (0x03 << 6) |
    // 0x29 = U+00E9.
    switch (n) {
        case 1: return s[0];
        case 2: return (char32_t{s[0] & 0x1Fu} << 6) | (s[1] & 0x3Fu);
        case 3: return (char32_t{s[0] & 0x0Fu} << 12) | (char32_t{s[1] & 0x3Fu} << 6) | (s[2] & 0x3Fu);
        default:
            return (char32_t{s[0] & 0x07u} << 18) | (char32_t{s[1] & 0x3Fu} << 12) | (char32_t{s[2] & 0x3Fu} << 6) |
                   (s[3] & 0x3Fu);
    }
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Runs of ASCII, nearly all of a path, are taken whole.
        const std::size_t ascii = ascii_run_end(bytes, pos);
        if (ascii > pos) {
            out.append(bytes.substr(pos, ascii - pos));
            pos = ascii;
            continue;
        }
        const int n = sequence_length(bytes, pos);
        if (n > 0) {
            out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
            pos += static_cast<std::size_t>(n);
        } else {
            // A negative n is the length of the invalid subpart, so all of it is consumed for a
            // single U+FFFD.
            append_utf8(out, kReplacementCharacter);
            pos += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = ascii_run_end(text, 0); pos < text.size(); pos = ascii_run_end(text, pos)) {
        const int n = sequence_length(text, pos);
        if (n < 0) return false;
        pos += static_cast<std::size_t>(n);
    }
    return true;
}

std::string short_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

void strip_utf8_bom(std::string& text) {
    // compare clamps the length to the string, so a text shorter than three bytes simply does not
    // match.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

bool path_has_nul(const std::filesystem::path& path) {
    return path.native().find(std::filesystem::path::value_type{}) != std::filesystem::path::string_type::npos;
}

}  // namespace easelry
