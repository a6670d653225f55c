#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "library/jpeg_direct.h"

namespace {

using namespace easelry::library;

// A grey-ramp JPEG written with a scan script: `scans` empty gives a baseline file.
std::string encode(int width, int height, const std::vector<jpeg_scan_info>& scans) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    if (!scans.empty()) {
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[x] = static_cast<unsigned char>((x * 255) / (width - 1));
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// DC first, then every AC coefficient on its own, each sent in `passes` successive
// approximations: 1 + 63 * passes scans.
std::vector<jpeg_scan_info> single_coefficient_scans(int passes) {
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
        scans.push_back({1, {0}, k, k, 0, passes - 1});
        for (int al = passes - 2; al >= 0; --al) scans.push_back({1, {0}, k, k, al + 1, al});
    }
    return scans;
}

struct Decoded {
    easelry::Status status;
    std::uint32_t width = 0, height = 0, rows = 0;
    int last_red = -1;
};

Decoded decode(const std::string& bytes, int denominator) {
    Decoded d;
    d.status = jpeg::decode_rgb_rows(
        bytes, denominator,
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

    struct Case {
        const char* name;
        std::string bytes;
        int denominator;
        const char* error;  // part of the text; null when it decodes
    } cases[] = {
        {"baseline at a quarter", baseline, 4, nullptr},
        {"progressive at a half", progressive, 2, nullptr},
        {"damage the decoder mends", mended, 1, nullptr},
        {"cut short", baseline.substr(0, baseline.size() * 2 / 3), 1, "Premature end"},
        {"more scans than any photo", endless, 8, "more than 500 scans"},
        {"no JPEG", "not a picture", 1, "Not a JPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bytes, c.denominator);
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

}  // namespace
