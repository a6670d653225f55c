/*
 * Builds and writes the byte stream of a D2D image upload. send_d2d_header makes the JSON header
 * text, d2d_header_block prefixes it with its 4-byte big-endian length, and write_d2d_upload
 * writes that block and then the image; the whole-image form wraps the image in a one-shot piece
 * source and calls the streaming form.
 */
#include "tv/art/d2d_upload_stream.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tv/art/d2d_socket.h"

namespace easelry::tv {

using nlohmann::json;

Result<std::string> send_d2d_header(std::uint64_t file_length, std::string_view key, bool legacy) {
    json header = json::object();
    header["fileLength"] = file_length;
    header["fileName"] = legacy ? "dummy" : "image";
    header["fileType"] = "jpg";
    header["num"] = 0;
    header["secKey"] = std::string(key);
    header["total"] = 1;
    header["version"] = "0.0.1";
    // dump throws for text that is not valid UTF-8, as a secKey with stray bytes could be; that
    // becomes an error.
    try {
        return header.dump();
    } catch (const json::exception& e) { return Error(fmt::format("could not encode D2D header: {}", e.what())); }
}

Result<std::string> d2d_header_block(std::string_view header) {
    if (header.size() > 0xFFFFFFFFull) return Error("D2D upload header is unexpectedly large");
    const auto h = static_cast<std::uint32_t>(header.size());
    std::string block;
    block.reserve(4 + header.size());
    // Example: a 300-byte header starts with 00 00 01 2C.
    block.push_back(static_cast<char>((h >> 24) & 0xFF));
    block.push_back(static_cast<char>((h >> 16) & 0xFF));
    block.push_back(static_cast<char>((h >> 8) & 0xFF));
    block.push_back(static_cast<char>(h & 0xFF));
    block.append(header);
    return block;
}

Status write_d2d_upload(D2dSocket& socket, std::string_view header, std::string_view image) {
    bool given = false;
    // Hands out the image once, then an empty view; an empty image ends at once with 0 of 0 bytes
    // sent, which succeeds.
    return write_d2d_upload(socket, header, image.size(), [&]() -> Result<std::string_view> {
        if (given) return std::string_view();
        given = true;
        return image;
    });
}

Status write_d2d_upload(D2dSocket& socket, std::string_view header, std::uint64_t image_size,
                        const ImagePieces& next_piece) {
    auto block = d2d_header_block(header);
    if (!block) return block.error();
    if (auto st = socket.write_all(*block); !st) return st.error().with_context("D2D image transfer");
    std::uint64_t sent = 0;
    for (;;) {
        auto piece = next_piece();
        if (!piece) return piece.error().with_context("D2D image transfer");
        if (piece->empty()) break;
        // Compared with what is left, so it cannot overflow: with image_size 10, pieces of 6 and 5
        // bytes fail on the second before it is written.
        if (piece->size() > image_size - sent) {
            return Error(
                fmt::format("D2D image transfer: the image is longer than the {} bytes announced", image_size));
        }
        if (auto st = socket.write_all(*piece); !st) return st.error().with_context("D2D image transfer");
        sent += piece->size();
    }
    if (sent != image_size) {
        return Error(fmt::format("D2D image transfer: the image ended after {} of {} bytes", sent, image_size));
    }
    return success();
}

}  // namespace easelry::tv
