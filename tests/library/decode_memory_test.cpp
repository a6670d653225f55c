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
#include "metadata_fixtures.h"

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

// A picture beside metadata: the same small picture without it, and with it.
struct MetadataRow {
    const char* name;
    std::string plain;
    std::string bytes;
    std::uint64_t metadata;  // counted as the limit counts it; compressed text inflated
};

std::string lossy_webp(const Pixels& pixels) {
    vips::VImage image =
        vips::VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data.data()), pixels.data.size(),
                                      static_cast<int>(pixels.width), static_cast<int>(pixels.height), pixels.channels,
                                      VIPS_FORMAT_UCHAR);
    VipsBlob* blob = image.webpsave_buffer(vips::VImage::option()->set("Q", 80)->set("strip", true));
    std::size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    std::string out(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

// Every decoder keeps copies of the metadata it reads. More than the limit of it is
// refused from the walk of the file's own headers, before any decoder is made, on every
// road: the scan's thumbnail (libjpeg itself for a JPEG read whole), the image library
// from the file, the preparation and the window's own reader.
TEST(HostileMetadata, MoreThanTheLimitIsRefusedBeforeAnyDecoder) {
    const Pixels picture = fixtures::gradient(320, 200);
    const std::string jpeg = *encode_pixels(picture, ImageFormat::Jpeg);
    const std::string png = *encode_pixels(picture, ImageFormat::Png);
    const std::string webp = lossy_webp(picture);
    // A tiny stream that inflates to 34 MiB, and one that inflates to 1 GiB.
    const std::string inflating = fixtures::zlib_compressed(std::string(34 << 20, 't'));
    const std::string inflating_far = fixtures::zlib_run(1ull << 30, 't');
    // A walk that counts all of the file's metadata names what it holds; one that stops
    // at the limit (text is inflated no further, and the chunks after it go uncounted)
    // says only that it holds more.
    const std::string counted = "the image holds 33 MB of metadata, more than the limit of 32 MB";
    const std::string past = "the image holds more than the limit of 32 MB of metadata";
    struct Row {
        const char* name;
        std::string bytes;
        std::string refusal;
    } rows[] = {
        {"JPEG, 515 segments of 64 KB", fixtures::jpeg_with_segments(jpeg, 0xE1, std::string("Exif\0\0", 6), 515),
         counted},
        {"PNG compressed text", fixtures::png_with_chunks(png, "zTXt", fixtures::png_compressed_text(inflating), 1),
         past},
        {"PNG compressed text of 1 GiB",
         fixtures::png_with_chunks(png, "zTXt", fixtures::png_compressed_text(inflating_far), 1), past},
        {"PNG compressed international text",
         fixtures::png_with_chunks(png, "iTXt", fixtures::png_international_text(inflating, true), 1), past},
        {"PNG ICC profile", fixtures::png_with_chunks(png, "iCCP", fixtures::png_profile(inflating), 1), past},
        {"WebP EXIF", fixtures::webp_with_chunks(webp, 320, 200, {{"EXIF", std::string(33 << 20, 'e')}}), past},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = dir / (std::string("metadata.") + (row.bytes[0] == '\xFF' ? "jpg"
                                                                 : row.bytes[0] == 'R'  ? "webp"
                                                                                        : "png"));
        write_file(path, row.bytes);
        decode_memory().reset_peak();
        for (const auto& source : {ImageSource(path, row.bytes), ImageSource(path)}) {
            auto thumbnail = render_thumbnail_jpeg(source, {128, 72}, 82);
            ASSERT_FALSE(thumbnail);
            EXPECT_EQ(thumbnail.error().text, row.refusal);
        }
        auto prepared = prepare_image(path, dir / "prepared");
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().text, "Decoding the image: " + row.refusal);
        auto held = hold_decode_memory_for(path, 0);
        ASSERT_FALSE(held);
        EXPECT_EQ(held.error().text, row.refusal);
        EXPECT_EQ(decode_memory().peak(), 0u) << "refused before anything was held";
        // The size alone makes no decoder and needs no limit.
        auto size = read_image_size(ImageSource(path));
        ASSERT_TRUE(size) << size.error().text;
        EXPECT_EQ(*size, (ImageSize{320, 200}));
        fs::remove(path);
    }
}

