#include "library/jpeg_direct.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <jerror.h>

namespace easelry::library::jpeg {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps
// back to the setjmp in the function that called libjpeg. Only libjpeg's own frames
// and the callbacks below lie between, none with anything to destroy.
struct Errors {
    jpeg_error_mgr manager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char text[JMSG_LENGTH_MAX] = {};
    bool strict = false;   // any damage fails, even what the decoder mends
    bool refused = false;  // a warning that fails the decode came (the data ended early, or any when strict)
};

Errors& errors_of(j_common_ptr info) { return *reinterpret_cast<Errors*>(info->err); }

[[noreturn]] void fail_now(j_common_ptr info) {
    Errors& errors = errors_of(info);
    (*info->err->format_message)(info, errors.text);
    std::longjmp(errors.jump, 1);
}

// Warnings about damaged data that the decoder mends are passed over unless strict; a
// file that ends early is not, since the rest of its picture is made up.
void note_message(j_common_ptr info, int level) {
    Errors& errors = errors_of(info);
    if (level < 0 && (errors.strict || info->err->msg_code == JWRN_JPEG_EOF) && !errors.refused) {
        errors.refused = true;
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

void start(Decompressor& d, std::string_view bytes, std::uint64_t memory_limit = 0) {
    jpeg_create_decompress(&d.info);
    // A second guard behind the cost reckoned from the markers: the decoder itself then
    // refuses a whole-image buffer larger than that.
    if (memory_limit > 0)
        d.info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(memory_limit, LONG_MAX));
    // Set after creating, which clears the whole struct but its error manager.
    d.errors.progress.progress_monitor = count_scans;
    d.info.progress = &d.errors.progress;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d.info, TRUE);
}

bool decodes_to_rgb(J_COLOR_SPACE space) { return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB; }

}  // namespace

// ---- the cost of a decode, from the markers --------------------------------------

namespace {

struct FrameComponent {
    int id = 0;
    std::uint64_t h = 1, v = 1;
};

struct Frame {
    bool progressive = false;
    std::uint64_t width = 0, height = 0;
    std::vector<FrameComponent> components;
    std::uint64_t max_h = 1, max_v = 1;

    std::uint64_t mcu_columns() const { return (width + 8 * max_h - 1) / (8 * max_h); }
    std::uint64_t mcu_rows() const { return (height + 8 * max_v - 1) / (8 * max_v); }
    // The blocks of a component, its rows and columns rounded up to whole MCUs, as the
    // decoder allocates them.
    std::uint64_t blocks(const FrameComponent& c) const { return mcu_columns() * c.h * mcu_rows() * c.v; }
    std::uint64_t largest_blocks() const {
        std::uint64_t most = 0;
        for (const auto& c : components) most = std::max(most, blocks(c));
        return most;
    }

