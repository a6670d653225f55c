/*
 * Wraps the BLAKE3 C hasher in a fixed buffer inside each Blake3 object. The constructor
 * initialises it, update feeds bytes, and digest finalises into a 32-byte array that hex_of spells
 * in lower-case hex.
 */
#include "data/blake3_hash.h"

#include <cstring>

#include <blake3.h>

namespace easelry::data {

// Guards the in-object buffer against a library hasher larger than it.
static_assert(sizeof(blake3_hasher) <= 1920, "Blake3::state_ is too small for blake3_hasher");

namespace {
blake3_hasher* as_hasher(unsigned char* p) { return reinterpret_cast<blake3_hasher*>(p); }
const blake3_hasher* as_hasher(const unsigned char* p) { return reinterpret_cast<const blake3_hasher*>(p); }
}  // namespace

Blake3::Blake3() { blake3_hasher_init(as_hasher(state_)); }
Blake3::~Blake3() = default;

void Blake3::update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
void Blake3::update(const void* bytes, std::size_t size) { blake3_hasher_update(as_hasher(state_), bytes, size); }

Blake3::Digest Blake3::digest() const {
    static_assert(BLAKE3_OUT_LEN == std::tuple_size_v<Digest>);
    Digest out;
    // Finalising takes the hasher as const and leaves its state as it is, so digest can be taken
    // again or after more updates.
    blake3_hasher_finalize(as_hasher(state_), out.data(), out.size());
    return out;
}

std::string Blake3::hex_digest() const { return hex_of(digest()); }

// Two digits a byte from one table: every rescan spells a digest for each image.
std::string hex_of(const Blake3::Digest& digest) {
    // Built once at compile time: entries 2b and 2b+1 hold the two digits of byte b, so byte 0xA7
    // copies "a7".
    static constexpr auto kPairs = [] {
        constexpr char kHex[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (int b = 0; b < 256; ++b) {
            pairs[2 * b] = kHex[b >> 4];
            pairs[2 * b + 1] = kHex[b & 15];
        }
        return pairs;
    }();
    std::string hex(2 * digest.size(), '\0');
    for (std::size_t i = 0; i < digest.size(); ++i) std::memcpy(&hex[2 * i], &kPairs[2 * digest[i]], 2);
    return hex;
}

std::string blake3_hex(std::string_view bytes) {
    Blake3 h;
    h.update(bytes);
    return h.hex_digest();
}

}  // namespace easelry::data
