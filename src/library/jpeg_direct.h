#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

// JPEG straight through libjpeg, for the thumbnails of a first scan: a small image
// built and dropped through the image library's pipelines costs many times its
// scaled decode. Only image_codec.cpp uses these.
namespace easelry::library::jpeg {

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    // Grey, YCbCr or RGB: decoded to RGB here without colour management. CMYK and
    // YCCK are left to the image library.
    bool decodes_to_rgb = false;
};

// The frame header of the JPEG in `bytes`.
Result<Header> read_header(std::string_view bytes);

// Decodes `bytes` at 1 / `denominator` (1, 2, 4 or 8) to 8-bit RGB: `begin` gets the
// decoded size, then `row` each row from top to bottom. A file that ends before its
// last row fails, as do more scans than any real image has; other damage the decoder
// mends itself passes, as it does in the image library. Only for headers that decode
// to RGB.
Status decode_rgb_rows(std::string_view bytes, int denominator,
                       const std::function<void(std::uint32_t width, std::uint32_t height)>& begin,
                       const std::function<void(const std::uint8_t* rgb)>& row);

// Baseline YCbCr 4:2:0 JPEG of `quality`, without metadata, of `width` x `height`
// 8-bit RGB pixels.
Result<std::string> encode_rgb(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality);

}  // namespace easelry::library::jpeg
