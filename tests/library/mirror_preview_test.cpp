#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/ownership.h"
#include "image_fixtures.h"
#include "library/image_prep.h"
#include "library/mirror_preview.h"

namespace {

// The television whose records and cached thumbnails the cases use.
const std::string kTv = "tv-a";

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::TempDir;
using easelry::testing::write_file;

class MirrorPreviewTest : public ::testing::Test {
protected:
    TempDir dir;
    easelry::data::DataPaths paths = easelry::data::DataPaths::under(dir.path());
    easelry::data::Ownership ownership;

    // A local image; `picture` >= 0 writes a file of that picture, -1 leaves the path empty of a file.
    LibraryImage local(const std::string& name, const std::string& hash, int picture = -1,
                       std::optional<std::string> tv_content_id = std::nullopt) {
        LibraryImage image;
        image.path = dir / "collections" / name;
        image.relative_path = name;
        image.content_hash = hash;
        image.tv_content_id = std::move(tv_content_id);
        if (picture >= 0) fixtures::write_image(image.path, picture_of(picture, 640, 360), ImageFormat::Png);
        return image;
    }

    static Pixels picture_of(int picture, std::uint32_t w, std::uint32_t h) {
        if (picture == 0) return fixtures::gradient(w, h);
        if (picture == 1) return fixtures::solid(w, h, 200, 30, 30);
        if (picture == 2) return fixtures::solid(w, h, 30, 30, 200);
        return fixtures::solid(w, h, 30, 200, 30);
    }

    void tv_thumbnail(const std::string& content_id, int picture) {
        auto bytes = encode_pixels(picture_of(picture, 160, 90), ImageFormat::Jpeg, 80);
        ASSERT_TRUE(
            store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, content_id), "jpg", *bytes).ok());
    }

    void owned(const std::string& content_id, const std::string& hash) {
        easelry::data::OwnedArtwork artwork;
        artwork.content_id = content_id;
        artwork.content_hash = hash;
        ownership.televisions[kTv][content_id] = artwork;
        ASSERT_TRUE(easelry::data::save_ownership(paths, ownership).ok());
    }

    static MirrorTvEntry mine(std::string id, bool current = false) { return {std::move(id), true, current}; }
};

TEST_F(MirrorPreviewTest, MatchesByHashContentIdAndSignature) {
    owned("MY_F1", "h1");      // recorded hash, no thumbnail: kept without decoding anything
    tv_thumbnail("MY_F3", 2);  // edited since: the content id still names it
    tv_thumbnail("MY_F4", 0);  // the same picture as a re-encoded thumbnail
    tv_thumbnail("MY_F5", 3);  // matches nothing
    std::vector<LibraryImage> images{
        local("Art/one.jpg", "h1"),  // no file: decoding it would fail the preview
        local("Copy/one.jpg", "h1"),    local("Art/three.png", "h3", 1, "MY_F3"),
        local("Art/four.png", "h4", 0), local("Art/new.png", "h6", 1),
    };
    std::vector<MirrorTvEntry> tv{mine("MY_F1"), {"SAM-S9", false, false}, mine("MY_F3"), mine("MY_F4"), mine("MY_F5")};

    auto preview = mirror_preview(paths, kTv, images, tv);
    ASSERT_TRUE(preview.ok()) << preview.error().text;
    EXPECT_EQ(preview->keeps, (std::vector<std::string>{"MY_F1", "MY_F3", "MY_F4"}));
    EXPECT_EQ(preview->uploads, (std::vector<fs::path>{images[4].path}));
    EXPECT_EQ(preview->deletions, (std::vector<std::string>{"MY_F5"}));
    EXPECT_EQ(preview->duplicate_images, 1u);
    EXPECT_EQ(preview->other_tv_artworks, 1u);
    EXPECT_EQ(preview->signature_matches, 1u);
}

