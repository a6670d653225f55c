#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "data/blake3_hash.h"
#include "image_fixtures.h"
#include "jpeg_fixtures.h"
#include "library/decode_memory.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_prep.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

TEST(ImageGeometry, FillCropAndThumbnailSizes) {
    struct FillCase {
        ImageSize source;
        FillPlan plan;
    };
    const FillCase fills[] = {
        {{6000, 4000}, {3840, 2560, 0, 200}},
        {{4000, 1000}, {8640, 2160, 2400, 0}},
        {{1080, 1920}, {3840, 6827, 0, 2333}},
        {{1920, 1080}, {3840, 2160, 0, 0}},
    };
    for (const auto& c : fills)
        EXPECT_EQ(fill_plan(c.source, {3840, 2160}), c.plan) << c.source.width << " x " << c.source.height;

    struct FitCase {
        ImageSize source;
        ImageSize thumbnail;
    };
    const FitCase fits[] = {
        {{4000, 3000}, {96, 72}},
        {{3840, 1080}, {128, 36}},
        {{100, 50}, {128, 64}},
        {{1, 100000}, {1, 72}},  // never below one pixel
    };
    for (const auto& c : fits)
        EXPECT_EQ(fit_within(c.source, {128, 72}), c.thumbnail) << c.source.width << " x " << c.source.height;
}

// A picture whose left half is dark grey and right half light grey (greys, so that
// the decoders' smoothing of subsampled colour plays no part), in RGB or one channel.
Pixels halves(std::uint32_t width, std::uint32_t height, int channels = 3) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.data.assign(static_cast<std::size_t>(width) * height * channels, 60);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = width / 2; x < width; ++x)
            std::fill_n(p.data.data() + (y * width + x) * channels, channels, 190);
    return p;
}

// The thumbnail averages the area each of its pixels covers: where that area lies
// within one half, the pixel is that half's colour, with no ringing beside the border
// (a Lanczos filter over- and undershoots there). The borders fall on the
// JPEG blocks of source and thumbnail, so the encoding adds no error of its own.
TEST(Thumbnails, AreBoxAveragesOfTheSource) {
    TempDir dir;
    struct Case {
        const char* name;
        ImageSize source;
        ImageFormat format;
        int channels = 3;
    };
    const Case cases[] = {
        {"decoded at a quarter", {512, 288}, ImageFormat::Jpeg},
        {"decoded at an eighth", {2048, 1152}, ImageFormat::Jpeg},
        {"grey, decoded at a half", {320, 180}, ImageFormat::Jpeg, 1},
        {"averaged three to one", {384, 216}, ImageFormat::Png},
        {"decoded scaled, then averaged", {640, 360}, ImageFormat::Webp},
        {"enlarged", {32, 18}, ImageFormat::Jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + "." + std::string(image_format_extension(c.format)));
        fixtures::write_image(path, halves(c.source.width, c.source.height, c.channels), c.format, 95);
        // Read first, as the scan hands its files over.
        const std::string bytes = read_file(path);
        auto jpeg = render_thumbnail_jpeg(ImageSource(path, bytes), {128, 72}, 82);
        ASSERT_TRUE(jpeg.ok()) << jpeg.error().text;
        write_file(dir / "thumb.jpg", *jpeg);
        auto thumb = decode_pixels(dir / "thumb.jpg", 3);
        ASSERT_TRUE(thumb.ok());
        ASSERT_EQ(thumb->width, 128u);
        ASSERT_EQ(thumb->height, 72u);
        int worst = 0;
        for (std::size_t y = 0; y < 72; ++y)
            for (std::size_t x = 0; x < 128; ++x) {
                const std::uint8_t* px = thumb->data.data() + (y * 128 + x) * 3;
                const int want = x < 64 ? 60 : 190;
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(px[k] - want));
            }
        EXPECT_LE(worst, 3);
    }
}

class PrepareImage : public ::testing::Test {
protected:
    TempDir dir;
    fs::path prepared = dir / "cache" / "prepared";
};

TEST_F(PrepareImage, MakesBaselineYCbCr420JpegOfTheScreenSize) {
    auto source = fixtures::write_image(dir / "wide.jpg", fixtures::gradient(600, 400), ImageFormat::Jpeg);
    auto result = prepare_image(source, prepared);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->filename().string(), *file_fingerprint(source) + "-fill-v1.jpg");
    EXPECT_EQ(result->parent_path(), prepared);

    auto frame = fixtures::read_jpeg_frame(read_file(*result));
    EXPECT_EQ(frame.marker, 0xC0);
    EXPECT_EQ(frame.precision, 8);
    EXPECT_EQ(frame.width, 3840);
    EXPECT_EQ(frame.height, 2160);
    EXPECT_EQ(frame.sampling, "2x2,1x1,1x1");
    EXPECT_FALSE(frame.adobe);
    EXPECT_FALSE(fs::exists(fs::path(result->string() + ".tmp")));
    EXPECT_FALSE(fs::exists(prepared / (result->stem().string() + ".jpg.tmp")));

    // The crop keeps the centre: the top and bottom rows of the scaled image are cut.
    auto pixels = decode_pixels(*result, 3);
    ASSERT_TRUE(pixels.ok());
    int top_green = pixels->data[1];
    EXPECT_GT(top_green, 12);  // 200 of 2560 rows cut: the top row is no longer green 0
}

