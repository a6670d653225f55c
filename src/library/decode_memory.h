#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// "{what} would need N MB to decode, more than the limit of M MB" when `bytes` is over `limit`.
Status within_decode_limit(std::string_view what, std::uint64_t bytes, std::uint64_t limit = kDecodeMemoryLimit);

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

// For a file that another decoder reads (the window's own image reader): priced by its
// headers as the image library's decode of it is, refused as that one would be, and
// held from the budget with `extra` bytes for what the other decoder makes of it.
Result<DecodeMemory::Share> hold_decode_memory_for(const std::filesystem::path& file, std::uint64_t extra);

}  // namespace easelry::library
