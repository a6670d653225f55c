#include "library/decode_memory.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "library/image_codec.h"

namespace easelry::library {

namespace {

// Shares the calling thread holds, of any budget.
thread_local int shares_held = 0;

std::uint64_t whole_mib(std::uint64_t bytes) { return (bytes + kMiB - 1) / kMiB; }

}  // namespace

Status within_decode_limit(std::string_view what, std::uint64_t bytes, std::uint64_t limit) {
    if (bytes <= limit) return success();
    return Error(fmt::format("{} would need {} MB to decode, more than the limit of {} MB", what, whole_mib(bytes),
                             limit / kMiB),
                 ErrorKind::InvalidData);
}

Status within_metadata_limit(std::uint64_t bytes, bool whole) {
    if (bytes <= kMetadataLimit) return success();
    if (!whole)
        return Error(fmt::format("the image holds more than the limit of {} MB of metadata", kMetadataLimit / kMiB),
                     ErrorKind::InvalidData);
    return Error(fmt::format("the image holds {} MB of metadata, more than the limit of {} MB", whole_mib(bytes),
                             kMetadataLimit / kMiB),
                 ErrorKind::InvalidData);
}

DecodeMemory::Share& DecodeMemory::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = other.owner_;
        bytes_ = other.bytes_;
        other.owner_ = nullptr;
    }
    return *this;
}

void DecodeMemory::Share::release() {
    if (!owner_) return;
    owner_->give_back(bytes_);
    owner_ = nullptr;
    --shares_held;
}

Result<DecodeMemory::Share> DecodeMemory::hold(std::uint64_t bytes) {
    if (Status fits = within_decode_limit("the image", bytes, total_); !fits) return fits.error();
    std::unique_lock lock(mutex_);
    if (shares_held > 0) {
        if (held_ + bytes > total_)
            return Error(fmt::format("the image would need {} MB more to decode while this decode holds memory",
                                     whole_mib(bytes)),
                         ErrorKind::InvalidData);
    } else {
        const std::uint64_t ticket = next_ticket_++;
        ++waiting_;
        changed_.wait(lock, [&] { return serving_ == ticket && held_ + bytes <= total_; });
        --waiting_;
        ++serving_;
    }
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    ++shares_held;
    // The next in line may fit too.
    changed_.notify_all();
    return Share(this, bytes);
}

void DecodeMemory::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

std::uint64_t DecodeMemory::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::uint64_t DecodeMemory::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void DecodeMemory::reset_peak() {
    std::lock_guard lock(mutex_);
    peak_ = held_;
}

std::size_t DecodeMemory::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void limit_jpeg_decoders_of_this_process() {
    // In thousands of bytes, with room for the decoder's small tables.
    const std::string limit = std::to_string((kDecodeMemoryLimit + 8 * kMiB + 999) / 1000);
#ifdef _WIN32
    // Windows has no setenv.
    if (!std::getenv("JPEGMEM")) _putenv_s("JPEGMEM", limit.c_str());
#else
    setenv("JPEGMEM", limit.c_str(), 0);
#endif
}

DecodeMemory& decode_memory() {
    static DecodeMemory budget(kDecodeMemoryBudget);
    return budget;
}

std::uint64_t jpeg_decoder_memory(const JpegLayout& layout) {
    if (layout.components == 0) return 0;
    const std::uint64_t mcu_columns = (layout.width + 8 * layout.max_h - 1) / (8 * layout.max_h);
    const std::uint64_t mcu_rows = (layout.height + 8 * layout.max_v - 1) / (8 * layout.max_v);
    // For each component a few MCU rows of samples (the decoder keeps rows above and below
    // the one it upsamples), the upsampled and converted rows, and its tables and small pools.
    std::uint64_t bytes = 256 * 1024 + mcu_columns * layout.blocks_per_mcu * 8 * 8 * 4;
    bytes += layout.width * std::max<std::uint64_t>(layout.components, 4) * layout.max_v * 8 * 2;
    // The blocks of each component, its rows and columns rounded up to whole MCUs, as the
    // decoder allocates them.
    if (layout.several_scans) bytes += mcu_columns * mcu_rows * layout.blocks_per_mcu * 64 * 2;
    return bytes;
}

std::uint64_t decoder_memory(const DecodeFacts& facts, int shrink) {
    const std::uint64_t pixels = facts.width * facts.height;
    const std::uint64_t rows = kMiB + facts.width * facts.pixel_bytes * 16;
    // Every format is priced by name: a new one fails the build here until it is.
    switch (facts.format) {
        case ImageFormat::Jpeg: return jpeg_decoder_memory(facts.jpeg);
        case ImageFormat::Png: return rows + (facts.interlaced ? pixels * facts.pixel_bytes : 0);
        case ImageFormat::Webp: {
            const std::uint64_t s = static_cast<std::uint64_t>(std::max(shrink, 1));
            const std::uint64_t frame = ((facts.width + s - 1) / s) * ((facts.height + s - 1) / s) * 4;
            std::uint64_t whole = 5;
            switch (facts.webp) {
                case WebpData::Lossy: whole = 0; break;
                case WebpData::LossyWithAlpha: whole = 2; break;
                case WebpData::Other: whole = 5; break;
            }
            return rows + frame + pixels * whole;
        }
    }
    // No format of the enumeration: beyond every limit, so it is refused.
    return UINT64_MAX;
}

int metadata_copies(Decoder decoder, ImageFormat format) {
    switch (decoder) {
        case Decoder::Libjpeg: return 0;
        case Decoder::ImageLibrary:
            switch (format) {
                case ImageFormat::Jpeg: return 3;
                case ImageFormat::Png: return 7;
                case ImageFormat::Webp: return 4;
            }
            return 7;
        case Decoder::WindowReader: return 7;
    }
    return 7;
}

std::uint64_t decode_price(const DecodeFacts& facts, const DecodeUse& use) {
    const std::uint64_t metadata =
        facts.metadata * static_cast<std::uint64_t>(metadata_copies(use.decoder, facts.format));
    if (use.decoder == Decoder::Libjpeg) return decoder_memory(facts) + metadata + use.output;
    // A pipeline's steps each keep a few rows of tiles.
    const std::uint64_t rows = 16 * kMiB + facts.width * 16 * 256;
    return decoder_memory(facts, use.shrink) + metadata + rows + use.output;
}

std::uint64_t image_memory(std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
    return width * height * channels;
}

std::uint64_t box_average_memory(std::uint64_t columns) { return kMiB + (columns + 1) * 32; }

}  // namespace easelry::library
