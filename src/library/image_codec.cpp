#include "library/image_codec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <vips/vips8>

#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "library/decode_memory.h"
#include "library/image_facts.h"
#include "library/jpeg_direct.h"

namespace easelry::library {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

bool vips_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = vips_init("easelry") == 0;
        // Loads are keyed by file name in the operation cache; a file changed on
        // disk must never come back from it.
        if (ready) vips_cache_set_max(0);
    });
    return ready;
}

// orc 0.4.33 (Debian 12) merges and splits the chunks of its code memory without a
// lock of its own, and the image library compiles a resampler's vector programs under
// its lock but frees them without it. With one pipeline per core, a resampler built or
// dropped on one thread while another is built or dropped corrupts the heap. Every
// pipeline that resamples is therefore built and released under this mutex; only the
// computing of its pixels runs outside it. It can go once the oldest orc supported is
// 0.4.34 or later. Declare it before the pipeline's images, so that they are released
// under it on every way out. Thumbnails, most of a first scan, are averaged without
// the image library's resampler and so need no turn at it.
class PipelineLock {
public:
    PipelineLock() : lock_(mutex()) {}
    PipelineLock(const PipelineLock&) = delete;
    PipelineLock& operator=(const PipelineLock&) = delete;

    // Runs `compute` unlocked; locked again when it returns or throws.
    template <class Compute>
    auto outside(Compute&& compute) {
        struct Relock {
            std::unique_lock<std::mutex>& lock;
            ~Relock() { lock.lock(); }
        };
        lock_.unlock();
        Relock relock{lock_};
        return compute();
    }

private:
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    std::unique_lock<std::mutex> lock_;
};

// The text of the image library's last error, on one line.
std::string vips_error_text(const char* what) {
    std::string text = what ? what : "";
    vips_error_clear();
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) out += out.empty() ? line : "; " + line;
        start = end + 1;
    }
    return out.empty() ? "the image could not be decoded" : out;
}

Error not_ready() { return Error("the image library could not be started", ErrorKind::Other); }

std::uint64_t round_half_away(double v) { return v <= 0 ? 0 : static_cast<std::uint64_t>(std::floor(v + 0.5)); }

std::uint64_t at_least_one(std::uint64_t v) { return v == 0 ? 1 : v; }

// File names as the image library takes them: UTF-8 on Windows, bytes elsewhere.
std::string file_name_for_vips(const fs::path& path) { return path_text(path); }

// `shrink` > 1 asks the decoder for a smaller image where the format allows (JPEG
// DCT scaling, WebP scaled decoding); PNG always decodes at full size. Bytes read
// already are decoded where they lie, without another read of the file.
VImage load_lazily(const ImageSource& source, ImageFormat format, VipsAccess access, int shrink = 1) {
    auto options = VImage::option()->set("access", access)->set("fail_on", VIPS_FAIL_ON_ERROR);
    switch (format) {
        case ImageFormat::Jpeg:
            if (shrink > 1) options->set("shrink", shrink);
            break;
        case ImageFormat::Png: break;
        case ImageFormat::Webp:
            if (shrink > 1) options->set("scale", 1.0 / shrink);
            break;
    }
    if (source.bytes) {
        auto memory = vips::VSource::new_from_memory(source.bytes->data(), source.bytes->size());
        switch (format) {
            case ImageFormat::Jpeg: return VImage::jpegload_source(memory, options);
            case ImageFormat::Png: return VImage::pngload_source(memory, options);
            case ImageFormat::Webp: return VImage::webpload_source(memory, options);
        }
    }
    const std::string file_name = file_name_for_vips(source.path);
    const char* name = file_name.c_str();
    switch (format) {
        case ImageFormat::Jpeg: return VImage::jpegload(name, options);
        case ImageFormat::Png: return VImage::pngload(name, options);
        case ImageFormat::Webp: return VImage::webpload(name, options);
    }
    return VImage::jpegload(name, options);
}

