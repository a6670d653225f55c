#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "library/decode_memory.h"
#include "library/image_format.h"

// The image work of the library (decoding JPEG, PNG and WebP, resampling, JPEG
// encoding) behind plain types, so that only image_codec.cpp knows the image library.
namespace easelry::library {

// Decoded pixel data above this many bytes is refused from the header, before decoding.
inline constexpr std::uint64_t kDecodedPixelLimit = 536'870'912;

// The format the file name of `path` names (image_format_of_name).
std::optional<ImageFormat> image_format_from_extension(const std::filesystem::path& path);
std::optional<ImageFormat> image_format_from_bytes(std::string_view leading_bytes);
// The ending the program gives a file of `format` it writes: "jpg", "png" or "webp".
std::string_view image_format_extension(ImageFormat format);

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// Sides scaled by min(max_w / w, max_h / h), rounded half away from zero, at least 1.
ImageSize fit_within(ImageSize source, ImageSize box);

// The largest of the decoder's own scales (2, 4 or 8 for 1/2, 1/4, 1/8; else 1) whose
// image of `size` still covers `out`: the decoder does most of a thumbnail's reduction.
int thumbnail_load_shrink(ImageSize size, ImageSize out);

// How a source is scaled to cover `target` and where the target is cut out of it.
struct FillPlan {
    std::uint64_t scaled_width = 0;
    std::uint64_t scaled_height = 0;
    std::uint64_t crop_x = 0;
    std::uint64_t crop_y = 0;
    bool operator==(const FillPlan&) const = default;
};
FillPlan fill_plan(ImageSize source, ImageSize target);

// An image to decode: its file, or the file's bytes when they are read already (they
// must outlive the call); the path still names it and gives the fallback extension.
struct ImageSource {
    ImageSource(const std::filesystem::path& file) : path(file) {}
    ImageSource(const std::filesystem::path& file, const std::string& read) : path(file), bytes(&read) {}
    const std::filesystem::path& path;
    const std::string* bytes = nullptr;
};

// Width and height from the header only, with the decoder of the format its first
// bytes show (the extension as fallback), as the decoding does.
Result<ImageSize> read_image_size(const ImageSource& source);

// Pixels row by row, `channels` bytes per pixel (1 grey, 3 RGB, 4 RGBA).
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 3;
    std::vector<std::uint8_t> data;
    // What the decode held from the budget, kept while the pixels (or a copy of this)
    // live: room for them and for one copy a caller makes of them (the window's image).
    std::shared_ptr<const DecodeMemory::Share> memory;
};

// Opens `path`, recognises its format from the leading bytes (the extension as
// fallback), decodes it and converts it to 8-bit RGB (channels 3) or RGBA
// (channels 4). The error is the bare text of opening or decoding.
Result<Pixels> decode_pixels(const std::filesystem::path& path, int channels);

// Encodes pixels into a file image of `format` (quality used for JPEG and WebP).
Result<std::string> encode_pixels(const Pixels& pixels, ImageFormat format, int quality = 90);

// Where a preparation failed, for the caller's message.
enum class ImageStage { Opening, Detecting, Decoding, Encoding };

struct StagedError {
    ImageStage stage = ImageStage::Decoding;
    std::string text;
};

// The source scaled with Lanczos-3 to cover `target`, centre-cut, as 8-bit RGB
// baseline JPEG (YCbCr 4:2:0) of `quality`. A source whose scaled intermediate
// would exceed the pixel limit is refused at the decoding stage.
Result<std::string> render_fill_jpeg(const std::filesystem::path& source, ImageSize target, int quality,
                                     StagedError& failure);

// A JPEG that fits within `box` (see fit_within), 8-bit RGB without alpha: the
// decoder's smallest scale that still covers it (JPEG and WebP), box-averaged down.
// Safe to call on many threads at once.
Result<std::string> render_thumbnail_jpeg(const ImageSource& source, ImageSize box, int quality);

// The two small RGB pictures of an image signature: the picture scaled with
// Lanczos-3 to cover 64 x 36 and centre-cut, then reduced with the triangle filter
// to 16 x 9 (`colors`) and to 9 x 8 (`grid`), three bytes per pixel each.
struct SignaturePictures {
    std::vector<std::uint8_t> colors;
    std::vector<std::uint8_t> grid;
};
Result<SignaturePictures> render_signature_pictures(const std::filesystem::path& path);

// For a file that another decoder reads (the window's own image reader): priced by its
// headers, refused as the image library's decode of it would be, and held from the
// budget with `output` bytes for what that decoder makes of it.
Result<DecodeMemory::Share> hold_decode_memory_for(const std::filesystem::path& file, std::uint64_t output);

// Whether the JPEG in `bytes` decodes whole without any damage, even what the decoder
// would mend, priced and held like every decode.
Status check_whole_jpeg(std::string_view bytes);

// Frees what the image library keeps for the calling thread; threads started
// outside it call this before they end.
void end_image_work_on_this_thread();

// While one of these lives, the image library computes each pipeline on one thread of
// its own instead of a pool as large as the machine: for callers that already run one
// pipeline per core, where a pool each would only crowd the cores. The last one to go
// puts the pool size back.
class OnePipelineThreadEach {
public:
    OnePipelineThreadEach();
    ~OnePipelineThreadEach();
    OnePipelineThreadEach(const OnePipelineThreadEach&) = delete;
    OnePipelineThreadEach& operator=(const OnePipelineThreadEach&) = delete;
};

// The number of threads the image library now computes one pipeline with.
int pipeline_threads();

}  // namespace easelry::library
