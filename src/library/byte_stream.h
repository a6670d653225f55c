#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace easelry::library {

// Reads up to `size` bytes into `into`; fewer only at the end.
using ReadFn = std::function<Result<std::size_t>(char* into, std::size_t size)>;

// The bytes of a file from its start, in memory or read in pieces, for the walks that
// read an image's headers before any decoder is made.
class ByteStream {
public:
    explicit ByteStream(std::string_view bytes) : data_(bytes) {}
    explicit ByteStream(const ReadFn& read) : read_(&read) {}

    // The next byte; -1 at the end or after a failed read (error() then has it).
    int next() {
        if (at_ == data_.size() && !refill()) return -1;
        return static_cast<unsigned char>(data_[at_++]);
    }

    bool skip(std::uint64_t count) {
        while (count > 0) {
            if (at_ == data_.size() && !refill()) return false;
            const std::uint64_t step = std::min<std::uint64_t>(count, data_.size() - at_);
            at_ += static_cast<std::size_t>(step);
            count -= step;
        }
        return true;
    }

    // Up to `most` of the next bytes, as many as are at hand; empty only at the end.
    std::string_view take(std::uint64_t most) {
        if (at_ == data_.size() && !refill()) return {};
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(most, data_.size() - at_));
        const std::string_view piece = data_.substr(at_, step);
        at_ += step;
        return piece;
    }

    // Exactly `count` bytes into `into`; false when the bytes end first.
    bool read(std::string& into, std::size_t count) {
        into.clear();
        while (into.size() < count) {
            const std::string_view piece = take(count - into.size());
            if (piece.empty()) return false;
            into += piece;
        }
        return true;
    }

    // Moves to the next byte 0xFF, leaving it unread; false at the end.
    bool find_ff() {
        for (;;) {
            if (at_ == data_.size() && !refill()) return false;
            if (const void* ff = std::memchr(data_.data() + at_, 0xFF, data_.size() - at_)) {
                at_ = static_cast<std::size_t>(static_cast<const char*>(ff) - data_.data());
                return true;
            }
            at_ = data_.size();
        }
    }

    const std::optional<Error>& error() const { return error_; }

private:
    bool refill() {
        if (!read_ || error_) return false;
        buffer_.resize(1 << 16);
        auto got = (*read_)(buffer_.data(), buffer_.size());
        if (!got) error_ = got.error();
        if (!got || *got == 0) return false;
        data_ = std::string_view(buffer_.data(), *got);
        at_ = 0;
        return true;
    }

    std::string_view data_;
    std::size_t at_ = 0;
    const ReadFn* read_ = nullptr;
    std::string buffer_;
    std::optional<Error> error_;
};

}  // namespace easelry::library