// Decoding streams into the steps after it (the image library's threads resample
// while the decoder reads on), so no copy of the whole decoded source is made. A
// sequential decoder reads only as far as the steps ask, and a file cut off below
// the rows they used would pass as an image: WatchedSource passes the source through
// unchanged and notes how far down it was read and whether the decoder failed.
class WatchedSource {
public:
    explicit WatchedSource(const VImage& source) : height_(source.height()) {
        VipsImage* out = vips_image_new();
        VipsImage* in = source.get_image();
        if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_ANY, in, nullptr) != 0 ||
            vips_image_generate(out, vips_start_one, generate, vips_stop_one, in, this) != 0) {
            g_object_unref(out);
            throw vips::VError();
        }
        // The pass-through keeps its source alive for as long as it lives itself.
        g_object_ref(in);
        vips_object_local(out, in);
        watched_ = VImage(out);
    }
    WatchedSource(const WatchedSource&) = delete;
    WatchedSource& operator=(const WatchedSource&) = delete;

    const VImage& image() const { return watched_; }
    bool read_to_end() const { return bottom_.load() >= height_; }
    bool source_failed() const { return source_failed_.load(); }

private:
    static int generate(VipsRegion* out, void* seq, void*, void* b, gboolean*) {
        auto* in = static_cast<VipsRegion*>(seq);
        auto* self = static_cast<WatchedSource*>(b);
        const VipsRect* rows = &out->valid;
        if (vips_region_prepare(in, rows) != 0) {
            self->source_failed_.store(true);
            return -1;
        }
        if (vips_region_region(out, in, rows, rows->left, rows->top) != 0) return -1;
        const int end = VIPS_RECT_BOTTOM(rows);
        int seen = self->bottom_.load();
        while (end > seen && !self->bottom_.compare_exchange_weak(seen, end)) {}
        return 0;
    }

    int height_;
    std::atomic<int> bottom_{0};
    std::atomic<bool> source_failed_{false};
    VImage watched_;
};

// Computes the rows of `image` on the calling thread, `strip` rows at a time from the
// top as a sequential decoder wants, and hands each to `row`.
template <class Row>
void for_each_row(const VImage& image, int strip, Row&& row) {
    VipsImage* in = image.get_image();
    std::unique_ptr<VipsRegion, decltype(&g_object_unref)> region(vips_region_new(in), &g_object_unref);
    for (int top = 0; top < in->Ysize; top += strip) {
        VipsRect rows{0, top, in->Xsize, std::min(strip, in->Ysize - top)};
        if (vips_region_prepare(region.get(), &rows) != 0) throw vips::VError();
        for (int y = rows.top; y < VIPS_RECT_BOTTOM(&rows); ++y)
            row(reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region.get(), 0, y)));
    }
}

// Decodes every row of a freshly opened image in the calling thread, only to see the
// decoder's errors; for a source whose steps stopped early.
void decode_every_row(const VImage& fresh) {
    for_each_row(fresh, 256, [](const std::uint8_t*) {});
}

// After the steps have run: when they left rows of the source unread (`whole` false),
// the file is decoded once more to its end, so that a damaged end still fails. Called
// once the first decoder and every image of its pipeline are gone, so that the second
// decoder takes the first one's share of the budget.
void decode_rest(bool whole, const ImageSource& source, ImageFormat format) {
    if (!whole) decode_every_row(load_lazily(source, format, VIPS_ACCESS_SEQUENTIAL));
}

std::uint64_t pixel_bytes(const VImage& image) {
    return static_cast<std::uint64_t>(image.bands()) * vips_format_sizeof(image.format());
}

std::string over_limit_text(std::uint64_t width, std::uint64_t height, std::uint64_t bytes) {
    return fmt::format("the decoded image of {} x {} pixels would need {} bytes, more than the limit of {} bytes",
                       width, height, bytes, kDecodedPixelLimit);
}

// The leading bytes of an image: enough for its format.
constexpr std::size_t kLeadingBytes = 32;

// The format from the first bytes of the content, the extension as fallback; a failure
// leaves its stage in `failed_stage`.
Result<ImageFormat> detect_format(const ImageSource& source, ImageStage* failed_stage) {
    std::string leading;
    if (source.bytes) {
        leading = source.bytes->substr(0, kLeadingBytes);
    } else {
        auto file = data::ReadOnlyFile::open(source.path);
        if (!file) {
            *failed_stage = ImageStage::Opening;
            return file.error();
        }
        leading.resize(kLeadingBytes);
        auto got = file->read(leading.data(), leading.size());
        if (!got) {
            *failed_stage = ImageStage::Detecting;
            return got.error();
        }
        leading.resize(*got);
    }
    std::optional<ImageFormat> format = image_format_from_bytes(leading);
    if (!format) format = image_format_from_extension(source.path);
    if (!format) {
        *failed_stage = ImageStage::Decoding;
        return Error("the image format could not be determined", ErrorKind::InvalidData);
    }
    return *format;
}