TEST_F(MirrorPreviewTest, AnArtworkThatCannotBeKnownStopsThePreview) {
    tv_thumbnail("MY_F1", 0);
    ASSERT_TRUE(
        store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, "MY_F2"), "png", "not an image").ok());
    // A download cut off half-way: the header reads, the picture does not.
    auto whole = encode_pixels(picture_of(3, 320, 180), ImageFormat::Jpeg, 90);
    ASSERT_TRUE(store_cached_thumbnail(paths.tv_thumbnails_dir, tv_thumbnail_key(kTv, "MY_F4"), "jpg",
                                       whole->substr(0, whole->size() / 2))
                    .ok());
    std::vector<LibraryImage> images{local("Art/a.png", "ha", 0)};
    std::vector<MirrorTvEntry> tv{mine("MY_F1"), mine("MY_F2"), mine("MY_F3"), mine("MY_F4")};

    auto preview = mirror_preview(paths, kTv, images, tv);
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(preview.error().text,
              "Mirror preview needs 3 unavailable TV thumbnail(s): MY_F2, MY_F3, MY_F4. Refresh TV Art and retry. "
              "No changes were made.");

    // A recorded hash makes the picture known: without a match it may go.
    owned("MY_F2", "hx");
    owned("MY_F3", "hy");
    owned("MY_F4", "hz");
    preview = mirror_preview(paths, kTv, images, tv);
    ASSERT_TRUE(preview.ok()) << preview.error().text;
    EXPECT_EQ(preview->keeps, std::vector<std::string>{"MY_F1"});
    EXPECT_EQ(preview->deletions, (std::vector<std::string>{"MY_F2", "MY_F3", "MY_F4"}));
    EXPECT_EQ(preview->not_uploaded_deletions, 0u);

    // Without images nothing needs comparing: every My Photos artwork goes.
    auto empty = mirror_preview(paths, kTv, {}, {mine("MY_F7"), mine("MY_F8")});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->deletions, (std::vector<std::string>{"MY_F7", "MY_F8"}));
    EXPECT_EQ(empty->not_uploaded_deletions, 2u);
}

// Another television numbers its photos alike: what this program knows of the same
// ids there (upload records, cached pictures) says nothing about this one.
TEST_F(MirrorPreviewTest, RecordsAndThumbnailsOfAnotherTelevisionDoNotCount) {
    owned("MY_F1", "h1");
    tv_thumbnail("MY_F2", 0);
    std::vector<LibraryImage> images{local("Art/a.png", "h1", 0)};
    auto other = mirror_preview(paths, "tv-b", images, {mine("MY_F1"), mine("MY_F2")});
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.error().text.find("needs 2 unavailable TV thumbnail(s): MY_F1, MY_F2"), std::string::npos)
        << other.error().text;
    auto here = mirror_preview(paths, kTv, images, {mine("MY_F1"), mine("MY_F2")});
    ASSERT_TRUE(here.ok()) << here.error().text;
    EXPECT_EQ(here->keeps, std::vector<std::string>{"MY_F1"});
    EXPECT_EQ(here->deletions, std::vector<std::string>{"MY_F2"});
    EXPECT_EQ(here->not_uploaded_deletions, 1u);
}

TEST_F(MirrorPreviewTest, ChoiceAmongSeveralMatches) {
    owned("MY_F1", "h1");
    owned("MY_F2", "h1");
    owned("MY_F3", "h1");
    tv_thumbnail("MY_F4", 0);
    std::vector<LibraryImage> images{local("a.jpg", "h1"), local("b.png", "hb", 0), local("c.png", "hc", 0)};

    // The current one among exact matches, else the last; the smaller hash takes a shared look-alike.
    auto preview =
        mirror_preview(paths, kTv, images, {mine("MY_F1"), mine("MY_F2", true), mine("MY_F3"), mine("MY_F4")});
    ASSERT_TRUE(preview.ok()) << preview.error().text;
    EXPECT_EQ(preview->keeps, (std::vector<std::string>{"MY_F2", "MY_F4"}));
    EXPECT_EQ(preview->deletions, (std::vector<std::string>{"MY_F1", "MY_F3"}));
    EXPECT_EQ(preview->uploads, std::vector<fs::path>{images[2].path});

    preview = mirror_preview(paths, kTv, {images[0]}, {mine("MY_F1"), mine("MY_F2"), mine("MY_F3")});
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(preview->keeps, std::vector<std::string>{"MY_F3"});

    // On equal signature scores the current artwork wins over the earlier one.
    tv_thumbnail("MY_F5", 0);
    preview = mirror_preview(paths, kTv, {images[1]}, {mine("MY_F4"), mine("MY_F5", true)});
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(preview->keeps, std::vector<std::string>{"MY_F5"});
}

