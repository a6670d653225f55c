#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "image_fixtures.h"
#include "jpeg_fixtures.h"
#include "library/decode_memory.h"
#include "library/image_codec.h"
#include "library/image_prep.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::TempDir;
using easelry::testing::write_file;

// Small files whose headers claim pictures a decoder would need about 1 GB for: each is
// refused from its headers with the reason, or decoded within the bound, by the scan's
// thumbnails (libjpeg itself for grey and colour, the image library for CMYK), by the
// preparation for the television (the image library, from the file) and for the
// window's own image reader.
TEST(HostileJpegs, RefusedFromTheirHeadersOrDecodedWithinTheBound) {
    const auto files = fixtures::hostile_jpegs();
    struct Expected {
        const char* refusal;  // null: decoded
    } expected[] = {
        {"the image would need 1012 MB to decode, more than the limit of 512 MB"},
        {"the image would need 1013 MB to decode, more than the limit of 512 MB"},
        {nullptr},
        {"the JPEG's 499 scans would decode 1032 million blocks, more than the limit of 100 million"},
    };
    TempDir dir;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        const fs::path path = dir / "hostile.jpg";
        write_file(path, files[i].bytes);
        decode_memory().reset_peak();
        auto thumbnail = render_thumbnail_jpeg(ImageSource(path, files[i].bytes), {128, 72}, 82);
        if (expected[i].refusal) {
            ASSERT_FALSE(thumbnail);
            EXPECT_EQ(thumbnail.error().text, expected[i].refusal);
            EXPECT_EQ(decode_memory().peak(), 0u) << "refused before anything was held";
            auto prepared = prepare_image(path, dir / "prepared");
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().text, std::string("Decoding the image: ") + expected[i].refusal);
            // So is the window's own reader of a file in the data folder.
            auto held = hold_decode_memory_for(path, 0);
            ASSERT_FALSE(held);
            EXPECT_EQ(held.error().text, expected[i].refusal);
        } else {
            ASSERT_TRUE(thumbnail) << thumbnail.error().text;
            EXPECT_EQ(fixtures::read_jpeg_frame(*thumbnail).width, 72);
            EXPECT_GT(decode_memory().peak(), 0u);
            EXPECT_LT(decode_memory().peak(), 16 * kMiB);
        }
        EXPECT_EQ(decode_memory().held(), 0u);
    }
}

// Real files pass with the decoders' own limits set to the cost reckoned for them.
TEST(HostileJpegs, RealFilesDecodeWithinTheirReckonedCost) {
    TempDir dir;
    for (auto [space, progressive] : {std::pair{JCS_CMYK, true}, std::pair{JCS_CMYK, false}, std::pair{JCS_YCbCr, true},
                                      std::pair{JCS_GRAYSCALE, true}}) {
        SCOPED_TRACE(static_cast<int>(space) * 2 + progressive);
        const std::string bytes = fixtures::libjpeg_file(900, 700, space, progressive);
        const fs::path path = dir / "real.jpg";
        write_file(path, bytes);
        auto thumbnail = render_thumbnail_jpeg(ImageSource(path, bytes), {128, 72}, 82);
        ASSERT_TRUE(thumbnail) << thumbnail.error().text;
        EXPECT_EQ(fixtures::read_jpeg_frame(*thumbnail).width, 93);
        auto pixels = decode_pixels(path, 3);
        ASSERT_TRUE(pixels) << pixels.error().text;
        EXPECT_EQ(pixels->width, 900u);
        // Decoded pixels stay priced while they live, with room for one copy of them.
        EXPECT_GE(decode_memory().held(), 2 * pixels->data.size());
    }
    EXPECT_EQ(decode_memory().held(), 0u);
}

// Decoders that hold the whole picture are priced so: an interlaced PNG holds every
// pixel, a lossless WebP every pixel at four bytes and an alpha plane.
TEST(DecodeMemory, WholeImageDecodersArePricedWhole) {
    TempDir dir;
    const Pixels picture = fixtures::gradient(600, 400);
    const std::uint64_t pixels = 600ull * 400;
    auto price = [&](const char* name, const std::function<void(const vips::VImage&, const std::string&)>& save) {
        const fs::path path = dir / name;
        fixtures::write_image(path, picture, ImageFormat::Png);
        save(vips::VImage::new_from_file(path.c_str()).copy_memory(), path.string());
        auto held = hold_decode_memory_for(path, 0);
        EXPECT_TRUE(held) << name;
        return held ? held->bytes() : 0;
    };
    const std::uint64_t plain_png = price("plain.png", [](const vips::VImage& image, const std::string& to) {
        image.pngsave(to.c_str(), vips::VImage::option()->set("interlace", false));
    });
    const std::uint64_t interlaced_png = price("interlaced.png", [](const vips::VImage& image, const std::string& to) {
        image.pngsave(to.c_str(), vips::VImage::option()->set("interlace", true));
    });
    EXPECT_EQ(interlaced_png - plain_png, pixels * 3);
    const std::uint64_t lossy_webp = price("lossy.webp", [](const vips::VImage& image, const std::string& to) {
        image.webpsave(to.c_str(), vips::VImage::option()->set("lossless", false));
    });
    const std::uint64_t lossless_webp = price("lossless.webp", [](const vips::VImage& image, const std::string& to) {
        image.webpsave(to.c_str(), vips::VImage::option()->set("lossless", true));
    });
    EXPECT_EQ(lossless_webp - lossy_webp, pixels * 5);
    EXPECT_GE(lossy_webp, pixels * 4);  // its decoded frame
}

// Waits a bounded while for `ready`.
template <class Ready>
bool eventually(Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(DecodeMemory, LargeDecodesWaitForRoomAndNoneWaitsForever) {
    DecodeMemory budget(1000);

    // More than the whole budget is refused at once.
    auto whole = budget.hold(1001);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().text, "the image would need 1 MB to decode, more than the limit of 0 MB");

    auto first = budget.hold(600);
    ASSERT_TRUE(first);
    std::atomic<bool> second_held{false};
    std::thread second([&] {
        auto share = budget.hold(600);
        second_held = share.ok();
    });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
    EXPECT_FALSE(second_held.load());
    EXPECT_EQ(budget.held(), 600u);

    // A thread that holds memory never waits for more: what fits is given, what does
    // not is refused.
    {
        auto more = budget.hold(300);
        EXPECT_TRUE(more);
        auto too_much = budget.hold(200);
        EXPECT_FALSE(too_much);
    }

    *first = {};
    second.join();
    EXPECT_TRUE(second_held.load());
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_EQ(budget.peak(), 900u);
}

}  // namespace
