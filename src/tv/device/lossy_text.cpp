/*
 * Copies bytes into a string as UTF-8, keeping each well-formed sequence as it is and putting one
 * replacement text in place of each maximal invalid run. sequence_length classifies the sequence
 * at one position, and utf8_lossy walks the input with it, advancing by its absolute value.
 */
#include "tv/device/lossy_text.h"

namespace easelry::tv {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or the length of the maximal invalid
// prefix to replace (negative).
int sequence_length(std::string_view s, std::size_t i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    // The lead byte fixes how many continuation bytes follow; E0, ED, F0 and F4 narrow the first
    // continuation range, which excludes overlong forms, surrogates and values above U+10FFFF as
    // UTF-8 requires.
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
    else if (b0 == 0xED) {
        need = 2;
        hi = 0x9F;
    } else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else if (b0 == 0xF4) {
        need = 3;
        hi = 0x8F;
    } else return -1;
    for (int k = 1; k <= need; ++k) {
        // A sequence cut off by the end of input is one invalid run: "\xE2\x82" at the end returns
        // -2 and becomes a single replacement.
        if (i + static_cast<std::size_t>(k) >= s.size()) return -k;
        auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        // A bad continuation ends the run before it: in "\xE2\x41" the result is -1, so 0x41 is
        // read next as ASCII.
        if (b < l || b > h) return -k;
    }
    return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        int n = sequence_length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append(kReplacement);
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

}  // namespace easelry::tv
