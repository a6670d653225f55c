#pragma once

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
