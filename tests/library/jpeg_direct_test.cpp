#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jpeg_fixtures.h"
#include "library/jpeg_direct.h"

namespace {

using namespace easelry::library;

// A grey ramp, baseline or with a scan script of its own.
std::string encode(int width, int height, const std::vector<jpeg_scan_info>& scans) {
    return fixtures::libjpeg_file(width, height, JCS_GRAYSCALE, false, scans);
}

using fixtures::single_coefficient_scans;

struct Decoded {
    easelry::Status status;
    std::uint32_t width = 0, height = 0, rows = 0;
    int last_red = -1;
};

Decoded decode(const std::string& bytes, int denominator, std::uint64_t memory_limit = 0) {
    Decoded d;
    d.status = jpeg::decode_rgb_rows(
        bytes, denominator, memory_limit,
        [&](std::uint32_t w, std::uint32_t h) {
            d.width = w;
            d.height = h;
        },
        [&](const std::uint8_t* rgb) {
            ++d.rows;
            d.last_red = rgb[(d.width - 1) * 3];
        });
    return d;
}

TEST(JpegDirect, DecodesScaledAndRefusesWhatIsCutShortOrEndless) {
    const std::string baseline = encode(64, 48, {});
    const std::string progressive = encode(64, 48, single_coefficient_scans(2));  // 127 scans
    const std::string endless = encode(64, 48, single_coefficient_scans(9));      // 568 scans
    std::string mended = baseline;
    mended[mended.size() / 2] = '\xFF';  // a stray marker in the coded data
    mended[mended.size() / 2 + 1] = '\xD3';

    const std::uint64_t progressive_buffer = 8 * 6 * 64 * 2;  // every coefficient of its 8 x 6 blocks

    struct Case {
        const char* name;
        std::string bytes;
        int denominator;
        const char* error;  // part of the text; null when it decodes
        std::uint64_t memory_limit = 0;
    } cases[] = {
        {"baseline at a quarter", baseline, 4, nullptr},
        {"progressive at a half", progressive, 2, nullptr},
        {"damage the decoder mends", mended, 1, nullptr},
        {"cut short", baseline.substr(0, baseline.size() * 2 / 3), 1, "Premature end"},
        // The decoder reads ahead past the last row's data and finds the file at its end.
        {"missing only its end marker", baseline.substr(0, baseline.size() - 2), 1, "Premature end"},
        {"more scans than any photo", endless, 8, "more than 500 scans"},
        {"no JPEG", "not a picture", 1, "Not a JPEG"},
        // The decoder's own limit, the second guard behind the cost reckoned before.
        {"progressive within the decoder's limit", progressive, 8, nullptr, jpeg::decode_cost(progressive)->memory},
        {"progressive over the decoder's limit", progressive, 8, "Backing store", progressive_buffer / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bytes, c.denominator, c.memory_limit);
        if (c.error) {
            ASSERT_FALSE(d.status);
            EXPECT_NE(d.status.error().text.find(c.error), std::string::npos) << d.status.error().text;
            continue;
        }
        ASSERT_TRUE(d.status) << d.status.error().text;
        EXPECT_EQ(d.width, 64u / c.denominator);
        EXPECT_EQ(d.height, 48u / c.denominator);
        EXPECT_EQ(d.rows, d.height);
        EXPECT_GT(d.last_red, 200);  // the ramp's bright end, grey decoded as RGB
    }

    auto header = jpeg::read_header(progressive);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 64u);
    EXPECT_EQ(header->height, 48u);
    EXPECT_TRUE(header->decodes_to_rgb);
}

