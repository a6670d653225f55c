#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "data/blake3_hash.h"
#include "support/temp_dir.h"
#include "worker/library_keys.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;

TEST(LibraryKeys, MoveTakesRecordCurrentFileAndOwnedSourcesAlong) {
    data::PersistentState state;
    state.library["a/x.jpg"] = data::LibraryRecord{.relative_path = "a/x.jpg", .display_count = 3};
    state.library["b/x.jpg"] = data::LibraryRecord{.relative_path = "b/x.jpg", .display_count = 9};
    state.current_local_file = "a/x.jpg";
    data::Ownership ownership;
    ownership.items["MY_F1"] = data::OwnedArtwork{.content_id = "MY_F1", .source_path = "a/x.jpg"};
    ownership.items["MY_F2"] = data::OwnedArtwork{.content_id = "MY_F2", .source_path = "a/x.jpg"};
    ownership.items["MY_F3"] = data::OwnedArtwork{.content_id = "MY_F3", .source_path = "c/y.jpg"};

    move_library_key(state, ownership, "a/x.jpg", "b/x.jpg");

    ASSERT_EQ(state.library.size(), 1u);
    EXPECT_EQ(state.library.at("b/x.jpg").relative_path, "b/x.jpg");
    EXPECT_EQ(state.library.at("b/x.jpg").display_count, 3u);  // the moved record replaced the other
    EXPECT_EQ(state.current_local_file, "b/x.jpg");
    EXPECT_EQ(ownership.items.at("MY_F1").source_path, "b/x.jpg");
    EXPECT_EQ(ownership.items.at("MY_F2").source_path, "b/x.jpg");
    EXPECT_EQ(ownership.items.at("MY_F3").source_path, "c/y.jpg");
}

TEST(LibraryKeys, ForgettingAContentIdClearsEveryRecordThatHoldsIt) {
    data::PersistentState state;
    state.library["a/1.jpg"].tv_content_id = "MY_F7";
    state.library["a/2.jpg"].tv_content_id = "MY_F7";
    state.library["a/3.jpg"].tv_content_id = "MY_F70";
    forget_tv_content_id(state, "MY_F7");
    EXPECT_FALSE(state.library.at("a/1.jpg").tv_content_id);
    EXPECT_FALSE(state.library.at("a/2.jpg").tv_content_id);
    EXPECT_EQ(state.library.at("a/3.jpg").tv_content_id, "MY_F70");
}

TEST(LibraryKeys, RemovesEveryCachedFormOfAThumbnailOnly) {
    testing::TempDir dir;
    const std::string stem = data::blake3_hex("MY_F1");
    for (const char* ext : {".jpg", ".webp"}) testing::write_file(dir / (stem + ext), "x");
    testing::write_file(dir / (data::blake3_hex("MY_F2") + ".jpg"), "y");
    remove_cached_tv_thumbnail(dir.path(), "MY_F1");
    remove_cached_tv_thumbnail(dir.path() / "missing", "MY_F1");  // no folder: nothing happens
    EXPECT_FALSE(fs::exists(dir / (stem + ".jpg")));
    EXPECT_FALSE(fs::exists(dir / (stem + ".webp")));
    EXPECT_TRUE(fs::exists(dir / (data::blake3_hex("MY_F2") + ".jpg")));
}

}  // namespace
}  // namespace easelry::worker
