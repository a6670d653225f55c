/*
 * Turns the bytes a television sends for thumbnails into (file id, image) pairs in num order, and
 * names an image's format from its leading bytes. Each D2dSocket entry point wraps the socket in a
 * D2dReadExact and forwards to the callable form, so the parsing runs on any reader.
 * read_thumbnail_frames calls read_thumbnail_frame once per frame, passes down a byte budget that
 * shrinks by each image read, and requires every frame to repeat the first frame's total.
 * thumbnail_image_type works on one image's bytes alone.
 */
#include "tv/art/d2d_thumbnail_reader.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tv/art/art_json.h"
#include "tv/art/d2d_socket.h"
#include "tv/device/json_coerce.h"

namespace easelry::tv {

using nlohmann::json;

namespace {

// Returns a shared static null for a non-object header or an absent member, so the lookups below
// need no separate check of the header's shape.
const json& member_or_null(const json& header, const char* name) {
    static const json kNull;
    if (!header.is_object()) return kNull;
    auto it = header.find(name);
    return it == header.end() ? kNull : *it;
}

// The lambda holds the socket by reference, so the reader must not outlive `socket`; both wrappers
// use it only within their own call.
D2dReadExact reader_of(D2dSocket& socket) {
    return [&socket](char* out, std::size_t size) { return socket.read_exact(out, size); };
}

}  // namespace

Result<D2dThumbnailFrame> read_thumbnail_frame(D2dSocket& socket, std::uint64_t budget) {
    return read_thumbnail_frame(reader_of(socket), budget);
}

Result<ThumbnailImages> read_thumbnail_frames(D2dSocket& socket, std::uint64_t total_bytes) {
    return read_thumbnail_frames(reader_of(socket), total_bytes);
}

Result<D2dThumbnailFrame> read_thumbnail_frame(const D2dReadExact& read_exact, std::uint64_t budget) {
    unsigned char prefix[4];
    if (auto st = read_exact(reinterpret_cast<char*>(prefix), sizeof prefix); !st) {
        return st.error().with_context("reading D2D thumbnail header length");
    }
    // Big-endian: the bytes 00 00 01 2C give 300.
    const std::uint32_t h = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                            (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
    // Zero and anything over kMaxThumbnailHeaderBytes are refused before the header buffer is
    // allocated.
    if (h < 1 || h > kMaxThumbnailHeaderBytes) {
        return Error(fmt::format("TV reported an invalid D2D thumbnail header length of {} bytes", h));
    }
    std::string text(h, '\0');
    if (auto st = read_exact(text.data(), text.size()); !st) {
        return st.error().with_context("reading D2D thumbnail header");
    }
    auto parsed = parse_tv_json(text);
    if (!parsed) return Error(fmt::format("invalid D2D thumbnail header JSON: {}", parsed.error().text));
    json header = std::move(*parsed);
    // "fileLengh" is how some televisions spell it; it counts only when fileLength is absent.
    const bool has_length = header.is_object() && header.contains("fileLength");
    // A fileLength that is present but not a valid unsigned number does not fall back to
    // fileLengh; the frame fails.
    auto length = json_u64(member_or_null(header, has_length ? "fileLength" : "fileLengh"));
    if (!length) {
        return Error(fmt::format("fileLength/fileLengh missing from D2D thumbnail header: {}", quoted_json(header)));
    }
    if (*length < 1 || *length > kMaxThumbnailImageBytes) {
        return Error(fmt::format("TV reported an invalid D2D thumbnail size of {} bytes", *length));
    }
    // Because every accepted length is at most the budget, the caller's later subtraction of the
    // image size never wraps.
    if (*length > budget) { return Error("TV sent more D2D thumbnail bytes than one transfer may hold"); }
    D2dThumbnailFrame frame;
    frame.image.resize(static_cast<std::size_t>(*length));
    // The image is read before fileID, num and total are checked, so a frame failing those checks
    // has still been consumed whole from the stream.
    if (auto st = read_exact(frame.image.data(), frame.image.size()); !st) {
        return st.error().with_context("reading D2D thumbnail image");
    }
    auto file_id = json_text(member_or_null(header, "fileID"));
    if (!file_id) return Error(fmt::format("fileID missing from D2D thumbnail header: {}", quoted_json(header)));
    auto num = json_u64(member_or_null(header, "num"));
    if (!num) return Error(fmt::format("num missing from D2D thumbnail header: {}", quoted_json(header)));
    auto total = json_u64(member_or_null(header, "total"));
    if (!total) return Error(fmt::format("total missing from D2D thumbnail header: {}", quoted_json(header)));
    frame.file_id = std::move(*file_id);
    frame.num = *num;
    frame.total = *total;
    return frame;
}

Result<ThumbnailImages> read_thumbnail_frames(const D2dReadExact& read_exact, std::uint64_t total_bytes) {
    std::uint64_t budget = total_bytes;
    auto first = read_thumbnail_frame(read_exact, budget);
    if (!first) return first.error();
    const std::uint64_t total = first->total;
    // The first frame's total sets how many frames to read; 0 or more than kMaxThumbnailFrames is
    // refused before the vector reserves space.
    if (total < 1 || total > kMaxThumbnailFrames) {
        return Error(fmt::format("TV reported an invalid D2D thumbnail count of {}", total));
    }
    // Example: total_bytes of 10 MiB and a 4 MiB first image leave 6 MiB, so a following 7 MiB
    // frame is refused.
    budget -= first->image.size();
    std::vector<D2dThumbnailFrame> frames;
    frames.reserve(static_cast<std::size_t>(total));
    frames.push_back(std::move(*first));
    // Frames are counted, not matched by num: duplicate or out-of-range num values pass, and
    // reading stops once total frames have arrived.
    while (frames.size() < total) {
        auto next = read_thumbnail_frame(read_exact, budget);
        if (!next) return next.error();
        if (next->total != total) {
            return Error(
                fmt::format("TV changed the D2D thumbnail count from {} to {} during transfer", total, next->total));
        }
        budget -= next->image.size();
        frames.push_back(std::move(*next));
    }
    // Stable, so frames sharing a num keep their arrival order.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const D2dThumbnailFrame& a, const D2dThumbnailFrame& b) { return a.num < b.num; });
    ThumbnailImages images;
    images.reserve(frames.size());
    for (auto& frame : frames) images.emplace_back(std::move(frame.file_id), std::move(frame.image));
    return images;
}

Result<std::string> thumbnail_image_type(std::string_view bytes) {
    // The length is checked first, so input shorter than a signature never matches.
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
    };
    using namespace std::string_view_literals;
    if (starts("\x89PNG\r\n\x1a\n"sv)) return std::string("png");
    if (starts("\xFF\xD8\xFF"sv)) return std::string("jpg");
    // WebP needs both the RIFF tag at offset 0 and the WEBP tag at offset 8.
    if (starts("RIFF"sv) && starts("WEBP"sv, 8)) return std::string("webp");
    struct Known {
        std::string_view magic;
        std::size_t at;
        const char* name;
    };
    // Recognised but refused formats; a match only picks the name for the error text.
    static constexpr Known kOthers[] = {
        {"GIF87a"sv, 0, "GIF"},
        {"GIF89a"sv, 0, "GIF"},
        {"BM"sv, 0, "BMP"},
        {"II*\0"sv, 0, "TIFF"},
        {"MM\0*"sv, 0, "TIFF"},
        {"\0\0\x01\0"sv, 0, "ICO"},
        {"qoif"sv, 0, "QOI"},
        {"\xFF\x0A"sv, 0, "JPEG XL"},
        {"ftypavif"sv, 4, "AVIF"},
        {"ftypheic"sv, 4, "HEIF"},
        {"\x76\x2F\x31\x01"sv, 0, "OpenEXR"},
        {"DDS "sv, 0, "DDS"},
        {"#?RADIANCE"sv, 0, "HDR"},
        {"farbfeld"sv, 0, "farbfeld"},
    };
    for (const auto& known : kOthers) {
        if (starts(known.magic, known.at)) {
            return Error(fmt::format("TV returned an unsupported thumbnail format: {}", known.name));
        }
    }
    // 'P' followed by a digit 1 to 7 is taken as PNM.
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') {
        return Error("TV returned an unsupported thumbnail format: PNM");
    }
    return Error("TV returned an unrecognized thumbnail: the image format could not be determined");
}

}  // namespace easelry::tv