TEST_F(PrepareImage, TransparentPngAndMisnamedPngArePrepared) {
    auto rgba = fixtures::write_image(dir / "alpha.png", fixtures::gradient(320, 180, 4), ImageFormat::Png);
    auto misnamed = fixtures::write_image(dir / "really-png.jpg", fixtures::gradient(320, 180), ImageFormat::Png);
    for (const auto& source : {rgba, misnamed}) {
        auto result = prepare_image(source, prepared);
        ASSERT_TRUE(result.ok()) << result.error().text;
        auto frame = fixtures::read_jpeg_frame(read_file(*result));
        EXPECT_EQ(frame.sampling, "2x2,1x1,1x1") << source;  // three components: alpha dropped
        EXPECT_EQ(frame.width, 3840);
    }
}

TEST_F(PrepareImage, ReusesTheCachedFileUntilTheSourceChanges) {
    auto source = fixtures::write_image(dir / "a.png", fixtures::gradient(64, 36), ImageFormat::Png);
    auto first = prepare_image(source, prepared);
    ASSERT_TRUE(first.ok()) << first.error().text;
    write_file(*first, "kept as it is");  // content is not examined again
    auto second = prepare_image(source, prepared);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(read_file(*second), "kept as it is");

    fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
    auto third = prepare_image(source, prepared);
    ASSERT_TRUE(third.ok());
    EXPECT_NE(*third, *first);
    EXPECT_EQ(read_file(*first), "kept as it is");
}

TEST_F(PrepareImage, FailuresNameTheirStepAndLeaveNoTarget) {
    auto good = fixtures::write_image(dir / "good.jpg", fixtures::gradient(64, 36), ImageFormat::Jpeg);
    // A directory under the target's name is not a prepared image; the rename fails.
    fs::path target = prepared / (*file_fingerprint(good) + "-fill-v1.jpg");
    fs::create_directories(target);
    auto blocked = prepare_image(good, prepared);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().text.rfind("Saving the prepared image in the image cache: ", 0), 0u)
        << blocked.error().text;
    EXPECT_EQ(blocked.error().text.find(target.filename().string()), std::string::npos) << blocked.error().text;

    write_file(dir / "broken.jpg", "\xFF\xD8\xFF\xE0 not really a jpeg");
    write_file(dir / "text.png", "plain text");
    const std::string whole =
        read_file(fixtures::write_image(dir / "whole.jpg", fixtures::gradient(640, 360), ImageFormat::Jpeg));
    write_file(dir / "cut.jpg", whole.substr(0, whole.size() / 2));
    // 3:2 sources lose rows above and below the cut-out; a file cut off in the lost
    // bottom rows must still fail, although those rows never reach the picture.
    for (ImageFormat format : {ImageFormat::Jpeg, ImageFormat::Png}) {
        const std::string name = format == ImageFormat::Jpeg ? "tail.jpg" : "tail.png";
        const std::string bytes = read_file(fixtures::write_image(dir / name, fixtures::gradient(600, 400), format));
        write_file(dir / name, bytes.substr(0, bytes.size() * 97 / 100));
    }
    for (const char* name : {"broken.jpg", "text.png", "cut.jpg", "tail.jpg", "tail.png"}) {
        auto result = prepare_image(dir / name, prepared);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error().text.rfind("Decoding the image: ", 0), 0u) << result.error().text;
        EXPECT_EQ(result.error().kind, easelry::ErrorKind::InvalidData) << name;
    }

    auto missing = prepare_image(dir / "missing.jpg", prepared);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text.rfind("Reading source metadata: ", 0), 0u) << missing.error().text;
    EXPECT_EQ(missing.error().kind, easelry::ErrorKind::InvalidData);

    // The system would read only "good.jpg": another file than the one named.
    fs::path with_nul = good;
    with_nul += std::string(1, '\0') + "/other.png";
    auto nul = prepare_image(with_nul, prepared);
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().text, "Reading source metadata: the path holds a NUL character");

    write_file(dir / "file-not-folder", "x");
    auto no_cache = prepare_image(good, dir / "file-not-folder" / "prepared");
    ASSERT_FALSE(no_cache.ok());
    EXPECT_EQ(no_cache.error().text.rfind("Creating image cache " + (dir / "file-not-folder" / "prepared").string() +
                                              ": ",
                                          0),
              0u)
        << no_cache.error().text;
    // The cache's fault is not the source's: a batch stops on it instead of skipping the image.
    EXPECT_NE(no_cache.error().kind, easelry::ErrorKind::InvalidData);

    // Nothing half-written under a target name.
    for (const auto& entry : fs::directory_iterator(prepared)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-fill-v1.jpg")) { EXPECT_TRUE(entry.is_directory()) << name; }
    }
}

