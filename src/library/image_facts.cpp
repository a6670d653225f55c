/*
 * Reads an image's headers and chunk lists, without making any decoder, to learn its format,
 * picture size, bytes per decoded pixel and how much metadata a decoder would keep.
 * read_decode_facts opens the file unless its bytes are given, then hands them to the PNG or WebP
 * chunk walker or to jpeg::decode_cost, depending on the format it is told. The walkers stop
 * counting metadata once it passes kMetadataLimit and set metadata_whole to say whether the count
 * finished. Compressed PNG text and profiles are inflated only to measure them, and nothing
 * inflated is kept.
 */
#include "library/image_facts.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "data/platform/file_io.h"
#include "library/byte_stream.h"

namespace easelry::library {

namespace {

Error invalid(std::string text) { return Error(std::move(text), ErrorKind::InvalidData); }

// Reads `count` bytes from `at` as an unsigned big-endian number: bytes 00 00 01 2C give 300.
// Callers keep at + count within b.
std::uint64_t big_endian(std::string_view b, std::size_t at, int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The same read with the lowest byte first: bytes 2C 01 give 300.
std::uint64_t little_endian(std::string_view b, std::size_t at, int count) {
    std::uint64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// What `first` and then `rest` more bytes of `in` inflate to, counted until it passes
// `most`; what is left of the `rest` stays in it. Damaged data counts as far as it goes.
std::uint64_t inflated_size(std::string_view first, ByteStream& in, std::uint64_t& rest, std::uint64_t most) {
    z_stream z{};
    // A stream that cannot start counts as one byte past the limit, so the caller treats it as too
    // large.
    if (inflateInit(&z) != Z_OK) return most + 1;
    // One 64 KiB output buffer is overwritten on each round: only the number of bytes is kept.
    std::vector<Bytef> out(1 << 16);
    std::uint64_t total = 0;
    bool done = false;
    auto feed = [&](std::string_view piece) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        while (!done) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            total += out.size() - z.avail_out;
            // Counting ends at the stream's end, on any error, or once the total passes `most`;
            // Z_BUF_ERROR only means this piece of input is used up.
            done = (status != Z_OK && status != Z_BUF_ERROR) || total > most;
            // More output waits only when the buffer was filled.
            if (z.avail_out != 0 || status == Z_BUF_ERROR) break;
        }
    };
    feed(first);
    while (!done && rest > 0) {
        // The rest of the chunk is fed in 64 KiB pieces, and an empty piece means the stream has
        // ended.
        const std::string_view piece = in.take(std::min<std::uint64_t>(rest, 1 << 16));
        if (piece.empty()) break;
        rest -= piece.size();
        feed(piece);
    }
    inflateEnd(&z);
    return total;
}

// What a decoder keeps of a zTXt, iTXt or iCCP chunk whose first bytes are `start`, with
// `rest` more of its data in `in`: the fields before its text or profile, and that
// inflated when it is compressed. Fields that do not end within `start` leave the chunk
// counted as it stands.
std::uint64_t compressed_chunk_metadata(std::string_view type, std::string_view start, ByteStream& in,
                                        std::uint64_t& rest, std::uint64_t most) {
    const std::uint64_t as_it_stands = start.size() + rest;
    const std::size_t keyword_end = start.find('\0');
    if (keyword_end == std::string_view::npos) return as_it_stands;
    // In zTXt and iCCP the keyword's NUL is followed by a one-byte method, then the compressed
    // data.
    std::size_t text = keyword_end + 2;  // past the compression method
    if (type == "iTXt") {
        // Keyword, compression flag and method, language tag, translated keyword.
        if (keyword_end + 2 >= start.size() || start[keyword_end + 1] == 0) return as_it_stands;
        const std::size_t language_end = start.find('\0', keyword_end + 3);
        if (language_end == std::string_view::npos) return as_it_stands;
        const std::size_t translated_end = start.find('\0', language_end + 1);
        if (translated_end == std::string_view::npos) return as_it_stands;
        text = translated_end + 1;
    }
    // This happens when `start` ends right after the keyword's NUL, so the method byte lies
    // outside it.
    if (text > start.size()) return as_it_stands;
    return text + inflated_size(start.substr(text), in, rest, most);
}

// Bands of a PNG's colour type as the image library decodes it: palettes expanded,
// transparency made an alpha band.
std::uint64_t png_bands(int colour, bool transparency) {
    // Colour types 0 grey, 2 RGB, 3 palette, 4 grey with alpha; anything else is taken as RGBA. A
    // palette with tRNS gives 4 bands.
    switch (colour) {
        case 0: return transparency ? 2 : 1;
        case 2:
        case 3: return transparency ? 4 : 3;
        case 4: return 2;
        default: return 4;
    }
}

Result<DecodeFacts> png_facts(ByteStream& in, bool size_only) {
    std::string head;
    if (!in.read(head, 8) || head != std::string_view("\x89PNG\r\n\x1A\n", 8)) {
        if (in.error()) return *in.error();
        return invalid("Not a PNG file");
    }
    // Reads 25 bytes: length, "IHDR", 13 bytes of header and the CRC. Width sits at 8, height at
    // 12, depth at 16, colour type at 17 and interlace at 20.
    if (!in.read(head, 8 + 13 + 4) || big_endian(head, 0, 4) != 13 || head.compare(4, 4, "IHDR") != 0) {
        if (in.error()) return *in.error();
        return invalid("the PNG has no header");
    }
    DecodeFacts facts;
    facts.format = ImageFormat::Png;
    facts.width = big_endian(head, 8, 4);
    facts.height = big_endian(head, 12, 4);
    const int depth = static_cast<unsigned char>(head[16]);
    const int colour = static_cast<unsigned char>(head[17]);
    facts.interlaced = head[20] != 0;
    bool transparency = false, image_data = false;
    // Every chunk to the end: a decoder may keep text that follows the image data too.
    while (!size_only && facts.metadata <= kMetadataLimit && in.read(head, 8)) {
        const std::uint64_t length = big_endian(head, 0, 4);
        const std::string_view type = std::string_view(head).substr(4, 4);
        // A length above 2^31 - 1 is not valid PNG, and the walk stops there as it does at IEND.
        if (length > 0x7FFFFFFF || type == "IEND") break;
        std::uint64_t rest = length;
        if (type == "IDAT") {
            image_data = true;
        } else if (type == "tRNS") {
            // Only a tRNS chunk before the first IDAT gives the image transparency.
            transparency = transparency || !image_data;
        } else if (type == "tEXt" || type == "eXIf") {
            facts.metadata += length;
        } else if (type == "zTXt" || type == "iTXt" || type == "iCCP") {
            std::string start;
            // At most 4096 bytes are read as the chunk's start, so its fields must end within them
            // to be inflated.
            if (!in.read(start, static_cast<std::size_t>(std::min<std::uint64_t>(length, 4096)))) break;
            rest -= start.size();
            // The allowance left is passed on, so inflation stops just past the limit.
            facts.metadata += compressed_chunk_metadata(type, start, in, rest, kMetadataLimit - facts.metadata);
        }
        // The chunk's unread data and its 4-byte CRC are skipped.
        if (!in.skip(rest + 4)) break;  // and the CRC
    }
    if (in.error()) return *in.error();
    // Past the limit the walk stops, and the inflation of text with it.
    facts.metadata_whole = facts.metadata <= kMetadataLimit;
    // A 16-bit RGB image with tRNS has 4 bands of 2 bytes, giving 8 bytes per pixel.
    facts.pixel_bytes = png_bands(colour, transparency) * (depth > 8 ? 2 : 1);
    return facts;
}

Result<DecodeFacts> webp_facts(ByteStream& in, bool size_only) {
    std::string head;
    if (!in.read(head, 12) || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WEBP") != 0) {
        if (in.error()) return *in.error();
        return invalid("Not a WebP file");
    }
    // The RIFF size counts from byte 8, so this is where the file's chunks end.
    const std::uint64_t riff_end = 8 + little_endian(head, 4, 4);
    DecodeFacts facts;
    facts.format = ImageFormat::Webp;
    bool sized = false, alpha = false, alpha_chunk = false, kind_known = false;
    // Only the first picture chunk decides the kind; later chunks leave it as it is.
    auto decides = [&](WebpData kind) {
        if (!kind_known) facts.webp = kind;
        kind_known = true;
    };
    for (std::uint64_t at = 12; at + 8 <= riff_end && facts.metadata <= kMetadataLimit && in.read(head, 8);) {
        const std::string fourcc = head.substr(0, 4);
        const std::uint64_t size = little_endian(head, 4, 4);
        // Chunks are padded to an even length: a size of 5 skips 6 bytes.
        std::uint64_t rest = size + (size & 1);
        at += 8 + rest;
        std::string data;
        auto read_first = [&](std::size_t count) {
            if (size < count || !in.read(data, count)) return false;
            rest -= count;
            return true;
        };
        if (fourcc == "VP8X") {
            if (!read_first(10)) break;
            // VP8X holds its flags at byte 0 (0x10 is alpha), then the canvas width and height
            // minus one in 24 bits each at 4 and 7.
            alpha = alpha || (data[0] & 0x10) != 0;
            facts.width = little_endian(data, 4, 3) + 1;
            facts.height = little_endian(data, 7, 3) + 1;
            sized = true;
        } else if (fourcc == "VP8 ") {
            if (!read_first(10)) break;
            // The key frame's start code follows the 3-byte frame tag, and 14-bit sides follow at
            // 6 and 8. A size already taken from VP8X is kept.
            if (!sized && data.compare(3, 3, "\x9D\x01\x2A") == 0) {
                facts.width = little_endian(data, 6, 2) & 0x3FFF;
                facts.height = little_endian(data, 8, 2) & 0x3FFF;
                sized = true;
            }
            // An ALPH chunk met before the VP8 data makes the kind lossy with alpha.
            decides(alpha_chunk ? WebpData::LossyWithAlpha : WebpData::Lossy);
        } else if (fourcc == "VP8L") {
            if (!read_first(5)) break;
            const std::uint64_t bits = little_endian(data, 1, 4);
            // 0x2F is the lossless signature byte. Width and height minus one take 14 bits each,
            // and bit 28 is the alpha hint.
            if (!sized && data[0] == 0x2F) {
                facts.width = (bits & 0x3FFF) + 1;
                facts.height = ((bits >> 14) & 0x3FFF) + 1;
                sized = true;
            }
            alpha = alpha || ((bits >> 28) & 1) != 0;
            decides(WebpData::Other);
        } else if (fourcc == "ANMF") {
            decides(WebpData::Other);
        } else if (fourcc == "ALPH") {
            alpha = alpha_chunk = true;
        } else if (fourcc == "EXIF" || fourcc == "XMP " || fourcc == "ICCP") {
            facts.metadata += size;
        }
        // With only the size wanted, the walk ends once the sides are known.
        if (size_only && sized) break;
        if (!in.skip(rest)) break;
    }
    if (in.error()) return *in.error();
    // Past the limit the walk stops: chunks after it are not counted.
    facts.metadata_whole = facts.metadata <= kMetadataLimit;
    if (!sized) return invalid("the WebP has no picture header");
    facts.pixel_bytes = alpha ? 4 : 3;
    return facts;
}

}  // namespace

// A JPEG's bytes per pixel are its component count, taken from the layout that decode_cost read.
DecodeFacts jpeg_decode_facts(const jpeg::Cost& cost) {
    DecodeFacts facts;
    facts.format = ImageFormat::Jpeg;
    facts.width = cost.layout.width;
    facts.height = cost.layout.height;
    facts.pixel_bytes = cost.layout.components;
    facts.jpeg = cost.layout;
    facts.metadata = cost.metadata;
    return facts;
}

Result<DecodeFacts> read_decode_facts(const ImageSource& source, ImageFormat format, bool size_only) {
    std::optional<data::ReadOnlyFile> file;
    ReadFn read;
    if (!source.bytes) {
        auto opened = data::ReadOnlyFile::open(source.path);
        if (!opened) return opened.error();
        file.emplace(std::move(*opened));
        // The read function refers to `file`, which lives until this function returns.
        read = [&](char* into, std::size_t size) { return file->read(into, size); };
    }
    // Stays the result for a format that none of the cases handles.
    Result<DecodeFacts> facts = invalid("unknown image format");
    switch (format) {
        case ImageFormat::Jpeg: {
            auto cost = source.bytes ? jpeg::decode_cost(*source.bytes, size_only) : jpeg::decode_cost(read, size_only);
            if (!cost) return cost.error();
            // No components means the markers held no frame header.
            if (cost->layout.components == 0) return invalid("the JPEG has no frame header");
            facts = jpeg_decode_facts(*cost);
            break;
        }
        case ImageFormat::Png: {
            ByteStream in = source.bytes ? ByteStream(*source.bytes) : ByteStream(read);
            facts = png_facts(in, size_only);
            break;
        }
        case ImageFormat::Webp: {
            ByteStream in = source.bytes ? ByteStream(*source.bytes) : ByteStream(read);
            facts = webp_facts(in, size_only);
            break;
        }
    }
    // A zero side fails for every format, after the format's own walk has succeeded.
    if (facts && (facts->width == 0 || facts->height == 0))
        return invalid(fmt::format("the image's header claims {} x {} pixels", facts->width, facts->height));
    return facts;
}

}  // namespace easelry::library
