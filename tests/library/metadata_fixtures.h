#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Images that carry metadata of any size beside a picture: a JPEG's APPn and comment
// segments, a PNG's text and ICC chunks, a WebP's EXIF, XMP and ICC chunks. Every
// decoder keeps some of it while it decodes. For the tests and the benchmarks.
namespace easelry::library::fixtures {

// A zlib stream of `bytes`, as PNG chunks hold them; runs of one byte, the filler here,
// are coded as runs, which is quick.
inline std::string zlib_compressed(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::runtime_error("zlib failed");
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("zlib failed");
    return out;
}

// A zlib stream of `count` bytes `byte`, made a piece at a time: the run is never held.
inline std::string zlib_run(std::uint64_t count, char byte) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::runtime_error("zlib failed");
    const std::string piece(1 << 20, byte);
    std::string out;
    std::vector<char> buffer(1 << 16);
    int status = Z_OK;
    for (std::uint64_t left = count; status != Z_STREAM_END;) {
        const std::uint64_t take = std::min<std::uint64_t>(left, piece.size());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(take);
        left -= take;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) throw std::runtime_error("zlib failed");
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// `jpeg` with `count` segments of `marker` (0xE1 for APP1, ..., 0xFE for a comment) after
// its start, each `prefix` and then filler up to `size` bytes of payload (at most 65533).
inline std::string jpeg_with_segments(const std::string& jpeg, int marker, std::string_view prefix, std::size_t count,
                                      std::size_t size = 65533) {
    if (size > 65533 || size < prefix.size()) throw std::runtime_error("no such segment");
    std::string segment = {'\xFF', static_cast<char>(marker), static_cast<char>((size + 2) >> 8),
                           static_cast<char>((size + 2) & 0xFF)};
    segment += prefix;
    segment.resize(4 + size, 'm');
    std::string out = jpeg.substr(0, 2);
    out.reserve(jpeg.size() + count * segment.size());
    for (std::size_t i = 0; i < count; ++i) out += segment;
    return out + jpeg.substr(2);
}

inline std::string big_endian32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string little_endian32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

inline std::string png_chunk(std::string_view type, const std::string& data) {
    std::string chunk = big_endian32(static_cast<std::uint32_t>(data.size()));
    chunk += type;
    chunk += data;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4),
                            static_cast<uInt>(chunk.size() - 4));
    return chunk + big_endian32(static_cast<std::uint32_t>(crc));
}

// The data of PNG metadata chunks: `text` as it stands, or `zlib`, a zlib stream of it
// (of a profile for iCCP).
inline std::string png_text(const std::string& text) { return std::string("Comment\0", 8) + text; }
inline std::string png_compressed_text(const std::string& zlib) { return std::string("Comment\0\0", 9) + zlib; }
inline std::string png_international_text(const std::string& text_or_zlib, bool compressed) {
    return std::string("XML:com.adobe.xmp\0", 18) + (compressed ? std::string("\1\0", 2) : std::string("\0\0", 2)) +
           std::string("\0\0", 2) + text_or_zlib;
}
inline std::string png_profile(const std::string& zlib) { return std::string("icc\0\0", 5) + zlib; }

// `png` with `count` chunks of `type` and `data` before its first image data.
inline std::string png_with_chunks(const std::string& png, std::string_view type, const std::string& data,
                                   std::size_t count) {
    const std::size_t idat = png.find("IDAT");
    if (idat == std::string::npos || idat < 4) throw std::runtime_error("no image data");
    const std::string chunk = png_chunk(type, data);
    std::string out = png.substr(0, idat - 4);
    out.reserve(png.size() + count * chunk.size());
    for (std::size_t i = 0; i < count; ++i) out += chunk;
    return out + png.substr(idat - 4);
}

struct WebpChunk {
    std::string fourcc;  // "EXIF", "XMP " or "ICCP"
    std::string data;
};

// The picture of a lossy `webp` of `width` x `height` (its "VP8 " chunk) in the extended
// form, with `chunks` where they belong: an ICC profile before the picture, the rest after.
inline std::string webp_with_chunks(const std::string& webp, std::uint32_t width, std::uint32_t height,
                                    const std::vector<WebpChunk>& chunks) {
    const std::size_t vp8 = webp.find("VP8 ", 12);
    if (vp8 == std::string::npos || vp8 + 8 > webp.size()) throw std::runtime_error("not a lossy WebP");
    const std::uint32_t vp8_size = static_cast<unsigned char>(webp[vp8 + 4]) |
                                   static_cast<unsigned char>(webp[vp8 + 5]) << 8 |
                                   static_cast<unsigned char>(webp[vp8 + 6]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(webp[vp8 + 7])) << 24;
    const std::string picture = webp.substr(vp8, 8 + vp8_size + (vp8_size & 1));
    auto chunk = [](std::string_view fourcc, const std::string& data) {
        std::string out(fourcc);
        out += little_endian32(static_cast<std::uint32_t>(data.size()));
        out += data;
        if (data.size() % 2) out += '\0';
        return out;
    };
    char flags = 0;
    std::string before, after;
    for (const auto& c : chunks) {
        if (c.fourcc == "ICCP") {
            flags |= 0x20;
            before += chunk(c.fourcc, c.data);
        } else {
            flags |= c.fourcc == "EXIF" ? 0x08 : 0x04;
            after += chunk(c.fourcc, c.data);
        }
    }
    std::string header = {flags, 0, 0, 0};
    header += little_endian32(width - 1).substr(0, 3);
    header += little_endian32(height - 1).substr(0, 3);
    const std::string body = "WEBP" + chunk("VP8X", header) + before + picture + after;
    return "RIFF" + little_endian32(static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace easelry::library::fixtures