// A PNG header that claims 20000 x 20000 RGBA pixels (1.6 GB decoded) with no data behind it.
std::string huge_png_header() {
    auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string ihdr = "IHDR" + be32(20000) + be32(20000) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + be32(0) + "IDAT" +
           be32(crc32("IDAT"));
}

TEST_F(PrepareImage, RefusesHugeAndExtremeImagesBeforeResampling) {
    write_file(dir / "huge.png", huge_png_header());
    auto huge = prepare_image(dir / "huge.png", prepared);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().text.rfind("Decoding the image: ", 0), 0u);
    EXPECT_NE(huge.error().text.find("536870912"), std::string::npos) << huge.error().text;

    auto strip = fixtures::write_image(dir / "strip.png", fixtures::gradient(100000, 2), ImageFormat::Png);
    auto extreme = prepare_image(strip, prepared);
    ASSERT_FALSE(extreme.ok());
    EXPECT_EQ(extreme.error().text.rfind("Decoding the image: ", 0), 0u) << extreme.error().text;
    EXPECT_NE(extreme.error().text.find("too large"), std::string::npos) << extreme.error().text;

    auto decoded = decode_pixels(dir / "huge.png", 4);
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().text.find("536870912"), std::string::npos) << decoded.error().text;
}

// A panorama of several scans, whose decoder holds every coefficient (450 MB, under the
// limit of one decoder), is prepared and compared: each holds one decoder at a time.
TEST_F(PrepareImage, APanoramaWhoseDecoderHoldsEveryCoefficientIsPrepared) {
    const fs::path panorama = dir / "panorama.jpg";
    write_file(panorama, fixtures::flat_progressive_jpeg(30000, 5000));
    const std::uint64_t coefficients = (30000 / 16) * (5000 / 16 + 1) * 6 * 128ull;
    decode_memory().reset_peak();
    auto made = prepare_image(panorama, prepared);
    ASSERT_TRUE(made.ok()) << made.error().text;
    const auto frame = fixtures::read_jpeg_frame(read_file(*made));
    EXPECT_EQ(frame.width, 3840);
    EXPECT_EQ(frame.height, 2160);
    EXPECT_GT(decode_memory().peak(), coefficients);
    EXPECT_LT(decode_memory().peak(), 2 * coefficients);

    decode_memory().reset_peak();
    auto pictures = render_signature_pictures(panorama);
    ASSERT_TRUE(pictures.ok()) << pictures.error().text;
    EXPECT_EQ(pictures->colors, std::vector<std::uint8_t>(16 * 9 * 3, 128));
    EXPECT_LT(decode_memory().peak(), 2 * coefficients);
    EXPECT_EQ(decode_memory().held(), 0u);
}

TEST(CachedThumbnails, FindsJpgFirstAndStoresThroughATemporaryName) {
    TempDir dir;
    const std::string base = easelry::data::blake3_hex("MY_F0001");
    EXPECT_FALSE(cached_thumbnail_path(dir.path(), "MY_F0001"));
    fs::create_directories(dir / (base + ".jpg"));  // a directory is not a cached file
    write_file(dir / (base + ".webp"), "w");
    EXPECT_EQ(cached_thumbnail_path(dir.path(), "MY_F0001"), dir / (base + ".webp"));
    write_file(dir / (base + ".png"), "p");
    EXPECT_EQ(cached_thumbnail_path(dir.path(), "MY_F0001"), dir / (base + ".png"));
    fs::remove(dir / (base + ".jpg"));

    auto stored = store_cached_thumbnail(dir.path(), "MY_F0001", "jpg", "new bytes");
    ASSERT_TRUE(stored.ok()) << stored.error().text;
    EXPECT_EQ(*stored, dir / (base + ".jpg"));
    EXPECT_EQ(cached_thumbnail_path(dir.path(), "MY_F0001"), dir / (base + ".jpg"));
    EXPECT_EQ(read_file(*stored), "new bytes");
    stored = store_cached_thumbnail(dir.path(), "MY_F0001", "jpg", "replaced");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(read_file(*stored), "replaced");

    // A write that cannot be renamed into place leaves neither a target nor a temporary file.
    const std::string other = easelry::data::blake3_hex("MY_F0002");
    fs::create_directories(dir / (other + ".png") / "inside");
    EXPECT_FALSE(store_cached_thumbnail(dir.path(), "MY_F0002", "png", "bytes").ok());
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 3u);  // the webp, the png and the stored jpg
}

}  // namespace
