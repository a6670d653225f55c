#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

// Small JPEGs written by libjpeg itself, and hostile ones made of them by changing only
// the size their frame header claims: a few kilobytes that claim a picture whose
// decoder would hold gigabytes. For the tests and the benchmarks.
namespace easelry::library::fixtures {

// A patterned picture of `width` x `height` in `space` (grey, RGB or CMYK), baseline
// unless `progressive`; `scans` a scan script of its own (empty: the encoder's).
inline std::string libjpeg_file(int width, int height, J_COLOR_SPACE space, bool progressive = false,
                                const std::vector<jpeg_scan_info>& scans = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    const int components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
    if (!scans.empty()) {
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        // A ramp from dark at the left to bright at the right, with a little texture.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[static_cast<std::size_t>(x) * components + c] =
                    static_cast<unsigned char>((x * 255) / (width > 1 ? width - 1 : 1) ^ ((y + c) & 7));
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// DC first, then every AC coefficient of a grey image on its own, each in `passes`
// successive approximations, cut after `most` scans: min(1 + 63 * passes, most) scans.
inline std::vector<jpeg_scan_info> single_coefficient_scans(int passes, std::size_t most = 100000) {
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64 && scans.size() < most; ++k) {
        scans.push_back({1, {0}, k, k, 0, passes - 1});
        for (int al = passes - 2; al >= 0 && scans.size() < most; --al) scans.push_back({1, {0}, k, k, al + 1, al});
    }
    return scans;
}

// `bytes` with the frame header claiming `width` x `height`.
inline std::string claiming_size(std::string bytes, int width, int height) {
    std::size_t at = 2;
    while (at + 9 < bytes.size()) {
        const int marker = static_cast<unsigned char>(bytes[at + 1]);
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 2]) << 8 |
                                                            static_cast<unsigned char>(bytes[at + 3]));
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            bytes[at + 5] = static_cast<char>(height >> 8);
            bytes[at + 6] = static_cast<char>(height & 0xFF);
            bytes[at + 7] = static_cast<char>(width >> 8);
            bytes[at + 8] = static_cast<char>(width & 0xFF);
            return bytes;
        }
        at += 2 + length;
    }
    throw std::runtime_error("no frame header");
}

// A progressive YCbCr 4:2:0 JPEG of `width` x `height` mid-grey pixels written out by hand:
// a DC scan of all three components, then one AC scan each that ends every block at
// once. Its file is a few hundred kilobytes however large the picture; its decoder
// still holds every coefficient.
inline std::string flat_progressive_jpeg(std::uint32_t width, std::uint32_t height) {
    std::string out = "\xFF\xD8";
    auto u16 = [](std::size_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    auto segment = [&](int marker, const std::string& body) {
        out += {'\xFF', static_cast<char>(marker)};
        out += u16(body.size() + 2) + body;
    };
    segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    segment(0xC2,
            std::string(1, '\x08') + u16(height) + u16(width) + std::string("\x03\x01\x22\0\x02\x11\0\x03\x11\0", 10));
    // DC: one code, "0", for a difference of nothing. AC: end-of-band runs of 2^n blocks,
    // n = 0 to 14, each a code of 4 bits.
    segment(0xC4, std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0'));
    std::string ac_symbols;
    for (int n = 0; n <= 14; ++n) ac_symbols += static_cast<char>(n << 4);
    segment(0xC4, std::string("\x10\0\0\0\x0F", 5) + std::string(12, '\0') + ac_symbols);

    std::uint32_t bits = 0;
    int used = 0;
    auto put = [&](std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++used == 8) {
                out += static_cast<char>(bits);
                if (bits == 0xFF) out += '\0';
                bits = 0;
                used = 0;
            }
        }
    };
    auto flush = [&] {
        if (used > 0) put(0xFF, 8 - used);
    };
    const std::uint64_t mcus = ((width + 15) / 16) * static_cast<std::uint64_t>((height + 15) / 16);
    segment(0xDA, std::string("\x03\x01\0\x02\0\x03\0\0\0\0", 10));
    for (std::uint64_t i = 0; i < mcus * 6; ++i) put(0, 1);
    flush();
    for (int component = 1; component <= 3; ++component) {
        const std::uint64_t sub = component == 1 ? 1 : 2;
        const std::uint64_t w = (width + sub - 1) / sub, h = (height + sub - 1) / sub;
        std::uint64_t blocks = ((w + 7) / 8) * ((h + 7) / 8);
        segment(0xDA, std::string{'\x01', static_cast<char>(component), '\0', '\x01', '\x3F', '\0'});
        while (blocks > 0) {
            const std::uint32_t run = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 32767));
            int n = 0;
            while ((run >> (n + 1)) != 0) ++n;
            put(static_cast<std::uint32_t>(n), 4);
            put(run - (1u << n), n);
            blocks -= run;
        }
        flush();
    }
    return out + "\xFF\xD9";
}

struct HostileJpeg {
    const char* name;
    std::string bytes;
};

// Files of a few dozen kilobytes made from a 640 x 480 picture: with a progressive
// one's whole-image buffer (2 bytes per coefficient) at about 1 GB, a baseline one
// that decodes a few rows at a time, and one of 499 scans over a picture whose buffer
// is allowed.
inline std::vector<HostileJpeg> hostile_jpegs() {
    return {
        {"progressive grey 23000 x 23000", claiming_size(libjpeg_file(640, 480, JCS_GRAYSCALE, true), 23000, 23000)},
        {"progressive CMYK 11500 x 11500", claiming_size(libjpeg_file(640, 480, JCS_CMYK, true), 11500, 11500)},
        {"baseline 23000 x 23000", claiming_size(libjpeg_file(640, 480, JCS_GRAYSCALE), 23000, 23000)},
        {"499 scans",
         claiming_size(libjpeg_file(640, 480, JCS_GRAYSCALE, true, single_coefficient_scans(8, 499)), 11500, 11500)},
    };
}

}  // namespace easelry::library::fixtures
