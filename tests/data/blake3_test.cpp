#include <string>

#include <gtest/gtest.h>

#include "data/blake3_hash.h"

namespace {

TEST(Blake3, MatchesReferenceDigests) {
    EXPECT_EQ(easelry::data::blake3_hex(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");

    // 1 MiB of i % 251, the input pattern of the official test vectors; digest from b3sum.
    std::string mib(1 << 20, '\0');
    for (std::size_t i = 0; i < mib.size(); ++i) mib[i] = static_cast<char>(i % 251);
    EXPECT_EQ(easelry::data::blake3_hex(mib), "74cb441fd087764ca9c3694da742ebe30cbeb3060a17009ca81825c7a8d10343");

    // Fed in uneven pieces, the streaming hasher gives the same digest.
    easelry::data::Blake3 h;
    for (std::size_t at = 0; at < mib.size(); at += 7777) h.update(std::string_view(mib).substr(at, 7777));
    EXPECT_EQ(h.hex_digest(), "74cb441fd087764ca9c3694da742ebe30cbeb3060a17009ca81825c7a8d10343");
}

}  // namespace
