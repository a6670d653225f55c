#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

// The stream written on a D2D upload socket: the header length (4 bytes, big-endian),
// the compact JSON header and the image bytes.
namespace easelry::tv {

class D2dSocket;

// The header text: fileLength, fileName ("dummy" on the legacy road, else "image"),
// fileType "jpg", num 0, secKey, total 1, version "0.0.1"; compact, members sorted.
// Failure: "could not encode D2D header: {}".
Result<std::string> send_d2d_header(std::uint64_t file_length, std::string_view key, bool legacy);

// The 4-byte big-endian length followed by the header; "D2D upload header is
// unexpectedly large" for a header of 2^32 bytes or more.
Result<std::string> d2d_header_block(std::string_view header);

// Writes the length, the header and the image bytes completely. Failure:
// "D2D image transfer: {}".
Status write_d2d_upload(D2dSocket& socket, std::string_view header, std::string_view image);

// The image bytes in order, a piece per call (valid until the next call); empty at the end.
using ImagePieces = std::function<Result<std::string_view>()>;

// The same with the image taken piece by piece; its pieces must add up to
// `image_size`, the length the header announced.
Status write_d2d_upload(D2dSocket& socket, std::string_view header, std::uint64_t image_size,
                        const ImagePieces& next_piece);

}  // namespace easelry::tv