// What a decode costs, from the markers: a file of several scans holds every
// coefficient (2 bytes each) at any scale, a baseline one a few rows of blocks; its
// scans decode their components' blocks.
TEST(JpegDirect, CostFromTheMarkersAlone) {
    using fixtures::claiming_size;
    using fixtures::libjpeg_file;
    const std::uint64_t MB = 1'000'000;
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t buffer;  // the whole-image buffer; 0 for none
        int scans;
        std::uint64_t block_scans;
    } cases[] = {
        // 2875 x 2875 blocks; the simple progression has 6 scans of a grey image.
        {"progressive grey 23000 x 23000", claiming_size(libjpeg_file(640, 480, JCS_GRAYSCALE, true), 23000, 23000),
         2875ull * 2875 * 128, 6, 6ull * 2875 * 2875},
        // 1438 x 1438 blocks in each of 4 components.
        {"progressive CMYK 11500 x 11500", claiming_size(libjpeg_file(640, 480, JCS_CMYK, true), 11500, 11500),
         4ull * 1438 * 1438 * 128, 0, 0},
        {"baseline 23000 x 23000", claiming_size(libjpeg_file(640, 480, JCS_GRAYSCALE), 23000, 23000), 0, 1,
         2875ull * 2875},
        // YCbCr 4:2:0: 80 x 60 blocks of luma, 40 x 30 of each chroma, in one scan.
        {"baseline colour 640 x 480", libjpeg_file(640, 480, JCS_YCbCr), 0, 1, 80 * 60 + 2 * 40 * 30},
        {"progressive colour 640 x 480", libjpeg_file(640, 480, JCS_YCbCr, true), 80 * 60 * 128 + 2 * 40 * 30 * 128, 10,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cost = jpeg::decode_cost(c.bytes);
        ASSERT_TRUE(cost) << cost.error().text;
        // Beside the buffer only rows: a few MB for the widest here.
        EXPECT_GE(cost->memory, c.buffer);
        EXPECT_LT(cost->memory, c.buffer + 4 * MB);
        if (c.scans) { EXPECT_EQ(cost->scans, c.scans); }
        if (c.block_scans) { EXPECT_EQ(cost->block_scans, c.block_scans); }

        // Read in pieces from the start, the same.
        std::size_t at = 0;
        auto streamed = jpeg::decode_cost([&](char* into, std::size_t size) -> easelry::Result<std::size_t> {
            const std::size_t n = std::min<std::size_t>({size, 1000, c.bytes.size() - at});
            c.bytes.copy(into, n, at);
            at += n;
            return n;
        });
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed->memory, cost->memory);
        EXPECT_EQ(streamed->block_scans, cost->block_scans);
    }

    // 499 scans over 1438 x 1438 blocks: refused before any is decoded.
    auto many = jpeg::decode_cost(fixtures::hostile_jpegs()[3].bytes);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().text,
              "the JPEG's 499 scans would decode 1032 million blocks, more than the limit of 100 million");
}

// The strict decode of a crashed run's thumbnails fails on what a normal one mends.
TEST(JpegDirect, StrictDecodeFailsOnAnyDamage) {
    const std::string whole = fixtures::libjpeg_file(96, 72, JCS_YCbCr);
    const std::size_t half = whole.size() / 2, quarter = whole.size() / 4;
    std::string stray = whole;
    stray[half] = '\xFF';  // a stray marker in the coded data
    stray[half + 1] = '\xD3';
    std::string extra = whole.substr(0, whole.size() - 2) + std::string(40, '\x55') + "\xFF\xD9";
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"whole", whole, true},
        {"zeros in the middle", whole.substr(0, half) + std::string(quarter, '\0') + whole.substr(half + quarter),
         false},
        {"a stray marker the decoder mends", stray, false},
        {"data left over before the end marker", extra, false},
        {"cut short", whole.substr(0, half), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cost = jpeg::decode_cost(c.bytes);
        ASSERT_TRUE(cost);
        EXPECT_EQ(jpeg::decode_strictly(c.bytes, cost->memory).ok(), c.whole);
        if (c.whole) { EXPECT_TRUE(decode(c.bytes, 1).status); }
    }
}

}  // namespace
