#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "common/result.h"

// The memory that decodes of outside input may hold. A small file can claim a picture
// whose decoder holds gigabytes, so each decode is priced from its headers before
// anything is allocated: one over the limit is refused, and the others share one
// budget, so that the threads of a scan or of a batch never hold more together.
namespace easelry::library {

inline constexpr std::uint64_t kMiB = 1ull << 20;

// The most one decoder may hold (a whole-image buffer of a progressive JPEG, an
// interlaced PNG or a WebP included).
inline constexpr std::uint64_t kDecodeMemoryLimit = 512 * kMiB;

// What every decode of the process holds together, with the images each keeps.
inline constexpr std::uint64_t kDecodeMemoryBudget = 1024 * kMiB;

// The most metadata an image may carry (a JPEG's APPn segments and comments, a PNG's text
// and ICC chunks inflated, a WebP's EXIF, XMP and ICC chunks): real files carry a few
// megabytes at most, and decoders keep several copies of it while they decode.
inline constexpr std::uint64_t kMetadataLimit = 32 * kMiB;

// "{what} would need N MB to decode, more than the limit of M MB" when `bytes` is over `limit`.
Status within_decode_limit(std::string_view what, std::uint64_t bytes, std::uint64_t limit = kDecodeMemoryLimit);

// "the image holds N MB of metadata, more than the limit of M MB" when `bytes` is over
// kMetadataLimit; "the image holds more than the limit of M MB of metadata" when the
// walk that counted them stopped at the limit, short of the whole (not `whole`).
Status within_metadata_limit(std::uint64_t bytes, bool whole = true);

class DecodeMemory {
public:
    explicit DecodeMemory(std::uint64_t total) : total_(total) {}
    DecodeMemory(const DecodeMemory&) = delete;
    DecodeMemory& operator=(const DecodeMemory&) = delete;

    // Bytes held until it goes.
    class Share {
    public:
        Share() = default;
        Share(Share&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) { other.owner_ = nullptr; }
        Share& operator=(Share&& other) noexcept;
        ~Share() { release(); }
        std::uint64_t bytes() const { return bytes_; }

    private:
        friend class DecodeMemory;
        Share(DecodeMemory* owner, std::uint64_t bytes) : owner_(owner), bytes_(bytes) {}
        void release();
        DecodeMemory* owner_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits, first come first served, until `bytes` fit beside what the others hold.
    // More than the whole budget is refused at once; so is a request of a thread that
    // holds a share already and that does not fit now, which never waits (a holder
    // that waited could wait for itself).
    Result<Share> hold(std::uint64_t bytes);

    std::uint64_t total() const { return total_; }
    std::uint64_t held() const;
    // The most held at once since the last reset_peak().
    std::uint64_t peak() const;
    void reset_peak();
    std::size_t waiting() const;

private:
    void give_back(std::uint64_t bytes);

    const std::uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    std::size_t waiting_ = 0;
};

// The process's one budget, kDecodeMemoryBudget.
DecodeMemory& decode_memory();

// Gives every libjpeg decoder of the process, the image library's too, the decoder's own
// memory limit as a second guard behind the cost reckoned before each decode: a
// whole-image buffer larger than kDecodeMemoryLimit then fails in the decoder as well.
// libjpeg reads it from the environment whenever a decoder is made, so this is called
// at the start of the program, before any other thread runs; a limit the user set is kept.
void limit_jpeg_decoders_of_this_process();

// ---- the price of a decode ---------------------------------------------------------
// What one decode holds at once, reckoned here from what the image's headers say, for
// every decoder of the process.

// Defined in image_format.h.
enum class ImageFormat;

// A JPEG's frame as its decoder lays it out.
struct JpegLayout {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t components = 0;  // none: no frame was found
    std::uint64_t max_h = 1;
    std::uint64_t max_v = 1;
    std::uint64_t blocks_per_mcu = 0;  // the sum of h x v of the components
    bool several_scans = false;        // progressive, or components in scans of their own
};

// What a JPEG's decoder holds at once, at any scale: a few rows of blocks, and for a file
// of several scans every coefficient of the image, 2 bytes each.
std::uint64_t jpeg_decoder_memory(const JpegLayout& layout);

// What a WebP's data asks of its decoder beyond the frame it decodes into.
enum class WebpData {
    Lossy,           // nothing more
    LossyWithAlpha,  // its alpha plane twice: decoded, and the lossless data it comes from
    Other,           // lossless, an animation, or chunks not seen: every pixel at 4 bytes and an alpha plane
};

// What the headers of an image say about its decoders.
struct DecodeFacts {
    ImageFormat format{};
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t pixel_bytes = 0;  // one decoded pixel, all of its bands
    JpegLayout jpeg;                // a JPEG's, from its markers
    bool interlaced = false;        // a PNG's
    WebpData webp = WebpData::Other;
    std::uint64_t metadata = 0;  // as kMetadataLimit counts it
    // False when the walk stopped once the count passed the limit: the file may hold more.
    bool metadata_whole = true;
};

enum class Decoder {
    Libjpeg,       // libjpeg itself, reading the file's bytes
    ImageLibrary,  // the image library's pipeline
    WindowReader,  // the window's own image reader
};

struct DecodeUse {
    Decoder decoder = Decoder::ImageLibrary;
    int shrink = 1;  // decoding at 1 / shrink
    // What the caller makes of the picture and holds while the decoder lives.
    std::uint64_t output = 0;
};

// What the decoder alone holds at once, decoding at 1 / `shrink`: for most files a few
// rows, but a whole-image buffer for a JPEG of several scans (every coefficient), an
// interlaced PNG (every pixel) and a WebP (its frame, and more as its data asks).
std::uint64_t decoder_memory(const DecodeFacts& facts, int shrink = 1);

// The copies of an image's metadata that a decoder is priced to hold while it decodes.
// `library_bench metadata` measures what each keeps: nothing for libjpeg as used here
// (it keeps no segment); for the image library two copies of a JPEG's segments (the
// decoder of its header and the one that decodes each keep them), up to 6.2 of a PNG's
// text (libpng's and the image library's copies, twice, and the freed buffers libpng
// read them into, which the allocator keeps) and three of a WebP's chunks read from its
// file (the file's bytes, and a copy for each of the two decoders); for the window's own
// reader up to 6.3 (it keeps text in two bytes a character). Each is priced with room to spare: the peak of a decode
// moves by a few MiB with how its threads overlap.
int metadata_copies(Decoder decoder, ImageFormat format);

// All that a decode holds at once: its decoder with the metadata it keeps, the rows that
// the image library's steps work on, and the caller's output. One decoder of a file
// lives at a time: a second decode of it starts when the first one is gone.
std::uint64_t decode_price(const DecodeFacts& facts, const DecodeUse& use);

// Outputs: `width` x `height` pixels of `channels` bytes;
std::uint64_t image_memory(std::uint64_t width, std::uint64_t height, std::uint64_t channels);
// the sums a box average keeps of `columns` decoded columns.
std::uint64_t box_average_memory(std::uint64_t columns);

}  // namespace easelry::library