    JpegLayout layout(bool several_scans) const {
        JpegLayout out{width, height, components.size(), max_h, max_v, 0, several_scans};
        for (const auto& c : components) out.blocks_per_mcu += c.h * c.v;
        return out;
    }
};

std::optional<std::uint64_t> read_u16(ByteStream& in) {
    const int high = in.next(), low = in.next();
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint64_t>(high << 8 | low);
}

bool is_frame_marker(int code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

std::optional<Frame> read_frame(ByteStream& in, int code, std::uint64_t length) {
    if (length < 8) return std::nullopt;
    Frame frame;
    frame.progressive = code == 0xC2 || code == 0xCA;
    if (in.next() < 0) return std::nullopt;  // precision
    auto height = read_u16(in), width = read_u16(in);
    const int count = in.next();
    if (!height || !width || count < 0 || length != 8 + 3 * static_cast<std::uint64_t>(count)) return std::nullopt;
    frame.height = *height;
    frame.width = *width;
    for (int i = 0; i < count; ++i) {
        FrameComponent c;
        c.id = in.next();
        const int sampling = in.next();
        if (c.id < 0 || sampling < 0 || in.next() < 0) return std::nullopt;
        // Factors outside 1 to 4 are refused by the decoder; counted as 4 here.
        auto factor = [](int f) { return static_cast<std::uint64_t>(std::clamp(f, 1, 4)); };
        c.h = factor(sampling >> 4);
        c.v = factor(sampling & 15);
        frame.max_h = std::max(frame.max_h, c.h);
        frame.max_v = std::max(frame.max_v, c.v);
        frame.components.push_back(c);
    }
    return frame;
}

bool is_metadata_marker(int code) { return (code >= 0xE0 && code <= 0xEF) || code == 0xFE; }

Result<Cost> walk_markers(ByteStream& in, bool frame_only) {
    if (in.next() != 0xFF || in.next() != 0xD8) return Error("Not a JPEG file", ErrorKind::InvalidData);
    Cost cost;
    std::optional<Frame> frame;
    bool several_scans = false;
    // Markers are found as the decoder finds them: after a segment, in coded data or in
    // bytes it passes over, an 0xFF not followed by 0x00 or a restart code, fill bytes
    // 0xFF skipped. A marker it refuses ends the walk, since the decoder stops there.
    for (bool done = false; !done;) {
        if (!in.find_ff()) break;
        in.next();
        int code = in.next();
        while (code == 0xFF) code = in.next();
        if (code < 0) break;
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        if (code == 0xD8 || code == 0xD9) break;
        auto length = read_u16(in);
        if (!length || *length < 2) break;
        if (is_frame_marker(code)) {
            if (frame) break;
            frame = read_frame(in, code, *length);
            if (!frame || frame_only) break;
            continue;
        }
        if (code != 0xDA) {
            if (is_metadata_marker(code)) cost.metadata += *length;
            if (!in.skip(*length - 2)) break;
            continue;
        }
        if (!frame) break;
        const int count = in.next();
        if (count < 1 || *length < 6 + 2 * static_cast<std::uint64_t>(count)) break;
        if (cost.scans == 0)
            several_scans = frame->progressive || static_cast<std::size_t>(count) < frame->components.size();
        std::uint64_t blocks = 0;
        for (int i = 0; i < count && !done; ++i) {
            const int id = in.next();
            done = id < 0 || in.next() < 0;
            auto known = std::find_if(frame->components.begin(), frame->components.end(),
                                      [&](const FrameComponent& c) { return c.id == id; });
            blocks += known != frame->components.end() ? frame->blocks(*known) : frame->largest_blocks();
        }
        if (done || !in.skip(*length - 3 - 2 * static_cast<std::uint64_t>(count))) break;
        ++cost.scans;
        cost.block_scans += blocks;
    }
    if (in.error()) return *in.error();
    if (cost.scans > kScanLimit)
        return Error(fmt::format("the JPEG has more than {} scans", kScanLimit), ErrorKind::InvalidData);
    if (cost.block_scans > kBlockScanLimit)
        return Error(
            fmt::format("the JPEG's {} scans would decode {} million blocks, more than the limit of {} million",
                        cost.scans, (cost.block_scans + 999'999) / 1'000'000, kBlockScanLimit / 1'000'000),
            ErrorKind::InvalidData);
    if (frame) cost.layout = frame->layout(several_scans);
    cost.memory = jpeg_decoder_memory(cost.layout);
    return cost;
}

}  // namespace

Result<Cost> decode_cost(std::string_view bytes, bool frame_only) {
    ByteStream in(bytes);
    return walk_markers(in, frame_only);
}

Result<Cost> decode_cost(const ReadFn& read, bool frame_only) {
    ByteStream in(read);
    return walk_markers(in, frame_only);
}

Result<Header> read_header(std::string_view bytes) {
    auto d = std::make_unique<Decompressor>();
    if (setjmp(d->errors.jump)) return decode_error(d->errors);
    start(*d, bytes);
    return Header{d->info.image_width, d->info.image_height, d->info.num_components,
                  decodes_to_rgb(d->info.jpeg_color_space)};
}

Status decode_rgb_rows(std::string_view bytes, int denominator, std::uint64_t memory_limit,
                       const std::function<void(std::uint32_t width, std::uint32_t height)>& begin,
                       const std::function<void(const std::uint8_t* rgb)>& row) {
    auto d = std::make_unique<Decompressor>();
    if (setjmp(d->errors.jump)) return decode_error(d->errors);
    start(*d, bytes, memory_limit);
    if (!decodes_to_rgb(d->info.jpeg_color_space))
        return Error("the JPEG's colours are not grey, YCbCr or RGB", ErrorKind::InvalidData);
    d->info.scale_num = 1;
    d->info.scale_denom = static_cast<unsigned>(denominator);
    d->info.out_color_space = JCS_RGB;
    d->info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d->info);
    if (d->errors.refused) return decode_error(d->errors);
    begin(d->info.output_width, d->info.output_height);
    JSAMPARRAY rows = (*d->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->info), JPOOL_IMAGE,
                                                   d->info.output_width * 3, 1);
    while (d->info.output_scanline < d->info.output_height) {
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1 || d->errors.refused) return decode_error(d->errors);
        row(rows[0]);
    }
    // What follows the last row is not read. A file without its end marker still fails
    // above: to decode the last rows the decoder reads ahead past their data, finds the
    // file at its end and takes it for cut short.
    return success();
}

Status decode_strictly(std::string_view bytes, std::uint64_t memory_limit) {
    auto d = std::make_unique<Decompressor>();
    d->errors.strict = true;
    if (setjmp(d->errors.jump)) return decode_error(d->errors);
    start(*d, bytes, memory_limit);
    // Every coefficient is still decoded at the smallest scale; only fewer pixels are made.
    d->info.scale_num = 1;
    d->info.scale_denom = 8;
    jpeg_start_decompress(&d->info);
    JSAMPARRAY rows = (*d->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->info), JPOOL_IMAGE,
                                                   d->info.output_width * d->info.output_components, 1);
    while (d->info.output_scanline < d->info.output_height)
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1 || d->errors.refused) return decode_error(d->errors);
    // Reads on to the end marker: coded data left over before it is damage too.
    jpeg_finish_decompress(&d->info);
    if (d->errors.refused) return decode_error(d->errors);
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
