// JPEG files of the library as the first scan reads them: the header, the scaled
// decode and the box average of the thumbnail.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/image_codec.h"
#include "library/jpeg_direct.h"

using namespace easelry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Only what the scan's own JPEG road takes; other formats go to the image library.
    if (library::image_format_from_bytes(bytes) != library::ImageFormat::Jpeg) return 0;
    auto header = library::jpeg::read_header(bytes);
    // Pictures of many millions of pixels decode correctly but too slowly for a fuzz run.
    if (!header || static_cast<std::uint64_t>(header->width) * header->height > 4'000'000) return 0;
    const std::filesystem::path name = "fuzzed.jpg";
    (void)library::read_image_size(library::ImageSource(name, bytes));
    (void)library::render_thumbnail_jpeg(library::ImageSource(name, bytes), {128, 72}, 82);
    return 0;
}