TEST_F(MirrorPreviewTest, FailuresOfOwnershipAndLocalFiles) {
    tv_thumbnail("MY_F1", 0);
    auto broken_local = local("Lakes/gone.png", "hg");
    auto preview = mirror_preview(paths, kTv, {broken_local}, {mine("MY_F1")});
    ASSERT_FALSE(preview.ok());
    // Named within the collections, never by the whole path.
    EXPECT_EQ(preview.error().text.rfind("Could not compare Lakes/gone.png with TV artwork: ", 0), 0u)
        << preview.error().text;
    EXPECT_EQ(preview.error().text.find(dir.path().string()), std::string::npos) << preview.error().text;

    write_file(paths.ownership_file, "[1, 2");
    preview = mirror_preview(paths, kTv, {}, {mine("MY_F1")});
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(preview.error().text, easelry::data::load_ownership(paths).error().text);
}

TEST(MissingUploads, GroupsAndWhatTheTelevisionHas) {
    auto image = [](std::string path, std::string hash, std::optional<std::string> id = std::nullopt) {
        LibraryImage i;
        i.path = std::move(path);
        i.content_hash = std::move(hash);
        i.tv_content_id = std::move(id);
        return i;
    };
    std::vector<LibraryImage> images{
        image("/c/b1", "hb"),
        image("/c/b2", "hb", "MY_F2"),     // the second file has the content id
        image("/c/a", "ha"),               // hash on the television
        image("/c/d", "hd", "MY_F_GONE"),  // its artwork was deleted
        image("/c/c1", "hc"),
        image("/c/c2", "hc"),
    };
    auto result = find_missing_uploads(images, {"MY_F2"}, {"ha"});
    EXPECT_EQ(result.missing, (std::vector<fs::path>{"/c/c1", "/c/d"}));
    EXPECT_EQ(result.duplicate_images, 2u);
    EXPECT_EQ(result.already_on_tv, 2u);
}

}  // namespace

namespace {

// Files the scan listed as "Cannot be read" carry no picture (their hash is empty, or
// what an old record knew): neither plan uploads, compares or groups them, and both
// count them.
TEST_F(MirrorPreviewTest, UnreadableImagesAreLeftOutOfBothPlans) {
    tv_thumbnail("MY_F1", 1);
    tv_thumbnail("MY_F2", 2);
    tv_thumbnail("MY_F3", 3);
    auto unreadable = [&](const std::string& name, const std::string& bytes, std::string hash = "",
                          std::optional<std::string> id = std::nullopt) {
        LibraryImage image = local(name, std::move(hash), -1, std::move(id));
        write_file(image.path, bytes);
        image.unreadable = "Decoding the image: premature end of file";
        return image;
    };
    auto truncated_jpeg = [] {
        auto bytes = encode_pixels(picture_of(0, 64, 36), ImageFormat::Jpeg, 90);
        return bytes->substr(0, bytes->size() / 2);
    };
    const LibraryImage readable = local("Art/new.png", "hn", 0);
    struct Case {
        std::string name;
        std::vector<LibraryImage> unreadable;
        std::vector<std::string> keeps;
        std::vector<std::string> deletions;
    };
    const std::vector<Case> cases = {
        {"a truncated JPEG and a text file named .png",
         {unreadable("Art/cut.jpg", truncated_jpeg()), unreadable("Art/notes.png", "just some text")},
         {},
         {"MY_F1", "MY_F2", "MY_F3"}},
        // A file that broke after its upload: its artwork may be all that is left of it.
        {"broken since their uploads",
         {unreadable("Art/cut.jpg", truncated_jpeg(), "", "MY_F2"), unreadable("Art/notes.png", "text", "h3")},
         {"MY_F2", "MY_F3"},
         {"MY_F1"}},
    };
    owned("MY_F3", "h3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LibraryImage> images = c.unreadable;
        images.push_back(readable);
        auto preview = mirror_preview(paths, kTv, images, {mine("MY_F1"), mine("MY_F2"), mine("MY_F3")});
        ASSERT_TRUE(preview.ok()) << preview.error().text;
        EXPECT_EQ(preview->uploads, std::vector<fs::path>{readable.path});
        EXPECT_EQ(preview->keeps, c.keeps);
        EXPECT_EQ(preview->deletions, c.deletions);
        EXPECT_EQ(preview->duplicate_images, 0u);
        EXPECT_EQ(preview->unreadable_images, 2u);
        EXPECT_EQ(preview->signature_matches, 0u);

        auto missing = find_missing_uploads(images, {}, {});
        EXPECT_EQ(missing.missing, std::vector<fs::path>{readable.path});
        EXPECT_EQ(missing.duplicate_images, 0u);
        EXPECT_EQ(missing.unreadable_images, 2u);
        EXPECT_EQ(missing.already_on_tv, 0u);
    }
}

}  // namespace
