#include "tv/art/d2d_upload_stream.h"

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
    try {
        return header.dump();
    } catch (const json::exception& e) { return Error(fmt::format("could not encode D2D header: {}", e.what())); }
}

Result<std::string> d2d_header_block(std::string_view header) {
    if (header.size() > 0xFFFFFFFFull) return Error("D2D upload header is unexpectedly large");
    const auto h = static_cast<std::uint32_t>(header.size());
    std::string block;
    block.reserve(4 + header.size());
    block.push_back(static_cast<char>((h >> 24) & 0xFF));
    block.push_back(static_cast<char>((h >> 16) & 0xFF));
    block.push_back(static_cast<char>((h >> 8) & 0xFF));
    block.push_back(static_cast<char>(h & 0xFF));
    block.append(header);
    return block;
}

Status write_d2d_upload(D2dSocket& socket, std::string_view header, std::string_view image) {
    auto block = d2d_header_block(header);
    if (!block) return block.error();
    if (auto st = socket.write_all(*block); !st) return st.error().with_context("D2D image transfer");
    if (auto st = socket.write_all(image); !st) return st.error().with_context("D2D image transfer");
    return success();
}

}  // namespace easelry::tv