// What the headers of `source` say, read without any decoder (from the first bytes of
// the content the format, the extension as fallback), with the checks that every decode
// of it passes before it holds its price: images over the pixel limit, with more
// metadata than its limit or whose decoder would hold more than its own are refused.
Result<DecodeFacts> examine(const ImageSource& source, StagedError& failure) {
    auto fail = [&](ImageStage stage, Error e) {
        failure = StagedError{stage, e.text};
        return e;
    };
    ImageStage failed_stage = ImageStage::Decoding;
    auto format = detect_format(source, &failed_stage);
    if (!format) return fail(failed_stage, format.error());
    auto facts = read_decode_facts(source, *format);
    if (!facts) return fail(ImageStage::Decoding, facts.error());
    // Sides of up to 2^32 each, and up to 8 bytes a pixel: the product saturates.
    const std::uint64_t pixels = facts->width * facts->height;
    const std::uint64_t decoded =
        facts->pixel_bytes > 0 && pixels > UINT64_MAX / facts->pixel_bytes ? UINT64_MAX : pixels * facts->pixel_bytes;
    if (decoded > kDecodedPixelLimit)
        return fail(ImageStage::Decoding,
                    Error(over_limit_text(facts->width, facts->height, decoded), ErrorKind::InvalidData));
    if (Status within = within_metadata_limit(facts->metadata, facts->metadata_whole); !within)
        return fail(ImageStage::Decoding, within.error());
    if (Status within = within_decode_limit("the image", decoder_memory(*facts)); !within)
        return fail(ImageStage::Decoding, within.error());
    return facts;
}

struct Opened {
    // Declared first so that it goes last: the decode's memory is given back once its
    // images are gone.
    DecodeMemory::Share memory;
    VImage image;
    ImageFormat format;
    DecodeFacts facts;
};

// Holds the price of `use` of an image of `facts` (see examine), then opens the image
// library's decoder of it, which reads the header again: one that finds a larger
// picture than the facts said is refused, since it was never priced so.
Result<Opened> open_image(const ImageSource& source, const DecodeFacts& facts, const DecodeUse& use,
                          StagedError& failure) {
    auto fail = [&](Error e) {
        failure = StagedError{ImageStage::Decoding, e.text};
        return e;
    };
    if (!vips_ready()) return fail(not_ready());
    auto memory = decode_memory().hold(decode_price(facts, use));
    if (!memory) return fail(memory.error());
    Opened opened{std::move(*memory), VImage(), facts.format, facts};
    try {
        opened.image = load_lazily(source, facts.format, VIPS_ACCESS_SEQUENTIAL, use.shrink);
    } catch (const vips::VError& e) { return fail(Error(vips_error_text(e.what()), ErrorKind::InvalidData)); }
    const std::uint64_t shrink = static_cast<std::uint64_t>(std::max(use.shrink, 1));
    const std::uint64_t width = static_cast<std::uint64_t>(opened.image.width());
    const std::uint64_t height = static_cast<std::uint64_t>(opened.image.height());
    if (width > (facts.width + shrink - 1) / shrink || height > (facts.height + shrink - 1) / shrink ||
        pixel_bytes(opened.image) > facts.pixel_bytes)
        return fail(
            Error(fmt::format("the image's decoder reads {} x {} pixels of {} bytes where its headers say {} "
                              "x {} of {}",
                              width, height, pixel_bytes(opened.image), facts.width, facts.height, facts.pixel_bytes),
                  ErrorKind::InvalidData));
    return opened;
}

// 8-bit sRGB, alpha dropped; stored colour values of transparent pixels are kept.
VImage to_rgb8(VImage image) {
    if (image.has_alpha()) image = image.extract_band(0, VImage::option()->set("n", image.bands() - 1));
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
    return image;
}

VImage to_rgba8(VImage image) {
    if (!image.has_alpha()) return to_rgb8(image).bandjoin_const({255});
    VImage alpha = image.extract_band(image.bands() - 1);
    if (image.format() == VIPS_FORMAT_USHORT) alpha = (alpha / 257);
    alpha = alpha.cast(VIPS_FORMAT_UCHAR);
    return to_rgb8(image).bandjoin(alpha);
}

