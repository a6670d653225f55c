/*
 * Checks the two move helpers against real files in a temporary folder. copy_then_delete must end
 * with exactly one complete target and no source, and on failure it must keep the source and
 * create nothing. move_file must still succeed when source and target lie on different file
 * systems, where a plain rename cannot work.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "worker/file_moves.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

TEST(FileMoves, CopyThenDeleteLeavesOneCompleteFile) {
    TempDir dir;
    // A sizable payload, so a copy that stopped early shows up as a mismatch when the target is
    // read back.
    const std::string bytes(300000, 'x');
    write_file(dir / "a.jpg", bytes);
    fs::create_directory(dir / "B");
    ASSERT_TRUE(copy_then_delete(dir / "a.jpg", dir / "B" / "a.jpg"));
    EXPECT_FALSE(fs::exists(dir / "a.jpg"));
    EXPECT_EQ(read_file(dir / "B" / "a.jpg"), bytes);
    // Nothing but the moved file: the temporary name is gone.
    std::vector<std::string> names;
    // Listing B catches any temporary name the copy might have left beside the target.
    for (const auto& entry : fs::directory_iterator(dir / "B")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.jpg"});
}

TEST(FileMoves, AFailedCopyKeepsTheSourceAndLeavesNothingBehind) {
    TempDir dir;
    write_file(dir / "a.jpg", "image");
    Status missing_folder = copy_then_delete(dir / "a.jpg", dir / "gone" / "a.jpg");
    EXPECT_FALSE(missing_folder);
    EXPECT_EQ(read_file(dir / "a.jpg"), "image");
    // The failed copy must not create the missing folder as a side effect.
    EXPECT_FALSE(fs::exists(dir / "gone"));

    // A partial name already taken by another file is never overwritten.
    fs::create_directory(dir / "B");
    // A file already sits at the partial name a copy could stage to; the move must still succeed
    // without touching it.
    write_file(dir / "B" / "a.jpg.part", "someone else's");
    ASSERT_TRUE(copy_then_delete(dir / "a.jpg", dir / "B" / "a.jpg"));
    EXPECT_EQ(read_file(dir / "B" / "a.jpg.part"), "someone else's");
    EXPECT_EQ(read_file(dir / "B" / "a.jpg"), "image");

    // A missing source fails, and no empty target is left in its place.
    EXPECT_FALSE(copy_then_delete(dir / "nothing.jpg", dir / "B" / "nothing.jpg"));
    EXPECT_FALSE(fs::exists(dir / "B" / "nothing.jpg"));
}

TEST(FileMoves, AcrossFileSystemsTheMoveFallsBackToTheCopy) {
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    // On Linux /dev/shm is usually a separate in-memory file system; without it there is no second
    // file system to cross, so the test is skipped.
    if (!fs::is_directory(shm, ec)) GTEST_SKIP() << "no second file system to move from";
    TempDir dir;
    // The temp folder's unique name is reused so that runs sharing /dev/shm do not collide.
    const fs::path source = shm / ("easelry-move-" + dir.path().filename().string() + ".jpg");
    write_file(source, "across");
    ASSERT_TRUE(move_file(source, dir / "a.jpg"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(read_file(dir / "a.jpg"), "across");
}

}  // namespace
}  // namespace easelry::worker
