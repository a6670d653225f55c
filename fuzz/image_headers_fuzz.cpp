// The walks of an image's own headers that price its decode before any decoder is made:
// a JPEG's markers, a PNG's chunks with their compressed text inflated, a WebP's chunks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/image_facts.h"

using namespace easelry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path name = "fuzzed";
    for (auto format : {library::ImageFormat::Jpeg, library::ImageFormat::Png, library::ImageFormat::Webp})
        for (bool size_only : {false, true})
            (void)library::read_decode_facts(library::ImageSource(name, bytes), format, size_only);
    return 0;
}