VImage resized_to(const VImage& image, std::uint64_t width, std::uint64_t height, VipsKernel kernel) {
    if (static_cast<std::uint64_t>(image.width()) == width && static_cast<std::uint64_t>(image.height()) == height)
        return image;
    double hscale = static_cast<double>(width) / image.width();
    double vscale = static_cast<double>(height) / image.height();
    VImage out = image.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", kernel));
    // The resizer rounds its own output size; keep exactly the asked one.
    if (static_cast<std::uint64_t>(out.width()) != width || static_cast<std::uint64_t>(out.height()) != height) {
        out = out.embed(0, 0, static_cast<int>(width), static_cast<int>(height),
                        VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return out;
}

std::vector<std::uint8_t> memory_bytes(const VImage& image) {
    std::size_t size = 0;
    void* data = image.write_to_memory(&size);
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    g_free(data);
    return out;
}

std::string blob_text(VipsBlob* blob) {
    std::size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    std::string out(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

std::string baseline_jpeg(const VImage& rgb, int quality) {
    return blob_text(rgb.jpegsave_buffer(VImage::option()
                                             ->set("Q", quality)
                                             ->set("interlace", false)
                                             ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON)
                                             ->set("strip", true)));
}

// Each output pixel the mean of the source area it covers, a source pixel that is cut
// by its border weighed by the part inside. Rows come in order, one at a time, and an
// output row is finished as soon as the rows it covers are in, so that only a few
// rows of sums are held. A source pixel spans `to` units and an output pixel `from`
// units on each axis, so that every weight is a whole number.
class BoxAverage {
public:
    BoxAverage(ImageSize from, ImageSize to, int bands)
        : from_(from),
          to_(to),
          bands_(static_cast<std::size_t>(bands)),
          row_(static_cast<std::size_t>(to.width) * bands_),
          out_(row_.size() * to.height) {
        for (std::uint64_t i = 0; i < from.width; ++i) {
            first_.push_back(static_cast<std::uint32_t>(spans_.size()));
            for_each_overlap(i, from.width, to.width, [&](std::uint64_t x, std::uint64_t weight) {
                spans_.push_back({static_cast<std::uint32_t>(x), weight});
            });
        }
        first_.push_back(static_cast<std::uint32_t>(spans_.size()));
    }

    void add_row(const std::uint8_t* pixels) {
        // The usual band counts get loops the compiler unrolls.
        switch (bands_) {
            case 1: sum_row<1>(pixels); break;
            case 3: sum_row<3>(pixels); break;
            case 4: sum_row<4>(pixels); break;
            default: sum_row<0>(pixels); break;
        }
        for_each_overlap(rows_in_++, from_.height, to_.height, [&](std::uint64_t y, std::uint64_t weight) {
            while (y >= first_open_ + open_.size()) {
                open_.emplace_back(spare_.empty() ? std::vector<std::uint64_t>() : std::move(spare_.back()));
                if (!spare_.empty()) spare_.pop_back();
                open_.back().assign(row_.size(), 0);
            }
            std::vector<std::uint64_t>& into = open_[y - first_open_];
            for (std::size_t k = 0; k < row_.size(); ++k) into[k] += weight * row_[k];
        });
        // Output rows whose area ends above the next source row are complete.
        while (!open_.empty() && (first_open_ + 1) * from_.height <= rows_in_ * to_.height) finish_first_open();
    }

    std::vector<std::uint8_t> result() {
        while (!open_.empty()) finish_first_open();
        return std::move(out_);
    }

private:
    // One source row's weighted sums, by output column, into row_; `Bands` 0: bands_.
    template <std::size_t Bands>
    void sum_row(const std::uint8_t* pixels) {
        const std::size_t bands = Bands ? Bands : bands_;
        std::fill(row_.begin(), row_.end(), 0);
        for (std::size_t i = 0; i < from_.width; ++i) {
            const std::uint8_t* px = pixels + i * bands;
            for (std::uint32_t k = first_[i]; k < first_[i + 1]; ++k) {
                std::uint64_t* into = row_.data() + spans_[k].x * bands;
                const std::uint64_t weight = spans_[k].weight;
                for (std::size_t c = 0; c < bands; ++c) into[c] += weight * px[c];
            }
        }
    }

    // Rows of sums are reused: a large thumbnail source would otherwise allocate one
    // per output row.
    void finish_first_open() {
        finish(first_open_++, open_.front());
        spare_.push_back(std::move(open_.front()));
        open_.pop_front();
    }

    // The output pixels that source pixel `i` of `from` overlaps when scaled to `to`,
    // with the length of each overlap.
    template <class Visit>
    static void for_each_overlap(std::uint64_t i, std::uint64_t from, std::uint64_t to, Visit&& visit) {
        const std::uint64_t start = i * to, end = start + to;
        for (std::uint64_t x = start / from; x < to && x * from < end; ++x)
            visit(x, std::min(end, (x + 1) * from) - std::max(start, x * from));
    }

    void finish(std::uint64_t y, const std::vector<std::uint64_t>& sums) {
        const std::uint64_t area = static_cast<std::uint64_t>(from_.width) * from_.height;
        std::uint8_t* out = out_.data() + y * row_.size();
        for (std::size_t k = 0; k < sums.size(); ++k)
            out[k] = static_cast<std::uint8_t>(std::min<std::uint64_t>((sums[k] + area / 2) / area, 255));
    }

    struct Span {
        std::uint32_t x;
        std::uint64_t weight;
    };
    ImageSize from_, to_;
    std::size_t bands_;
    std::vector<std::uint32_t> first_;
    std::vector<Span> spans_;
    std::vector<std::uint64_t> row_;
    std::deque<std::vector<std::uint64_t>> open_;  // sums of output rows first_open_, first_open_ + 1, ...
    std::vector<std::vector<std::uint64_t>> spare_;
    std::uint64_t first_open_ = 0;
    std::uint64_t rows_in_ = 0;
    std::vector<std::uint8_t> out_;
};

// Every row of `image` (8-bit, computed on the calling thread, a strip at a time, top
// to bottom as a sequential decoder wants) box-averaged to `to`. No resampler of the
// image library runs, and none of its threads.
std::vector<std::uint8_t> box_averaged(const VImage& image, ImageSize to) {
    VipsImage* in = image.get_image();
    const ImageSize from{static_cast<std::uint32_t>(in->Xsize), static_cast<std::uint32_t>(in->Ysize)};
    BoxAverage average(from, to, in->Bands);
    const std::size_t row_bytes = VIPS_IMAGE_SIZEOF_LINE(in);
    const int strip =
        static_cast<int>(std::clamp<std::size_t>((4u << 20) / std::max<std::size_t>(row_bytes, 1), 1, 64));
    for_each_row(image, strip, [&](const std::uint8_t* row) { average.add_row(row); });
    return average.result();
}

}  // namespace

int thumbnail_load_shrink(ImageSize size, ImageSize out) {
    int shrink = 1;
    for (std::uint64_t s : {2, 4, 8})
        if ((size.width + s - 1) / s >= out.width && (size.height + s - 1) / s >= out.height)
            shrink = static_cast<int>(s);
    return shrink;
}

std::optional<ImageFormat> image_format_from_extension(const fs::path& path) {
    return image_format_of_name(path.filename().native());
}

std::optional<ImageFormat> image_format_from_bytes(std::string_view b) {
    if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return ImageFormat::Jpeg;
    if (b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1A\n") return ImageFormat::Png;
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ImageFormat::Webp;
    return std::nullopt;
}

std::string_view image_format_extension(ImageFormat format) {
    for (const ImageEnding& ending : kImageEndings)
        if (ending.format == format) return ending.extension;
    return kImageEndings.front().extension;
}

ImageSize fit_within(ImageSize source, ImageSize box) {
    if (source.width == 0 || source.height == 0) return {1, 1};
    double s = std::min(static_cast<double>(box.width) / source.width, static_cast<double>(box.height) / source.height);
    auto w = at_least_one(round_half_away(source.width * s));
    auto h = at_least_one(round_half_away(source.height * s));
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(w, box.width)),
            static_cast<std::uint32_t>(std::min<std::uint64_t>(h, box.height))};
}

FillPlan fill_plan(ImageSize source, ImageSize target) {
    FillPlan plan;
    if (source.width == 0 || source.height == 0) return plan;
    double s =
        std::max(static_cast<double>(target.width) / source.width, static_cast<double>(target.height) / source.height);
    plan.scaled_width = std::max<std::uint64_t>(at_least_one(round_half_away(source.width * s)), target.width);
    plan.scaled_height = std::max<std::uint64_t>(at_least_one(round_half_away(source.height * s)), target.height);
    if (static_cast<std::uint64_t>(target.height) * plan.scaled_width <
        static_cast<std::uint64_t>(target.width) * plan.scaled_height) {
        plan.crop_y = (plan.scaled_height - target.height) / 2;
    } else {
        plan.crop_x = (plan.scaled_width - target.width) / 2;
    }
    return plan;
}

Result<ImageSize> read_image_size(const ImageSource& source) {
    ImageStage failed_stage = ImageStage::Decoding;
    auto format = detect_format(source, &failed_stage);
    if (!format) return format.error();
    if (*format == ImageFormat::Jpeg && source.bytes) {
        auto header = jpeg::read_header(*source.bytes);
        if (!header) return header.error();
        return ImageSize{header->width, header->height};
    }
    // No decoder is made for the size alone: a decoder keeps the metadata it reads.
    auto facts = read_decode_facts(source, *format, true);
    if (!facts) return facts.error();
    // Sides of 32 bits at most in every header.
    return ImageSize{static_cast<std::uint32_t>(facts->width), static_cast<std::uint32_t>(facts->height)};
}

Result<Pixels> decode_pixels(const fs::path& path, int channels) {
    StagedError failure;
    auto facts = examine(path, failure);
    if (!facts) return facts.error();
    // The pixels are held twice for a moment: as the image library hands them over, and copied.
    const std::uint64_t out_bytes = image_memory(facts->width, facts->height, static_cast<std::uint64_t>(channels));
    auto opened = open_image(path, *facts, {Decoder::ImageLibrary, 1, 2 * out_bytes}, failure);
    if (!opened) return opened.error();
    try {
        std::optional<WatchedSource> source(std::in_place, opened->image);
        VImage image = channels == 4 ? to_rgba8(source->image()) : to_rgb8(source->image());
        Pixels out;
        out.width = static_cast<std::uint32_t>(image.width());
        out.height = static_cast<std::uint32_t>(image.height());
        out.channels = image.bands();
        out.data = memory_bytes(image);
        const bool whole = source->read_to_end();
        image = VImage();
        source.reset();
        opened->image = VImage();
        decode_rest(whole, path, opened->format);
        out.memory = std::make_shared<const DecodeMemory::Share>(std::move(opened->memory));
        return out;
    } catch (const vips::VError& e) { return Error(vips_error_text(e.what()), ErrorKind::InvalidData); }
}

Result<std::string> encode_pixels(const Pixels& pixels, ImageFormat format, int quality) {
    if (!vips_ready()) return not_ready();
    try {
        VImage image = VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data.data()), pixels.data.size(),
                                               static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                                               pixels.channels, VIPS_FORMAT_UCHAR);
        image = image.copy(VImage::option()->set("interpretation", pixels.channels < 3 ? VIPS_INTERPRETATION_B_W
                                                                                       : VIPS_INTERPRETATION_sRGB));
        switch (format) {
            case ImageFormat::Jpeg: return baseline_jpeg(image, quality);
            case ImageFormat::Png: return blob_text(image.pngsave_buffer());
            case ImageFormat::Webp:
                return blob_text(image.webpsave_buffer(VImage::option()->set("Q", quality)->set("lossless", true)));
        }
        return Error("unknown image format");
    } catch (const vips::VError& e) { return Error(vips_error_text(e.what()), ErrorKind::Other); }
}

