/*
 * Tests the three key-maintenance helpers of the worker: moving a library record to a new key,
 * forgetting one television's content id across library records, and removing the cached thumbnail
 * files of one television's artwork. Each test builds its state in memory or in a temporary
 * folder, then checks both what changed and what had to stay untouched.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "library/image_prep.h"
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
    // Records of every kind follow: of a television, of an earlier version, unattributed.
    data::Ownership ownership;
    ownership.televisions["tv-a"]["MY_F1"] = data::OwnedArtwork{.content_id = "MY_F1", .source_path = "a/x.jpg"};
    ownership.legacy_items["MY_F2"] = data::OwnedArtwork{.content_id = "MY_F2", .source_path = "a/x.jpg"};
    ownership.unattributed["MY_F2"] = data::OwnedArtwork{.content_id = "MY_F2", .source_path = "a/x.jpg"};
    // A record on another television with another source path is the control that must come
    // through the move unchanged.
    ownership.televisions["tv-b"]["MY_F3"] = data::OwnedArtwork{.content_id = "MY_F3", .source_path = "c/y.jpg"};

    // The target key already holds a record, and the move overwrites it with the source record, as
    // the size and display_count checks show.
    move_library_key(state, ownership, "a/x.jpg", "b/x.jpg");

    ASSERT_EQ(state.library.size(), 1u);
    EXPECT_EQ(state.library.at("b/x.jpg").relative_path, "b/x.jpg");
    EXPECT_EQ(state.library.at("b/x.jpg").display_count, 3u);  // the moved record replaced the other
    EXPECT_EQ(state.current_local_file, "b/x.jpg");
    EXPECT_EQ(ownership.televisions.at("tv-a").at("MY_F1").source_path, "b/x.jpg");
    EXPECT_EQ(ownership.legacy_items.at("MY_F2").source_path, "b/x.jpg");
    EXPECT_EQ(ownership.unattributed.at("MY_F2").source_path, "b/x.jpg");
    EXPECT_EQ(ownership.televisions.at("tv-b").at("MY_F3").source_path, "c/y.jpg");
}

TEST(LibraryKeys, ForgettingAContentIdClearsTheRecordsOfThatTelevisionOnly) {
    data::PersistentState state;
    using Ids = std::map<std::string, std::string>;
    for (const char* key : {"a/1.jpg", "a/2.jpg"}) state.library[key].tv_content_ids = {{"tv-a", "MY_F7"}};
    state.library["a/2.jpg"].tv_content_ids["tv-b"] = "MY_F7";  // on both
    // MY_F70 shares the prefix MY_F7, so this record checks that the id is matched exactly and not
    // by prefix.
    state.library["a/3.jpg"].tv_content_ids = {{"tv-a", "MY_F70"}};
    state.library["b/1.jpg"].tv_content_ids = {{"tv-b", "MY_F7"}};
    state.library["c/1.jpg"].tv_content_ids = {{"", "MY_F7"}};  // an earlier version's record
    // The result lists only the keys whose records lost the id. b/1.jpg holds the id under tv-b
    // and c/1.jpg under the empty television, so neither is returned.
    EXPECT_THAT(forget_tv_content_id(state, "tv-a", "MY_F7"), ::testing::ElementsAre("a/1.jpg", "a/2.jpg"));
    EXPECT_EQ(state.library.at("a/1.jpg").tv_content_ids, Ids{});
    // Only the tv-a entry goes; the tv-b entry for the same id stays in the same record.
    EXPECT_EQ(state.library.at("a/2.jpg").tv_content_ids, (Ids{{"tv-b", "MY_F7"}}));
    EXPECT_EQ(state.library.at("a/3.jpg").tv_content_ids, (Ids{{"tv-a", "MY_F70"}}));
    EXPECT_EQ(state.library.at("b/1.jpg").tv_content_ids, (Ids{{"tv-b", "MY_F7"}}));
    EXPECT_EQ(state.library.at("c/1.jpg").tv_content_ids, (Ids{{"", "MY_F7"}}));
}

TEST(LibraryKeys, RemovesEveryCachedFormOfAThumbnailOnly) {
    testing::TempDir dir;
    const std::string key = library::tv_thumbnail_key("tv-a", "MY_F1");
    // Both extensions are written for the same key, so the check below shows that every cached
    // form of it is removed.
    for (const char* ext : {"jpg", "webp"})
        testing::write_file(library::cached_thumbnail_file(dir.path(), key, ext), "x");
    // Controls: the same television with another id, another television with the same id, and the
    // bare id without a television. All three must survive.
    const std::string others[] = {library::tv_thumbnail_key("tv-a", "MY_F2"),
                                  library::tv_thumbnail_key("tv-b", "MY_F1"), "MY_F1"};
    for (const auto& other : others) testing::write_file(library::cached_thumbnail_file(dir.path(), other, "jpg"), "y");
    remove_cached_tv_thumbnail(dir.path(), "tv-a", "MY_F1");
    remove_cached_tv_thumbnail(dir.path() / "missing", "tv-a", "MY_F1");  // no folder: nothing happens
    EXPECT_FALSE(library::cached_thumbnail_path(dir.path(), key));
    for (const auto& other : others) EXPECT_TRUE(library::cached_thumbnail_path(dir.path(), other));
}

}  // namespace
}  // namespace easelry::worker
