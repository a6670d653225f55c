/*
 * Declares an incremental BLAKE3 hasher and two helpers, one that hashes a whole byte string and
 * one that spells a digest in hex.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

// BLAKE3 digests as 64 lower-case hexadecimal characters.
namespace easelry::data {

class Blake3 {
public:
    Blake3();
    ~Blake3();
    Blake3(const Blake3&) = delete;
    Blake3& operator=(const Blake3&) = delete;

    void update(std::string_view bytes);
    void update(const void* bytes, std::size_t size);
    using Digest = std::array<unsigned char, 32>;
    Digest digest() const;
    std::string hex_digest() const;

private:
    // Holds the library's hasher state in place; copying is deleted so each state has a single
    // owner.
    alignas(8) unsigned char state_[1920];
};

std::string blake3_hex(std::string_view bytes);
std::string hex_of(const Blake3::Digest& digest);

}  // namespace easelry::data