Result<std::string> render_fill_jpeg(const fs::path& source, ImageSize target, int quality, StagedError& failure) {
    auto facts = examine(source, failure);
    if (!facts) return facts.error();
    ImageSize size{static_cast<std::uint32_t>(facts->width), static_cast<std::uint32_t>(facts->height)};
    FillPlan plan = fill_plan(size, target);
    // A few pixels high and millions wide: the scaled image could never be held.
    if (static_cast<double>(plan.scaled_width) * static_cast<double>(plan.scaled_height) * 3.0 >
            static_cast<double>(kDecodedPixelLimit) ||
        plan.scaled_width > 10'000'000 || plan.scaled_height > 10'000'000) {
        std::string text =
            fmt::format("an image of {} x {} pixels would be scaled to {} x {} pixels, too large to resample",
                        size.width, size.height, plan.scaled_width, plan.scaled_height);
        failure = StagedError{ImageStage::Decoding, text};
        return Error(text, ErrorKind::InvalidData);
    }
    auto opened =
        open_image(source, *facts, {Decoder::ImageLibrary, 1, image_memory(plan.scaled_width, plan.scaled_height, 3)},
                   failure);
    if (!opened) return opened.error();
    // Decoding and resampling run as one stream into the scaled image, which is then
    // cut and encoded: all of the source is read, and only the scaled image is held.
    std::optional<WatchedSource> decoder;
    bool decoded = false;  // the first decoder is done and gone
    bool decoding_rest = false;
    PipelineLock lock;
    try {
        decoder.emplace(opened->image);
        VImage resampled =
            resized_to(to_rgb8(decoder->image()), plan.scaled_width, plan.scaled_height, VIPS_KERNEL_LANCZOS3);
        VImage scaled = lock.outside([&] { return resampled.copy_memory(); });
        const bool whole = decoder->read_to_end();
        resampled = VImage();
        decoder.reset();
        opened->image = VImage();
        decoded = true;
        return lock.outside([&] {
            decoding_rest = true;
            decode_rest(whole, source, opened->format);
            decoding_rest = false;
            VImage image = scaled.extract_area(static_cast<int>(plan.crop_x), static_cast<int>(plan.crop_y),
                                               static_cast<int>(target.width), static_cast<int>(target.height));
            return baseline_jpeg(image, quality);
        });
    } catch (const vips::VError& e) {
        std::string text = vips_error_text(e.what());
        const bool decoding = decoding_rest || (!decoded && (!decoder || decoder->source_failed()));
        failure = StagedError{decoding ? ImageStage::Decoding : ImageStage::Encoding, text};
        return Error(text, ErrorKind::InvalidData);
    }
}

