#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "library/byte_stream.h"
#include "library/decode_memory.h"

// JPEG straight through libjpeg, for the thumbnails of a first scan: a small image
// built and dropped through the image library's pipelines costs many times its
// scaled decode. Only image_codec.cpp and image_facts.cpp (a JPEG's cost) use these.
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

// A progressive JPEG may hold any number of scans, each a pass over the whole image;
// real encoders write about ten.
inline constexpr int kScanLimit = 500;
// Blocks of 8 x 8 decoded over all scans: real files of the largest size taken need
// a few tens of millions, and a hundred million take a second or more.
inline constexpr std::uint64_t kBlockScanLimit = 100'000'000;

// What decoding a JPEG costs, read from its markers alone (none of the coded data is
// decoded): its frame as the decoder lays it out, what the decoder then holds at once
// (jpeg_decoder_memory), the blocks its scans decode together, and its metadata: the
// bytes of its APPn segments and comments, which a decoder may keep.
struct Cost {
    JpegLayout layout;
    std::uint64_t memory = 0;
    std::uint64_t block_scans = 0;
    int scans = 0;
    std::uint64_t metadata = 0;
};

using library::ReadFn;

// The cost of the JPEG in `bytes`, or read through `read` from its start; more scans or
// blocks than the limits above are refused. Markers the decoder would refuse end the
// count, and it refuses the file itself. `frame_only` stops at the frame header, for
// the size of the picture and its components alone.
Result<Cost> decode_cost(std::string_view bytes, bool frame_only = false);
Result<Cost> decode_cost(const ReadFn& read, bool frame_only = false);

// Decodes `bytes` at 1 / `denominator` (1, 2, 4 or 8) to 8-bit RGB: `begin` gets the
// decoded size, then `row` each row from top to bottom. A file that ends before its
// last row fails, as does one without its end marker (the decoder reads ahead past
// the last row), and more scans than the limit; other damage the decoder mends itself
// passes, as it does in the image library. Only for headers that decode to RGB. The
// decoder's own memory limit is set to `memory_limit`, the cost that was reckoned.
Status decode_rgb_rows(std::string_view bytes, int denominator, std::uint64_t memory_limit,
                       const std::function<void(std::uint32_t width, std::uint32_t height)>& begin,
                       const std::function<void(const std::uint8_t* rgb)>& row);

// Decodes `bytes` whole, at the smallest scale, and fails on any damage, even what the
// decoder would mend, and on data left over before the end marker.
Status decode_strictly(std::string_view bytes, std::uint64_t memory_limit);

// Baseline YCbCr 4:2:0 JPEG of `quality`, without metadata, of `width` x `height`
// 8-bit RGB pixels.
Result<std::string> encode_rgb(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality);

}  // namespace easelry::library::jpeg