// Less than the limit is priced with the copies each decoder keeps while it decodes, with
// room to spare: none for libjpeg reading a JPEG's bytes; for the image library three
// of a JPEG's segments, seven of a PNG's text (compressed text inflated) and four of a
// WebP's chunks; seven for the window's reader.
TEST(HostileMetadata, LessIsPricedWithTheCopiesEachDecoderKeeps) {
    const Pixels picture = fixtures::gradient(320, 200);
    const std::string jpeg = *encode_pixels(picture, ImageFormat::Jpeg);
    const std::string png = *encode_pixels(picture, ImageFormat::Png);
    const std::string webp = lossy_webp(picture);
    const std::string text(1 << 20, 't');
    const std::uint64_t inflated = 2 << 20;
    const std::string inflating = fixtures::zlib_compressed(std::string(inflated, 'z'));
    const MetadataRow rows[] = {
        {"JPEG APP1 EXIF", jpeg, fixtures::jpeg_with_segments(jpeg, 0xE1, std::string("Exif\0\0", 6), 16), 16 * 65535},
        {"JPEG APP1 XMP", jpeg,
         fixtures::jpeg_with_segments(jpeg, 0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29), 16), 16 * 65535},
        {"JPEG APP2 ICC", jpeg, fixtures::jpeg_with_segments(jpeg, 0xE2, std::string("ICC_PROFILE\0\1\1", 14), 16),
         16 * 65535},
        {"JPEG APP13", jpeg, fixtures::jpeg_with_segments(jpeg, 0xED, std::string("Photoshop 3.0\0", 14), 16),
         16 * 65535},
        {"JPEG comments", jpeg, fixtures::jpeg_with_segments(jpeg, 0xFE, "c", 16), 16 * 65535},
        {"PNG text", png, fixtures::png_with_chunks(png, "tEXt", fixtures::png_text(text), 1), 8 + text.size()},
        {"PNG EXIF", png, fixtures::png_with_chunks(png, "eXIf", std::string("MM\0*", 4) + text, 1), 4 + text.size()},
        {"PNG compressed text", png,
         fixtures::png_with_chunks(png, "zTXt", fixtures::png_compressed_text(inflating), 2), 2 * (9 + inflated)},
        {"PNG international text", png,
         fixtures::png_with_chunks(png, "iTXt", fixtures::png_international_text(text, false), 1), 22 + text.size()},
        {"PNG compressed international text", png,
         fixtures::png_with_chunks(png, "iTXt", fixtures::png_international_text(inflating, true), 1), 22 + inflated},
        {"PNG ICC profile", png, fixtures::png_with_chunks(png, "iCCP", fixtures::png_profile(inflating), 1),
         5 + inflated},
        {"WebP EXIF", fixtures::webp_with_chunks(webp, 320, 200, {}),
         fixtures::webp_with_chunks(webp, 320, 200, {{"EXIF", text}}), text.size()},
        {"WebP XMP", fixtures::webp_with_chunks(webp, 320, 200, {}),
         fixtures::webp_with_chunks(webp, 320, 200, {{"XMP ", text}}), text.size()},
        {"WebP ICC", fixtures::webp_with_chunks(webp, 320, 200, {}),
         fixtures::webp_with_chunks(webp, 320, 200, {{"ICCP", text}}), text.size()},
    };
    TempDir dir;
    // What `decode` held at most, of the file of `bytes`.
    auto held_by = [&](const std::string& bytes,
                       const std::function<bool(const fs::path&, const std::string&)>& decode) {
        const fs::path path = dir / (std::string("image.") + (bytes[0] == '\xFF' ? "jpg"
                                                              : bytes[0] == 'R'  ? "webp"
                                                                                 : "png"));
        write_file(path, bytes);
        decode_memory().reset_peak();
        EXPECT_TRUE(decode(path, bytes));
        return decode_memory().peak();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool jpeg_row = row.bytes[0] == '\xFF';
        const std::uint64_t library = jpeg_row ? 3 : row.bytes[0] == 'R' ? 4 : 7;
        auto price_of = [&](const std::function<bool(const fs::path&, const std::string&)>& decode) {
            return held_by(row.bytes, decode) - held_by(row.plain, decode);
        };
        EXPECT_EQ(price_of([](const fs::path& path, const std::string& bytes) {
                      return render_thumbnail_jpeg(ImageSource(path, bytes), {128, 72}, 82).ok();
                  }),
                  (jpeg_row ? 0 : library) * row.metadata);
        EXPECT_EQ(price_of([](const fs::path& path, const std::string&) {
                      return render_thumbnail_jpeg(ImageSource(path), {128, 72}, 82).ok();
                  }),
                  library * row.metadata);
        EXPECT_EQ(price_of([](const fs::path& path, const std::string&) { return decode_pixels(path, 4).ok(); }),
                  library * row.metadata);
        EXPECT_EQ(price_of([](const fs::path& path, const std::string&) {
                      auto held = hold_decode_memory_for(path, 0);
                      return held.ok();
                  }),
                  7 * row.metadata);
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

// The walk of an image's own headers, which prices it, agrees with the image library's
// decoder on each kind of file that it takes: a decoder that finds a larger picture or
// larger pixels than the walk said is refused, so a kind the walk misread would fail.
TEST(DecodeMemory, TheHeadersWalkAgreesWithTheDecoderOnEveryKindOfFile) {
    TempDir dir;
    const fs::path rgb_png = dir / "rgb.png";
    fixtures::write_image(rgb_png, fixtures::gradient(300, 200), ImageFormat::Png);
    const vips::VImage rgb = vips::VImage::new_from_file(rgb_png.c_str()).copy_memory();
    const vips::VImage rgba = rgb.bandjoin_const({128});
    const vips::VImage grey = rgb.colourspace(VIPS_INTERPRETATION_B_W);
    const vips::VImage deep = rgb.colourspace(VIPS_INTERPRETATION_RGB16);
    auto opt = [] { return vips::VImage::option(); };
    const std::pair<const char*, std::function<void(const std::string&)>> kinds[] = {
        {"rgb.png", [&](const std::string& to) { rgb.pngsave(to.c_str()); }},
        {"rgba.png", [&](const std::string& to) { rgba.pngsave(to.c_str()); }},
        {"grey.png", [&](const std::string& to) { grey.pngsave(to.c_str()); }},
        {"grey-alpha.png", [&](const std::string& to) { grey.bandjoin_const({128}).pngsave(to.c_str()); }},
        {"grey-1-bit.png", [&](const std::string& to) { grey.pngsave(to.c_str(), opt()->set("bitdepth", 1)); }},
        {"16-bit.png", [&](const std::string& to) { deep.pngsave(to.c_str()); }},
        {"16-bit-alpha.png", [&](const std::string& to) { deep.bandjoin_const({65535}).pngsave(to.c_str()); }},
        {"palette.png", [&](const std::string& to) { rgb.pngsave(to.c_str(), opt()->set("palette", true)); }},
        {"palette-transparency.png",
         [&](const std::string& to) { rgba.pngsave(to.c_str(), opt()->set("palette", true)); }},
        {"interlaced.png", [&](const std::string& to) { rgba.pngsave(to.c_str(), opt()->set("interlace", true)); }},
        {"lossy.webp", [&](const std::string& to) { rgb.webpsave(to.c_str()); }},
        {"lossy-alpha.webp", [&](const std::string& to) { rgba.webpsave(to.c_str()); }},
        {"lossless.webp", [&](const std::string& to) { rgb.webpsave(to.c_str(), opt()->set("lossless", true)); }},
        {"lossless-alpha.webp",
         [&](const std::string& to) { rgba.webpsave(to.c_str(), opt()->set("lossless", true)); }},
        {"grey.jpg", [&](const std::string& to) { grey.jpegsave(to.c_str()); }},
        {"progressive.jpg", [&](const std::string& to) { rgb.jpegsave(to.c_str(), opt()->set("interlace", true)); }},
        {"cmyk.jpg", [&](const std::string& to) { write_file(to, fixtures::libjpeg_file(300, 200, JCS_CMYK)); }},
    };
    for (const auto& [name, save] : kinds) {
        SCOPED_TRACE(name);
        const fs::path path = dir / name;
        save(path.string());
        auto pixels = decode_pixels(path, 4);
        ASSERT_TRUE(pixels) << pixels.error().text;
        EXPECT_EQ(pixels->width, 300u);
        auto thumbnail = render_thumbnail_jpeg(ImageSource(path), {128, 72}, 82);
        EXPECT_TRUE(thumbnail) << thumbnail.error().text;
        auto size = read_image_size(ImageSource(path));
        ASSERT_TRUE(size) << size.error().text;
        EXPECT_EQ(*size, (ImageSize{300, 200}));
    }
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
