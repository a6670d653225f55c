/*
 * Checks the picture signature helpers. It covers how signature_match scores two signatures from
 * their colour grids and difference hashes and when it gives no score, and the bit layout
 * difference_hash gives a 9 x 8 grid. It also covers image_signature over real files of several
 * sizes and formats, and keep_digits.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "library/image_codec.h"
#include "library/signatures.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::TempDir;
using easelry::testing::write_file;

TEST(SignatureMatch, ThresholdsOnMeanAndHashBits) {
    // A flat grid of 432 levels, all 100, with a hash of no set bits; each case changes only the
    // other side's level and hash bits.
    ImageSignature base{std::vector<std::uint8_t>(432, 100), 0};
    struct Case {
        std::uint8_t other_colour;
        std::uint64_t other_hash;
        std::optional<float> score;
    };
    // The expected scores fit the mean level difference plus the count of differing hash bits: 112
    // against 100 with 0xFF gives 12 + 8 = 20, and 88 with two bits set gives 12 + 2 = 14.
    const Case cases[] = {
        {100, 0, 0.0f},
        {112, 0xFF, 20.0f},          // mean exactly 12.0 and 8 bits still match
        {112, 0x1FF, std::nullopt},  // 9 bits never match
        {113, 0, std::nullopt},      // mean above 12.0
        {88, 0x8000000000000001ull, 14.0f},
    };
    for (const auto& c : cases) {
        ImageSignature other{std::vector<std::uint8_t>(432, c.other_colour), c.other_hash};
        EXPECT_EQ(signature_match(base, other), c.score) << int(c.other_colour) << " " << c.other_hash;
    }
    // Empty signatures and grids of unequal length both give no score rather than a distance.
    EXPECT_EQ(signature_match(ImageSignature{}, ImageSignature{}), std::nullopt);
    EXPECT_EQ(signature_match(base, ImageSignature{std::vector<std::uint8_t>(431, 100), 0}), std::nullopt);
}

TEST(Signatures, DifferenceHashBitLayout) {
    // Row 0 falls from x = 0 to 1 only; row 7 falls everywhere.
    std::vector<std::uint8_t> grid(9 * 8 * 3, 0);
    auto set_grey = [&](int x, int y, std::uint8_t v) {
        for (int k = 0; k < 3; ++k) grid[(y * 9 + x) * 3 + k] = v;
    };
    set_grey(0, 0, 200);
    for (int x = 0; x < 9; ++x) set_grey(x, 7, static_cast<std::uint8_t>(250 - x * 20));
    // Row 0's single fall lands in the top bit and row 7's eight falls fill the low byte, so rows
    // are packed from the most significant byte down.
    EXPECT_EQ(difference_hash(grid), 0x80000000000000FFull);
}

TEST(Signatures, SamePictureMatchesAcrossEncodingsAndSizes) {
    TempDir dir;
    auto local = fixtures::write_image(dir / "local.png", fixtures::gradient(1920, 1080), ImageFormat::Png);
    auto tv = fixtures::write_image(dir / "tv.jpg", fixtures::gradient(480, 270), ImageFormat::Jpeg, 80);
    auto other = fixtures::write_image(dir / "other.png", fixtures::solid(480, 270, 30, 200, 40), ImageFormat::Png);
    auto tiny = fixtures::write_image(dir / "tiny.png", fixtures::solid(1, 1, 10, 20, 30), ImageFormat::Png);

    auto l = image_signature(local), t = image_signature(tv), o = image_signature(other), s = image_signature(tiny);
    ASSERT_TRUE(l.ok() && t.ok() && o.ok() && s.ok());
    EXPECT_EQ(l->colors.size(), 432u);
    auto score = signature_match(*l, *t);
    ASSERT_TRUE(score.has_value());
    // The same gradient at a quarter of the size and stored as JPEG still scores under 5, while a
    // solid-colour picture gives no score at all.
    EXPECT_LT(*score, 5.0f);
    EXPECT_FALSE(signature_match(*l, *o).has_value());

    // A 1 x 1 picture still gives a full signature of its one colour.
    ASSERT_EQ(s->colors.size(), 432u);
    // The first level is the red of the single pixel and the last its blue, so the grid holds 144
    // RGB cells.
    EXPECT_EQ(s->colors[0], 10);
    EXPECT_EQ(s->colors[431], 30);
    EXPECT_EQ(s->dhash, 0u);

    write_file(dir / "bad.png", "not an image");
    auto bad = image_signature(dir / "bad.png");
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().text.empty());
    EXPECT_EQ(bad.error().text.find("bad.png"), std::string::npos);  // the bare text; callers add context
    EXPECT_FALSE(image_signature(dir / "missing.png").ok());
}

TEST(Signatures, KeepDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-06T07:08:09.123+02:00", "202405060708091230200"},
        {"", ""},
        {"no digits", ""},
        {"\xD9\xA3 3", "3"},  // digits of other scripts are dropped
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(keep_digits(in), out) << in;
}

}  // namespace
