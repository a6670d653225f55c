/*
 * Tests the search for duplicate artworks on one television. Each case turns its rows into artwork
 * rows whose detail text ends in the row's date, records the uploaded rows in a saved ownership
 * file, and stores a cached thumbnail per row under `tv_thumbnail_key`. Then
 * `find_duplicate_artworks` is checked for the ids it would delete and the number of groups it
 * found. The ownership file must be saved before the search, since the search reads it from the
 * data paths and fails when it cannot. Thumbnails are matched by decoded pixels, so the same
 * pixels held as JPEG and as PNG form a group, while another size or another picture does not.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/ownership.h"
#include "image_fixtures.h"
#include "library/image_prep.h"
#include "library/signatures.h"

namespace {

// The television whose records and cached thumbnails the cases use.
const std::string kTv = "tv-a";

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::TempDir;
using easelry::testing::write_file;

// A cached thumbnail: 'P' picture one as PNG, 'J' picture one as JPEG (the PNG holds
// the JPEG's decoded pixels), 'S' picture one at another size, 'Q' another picture,
// 'X' an undecodable file, '-' none.
struct Row {
    // The prefix "MY_F" picks the photos' code in the detail text; any other id gets the other
    // code.
    std::string content_id;
    std::string date;  // the television's image date at the end of the details
    char picture;
    // Passed on as the artwork row's current flag; the cases expect the current row to be kept
    // whatever the dates.
    bool is_current = false;
    // Marks the row as uploaded, and also gives it an entry in the ownership file under `kTv`.
    bool is_uploaded = false;
    std::string uploaded_at;  // the ownership entry's upload time, when uploaded
};

// Keeps the case tables short: by default a row is neither current nor uploaded and has no upload
// time.
Row row(std::string id, std::string date, char picture, bool is_current = false, bool is_uploaded = false,
        std::string uploaded_at = "") {
    return Row{std::move(id), std::move(date), picture, is_current, is_uploaded, std::move(uploaded_at)};
}

// `delete_ids` is compared in order with the plan's list, and `group_count` with the number of
// groups found.
struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> delete_ids;
    std::size_t group_count;
};

// Lets the test runner name a failing case by its name instead of printing its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DuplicateArtworks : public ::testing::TestWithParam<Case> {};

TEST_P(DuplicateArtworks, GroupsIdenticalPicturesAndKeepsOne) {
    const Case& c = GetParam();
    TempDir dir;
    auto paths = easelry::data::DataPaths::under(dir.path());
    fs::create_directories(paths.tv_thumbnails_dir);

    // The JPEG is lossy, so the 'P' thumbnail is made by decoding it and saving those pixels as
    // PNG; the two formats then hold equal pixels.
    auto jpeg = encode_pixels(fixtures::gradient(48, 27), ImageFormat::Jpeg, 85);
    write_file(dir / "j.jpg", *jpeg);
    auto decoded = decode_pixels(dir / "j.jpg", 3);
    ASSERT_TRUE(decoded.ok());
    const std::string png = *encode_pixels(*decoded, ImageFormat::Png);
    // The same gradient at 96 x 54, twice each side, for the 'S' rows.
    const std::string other_size = *encode_pixels(fixtures::gradient(96, 54), ImageFormat::Png);
    // A solid colour at the same 48 x 27, for the 'Q' rows.
    const std::string other_picture = *encode_pixels(fixtures::solid(48, 27, 9, 99, 199), ImageFormat::Png);

    easelry::data::Ownership ownership;
    std::vector<ArtworkRow> rows;
    for (const auto& r : c.rows) {
        // `rfind` from position 0 finds only a match at the start, so this is a prefix test.
        const bool my_photos = r.content_id.rfind("MY_F", 0) == 0;
        rows.push_back(
            ArtworkRow{r.content_id,
                       "1920 x 1080  |  " + std::string(my_photos ? "MY-C0004" : "SAM-C0001") + "  |  " + r.date,
                       r.is_current, r.is_uploaded});
        // Rows that are not uploaded get no entry, so the search sees them as the user's own
        // copies.
        if (r.is_uploaded) {
            easelry::data::OwnedArtwork owned;
            owned.content_id = r.content_id;
            owned.uploaded_at = r.uploaded_at;
            ownership.televisions[kTv][r.content_id] = owned;
        }
        switch (r.picture) {
            case 'P':
                ASSERT_TRUE(
                    store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, r.content_id), "png", png)
                        .ok());
                break;
            case 'J':
                ASSERT_TRUE(
                    store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, r.content_id), "jpg", *jpeg)
                        .ok());
                break;
            case 'S':
                ASSERT_TRUE(store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, r.content_id), "png",
                                                   other_size)
                                .ok());
                break;
            case 'Q':
                ASSERT_TRUE(store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, r.content_id), "png",
                                                   other_picture)
                                .ok());
                break;
            // The text "broken" is stored under a PNG ending, so this thumbnail cannot be decoded.
            case 'X':
                ASSERT_TRUE(store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, r.content_id), "png",
                                                   "broken")
                                .ok());
                break;
            default: break;
        }
    }
    // The search reads the ownership file, so it has to be written first.
    ASSERT_TRUE(easelry::data::save_ownership(paths, ownership).ok());

    auto plan = find_duplicate_artworks(paths, kTv, rows);
    ASSERT_TRUE(plan.ok()) << plan.error().text;
    EXPECT_EQ(plan->delete_ids, c.delete_ids);
    EXPECT_EQ(plan->group_count, c.group_count);
}

// Where dates tie, as in EqualKeysKeepTheLaterRow, the row later in the list stays. Upload times
// and dates are compared as text: ".123" beats ".1" because it is longer, and an empty date is the
// smallest. The last argument names each case by its name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateArtworks,
    ::testing::Values(
        Case{"FormatsDifferPixelsEqual",
             {row("MY_F1", "2024-02-01", 'J', false, true), row("MY_F2", "2024-01-01", 'P', false, true)},
             {"MY_F2"},
             1},
        Case{"SizesDiffer",
             {row("MY_F1", "2024-02-01", 'P', false, true), row("MY_F2", "2024-01-01", 'S', false, true)},
             {},
             0},
        Case{"CurrentIsKeptWhateverTheDates",
             {row("MY_F1", "2026-01-01", 'P', false, true), row("MY_F2", "2020-01-01", 'P', true, true),
              row("MY_F3", "2025-01-01", 'P', false, true)},
             {"MY_F1", "MY_F3"},
             1},
        Case{"EqualKeysKeepTheLaterRow",
             {row("MY_F1", "2024-01-01", 'P', false, true), row("MY_F2", "2024-01-01", 'P', false, true)},
             {"MY_F1"},
             1},
        Case{"UploadTimeBeatsTheTelevisionDate",
             {row("SAM-S1", "2020-01-01", 'P', false, true, "2026-01-01T00:00:00.5+01:00"),
              row("MY_F2", "2025-12-31", 'P', false, true)},
             {"MY_F2"},
             1},
        Case{"DigitTextsNotTimes",  // a longer fraction makes a longer, greater key
             {row("MY_F1", "", 'P', false, true, "2024-01-01T00:00:00.123+00:00"),
              row("MY_F2", "", 'P', false, true, "2024-01-01T00:00:00.1+00:00")},
             {"MY_F2"},
             1},
        Case{"EmptyDateIsSmallest",
             {row("MY_F1", "1", 'P', false, true), row("MY_F2", "", 'P', false, true)},
             {"MY_F2"},
             1},
        Case{"OtherArtworkIsNeverListed", {row("SAM-S1", "2030-01-01", 'P'), row("MY_F2", "2020-01-01", 'P')}, {}, 0},
        // Photos the program did not upload to this television are never deleted: a
        // copy of the user's own is the copy that stays.
        Case{"TheUsersOwnCopiesStay",
             {row("MY_F1", "2026-01-01", 'P'), row("MY_F2", "2020-01-01", 'P'), row("MY_F3", "2019-01-01", 'P')},
             {},
             0},
        Case{"AnUploadBesideTheUsersCopyGoes",
             {row("MY_F1", "2026-01-01", 'P'), row("MY_F2", "2020-01-01", 'P', false, true),
              row("MY_F3", "2019-01-01", 'P')},
             {"MY_F2"},
             1},
        Case{"TheNewestUploadStaysBesideAnOlderUserCopy",
             {row("MY_F1", "2026-01-01", 'P', false, true), row("MY_F2", "2020-01-01", 'P')},
             {},
             0},
        Case{"UnreadableAndMissingThumbnailsAreLeftOut",
             {row("MY_F1", "1", 'X', false, true), row("MY_F2", "2", 'X', false, true),
              row("MY_F3", "3", '-', false, true), row("MY_F4", "4", 'P', false, true),
              row("MY_F5", "5", 'Q', false, true)},
             {},
             0}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers two groups in one search: F1 and F3 share one picture, F2 and F4 the other. Every row has
// date "7", so the later row of each group stays and F1 and F2 are deleted. A broken ownership
// file then fails the whole search.
TEST(DuplicateArtworkSearch, SeveralGroupsAndAnUnreadableOwnershipFile) {
    TempDir dir;
    auto paths = easelry::data::DataPaths::under(dir.path());
    const std::string one = *encode_pixels(fixtures::gradient(16, 9), ImageFormat::Png);
    const std::string two = *encode_pixels(fixtures::solid(16, 9, 1, 2, 3), ImageFormat::Png);
    for (const char* id : {"MY_F1", "MY_F3"})
        ASSERT_TRUE(store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, id), "png", one).ok());
    for (const char* id : {"MY_F2", "MY_F4"})
        ASSERT_TRUE(store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, id), "png", two).ok());
    std::vector<ArtworkRow> rows;
    easelry::data::Ownership ownership;
    for (const char* id : {"MY_F1", "MY_F2", "MY_F3", "MY_F4"}) {
        // The same detail text for all four rows, so no date can decide between them.
        rows.push_back({id, "1 x 1  |  x  |  7", false, true});
        ownership.televisions[kTv][id].content_id = id;
    }
    ASSERT_TRUE(easelry::data::save_ownership(paths, ownership).ok());

    auto plan = find_duplicate_artworks(paths, kTv, rows);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->group_count, 2u);
    auto ids = plan->delete_ids;
    // Only the set of ids is checked, not the order across groups.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"MY_F1", "MY_F2"}));

    // Text that is not JSON; the search must return the same error that loading the ownership file
    // gives.
    write_file(paths.ownership_file, "{ not json");
    auto broken = find_duplicate_artworks(paths, kTv, rows);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().text, easelry::data::load_ownership(paths).error().text);
}

}  // namespace