namespace {

// The thumbnail of a JPEG already read, decoded and encoded by libjpeg itself; none
// when its colours need the image library's colour management.
std::optional<Result<std::string>> direct_jpeg_thumbnail(std::string_view bytes, ImageSize box, int quality) {
    auto header = jpeg::read_header(bytes);
    if (!header) return Result<std::string>(header.error());
    if (!header->decodes_to_rgb) return std::nullopt;
    const ImageSize size{header->width, header->height};
    const std::uint64_t decoded = static_cast<std::uint64_t>(size.width) * size.height * header->components;
    if (decoded > kDecodedPixelLimit)
        return Result<std::string>(Error(over_limit_text(size.width, size.height, decoded), ErrorKind::InvalidData));
    auto cost = jpeg::decode_cost(bytes);
    if (!cost) return Result<std::string>(cost.error());
    if (Status within = within_metadata_limit(cost->metadata); !within) return Result<std::string>(within.error());
    if (Status within = within_decode_limit("the image", cost->memory); !within)
        return Result<std::string>(within.error());
    const ImageSize out = fit_within(size, box);
    const int shrink = thumbnail_load_shrink(size, out);
    auto memory = decode_memory().hold(
        decode_price(jpeg_decode_facts(*cost), {Decoder::Libjpeg, shrink, box_average_memory(size.width / shrink)}));
    if (!memory) return Result<std::string>(memory.error());
    std::optional<BoxAverage> average;
    Status decoded_rows = jpeg::decode_rgb_rows(
        bytes, shrink, cost->memory,
        [&](std::uint32_t width, std::uint32_t height) {
            average.emplace(ImageSize{width, height}, out, 3);
        },
        [&](const std::uint8_t* rgb) { average->add_row(rgb); });
    if (!decoded_rows) return Result<std::string>(decoded_rows.error());
    const std::vector<std::uint8_t> pixels = average->result();
    return jpeg::encode_rgb(pixels.data(), out.width, out.height, quality);
}

}  // namespace

