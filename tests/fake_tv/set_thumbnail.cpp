/*
 * Makes a set's thumbnail with libjpeg: the upload is decoded at a reduced scale into an RGB
 * buffer, and that buffer is compressed into a new JPEG in memory. Both steps route libjpeg's
 * fatal errors through a longjmp back to their own setjmp. A broken image therefore yields none
 * instead of ending the process.
 */
#include "fake_tv/set_thumbnail.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace easelry::fake_tv {

namespace {

// libjpeg ends the process on an error unless the handler jumps out.
struct Errors {
    jpeg_error_mgr manager{};
    std::jmp_buf back{};
};

// jpeg_std_error was given the manager, the first member of Errors, so info->err also points at
// the enclosing Errors.
[[noreturn]] void jump_back(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->back, 1); }

// Warnings and trace messages are dropped instead of printed.
void keep_quiet(j_common_ptr, int) {}

// The decoded rows, scaled by the decoder.
struct Decoded {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb;
};

// Held on the heap, so that nothing libjpeg changes lives in the frame that setjmp saved.
struct Decoder {
    jpeg_decompress_struct info{};
    Errors errors;
};

bool decode_scaled(std::string_view image, Decoded& out) {
    auto d = std::make_unique<Decoder>();
    d->info.err = jpeg_std_error(&d->errors.manager);
    d->errors.manager.error_exit = jump_back;
    d->errors.manager.emit_message = keep_quiet;
    jpeg_create_decompress(&d->info);
    // setjmp returns nonzero only when jump_back fires during a later libjpeg call; the decoder is
    // then destroyed and decoding fails.
    if (setjmp(d->errors.back)) {
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(image.data()),
                 static_cast<unsigned long>(image.size()));
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    unsigned denominator = 1;
    while (denominator < 8 && d->info.image_width / (denominator * 2) >= kSetThumbnailWidth) denominator *= 2;
    d->info.scale_num = 1;
    d->info.scale_denom = denominator;
    d->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d->info);
    out.width = d->info.output_width;
    out.height = d->info.output_height;
    // Each row is decoded straight into this buffer at three bytes per pixel, since the output is
    // RGB.
    out.rgb.assign(std::size_t{out.width} * out.height * 3, 0);
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row = out.rgb.data() + std::size_t{d->info.output_scanline} * out.width * 3;
        jpeg_read_scanlines(&d->info, &row, 1);
    }
    jpeg_finish_decompress(&d->info);
    jpeg_destroy_decompress(&d->info);
    return true;
}

struct Encoder {
    jpeg_compress_struct info{};
    Errors errors;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    ~Encoder() { std::free(bytes); }
};

std::optional<std::string> encode(const Decoded& picture) {
    auto e = std::make_unique<Encoder>();
    e->info.err = jpeg_std_error(&e->errors.manager);
    e->errors.manager.error_exit = jump_back;
    jpeg_create_compress(&e->info);
    if (setjmp(e->errors.back)) {
        jpeg_destroy_compress(&e->info);
        return std::nullopt;
    }
    jpeg_mem_dest(&e->info, &e->bytes, &e->size);
    e->info.image_width = picture.width;
    e->info.image_height = picture.height;
    e->info.input_components = 3;
    e->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, kSetThumbnailQuality, TRUE);
    jpeg_start_compress(&e->info, TRUE);
    while (e->info.next_scanline < e->info.image_height) {
        JSAMPROW row =
            const_cast<unsigned char*>(picture.rgb.data()) + std::size_t{e->info.next_scanline} * picture.width * 3;
        jpeg_write_scanlines(&e->info, &row, 1);
    }
    jpeg_finish_compress(&e->info);
    jpeg_destroy_compress(&e->info);
    // Copied out before the Encoder's destructor frees the buffer that jpeg_mem_dest allocated.
    return std::string(reinterpret_cast<const char*>(e->bytes), e->size);
}

}  // namespace

std::optional<std::string> set_thumbnail_of(std::string_view image) {
    Decoded picture;
    // A decode that comes out with zero width or height is refused before encoding.
    if (!decode_scaled(image, picture) || picture.width == 0 || picture.height == 0) return std::nullopt;
    return encode(picture);
}

}  // namespace easelry::fake_tv
