#include "data/blake3_hash.h"

#include <blake3.h>

namespace easelry::data {

static_assert(sizeof(blake3_hasher) <= 1920, "Blake3::state_ is too small for blake3_hasher");

namespace {
blake3_hasher* as_hasher(unsigned char* p) { return reinterpret_cast<blake3_hasher*>(p); }
const blake3_hasher* as_hasher(const unsigned char* p) { return reinterpret_cast<const blake3_hasher*>(p); }
}  // namespace

Blake3::Blake3() { blake3_hasher_init(as_hasher(state_)); }
Blake3::~Blake3() = default;

void Blake3::update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
void Blake3::update(const void* bytes, std::size_t size) { blake3_hasher_update(as_hasher(state_), bytes, size); }

std::string Blake3::hex_digest() const {
    unsigned char out[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(as_hasher(state_), out, sizeof out);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof out);
    for (unsigned char b : out) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::string blake3_hex(std::string_view bytes) {
    Blake3 h;
    h.update(bytes);
    return h.hex_digest();
}

}  // namespace easelry::data