Result<std::string> render_thumbnail_jpeg(const ImageSource& source, ImageSize box, int quality) {
    if (source.bytes && image_format_from_bytes(std::string_view(*source.bytes).substr(0, 16)) == ImageFormat::Jpeg)
        if (auto direct = direct_jpeg_thumbnail(*source.bytes, box, quality)) return std::move(*direct);
    StagedError failure;
    auto facts = examine(source, failure);
    if (!facts) return facts.error();
    const ImageSize size{static_cast<std::uint32_t>(facts->width), static_cast<std::uint32_t>(facts->height)};
    const ImageSize out = fit_within(size, box);
    const int shrink = facts->format == ImageFormat::Png ? 1 : thumbnail_load_shrink(size, out);
    // Decoded at the smaller scale straight away: one decoder of the file at a time.
    auto opened = open_image(source, *facts, {Decoder::ImageLibrary, shrink}, failure);
    if (!opened) return opened.error();
    try {
        // Every row is read, so a damaged end of the file fails here too.
        const std::vector<std::uint8_t> pixels = box_averaged(to_rgb8(opened->image), out);
        return jpeg::encode_rgb(pixels.data(), out.width, out.height, quality);
    } catch (const vips::VError& e) { return Error(vips_error_text(e.what()), ErrorKind::InvalidData); }
}

