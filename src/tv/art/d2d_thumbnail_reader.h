#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

// Reads the thumbnail frames that a television sends on a D2D socket: per frame a
// 4-byte big-endian header length, a JSON header and the image bytes.
namespace easelry::tv {

class D2dSocket;

struct D2dThumbnailFrame {
    std::string file_id;
    std::string image;
    std::uint64_t num = 0;
    std::uint64_t total = 0;
};

// (file id, image bytes) in num order.
using ThumbnailImages = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::uint32_t kMaxThumbnailHeaderBytes = 65'536;
inline constexpr std::uint64_t kMaxThumbnailImageBytes = 67'108'864;      // 64 MiB per frame
inline constexpr std::uint64_t kMaxThumbnailTransferBytes = 268'435'456;  // 256 MiB per transfer
inline constexpr std::uint64_t kMaxThumbnailFrames = 1'000;

// Fills the whole buffer from the peer, or fails as D2dSocket::read_exact does.
using D2dReadExact = std::function<Status(char* out, std::size_t size)>;

// Reads one frame whose image may take at most `budget` bytes (what is left of the
// transfer's total).
Result<D2dThumbnailFrame> read_thumbnail_frame(D2dSocket& socket, std::uint64_t budget = kMaxThumbnailTransferBytes);
Result<D2dThumbnailFrame> read_thumbnail_frame(const D2dReadExact& read, std::uint64_t budget);

// Reads as many frames as the first one's total announces, at most `total_bytes`
// of images in all, and returns them sorted by num (stable).
Result<ThumbnailImages> read_thumbnail_frames(D2dSocket& socket,
                                              std::uint64_t total_bytes = kMaxThumbnailTransferBytes);
Result<ThumbnailImages> read_thumbnail_frames(const D2dReadExact& read, std::uint64_t total_bytes);

// The type of a received thumbnail from its leading bytes: "jpg", "png" or "webp".
// Other recognised formats fail with "TV returned an unsupported thumbnail format: {}"
// (the format's name), anything else with "TV returned an unrecognized thumbnail: {}".
Result<std::string> thumbnail_image_type(std::string_view bytes);

}  // namespace easelry::tv
