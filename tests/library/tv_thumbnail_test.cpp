/*
 * Tests three library helpers: load_cached_thumbnail, which decodes a cached TV thumbnail into
 * RGBA pixels or reports one activity line, image_matches_filter with its folder, search and
 * status tests, and is_my_photos_item over artwork rows. Failures are reported only through the
 * append callback, so the collected lines show how many reports each call made.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "library/artwork_rows.h"
#include "library/tv_thumbnail.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::TempDir;
using easelry::testing::write_file;

TEST(TvThumbnail, DecodesOrReportsOneActivityLine) {
    TempDir dir;
    auto good = fixtures::write_image(dir / "good.png", fixtures::gradient(40, 20), ImageFormat::Png);
    write_file(dir / "bad.jpg", "garbage");
    std::vector<std::string> lines;
    auto append = [&](const std::string& line) { lines.push_back(line); };

    auto loaded = load_cached_thumbnail(append, {"MY_F0001", good});
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->content_id, "MY_F0001");
    EXPECT_EQ(loaded->image.width, 40u);
    // A PNG gradient still comes back with 4 channels, so 40 x 20 pixels hold 3200 bytes.
    EXPECT_EQ(loaded->image.channels, 4);
    EXPECT_EQ(loaded->image.data.size(), 40u * 20 * 4);
    EXPECT_TRUE(lines.empty());

    EXPECT_FALSE(load_cached_thumbnail(append, {"MY_F0002", dir / "bad.jpg"}).has_value());
    ASSERT_EQ(lines.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks that the line begins with
    // the prefix naming the content id.
    EXPECT_EQ(lines[0].rfind("TV thumbnail cache could not be decoded for MY_F0002: ", 0), 0u) << lines[0];

    auto whole = encode_pixels(fixtures::gradient(320, 180), ImageFormat::Jpeg, 90);
    // The first two thirds of a valid JPEG: the truncated file is expected to fail as a whole and
    // be reported, not to yield a partly decoded picture.
    write_file(dir / "cut.jpg", whole->substr(0, whole->size() * 2 / 3));
    EXPECT_FALSE(load_cached_thumbnail(append, {"MY_F0003", dir / "cut.jpg"}).has_value());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("TV thumbnail cache could not be decoded for MY_F0003: ", 0), 0u) << lines[1];
}

TEST(ImageFilter, TestsInOrder) {
    LibraryImage image;
    image.folder = "Landscapes";
    image.relative_path = "Landscapes/Lake.jpg";
    image.display_count = 0;
    image.tv_content_id = "MY_F0003";
    LibraryImage shown = image;
    shown.display_count = 2;
    shown.tv_content_id.reset();

    struct Case {
        ImageFilter filter;
        bool image_shown;
        bool shown_shown;
    };
    // By these cases the folder must be equal exactly, and the search text is found in the
    // relative path compared in lower case. "On TV" keeps only images with a TV content id, "Never
    // displayed" keeps only those with a display count of 0, and every given test must hold.
    const Case cases[] = {
        {{std::nullopt, "", ""}, true, true},
        {{"Landscapes", "", ""}, true, true},
        {{"landscapes", "", ""}, false, false},  // folder compared exactly
        {{std::nullopt, "lake", ""}, true, true},
        {{std::nullopt, "Lake", ""}, false, false},  // the search text is not lower-cased
        {{std::nullopt, "scapes/l", ""}, true, true},
        {{std::nullopt, "", "On TV"}, true, false},
        {{std::nullopt, "", "Never displayed"}, true, false},
        {{std::nullopt, "", "on tv"}, true, true},  // other labels filter nothing
        {{"Portraits", "lake", "On TV"}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image_matches_filter(c.filter, image), c.image_shown) << c.filter.search << "/" << c.filter.status;
        EXPECT_EQ(image_matches_filter(c.filter, shown), c.shown_shown) << c.filter.search << "/" << c.filter.status;
    }
}

TEST(ArtworkRows, MyPhotosTest) {
    // In these cases a content id beginning MY_F, or a MY-C marker in the details after a
    // separator, marks a row. Matching is case-sensitive, and neither the bare prefixes nor a
    // marker joined to a preceding letter count.
    const std::pair<ArtworkRow, bool> cases[] = {
        {{"MY_F0001", "1920 x 1080  |  MY-C0004  |  2024", false, false}, true},
        {{"SAM-S0100", "1920 x 1080  |  MY-C0002  |  2024", false, false}, true},
        {{"SAM-S0100", "1920 x 1080  |  SAM-C0001  |  MY-C", false, false}, true},
        {{"SAM-S0100", "1920 x 1080  |  SAM-C0001  |  2024", false, false}, false},
        {{"MY_", "MY-", false, false}, false},
        {{"my_f0001", "xMY-C0002", false, false}, false},
    };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ(is_my_photos_item(row), expected) << row.content_id << row.details;
}

}  // namespace