Result<DecodeMemory::Share> hold_decode_memory_for(const fs::path& file, std::uint64_t output) {
    StagedError failure;
    auto facts = examine(file, failure);
    if (!facts) return facts.error();
    return decode_memory().hold(decode_price(*facts, {Decoder::WindowReader, 1, output}));
}

Status check_whole_jpeg(std::string_view bytes) {
    auto cost = jpeg::decode_cost(bytes);
    if (!cost) return cost.error();
    if (Status within = within_metadata_limit(cost->metadata); !within) return within;
    if (Status within = within_decode_limit("the image", cost->memory); !within) return within;
    auto memory = decode_memory().hold(decode_price(jpeg_decode_facts(*cost), {Decoder::Libjpeg}));
    if (!memory) return memory.error();
    return jpeg::decode_strictly(bytes, cost->memory);
}

Result<SignaturePictures> render_signature_pictures(const fs::path& path) {
    StagedError failure;
    auto facts = examine(path, failure);
    if (!facts) return facts.error();
    auto opened = open_image(path, *facts, {Decoder::ImageLibrary}, failure);
    if (!opened) return opened.error();
    try {
        std::optional<WatchedSource> source(std::in_place, opened->image);
        PipelineLock lock;
        VImage image = to_rgb8(source->image());
        ImageSize size{static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height())};
        FillPlan plan = fill_plan(size, {64, 36});
        // Scaled whole and then cut, so that all of the source is read.
        VImage resampled = resized_to(image, plan.scaled_width, plan.scaled_height, VIPS_KERNEL_LANCZOS3);
        VImage scaled = lock.outside([&] { return resampled.copy_memory(); });
        const bool whole = source->read_to_end();
        resampled = VImage();
        image = VImage();
        source.reset();
        opened->image = VImage();
        lock.outside([&] { decode_rest(whole, path, opened->format); });
        VImage cover = scaled.extract_area(static_cast<int>(plan.crop_x), static_cast<int>(plan.crop_y), 64, 36);
        VImage colors = to_rgb8(resized_to(cover, 16, 9, VIPS_KERNEL_LINEAR));
        VImage grid = to_rgb8(resized_to(cover, 9, 8, VIPS_KERNEL_LINEAR));
        return lock.outside([&] { return SignaturePictures{memory_bytes(colors), memory_bytes(grid)}; });
    } catch (const vips::VError& e) { return Error(vips_error_text(e.what()), ErrorKind::InvalidData); }
}

void end_image_work_on_this_thread() {
    if (vips_ready()) vips_thread_shutdown();
}

namespace {

struct PipelineThreads {
    std::mutex mutex;
    int holders = 0;
    int before = 0;
};

PipelineThreads& pipeline_threads_state() {
    static PipelineThreads state;
    return state;
}

}  // namespace

OnePipelineThreadEach::OnePipelineThreadEach() {
    if (!vips_ready()) return;
    auto& state = pipeline_threads_state();
    std::lock_guard lock(state.mutex);
    if (state.holders++ == 0) {
        state.before = vips_concurrency_get();
        vips_concurrency_set(1);
    }
}

OnePipelineThreadEach::~OnePipelineThreadEach() {
    if (!vips_ready()) return;
    auto& state = pipeline_threads_state();
    std::lock_guard lock(state.mutex);
    if (--state.holders == 0) vips_concurrency_set(state.before);
}

int pipeline_threads() { return vips_ready() ? vips_concurrency_get() : 0; }

}  // namespace easelry::library
