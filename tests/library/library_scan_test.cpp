/*
 * Tests for scan_collection_folder, which lists the images of chosen folders under a collections
 * folder, keeps one record per image in a PersistentState and writes JPEG thumbnails into a
 * thumbnails folder. The fixture writes gradient images into a temporary collections folder and
 * scans them, with a ScanStats that counts headers read, files hashed and thumbnails made. Rescans
 * are expected to reuse the records and thumbnails that the file's size, time and name still
 * match. Parallel scans must give the serial result, and the scan must hold no more than a set
 * room of files read whole. Thumbnails are written unflushed under a marker, which the
 * UnflushedWrites test checks directly.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "library/cache_files.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/library_scan.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::data::PersistentState;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

// Each test gets a fresh TempDir. collections and thumbnails are built from dir, so dir must stay
// declared before them: members are initialized in declaration order.
class LibraryScan : public ::testing::Test {
protected:
    TempDir dir;
    fs::path collections = dir / "collections";
    fs::path thumbnails = dir / "cache" / "thumbnails";
    PersistentState state;

    // The seed gives images of the same size different pixels, so their bytes, hashes and
    // thumbnails differ.
    fs::path image(const std::string& key, std::uint32_t w, std::uint32_t h, ImageFormat format, int seed = 0) {
        return fixtures::write_image(collections / key, fixtures::gradient(w, h, 3, seed), format);
    }

    // A threads value of 0 is passed through as given in ScanOptions. stats may be null when a
    // test does not count the work.
    easelry::Result<std::vector<LibraryImage>> scan(const std::vector<std::string>& folders, ScanStats* stats = nullptr,
                                                    unsigned threads = 0) {
        return scan_collection_folder(collections, folders, state, thumbnails, ScanOptions{threads, stats});
    }

    // relative_path already starts with the folder, so a key reads like "Art:Art/wide.jpg".
    static std::vector<std::string> keys(const std::vector<LibraryImage>& images) {
        std::vector<std::string> out;
        for (const auto& i : images) out.push_back(i.folder + ":" + i.relative_path);
        return out;
    }

    // This moves only the modification time, by 7 seconds, and leaves the bytes alone. A rescan
    // must still read the header again, hash the file and make a new thumbnail.
    static void touch(const fs::path& path) {
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(7));
    }
};

// This test checks the order of the listing. Folders come in the order asked, a duplicate is
// listed again and a missing one adds nothing. Within a folder, entries are sorted by relative
// path in byte order, so "B small" comes before "empty".
TEST_F(LibraryScan, ListsImagesWithRecordsAndThumbnails) {
    image("Art/wide.jpg", 400, 300, ImageFormat::Jpeg);
    image("Art/sub/pano.png", 384, 108, ImageFormat::Png);
    image("Art/B small.webp", 100, 50, ImageFormat::Webp);
    // Read by their content, as a decode reads them, whatever the name says.
    fixtures::write_image(collections / "Art" / "png-named.jpg", fixtures::gradient(20, 20), ImageFormat::Png);
    fixtures::write_image(collections / "Art" / "jpeg-named.png", fixtures::gradient(36, 18), ImageFormat::Jpeg);
    // An empty file with an image name is listed as unreadable. notes.txt does not appear in the
    // listing at all.
    write_file(collections / "Art" / "empty.png", "");
    write_file(collections / "Art" / "notes.txt", "not an image");
    image("Other/o.jpg", 64, 64, ImageFormat::Jpeg);

    auto images = scan({"Other", "Missing", "Art", "Other"});
    ASSERT_TRUE(images.ok()) << images.error().text;
    EXPECT_EQ(keys(*images),
              (std::vector<std::string>{"Other:Other/o.jpg", "Art:Art/B small.webp", "Art:Art/empty.png",
                                        "Art:Art/jpeg-named.png", "Art:Art/png-named.jpg", "Art:Art/sub/pano.png",
                                        "Art:Art/wide.jpg", "Other:Other/o.jpg"}));
    // A file that is no image is listed as unreadable, without a record.
    EXPECT_FALSE((*images)[2].unreadable.empty());
    // The six records are the five readable Art images plus Other/o.jpg. empty.png gets none.
    EXPECT_EQ(state.library.size(), 6u);  // a collection listed twice keeps one record per image

    struct Expected {
        std::size_t index;
        std::uint32_t width, height, thumb_width, thumb_height;
    };
    // The sizes fit each picture to a height of 72, or to a width of 128 when that height would be
    // wider. 400 x 300 gives 96 x 72 and 384 x 108 gives 128 x 36. Small pictures are scaled up:
    // 20 x 20 becomes 72 x 72 and 36 x 18 becomes 128 x 64.
    for (const auto& e : {Expected{1, 100, 50, 128, 64}, Expected{3, 36, 18, 128, 64}, Expected{4, 20, 20, 72, 72},
                          Expected{5, 384, 108, 128, 36}, Expected{6, 400, 300, 96, 72}}) {
        const LibraryImage& img = (*images)[e.index];
        EXPECT_EQ(img.width, e.width) << img.relative_path;
        EXPECT_EQ(img.height, e.height) << img.relative_path;
        EXPECT_EQ(img.last_displayed, "Never");
        EXPECT_EQ(img.display_count, 0u);
        EXPECT_FALSE(img.tv_content_id);
        EXPECT_EQ(img.content_hash, *hash_file(img.path));
        ASSERT_TRUE(img.thumbnail) << img.relative_path;
        // A thumbnail is named by the file's fingerprint, so a changed file gets a new thumbnail
        // name.
        EXPECT_EQ(*img.thumbnail, thumbnails / (*file_fingerprint(img.path) + ".jpg"));
        auto thumb = decode_pixels(*img.thumbnail, 3);
        ASSERT_TRUE(thumb.ok());
        EXPECT_EQ(thumb->width, e.thumb_width) << img.relative_path;
        EXPECT_EQ(thumb->height, e.thumb_height) << img.relative_path;
        // Thumbnails are written as baseline JPEGs, with an SOF0 frame marker, whatever the source
        // format was.
        EXPECT_EQ(fixtures::read_jpeg_frame(read_file(*img.thumbnail)).marker, 0xC0);

        const auto& record = state.library.at(img.relative_path);
        EXPECT_EQ(record.relative_path, img.relative_path);
        EXPECT_EQ(record.file_size, fs::file_size(img.path));
        EXPECT_EQ(record.content_hash, img.content_hash);
    }
    EXPECT_EQ((*images)[5].file_name, "pano.png");
    for (const auto& entry : fs::directory_iterator(thumbnails))
        EXPECT_EQ(entry.path().extension(), ".jpg") << entry.path();  // no temporary files left behind
}

// This test checks what a rescan reuses and what it redoes.
TEST_F(LibraryScan, RescanHashesNothingAndTouchedImagesKeepTheirHistory) {
    auto a = image("Art/a.jpg", 80, 60, ImageFormat::Jpeg);
    image("Art/b.png", 60, 80, ImageFormat::Png);
    ScanStats first;
    auto before = scan({"Art"}, &first);
    ASSERT_TRUE(before.ok());
    // The first scan does all the work for both files. Later scans are measured against these
    // counts.
    EXPECT_EQ(first.files_hashed, 2u);
    EXPECT_EQ(first.thumbnails_made, 2u);

    auto& record = state.library.at("Art/a.jpg");
    record.display_count = 3;
    record.cycle = 9;
    record.last_displayed = "2026-01-02T03:04:05+01:00";
    // Marks on two televisions: both are kept, the connected one's is shown.
    state.tv_id = "tv-a";
    record.tv_content_ids = {{"tv-a", "MY_F0042"}, {"tv-b", "MY_F0007"}};
    // Clearing the hash leaves the record otherwise valid. The second scan must hash exactly this
    // one file, and read no header and make no thumbnail.
    state.library.at("Art/b.png").content_hash.clear();  // a record without a hash gets one
    const auto kept = state.library;

    ScanStats second;
    auto again = scan({"Art"}, &second);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(second.headers_read, 0u);
    EXPECT_EQ(second.files_hashed, 1u);
    EXPECT_EQ(second.thumbnails_made, 0u);
    EXPECT_EQ(state.library.at("Art/b.png").content_hash, (*before)[1].content_hash);
    // The record of the untouched image comes back equal, field for field, to the copy kept before
    // the scan.
    EXPECT_EQ(state.library.at("Art/a.jpg"), kept.at("Art/a.jpg"));
    EXPECT_EQ((*again)[0].display_count, 3u);
    EXPECT_EQ((*again)[0].last_displayed, "2026-01-02T03:04:05+01:00");

    ScanStats third;
    ASSERT_TRUE(scan({"Art"}, &third).ok());
    // A third scan over unchanged files does nothing: zero headers, hashes and thumbnails.
    EXPECT_EQ(third.headers_read + third.files_hashed + third.thumbnails_made, 0u);

    touch(a);
    ScanStats fourth;
    auto touched = scan({"Art"}, &fourth);
    ASSERT_TRUE(touched.ok());
    EXPECT_EQ(fourth.headers_read, 1u);
    EXPECT_EQ(fourth.files_hashed, 1u);
    // The touched file gets one header read, one hash and one thumbnail. Its history fields are
    // still expected unchanged below.
    EXPECT_EQ(fourth.thumbnails_made, 1u);  // a new fingerprint, a new thumbnail
    const auto& after = state.library.at("Art/a.jpg");
    EXPECT_EQ(after.display_count, 3u);
    EXPECT_EQ(after.cycle, 9u);
    EXPECT_EQ(after.last_displayed, kept.at("Art/a.jpg").last_displayed);
    EXPECT_EQ(after.tv_content_ids, kept.at("Art/a.jpg").tv_content_ids);
    EXPECT_NE(after.modified_unix, kept.at("Art/a.jpg").modified_unix);
    // The listed image shows only the mark of state.tv_id, here "tv-a". The record keeps both
    // marks.
    EXPECT_EQ((*touched)[0].tv_content_id, "MY_F0042");

    // Another name, even by letter case only, is another image.
    fs::rename(a, collections / "Art" / "A.jpg");
    auto renamed = scan({"Art"});
    ASSERT_TRUE(renamed.ok());
    // The old key is dropped and the new one starts with no history, although the bytes are the
    // same.
    EXPECT_FALSE(state.library.count("Art/a.jpg"));
    EXPECT_EQ(state.library.at("Art/A.jpg").display_count, 0u);
    EXPECT_TRUE(state.library.at("Art/A.jpg").tv_content_ids.empty());
}

TEST_F(LibraryScan, ParallelScanGivesTheSerialResult) {
    // The first letters cycle through a to e, and the seeds make each image distinct. Odd indices
    // are JPEG, even ones PNG.
    for (int i = 0; i < 24; ++i)
        image("Art/" + std::string(1, char('a' + i % 5)) + std::to_string(i) + (i % 2 ? ".jpg" : ".png"), 40 + i, 30,
              i % 2 ? ImageFormat::Jpeg : ImageFormat::Png, i);
    fixtures::write_image(collections / "Art" / "bad.jpg", fixtures::gradient(8, 8), ImageFormat::Png);
    image("More/x.webp", 30, 30, ImageFormat::Webp);

    // Art is listed twice on purpose, so that duplicate folders are also compared between serial
    // and parallel runs.
    auto serial = scan({"Art", "More", "Art"}, nullptr, 1);
    ASSERT_TRUE(serial.ok());
    const auto serial_library = state.library;
    // Dropping the records and thumbnails makes the parallel run redo every header, hash and
    // thumbnail rather than reuse the serial run's work.
    state.library.clear();
    fs::remove_all(thumbnails);
    auto parallel = scan({"Art", "More", "Art"}, nullptr, 8);
    ASSERT_TRUE(parallel.ok());
    EXPECT_EQ(*parallel, *serial);
    EXPECT_EQ(state.library, serial_library);
    // Art holds 24 images plus bad.jpg, 25 entries listed twice, and More adds one: 2 x 25 + 1 =
    // 51.
    EXPECT_EQ(serial->size(), 51u);  // Art twice with the unreadable bad.jpg, and More
}

// The threads hold no more of files read whole together than their shared room; a file
// that finds none is hashed and decoded from the file, to the same result.
TEST_F(LibraryScan, FilesReadWholeStayWithinTheirSharedRoom) {
    // largest is the size of the biggest of the 12 JPEGs. It is used to set a room that fits any
    // one file but not all of them.
    std::uint64_t largest = 0;
    for (int i = 0; i < 12; ++i)
        largest = std::max<std::uint64_t>(largest, fs::file_size(image("Art/p" + std::to_string(i) + ".jpg",
                                                                       300 + 10 * i, 200, ImageFormat::Jpeg, i)));
    auto whole = scan({"Art"}, nullptr, 4);
    ASSERT_TRUE(whole.ok());
    const auto whole_library = state.library;
    // With a room of largest + 1, each file fits alone but four threads cannot hold several large
    // ones at once. With 0, no file is read whole. Both must match the run with the default
    // budget.
    for (const std::uint64_t room : {largest + 1, std::uint64_t{0}}) {
        SCOPED_TRACE(room);
        state.library.clear();
        fs::remove_all(thumbnails);
        ScanStats stats;
        ScanOptions options{4, &stats};
        options.whole_read_budget = room;
        auto images = scan_collection_folder(collections, {"Art"}, state, thumbnails, options);
        ASSERT_TRUE(images.ok());
        EXPECT_EQ(*images, *whole);
        EXPECT_EQ(state.library, whole_library);
        // whole_read_peak is the most that threads held together. With a room of 0 it must stay at
        // 0.
        EXPECT_LE(stats.whole_read_peak, room);
        EXPECT_EQ(stats.thumbnails_made, 12u);
    }
}

TEST_F(LibraryScan, APipeNamedLikeAnImageIsPassedOver) {
    image("Art/a.jpg", 40, 30, ImageFormat::Jpeg);
    // Opening a pipe would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo((collections / "Art" / "pipe.jpg").c_str(), 0600), 0);
    for (unsigned threads : {1u, 4u}) {
        auto images = scan({"Art"}, nullptr, threads);
        ASSERT_TRUE(images.ok());
        EXPECT_EQ(keys(*images), std::vector<std::string>{"Art:Art/a.jpg"});
    }
}

TEST_F(LibraryScan, UndecodableImagesAreListedAsUnreadableWithoutThumbnailOrRecord) {
    auto good = image("Art/good.jpg", 200, 100, ImageFormat::Jpeg);
    std::string bytes = read_file(good);
    // Half of a valid JPEG keeps its header, so only a full decode shows that it is unreadable.
    write_file(collections / "Art" / "cut.jpg", bytes.substr(0, bytes.size() / 2));  // header fine, data cut off
    write_file(collections / "Art" / "noise.jpg", "no picture at all");              // no header either
    // With tv-b connected, the listed noise.jpg must show MY_F9, while the record keeps tv-a's
    // mark as well.
    state.tv_id = "tv-b";
    state.library["Art/noise.jpg"] = {.relative_path = "Art/noise.jpg",
                                      .display_count = 2,
                                      .tv_content_ids = {{"tv-a", "MY_F4"}, {"tv-b", "MY_F9"}}};

    auto images = scan({"Art"});
    ASSERT_TRUE(images.ok());
    EXPECT_EQ(keys(*images), (std::vector<std::string>{"Art:Art/cut.jpg", "Art:Art/good.jpg", "Art:Art/noise.jpg"}));
    for (std::size_t i : {0u, 2u}) {
        const LibraryImage& bad = (*images)[i];
        EXPECT_FALSE(bad.unreadable.empty()) << bad.relative_path;
        EXPECT_FALSE(bad.thumbnail) << bad.relative_path;
    }
    EXPECT_EQ((*images)[0].file_name, "cut.jpg");
    EXPECT_TRUE((*images)[1].unreadable.empty());
    ASSERT_TRUE((*images)[1].thumbnail);
    // What the old record knew stays, on the listed image (the mark of the connected
    // television only) and in the library.
    EXPECT_EQ((*images)[2].tv_content_id, "MY_F9");
    EXPECT_EQ((*images)[2].display_count, 2u);
    // cut.jpg had no record and gets none, because it is unreadable.
    EXPECT_EQ(state.library.count("Art/cut.jpg"), 0u);
    EXPECT_EQ(state.library.at("Art/noise.jpg").tv_content_ids.at("tv-a"), "MY_F4");
    std::vector<fs::path> cached;
    for (const auto& entry : fs::directory_iterator(thumbnails)) cached.push_back(entry.path());
    // Only the good image left a file in the thumbnails folder. Unreadable files leave no
    // thumbnail and no temporary file.
    EXPECT_EQ(cached, std::vector<fs::path>{(*images)[1].thumbnail.value()});

    // Mended, the file is an image again at the next scan.
    write_file(collections / "Art" / "cut.jpg", bytes);
    // The full bytes at the same name make the next scan decode the file, give it width 200 and
    // make its thumbnail.
    images = scan({"Art"});
    ASSERT_TRUE(images.ok());
    EXPECT_TRUE((*images)[0].unreadable.empty());
    EXPECT_EQ((*images)[0].width, 200u);
    EXPECT_TRUE((*images)[0].thumbnail);
}

TEST_F(LibraryScan, OnlyFilesInTheThumbnailsFolderCountAsThumbnails) {
    auto a = image("Art/a.jpg", 40, 30, ImageFormat::Jpeg);
    auto b = image("Art/b.jpg", 40, 30, ImageFormat::Jpeg, 1);
    auto c = image("Art/c.jpg", 40, 30, ImageFormat::Jpeg, 2);
    // A directory at a's thumbnail name makes writing that thumbnail fail, so a is listed without
    // one.
    fs::create_directories(thumbnails / (*file_fingerprint(a) + ".jpg"));  // a directory is no thumbnail
    write_file(dir / "elsewhere.jpg", "linked");
    // b's thumbnail is a link to an existing file. It is taken as the thumbnail and read through,
    // with its content "linked" kept.
    fs::create_symlink(dir / "elsewhere.jpg", thumbnails / (*file_fingerprint(b) + ".jpg"));  // a link to a file is
    // c's broken link is replaced by a real file, and that is the one thumbnail counted as made.
    fs::create_symlink(dir / "gone.jpg", thumbnails / (*file_fingerprint(c) + ".jpg"));       // a broken link is not

    ScanStats stats;
    auto images = scan({"Art"}, &stats);
    ASSERT_TRUE(images.ok());
    ASSERT_EQ(images->size(), 3u);
    EXPECT_FALSE((*images)[0].thumbnail);  // the rename onto the directory fails
    EXPECT_EQ((*images)[1].thumbnail, thumbnails / (*file_fingerprint(b) + ".jpg"));
    EXPECT_EQ(read_file(*(*images)[1].thumbnail), "linked");
    ASSERT_TRUE((*images)[2].thumbnail);
    EXPECT_EQ(stats.thumbnails_made, 1u);
    EXPECT_FALSE(fs::is_symlink(*(*images)[2].thumbnail));
}

// Thumbnails are written unflushed and flushed once at the end: a marker stands in the
// folder meanwhile, and one that another run left (it crashed before its flush) has the
// next scan check every thumbnail and make again those cut short. Without that marker a
// scan reads no thumbnail at all.
TEST_F(LibraryScan, ThumbnailsARunLeftUnflushedAreCheckedAndThoseCutShortMadeAgain) {
    std::vector<fs::path> images;
    // Each 320 x 240 image gives a 96 x 72 thumbnail, and the check below expects 96.
    for (int i = 0; i < 5; ++i) images.push_back(image(fmt::format("Art/{}.jpg", i), 320, 240, ImageFormat::Jpeg, i));
    auto made = scan({"Art"});
    ASSERT_TRUE(made.ok());
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(thumbnails)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> expected;
    for (const auto& image : *made) expected.push_back(fs::path(*image.thumbnail).filename().string());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(names(), expected) << "no marker is left once the thumbnails are flushed";

    const std::string whole = read_file(*(*made)[0].thumbnail);
    // Four of the five thumbnails are damaged in different ways. Thumbnail [0] stays whole as a
    // reference.
    write_file(*(*made)[1].thumbnail, "");                                 // the name reached the disk, no byte
    write_file(*(*made)[2].thumbnail, whole.substr(0, whole.size() / 2));  // cut short
    write_file(*(*made)[3].thumbnail, std::string(whole.size(), '\0'));    // blocks never written
    // Blocks in the middle never written: the start and the end marker are right.
    const std::string fourth = read_file(*(*made)[4].thumbnail);
    write_file(*(*made)[4].thumbnail, fourth.substr(0, fourth.size() / 2) + std::string(fourth.size() / 4, '\0') +
                                          fourth.substr(fourth.size() * 3 / 4));
    // Without another run's marker the damage goes unnoticed with one thread and with four.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        ScanStats unmarked;
        ASSERT_TRUE(scan({"Art"}, &unmarked, threads).ok());
        EXPECT_EQ(unmarked.thumbnails_made, 0u);
    }

    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        // This name stands for another run's marker. After the scan it must be gone, because
        // names() is compared to the thumbnails alone.
        write_file(thumbnails / ".unflushed-0123456789abcdef-0", "another run");
        // The first pass already remade thumbnails [1] to [4]. Emptying [1] again means the
        // four-thread pass has only this one to remake, hence 4 then 1.
        write_file(*(*made)[1].thumbnail, "");
        ScanStats checked;
        auto again = scan({"Art"}, &checked, threads);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(checked.thumbnails_made, threads == 1 ? 4u : 1u);
        EXPECT_EQ(names(), expected);
        // The intact thumbnail is left byte for byte as it was.
        EXPECT_EQ(read_file(*(*again)[0].thumbnail), whole);
        for (const auto& image : *again) {
            const std::string bytes = read_file(*image.thumbnail);
            // Every thumbnail must start with the start marker, end with the end marker and have a
            // readable size.
            EXPECT_TRUE(bytes.starts_with("\xFF\xD8") && bytes.ends_with("\xFF\xD9")) << image.relative_path;
            auto size = read_image_size(ImageSource(*image.thumbnail, bytes));
            ASSERT_TRUE(size.ok()) << image.relative_path;
            EXPECT_EQ(size->width, 96u);
        }
    }
}

// The marker is flushed before the first file is written and goes with the flush,
// by finish() or when the writer is dropped; this run's own marker is no other run's.
TEST(UnflushedWrites, AMarkerStandsFromTheFirstWriteUntilTheFlush) {
    TempDir dir;
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir.path())) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    {
        UnflushedWrites writes(dir.path());
        // Creating the writer makes no marker. The marker appears only with the first write.
        EXPECT_TRUE(names().empty());
        ASSERT_TRUE(writes.write(dir / "a.jpg", "a"));
        ASSERT_TRUE(writes.write(dir / "b.jpg", "b"));
        auto during = names();
        // During the writes, the marker and the two files stand together. The leading '.' sorts
        // the marker first.
        ASSERT_EQ(during.size(), 3u);
        EXPECT_TRUE(during[0].starts_with(".unflushed-"));
        EXPECT_FALSE(is_unflushed_marker_of_another_run(during[0]));
        // While this run's marker stands and the predicate answers false, the call reports 0.
        EXPECT_EQ(drop_unflushed_leftovers(dir.path(), [](const fs::path&) { return false; }), 0u);
        ASSERT_TRUE(writes.finish());
        // finish() removes the marker and leaves only the written files.
        EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        // A write after finish() is flushed when the writer is dropped at the end of this block,
        // which is checked after it.
        ASSERT_TRUE(writes.write(dir / "c.jpg", "c"));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(read_file(dir / "c.jpg"), "c");
}

TEST_F(LibraryScan, FailuresLeaveTheStateUntouched) {
    state.library["Art/old.jpg"].relative_path = "Art/old.jpg";
    const auto kept = state.library;

    // A collections folder that does not exist is refused with its path in the error text.
    auto missing = scan_collection_folder(dir / "nowhere", {"Art"}, state, thumbnails);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "Collections folder does not exist: " + (dir / "nowhere").string());

    write_file(collections / "file.txt", "x");
    // A regular file given as the collections folder is refused too.
    auto not_folder = scan_collection_folder(collections / "file.txt", {"Art"}, state, thumbnails);
    ASSERT_FALSE(not_folder.ok());

    write_file(dir / "blocked", "x");
    // The thumbnails folder cannot be created under a regular file. The error carries the OS
    // error, and the library must be left as it was.
    auto no_thumbnails = scan_collection_folder(collections, {"Art"}, state, dir / "blocked" / "thumbnails");
    ASSERT_FALSE(no_thumbnails.ok());
    EXPECT_NE(no_thumbnails.error().text.find("(os error "), std::string::npos) << no_thumbnails.error().text;
    EXPECT_EQ(state.library, kept);

    // Nothing readable: the old record is dropped.
    auto empty = scan({"Art"});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(state.library.empty());
}

}  // namespace
