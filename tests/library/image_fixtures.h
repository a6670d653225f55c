/*
 * Makes small test pictures in memory, writes them to disk through the library's encoder, and
 * reads back what a JPEG's frame header says. gradient and solid fill a Pixels buffer row by row
 * with interleaved channels. write_image turns an encoder failure into an exception.
 * read_jpeg_frame walks the marker segments until it reaches a frame header or the start of scan.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "library/image_codec.h"
#include "support/temp_dir.h"

// Small images made in the tests, written through the library's own encoder.
namespace easelry::library::fixtures {

// A smooth colour gradient with a diagonal feature, `channels` 3 or 4; `seed` varies the picture.
inline Pixels gradient(std::uint32_t width, std::uint32_t height, int channels = 3, int seed = 0) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.data.resize(static_cast<std::size_t>(width) * height * channels);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* px = p.data.data() + (static_cast<std::size_t>(y) * width + x) * channels;
            // The divisor is width - 1, so the last column reaches 255 (for width 40, x = 39 gives
            // 255); the guard avoids dividing by zero when width is 1.
            px[0] = static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
            px[1] = static_cast<std::uint8_t>((y * 255) / (height > 1 ? height - 1 : 1));
            px[2] = static_cast<std::uint8_t>(((x + y) * 7 + seed * 61) % 256);
            // Alpha alternates between transparent and opaque columns.
            if (channels == 4) px[3] = static_cast<std::uint8_t>(x % 2 ? 0 : 255);
        }
    return p;
}

inline Pixels solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.channels = 3;
    p.data.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < p.data.size(); i += 3) {
        p.data[i] = r;
        p.data[i + 1] = g;
        p.data[i + 2] = b;
    }
    return p;
}

inline std::filesystem::path write_image(const std::filesystem::path& path, const Pixels& pixels, ImageFormat format,
                                         int quality = 90) {
    auto bytes = encode_pixels(pixels, format, quality);
    // An encoding failure throws with the library's message instead of returning, so a test stops
    // at its setup.
    if (!bytes) throw std::runtime_error(bytes.error().text);
    easelry::testing::write_file(path, *bytes);
    return path;
}

// What the frame header of a JPEG says.
struct JpegFrame {
    int marker = 0;  // 0xC0 baseline, 0xC2 progressive, ...
    int precision = 0;
    int width = 0;
    int height = 0;
    std::string sampling;  // one "HxV" per component, joined by ","
    bool adobe = false;    // an APP14 marker (colour transform) is present
};

inline JpegFrame read_jpeg_frame(const std::string& bytes) {
    JpegFrame frame;
    // Skips the two-byte start-of-image marker. bytes.at throws std::out_of_range on a truncated
    // header.
    std::size_t at = 2;
    auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
    while (at + 4 <= bytes.size() && u8(at) == 0xFF) {
        int marker = u8(at + 1);
        // The length counts its own two bytes but not the marker's, which is why the next marker
        // is at at + 2 + len.
        std::size_t len = (u8(at + 2) << 8) | u8(at + 3);
        if (marker == 0xEE) frame.adobe = true;
        // C4, C8 and CC fall in this range but are not frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame.marker = marker;
            frame.precision = u8(at + 4);
            frame.height = (u8(at + 5) << 8) | u8(at + 6);
            frame.width = (u8(at + 7) << 8) | u8(at + 8);
            int components = u8(at + 9);
            for (int c = 0; c < components; ++c) {
                // Each component entry is three bytes: id, sampling, table. The sampling byte's
                // high nibble is H and its low nibble is V, so 0x22 gives "2x2".
                int s = u8(at + 11 + c * 3);
                if (c) frame.sampling += ",";
                frame.sampling += std::to_string(s >> 4) + "x" + std::to_string(s & 15);
            }
            return frame;
        }
        // Entropy-coded data follows the start of scan, so there are no more markers to read as
        // segments.
        if (marker == 0xDA) break;
        at += 2 + len;
    }
    return frame;
}

}  // namespace easelry::library::fixtures
