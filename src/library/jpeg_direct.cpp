#include "library/jpeg_direct.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <jerror.h>

namespace easelry::library::jpeg {

namespace {

// A progressive JPEG may hold any number of scans, each a pass over the whole image;
// real encoders write about ten. Past this many the file is refused.
constexpr int kScanLimit = 500;

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps
// back to the setjmp in the function that called libjpeg. Only libjpeg's own frames
// and the callbacks below lie between, none with anything to destroy.
struct Errors {
    jpeg_error_mgr manager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char text[JMSG_LENGTH_MAX] = {};
    bool cut_short = false;  // the data ended before the image did
};

Errors& errors_of(j_common_ptr info) { return *reinterpret_cast<Errors*>(info->err); }

[[noreturn]] void fail_now(j_common_ptr info) {
    Errors& errors = errors_of(info);
    (*info->err->format_message)(info, errors.text);
    std::longjmp(errors.jump, 1);
}

// Warnings about damaged data that the decoder mends are passed over; a file that ends
// early is not, since the rest of its picture is made up.
void note_message(j_common_ptr info, int level) {
    Errors& errors = errors_of(info);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF && !errors.cut_short) {
        errors.cut_short = true;
        (*info->err->format_message)(info, errors.text);
    }
}

void count_scans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kScanLimit) return;
    Errors& errors = errors_of(info);
    std::snprintf(errors.text, sizeof errors.text, "the JPEG has more than %d scans", kScanLimit);
    std::longjmp(errors.jump, 1);
}

void watch(Errors& errors, j_common_ptr info) {
    info->err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = fail_now;
    errors.manager.emit_message = note_message;
}

// Held on the heap, so that nothing libjpeg changes lives in the frame that setjmp
// returns to twice.
struct Decompressor {
    Errors errors;
    jpeg_decompress_struct info{};
    Decompressor() { watch(errors, reinterpret_cast<j_common_ptr>(&info)); }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

struct Compressor {
    Errors errors;
    jpeg_compress_struct info{};
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    Compressor() { watch(errors, reinterpret_cast<j_common_ptr>(&info)); }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(out);
    }
};

Error decode_error(const Errors& errors) {
    return Error(errors.text[0] ? errors.text : "the JPEG could not be decoded", ErrorKind::InvalidData);
}

void start(Decompressor& d, std::string_view bytes) {
    jpeg_create_decompress(&d.info);
    // Set after creating, which clears the whole struct but its error manager.
    d.errors.progress.progress_monitor = count_scans;
    d.info.progress = &d.errors.progress;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d.info, TRUE);
}

bool decodes_to_rgb(J_COLOR_SPACE space) { return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB; }

}  // namespace

Result<Header> read_header(std::string_view bytes) {
    auto d = std::make_unique<Decompressor>();
    if (setjmp(d->errors.jump)) return decode_error(d->errors);
    start(*d, bytes);
    return Header{d->info.image_width, d->info.image_height, d->info.num_components,
                  decodes_to_rgb(d->info.jpeg_color_space)};
}

Status decode_rgb_rows(std::string_view bytes, int denominator,
                       const std::function<void(std::uint32_t width, std::uint32_t height)>& begin,
                       const std::function<void(const std::uint8_t* rgb)>& row) {
    auto d = std::make_unique<Decompressor>();
    if (setjmp(d->errors.jump)) return decode_error(d->errors);
    start(*d, bytes);
    if (!decodes_to_rgb(d->info.jpeg_color_space))
        return Error("the JPEG's colours are not grey, YCbCr or RGB", ErrorKind::InvalidData);
    d->info.scale_num = 1;
    d->info.scale_denom = static_cast<unsigned>(denominator);
    d->info.out_color_space = JCS_RGB;
    d->info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d->info);
    if (d->errors.cut_short) return decode_error(d->errors);
    begin(d->info.output_width, d->info.output_height);
    JSAMPARRAY rows = (*d->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->info), JPOOL_IMAGE,
                                                   d->info.output_width * 3, 1);
    while (d->info.output_scanline < d->info.output_height) {
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1 || d->errors.cut_short) return decode_error(d->errors);
        row(rows[0]);
    }
    // The end of the file past the last row is not read: a missing end marker alone
    // loses nothing.
    return success();
}

Result<std::string> encode_rgb(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality) {
    auto c = std::make_unique<Compressor>();
    if (setjmp(c->errors.jump))
        return Error(c->errors.text[0] ? c->errors.text : "the JPEG could not be encoded", ErrorKind::Other);
    jpeg_create_compress(&c->info);
    jpeg_mem_dest(&c->info, &c->out, &c->out_size);
    c->info.image_width = width;
    c->info.image_height = height;
    c->info.input_components = 3;
    c->info.in_color_space = JCS_RGB;
    // The defaults are baseline YCbCr with the luma sampled 2 x 2: 4:2:0.
    jpeg_set_defaults(&c->info);
    jpeg_set_quality(&c->info, quality, TRUE);
    c->info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&c->info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (c->info.next_scanline < c->info.image_height) {
        JSAMPROW line = const_cast<JSAMPROW>(rgb + c->info.next_scanline * stride);
        jpeg_write_scanlines(&c->info, &line, 1);
    }
    jpeg_finish_compress(&c->info);
    return std::string(reinterpret_cast<const char*>(c->out), c->out_size);
}

}  // namespace easelry::library::jpeg
