// Thumbnail frames on a D2D socket: header lengths, JSON headers and image bytes as a
// television (or whatever answers there) sends them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tv/art/d2d_thumbnail_reader.h"

using namespace easelry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view left(reinterpret_cast<const char*>(data), size);
    auto read = [&](char* out, std::size_t want) -> Status {
        if (want > left.size()) return Error("failed to fill whole buffer");
        std::memcpy(out, left.data(), want);
        left.remove_prefix(want);
        return success();
    };
    // Images may not take more than the input holds, so no frame asks for 64 MiB.
    if (auto images = tv::read_thumbnail_frames(read, size)) {
        for (const auto& [id, image] : *images) tv::thumbnail_image_type(image);
    }
    return 0;
}
